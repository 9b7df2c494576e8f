/*
 * Checks the rule that decides whether a foreground window blocks the pet, using made-up
 * rectangles except in the last test. Each table row pairs a foreground window and a pet position
 * with the expected answer, and one parameterised test passes it to decide_blocking with the same
 * two monitors. The tests after it take the steps apart: which monitor a window fills, which
 * monitor a rectangle belongs to, and whether one rectangle covers another. The last test calls
 * the functions that ask the live window system.
 */
#include <gtest/gtest.h>

#include "platform/fullscreen.h"

using namespace wobblet;

namespace {

// Two monitors side by side: 1920 x 1080 at the origin and 1280 x 1024 to its right.
const Rect LEFT{0, 0, 1920, 1080};
const Rect RIGHT{1920, 0, 1280, 1024};
// The order matters: fullscreen_monitor and monitor_of answer with an index into this list, so 0
// is the left monitor and 1 the right.
const std::vector<Rect> MONITORS{LEFT, RIGHT};

constexpr NativeWindow PET = 7;
constexpr NativeWindow VIDEO = 42;
// Both pet positions rest on the bottom edge of their monitor: 984 + 96 = 1080 here and 928 + 96 =
// 1024 on the right.
const Rect PET_ON_LEFT{900, 984, 128, 96};
const Rect PET_ON_RIGHT{2500, 928, 128, 96};

// The flags keep their defaults, so a row that needs one raises it through with().
ForegroundWindow window(Rect frame) {
    ForegroundWindow fg;
    fg.id = VIDEO;
    fg.frame = frame;
    return fg;
}

struct Case {
    const char* name;
    ForegroundWindow fg;
    Rect pet;
    bool blocking;
};

// Works on a copy and returns it, so calls can be nested to raise several flags on one window.
ForegroundWindow with(ForegroundWindow fg, bool ForegroundWindow::*flag) {
    fg.*flag = true;
    return fg;
}

// Each one-pixel row moves a single edge: {1, 0, 1919, 1080} starts a column late but still ends
// at 1920, so a failure points to that edge's comparison.
const Case CASES[] = {
    {"exactly_the_monitor", window(LEFT), PET_ON_LEFT, true},
    {"larger_on_every_side", window({-10, -10, 1940, 1100}), PET_ON_LEFT, true},
    {"one_pixel_short_left", window({1, 0, 1919, 1080}), PET_ON_LEFT, false},
    {"one_pixel_short_top", window({0, 1, 1920, 1079}), PET_ON_LEFT, false},
    {"one_pixel_short_right", window({0, 0, 1919, 1080}), PET_ON_LEFT, false},
    {"one_pixel_short_bottom", window({0, 0, 1920, 1079}), PET_ON_LEFT, false},
    {"maximised_beyond_the_edges", with(window({-8, -8, 1936, 1096}), &ForegroundWindow::maximised),
     PET_ON_LEFT, false},
    {"desktop_or_panel", with(window(LEFT), &ForegroundWindow::shell), PET_ON_LEFT, false},
    {"fullscreen_on_the_other_monitor", window(RIGHT), PET_ON_LEFT, false},
    {"pet_moved_onto_that_monitor", window(RIGHT), PET_ON_RIGHT, true},
    // The window manager's word counts even when the frame is a little off or the window
    // was maximised before going fullscreen.
    {"fullscreen_state", with(window({0, 0, 1920, 1070}), &ForegroundWindow::fullscreen_state), PET_ON_LEFT,
     true},
    {"fullscreen_state_over_maximised",
     with(with(window(LEFT), &ForegroundWindow::maximised), &ForegroundWindow::fullscreen_state), PET_ON_LEFT,
     true},
    {"fullscreen_state_on_the_other_monitor", with(window(RIGHT), &ForegroundWindow::fullscreen_state),
     PET_ON_LEFT, false},
    {"fullscreen_desktop_is_still_the_desktop",
     with(with(window(LEFT), &ForegroundWindow::shell), &ForegroundWindow::fullscreen_state), PET_ON_LEFT,
     false},
    {"unreadable_frame",
     [] {
         // The id is set and the frame is not, so the answer depends on the missing rectangle and
         // not on a missing window.
         ForegroundWindow fg;
         fg.id = VIDEO;
         return fg;
     }(),
     PET_ON_LEFT, false},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class FullscreenTable : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(FullscreenTable, Decision) {
    const Case& c = GetParam();
    EXPECT_EQ(decide_blocking(c.fg, PET, c.pet, MONITORS), c.blocking);
}

INSTANTIATE_TEST_SUITE_P(Examples, FullscreenTable, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fullscreen, NothingInFrontOrThePetItselfIsNotBlocking) {
    EXPECT_FALSE(decide_blocking(ForegroundWindow{}, PET, PET_ON_LEFT, MONITORS));
    ForegroundWindow pet = window(LEFT);
    // This rectangle blocks in the table; the id alone turns the answer round.
    pet.id = PET;
    EXPECT_FALSE(decide_blocking(pet, PET, PET_ON_LEFT, MONITORS));
    EXPECT_FALSE(decide_blocking(window(LEFT), PET, std::nullopt, MONITORS)) << "the pet's place unknown";
    EXPECT_FALSE(decide_blocking(window(LEFT), PET, PET_ON_LEFT, {})) << "no monitors";
}

TEST(Fullscreen, ForegroundIsFullscreenOnWhicheverMonitor) {
    EXPECT_EQ(fullscreen_monitor(window(RIGHT), MONITORS), 1u);
    EXPECT_EQ(fullscreen_monitor(window(LEFT), MONITORS), 0u);
    EXPECT_EQ(fullscreen_monitor(window({100, 100, 400, 300}), MONITORS), std::nullopt);
}

TEST(Fullscreen, MonitorOfPrefersTheLargestOverlapThenTheNearest) {
    // Mostly on the right monitor although it starts on the left one.
    EXPECT_EQ(monitor_of({1800, 100, 400, 300}, MONITORS), 1u);
    // Columns 1700 to 2099 give 220 to the left monitor and 180 to the right; starting at 1800,
    // the split is 120 to 280.
    EXPECT_EQ(monitor_of({1700, 100, 400, 300}, MONITORS), 0u);
    // Off every monitor: the nearest.
    EXPECT_EQ(monitor_of({-500, 100, 100, 100}, MONITORS), 0u);
    // The right monitor ends at (3200, 1024), 100 columns away, while the left one ends 1380
    // columns away.
    EXPECT_EQ(monitor_of({3300, 1500, 10, 10}, MONITORS), 1u);
    EXPECT_EQ(monitor_of({0, 0, 10, 10}, {}), std::nullopt);
}

TEST(Fullscreen, CoversIsInclusive) {
    EXPECT_TRUE(covers(LEFT, LEFT));
    EXPECT_TRUE(covers({-1, -1, 1922, 1082}, LEFT));
    EXPECT_FALSE(covers({0, 0, 1920, 1079}, LEFT));
}

TEST(Fullscreen, OffX11EveryQuestionAnswersFalse) {
    // The tests run on Qt's offscreen platform: no window system to ask.
    EXPECT_FALSE(blocking_fullscreen(PET));
    EXPECT_FALSE(blocking_fullscreen(0));
    EXPECT_FALSE(foreground_is_fullscreen());
}
