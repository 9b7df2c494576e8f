#pragma once
// One reminder: its record, its repeat rules and its form in reminders.json.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/time.h"
#include "core/files/json_file.h"

namespace wobblet {

// Short weekday names, Monday first; weekday numbers 0 = Monday .. 6 = Sunday index it.
inline constexpr std::array<const char*, 7> WEEKDAY_NAMES = {"Lun", "Mar", "Mie", "Jue", "Vie", "Sab", "Dom"};

// 32 lowercase hex digits of a random version-4 UUID from the system's cryptographic source.
// Throws std::runtime_error if that source fails.
std::string new_reminder_id();

// Whether a JSON value counts as empty: null, false, a zero number, "", [] or {}.
bool is_empty_value(const Json& value);

// The reading of a repeat's "every": absent, null, 0, false and "" give 1; a number is
// truncated toward zero; a string holding an integer (blanks around it allowed) is that
// integer; any other value gives 1. The result is at least 1 and at most MAX_EVERY, a cap
// no step between two dates of the years 0001-9999 reaches (in minutes, 9999 years are
// about 5.3e9), so every result that can be written down is exact.
inline constexpr long long MAX_EVERY = 10'000'000'000;
long long read_every(const Json& value);

// A monthly or yearly repeat as its rule reads it, with what the repeat leaves out taken
// from `due`: every `every` months (or years) counted from due's month (or year), at due's
// time of day, on day `day` (1-31, the month's last day when it has fewer; -1 is the last
// day), or on the `week`-th (1-4, -1 the last) weekday `weekday` (0 Monday .. 6 Sunday).
// A yearly repeat falls in `month` (1-12) and always on a day.
struct MonthRule {
    bool yearly = false;
    long long every = 1;
    int month = 1;   // yearly only
    int day = 1;     // 0 when by weekday
    int week = 0;    // 0 when by day
    int weekday = 0; // by weekday only
};

// The repeats' objects as the editor, the one-line reader and the command line write them.
Json monthly_repeat(long long every, int day);
Json monthly_weekday_repeat(long long every, int week, int weekday);
Json yearly_repeat(long long every, int month, int day);
// Sets (or with nullopt removes) a repeat's end, written last.
void set_repeat_until(Json& repeat, std::optional<LocalDateTime> until);

// The first due time at or after `due` that `repeat` gives when counted from `due` itself,
// at due's time of day: a weekly repeat moves it to the first listed weekday, a monthly or
// yearly one to the first day its rule names; any other repeat (or none) keeps it. What the
// program makes or edits goes through this, so that it never falls due on a day its repeat
// does not name; a hand-written file keeps its due as written.
LocalDateTime first_occurrence_from(const std::optional<Json>& repeat, LocalDateTime due);

struct Reminder {
    std::string id;
    std::string text;
    LocalDateTime due{};
    std::optional<Json> repeat;                // kept exactly as read or built; absent = once
    std::optional<LocalDateTime> snooze_until; // replaces due while present
    std::optional<LocalDateTime> done_at;      // present = done
    LocalDateTime created_at{};
    std::string priority = "normal";

    Reminder() = default;
    // A new reminder made in the program: fresh id, created now.
    Reminder(std::string text, LocalDateTime due, LocalDateTime now,
             std::optional<Json> repeat = std::nullopt);

    bool is_done() const { return done_at.has_value(); }
    bool is_recurring() const { return repeat.has_value() && !is_empty_value(*repeat); }
    LocalDateTime effective_due() const { return snooze_until ? *snooze_until : due; }
    bool is_due(LocalDateTime now) const { return !is_done() && effective_due() <= now; }

    // The repeat's "kind" when the repeat is an object holding a text kind.
    std::optional<std::string> repeat_kind() const;
    // The reading of "every" (see read_every); 1 without a repeat.
    long long every() const;
    // The listed weekdays that are integers from 0 to 6, in list order.
    std::vector<int> listed_weekdays() const;
    // A monthly or yearly repeat's rule (see MonthRule); nullopt for any other repeat.
    std::optional<MonthRule> month_rule() const;
    // The repeat's end ("until"), when it holds a readable date-time: no occurrence after it.
    std::optional<LocalDateTime> repeat_until() const;

    // "Una vez", "Cada dia", "Cada 3 dias", "Semanal (Lun, Mie)", "Cada semana", "Cada 30 min",
    // "Cada mes (día 1)", "Cada 3 meses (último día)", "Cada mes (primer lunes)",
    // "Cada año (3 mar)"; a repeat with an end adds " hasta 30/06/2027".
    std::string describe_repeat() const;
    // "Hecho", "Pospuesto", "Vencido" or "Pendiente", as lists show it at `now`.
    std::string status(LocalDateTime now) const;

    // The next due date-time strictly after `after`, or nullopt for a one-time reminder,
    // a kind other than daily, weekly, interval, monthly and yearly, a result past the
    // repeat's end or past the year 9999. While `due` is later than `after` it is the
    // result (monthly and yearly too, as daily and interval).
    std::optional<LocalDateTime> next_occurrence(LocalDateTime after) const;

    // The file form: exactly the keys id, text, due, repeat, snooze_until, done_at,
    // created_at, priority, in this order.
    Json to_dict() const;

    // Reads a record of the file; nullopt when it has no valid "due" or no text.
    // `now` fills a missing or invalid "created_at".
    static std::optional<Reminder> from_dict(const Json& raw, LocalDateTime now);
};

} // namespace wobblet
