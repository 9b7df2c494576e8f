#pragma once
// When the bored pet asks the user to play, and how the answer is recorded.
// Only the record in memory changes; saving is the caller's.

#include "core/pet/stats.h"
#include "core/base/time.h"

namespace wobblet::play {

inline constexpr double MIN_ENERGY = 40.0;
inline constexpr double MIN_HUNGER = 30.0;
inline constexpr double MIN_HP = 50.0;
inline constexpr double BORED_AFTER_HOURS = 3.0;
inline constexpr double INVITE_COOLDOWN_HOURS = 2.0;
inline constexpr int DECLINE_SNOOZE_MINUTES = 45;

// True when it is time to ask. Time fields that are empty or unreadable impose no wait.
bool wants_to_play(const PetState& state, bool enabled, LocalDateTime now,
                   double bored_after_hours = BORED_AFTER_HOURS);
// The pet has just asked.
void invited(PetState& state, LocalDateTime now);
// The user said no: quiet for DECLINE_SNOOZE_MINUTES.
void declined(PetState& state, LocalDateTime now);
// The user said yes: the snooze ends.
void accepted(PetState& state, LocalDateTime now);

} // namespace wobblet::play
