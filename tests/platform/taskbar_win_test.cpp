// What the shell answers, and the placement made from it.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include "platform/taskbar.h"
#include "win/win_test_support.h"

using namespace wobblet;

TEST(ShellTaskbar, AutoHideStateDecidesThePlacement) {
    APPBARDATA data{};
    data.cbSize = sizeof data;
    const UINT_PTR state = SHAppBarMessage(ABM_GETSTATE, &data);
    wintest::answered("SHAppBarMessage(ABM_GETSTATE): " + std::to_string(state));
    const bool autohide = (state & ABS_AUTOHIDE) != 0;
    EXPECT_EQ(is_autohide(), autohide);

    // An 800 x 600 screen with a 40-pixel bottom taskbar, asked through the real shell.
    const Rect full{0, 0, 800, 600};
    const Rect avail{0, 0, 800, 560};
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
    const char* names[] = {"left", "top", "right", "bottom"};
    const std::string expected = ok && data.uEdge <= 3 ? names[data.uEdge] : "bottom";
    EXPECT_EQ(raw_edge(), expected);
}
