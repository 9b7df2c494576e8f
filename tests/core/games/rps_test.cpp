/*
 * Checks rock, paper, scissors from the single throw up to a whole match against the slime. Chance
 * comes from a ScriptedRandom whose draws are listed in each test, so the slime's throws are known
 * beforehand and the number of draws used can be checked as well. A Match carries state from round
 * to round: the player's past throws steer the hard slime, and the scores decide when the match
 * ends, after which no further round may be played.
 */
#include "core/games/rps.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace wobblet {
namespace {

using namespace rps;

constexpr Throw R = Throw::ROCK, P = Throw::PAPER, S = Throw::SCISSORS;

TEST(Throws, ValuesLabelsAndOrder) {
    const std::tuple<Throw, const char*, const char*> cases[] = {
        {R, "piedra", "🪨 Piedra"},
        {P, "papel", "📄 Papel"},
        {S, "tijera", "\xE2\x9C\x82\xEF\xB8\x8F Tijera"}, // U+2702 and the emoji variation selector
    };
    // The order in THROWS matters beyond this test: a random choice splits the range 0 to 1 into
    // thirds in that order, so a draw of 0.1 gives rock, 0.5 paper and 0.9 scissors.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [t, val, lab] = cases[i];
        EXPECT_EQ(THROWS[i], t);
        EXPECT_EQ(value(t), val);
        EXPECT_EQ(label(t), lab);
        EXPECT_EQ(throw_from_value(val), t);
    }
    // The lookup is exact about capitals, so the word shown in a label is not a value.
    EXPECT_FALSE(throw_from_value("Piedra"));
    EXPECT_FALSE(throw_from_value(""));
    EXPECT_EQ(value(Outcome::WIN), "win");
    EXPECT_EQ(value(Outcome::LOSE), "lose");
    EXPECT_EQ(value(Outcome::DRAW), "draw");
}

TEST(Resolve, EveryPairing) {
    const std::tuple<Throw, Throw, Outcome> cases[] = {
        {R, R, Outcome::DRAW}, {R, S, Outcome::WIN}, {R, P, Outcome::LOSE},
        {P, P, Outcome::DRAW}, {P, R, Outcome::WIN}, {P, S, Outcome::LOSE},
        {S, S, Outcome::DRAW}, {S, P, Outcome::WIN}, {S, R, Outcome::LOSE},
    };
    for (const auto& [player, slime, want] : cases)
        EXPECT_EQ(resolve(player, slime), want) << value(player) << " vs " << value(slime);
    // Ties both tables to resolve: COUNTER[t] is the throw that defeats t, BEATS[t] the one that t
    // defeats.
    for (Throw t : THROWS) {
        EXPECT_EQ(resolve(COUNTER[t], t), Outcome::WIN);
        EXPECT_EQ(resolve(t, BEATS[t]), Outcome::WIN);
    }
}

struct SlimeCase {
    const char* name;
    const char* difficulty;
    std::vector<Throw> history;
    // Only a view of numbers stored elsewhere: they live as long as the cases array that the
    // braces initialise, so a row must not be copied out to outlive it.
    std::initializer_list<double> draws; // all of them must be used
    Throw want;
};

TEST(SlimeThrow, EasyIsRandomAndHardCountersTheFavourite) {
    // With a history, hard first takes a noise draw. Below 0.3 a second draw picks a random throw;
    // otherwise the slime counters the player's most frequent throw. For {P, R, R} that is rock,
    // so 0.3 gives paper, while 0.29 followed by 0.9 gives scissors.
    const SlimeCase cases[] = {
        {"hard, empty history: one choice draw", HARD, {}, {0.5}, P},
        {"hard, tie goes to the first seen", HARD, {R, P}, {0.5}, P},
        {"hard, noise draw 0.3 is not noise", HARD, {P, R, R}, {0.3}, P},
        {"hard, noise draw 0.29 is random", HARD, {P, R, R}, {0.29, 0.9}, S},
        {"hard, noise then random low", HARD, {P, P}, {0.0, 0.0}, R},
        {"hard, favourite scissors", HARD, {S, R, S}, {0.99}, R},
        {"hard, tie of two with later lead", HARD, {P, R, R, P}, {0.7}, S},
        {"easy ignores the history", EASY, {R, R, R}, {0.1}, R},
        {"easy top of the range", EASY, {}, {0.999}, S},
        {"unknown difficulty plays easy", "rps_medium", {R, R}, {0.4}, P},
    };
    for (const auto& c : cases) {
        Match m;
        m.difficulty = c.difficulty;
        m.history = c.history;
        ScriptedRandom rng(c.draws);
        EXPECT_EQ(m.slime_throw(&rng), c.want) << c.name;
        // A left-over draw would mean that a branch took fewer than expected, even if the throw
        // happened to be right.
        EXPECT_EQ(rng.remaining(), 0u) << c.name;
    }
}

TEST(Match, EasyMatchPlayedToAPlayerWin) {
    Match m;
    // Slime: scissors, paper, paper, paper.
    ScriptedRandom rng{0.9, 0.5, 0.5, 0.5};
    struct Round {
        Throw player, slime;
        Outcome outcome;
        int ps, ss;
        bool finished;
        const char* text;
    };
    const Round rounds[] = {
        {R, S, Outcome::WIN, 1, 0, false, "🪨 Piedra  vs  ✂️ Tijera\n¡Me ganaste!   1–0"},
        {P, P, Outcome::DRAW, 1, 0, false, "📄 Papel  vs  📄 Papel\n¡Empate!   1–0"},
        {R, P, Outcome::LOSE, 1, 1, false, "🪨 Piedra  vs  📄 Papel\n¡Gané yo! 😎   1–1"},
        {S, P, Outcome::WIN, 2, 1, true, "✂️ Tijera  vs  📄 Papel\n¡Me ganaste!   2–1"},
    };
    // Two wins end the match. A draw changes neither score, so this one needs four rounds.
    for (const auto& want : rounds) {
        // Checked before each round: an unfinished match earns nothing, whoever leads.
        EXPECT_EQ(m.reward_exp(), 0);
        auto r = m.play(want.player, &rng);
        EXPECT_EQ(r.player, want.player);
        EXPECT_EQ(r.slime, want.slime);
        EXPECT_EQ(r.outcome, want.outcome);
        EXPECT_EQ(r.player_score, want.ps);
        EXPECT_EQ(r.slime_score, want.ss);
        EXPECT_EQ(r.finished, want.finished);
        EXPECT_EQ(r.describe(), want.text);
    }
    EXPECT_TRUE(m.finished());
    EXPECT_TRUE(m.player_won());
    // Holds the player's throws only, including the one from the drawn round.
    EXPECT_EQ(m.history, (std::vector<Throw>{R, P, R, S}));
    EXPECT_EQ(m.reward_exp(), EXP_WIN);
    EXPECT_EQ(m.summary(), "¡Ganaste 2–1! Toma algo rico 🎁");
    EXPECT_THROW(m.play(R, &rng), std::logic_error);
}

TEST(Match, HardMatchLostTwoToOne) {
    Match m;
    m.difficulty = HARD;
    ScriptedRandom rng{
        0.9,      // round 1, empty history: scissors
        0.5,      // round 2, no noise: counters rock with paper
        0.1, 0.9, // round 3, noise: a random scissors
    };
    EXPECT_EQ(m.play(R, &rng).outcome, Outcome::WIN);
    EXPECT_EQ(m.play(R, &rng).slime, P);
    // The history is now {R, R}, so without noise the slime would show paper again and draw. The
    // noise draw 0.1 lets 0.9 pick scissors, which beats paper and ends the match.
    auto last = m.play(P, &rng);
    EXPECT_EQ(last.slime, S);
    EXPECT_TRUE(last.finished);
    EXPECT_FALSE(m.player_won());
    EXPECT_EQ(m.reward_exp(), EXP_LOSS);
    // The winner's score comes first, here the slime's.
    EXPECT_EQ(m.summary(), "Gané 2–1. ¿Otra? 😄");
    EXPECT_EQ(rng.remaining(), 0u);
}

} // namespace
} // namespace wobblet
