#pragma once
// A task of a CalDAV task list (one iCalendar object holding a VTODO) as a reminder, and a
// reminder written into a task. Writing edits the task it is given: every property and
// component the pet does not own (DESCRIPTION, CATEGORIES, other apps' alarms, RELATED-TO,
// X- properties) stays as the other client wrote it.
//
// SUMMARY is the text, DUE the due time (an alarm's time when there is no DUE), RRULE the
// repeat (through the calendar's own reading and writing of rules), STATUS:COMPLETED with
// COMPLETED the completion, CREATED the creation; the snooze and the priority travel as
// X-WOBBLET- properties.

#include <optional>
#include <string>
#include <string_view>

#include "core/base/time.h"
#include "core/reminders/reminders.h"

namespace wobblet {

inline constexpr const char* OWN_UID_SUFFIX = "@wobblet";
inline constexpr const char* SNOOZE_PROPERTY = "X-WOBBLET-SNOOZE-UNTIL";
inline constexpr const char* PRIORITY_PROPERTY = "X-WOBBLET-PRIORITY";
// A task's text is bounded like the calendar's, and so is the object it comes in.
inline constexpr std::size_t MAX_TASK_BYTES = 256 * 1024;

struct TaskRead {
    std::string uid;
    // Absent when the object holds no task the pet keeps: no VTODO, no time to remind at,
    // or cancelled.
    std::optional<Reminder> reminder;
    // The task repeats by a rule the pet cannot hold: it is kept as its current due time,
    // and completing it moves the task to the rule's next time instead of ending it.
    bool foreign_rule = false;
};

// Reads one calendar object. Throws CalendarError when the text is no iCalendar object
// (or is larger than MAX_TASK_BYTES).
TaskRead read_task(std::string_view ics);

// The reminder id a task's UID gives: "<id>@wobblet" is ours and gives the id back; any other
// UID a stable id, the one the calendar import gives it.
std::string reminder_id_for_uid(std::string_view uid);
// The UID the pet gives a reminder it sends.
std::string uid_for_reminder(const Reminder& reminder);

// The object with the reminder written in. With `server` (the task as the server holds it),
// only what differs from that task's own reading is changed and the rest is kept exactly;
// without it, a new object. `now` stamps the change. Throws CalendarError when `server` is
// not a task.
std::string write_task(const std::optional<std::string>& server, const Reminder& reminder, LocalDateTime now);

// A task whose rule the pet cannot hold, completed here at `done_at`: its series moves on
// instead of ending. Moved: the object with DTSTART and DUE at the rule's first time after both
// the current due time and `done_at` (in their own zones), the RDATEs passed dropped and a
// COUNT lessened by the times passed; the rule itself and everything else as it was. Ended:
// the series has no later time, so the task itself is done. Unknown: the text is no such task,
// or the walk to the next time went beyond its bound.
struct SeriesStep {
    enum Kind { Moved, Ended, Unknown } kind = Unknown;
    std::string ics;
};
SeriesStep next_in_series(std::string_view server, LocalDateTime done_at, LocalDateTime now);

// Whether two reminders agree on everything a task holds, to the second.
bool same_task_fields(const Reminder& a, const Reminder& b);

// The reminder as a task holds it: times to the second, no repeat when empty.
Reminder task_form(Reminder reminder);

} // namespace wobblet
