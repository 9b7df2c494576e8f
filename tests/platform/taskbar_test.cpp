#include <gtest/gtest.h>

#include "platform/taskbar.h"

using namespace wobblet;

namespace {

// full is the whole screen and avail the part left for windows; strip and placement are the
// expected results. With a 40-pixel bar at the bottom of an 800 x 600 screen, a 96-pixel window in
// taskbar mode gets a band from 600 - 96 = 504, and in free mode from 560 - 96 = 464. With the bar
// at the top, the band ends at the bar's lower edge: 40 - 96 = -56.
struct PlacementCase {
    const char* name;
    Rect full;
    Rect avail;
    const char* mode;
    bool autohide;
    std::optional<TaskbarStrip> strip;
    Placement placement;
};

// Rectangles are (left, top, width, height), as Qt writes them.
const PlacementCase CASES[] = {
    {"bottom_taskbar",
     {0, 0, 800, 600},
     {0, 0, 800, 560},
     "taskbar",
     false,
     TaskbarStrip{{0, 560, 800, 40}, "bottom"},
     {{0, 504, 800, 96}, "bottom", true}},
    {"bottom_taskbar_free_mode",
     {0, 0, 800, 600},
     {0, 0, 800, 560},
     "free",
     false,
     TaskbarStrip{{0, 560, 800, 40}, "bottom"},
     {{0, 464, 800, 96}, "bottom", false}},
    // On a top strip lower than the window, the window hangs from the screen's top edge: the
    // status strip and the head stay on the screen.
    {"top_taskbar",
     {0, 0, 800, 600},
     {0, 40, 800, 560},
     "taskbar",
     false,
     TaskbarStrip{{0, 0, 800, 40}, "top"},
     {{0, 0, 800, 96}, "top", true}},
    // A top strip taller than the window holds it on its bottom row, as a bottom strip does.
    {"top_taskbar_taller_than_the_window",
     {0, 0, 800, 600},
     {0, 120, 800, 480},
     "taskbar",
     false,
     TaskbarStrip{{0, 0, 800, 120}, "top"},
     {{0, 24, 800, 96}, "top", true}},
    {"top_taskbar_of_a_screen_below_another",
     {0, 1080, 800, 600},
     {0, 1110, 800, 570},
     "taskbar",
     false,
     TaskbarStrip{{0, 1080, 800, 30}, "top"},
     {{0, 1080, 800, 96}, "top", true}},
    {"left_taskbar",
     {0, 0, 800, 600},
     {48, 0, 752, 600},
     "taskbar",
     false,
     TaskbarStrip{{0, 0, 48, 600}, "left"},
     {{48, 504, 752, 96}, "bottom", false}},
    {"right_taskbar",
     {0, 0, 800, 600},
     {0, 0, 752, 600},
     "taskbar",
     false,
     TaskbarStrip{{752, 0, 48, 600}, "right"},
     {{0, 504, 752, 96}, "bottom", false}},
    {"autohide_with_reduced_work_area",
     {0, 0, 800, 600},
     {0, 0, 800, 560},
     "taskbar",
     true,
     TaskbarStrip{{0, 560, 800, 40}, "bottom"},
     {{0, 464, 800, 96}, "bottom", false}},
    {"autohide_nothing_reserved",
     {0, 0, 800, 600},
     {0, 0, 800, 600},
     "taskbar",
     true,
     std::nullopt,
     {{0, 504, 800, 96}, "bottom", false}},
    {"nothing_reserved",
     {0, 0, 800, 600},
     {0, 0, 800, 600},
     "taskbar",
     false,
     std::nullopt,
     {{0, 504, 800, 96}, "bottom", false}},
    // A screen left of the primary one: bands in the same virtual-desktop coordinates.
    {"negative_coordinates",
     {-1920, -120, 1920, 1080},
     {-1920, -120, 1920, 1040},
     "taskbar",
     false,
     TaskbarStrip{{-1920, 920, 1920, 40}, "bottom"},
     {{-1920, 864, 1920, 96}, "bottom", true}},
    {"negative_coordinates_free",
     {-1920, -120, 1920, 1080},
     {-1920, -120, 1920, 1040},
     "free",
     false,
     TaskbarStrip{{-1920, 920, 1920, 40}, "bottom"},
     {{-1920, 824, 1920, 96}, "bottom", false}},
    // Reduced at the bottom and the top (a docked bar besides the taskbar): the bottom wins.
    {"both_edges_reduced",
     {0, 0, 800, 600},
     {0, 30, 800, 530},
     "taskbar",
     false,
     TaskbarStrip{{0, 560, 800, 40}, "bottom"},
     {{0, 504, 800, 96}, "bottom", true}},
    // Top and left reduced: the top wins over the left.
    {"top_and_left_reduced",
     {0, 0, 800, 600},
     {48, 40, 752, 560},
     "taskbar",
     false,
     TaskbarStrip{{0, 0, 800, 40}, "top"},
     {{0, 0, 800, 96}, "top", true}},
    {"unknown_mode",
     {0, 0, 800, 600},
     {0, 0, 800, 560},
     "floating",
     false,
     TaskbarStrip{{0, 560, 800, 40}, "bottom"},
     {{0, 464, 800, 96}, "bottom", false}},
    {"empty_mode",
     {0, 0, 800, 600},
     {0, 0, 800, 560},
     "",
     false,
     TaskbarStrip{{0, 560, 800, 40}, "bottom"},
     {{0, 464, 800, 96}, "bottom", false}},
    // A window taller than the strip rises over the work area; nothing checks that it fits.
    {"window_taller_than_screen",
     {0, 0, 800, 600},
     {0, 0, 800, 560},
     "taskbar",
     false,
     TaskbarStrip{{0, 560, 800, 40}, "bottom"},
     {{0, -100, 800, 700}, "bottom", true}},
};

// Must stay in the namespace of PlacementCase, where GoogleTest looks for it; a failure then shows
// the row's name.
void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name;
}

class PlacementTable : public ::testing::TestWithParam<PlacementCase> {};

} // namespace

TEST_P(PlacementTable, StripAndPlacement) {
    const PlacementCase& c = GetParam();
    // The strip depends on the rectangles alone, so it is still expected in free mode and with
    // auto-hide on, where the placement ignores it.
    EXPECT_EQ(taskbar_strip(c.full, c.avail), c.strip);
    // The window height is not a field of its own: the expected band is as tall as the window, so
    // the height is taken from there.
    const int height = c.placement.walk_rect.height;
    // Auto-hide is passed as a function and not as a value, so that resolve can decide whether to
    // ask at all.
    EXPECT_EQ(resolve(c.full, c.avail, c.mode, height, [&] { return c.autohide; }), c.placement);
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Examples, PlacementTable, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Placement, FloorIsTheBandsLastRow) {
    EXPECT_EQ((Placement{{0, 504, 800, 96}, "bottom", true}).floor_y(), 599);
    EXPECT_EQ((Placement{{0, 464, 800, 96}, "bottom", false}).floor_y(), 559);
    EXPECT_EQ((Placement{{0, 0, 800, 96}, "top", true}).floor_y(), 95);
}

TEST(Placement, TheShellIsAskedOnlyInTaskbarMode) {
    int asked = 0;
    // Counts its calls, which is what this test checks; the placements themselves are dropped.
    auto autohide = [&] {
        ++asked;
        return false;
    };
    const Rect full{0, 0, 800, 600}, avail{0, 0, 800, 560};
    resolve(full, avail, "free", 96, autohide);
    resolve(full, avail, "other", 96, autohide);
    EXPECT_EQ(asked, 0);
    resolve(full, avail, "taskbar", 96, autohide);
    EXPECT_EQ(asked, 1);
}

TEST(Placement, QtRectanglesKeepTheirConvention) {
    // Qt's right and bottom are the last column and row inside the rectangle: -10 + 30 - 1 = 19
    // and 20 + 40 - 1 = 59. Treating them as one past the end would shift every edge by a pixel.
    const Rect r{-10, 20, 30, 40};
    EXPECT_EQ(r.right(), 19);
    EXPECT_EQ(r.bottom(), 59);
    EXPECT_EQ(to_rect(to_qrect(r)), r);
}

TEST(Placement, NoScreenStandsAtTheOrigin) {
    EXPECT_EQ(taskbar_strip(static_cast<const QScreen*>(nullptr)), std::nullopt);
    EXPECT_EQ(resolve(static_cast<const QScreen*>(nullptr), "taskbar", 96),
              (Placement{{0, -96, 0, 96}, "bottom", false}));
}

#ifndef _WIN32 // Windows asks the shell (taskbar_win_test.cpp)
TEST(Placement, X11HasNoAutoHideAndABottomEdge) {
    EXPECT_FALSE(is_autohide());
    EXPECT_EQ(raw_edge(), "bottom");
}
#endif
