#pragma once
// What each pet level opens: foods, tricks, games and tints. Nothing is stored;
// availability always follows from the current level.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wobblet::unlocks {

inline constexpr const char* FOOD = "food";
inline constexpr const char* TRICK = "trick";
inline constexpr const char* GAME = "game";
inline constexpr const char* TINT = "tint";
// The order in which the kinds are walked.
inline constexpr std::array<const char*, 4> KINDS = {FOOD, TRICK, GAME, TINT};

struct Unlock {
    std::string key;
    std::string kind;
    std::string name;
    int level = 1;
    std::string detail; // a tint's colour as "#RRGGBB"

    std::string label() const { return name; }
    // "{name}  (Nivel {level})"
    std::string locked_label() const { return name + "  (Nivel " + std::to_string(level) + ")"; }
    bool operator==(const Unlock&) const = default;
};

inline const std::vector<Unlock> TRICKS = {
    {"greet", TRICK, "Saludar", 1, ""},
    {"hop", TRICK, "Saltar", 3, ""},
    {"dance", TRICK, "Bailar", 5, ""},
};

inline const std::vector<Unlock> GAMES = {
    {"rps_easy", GAME, "Piedra, papel o tijera", 1, ""},
    {"rps_hard", GAME, "Piedra, papel o tijera (difícil)", 7, ""},
};

inline const std::vector<Unlock> TINTS = {
    {"blue", TINT, "Azul", 10, "#7FB6FF"},
    {"pink", TINT, "Rosa", 10, "#FF9FC5"},
    {"gold", TINT, "Dorado", 15, "#FFD98A"},
    {"purple", TINT, "Morado", 15, "#C69CFF"},
};

// One per catalogue food, in catalogue order, named with the food's label.
std::vector<Unlock> food_unlocks();
// A kind's unlocks in table order; none for an unknown kind.
std::vector<Unlock> all_of(std::string_view kind);
std::vector<Unlock> available(int level, std::string_view kind);
std::vector<Unlock> locked(int level, std::string_view kind);
std::optional<Unlock> find(std::string_view kind, std::string_view key);
// The colour a tint setting draws with at a level: the tint's colour once unlocked, else "".
std::string tint_colour(std::string_view tint, int level);
bool is_unlocked(std::string_view kind, std::string_view key, int level);
// Everything a rise from `before` to `after` opens, by level, then kind, then name.
std::vector<Unlock> unlocked_between(int before, int after);
// The next thing to open (lowest level; ties to the earlier kind and table entry).
std::optional<Unlock> next_unlock(int level);

} // namespace wobblet::unlocks
