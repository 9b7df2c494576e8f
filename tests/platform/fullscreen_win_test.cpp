// The foreground window against the monitor, with real windows of the null display driver.
#include <gtest/gtest.h>

#include "platform/fullscreen.h"
#include "win/win_test_support.h"

using namespace wobblet;
using wintest::TestWindow;

namespace {

RECT primary_monitor() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcMonitor;
}

RECT grown(RECT r, int left, int top, int right, int bottom) {
    return RECT{r.left - left, r.top - top, r.right + right, r.bottom + bottom};
}

// Shows a window and makes it the foreground one; false when the system would not.
bool bring_forward(HWND h, int show = SW_SHOW) {
    ShowWindow(h, show);
    for (int attempt = 0; attempt < 100; ++attempt) {
        SetForegroundWindow(h);
        wintest::pump();
        if (GetForegroundWindow() == h)
            return true;
        Sleep(20);
    }
    return false;
}

class ForegroundOnWine : public ::testing::Test {
protected:
    void SetUp() override {
        monitor = primary_monitor();
        ASSERT_GT(monitor.right - monitor.left, 0);
        ASSERT_TRUE(pet.get());
        ShowWindow(pet.get(), SW_SHOWNOACTIVATE);
    }
    RECT monitor{};
    // The pet: a small window standing on the same monitor.
    TestWindow pet{WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, RECT{100, 100, 172, 172}};
};

} // namespace

TEST_F(ForegroundOnWine, ForegroundWindowsByTheirRectangle) {
    struct Case {
        const char* what;
        RECT rect;
        bool fullscreen;
    };
    const Case cases[] = {
        {"exactly the monitor", monitor, true},
        {"larger on all four sides", grown(monitor, 5, 5, 5, 5), true},
        {"one pixel short on the left", grown(monitor, -1, 0, 0, 0), false},
        {"one pixel short at the top", grown(monitor, 0, -1, 0, 0), false},
        {"one pixel short on the right", grown(monitor, 0, 0, -1, 0), false},
        {"one pixel short at the bottom", grown(monitor, 0, 0, 0, -1), false},
    };
    for (const auto& c : cases) {
        TestWindow w(WS_POPUP, 0, c.rect);
        ASSERT_TRUE(w.get());
        ASSERT_TRUE(bring_forward(w.get())) << c.what << ": not made the foreground window";
        EXPECT_EQ(blocking_fullscreen(pet.id()), c.fullscreen) << c.what;
        EXPECT_EQ(foreground_is_fullscreen(), c.fullscreen) << c.what;
    }
}

TEST_F(ForegroundOnWine, ThePetItselfInTheForegroundDoesNotCount) {
    TestWindow big(WS_POPUP, 0, monitor);
    ASSERT_TRUE(big.get());
    // The monitor-sized window is the "pet" here: covering its own monitor is no reason to hide.
    ASSERT_TRUE(bring_forward(big.get()));
    EXPECT_FALSE(blocking_fullscreen(big.id()));
    EXPECT_TRUE(blocking_fullscreen(pet.id()));
}

TEST_F(ForegroundOnWine, MaximisedWindowsNeverCount) {
    TestWindow w(WS_OVERLAPPEDWINDOW, 0, RECT{50, 50, 450, 350});
    ASSERT_TRUE(w.get());
    ASSERT_TRUE(bring_forward(w.get(), SW_SHOWMAXIMIZED));
    RECT r{};
    GetWindowRect(w.get(), &r);
    wintest::answered("maximised window: IsZoomed " + std::to_string(IsZoomed(w.get())) + ", rect (" +
                      std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" +
                      std::to_string(r.right) + ", " + std::to_string(r.bottom) + ") on a monitor of " +
                      std::to_string(monitor.right) + " x " + std::to_string(monitor.bottom));
    EXPECT_TRUE(IsZoomed(w.get()));
    EXPECT_FALSE(blocking_fullscreen(pet.id()));
    EXPECT_FALSE(foreground_is_fullscreen());
    // The same window made to cover the monitor while maximised still does not count.
    SetWindowPos(w.get(), nullptr, monitor.left - 8, monitor.top - 8, monitor.right - monitor.left + 16,
                 monitor.bottom - monitor.top + 16, SWP_NOZORDER | SWP_NOACTIVATE);
    if (IsZoomed(w.get())) {
        EXPECT_FALSE(blocking_fullscreen(pet.id()));
    }
}

TEST_F(ForegroundOnWine, ShellClassesNeverCount) {
    for (const wchar_t* shell : {L"Progman", L"WorkerW", L"Shell_TrayWnd", L"Windows.UI.Core.CoreWindow"}) {
        TestWindow w(WS_POPUP, 0, monitor, shell);
        ASSERT_TRUE(w.get());
        ASSERT_TRUE(bring_forward(w.get()));
        EXPECT_FALSE(blocking_fullscreen(pet.id()));
        EXPECT_FALSE(foreground_is_fullscreen());
    }
    // Any other class is an ordinary program.
    TestWindow other(WS_POPUP, 0, monitor, L"Progman2");
    ASSERT_TRUE(bring_forward(other.get()));
    EXPECT_TRUE(blocking_fullscreen(pet.id()));
}

TEST_F(ForegroundOnWine, NoForegroundWindowAndTheDesktopDoNotCount) {
    HWND desktop = GetDesktopWindow();
    RECT r{};
    GetWindowRect(desktop, &r);
    wchar_t name[256] = L"";
    GetClassNameW(desktop, name, 256);
    ShowWindow(pet.get(), SW_HIDE);
    {
        TestWindow gone(WS_POPUP, 0, monitor);
        ASSERT_TRUE(bring_forward(gone.get()));
    }
    SetForegroundWindow(desktop);
    wintest::pump();
    const HWND fg = GetForegroundWindow();
    wintest::answered("desktop window class " + std::string(name, name + wcslen(name)) +
                      ", covers the monitor: " +
                      std::to_string(r.left <= monitor.left && r.top <= monitor.top &&
                                     r.right >= monitor.right && r.bottom >= monitor.bottom) +
                      "; foreground after the last visible window closed and SetForegroundWindow(desktop): " +
                      (fg == desktop ? "the desktop window"
                       : fg          ? "another window"
                                     : "none"));
    // Either way (nothing in front, or the desktop window that covers the monitor) it is no
    // fullscreen program.
    EXPECT_TRUE(fg == nullptr || fg == desktop);
    EXPECT_FALSE(blocking_fullscreen(pet.id()));
    EXPECT_FALSE(foreground_is_fullscreen());
}

TEST_F(ForegroundOnWine, AFullscreenWindowThatLosesTheForegroundStopsCounting) {
    TestWindow video(WS_POPUP, 0, monitor);
    TestWindow editor(WS_OVERLAPPEDWINDOW, 0, RECT{40, 40, 400, 300});
    ASSERT_TRUE(bring_forward(video.get()));
    EXPECT_TRUE(blocking_fullscreen(pet.id()));
    ASSERT_TRUE(bring_forward(editor.get()));
    EXPECT_FALSE(blocking_fullscreen(pet.id()));
}
