#pragma once
// iCalendar (RFC 5545) files as reminders, read and written with libical: importing a
// calendar, exporting the pending reminders, and keeping a watched calendar file in step.
//
// Reminders made from a calendar carry no mark of their own in reminders.json: their id is
// a digest of where they come from (the file kind, the event's UID and RECURRENCE-ID), so a
// second import finds them again and reminders made by hand are never taken for them.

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

// Reads an iCalendar text. Throws CalendarError when it is not one: no VCALENDAR, or a file
// that does not end where a calendar ends (a half-written one).
CalendarRead read_calendar(std::string_view text, LocalDateTime now, CalendarSource source);

// Brings the calendar's reminders into items: new ones appended, known ones updated (one the
// user snoozed, completed or has not answered yet stays so while its event is unchanged),
// cancelled ones removed, and with remove_missing the source's reminders whose event left
// the file removed. Reminders of other origins are never touched.
CalendarSummary merge_calendar(std::vector<Reminder>& items, const CalendarRead& read, LocalDateTime now,
                               CalendarSource source, bool remove_missing);

// read_calendar and merge_calendar on the store, saved when something changed. Throws
// CalendarError (nothing changed) or the store's save error (the change stays in items).
CalendarSummary import_calendar(ReminderStore& store, std::string_view text, LocalDateTime now,
                                CalendarSource source = CalendarSource::Import);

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

// The file's text for import; CalendarError with a Spanish message when it cannot be read.
std::string read_calendar_file(const fs::path& path);

} // namespace wobblet
