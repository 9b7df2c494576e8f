/*
 * Tests how a nag grows with time and when it must keep still. A NagSession holds its start, its
 * current level and the time of its last repeat: level_at works out a level from elapsed time,
 * advance stores it and reports a change, and should_repeat uses the stored level to pace repeats
 * at FLASH. The session tests therefore advance first and ask about a repeat afterwards. The rest
 * covers in_quiet_hours, which depends just on the time passed in and the two texts that bound the
 * window.
 */
#include "core/reminders/nag.h"

#include <gtest/gtest.h>

namespace wobblet {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const LocalDateTime START = make_datetime(2025, 3, 7, 9, 0, 0);

// Takes fractions and negative values, so a test can stand just below a threshold, as at
// 179.999999, or before the session began.
LocalDateTime after(double s) {
    return add_seconds(START, s);
}

TEST(NagLevelAt, ThresholdsCountAsReachedAtTheirExactTime) {
    const std::pair<double, NagLevel> timeline[] = {
        {-30, NagLevel::CALM},    {0, NagLevel::CALM},           {19.9, NagLevel::CALM},
        {20, NagLevel::BOUNCE},   {59, NagLevel::BOUNCE},        {60, NagLevel::CHASE},
        {179, NagLevel::CHASE},   {179.999999, NagLevel::CHASE}, {180, NagLevel::FLASH},
        {86400, NagLevel::FLASH},
    };
    NagSession nag("abc", START);
    for (auto [s, level] : timeline)
        EXPECT_EQ(nag.level_at(after(s)), level) << s << " s";
    EXPECT_EQ(nag.level, NagLevel::CALM) << "level_at changes nothing";
}

// The return value is the new level when it differs from the stored one, and nullopt otherwise.
// The call at 26 seconds is therefore silent, since BOUNCE was already reported at 25.
TEST(NagAdvance, ReportsEachChangeOnceAndMaySkipLevels) {
    NagSession nag("abc", START);
    EXPECT_EQ(nag.advance(after(5)), std::nullopt);
    EXPECT_EQ(nag.advance(after(25)), NagLevel::BOUNCE);
    EXPECT_EQ(nag.advance(after(26)), std::nullopt);
    EXPECT_EQ(nag.advance(after(60)), NagLevel::CHASE);
    EXPECT_EQ(nag.advance(after(10)), NagLevel::CALM) << "a clock set back lowers the level";
    EXPECT_EQ(nag.level, NagLevel::CALM);

    // A first call at 200 seconds goes straight from CALM to FLASH, with no reports for the levels
    // passed on the way.
    NagSession slept("abc", START);
    EXPECT_EQ(slept.advance(after(200)), NagLevel::FLASH);
    EXPECT_EQ(slept.level, NagLevel::FLASH);
    EXPECT_EQ(slept.advance(after(260)), std::nullopt);
}

TEST(NagShouldRepeat, OncePerMinuteAtTheTopLevel) {
    NagSession nag("abc", START);
    for (double s : {0.0, 25.0, 100.0, 179.0}) {
        // Brings the stored level up to the same moment before should_repeat is asked.
        nag.advance(after(s));
        EXPECT_FALSE(nag.should_repeat(after(s))) << s;
        EXPECT_FALSE(nag.last_repeat) << "nothing recorded below FLASH";
    }
    ASSERT_EQ(nag.advance(after(181)), NagLevel::FLASH);
    EXPECT_TRUE(nag.should_repeat(after(181)));
    // A granted repeat records its own time and the next is counted from there: after 181, second
    // 240 is only 59 later and refused, while 241 is exactly 60 later and granted.
    EXPECT_EQ(nag.last_repeat, after(181));
    EXPECT_FALSE(nag.should_repeat(after(182)));
    EXPECT_FALSE(nag.should_repeat(after(240)));
    EXPECT_TRUE(nag.should_repeat(after(241)));
    EXPECT_FALSE(nag.should_repeat(after(300.9)));
    EXPECT_TRUE(nag.should_repeat(after(301)));
    EXPECT_TRUE(nag.should_repeat(after(900))) << "a long gap gives one repeat, not a burst";
    EXPECT_FALSE(nag.should_repeat(after(901)));
}

TEST(NagShouldRepeat, AClockSetBackDoesNotStallTheRepeats) {
    NagSession nag("abc", START);
    nag.advance(after(3600));
    ASSERT_TRUE(nag.should_repeat(after(3600)));
    nag.level = NagLevel::FLASH; // the controller only advances forward here
    // The last repeat, at 3600, now lies in the future, and waiting for 3660 would mean silence
    // for 51 minutes. A repeat is granted at once and becomes the new mark, so 620 is too early
    // and 660 is due.
    EXPECT_TRUE(nag.should_repeat(after(600))) << "an hour back";
    EXPECT_FALSE(nag.should_repeat(after(620)));
    EXPECT_TRUE(nag.should_repeat(after(660)));
}

LocalDateTime clock_at(int h, int m, int s = 0, int us = 0) {
    return make_datetime(2025, 3, 7, h, m, s, us);
}

struct QuietCase {
    const char* start;
    const char* end;
    LocalDateTime now;
    bool quiet;
};

// A start later than the end makes the window cross midnight. Each text falls back by itself: with
// 13:00 and 15 the end becomes 08:00, so the window runs from 13:00 to 08:00, with 14:00 inside
// and 9:00 outside.
TEST(InQuietHours, WindowBoundariesAndFallbacks) {
    const QuietCase cases[] = {
        // across midnight: the start is in, the end is out
        {"23:00", "08:00", clock_at(23, 0), true},
        {"23:00", "08:00", clock_at(7, 59, 59), true},
        {"23:00", "08:00", clock_at(7, 59, 59, 999999), true},
        {"23:00", "08:00", clock_at(8, 0), false},
        {"23:00", "08:00", clock_at(22, 59, 59), false},
        {"23:00", "08:00", clock_at(0, 0), true},
        {"23:00", "08:00", clock_at(12, 0), false},
        // within one day
        {"13:00", "15:00", clock_at(13, 0), true},
        {"13:00", "15:00", clock_at(14, 59, 59), true},
        {"13:00", "15:00", clock_at(15, 0), false},
        {"13:00", "15:00", clock_at(12, 59, 59), false},
        // an empty window is never quiet
        {"08:00", "08:00", clock_at(8, 0), false},
        {"08:00", "08:00", clock_at(20, 0), false},
        {"24:00", "0:00", clock_at(0, 0), false},
        // unreadable texts fall back to 23:00 and 08:00
        {"", "", clock_at(23, 0), true},
        {"tarde", "", clock_at(22, 59), false},
        {"tarde", "", clock_at(7, 59), true},
        {"23:00:00", "08:00", clock_at(23, 0), true},
        {"13:00", "15", clock_at(14, 0), true},
        {"13:00", "15", clock_at(9, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(in_quiet_hours(c.now, c.start, c.end), c.quiet)
            << c.start << "-" << c.end << " at " << to_iso(c.now);
}

// How the window's texts read, seen through where the window starts: quiet from the
// start on, not a second before (the end is a minute after the expected start).
TEST(InQuietHours, ReadsHoursAndMinutesModuloWithSignsAndBlanks) {
    struct Case {
        const char* text;
        int hour, minute; // the time it reads as
    };
    // Hour and minute wrap separately, with no carry: 8:75 is 8:15, 25:60 is 1:00, and -1 hours is
    // 23. The hour of twenty nines is beyond 64 bits and must still give its true remainder, 15,
    // so digits may not overflow.
    const Case cases[] = {
        {"13:30", 13, 30},
        {"7:05", 7, 5},
        {"24:00", 0, 0},
        {"-1:30", 23, 30},
        {"8:75", 8, 15},
        {" 9 : 15 ", 9, 15},
        {"+10:+5", 10, 5},
        {"48:-1", 0, 59},
        {"25:60", 1, 0},
        {"000013:0000", 13, 0},
        {"99999999999999999999:30", 15, 30},
        // not readable: the fallback 23:00
        {"", 23, 0},
        {"1330", 23, 0},
        {"23:00:00", 23, 0},
        {"a:10", 23, 0},
        {"10:", 23, 0},
        {":10", 23, 0},
        {"1 0:10", 23, 0},
        {"+ 10:10", 23, 0},
        {"10.5:00", 23, 0},
        {"--1:00", 23, 0},
    };
    for (const auto& c : cases) {
        int start_min = c.hour * 60 + c.minute;
        // The modulo keeps the end a valid time of day, turning 23:59 plus one minute into 00:00.
        int end_min = (start_min + 1) % (24 * 60);
        char end[8];
        std::snprintf(end, sizeof end, "%02d:%02d", end_min / 60, end_min % 60);
        LocalDateTime begins = make_datetime(2025, 3, 7, 0, 0) + std::chrono::minutes{start_min};
        EXPECT_TRUE(in_quiet_hours(begins, c.text, end)) << c.text;
        // As the window lasts one minute, a text read as any earlier or later minute fails at
        // least one of the two checks.
        EXPECT_FALSE(in_quiet_hours(begins - seconds{1}, c.text, end)) << c.text;
    }
}

} // namespace
} // namespace wobblet
