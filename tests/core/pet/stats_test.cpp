/*
 * Pins down how a PetState changes and how it is stored. The first tests set its fields directly
 * and check the level arithmetic and single calls of advance; the CatchUp tests go through
 * catch_up, which takes the span from last_seen and applies it at the same rates. Mood, complaint
 * and petting work on that same state. The StateFile tests carry it to disk and back and compare
 * exact text, because key order and number format must survive too. On an unreadable file load has
 * to run before save, since load is what puts a copy aside.
 */
#include "core/pet/stats.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#ifndef _WIN32 // file-size limits
#include "support/writes_refused.h"
#endif

namespace wobblet {
namespace {

namespace fs = std::filesystem;

// Points per hour. The expected values below are worked out from these two numbers, so changing
// either breaks the tables: 8 hours cost 8 * 4 = 32 satiety and 8 * 6 = 48 energy.
constexpr double HUNGER_RATE = 4.0;
constexpr double ENERGY_RATE = 6.0;

// ---------------------------------------------------------------- levels

TEST(ExpToNext, FollowsTheLevelCurve) {
    // The values fit 50 * level^1.5 with the fraction cut off: level 2 gives 141.4 and so 141,
    // level 3 gives 259.8 and so 259.
    const int expected[] = {50, 141, 259, 400, 559, 734, 926};
    for (int level = 1; level <= 7; ++level)
        EXPECT_EQ(exp_to_next(level), expected[level - 1]) << "level " << level;
    EXPECT_EQ(exp_to_next(9), 1350); // a perfect square must not lose a point to rounding
    // Levels below 1 need nothing, so code that divides by the need has to expect a 0.
    EXPECT_EQ(exp_to_next(0), 0);
    EXPECT_EQ(exp_to_next(-3), 0);
    EXPECT_GT(exp_to_next(1000000), 0); // saturates instead of overflowing
}

struct ExpCase {
    int level, exp, amount;
    // want_gained is the return value of add_exp: the number of levels climbed, not the new level.
    int want_level, want_exp, want_gained;
};

TEST(AddExp, RaisesAsManyLevelsAsTheGainCovers) {
    // exp counts from the start of the current level, so each level climbed takes its own need
    // away. In the fifth row 399 + 1294 = 1693, and less 400, 559 and 734 that leaves 0 at level
    // 7. A gain of zero or less changes nothing.
    const ExpCase cases[] = {
        {1, 45, 200, 3, 54, 2}, // 245 - 50 - 141
        {1, 49, 1, 2, 0, 1},    // exactly the need
        {1, 0, 49, 1, 49, 0},   // one short
        {1, 0, 50 + 141 + 259 + 400, 5, 0, 4},
        {4, 399, 1 + 559 + 734, 7, 0, 3}, // from the middle of the curve
        {1, 10, 0, 1, 10, 0},
        {1, 10, -5, 1, 10, 0},
    };
    for (const auto& c : cases) {
        PetState s;
        s.level = c.level;
        s.exp = c.exp;
        EXPECT_EQ(s.add_exp(c.amount), c.want_gained) << c.level << "/" << c.exp << " +" << c.amount;
        EXPECT_EQ(s.level, c.want_level) << c.amount;
        EXPECT_EQ(s.exp, c.want_exp) << c.amount;
        // What is left over stays strictly below the new level's need, so meeting the need exactly
        // must raise the level.
        EXPECT_LT(s.exp, s.exp_needed());
    }
}

TEST(AddExp, ReminderIsWorthTen) {
    PetState s;
    // 45 + 10 = 55 covers the 50 of level 1 and leaves 5.
    s.exp = 45;
    EXPECT_EQ(s.reminder_done(), 1);
    EXPECT_EQ(s.level, 2);
    EXPECT_EQ(s.exp, 5);
}

TEST(DerivedValues, RatiosStayBetweenZeroAndOne) {
    PetState s;
    s.exp = 25;
    // The fields themselves may be out of range; the ratio is clamped when it is read, so 150
    // gives 1 and -4 gives 0.
    s.hp = 150.0;
    s.hunger = -4.0;
    EXPECT_DOUBLE_EQ(s.exp_ratio(), 0.5);
    EXPECT_DOUBLE_EQ(s.hp_ratio(), 1.0);
    EXPECT_DOUBLE_EQ(s.hunger_ratio(), 0.0);
    s.exp = 80; // a hand-edited file can hold more than the level needs
    EXPECT_DOUBLE_EQ(s.exp_ratio(), 1.0);
    // Level 0 needs 0 exp, so a plain division would be 80 / 0.
    s.level = 0;
    EXPECT_DOUBLE_EQ(s.exp_ratio(), 0.0);
}

TEST(DerivedValues, FoodCountSumsPositiveCountsOfAnyKey) {
    PetState s;
    // Only 3 + 2 count: the -4 must not be taken off the other foods.
    s.inventory = {{"berry", 3}, {"mystery", 2}, {"bread", 0}, {"cake", -4}};
    EXPECT_EQ(s.food_count(), 5);
}

// ---------------------------------------------------------------- needs

struct Needs {
    // hunger is really satiety: 100 is full, and it falls with time.
    double hunger, energy, hp;
    bool asleep;
};

struct AdvanceCase {
    const char* name;
    Needs before;
    double hours;
    Needs after;
};

// HP and sleep are judged by the needs at the end of the span, not at its start. The rows fix the
// rates: asleep, energy gains 25 an hour; HP loses 6 an hour at a satiety of 10 or less, gains 12
// above 30 and holds at exactly 30.
TEST(Advance, AppliesOneSpanToTheNeeds) {
    // For "span is not split", satiety ends at 40 - 8 * 4 = 8, so all 8 hours count as decay and
    // HP is 100 - 8 * 6 = 52, although satiety stayed above 10 for the first 7.5 hours.
    const AdvanceCase cases[] = {
        {"defaults, 8 h", {100, 100, 100, false}, 8.0, {68, 52, 100, false}},
        {"falls asleep at 15", {100, 21, 100, false}, 1.0, {96, 15, 100, true}},
        {"stays awake above 15", {100, 21.5, 100, false}, 1.0, {96, 15.5, 100, false}},
        {"wakes at 95", {100, 20, 100, true}, 3.0, {88, 95, 100, false}},
        {"sleeps on below 95", {100, 20, 100, true}, 2.0, {92, 70, 100, true}},
        {"energy capped at 100", {100, 90, 100, true}, 1.0, {96, 100, 100, false}},
        {"energy floored at 0", {100, 20, 100, false}, 10.0, {60, 0, 100, true}},
        {"satiety exactly 10: HP decays", {14, 100, 50, false}, 1.0, {10, 94, 44, false}},
        {"satiety exactly 30: HP holds", {34, 100, 50, false}, 1.0, {30, 94, 50, false}},
        {"satiety 30.5: HP regenerates", {34.5, 100, 50, false}, 1.0, {30.5, 94, 62, false}},
        {"HP floored at 1", {0, 100, 3, false}, 1.0, {0, 94, 1, false}},
        {"HP regen capped at 100", {100, 100, 95, false}, 1.0, {96, 94, 100, false}},
        {"span is not split", {40, 100, 100, false}, 8.0, {8, 52, 52, false}},
        {"zero hours", {50, 50, 50, false}, 0.0, {50, 50, 50, false}},
        {"negative hours", {50, 50, 50, false}, -2.0, {50, 50, 50, false}},
    };
    for (const auto& c : cases) {
        PetState s;
        s.hunger = c.before.hunger;
        s.energy = c.before.energy;
        s.hp = c.before.hp;
        s.asleep = c.before.asleep;
        s.advance(c.hours, HUNGER_RATE, ENERGY_RATE);
        EXPECT_DOUBLE_EQ(s.hunger, c.after.hunger) << c.name;
        EXPECT_DOUBLE_EQ(s.energy, c.after.energy) << c.name;
        EXPECT_DOUBLE_EQ(s.hp, c.after.hp) << c.name;
        EXPECT_EQ(s.asleep, c.after.asleep) << c.name;
    }
}

class CatchUp : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so no test sees the times or needs another
    // one left in s.
    LocalDateTime t0 = make_datetime(2026, 3, 10, 9, 0, 0);
    PetState s;
};

TEST_F(CatchUp, FirstStartSetsLastSeenAndBornOnly) {
    // The 0.75 s show that stored times drop the fraction of a second.
    auto now = make_datetime(2026, 3, 10, 9, 0, 0, 750000);
    EXPECT_EQ(s.catch_up(now, HUNGER_RATE, ENERGY_RATE), 0.0);
    EXPECT_EQ(s.last_seen, "2026-03-10T09:00:00");
    EXPECT_EQ(s.born, "2026-03-10T09:00:00");
    EXPECT_EQ(s.hunger, 100.0);

    // Clearing last_seen makes the next call a first start again, but born is already set and must
    // not move.
    s.last_seen = "";
    s.catch_up(now + std::chrono::hours(5), HUNGER_RATE, ENERGY_RATE);
    EXPECT_EQ(s.last_seen, "2026-03-10T14:00:00");
    EXPECT_EQ(s.born, "2026-03-10T09:00:00");
}

TEST_F(CatchUp, UnreadableLastSeenRestartsTheReference) {
    // Text that is no time is treated like an empty last_seen: nothing is applied and measuring
    // starts from now.
    s.last_seen = "ayer por la tarde";
    s.born = "2020-01-01T00:00:00";
    EXPECT_EQ(s.catch_up(t0, HUNGER_RATE, ENERGY_RATE), 0.0);
    EXPECT_EQ(s.last_seen, "2026-03-10T09:00:00");
    EXPECT_EQ(s.born, "2020-01-01T00:00:00");
    EXPECT_EQ(s.energy, 100.0);
}

TEST_F(CatchUp, LongAbsenceCountsEightHoursOnce) {
    s.last_seen = to_iso(t0);
    // The return value is the hours applied, capped at 8. last_seen must still move the full 72
    // hours: moved by 8 only, it would make the next tick charge for the same absence again.
    EXPECT_DOUBLE_EQ(s.catch_up(t0 + std::chrono::hours(72), HUNGER_RATE, ENERGY_RATE), 8.0);
    EXPECT_DOUBLE_EQ(s.hunger, 68.0);
    EXPECT_DOUBLE_EQ(s.energy, 52.0);
    EXPECT_EQ(s.last_seen, "2026-03-13T09:00:00");
    // The next tick applies only its own 10 seconds.
    double next =
        s.catch_up(t0 + std::chrono::hours(72) + std::chrono::seconds(10), HUNGER_RATE, ENERGY_RATE);
    EXPECT_DOUBLE_EQ(next, 10.0 / 3600.0);
}

TEST_F(CatchUp, ClockSetBackAppliesNothingAndKeepsTheEarlierTime) {
    s.last_seen = to_iso(t0);
    s.hunger = 50.0;
    EXPECT_EQ(s.catch_up(t0 - std::chrono::hours(1), HUNGER_RATE, ENERGY_RATE), 0.0);
    EXPECT_EQ(s.hunger, 50.0);
    EXPECT_EQ(s.energy, 100.0);
    // Were last_seen left at 09:00, no time would pass for the pet until the clock got there
    // again.
    EXPECT_EQ(s.last_seen, "2026-03-10T08:00:00");
    // Time is measured from the earlier reference from now on.
    EXPECT_DOUBLE_EQ(s.catch_up(t0, HUNGER_RATE, ENERGY_RATE), 1.0);
    EXPECT_DOUBLE_EQ(s.hunger, 46.0);
}

TEST_F(CatchUp, TicksWithFractionsCountEverySecondExactlyOnce) {
    s.last_seen = to_iso(t0);
    double applied = 0.0;
    LocalDateTime now = t0;
    for (int i = 0; i < 1000; ++i) {
        now += std::chrono::microseconds(10'700'000); // 10.7 s, never on a whole second for long
        // last_seen holds whole seconds, so a tick applies the difference between whole seconds:
        // 10.7 counts 10, then 21.4 counts 11. Measuring the raw time from the cut reference would
        // count the 0.7 twice.
        applied += s.catch_up(now, HUNGER_RATE, ENERGY_RATE);
    }
    // The differences add up to the whole span, 1000 * 10.7 = 10700 s, so satiety ends near 100 -
    // 4 * 10700 / 3600 = 88.11. The tolerances absorb the rounding of a thousand additions.
    double whole_seconds = std::floor(seconds_between(t0, now));
    EXPECT_NEAR(applied * 3600.0, whole_seconds, 1e-6);
    EXPECT_NEAR(s.hunger, 100.0 - HUNGER_RATE * whole_seconds / 3600.0, 1e-9);
}

TEST_F(CatchUp, MonthsOfTicksNeverKillThePet) {
    s.last_seen = to_iso(t0);
    LocalDateTime now = t0;
    // Satiety is gone after 100 / 4 = 25 hours, which leaves 95 of the 120 for HP to fall and then
    // stay at its floor.
    for (int i = 0; i < 5 * 24 * 360; ++i) { // five days of 10-second ticks
        now += std::chrono::seconds(10);
        s.catch_up(now, HUNGER_RATE, ENERGY_RATE);
    }
    EXPECT_EQ(s.hunger, 0.0);
    EXPECT_DOUBLE_EQ(s.hp, HP_FLOOR);
}

// ---------------------------------------------------------------- mood and words

struct MoodCase {
    Needs needs;
    int food;
    const char* mood;
    const char* complaint; // nullptr: absent
};

TEST(MoodAndComplaint, FirstMatchingRuleWins) {
    // Mood and complaint rank their rules differently. Mood takes sleep, then HP below 30, then
    // satiety below 30. The complaint puts satiety below 10 ahead of low HP, so at satiety 5 and
    // HP 20 the pet looks sick but speaks of hunger. Energy below 25 is mentioned last and leaves
    // the mood idle.
    const MoodCase cases[] = {
        {{100, 100, 100, false}, 0, "idle", nullptr},
        {{5, 5, 5, true}, 0, "sleep", nullptr}, // asleep and sick: sleep, and silence
        {{5, 100, 100, false}, 0, "sad", "Tengo hambre y no queda comida... completa un recordatorio 🥺"},
        {{5, 100, 20, false}, 1, "sick", "Tengo MUCHA hambre... 🥺"},
        {{50, 100, 29.9, false}, 0, "sick", "No me siento muy bien..."},
        {{10, 100, 100, false}, 0, "sad", "¿Me das algo de comer?"}, // 10.0 is not below 10
        {{29.9, 10, 100, false}, 0, "sad", "¿Me das algo de comer?"},
        {{30, 24.9, 100, false}, 0, "idle", "Me estoy quedando dormido..."},
        {{30, 25, 30, false}, 0, "idle", nullptr},
    };
    for (const auto& c : cases) {
        PetState s;
        s.hunger = c.needs.hunger;
        s.energy = c.needs.energy;
        s.hp = c.needs.hp;
        s.asleep = c.needs.asleep;
        if (c.food)
            s.inventory.set("berry", c.food);
        EXPECT_EQ(s.mood(), c.mood) << c.needs.hunger << "/" << c.needs.hp;
        auto said = s.complaint();
        if (c.complaint) {
            ASSERT_TRUE(said.has_value()) << c.complaint;
            EXPECT_EQ(*said, c.complaint);
        } else {
            // The streamed text is evaluated only when the check fails, and then said holds a
            // value, so *said is never read while empty.
            EXPECT_FALSE(said.has_value()) << *said;
        }
    }
}

// ---------------------------------------------------------------- petting

TEST(Pet, EarnsOncePerHour) {
    PetState s;
    auto t = make_datetime(2026, 3, 10, 10, 0, 0, 400000);
    EXPECT_EQ(s.pet(t), 0); // no level, but one point
    EXPECT_EQ(s.exp, 1);
    EXPECT_EQ(s.last_pet_exp, "2026-03-10T10:00:00");
    // 59 minutes is too soon and 60 is enough. The petting that earns nothing must not restart the
    // wait, or the next one would come only a minute after it.
    s.pet(t + std::chrono::minutes(59));
    EXPECT_EQ(s.exp, 1);
    s.pet(t + std::chrono::minutes(60));
    EXPECT_EQ(s.exp, 2);
}

TEST(Pet, WakingEarnsNothingAndStartsNoCooldown) {
    PetState s;
    auto t = make_datetime(2026, 3, 10, 10, 0, 0);
    // Petting a sleeping pet spends the call on waking it. last_pet_exp stays empty, so a second
    // petting at the same instant earns the point.
    s.asleep = true;
    EXPECT_EQ(s.pet(t), 0);
    EXPECT_FALSE(s.asleep);
    EXPECT_EQ(s.exp, 0);
    EXPECT_EQ(s.last_pet_exp, "");
    s.pet(t);
    EXPECT_EQ(s.exp, 1);
}

TEST(Pet, ReportsALevelGained) {
    PetState s;
    // 49 + 1 meets the need of level 1; pet returns the levels gained, not the points.
    s.exp = 49;
    EXPECT_EQ(s.pet(make_datetime(2026, 3, 10, 10, 0, 0)), 1);
    EXPECT_EQ(s.level, 2);
}

TEST(Pet, CooldownFromTheFutureDoesNotHoldBack) {
    // The clock was set back a day after the last petting.
    PetState s;
    // Taken at face value, a last petting 24 hours ahead would hold points back for 25 hours. A
    // time later than now counts as no cooldown and is replaced.
    s.last_pet_exp = "2026-03-11T10:00:00";
    s.pet(make_datetime(2026, 3, 10, 10, 0, 0));
    EXPECT_EQ(s.exp, 1);
    EXPECT_EQ(s.last_pet_exp, "2026-03-10T10:00:00");
}

TEST(Pet, UnreadableCooldownCountsAsNever) {
    PetState s;
    s.last_pet_exp = "not a time";
    s.pet(make_datetime(2026, 3, 10, 10, 0, 0));
    EXPECT_EQ(s.exp, 1);
}

// ---------------------------------------------------------------- state.json

std::string lines(std::string text) {
#ifdef _WIN32
    // read returns raw bytes, so on Windows the expected text needs CRLF line ends as well.
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
#else
    return text;
#endif
}

class StateFile : public ::testing::Test {
protected:
    void write(const std::string& bytes) {
        std::ofstream out(path_, std::ios::binary);
        out << bytes;
    }
    // A file that cannot be opened reads as an empty string, so tests that care whether it exists
    // ask the file system.
    std::string read(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<fs::path> unreadable_copies() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().starts_with("state.json.unreadable-"))
                out.push_back(e.path());
        return out;
    }

    // The order of these members matters: they are built from top to bottom, dir_ refers into
    // tmp_, and path_ is made from dir_.
    TempDir tmp_;
    const fs::path& dir_ = tmp_.path();
    fs::path path_ = dir_ / "state.json";
};

// Laid out exactly as save writes it, so it can be compared as text. The inventory and the four
// keys without a field of their own are out of alphabetical order, which a sorting JSON object
// would not keep.
const char* const FULL_STATE = R"({
  "hunger": 1.0,
  "energy": 99.88888888888889,
  "hp": 71.83333333333333,
  "exp": 12,
  "level": 3,
  "asleep": true,
  "last_seen": "2026-03-10T09:00:00",
  "fed_day": "2026-03-10",
  "fed_today": 2,
  "last_pet_exp": "2026-03-10T08:00:00",
  "born": "2026-01-01T12:00:00",
  "inventory": {
    "bread": 2,
    "berry": 9,
    "mystery": 1
  },
  "last_forage": "",
  "last_play": "2026-03-09T20:00:00",
  "last_play_invite": "2026-03-09T19:00:00",
  "snooze_play_until": "",
  "play_wins": 4,
  "play_losses": 7,
  "zeta": [
    1,
    "dos",
    null
  ],
  "alpha": {
    "note": "ñandú 🐸"
  },
  "mid": 2.5,
  "flag": false
})";

TEST_F(StateFile, DefaultsAreWrittenInFieldOrder) {
    PetState{}.save(path_);
    EXPECT_EQ(read(path_), lines(R"({
  "hunger": 100.0,
  "energy": 100.0,
  "hp": 100.0,
  "exp": 0,
  "level": 1,
  "asleep": false,
  "last_seen": "",
  "fed_day": "",
  "fed_today": 0,
  "last_pet_exp": "",
  "born": "",
  "inventory": {},
  "last_forage": "",
  "last_play": "",
  "last_play_invite": "",
  "snooze_play_until": "",
  "play_wins": 0,
  "play_losses": 0
})"));
}

TEST_F(StateFile, RoundTripKeepsEveryValueAndUnknownKeysInFileOrder) {
    write(lines(FULL_STATE));
    auto s = PetState::load(path_);
    EXPECT_EQ(s.hunger, 1.0);
    EXPECT_EQ(s.energy, 99.88888888888889);
    EXPECT_EQ(s.level, 3);
    EXPECT_TRUE(s.asleep);
    EXPECT_EQ(s.fed_day, "2026-03-10");
    EXPECT_EQ(s.play_losses, 7);
    ASSERT_EQ(s.inventory.size(), 3u);
    EXPECT_EQ(s.inventory.begin()->first, "bread");
    EXPECT_EQ(s.food_count(), 12);
    ASSERT_EQ(s.extra.size(), 4u);
    EXPECT_EQ(s.extra.begin().key(), "zeta");

    // With the old file gone, the text compared next can only come from save.
    fs::remove(path_);
    s.save(path_);
    EXPECT_EQ(read(path_), lines(FULL_STATE));
    EXPECT_TRUE(unreadable_copies().empty());
}

TEST_F(StateFile, MissingFileGivesDefaultsAndWritesNothing) {
    auto s = PetState::load(path_);
    EXPECT_EQ(s.to_json(), PetState{}.to_json());
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_TRUE(unreadable_copies().empty());
}

TEST_F(StateFile, UnreadableFileIsCopiedAsideBeforeTheSave) {
    // Empty, cut short, an array, a string, and bytes that are not UTF-8. The array and the string
    // are valid JSON but no object, so parsing alone does not make a file readable.
    const std::string cases[] = {"", "{\"hunger\": 5.0,", "[1, 2, 3]", "\"texto\"", "\xff\xfe{}"};
    for (const auto& bytes : cases) {
        // Copies of the row before go first, so that the single one found below belongs to this
        // row.
        for (const auto& p : unreadable_copies())
            fs::remove(p);
        write(bytes);
        auto s = PetState::load(path_);
        EXPECT_EQ(s.to_json(), PetState{}.to_json()) << bytes;
        s.save(path_);
        auto copies = unreadable_copies();
        ASSERT_EQ(copies.size(), 1u) << bytes;
        EXPECT_EQ(read(copies[0]), bytes);
        EXPECT_EQ(PetState::load(path_).level, 1);
    }
}

TEST_F(StateFile, WrongTypesTakeTheFieldDefault) {
    // Nothing is converted to fit: 2.5 is not cut to 2, 1 is not true, and a fed_today too large
    // for a 32-bit int does not wrap.
    write(R"({"hunger": "mucho", "energy": 42, "hp": null, "exp": 2.5, "level": "3",
              "asleep": 1, "last_seen": 5, "fed_today": 99999999999, "inventory": [1],
              "play_wins": -2, "born": "2026-01-01T00:00:00"})");
    auto s = PetState::load(path_);
    EXPECT_EQ(s.hunger, 100.0);
    EXPECT_EQ(s.energy, 42.0); // an integer is a fine decimal
    EXPECT_EQ(s.hp, 100.0);
    EXPECT_EQ(s.exp, 0);
    EXPECT_EQ(s.level, 1);
    EXPECT_FALSE(s.asleep);
    EXPECT_EQ(s.last_seen, "");
    EXPECT_EQ(s.fed_today, 0);
    EXPECT_TRUE(s.inventory.empty());
    EXPECT_EQ(s.play_wins, -2); // the right type is taken as stored
    EXPECT_EQ(s.born, "2026-01-01T00:00:00");
    // A known key with a bad value is dropped, not kept as an unknown one.
    EXPECT_TRUE(s.extra.empty());
}

TEST_F(StateFile, OddValuesAreTamed) {
    // Inventory entries are judged one by one: 2.5 and "x" are no whole numbers and go, while -1
    // stays, which is why food_count has to skip negative counts.
    write(R"({"level": 0, "inventory": {"berry": 2.5, "bread": 3, "cake": -1, "soup": "x"}})");
    auto s = PetState::load(path_);
    EXPECT_EQ(s.level, 1);
    foods::Inventory want = {{"bread", 3}, {"cake", -1}};
    EXPECT_EQ(s.inventory, want);
}

TEST_F(StateFile, ExtraNeverShadowsAField) {
    PetState s;
    s.extra["level"] = 40;
    s.extra["color"] = "verde";
    auto j = s.to_json();
    EXPECT_EQ(j["level"], 1);
    // 18 fields plus "color"; the extra "level" adds nothing.
    EXPECT_EQ(j.size(), 19u);
    EXPECT_EQ(j.back(), "verde");
}

TEST_F(StateFile, DecimalsReadBackToTheSameDouble) {
    PetState s;
    auto t = make_datetime(2026, 3, 10, 9, 0, 0);
    // The first call only sets the reference; the second applies 10 s, so satiety is 100 - 4 * 10
    // / 3600 = 99.98888...
    s.catch_up(t, HUNGER_RATE, ENERGY_RATE);
    s.catch_up(t + std::chrono::seconds(10), HUNGER_RATE, ENERGY_RATE);
    s.save(path_);
    auto text = read(path_);
    EXPECT_NE(text.find("\"hunger\": 99.9888888888889,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"energy\": 99.98333333333333,"), std::string::npos) << text;
    auto back = PetState::load(path_);
    // Compared without tolerance, since a small loss would add up over many saves and loads.
    EXPECT_EQ(back.hunger, s.hunger);
    EXPECT_EQ(back.energy, s.energy);
    EXPECT_EQ(back.to_json(), s.to_json());
}

#ifndef _WIN32 // file-size limits
TEST_F(StateFile, SaveFailurePassesToTheCallerAndKeepsTheFile) {
    write("{}");
    {
        // The inner block destroys refused before the test writes a file of its own below.
        WritesRefused refused;
        EXPECT_ANY_THROW(PetState{}.save(path_));
    }
    EXPECT_EQ(read(path_), "{}");
    // A regular file where the folder should be.
    std::ofstream(dir_ / "blocker") << "x";
    EXPECT_ANY_THROW(PetState{}.save(dir_ / "blocker" / "state.json"));
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_FALSE(e.path().extension() == ".tmp") << e.path();
}
#endif

TEST_F(StateFile, AFolderOrDeepNestingGivesDefaultsWithoutEndingTheProgram) {
    // Level 4 stands before the nesting, so getting 1 back shows that no part of a refused file is
    // used.
    write("{\"level\": 4, \"x\": " + std::string(50000, '[') + std::string(50000, ']') + "}");
    EXPECT_EQ(PetState::load(path_).level, 1);
    // No save has run yet, so the copy is the work of load.
    ASSERT_EQ(unreadable_copies().size(), 1u);
    fs::remove(path_);
    fs::create_directories(path_ / "mine");
    PetState s;
    ASSERT_NO_THROW(s = PetState::load(path_));
    EXPECT_EQ(s.level, 1);
    EXPECT_TRUE(writes_held_back(path_)) << "a folder cannot be kept aside";
    // Removing the folder does not lift the hold on writes that load has set for this path.
    fs::remove_all(path_);
    EXPECT_ANY_THROW(s.save(path_)) << "not written for the rest of the run";
    EXPECT_FALSE(fs::exists(path_));
}

} // namespace
} // namespace wobblet
