/*
 * Answers which foods, tricks, games and tints a pet level opens by filtering the tables anew on
 * each call. all_of() picks the table for one kind, and everything() joins the kinds for the
 * questions that span them. Both return copies, so the functions here can filter and sort without
 * touching the tables.
 */
#include "core/pet/unlocks.h"

#include <algorithm>
#include <tuple>

#include "core/pet/foods.h"

namespace wobblet::unlocks {

namespace {

// Every unlock, kinds in walking order, each kind in table order.
std::vector<Unlock> everything() {
    std::vector<Unlock> out;
    for (const char* kind : KINDS) {
        auto part = all_of(kind);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace

std::vector<Unlock> food_unlocks() {
    std::vector<Unlock> out;
    out.reserve(foods::CATALOG.size());
    // Levels come straight from the catalogue, so these unlocks and foods::unlocked() agree.
    for (const auto& f : foods::CATALOG)
        out.push_back({f.id, FOOD, f.label(), f.level, ""});
    return out;
}

std::vector<Unlock> all_of(std::string_view kind) {
    if (kind == FOOD)
        return food_unlocks();
    if (kind == TRICK)
        return TRICKS;
    if (kind == GAME)
        return GAMES;
    if (kind == TINT)
        return TINTS;
    return {};
}

std::vector<Unlock> available(int level, std::string_view kind) {
    auto out = all_of(kind);
    std::erase_if(out, [&](const Unlock& u) { return u.level > level; });
    return out;
}

std::vector<Unlock> locked(int level, std::string_view kind) {
    auto out = all_of(kind);
    std::erase_if(out, [&](const Unlock& u) { return u.level <= level; });
    return out;
}

std::optional<Unlock> find(std::string_view kind, std::string_view key) {
    // The loop walks a temporary copy, so the match is returned by value; a pointer into it would
    // dangle.
    for (auto& u : all_of(kind))
        if (u.key == key)
            return u;
    return std::nullopt;
}

bool is_unlocked(std::string_view kind, std::string_view key, int level) {
    auto u = find(kind, key);
    return u && u->level <= level;
}

std::string tint_colour(std::string_view tint, int level) {
    // A tint counts only while the level reaches it; the setting itself stays.
    if (auto u = find(TINT, tint); u && u->level <= level)
        return u->detail;
    return {};
}

std::vector<Unlock> unlocked_between(int before, int after) {
    if (after <= before)
        return {};
    auto out = everything();
    // Leaves out `before` and includes `after`: a rise from 1 to 5 keeps levels 2 to 5, which are
    // jelly, hop, soup and dance.
    std::erase_if(out, [&](const Unlock& u) { return u.level <= before || u.level > after; });
    // std::string compares bytes as unsigned char, which for UTF-8 is code point order.
    std::stable_sort(out.begin(), out.end(), [](const Unlock& a, const Unlock& b) {
        // Kinds compare as text here (food, game, tint, trick), which is not the order of KINDS.
        return std::tie(a.level, a.kind, a.name) < std::tie(b.level, b.kind, b.name);
    });
    return out;
}

std::optional<Unlock> next_unlock(int level) {
    std::optional<Unlock> best;
    for (auto& u : everything())
        if (u.level > level && (!best || u.level < best->level))
            best = u;
    return best;
}

} // namespace wobblet::unlocks
