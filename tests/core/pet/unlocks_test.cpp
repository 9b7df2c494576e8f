/*
 * Checks what a pet's level opens, asking for the same unlocks in several ways: what opened
 * between two levels, what comes next, and how one kind splits into open and locked. The expected
 * values rest on one set of levels, so moving an unlock to another level breaks several tables at
 * once.
 */
#include "core/pet/unlocks.h"

#include <gtest/gtest.h>

#include "core/pet/foods.h"

namespace wobblet {
namespace {

using namespace unlocks;

// Keeps the order of the list, so the comparisons below check order as well as content.
std::vector<std::string> keys(const std::vector<Unlock>& list) {
    std::vector<std::string> out;
    for (const auto& u : list)
        out.push_back(u.key);
    return out;
}

using Keys = std::vector<std::string>;

TEST(UnlockedBetween, AnnouncesEverythingOnTheWayInOrder) {
    // The lower level is left out and the upper one included: from 2 to 5 takes in the unlocks of
    // levels 3 and 5. Equal or falling levels give nothing.
    const std::tuple<int, int, Keys> cases[] = {
        {0, 1, {"bread", "berry", "rps_easy", "greet"}}, // 🍞 sorts before 🫐 by code point
        {2, 5, {"jelly", "hop", "soup", "dance"}},
        {1,
         16,
         {"jelly", "hop", "soup", "dance", "rps_hard", "cake", "blue", "pink", "elixir", "gold", "purple"}},
        {9, 10, {"blue", "pink"}},
        {14, 15, {"gold", "purple"}},
        {15, 40, {}},
        {2, 2, {}},
        {5, 3, {}},
    };
    for (const auto& [before, after, want] : cases)
        EXPECT_EQ(keys(unlocked_between(before, after)), want) << before << " -> " << after;
}

TEST(NextUnlock, IsTheLowestLockedLevelFirstInWalkingOrder) {
    // Ties within a level follow the list's own order here, so berry comes before bread, the
    // reverse of the announcements above. Past level 15 nothing is left.
    const std::pair<int, const char*> cases[] = {
        {0, "berry"},    {1, "jelly"}, {2, "jelly"},  {3, "soup"},   {4, "soup"},    {5, "rps_hard"},
        {6, "rps_hard"}, {7, "cake"},  {8, "blue"},   {9, "blue"},   {10, "elixir"}, {11, "elixir"},
        {12, "gold"},    {14, "gold"}, {15, nullptr}, {99, nullptr},
    };
    for (const auto& [level, want] : cases) {
        auto next = next_unlock(level);
        if (want) {
            ASSERT_TRUE(next) << level;
            EXPECT_EQ(next->key, want) << level;
        } else {
            EXPECT_FALSE(next) << level << " gave " << next->key;
        }
    }
}

TEST(Labels, LockedLabelNamesTheLevel) {
    EXPECT_EQ(find(GAME, "rps_hard")->locked_label(), "Piedra, papel o tijera (difícil)  (Nivel 7)");
    EXPECT_EQ(find(FOOD, "berry")->locked_label(), "🫐 Baya  (Nivel 1)");
    EXPECT_EQ(find(FOOD, "cake")->locked_label(), "🍰 Pastel  (Nivel 8)");
    EXPECT_EQ(find(TINT, "pink")->label(), "Rosa");
}

TEST(FoodUnlocks, FollowTheCatalogue) {
    auto list = food_unlocks();
    ASSERT_EQ(list.size(), foods::CATALOG.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].key, foods::CATALOG[i].id);
        EXPECT_EQ(list[i].kind, "food");
        // The name is the food's full label, emoji included, which is why the locked labels above
        // begin with it.
        EXPECT_EQ(list[i].name, foods::CATALOG[i].label());
        EXPECT_EQ(list[i].level, foods::CATALOG[i].level);
        EXPECT_EQ(list[i].detail, "");
    }
}

TEST(Lookup, FindAndIsUnlocked) {
    EXPECT_FALSE(find(TINT, ""));
    EXPECT_FALSE(find("colour", "blue"));
    // Kind and key must both match: "blue" exists, but only as a tint.
    EXPECT_FALSE(find(FOOD, "blue"));
    ASSERT_TRUE(find(TINT, "gold"));
    EXPECT_EQ(find(TINT, "gold")->detail, "#FFD98A");
    // An unknown key counts as locked at any level, even 1000.
    EXPECT_FALSE(is_unlocked(TRICK, "backflip", 1000));
    EXPECT_FALSE(is_unlocked("colour", "blue", 1000));
    EXPECT_FALSE(is_unlocked(GAME, "rps_hard", 6));
    EXPECT_TRUE(is_unlocked(GAME, "rps_hard", 7));
    EXPECT_TRUE(is_unlocked(TRICK, "greet", 1));
    EXPECT_TRUE(is_unlocked(FOOD, "elixir", 12));
}

TEST(Lookup, ATintDrawsOnlyOnceItsLevelIsReached) {
    // The colour is the tint's detail text. A key of another kind or in other letter case gives an
    // empty string, not an error.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"blue", 9, ""}, {"blue", 10, "#7FB6FF"}, {"gold", 14, ""}, {"gold", 15, "#FFD98A"},
        {"", 99, ""},    {"berry", 99, ""},       {"Blue", 99, ""},
    };
    for (const auto& [tint, level, colour] : cases)
        EXPECT_EQ(tint_colour(tint, level), colour) << tint << " at level " << level;
}

TEST(Lookup, AvailableAndLockedSplitAKindByLevel) {
    // Reaching the exact level opens an unlock: at 10, blue and pink move from the second list to
    // the first. An unknown kind leaves both empty.
    const std::tuple<int, const char*, Keys, Keys> cases[] = {
        {9, TINT, {}, {"blue", "pink", "gold", "purple"}},
        {10, TINT, {"blue", "pink"}, {"gold", "purple"}},
        {15, TINT, {"blue", "pink", "gold", "purple"}, {}},
        {3, FOOD, {"berry", "bread", "jelly"}, {"soup", "cake", "elixir"}},
        {4, TRICK, {"greet", "hop"}, {"dance"}},
        {1, GAME, {"rps_easy"}, {"rps_hard"}},
        {50, "colour", {}, {}},
    };
    for (const auto& [level, kind, open, closed] : cases) {
        EXPECT_EQ(keys(available(level, kind)), open) << kind << " " << level;
        EXPECT_EQ(keys(locked(level, kind)), closed) << kind << " " << level;
    }
}

} // namespace
} // namespace wobblet
