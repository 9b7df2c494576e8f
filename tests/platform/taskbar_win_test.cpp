// What the shell answers, and the placement made from it.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include "platform/taskbar.h"
#include "win/win_test_support.h"

using namespace wobblet;

TEST(ShellTaskbar, AutoHideStateDecidesThePlacement) {
    APPBARDATA data{};
    // The shell expects the structure's size to be filled in before the call.
    data.cbSize = sizeof data;
    const UINT_PTR state = SHAppBarMessage(ABM_GETSTATE, &data);
    wintest::answered("SHAppBarMessage(ABM_GETSTATE): " + std::to_string(state));
    // Only this bit is tested, since the state can carry ABS_ALWAYSONTOP as well. The test asks
    // the shell itself, so it holds with either setting of the machine.
    const bool autohide = (state & ABS_AUTOHIDE) != 0;
    EXPECT_EQ(is_autohide(), autohide);

    // An 800 x 600 screen with a 40-pixel bottom taskbar, asked through the real shell.
    const Rect full{0, 0, 800, 600};
    const Rect avail{0, 0, 800, 560};
    // Without a callback, resolve() asks the shell. A taskbar that stays puts the window on the
    // screen's last row, 600 - 96 = 504; one that hides puts it on the work area, 560 - 96 = 464.
    const Placement placed = resolve(full, avail, "taskbar", 96);
    if (autohide)
        EXPECT_EQ(placed, (Placement{{0, 464, 800, 96}, "bottom", false}))
            << "auto-hide stands on the work area";
    else
        EXPECT_EQ(placed, (Placement{{0, 504, 800, 96}, "bottom", true}));
    // Free mode never asks the shell and never stands on the strip.
    EXPECT_EQ(resolve(full, avail, "free", 96), (Placement{{0, 464, 800, 96}, "bottom", false}));
}

TEST(ShellTaskbar, RawEdgeFollowsTheShellsRecord) {
    APPBARDATA data{};
    data.cbSize = sizeof data;
    const UINT_PTR ok = SHAppBarMessage(ABM_GETTASKBARPOS, &data);
    wintest::answered("SHAppBarMessage(ABM_GETTASKBARPOS): " + std::to_string(ok) + ", uEdge " +
                      std::to_string(data.uEdge) + ", rc (" + std::to_string(data.rc.left) + ", " +
                      std::to_string(data.rc.top) + ")-(" + std::to_string(data.rc.right) + ", " +
                      std::to_string(data.rc.bottom) + ")");
    // In the order of the ABE_ constants, left 0 to bottom 3, so uEdge serves as the index.
    const char* names[] = {"left", "top", "right", "bottom"};
    // The bound keeps an unknown edge from reading past the array. A failed call and an edge above
    // 3 both fall back to "bottom".
    const std::string expected = ok && data.uEdge <= 3 ? names[data.uEdge] : "bottom";
    EXPECT_EQ(raw_edge(), expected);
}

namespace {

// A shell that answers as told and counts the questions.
struct FakeShell {
    // What the state question returns, bits and all; tests change it between calls.
    std::uintptr_t state = 0;
    bool pos_ok = true;
    unsigned edge = ABE_BOTTOM;
    // Counts only the auto-hide question, not the one for the edge.
    int asked = 0;

    // Both functions hold `this`: a field changed after they are installed shows in the next
    // answer, and the FakeShell must outlive them.
    AppBarCalls calls() {
        return {[this] {
                    ++asked;
                    return state;
                },
                [this](unsigned& e) {
                    // Written even when the call is to fail, so code that used the edge without
                    // looking at the result would be caught.
                    e = edge;
                    return pos_ok;
                }};
    }
};

} // namespace

TEST(ShellTaskbar, AutoHideIsTheAutoHideBitAlone) {
    // The last case sets every bit except auto-hide: a check for "not zero" would get it wrong,
    // and a check for equality would fail on the two flags together.
    const struct {
        std::uintptr_t state;
        bool autohide;
    } cases[] = {
        {0, false},
        {ABS_AUTOHIDE, true},
        {ABS_ALWAYSONTOP, false},
        {ABS_AUTOHIDE | ABS_ALWAYSONTOP, true},
        {~std::uintptr_t{ABS_AUTOHIDE}, false},
    };
    FakeShell shell;
    // Declared after `shell`, so it is destroyed first, while the object its functions point to
    // still exists.
    wintest::Replaced replaced(appbar_calls(), shell.calls());
    for (const auto& c : cases) {
        shell.state = c.state;
        EXPECT_EQ(is_autohide(), c.autohide) << "state " << c.state;
    }
}

TEST(ShellTaskbar, RawEdgeNamesTheShellsEdgeAndBottomOtherwise) {
    // 4 is the first number past ABE_BOTTOM and 0xFFFFFFFF the largest. The failed calls carry a
    // valid edge that must not be used.
    const struct {
        bool ok;
        unsigned edge;
        const char* name;
    } cases[] = {
        {true, ABE_LEFT, "left"},     {true, ABE_TOP, "top"},      {true, ABE_RIGHT, "right"},
        {true, ABE_BOTTOM, "bottom"}, {true, 4, "bottom"},         {true, 0xFFFFFFFFu, "bottom"},
        {false, ABE_TOP, "bottom"},   {false, ABE_LEFT, "bottom"},
    };
    FakeShell shell;
    wintest::Replaced replaced(appbar_calls(), shell.calls());
    for (const auto& c : cases) {
        shell.pos_ok = c.ok;
        shell.edge = c.edge;
        EXPECT_EQ(raw_edge(), c.name) << "call " << (c.ok ? "answered" : "failed") << ", uEdge " << c.edge;
    }
}

TEST(ShellTaskbar, PlacementFollowsTheShellsAutoHideInTaskbarModeOnly) {
    const Rect screen{0, 0, 800, 600};
    // Each case is placed twice, and only a strip at the bottom or top makes the two differ. For
    // the 48-pixel taskbar, 1080 - 72 = 1008 stands on the strip and 1032 - 72 = 960 on the work
    // area. A hiding top taskbar sends the window to the bottom: 40 + 560 - 96 = 504.
    const struct Case {
        const char* what;
        Rect full, avail;
        const char* mode;
        // Of the window; it comes back as the height of the placement.
        int height;
        Placement shown;  // the shell says the taskbar stays
        Placement hidden; // the shell says it hides itself
    } cases[] = {
        {"bottom taskbar",
         screen,
         {0, 0, 800, 560},
         "taskbar",
         96,
         {{0, 504, 800, 96}, "bottom", true},
         {{0, 464, 800, 96}, "bottom", false}},
        {"top taskbar",
         screen,
         {0, 40, 800, 560},
         "taskbar",
         96,
         {{0, 0, 800, 96}, "top", true},
         {{0, 504, 800, 96}, "bottom", false}},
        {"left taskbar",
         screen,
         {48, 0, 752, 600},
         "taskbar",
         96,
         {{48, 504, 752, 96}, "bottom", false},
         {{48, 504, 752, 96}, "bottom", false}},
        {"right taskbar",
         screen,
         {0, 0, 752, 600},
         "taskbar",
         96,
         {{0, 504, 752, 96}, "bottom", false},
         {{0, 504, 752, 96}, "bottom", false}},
        {"a 48-pixel taskbar, a 72-pixel pet",
         {0, 0, 1920, 1080},
         {0, 0, 1920, 1032},
         "taskbar",
         72,
         {{0, 1008, 1920, 72}, "bottom", true},
         {{0, 960, 1920, 72}, "bottom", false}},
        {"a screen left of the primary one",
         {-1280, 0, 1280, 1024},
         {-1280, 0, 1280, 984},
         "taskbar",
         96,
         {{-1280, 928, 1280, 96}, "bottom", true},
         {{-1280, 888, 1280, 96}, "bottom", false}},
        {"nothing reserved",
         screen,
         screen,
         "taskbar",
         96,
         {{0, 504, 800, 96}, "bottom", false},
         {{0, 504, 800, 96}, "bottom", false}},
    };
    FakeShell shell;
    wintest::Replaced replaced(appbar_calls(), shell.calls());
    for (const Case& c : cases) {
        for (bool hides : {false, true}) {
            shell.state = hides ? ABS_AUTOHIDE : 0;
            // Reset for each placement, so the count below belongs to a single resolve(). Even the
            // cases without a usable strip ask once.
            shell.asked = 0;
            EXPECT_EQ(resolve(c.full, c.avail, c.mode, c.height), hides ? c.hidden : c.shown)
                << c.what << (hides ? ", auto-hide" : "");
            EXPECT_EQ(shell.asked, 1) << c.what << ": one question a placement";
        }
    }
    // Other modes stand on the work area and never ask.
    shell.state = 0;
    // The last round above left it at 1.
    shell.asked = 0;
    // "Taskbar" shows that the mode is compared with its case. With the shell saying the taskbar
    // stays, a mode taken for "taskbar" by mistake would give 504 instead of 464.
    for (const char* mode : {"free", "Taskbar", ""})
        EXPECT_EQ(resolve(screen, {0, 0, 800, 560}, mode, 96),
                  (Placement{{0, 464, 800, 96}, "bottom", false}))
            << mode;
    EXPECT_EQ(shell.asked, 0);
}
