/*
 * Checks when a pet may want a game and how the answers to its invitation delay the next one.
 * PetState holds times as ISO text, so the table cases that involve time write a moment relative
 * to one fixed clock into a new pet and then ask wants_to_play about that same clock. The later
 * tests move the clock instead, or chain invited, declined and accepted on one pet, where each
 * call leaves stamps that the next check reads.
 */
#include "core/games/play.h"

#include <functional>

#include <gtest/gtest.h>

namespace wobblet {
namespace {

const LocalDateTime NOW = make_datetime(2026, 3, 10, 12, 0, 0);

std::string before(std::chrono::seconds ago) {
    return to_iso(NOW - ago);
}

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// setup runs on a default PetState, which must itself want to play, as the first row proves.
// Otherwise the rows that expect false could pass for the wrong reason.
struct WantCase {
    const char* name;
    std::function<void(PetState&)> setup;
    bool want;
    bool enabled = true;
    // Counted in hours, fractions allowed: 60.0 / 3600.0 is one minute, so a match 61 s ago is
    // long enough past and one 59 s ago is not.
    double bored_after = play::BORED_AFTER_HOURS;
};

TEST(WantsToPlay, EveryRuleAndThreshold) {
    const WantCase cases[] = {
        {"a fit pet that never played", [](PetState&) {}, true},
        {"switched off", [](PetState&) {}, false, false},
        {"asleep", [](PetState& s) { s.asleep = true; }, false},
        {"thresholds are inclusive",
         [](PetState& s) {
             // The lowest values that still allow play; the three rows after this one each go 0.1
             // below a single limit.
             s.energy = 40.0;
             s.hunger = 30.0;
             s.hp = 50.0;
         },
         true},
        {"tired", [](PetState& s) { s.energy = 39.9; }, false},
        {"hungry", [](PetState& s) { s.hunger = 29.9; }, false},
        {"weak", [](PetState& s) { s.hp = 49.9; }, false},
        {"snooze ends exactly now", [](PetState& s) { s.snooze_play_until = to_iso(NOW); }, true},
        {"snooze one second on", [](PetState& s) { s.snooze_play_until = to_iso(NOW + seconds(1)); }, false},
        {"snooze long over", [](PetState& s) { s.snooze_play_until = before(hours(30)); }, true},
        {"invited exactly 2 h ago", [](PetState& s) { s.last_play_invite = before(hours(2)); }, true},
        {"invited 1 s less than 2 h ago",
         [](PetState& s) { s.last_play_invite = before(hours(2) - seconds(1)); }, false},
        {"played exactly 3 h ago", [](PetState& s) { s.last_play = before(hours(3)); }, true},
        {"played 2:59:59 ago", [](PetState& s) { s.last_play = before(hours(3) - seconds(1)); }, false},
        {"played in the future (clock set back)", [](PetState& s) { s.last_play = to_iso(NOW + hours(1)); },
         false},
        {"shorter boredom", [](PetState& s) { s.last_play = before(seconds(61)); }, true, true,
         60.0 / 3600.0},
        {"shorter boredom not yet", [](PetState& s) { s.last_play = before(seconds(59)); }, false, true,
         60.0 / 3600.0},
        {"malformed times wait for nothing",
         [](PetState& s) {
             // Text that does not parse counts as no time at all, even when only the month is
             // impossible.
             s.snooze_play_until = "mañana";
             s.last_play_invite = "2026-13-01T00:00:00";
             s.last_play = "12:00";
         },
         true},
        {"times with a zone offset wait for nothing",
         [](PetState& s) {
             // Without its suffix each of these would block play on its own: a snooze with an hour
             // to run, an invitation and a match five minutes old.
             s.snooze_play_until = to_iso(NOW + hours(1)) + "Z";
             s.last_play_invite = before(minutes(5)) + "+00:00";
             s.last_play = before(minutes(5)) + "-03:00";
         },
         true},
    };
    for (const auto& c : cases) {
        PetState s;
        c.setup(s);
        EXPECT_EQ(play::wants_to_play(s, c.enabled, NOW, c.bored_after), c.want) << c.name;
    }
}

TEST(WantsToPlay, MatchFromTheFutureWaitsUntilBoredomHasPassedIt) {
    PetState s;
    // The match lies 1 h ahead of NOW and boredom takes 3 h, so the wait ends at NOW + 4 h.
    s.last_play = to_iso(NOW + hours(1));
    EXPECT_FALSE(play::wants_to_play(s, true, NOW + hours(4) - seconds(1)));
    EXPECT_TRUE(play::wants_to_play(s, true, NOW + hours(4)));
}

TEST(Answers, RecordInvitationRefusalAndAcceptance) {
    PetState s;
    // The 0.9 s must not reach the stamps, which hold whole seconds.
    auto ten = make_datetime(2026, 3, 10, 10, 0, 0, 900000);
    play::invited(s, ten);
    EXPECT_EQ(s.last_play_invite, "2026-03-10T10:00:00");
    play::declined(s, ten);
    EXPECT_EQ(s.snooze_play_until, "2026-03-10T10:45:00");
    EXPECT_FALSE(play::wants_to_play(s, true, ten + minutes(44)));
    // Accepting clears the snooze but keeps the invitation's stamp, so the 2 h between invitations
    // still count.
    play::accepted(s, ten);
    EXPECT_EQ(s.snooze_play_until, "");
    EXPECT_EQ(s.last_play_invite, "2026-03-10T10:00:00");

    play::declined(s, make_datetime(2026, 3, 10, 23, 30, 0));
    EXPECT_EQ(s.snooze_play_until, "2026-03-11T00:15:00");
}

TEST(Answers, LateRefusalStillSnoozesFromTheRefusal) {
    PetState s;
    play::invited(s, NOW);
    // Refused at 13:40, snoozed 45 minutes until 14:25, which is NOW + 145 min. The invitation's
    // own 2 h are over at NOW + 120 min, so from then on only the snooze holds the pet back.
    play::declined(s, NOW + minutes(100)); // answered 1 h 40 min later
    EXPECT_FALSE(play::wants_to_play(s, true, NOW + hours(2)));
    EXPECT_FALSE(play::wants_to_play(s, true, NOW + minutes(144)));
    EXPECT_TRUE(play::wants_to_play(s, true, NOW + minutes(145)));
}

} // namespace
} // namespace wobblet
