#pragma once
// The dates of monthly and yearly repeats and their descriptions, for Reminder's rules.

#include <optional>
#include <string>

#include "core/base/time.h"
#include "core/reminders/reminders.h"

namespace wobblet::month_rules {

// The rule of a "monthly" or "yearly" repeat object, read against `due`; nullopt for any
// other repeat.
std::optional<MonthRule> read(const Json& repeat, LocalDateTime due);

// The first time strictly after `after` on which the rule falls, counting months (years)
// from due's and at due's time of day to the second; nullopt past the year 9999.
std::optional<LocalDateTime> first_after(const MonthRule& rule, LocalDateTime due, LocalDateTime after);

// "Cada mes (día 1)", "Cada 3 meses (último viernes)", "Cada año (3 mar)".
std::string describe(const MonthRule& rule);

} // namespace wobblet::month_rules
