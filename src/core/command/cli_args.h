#pragma once
// The command line's argument rules, apart from the commands themselves: options of the GNU
// form (--name VALUE, --name=VALUE, "--" ends them), and the readings of the values the
// commands take (counts, weekdays, a date-time, an id or the start of one).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/time.h"
#include "core/reminders/reminders.h"

namespace wobblet {

struct OptionRule {
    std::string_view name;       // "--at"
    std::string_view value_name; // "FECHA"; empty for an option without a value
    bool value_optional = false; // "--cada-mes [N]": a value only as --name=N or a number after it
};

// A wrong usage, in Spanish.
struct UsageError {
    std::string message;
};

struct ParsedArgs {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options; // in order; "" for a flag
    bool help = false;                                        // -h or --help

    bool has(std::string_view name) const;
    std::optional<std::string> value(std::string_view name) const;
};

// Reads `args` against the allowed `options`. An unknown option, a repeated one, a
// missing value or a value given to a flag is a usage error. After "--" everything is
// positional; a lone "-" is positional too. An option whose value is optional takes the next
// argument only when it is a whole number in ASCII digits, and "" when it has none.
std::variant<ParsedArgs, UsageError> parse_args(std::span<const std::string> args,
                                                std::span<const OptionRule> options);

// A whole number from 1 to `max`, written in ASCII digits; `what` names it in the error.
std::variant<int, UsageError> parse_count(std::string_view text, std::string_view what, int max);

// "lun,jue", "Lunes, Miércoles", "sab,dom": weekday numbers (0 = Monday) in week order,
// each once. Names of at least three letters, accents and case as one likes.
std::variant<std::vector<int>, UsageError> parse_weekday_list(std::string_view text);

// The day of the month of --dia: 1 to 31, or -1 (also "último", "ultimo") for the last day.
std::variant<int, UsageError> parse_month_day(std::string_view text);

// The week of --semana: 1 to 4, or -1 (also "última", "ultima", "último") for the last.
std::variant<int, UsageError> parse_month_week(std::string_view text);

// The weekday of --dia-semana: a name as in parse_weekday_list, or its number 0 (Monday) to 6.
std::variant<int, UsageError> parse_weekday(std::string_view text);

// The end of --hasta: "2027-06-30" (the whole day, to 23:59:59) or "2027-06-30 18:00".
std::variant<LocalDateTime, UsageError> parse_until(std::string_view text);

// The date-time of --at, to the minute: "2026-12-17 09:30" (or with a T), a date alone
// (09:00 that day), or a time alone ("9:30", "18:00": today, or tomorrow when that minute
// has gone by).
std::variant<LocalDateTime, UsageError> parse_at(std::string_view text, LocalDateTime now);

// The reminder whose id is `prefix` or starts with it (ids are read without case). None, or
// several different ids, is an error naming them.
std::variant<std::size_t, std::string> find_by_id_prefix(const std::vector<Reminder>& items,
                                                         std::string_view prefix);

// How many leading characters of an id the command line shows at least.
inline constexpr std::size_t SHORT_ID = 8;

// For each reminder of `items`, in order, the shortest start of its id that find_by_id_prefix
// takes for that reminder alone: SHORT_ID characters or more, the whole id when no shorter
// start is enough (or the id is shorter). Reminders imported from one calendar share a long
// start, so eight characters would name them all.
std::vector<std::string> unique_id_prefixes(const std::vector<Reminder>& items);

} // namespace wobblet
