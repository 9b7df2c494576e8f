/*
 * Keeps an inventory in the order foods entered it and looks foods up in the catalogue. roll()
 * narrows the catalogue by level and then draws by weight, while describe_inventory() resolves
 * each held key through get().
 */
#include "core/pet/foods.h"

#include <algorithm>

namespace wobblet::foods {

Inventory::const_iterator Inventory::find(std::string_view key) const {
    return std::find_if(items_.begin(), items_.end(), [&](const value_type& m) { return m.first == key; });
}

void Inventory::set(std::string_view key, int count) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const value_type& m) { return m.first == key; });
    if (it != items_.end())
        it->second = count;
    else
        items_.emplace_back(std::string(key), count);
}

void Inventory::erase(std::string_view key) {
    std::erase_if(items_, [&](const value_type& m) { return m.first == key; });
}

std::optional<Food> get(std::string_view key) {
    auto it = BY_ID.find(key);
    if (it == BY_ID.end())
        return std::nullopt;
    return it->second;
}

std::vector<Food> unlocked(int level) {
    std::vector<Food> out;
    for (const auto& f : CATALOG)
        if (f.level <= level)
            out.push_back(f);
    return out;
}

Food roll(int level, Random* rng) {
    auto pool = unlocked(level);
    // The dereference relies on STARTER_FOOD staying in the catalogue.
    if (pool.empty())
        return *get(STARTER_FOOD);
    // Built in the same order as pool, so the drawn index picks the food directly. At level 1 the
    // weights are 30 for the berry and 25 for the bread: 30 chances in 55 for a berry.
    std::vector<double> weights;
    weights.reserve(pool.size());
    for (const auto& f : pool)
        weights.push_back(static_cast<double>(f.weight));
    return pool[pick(rng).weighted(weights)];
}

std::string describe_inventory(const Inventory& inventory) {
    std::string out;
    for (const auto& [key, count] : inventory) {
        if (count <= 0)
            continue;
        auto food = get(key);
        if (!food)
            continue;
        if (!out.empty())
            out += "  ";
        out += food->emoji + "×" + std::to_string(count);
    }
    return out.empty() ? "sin comida" : out;
}

} // namespace wobblet::foods
