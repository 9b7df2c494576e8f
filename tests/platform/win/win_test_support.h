#pragma once
// Shared by the tests that run under wine: unique names (the tests share one prefix), a note
// of what the system answered, and plain windows to act on.

#include <cstdio>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <windows.h>

namespace wintest {

// Unique for this process and test.
inline std::string unique_name(const char* prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(prefix) + "." + std::to_string(GetCurrentProcessId()) + "." + info->test_suite_name() +
           "." + info->name();
}

// Prints what a system call answered, for the record of what wine does.
inline void answered(const std::string& what) {
    std::printf("[ answered ] %s\n", what.c_str());
    ::testing::Test::RecordProperty("answered", what);
}

// A top-level window of a class of our own (or of the given class name).
class TestWindow {
public:
    TestWindow(DWORD style, DWORD ex_style, RECT r, const wchar_t* class_name = L"WobbletTestWindow") {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = class_name;
        RegisterClassW(&wc); // a second registration fails harmlessly
        hwnd_ = CreateWindowExW(ex_style, class_name, L"test", style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~TestWindow() {
        if (hwnd_)
            DestroyWindow(hwnd_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND get() const { return hwnd_; }
    std::uintptr_t id() const { return reinterpret_cast<std::uintptr_t>(hwnd_); }
    LONG_PTR exstyle() const { return GetWindowLongPtrW(hwnd_, GWL_EXSTYLE); }

private:
    HWND hwnd_ = nullptr;
};

// A module's table of system calls replaced for one scope, and put back however it ends.
template <class Calls> class Replaced {
public:
    Replaced(Calls& live, Calls fake) : live_(live), saved_(std::exchange(live, std::move(fake))) {}
    ~Replaced() { live_ = std::move(saved_); }
    Replaced(const Replaced&) = delete;
    Replaced& operator=(const Replaced&) = delete;

private:
    Calls& live_;
    Calls saved_;
};

// Lets the window system deliver what it queued for our windows.
inline void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace wintest
