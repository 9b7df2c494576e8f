#pragma once
// iCalendar (RFC 5545) files as reminders, read and written with libical: importing a
// calendar, exporting the pending reminders, and keeping a watched calendar file in step.
//
// Reminders made from a calendar carry no mark of their own in reminders.json: their id is
// a digest of where they come from (the file kind, the event's UID and RECURRENCE-ID), so a
// second import finds them again and reminders made by hand are never taken for them.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/time.h"
#include "core/reminders/reminder_store.h"
#include "core/reminders/reminders.h"

namespace wobblet {

// A calendar that cannot be used; what() is the user's message (Spanish).
class CalendarError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A calendar file that cannot be read at all (missing, no access, not a regular file).
class CalendarFileUnreadable : public CalendarError {
public:
    using CalendarError::CalendarError;
};

// Where calendar events come from: a file the user imports, or the watched calendar file.
// Each has its own ids, so the watched file's events can be removed with the file.
enum class CalendarSource { Import, Watched };

// One reminder an event or to-do asks for.
struct CalendarEntry {
    std::string id;
    std::string text;
    LocalDateTime due{};        // the first due time at or after now (or the past due of a pending one)
    std::optional<Json> repeat; // one of our kinds, when the rule is exactly that
    LocalDateTime anchor{};     // a repeat's first due time: every later one follows from it
    std::optional<LocalDateTime> previous_due; // a rule we cannot hold: its latest due before now
    bool approximated = false;                 // a rule we cannot hold: only its next occurrence
};

struct CalendarRead {
    std::vector<CalendarEntry> entries;
    std::vector<std::string> past_ids;      // wholly past: a reminder made from it stays as it is
    std::vector<std::string> cancelled_ids; // cancelled: a reminder made from it goes
    std::vector<std::string> completed_ids; // completed to-dos: a reminder made from it is done
    int skipped = 0;                        // cancelled, past, completed or without a usable time
};

struct CalendarSummary {
    int imported = 0; // reminders made or updated
    int updated = 0;  // of those, the ones that were there already
    int skipped = 0;
    int approximated = 0; // rules we cannot hold, imported as their next occurrence
    int removed = 0;      // reminders whose event left the calendar or was cancelled
    bool changed = false; // whether the reminders changed at all

    // "Importados 12 recordatorios (3 actualizados, 2 omitidos)", and a line on the rules
    // that became one-time reminders.
    std::string text() const;
};

// What a calendar file may be and what reading it may cost. A calendar past one of the sizes
// is refused whole, before libical reads any of it, with a message that names the limit; a
// rule past its share of work is left out (counted among the skipped); a reading past its
// time is given up and changes nothing. No calendar a person keeps comes near them.
struct CalendarLimits {
    std::size_t max_bytes = 64 * 1024 * 1024;
    int max_nesting = 10;                 // components open inside one another
    std::size_t max_components = 200'000; // BEGIN lines of any kind
    std::size_t max_reminders = 10'000;   // reminders one calendar may bring
    int max_rule_steps = 10'000;          // occurrences looked at to find one rule's next one
    std::chrono::milliseconds rule_time{250};
    std::chrono::milliseconds read_time{20'000};
};

// The clock a reading's time runs on (a steady one; tests give their own), and a flag that
// another thread sets to stop it: the reading then throws CalendarError.
struct CalendarWork {
    std::function<std::chrono::steady_clock::time_point()> clock;
    const std::atomic<bool>* cancelled = nullptr;
};

// Reads an iCalendar text. Throws CalendarError when it is not one (no VCALENDAR, an END
// that closes nothing, a file that does not end where a calendar ends: a half-written one,
// or nothing in it libical can read), when it is past the limits, and when it takes longer
// than they allow. libical's own messages never reach the terminal.
CalendarRead read_calendar(std::string_view text, LocalDateTime now, CalendarSource source,
                           const CalendarLimits& limits = {}, const CalendarWork& work = {});

// Brings the calendar's reminders into items: new ones appended, known ones updated (one the
// user snoozed, completed or has not answered yet stays so while its event is unchanged),
// cancelled ones removed, and with remove_missing the source's reminders whose event left
// the file removed. Reminders of other origins are never touched.
CalendarSummary merge_calendar(std::vector<Reminder>& items, const CalendarRead& read, LocalDateTime now,
                               CalendarSource source, bool remove_missing);

// read_calendar and merge_calendar on the store, saved when something changed. Throws
// CalendarError (nothing changed) or the store's save error (the change stays in items).
CalendarSummary import_calendar(ReminderStore& store, std::string_view text, LocalDateTime now,
                                CalendarSource source = CalendarSource::Import,
                                const CalendarLimits& limits = {}, const CalendarWork& work = {});

// The pending reminders as an iCalendar text: one VEVENT each with a display alarm at its
// start, its repeat as an RRULE, UID "<id>@wobblet", times in the system's zone (with its
// VTIMEZONE) or floating when the zone has no name libical knows.
std::string write_calendar(const std::vector<Reminder>& items, LocalDateTime now);

// libical set up for this program, once, before its first use: errors reported, never fatal
// (it would abort); on Windows its zone data from zoneinfo\ beside the program, since libical
// itself looks for it only above the program's folder.
void prepare_libical();

// The system's zone name (Linux: TZ, /etc/localtime, /etc/timezone; Windows: the IANA name of
// the system's zone) when libical knows it and its rules agree with the local time; empty
// otherwise.
std::string system_zone_name();

// The file's text for import; CalendarFileUnreadable when it cannot be read, CalendarError
// when it is larger than the limits allow (then no more than that is read); Spanish messages.
std::string read_calendar_file(const fs::path& path, const CalendarLimits& limits = {});

} // namespace wobblet
