#pragma once
// How insistently an ignored reminder is nagged, and the daily do-not-disturb window.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/time.h"

namespace wobblet {

enum class NagLevel : int { CALM = 0, BOUNCE = 1, CHASE = 2, FLASH = 3 };

// (level, time since firing), rising.
inline constexpr std::array<std::pair<NagLevel, std::chrono::seconds>, 3> THRESHOLDS = {{
    {NagLevel::BOUNCE, std::chrono::seconds{20}},
    {NagLevel::CHASE, std::chrono::seconds{60}},
    {NagLevel::FLASH, std::chrono::seconds{180}},
}};

// Period of the urgent repeats at the top level.
inline constexpr std::chrono::seconds REPEAT_EVERY{60};

// The one reminder being nagged, referred to by id (a reload replaces the records).
struct NagSession {
    std::string reminder_id;
    LocalDateTime started_at{};
    NagLevel level = NagLevel::CALM;          // as last reported by advance()
    std::optional<LocalDateTime> last_repeat; // when should_repeat() last said yes

    NagSession() = default;
    NagSession(std::string reminder_id_, LocalDateTime started_at_)
        : reminder_id(std::move(reminder_id_)), started_at(started_at_) {}

    // The level for the time elapsed since started_at (CALM when negative).
    NagLevel level_at(LocalDateTime now) const;
    // The new level when it differs from `level` (and stores it), else nullopt.
    std::optional<NagLevel> advance(LocalDateTime now);
    // At FLASH: true once per REPEAT_EVERY; a true answer starts the next period.
    bool should_repeat(LocalDateTime now);
};

// Whether the time of day of `now` lies in the daily window [start, end), given as
// "HH:MM" texts (start falls back to 23:00, end to 08:00 when unreadable). A window
// whose start equals its end is empty; a start after the end crosses midnight.
bool in_quiet_hours(LocalDateTime now, std::string_view start, std::string_view end);

} // namespace wobblet
