#pragma once
// The food catalogue and the reward draw. The inventory operations live on PetState.

#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/random.h"

namespace wobblet::foods {

inline constexpr int MAX_PER_FOOD = 9;
inline constexpr double FULL_THRESHOLD = 90.0;
inline constexpr double FORAGE_EVERY_HOURS = 6.0;
inline constexpr const char* STARTER_FOOD = "berry";

// Food key -> rations held, in the order foods entered it. Counts are kept as given
// (state.json is read without range checks); callers remove a food whose count reaches 0.
class Inventory {
public:
    using value_type = std::pair<std::string, int>;
    using const_iterator = std::vector<value_type>::const_iterator;

    Inventory() = default;
    // A repeated key keeps its first place and takes the last count.
    Inventory(std::initializer_list<value_type> items) {
        for (const auto& [key, count] : items)
            set(key, count);
    }

    // The count held, 0 when the key is absent.
    int get(std::string_view key) const {
        auto it = find(key);
        return it == end() ? 0 : it->second;
    }
    bool contains(std::string_view key) const { return find(key) != end(); }
    // Changes the count in place, or appends a new key at the end.
    void set(std::string_view key, int count);
    void erase(std::string_view key);

    const_iterator find(std::string_view key) const;
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    bool operator==(const Inventory&) const = default;

private:
    std::vector<value_type> items_;
};

struct Food {
    std::string id;
    std::string name;
    std::string emoji;
    int level = 1;
    double hunger = 0.0;
    double hp = 0.0;
    double energy = 0.0;
    int exp = 1;
    int weight = 10;

    // Emoji, one blank, name.
    std::string label() const { return emoji + " " + name; }
    bool operator==(const Food&) const = default;
};

// In the order used wherever foods are listed.
inline const std::vector<Food> CATALOG = {
    {"berry", "Baya", "🫐", 1, 20.0, 0.0, 0.0, 1, 30},
    {"bread", "Pan", "🍞", 1, 35.0, 0.0, 0.0, 1, 25},
    {"jelly", "Gelatina", "🍮", 3, 45.0, 0.0, 10.0, 2, 15},
    {"soup", "Sopa", "🍲", 5, 40.0, 15.0, 0.0, 2, 12},
    {"cake", "Pastel", "🍰", 8, 60.0, 0.0, 0.0, 5, 6},
    {"elixir", "Elixir", "🧪", 12, 30.0, 40.0, 30.0, 8, 2},
};

inline const std::map<std::string, Food, std::less<>> BY_ID = [] {
    std::map<std::string, Food, std::less<>> m;
    for (const auto& f : CATALOG)
        m.emplace(f.id, f);
    return m;
}();

// The outcome of one attempt to feed.
struct FeedResult {
    bool ok = false;
    std::string reason;       // "", "missing" or "full"
    std::optional<Food> food; // the entry asked for; absent when the key names no food
    int levels = 0;           // levels gained by this meal
};

std::optional<Food> get(std::string_view key);
// Foods whose level is at most `level`, in catalogue order.
std::vector<Food> unlocked(int level);
// Weighted draw over the unlocked foods (the starter food alone below level 1).
Food roll(int level, Random* rng = nullptr);
// "🫐×3  🍞×1", or "sin comida"; counts of 0 or less and unknown keys are left out.
std::string describe_inventory(const Inventory& inventory);

} // namespace wobblet::foods
