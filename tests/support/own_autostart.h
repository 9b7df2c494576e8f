#pragma once
// Start with the system for one test, never the user's. On Windows a Run value of the test's
// own (named after the process and the test) stands in for "Wobblet", which every test in a
// wine prefix shares, and is removed afterwards; on Linux it is the desktop entry under the
// XDG_CONFIG_HOME that the test points at a folder of its own (`config`).

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/autostart.h"

#ifdef _WIN32
#include <process.h>
#endif

class OwnAutostart {
public:
    explicit OwnAutostart(std::filesystem::path config) : config_(std::move(config)) {
#ifdef _WIN32
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        value_.name = std::string(wobblet::RUN_VALUE_NAME) + "." + std::to_string(_getpid()) + "." +
                      (test ? std::string(test->test_suite_name()) + "." + test->name() : "none");
        wobblet::set_autostart_backend(wobblet::run_value_backend(value_));
#endif
    }
    ~OwnAutostart() {
#ifdef _WIN32
        wobblet::set_autostart_backend({});
        try {
            wobblet::set_enabled(value_, false);
        } catch (const wobblet::AutostartError&) {
        }
#endif
    }
    OwnAutostart(const OwnAutostart&) = delete;
    OwnAutostart& operator=(const OwnAutostart&) = delete;

    // Whether the test's entry is there: the file on Linux, the Run value on Windows.
    bool written() const {
#ifdef _WIN32
        return wobblet::is_enabled(value_);
#else
        return std::filesystem::exists(config_ / "autostart" / "Wobblet.desktop");
#endif
    }

    // From now on switching fails: on Linux a file stands where the autostart folder goes; on
    // Windows the switch goes to a value name of 20000 characters, which the registry refuses
    // (names end at 16383).
    void block() {
#ifdef _WIN32
        wobblet::set_autostart_backend(
            wobblet::run_value_backend({wobblet::RUN_KEY, std::string(20000, 'v')}));
#else
        std::filesystem::create_directories(config_);
        std::ofstream(config_ / "autostart") << "a file where the folder should be";
#endif
    }
    // The way is clear again.
    void clear() {
#ifdef _WIN32
        wobblet::set_autostart_backend(wobblet::run_value_backend(value_));
#else
        std::filesystem::remove(config_ / "autostart");
#endif
    }

#ifdef _WIN32
    const wobblet::RunValue& value() const {
        return value_;
    }
#endif

private:
    std::filesystem::path config_;
#ifdef _WIN32
    wobblet::RunValue value_;
#endif
};
