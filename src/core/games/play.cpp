#include "core/games/play.h"

#include <chrono>
#include <optional>
#include <ratio>

namespace wobblet::play {

namespace {

using Hours = std::chrono::duration<double, std::ratio<3600>>;

// Less than `span` has passed from `since` to `now`; a `since` later than `now` (the clock
// was set back) keeps waiting until `now` has passed it by `span`.
// A time carrying a zone offset is not the stored form: it counts as never.
std::optional<LocalDateTime> stored_time(const std::string& text) {
    return parse_iso(text, Zones::Refuse);
}

bool waiting(const std::string& since, LocalDateTime now, Hours span) {
    auto t = stored_time(since);
    return t && now - *t < span;
}

} // namespace

bool wants_to_play(const PetState& state, bool enabled, LocalDateTime now, double bored_after_hours) {
    if (!enabled || state.asleep)
        return false;
    if (state.energy < MIN_ENERGY || state.hunger < MIN_HUNGER || state.hp < MIN_HP)
        return false;
    if (auto until = stored_time(state.snooze_play_until); until && now < *until)
        return false;
    if (waiting(state.last_play_invite, now, Hours(INVITE_COOLDOWN_HOURS)))
        return false;
    if (waiting(state.last_play, now, Hours(bored_after_hours)))
        return false;
    return true;
}

void invited(PetState& state, LocalDateTime now) {
    state.last_play_invite = to_iso(now);
}

void declined(PetState& state, LocalDateTime now) {
    state.snooze_play_until = to_iso(now + std::chrono::minutes(DECLINE_SNOOZE_MINUTES));
}

void accepted(PetState& state, LocalDateTime /*now*/) {
    state.snooze_play_until.clear();
}

} // namespace wobblet::play
