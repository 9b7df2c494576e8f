// The foreground window against the monitor, with real windows of the null display driver.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/fullscreen.h"
#include "win/win_test_support.h"

using namespace wobblet;
using wintest::TestWindow;

namespace {

RECT primary_monitor() {
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in first. On failure the rectangle stays all
    // zero, which SetUp catches by its width.
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    // This is the whole monitor. The work area would leave out a taskbar, and a window of that
    // size is not fullscreen.
    return info.rcMonitor;
}

// Each amount pushes its edge outwards and a negative one pulls it in: grown(monitor, -1, 0, 0, 0)
// moves the left edge one pixel right and leaves the other three in place.
RECT grown(RECT r, int left, int top, int right, int bottom) {
    return RECT{r.left - left, r.top - top, r.right + right, r.bottom + bottom};
}

// Shows a window and makes it the foreground one; false when the system would not.
bool bring_forward(HWND h, int show = SW_SHOW) {
    ShowWindow(h, show);
    // Activation may need messages to be handled first, so each attempt pumps the queue and then
    // looks again. With 100 attempts and 20 ms between them, a refusal takes about two seconds to
    // report.
    for (int attempt = 0; attempt < 100; ++attempt) {
        SetForegroundWindow(h);
        wintest::pump();
        // Success is judged by what the system reports as the foreground window, the same state
        // the code under test depends on, and not by the return value of SetForegroundWindow.
        if (GetForegroundWindow() == h)
            return true;
        Sleep(20);
    }
    return false;
}

// Gives each test a visible pet on the primary monitor, so a test has only to bring its own window
// forward and compare the answers. The pet is created with the fixture, before SetUp checks and
// shows it.
class ForegroundOnWine : public ::testing::Test {
protected:
    void SetUp() override {
        monitor = primary_monitor();
        // An unread monitor would have zero width, and every rectangle built from it would be
        // meaningless.
        ASSERT_GT(monitor.right - monitor.left, 0);
        ASSERT_TRUE(pet.get());
        // Shown without activation, so the pet does not take the foreground from the window under
        // test.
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
        // The window lives for one pass of the loop, so it is gone before the next case creates
        // its own.
        TestWindow w(WS_POPUP, 0, c.rect);
        ASSERT_TRUE(w.get());
        ASSERT_TRUE(bring_forward(w.get())) << c.what << ": not made the foreground window";
        // The pet stands on the same monitor, so both questions must give the same answer in every
        // case here.
        EXPECT_EQ(blocking_fullscreen(pet.id()), c.fullscreen) << c.what;
        EXPECT_EQ(foreground_is_fullscreen(), c.fullscreen) << c.what;
    }
}

TEST_F(ForegroundOnWine, ThePetItselfInTheForegroundDoesNotCount) {
    TestWindow big(WS_POPUP, 0, monitor);
    ASSERT_TRUE(big.get());
    // The monitor-sized window is the "pet" here: covering its own monitor is no reason to hide.
    ASSERT_TRUE(bring_forward(big.get()));
    // One foreground window gets two answers: it is left out when its own id is passed as the pet,
    // and it counts when the real pet asks.
    EXPECT_FALSE(blocking_fullscreen(big.id()));
    EXPECT_TRUE(blocking_fullscreen(pet.id()));
}

TEST_F(ForegroundOnWine, MaximisedWindowsNeverCount) {
    TestWindow w(WS_OVERLAPPEDWINDOW, 0, RECT{50, 50, 450, 350});
    ASSERT_TRUE(w.get());
    ASSERT_TRUE(bring_forward(w.get(), SW_SHOWMAXIMIZED));
    RECT r{};
    GetWindowRect(w.get(), &r);
    // Records what the system did with the window, since the size of a maximised window beyond the
    // monitor's edges can differ between systems.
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
    // The move may end the maximised state. The window would then be an ordinary one covering the
    // monitor, so the expectation holds only while IsZoomed still says yes.
    if (IsZoomed(w.get())) {
        EXPECT_FALSE(blocking_fullscreen(pet.id()));
    }
}

TEST_F(ForegroundOnWine, ShellClassesNeverCount) {
    for (const wchar_t* shell : {L"Progman", L"WorkerW", L"Shell_TrayWnd", L"Windows.UI.Core.CoreWindow"}) {
        // The style and rectangle match the case that counts as fullscreen, which leaves the class
        // name as the only reason for a different answer.
        TestWindow w(WS_POPUP, 0, monitor, shell);
        ASSERT_TRUE(w.get());
        ASSERT_TRUE(bring_forward(w.get()));
        EXPECT_FALSE(blocking_fullscreen(pet.id()));
        EXPECT_FALSE(foreground_is_fullscreen());
    }
    // Any other class is an ordinary program.
    TestWindow other(WS_POPUP, 0, monitor, L"Progman2");
    // Progman2 starts with a shell class name, so this fails if names are compared by prefix
    // instead of in full.
    ASSERT_TRUE(bring_forward(other.get()));
    EXPECT_TRUE(blocking_fullscreen(pet.id()));
}

TEST_F(ForegroundOnWine, NoForegroundWindowAndTheDesktopDoNotCount) {
    HWND desktop = GetDesktopWindow();
    RECT r{};
    GetWindowRect(desktop, &r);
    wchar_t name[256] = L"";
    GetClassNameW(desktop, name, 256);
    // With the pet hidden, it cannot inherit the foreground when the next window closes.
    ShowWindow(pet.get(), SW_HIDE);
    {
        // The inner scope destroys this window at its closing brace, which leaves the foreground
        // without the window that held it.
        TestWindow gone(WS_POPUP, 0, monitor);
        ASSERT_TRUE(bring_forward(gone.get()));
    }
    SetForegroundWindow(desktop);
    wintest::pump();
    // Read once, so the recorded line and the expectation below speak of the same window.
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
    // The video window stays open and monitor-sized throughout; only the foreground passes to the
    // editor.
    TestWindow video(WS_POPUP, 0, monitor);
    TestWindow editor(WS_OVERLAPPEDWINDOW, 0, RECT{40, 40, 400, 300});
    ASSERT_TRUE(bring_forward(video.get()));
    EXPECT_TRUE(blocking_fullscreen(pet.id()));
    ASSERT_TRUE(bring_forward(editor.get()));
    EXPECT_FALSE(blocking_fullscreen(pet.id()));
}

namespace {

// Two monitors side by side and the windows on them, as user32 would report them.
struct FakeDesktop {
    // Plain numbers serve as monitor handles. A number outside the map, such as the 300 used in
    // one case, acts as a monitor whose rectangle cannot be read.
    static constexpr std::uintptr_t LEFT = 100, RIGHT = 200;
    static constexpr NativeWindow DESKTOP = 1, PET = 10, OTHER = 20;
    // A frame of nullopt stands for a window whose rectangle cannot be read.
    struct Window {
        std::string cls;
        std::optional<Rect> frame;
        std::uintptr_t monitor = LEFT;
        bool zoomed = false;
    };
    std::map<std::uintptr_t, std::optional<Rect>> monitors{{LEFT, Rect{0, 0, 1920, 1080}},
                                                           {RIGHT, Rect{1920, 0, 2560, 1440}}};
    // The desktop window spans both monitors: 1920 + 2560 = 4480 wide and 1440 high, the height of
    // the taller one. It therefore covers either monitor and must be excluded by its identity or
    // class, not by its size.
    std::map<NativeWindow, Window> windows{
        {DESKTOP, {"#32769", Rect{0, 0, 4480, 1440}, LEFT}},
        {PET, {"Qt640QWindowToolSaveBits", Rect{900, 984, 128, 96}, LEFT}},
    };
    // Zero stands for no foreground window.
    NativeWindow foreground = 0;

    // The order of the lambdas must match the members of ForegroundCalls, as they are passed by
    // position. They capture this, so the desktop has to outlive every use of the result. Each
    // lookup checks count first because operator[] would insert an entry for an unknown window;
    // such a window gets an empty class, no frame, no zoom and the left monitor.
    ForegroundCalls calls() {
        return {
            [this] { return foreground; },
            [] { return DESKTOP; },
            [this](NativeWindow w) { return windows.count(w) ? windows[w].cls : std::string(); },
            [this](NativeWindow w) { return windows.count(w) && windows[w].zoomed; },
            [this](NativeWindow w) { return windows.count(w) ? windows[w].frame : std::nullopt; },
            [this](NativeWindow w) { return windows.count(w) ? windows[w].monitor : LEFT; },
            [this](std::uintptr_t m) { return monitors.count(m) ? monitors[m] : std::nullopt; },
        };
    }
};

} // namespace

TEST(ForegroundRules, DecidedOverWhatUser32Reports) {
    using D = FakeDesktop;
    const Rect left{0, 0, 1920, 1080};
    const Rect right{1920, 0, 2560, 1440};
    // The two expectations differ in one case only: a window filling the other monitor is
    // fullscreen but does not block the pet.
    const struct Case {
        const char* what;
        NativeWindow foreground;
        D::Window window; // the foreground window, unless it is the pet or the desktop
        std::uintptr_t pet_monitor;
        bool blocking;   // blocking_fullscreen(pet)
        bool fullscreen; // foreground_is_fullscreen()
    } cases[] = {
        {"a borderless window exactly the pet's monitor",
         D::OTHER,
         {"Game", left, D::LEFT},
         D::LEFT,
         true,
         true},
        {"larger than the monitor on all sides",
         D::OTHER,
         {"Game", Rect{-5, -5, 1930, 1090}, D::LEFT},
         D::LEFT,
         true,
         true},
        {"one pixel short on the left",
         D::OTHER,
         {"Game", Rect{1, 0, 1919, 1080}, D::LEFT},
         D::LEFT,
         false,
         false},
        {"one pixel short at the top",
         D::OTHER,
         {"Game", Rect{0, 1, 1920, 1079}, D::LEFT},
         D::LEFT,
         false,
         false},
        {"one pixel short on the right",
         D::OTHER,
         {"Game", Rect{0, 0, 1919, 1080}, D::LEFT},
         D::LEFT,
         false,
         false},
        {"one pixel short at the bottom",
         D::OTHER,
         {"Game", Rect{0, 0, 1920, 1079}, D::LEFT},
         D::LEFT,
         false,
         false},
        {"fullscreen on the other monitor", D::OTHER, {"Game", right, D::RIGHT}, D::LEFT, false, true},
        {"fullscreen there once the pet stands there too",
         D::OTHER,
         {"Game", right, D::RIGHT},
         D::RIGHT,
         true,
         true},
        {"maximised, its border past the monitor's edges",
         D::OTHER,
         {"Editor", Rect{-8, -8, 1936, 1096}, D::LEFT, true},
         D::LEFT,
         false,
         false},
        {"maximised on the other monitor",
         D::OTHER,
         {"Editor", Rect{1912, -8, 2576, 1456}, D::RIGHT, true},
         D::LEFT,
         false,
         false},
        {"the desktop window", D::DESKTOP, {}, D::LEFT, false, false},
        {"Progman", D::OTHER, {"Progman", left, D::LEFT}, D::LEFT, false, false},
        {"WorkerW", D::OTHER, {"WorkerW", left, D::LEFT}, D::LEFT, false, false},
        {"Shell_TrayWnd", D::OTHER, {"Shell_TrayWnd", left, D::LEFT}, D::LEFT, false, false},
        {"Windows.UI.Core.CoreWindow",
         D::OTHER,
         {"Windows.UI.Core.CoreWindow", left, D::LEFT},
         D::LEFT,
         false,
         false},
        {"a class named like a shell one in other letter case",
         D::OTHER,
         {"progman", left, D::LEFT},
         D::LEFT,
         true,
         true},
        {"no foreground window", 0, {}, D::LEFT, false, false},
        {"a window whose rectangle cannot be read",
         D::OTHER,
         {"Game", std::nullopt, D::LEFT},
         D::LEFT,
         false,
         false},
        {"a monitor whose rectangle cannot be read", D::OTHER, {"Game", left, 300}, D::LEFT, false, false},
    };
    for (const Case& c : cases) {
        // A fresh desktop for each case keeps one case's windows out of the next.
        D desktop;
        desktop.foreground = c.foreground;
        // The pet and the desktop already have entries, and with no foreground there is nothing to
        // describe, so the case's window is stored for OTHER alone.
        if (c.foreground == D::OTHER)
            desktop.windows[D::OTHER] = c.window;
        // Only the reported monitor changes; the pet's frame stays on the left one. The case with
        // the pet on the right monitor therefore passes only if the decision follows the monitor
        // handle and not the frame.
        desktop.windows[D::PET].monitor = c.pet_monitor;
        // Declared after desktop and so destroyed before it, while the object the lambdas point to
        // still exists.
        wintest::Replaced replaced(foreground_calls(), desktop.calls());
        EXPECT_EQ(blocking_fullscreen(D::PET), c.blocking) << c.what;
        EXPECT_EQ(foreground_is_fullscreen(), c.fullscreen) << c.what;
    }
}

TEST(ForegroundRules, ThePetCoveringItsMonitorIsNoReasonToHide) {
    FakeDesktop desktop;
    // The pet now has the exact rectangle that blocks when another window has it.
    desktop.windows[FakeDesktop::PET].frame = Rect{0, 0, 1920, 1080};
    desktop.foreground = FakeDesktop::PET;
    wintest::Replaced replaced(foreground_calls(), desktop.calls());
    EXPECT_FALSE(blocking_fullscreen(FakeDesktop::PET));
    EXPECT_TRUE(foreground_is_fullscreen()) << "the diagnostic has no pet to leave out";
}
