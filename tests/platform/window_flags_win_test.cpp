// Extended styles and the topmost band on real windows of the null display driver.
#include <vector>

#include <gtest/gtest.h>

#include "platform/window_flags.h"
#include "win/win_test_support.h"

using namespace wobblet;
using wintest::TestWindow;

namespace {

// Left, top, right and bottom, which TestWindow turns into a window of 100 x 80 pixels.
constexpr RECT SMALL{10, 10, 110, 90};

} // namespace

// The window starts with click-through already set, so the first call has to clear that bit and
// not merely leave it out. WS_EX_ACCEPTFILES is there as an unrelated bit that must survive.
TEST(OverlayStyles, ApplySetsToolAndNoActivateAndClickThroughAsAsked) {
    TestWindow w(WS_POPUP, WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_ACCEPTFILES, SMALL);
    ASSERT_TRUE(w.get()) << "CreateWindowExW failed: " << GetLastError();
    // Read back from the window, since the system may adjust the style asked for at creation. The
    // later checks compare with this value and not with the constants passed in.
    const LONG_PTR before = w.exstyle();
    wintest::answered("extended style of a new layered popup: " + std::to_string(before));

    apply_overlay_styles(w.id());
    const LONG_PTR after = w.exstyle();
    EXPECT_TRUE(after & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(after & WS_EX_NOACTIVATE);
    EXPECT_FALSE(after & WS_EX_TRANSPARENT) << "no click-through unless asked";
    EXPECT_EQ(after & ~(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT),
              before & ~(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT))
        << "no other bit touched";

    // A second call on the same window may add click-through and nothing else, so the tool and
    // no-activate bits must come through a repeated call unchanged.
    apply_overlay_styles(w.id(), true);
    EXPECT_EQ(w.exstyle(), after | WS_EX_TRANSPARENT);
}

// Each direction is tried from both states, so setting a set bit and clearing a clear one must
// leave the style as it was, with no toggling.
TEST(OverlayStyles, ClickThroughSwitchesItsBitAlone) {
    TestWindow w(WS_POPUP, WS_EX_LAYERED | WS_EX_TOOLWINDOW, SMALL);
    ASSERT_TRUE(w.get());
    const LONG_PTR plain = w.exstyle();
    set_click_through(w.id(), false);
    EXPECT_EQ(w.exstyle(), plain) << "clearing a bit that was never set writes the same style";
    set_click_through(w.id(), true);
    EXPECT_EQ(w.exstyle(), plain | WS_EX_TRANSPARENT);
    set_click_through(w.id(), true);
    EXPECT_EQ(w.exstyle(), plain | WS_EX_TRANSPARENT);
    set_click_through(w.id(), false);
    EXPECT_EQ(w.exstyle(), plain);
}

// The window is never shown, so the raise has to change its band without the side effects
// SetWindowPos can have: showing, moving or resizing it.
TEST(OverlayStyles, RaiseTopmostKeepsAHiddenWindowHiddenInPlace) {
    TestWindow w(WS_POPUP, WS_EX_LAYERED, SMALL);
    ASSERT_TRUE(w.get());
    RECT before{};
    GetWindowRect(w.get(), &before);
    raise_topmost(w.id());
    wintest::answered("WS_EX_TOPMOST after raise_topmost: " +
                      std::string(w.exstyle() & WS_EX_TOPMOST ? "set" : "not set"));
    EXPECT_TRUE(w.exstyle() & WS_EX_TOPMOST);
    EXPECT_FALSE(IsWindowVisible(w.get()));
    RECT after{};
    GetWindowRect(w.get(), &after);
    EXPECT_TRUE(EqualRect(&before, &after)) << "neither moved nor resized";
}

// The other window is shown last and then put at the top of the topmost band, so the pet starts
// below it. Without that order the final check could pass even if raise_topmost() did nothing.
TEST(OverlayStyles, RaiseTopmostPutsAShownWindowAboveAnotherTopmostOne) {
    TestWindow low(WS_POPUP, WS_EX_TOPMOST | WS_EX_NOACTIVATE, SMALL);
    TestWindow pet(WS_POPUP, WS_EX_NOACTIVATE, SMALL);
    ASSERT_TRUE(low.get() && pet.get());
    ShowWindow(pet.get(), SW_SHOWNOACTIVATE);
    ShowWindow(low.get(), SW_SHOWNOACTIVATE);
    // The zeros for position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the
    // z-order changes.
    SetWindowPos(low.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const HWND active_before = GetActiveWindow();
    raise_topmost(pet.id());
    wintest::pump();
    // The first window in z-order of the two is the pet.
    HWND first = nullptr;
    // Walks the top-level windows from the front to the back and stops at the first of the two, so
    // windows of other programs in between do not matter.
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
        if (h == pet.get() || h == low.get()) {
            first = h;
            break;
        }
    EXPECT_EQ(first, pet.get());
    EXPECT_TRUE(pet.exstyle() & WS_EX_TOPMOST);
    EXPECT_EQ(GetActiveWindow(), active_before) << "not activated";
}

TEST(OverlayStyles, ZeroHandlesLeaveEverythingAlone) {
    TestWindow w(WS_POPUP, WS_EX_LAYERED, SMALL);
    ASSERT_TRUE(w.get());
    const LONG_PTR style = w.exstyle();
    const HWND foreground = GetForegroundWindow();
    // Clears the thread's last error so that it can serve as a witness: a window call on a null
    // handle would normally leave an error code behind. It is read before the other checks, whose
    // own calls could overwrite it.
    SetLastError(0);
    apply_overlay_styles(0, true);
    set_click_through(0, true);
    raise_topmost(0);
    EXPECT_EQ(GetLastError(), 0u) << "no call was made";
    EXPECT_EQ(w.exstyle(), style);
    EXPECT_EQ(GetForegroundWindow(), foreground);
}

TEST(OverlayStyles, CompositionIsAlwaysOn) {
    EXPECT_TRUE(compositor_running()) << "translucent windows need no shape fallback here";
}

TEST(DpiAwareness, DeclaredWithoutFailingOutwardly) {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    // Looked up at run time because an older user32 does not export the function, and a direct
    // import would keep the program from starting there.
    auto direct = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    wintest::answered(std::string("SetProcessDpiAwarenessContext exported: ") + (direct ? "yes" : "no"));
    set_dpi_awareness();
    set_dpi_awareness(); // a repeated call (or a refused one) is harmless
    // The answer is only recorded, not checked: the awareness of a process can be set once, so a
    // call after set_dpi_awareness() may well be refused.
    if (direct) {
        SetLastError(0);
        const BOOL result = direct(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
        wintest::answered("SetProcessDpiAwarenessContext(PER_MONITOR_AWARE_V2): " + std::to_string(result) +
                          ", error " + std::to_string(GetLastError()));
    }
    // Whatever it answered, the process goes on making windows.
    TestWindow w(WS_POPUP, 0, SMALL);
    EXPECT_TRUE(w.get());
    EXPECT_EQ(static_cast<bool>(dpi_calls().set_process_context), direct != nullptr)
        << "the real call is the one found in user32";
}

TEST(DpiAwareness, AsksForPerMonitorV2OnceWhateverTheAnswer) {
    const auto per_monitor_v2 = reinterpret_cast<std::intptr_t>(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    for (bool accepted : {true, false}) {
        std::vector<std::intptr_t> asked;
        // The callback holds a reference to asked, which is declared first so that the real table
        // is back before the vector goes away.
        wintest::Replaced replaced(dpi_calls(), DpiCalls{[&](std::intptr_t context) {
                                       asked.push_back(context);
                                       return accepted;
                                   }});
        set_dpi_awareness();
        EXPECT_EQ(asked, std::vector<std::intptr_t>{per_monitor_v2})
            << (accepted ? "accepted" : "refused: no second try through an older call");
    }
    // A system without the call: nothing to ask, and nothing fails.
    wintest::Replaced none(dpi_calls(), DpiCalls{});
    // With an empty table set_dpi_awareness() has to notice that there is no function to call; the
    // test passes by getting through this line.
    set_dpi_awareness();
}

namespace {

// The ASSERT leaves only this helper, not the test that called it; it does mark that test as
// failed.
void press(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
}

} // namespace

// With the buttons swapped, pressing the physical right button must count as the left one. Each
// round checks before, during and after the press, so a held state left over from the previous
// round would show.
TEST(LeftButton, IsTheLogicalLeftOneWithTheButtonsSwapped) {
    struct Case {
        BOOL swapped;
        DWORD down, up; // the physical button the user holds
    } cases[] = {
        {FALSE, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP},
        {TRUE, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP},
    };
    // The setting is the whole session's: it is put back however the test ends.
    struct Restore {
        // Read when the object is made, before the loop changes the setting. The destructor also
        // runs when an ASSERT leaves the test early.
        BOOL swapped = GetSystemMetrics(SM_SWAPBUTTON);
        ~Restore() { SwapMouseButton(swapped); }
    } restore;
    for (const auto& c : cases) {
        SwapMouseButton(c.swapped);
        // Makes sure the swap took effect; otherwise the second round would press the wrong button
        // and prove nothing.
        ASSERT_EQ(GetSystemMetrics(SM_SWAPBUTTON) != 0, c.swapped != FALSE);
        EXPECT_FALSE(left_button_held()) << c.swapped;
        press(c.down);
        EXPECT_TRUE(left_button_held()) << c.swapped;
        press(c.up);
        EXPECT_FALSE(left_button_held()) << c.swapped;
    }
}
