#pragma once
// Rock-paper-scissors as pure logic: one first-to-two match against the slime.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/random.h"

namespace wobblet::rps {

inline constexpr double ENERGY_COST = 6.0;
inline constexpr int COOLDOWN_MINUTES = 10;
inline constexpr int EXP_WIN = 6;
inline constexpr int EXP_LOSS = 1;
inline constexpr double HARD_NOISE = 0.3;
inline constexpr const char* EASY = "rps_easy";
inline constexpr const char* HARD = "rps_hard";

// Declared order is the order of the buttons and of a random choice.
enum class Throw { ROCK, PAPER, SCISSORS };
inline constexpr std::array<Throw, 3> THROWS = {Throw::ROCK, Throw::PAPER, Throw::SCISSORS};

// "piedra", "papel", "tijera": the key a throw's button sends back.
std::string value(Throw t);
// "🪨 Piedra", "📄 Papel", "✂️ Tijera"
std::string label(Throw t);
// The throw whose value is `key`, or absent.
std::optional<Throw> throw_from_value(std::string_view key);

// Always from the player's side.
enum class Outcome { WIN, LOSE, DRAW };
// "win", "lose", "draw"
std::string value(Outcome o);

// A table indexed by throw.
struct ThrowMap {
    std::array<Throw, 3> to;
    constexpr Throw operator[](Throw t) const { return to[static_cast<std::size_t>(t)]; }
};
// What each throw beats, and the throw that beats each one.
inline constexpr ThrowMap BEATS{{Throw::SCISSORS, Throw::ROCK, Throw::PAPER}};
inline constexpr ThrowMap COUNTER{{Throw::PAPER, Throw::SCISSORS, Throw::ROCK}};

Outcome resolve(Throw player, Throw slime);

struct RoundResult {
    Throw player;
    Throw slime;
    Outcome outcome;
    int player_score = 0;
    int slime_score = 0;
    bool finished = false;

    // "{player}  vs  {slime}\n{verdict}   {player_score}–{slime_score}"
    std::string describe() const;
};

struct Match {
    std::string difficulty = EASY; // anything but HARD plays as easy
    int target = 2;
    int player_score = 0;
    int slime_score = 0;
    std::vector<Throw> history; // the player's throws, oldest first, draws included

    bool finished() const { return player_score >= target || slime_score >= target; }
    bool player_won() const { return player_score >= target; }

    // The slime's next throw, from the history so far.
    Throw slime_throw(Random* rng = nullptr) const;
    // One round. Throws std::logic_error once the match is finished.
    RoundResult play(Throw player, Random* rng = nullptr);
    // EXP_WIN or EXP_LOSS once finished, 0 before.
    int reward_exp() const;
    std::string summary() const;
};

} // namespace wobblet::rps
