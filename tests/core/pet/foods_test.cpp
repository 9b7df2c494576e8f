/*
 * Checks the food catalogue and what a PetState does with food: storing rations, eating them and
 * finding a berry when it has none. The catalogue tests cover lookup, the foods open at each level
 * and the weighted roll, with scripted draws for exact shares and a seeded run for the overall
 * proportions. The PetState tests set fields directly, make one or more calls and compare the
 * inventory, needs and day counters afterwards. Clock times are passed in, so the daily and
 * six-hour limits can be tested to the second.
 */
#include "core/pet/foods.h"

#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "core/pet/stats.h"

namespace wobblet {
namespace {

using foods::Inventory;

// ---------------------------------------------------------------- catalogue

TEST(Catalog, LookupAndLevels) {
    // An assertion, because the next line dereferences the result.
    ASSERT_TRUE(foods::get("berry"));
    EXPECT_EQ(foods::get("berry")->label(), "🫐 Baya");
    EXPECT_FALSE(foods::get("Berry"));
    EXPECT_FALSE(foods::get(""));
    // Equal sizes, with each entry found under its own id, also prove that no two foods share an
    // id.
    ASSERT_EQ(foods::BY_ID.size(), foods::CATALOG.size());
    for (const auto& f : foods::CATALOG)
        EXPECT_EQ(foods::BY_ID.at(f.id), f);

    std::vector<std::string> at5;
    for (const auto& f : foods::unlocked(5))
        at5.push_back(f.id);
    EXPECT_EQ(at5, (std::vector<std::string>{"berry", "bread", "jelly", "soup"}));
    // Nothing is unlocked below level 1, yet a roll there must still return something: the pool
    // test expects a berry for levels 0 and -4.
    EXPECT_TRUE(foods::unlocked(0).empty());
}

struct PoolCase {
    int level;
    std::vector<std::pair<const char*, int>> pool; // id and weight, in catalogue order
};

TEST(Roll, DrawsFromThePoolOfTheLevel) {
    const std::pair<const char*, int> b{"berry", 30}, p{"bread", 25}, j{"jelly", 15}, s{"soup", 12},
        c{"cake", 6}, e{"elixir", 2};
    // Levels come in pairs around each unlock, such as 7 and 8 for cake, so that a limit off by
    // one shows up.
    const PoolCase cases[] = {
        {0, {b}},
        {-4, {b}},
        {1, {b, p}},
        {2, {b, p}},
        {3, {b, p, j}},
        {4, {b, p, j}},
        {5, {b, p, j, s}},
        {7, {b, p, j, s}},
        {8, {b, p, j, s, c}},
        {11, {b, p, j, s, c}},
        {12, {b, p, j, s, c, e}},
        {40, {b, p, j, s, c, e}},
    };
    for (const auto& k : cases) {
        double sum = 0;
        for (auto& [id, w] : k.pool)
            sum += w;
        // One draw in the middle of each food's share, and the very top of the range.
        double acc = 0;
        for (auto& [id, w] : k.pool) {
            // Aims at the middle of a share, away from rounding at its edges. At level 1 the
            // weights 30 and 25 sum to 55: berry is tried with 15 / 55 and bread with 42.5 / 55.
            // Dividing by 2.0 keeps the half of an odd weight.
            ScriptedRandom rng{(acc + w / 2.0) / sum};
            EXPECT_EQ(foods::roll(k.level, &rng).id, id) << "level " << k.level;
            acc += w;
        }
        // A draw just below 1 must still fall in the last food's share and not run past the end of
        // the pool.
        ScriptedRandom top{0.999999};
        EXPECT_EQ(foods::roll(k.level, &top).id, k.pool.back().first) << "level " << k.level;
    }
}

TEST(Roll, SeededDrawsFollowTheWeights) {
    SystemRandom rng(20261215);
    // The weights sum to 90, so 90000 rolls give 1000 expected hits per unit of weight. The 90.0
    // below is that same sum and must change with the catalogue's weights.
    const int n = 90000;
    std::map<std::string, int> seen;
    for (int i = 0; i < n; ++i)
        ++seen[foods::roll(12, &rng).id];
    for (const auto& f : foods::CATALOG) {
        double p = f.weight / 90.0;
        double sigma = std::sqrt(n * p * (1 - p));
        // Five standard deviations leave room for chance: elixir, with weight 2, expects 2000 hits
        // with a sigma of about 44, so roughly 221 either way is accepted.
        EXPECT_NEAR(seen[f.id], n * p, 5 * sigma) << f.id;
    }
    // The loop above has already created an entry for each catalogue id, so a different size means
    // that a roll returned an id outside the catalogue.
    EXPECT_EQ(seen.size(), foods::CATALOG.size());
}

TEST(DescribeInventory, ListsHeldFoodsInOrder) {
    // The order is that of the inventory, not of the catalogue: cake comes before berry when it is
    // held first. Unknown ids and counts of zero or less are left out, and if nothing remains the
    // text is the same as for an empty inventory.
    const std::pair<Inventory, const char*> cases[] = {
        {{}, "sin comida"},
        {{{"berry", 3}, {"bread", 1}}, "🫐×3  🍞×1"},
        {{{"cake", 9}, {"berry", 2}}, "🍰×9  🫐×2"},
        {{{"berry", 0}, {"mystery", 4}, {"elixir", 1}, {"soup", -2}}, "🧪×1"},
        {{{"berry", 0}, {"mystery", 4}}, "sin comida"},
    };
    for (const auto& [inv, want] : cases)
        EXPECT_EQ(foods::describe_inventory(inv), want);
}

// ---------------------------------------------------------------- PetState: rations

struct AddCase {
    Inventory before;
    const char* key;
    int amount;
    // The number of rations that went in, not the new total. A food stops at 9, so 7 berries plus
    // 5 let in 2. A count already above 9 is left as it is, and an unknown food enters nothing and
    // creates no entry.
    int entered;
    Inventory after;
};

TEST(AddFood, OnlyWhatFitsEnters) {
    const AddCase cases[] = {
        {{{"berry", 7}}, "berry", 5, 2, {{"berry", 9}}},
        {{{"berry", 9}}, "berry", 1, 0, {{"berry", 9}}},
        {{}, "mystery", 3, 0, {}},
        {{{"berry", 1}}, "berry", 0, 0, {{"berry", 1}}},
        {{{"berry", 1}}, "berry", -2, 0, {{"berry", 1}}},
        {{{"soup", 1}, {"berry", 1}}, "cake", 2, 2, {{"soup", 1}, {"berry", 1}, {"cake", 2}}},
        {{{"soup", 1}, {"berry", 1}}, "soup", 1, 1, {{"soup", 2}, {"berry", 1}}},
        {{}, "elixir", 20, 9, {{"elixir", 9}}},
        {{{"cake", -3}}, "cake", 2, 2, {{"cake", 2}}}, // a negative count holds nothing
        {{{"cake", 12}}, "cake", 1, 0, {{"cake", 12}}},
    };
    for (const auto& c : cases) {
        PetState s;
        s.inventory = c.before;
        EXPECT_EQ(s.add_food(c.key, c.amount), c.entered) << c.key << " +" << c.amount;
        EXPECT_EQ(s.inventory, c.after) << c.key << " +" << c.amount;
    }
}

TEST(AddFood, DefaultsToOneRation) {
    PetState s;
    EXPECT_EQ(s.add_food("bread"), 1);
    EXPECT_EQ(s.inventory, (Inventory{{"bread", 1}}));
}

// ---------------------------------------------------------------- PetState: feeding

const LocalDateTime NOON = make_datetime(2026, 3, 10, 12, 0, 0);

struct FeedCase {
    const char* name;
    Inventory before;
    // Despite its name this grows as the pet eats: 100 is full and low values mean hungry.
    double hunger;
    const char* key;
    bool ok;
    const char* reason;
    // A refusal still reports the food when the id is in the catalogue, so only the unknown id
    // comes back without one.
    bool has_food;
    double hunger_after;
    Inventory after;
};

TEST(Feed, EatsOrRefuses) {
    // The limit is tested before the meal, so at exactly 90 the pet eats and 90 + 20 is capped at
    // 100. Eating the last ration removes the entry rather than leaving a zero, while a zero that
    // was there before a refusal stays.
    const FeedCase cases[] = {
        {"exactly 90 still eats", {{"berry", 1}}, 90.0, "berry", true, "", true, 100.0, {}},
        {"above 90 is full", {{"berry", 1}}, 90.5, "berry", false, "full", true, 90.5, {{"berry", 1}}},
        {"none held", {{"berry", 1}}, 50.0, "bread", false, "missing", true, 50.0, {{"berry", 1}}},
        {"count of zero", {{"bread", 0}}, 50.0, "bread", false, "missing", true, 50.0, {{"bread", 0}}},
        {"not a food", {{"mystery", 2}}, 50.0, "mystery", false, "missing", false, 50.0, {{"mystery", 2}}},
        {"last ration leaves",
         {{"berry", 1}, {"bread", 2}},
         50.0,
         "berry",
         true,
         "",
         true,
         70.0,
         {{"bread", 2}}},
        {"one of several", {{"jelly", 3}}, 50.0, "jelly", true, "", true, 95.0, {{"jelly", 2}}},
    };
    for (const auto& c : cases) {
        PetState s;
        s.inventory = c.before;
        s.hunger = c.hunger;
        auto r = s.feed(c.key, NOON);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
        EXPECT_EQ(r.food.has_value(), c.has_food) << c.name;
        if (r.food) {
            EXPECT_EQ(r.food->id, c.key) << c.name;
        }
        EXPECT_DOUBLE_EQ(s.hunger, c.hunger_after) << c.name;
        EXPECT_EQ(s.inventory, c.after) << c.name;
        // A refused meal must not touch the day's count or its date.
        EXPECT_EQ(s.fed_today, c.ok ? 1 : 0) << c.name;
        EXPECT_EQ(s.fed_day, c.ok ? "2026-03-10" : "") << c.name;
    }
}

TEST(Feed, WakesASleepingPet) {
    PetState s;
    s.asleep = true;
    // Low enough for the meal to be accepted; a pet above 90 would refuse it.
    s.hunger = 50;
    s.add_food("bread");
    ASSERT_TRUE(s.feed("bread", NOON).ok);
    EXPECT_FALSE(s.asleep);
}

TEST(Feed, ElixirRestoresEveryNeed) {
    PetState s;
    s.hunger = 80;
    s.hp = 50;
    s.energy = 90;
    s.add_food("elixir");
    auto r = s.feed("elixir", NOON);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(s.hunger, 100.0);
    // Only hp stays below the cap, so it alone shows the full gain of 40; satiety and energy stop
    // at 100.
    EXPECT_EQ(s.hp, 90.0);
    EXPECT_EQ(s.energy, 100.0);
    EXPECT_EQ(s.exp, 8);
    EXPECT_EQ(r.levels, 0);
}

TEST(Feed, ReportsLevelsGained) {
    PetState s;
    // Close enough to the next level for one cake to cross it, starting from level 1.
    s.exp = 45;
    s.hunger = 10;
    s.add_food("cake");
    EXPECT_EQ(s.feed("cake", NOON).levels, 1);
    EXPECT_EQ(s.level, 2);
}

TEST(Feed, FiveMealsADayEarnExperience) {
    PetState s;
    // Six meals on the first day and one after midnight.
    s.add_food("berry", 7);
    for (int meal = 1; meal <= 6; ++meal) {
        // Put back each time, because satiety would otherwise climb by 20 a meal until the pet
        // refused as full.
        s.hunger = 10;
        auto r = s.feed("berry", NOON + std::chrono::minutes(meal));
        ASSERT_TRUE(r.ok) << meal;
        EXPECT_EQ(s.hunger, 30.0) << meal;
        EXPECT_EQ(s.fed_today, meal);
        // The sixth meal still feeds and counts, but adds no experience.
        EXPECT_EQ(s.exp, std::min(meal, 5)) << meal;
    }
    // The day turns at local midnight.
    s.hunger = 10;
    // Midnight itself belongs to the new day: the count starts again at 1 and the meal earns
    // experience once more, from 5 to 6.
    ASSERT_TRUE(s.feed("berry", make_datetime(2026, 3, 11, 0, 0, 0)).ok);
    EXPECT_EQ(s.fed_day, "2026-03-11");
    EXPECT_EQ(s.fed_today, 1);
    EXPECT_EQ(s.exp, 6);
}

// ---------------------------------------------------------------- PetState: foraging

TEST(Forage, FindsABerryAtMostEverySixHoursWhileNothingIsHeld) {
    // The stamp drops the 0.3 s. The find at 14:00:00 therefore counts as six full hours after
    // 08:00:00, although only 5:59:59.7 have passed since the real one.
    const auto t0 = make_datetime(2026, 3, 10, 8, 0, 0, 300000);
    PetState s;
    s.hunger = 29.9;
    EXPECT_EQ(s.forage(t0), "berry");
    EXPECT_EQ(s.inventory, (Inventory{{"berry", 1}}));
    EXPECT_EQ(s.last_forage, "2026-03-10T08:00:00");
    EXPECT_EQ(s.forage(t0 + std::chrono::seconds(10)), std::nullopt); // food is held

    ASSERT_TRUE(s.feed("berry", t0 + std::chrono::minutes(1)).ok);
    // The berry raised satiety to 49.9. Setting it low again, with the inventory now empty, leaves
    // the six-hour wait as the only reason for the next two refusals.
    s.hunger = 29.9;
    EXPECT_EQ(s.forage(t0 + std::chrono::hours(1)), std::nullopt);
    EXPECT_EQ(s.forage(make_datetime(2026, 3, 10, 13, 59, 59)), std::nullopt);
    EXPECT_EQ(s.forage(make_datetime(2026, 3, 10, 14, 0, 0)), "berry");
    EXPECT_EQ(s.last_forage, "2026-03-10T14:00:00");
}

TEST(Forage, NeedsAnEmptyInventoryAndLowSatiety) {
    struct Case {
        const char* name;
        double hunger;
        Inventory inv;
        const char* last_forage;
        bool finds;
    };
    // Foraging is more lenient about time than play is: a last find that lies in the future does
    // not block it, nor does one that cannot be read. An unknown food does count as held, although
    // it cannot be eaten.
    const Case cases[] = {
        {"satiety 30 is enough", 30.0, {}, "", false},
        {"any food held", 5.0, {{"mystery", 1}}, "", false},
        {"zero counts hold nothing", 5.0, {{"bread", 0}}, "", true},
        {"unreadable last find", 5.0, {}, "hace un rato", true},
        {"last find 6 h ago", 5.0, {}, "2026-03-10T06:00:00", true},
        {"last find 5 h ago", 5.0, {}, "2026-03-10T07:00:00", false},
        {"last find in the future (clock set back)", 5.0, {}, "2026-03-11T07:00:00", true},
    };
    for (const auto& c : cases) {
        PetState s;
        s.hunger = c.hunger;
        s.inventory = c.inv;
        s.last_forage = c.last_forage;
        auto found = s.forage(make_datetime(2026, 3, 10, 12, 0, 0));
        EXPECT_EQ(found.has_value(), c.finds) << c.name;
        // A search that finds nothing must leave the stamp alone, or repeated tries would keep
        // pushing the next find away.
        if (!c.finds) {
            EXPECT_EQ(s.last_forage, c.last_forage) << c.name;
        }
    }
}

} // namespace
} // namespace wobblet
