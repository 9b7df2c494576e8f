/*
 * Plays a match round by round: play() draws the slime's throw, judges it with resolve(), records
 * the player's throw, updates the scores and returns a snapshot that describe() turns into text.
 * The slime chooses before the current throw joins the history, so its choice never depends on the
 * throw it is answering. Once either score reaches the target, play() throws and reward_exp()
 * stops returning 0.
 */
#include "core/games/rps.h"

#include <algorithm>
#include <stdexcept>

namespace wobblet::rps {

namespace {

Throw random_throw(Random& rng) {
    return THROWS[rng.index(THROWS.size())];
}

std::string score(int a, int b) {
    return std::to_string(a) + "–" + std::to_string(b);
}

} // namespace

std::string value(Throw t) {
    switch (t) {
    case Throw::ROCK:
        return "piedra";
    case Throw::PAPER:
        return "papel";
    case Throw::SCISSORS:
        return "tijera";
    }
    return {};
}

std::string label(Throw t) {
    switch (t) {
    case Throw::ROCK:
        return "🪨 Piedra";
    case Throw::PAPER:
        return "📄 Papel";
    case Throw::SCISSORS:
        return "\u2702\uFE0F Tijera";
    }
    return {};
}

std::optional<Throw> throw_from_value(std::string_view key) {
    for (Throw t : THROWS)
        if (value(t) == key)
            return t;
    return std::nullopt;
}

std::string value(Outcome o) {
    switch (o) {
    case Outcome::WIN:
        return "win";
    case Outcome::LOSE:
        return "lose";
    case Outcome::DRAW:
        return "draw";
    }
    return {};
}

Outcome resolve(Throw player, Throw slime) {
    if (player == slime)
        return Outcome::DRAW;
    // BEATS names the one throw each throw defeats, so with draws gone anything else is a loss:
    // rock against scissors wins, rock against paper loses.
    return BEATS[player] == slime ? Outcome::WIN : Outcome::LOSE;
}

std::string RoundResult::describe() const {
    const char* verdict = outcome == Outcome::WIN    ? "¡Me ganaste!"
                          : outcome == Outcome::LOSE ? "¡Gané yo! 😎"
                                                     : "¡Empate!";
    return label(player) + "  vs  " + label(slime) + "\n" + verdict + "   " +
           score(player_score, slime_score);
}

Throw Match::slime_throw(Random* rng) const {
    Random& r = pick(rng);
    if (difficulty != HARD || history.empty())
        return random_throw(r);
    // Without this random share, the answer below would follow from the history alone.
    if (r.uniform() < HARD_NOISE)
        return random_throw(r);
    // The most frequent throw; ties go to the one that appeared first.
    std::array<int, 3> counts{};
    for (Throw t : history)
        ++counts[static_cast<std::size_t>(t)];
    // For rock, paper, paper, rock the counts are 2 and 2; the strict comparison keeps rock, and
    // the slime answers with paper.
    Throw favourite = history.front();
    for (Throw t : history)
        if (counts[static_cast<std::size_t>(t)] > counts[static_cast<std::size_t>(favourite)])
            favourite = t;
    return COUNTER[favourite];
}

RoundResult Match::play(Throw player, Random* rng) {
    if (finished())
        throw std::logic_error("rps::Match::play on a finished match");
    Throw slime = slime_throw(rng);
    Outcome outcome = resolve(player, slime);
    history.push_back(player);
    if (outcome == Outcome::WIN)
        ++player_score;
    else if (outcome == Outcome::LOSE)
        ++slime_score;
    // finished() is evaluated after the scores change, so the deciding round itself reports true.
    return {player, slime, outcome, player_score, slime_score, finished()};
}

int Match::reward_exp() const {
    if (!finished())
        return 0;
    return player_won() ? EXP_WIN : EXP_LOSS;
}

std::string Match::summary() const {
    // Meant for a finished match: an undecided one also takes the second text, which puts the
    // slime's score first.
    if (player_won())
        return "¡Ganaste " + score(player_score, slime_score) + "! Toma algo rico 🎁";
    return "Gané " + score(slime_score, player_score) + ". ¿Otra? 😄";
}

} // namespace wobblet::rps
