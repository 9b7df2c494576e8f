#pragma once
// The process's local zone for one test, by its IANA name. Linux: TZ, which the C library and
// libical both read. Windows: the system's zone as Windows names it, with the country that
// CLDR names it for, so the program finds the same IANA name (the program reads no TZ there).

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/base/local_zone.h"
#include "support/env.h"

class LocalZone {
public:
    explicit LocalZone(const char* zone) {
#ifdef _WIN32
        struct Windows {
            std::string_view iana, windows, territory;
        };
        static constexpr Windows zones[] = {
            {"Europe/Madrid", "Romance Standard Time", "ES"},
            {"America/New_York", "Eastern Standard Time", "US"},
            {"Asia/Riyadh", "Arab Standard Time", "SA"},
            {"UTC", "UTC", ""},
        };
        for (const Windows& z : zones) {
            if (z.iana == zone) {
                EXPECT_TRUE(wobblet::use_windows_zone(z.windows, z.territory)) << z.windows;
            }
        }
#else
        old_ = testenv::get("TZ");
        testenv::put("TZ", std::string(zone));
        ::tzset();
#endif
    }
    ~LocalZone() {
#ifdef _WIN32
        wobblet::use_windows_zone({});
#else
        testenv::put("TZ", old_);
        ::tzset();
#endif
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::optional<std::string> old_;
};
