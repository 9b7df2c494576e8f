#pragma once
// Local wall-clock date-times and their one ISO 8601 text form.
//
// Every time the program stores is a naive local time: no zone, no daylight-saving
// adjustment, plain calendar arithmetic.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wobblet {

using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;
using LocalDate = std::chrono::local_days;

// The controller's source of "now"; tests replace it with a fake.
using Clock = std::function<LocalDateTime()>;

// The wall clock of this machine, to the microsecond.
LocalDateTime system_now();

// Builds a date-time from its parts (no validation; for code and tests).
LocalDateTime make_datetime(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                            int second = 0, int microsecond = 0);

// YYYY-MM-DDTHH:MM:SS; fractions of a second are truncated.
std::string to_iso(LocalDateTime t);
// YYYY-MM-DD
std::string to_iso_date(LocalDate d);

// What the reader does with a zone designator (Z, +02, +02:00, +0200).
enum class Zones {
    Convert, // to this machine's local wall-clock time
    Refuse,  // the text counts as unreadable
};

// Tolerant reader: a date alone (midnight), a time to the hour, minute or second,
// any single ASCII character in place of the T, a fraction of up to six digits (more
// are ignored), and the basic form (20250307T0930); date and time use the same form.
// The year, after any zone conversion, lies in 0001-9999. Anything else, empty text
// included, gives nullopt.
std::optional<LocalDateTime> parse_iso(std::string_view text, Zones zones = Zones::Convert);

// The same rules for a JSON value: null, false, 0, "" and non-text values give nullopt.
std::optional<LocalDateTime> parse_iso_json(const nlohmann::ordered_json& value);

// JSON form of an optional date-time: text, or null when absent.
nlohmann::ordered_json iso_or_null(const std::optional<LocalDateTime>& t);

// The calendar day of a date-time.
inline LocalDate date_of(LocalDateTime t) {
    return std::chrono::floor<std::chrono::days>(t);
}

// Elapsed time in decimal hours / seconds (negative when b is before a).
double hours_between(LocalDateTime a, LocalDateTime b);
double seconds_between(LocalDateTime a, LocalDateTime b);

// Shifts by a decimal number of seconds, to the microsecond.
LocalDateTime add_seconds(LocalDateTime t, double seconds);

} // namespace wobblet
