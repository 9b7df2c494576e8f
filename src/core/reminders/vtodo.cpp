/*
 * Translates between a server's VTODO text and the pet's Reminder, and moves a repeating task on
 * to its next time. Reading finds the object's main task, then hands its time and rule to the
 * calendar reader inside a small made-up calendar, so that both follow the same rules. Writing
 * reads the server's object the same way, compares it field by field with the wanted reminder and
 * edits just what differs, which leaves foreign properties in place. The functions that use
 * libical and are open to callers take its mutex first; the helpers in the unnamed namespace
 * expect it to be held.
 */
#include "core/reminders/vtodo.h"

#include <algorithm>
#include <ctime>
#include <memory>

#include <libical/ical.h>

#include "core/base/local_zone.h"
#include "core/base/text.h"
#include "core/reminders/calendar.h"
#include "core/reminders/calendar_internal.h"

namespace wobblet {

using namespace std::chrono;

namespace {

constexpr const char* NOT_A_TASK = "La tarea del servidor no es un objeto iCalendar";
constexpr const char* UNTITLED = "(sin título)";
using calendar_detail::clean_text;
using calendar_detail::MAX_TEXT_BYTES;
constexpr const char* PRODID = "-//Wobblet//Recordatorios//ES";
// Occurrences walked to find a series' next time (EXDATEs skipped, a COUNT counted from the
// start): the rule comes from a server.
constexpr int MAX_SERIES_STEPS = 100000;

// Freeing a component frees its whole tree. A Component may therefore own a root or a detached
// clone, but not a child still attached to a parent, which would be freed twice.
struct IcalFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, IcalFree>;

void quiet_libical() {
    prepare_libical();
}

// For the libical functions ending in _r, whose buffer belongs to the caller: the text is copied,
// then the buffer released.
std::string owned_text(char* s) {
    if (!s)
        return {};
    std::string out(s);
    icalmemory_free_buffer(s);
    return out;
}

// The string libical returns here sits in its own temporary memory, so it is copied at once. A
// missing property and an empty one both give an empty text.
std::string prop_text(icalcomponent* c, icalproperty_kind kind) {
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    if (!p)
        return {};
    const char* s = icalproperty_get_value_as_string(p);
    return s ? s : "";
}

std::string line_of(icalproperty* p) {
    return owned_text(icalproperty_as_ical_string_r(p));
}

// The name is compared exactly, case included. The pointer returned still belongs to the
// component.
icalproperty* x_property(icalcomponent* c, const char* name) {
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY))
        if (const char* n = icalproperty_get_x_name(p); n && std::string_view(n) == name)
            return p;
    return nullptr;
}

std::string x_text(icalcomponent* c, const char* name) {
    icalproperty* p = x_property(c, name);
    const char* s = p ? icalproperty_get_x(p) : nullptr;
    return s ? s : "";
}

void remove_all(icalcomponent* c, icalproperty_kind kind) {
    // Starts again from the first property each round, because removing one disturbs libical's own
    // place in the list. Removing just detaches the property, so it has to be freed as well.
    while (icalproperty* p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

void set_x(icalcomponent* c, const char* name, const std::string& value) {
    if (icalproperty* old = x_property(c, name)) {
        icalcomponent_remove_property(c, old);
        icalproperty_free(old);
    }
    // An empty value means the property is to be absent: the old one is already gone at this point
    // and no new one is added.
    if (value.empty())
        return;
    icalproperty* p = icalproperty_new_x(value.c_str());
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(c, p);
}

// A UTC time of the file as local wall-clock time.
std::optional<LocalDateTime> local_of_utc(icaltimetype t) {
    // Null times and years outside 1 to 9999 give no value, which lets utc_prop_time's callers
    // fall back to another property.
    if (icaltime_is_null_time(t) || t.year < 1 || t.year > 9999)
        return std::nullopt;
    // Neither UTC nor tied to a zone, so the fields are taken as they stand. A leap second, 60,
    // becomes 59.
    if (!icaltime_is_utc(t) && !t.zone) {
        // A floating time is already local.
        return make_datetime(t.year, unsigned(t.month), unsigned(t.day), t.hour, t.minute,
                             std::min(t.second, 59));
    }
    return local_of_instant(
        icaltime_as_timet_with_zone(t, t.zone ? t.zone : icaltimezone_get_utc_timezone()));
}

icaltimetype utc_of_local(LocalDateTime t) {
    return icaltime_from_timet_with_zone(instant_of_local(t), 0, icaltimezone_get_utc_timezone());
}

std::optional<LocalDateTime> utc_prop_time(icalcomponent* c, icalproperty_kind kind) {
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    if (!p)
        return std::nullopt;
    icalvalue* v = icalproperty_get_value(p);
    if (!v)
        return std::nullopt;
    return local_of_utc(icalvalue_get_datetime(v));
}

std::optional<LocalDateTime> floor_s(std::optional<LocalDateTime> t) {
    if (!t)
        return t;
    // iCalendar times have whole seconds, so fractions are dropped before anything is compared;
    // otherwise a time written and read back would look changed.
    return floor<seconds>(*t);
}

// The one task of an object: its first VTODO that is not an exception of a series.
icalcomponent* task_of(icalcomponent* root) {
    // The parser gives an XROOT when the text holds several top-level components, so the calendars
    // are gathered from either shape. A VTODO outside a VCALENDAR is not looked at, so the task
    // returned has a calendar as its parent.
    std::vector<icalcomponent*> calendars;
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT)
        calendars.push_back(root);
    else if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT)
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            calendars.push_back(c);
    for (icalcomponent* cal : calendars)
        for (icalcomponent* t = icalcomponent_get_first_component(cal, ICAL_VTODO_COMPONENT); t;
             t = icalcomponent_get_next_component(cal, ICAL_VTODO_COMPONENT))
            if (!icalcomponent_get_first_property(t, ICAL_RECURRENCEID_PROPERTY))
                return t;
    return nullptr;
}

Component parse(std::string_view ics) {
    quiet_libical();
    // The parser takes a C string and would stop at a NUL, reading just the part before it; such
    // text is refused, as is one over the size limit.
    if (ics.size() > MAX_TASK_BYTES || ics.find('\0') != std::string_view::npos)
        throw CalendarError(NOT_A_TASK);
    Component root(icalparser_parse_string(std::string(ics).c_str()));
    if (!root)
        throw CalendarError(NOT_A_TASK);
    return root;
}

// The calendar's own reading of a task's time and rule: a small calendar holding the task's
// zones and one to-do with just that time (and the rule lines).
std::optional<CalendarEntry> calendar_reading(icalcomponent* calendar, const std::string& uid,
                                              const std::string& due_line, const std::string& rule_lines) {
    // The object's VTIMEZONEs are copied in so that a TZID on the DUE line finds its definition.
    // SUMMARY is a filler, since the callers use the entry's id, time and repeat and take the real
    // title from the task itself.
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Wobblet//ES\r\n";
    if (calendar)
        for (icalcomponent* z = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); z;
             z = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT))
            text += owned_text(icalcomponent_as_ical_string_r(z));
    // Folded lines of the UID stay whole: libical writes it again unfolded below.
    icalproperty* uid_prop = icalproperty_new_uid(uid.c_str());
    text += "BEGIN:VTODO\r\n" + line_of(uid_prop) + "SUMMARY:x\r\n" + due_line + rule_lines + "END:VTODO\r\n";
    icalproperty_free(uid_prop);
    text += "END:VCALENDAR\r\n";
    try {
        CalendarRead read = read_calendar(text, system_now(), CalendarSource::Import);
        // One to-do went in, so anything but one entry means that the time or rule was not
        // understood. That and a CalendarError both come out as no value, not as an exception.
        if (read.entries.size() != 1)
            return std::nullopt;
        return read.entries.front();
    } catch (const CalendarError&) {
        return std::nullopt;
    }
}

// The line that gives a task its time, as a DUE line, and seconds to add to it: DUE itself,
// else the first alarm at a fixed time or at a time from DTSTART.
std::optional<std::pair<std::string, seconds>> due_line_of(icalcomponent* task) {
    if (icalproperty* due = icalcomponent_get_first_property(task, ICAL_DUE_PROPERTY))
        return std::pair{line_of(due), seconds(0)};
    for (icalcomponent* alarm = icalcomponent_get_first_component(task, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(task, ICAL_VALARM_COMPONENT)) {
        icalproperty* trig = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (!trig)
            continue;
        icaltriggertype trigger = icalproperty_get_trigger(trig);
        // A trigger holds either a fixed time or a duration. A null time means a duration, which
        // needs a start to count from.
        if (!icaltime_is_null_time(trigger.time)) {
            const char* value = icalproperty_get_value_as_string(trig);
            if (value)
                return std::pair{std::string("DUE:") + value + "\r\n", seconds(0)};
            continue;
        }
        icalparameter* related = icalproperty_get_first_parameter(trig, ICAL_RELATED_PARAMETER);
        // An alarm counted from the task's end needs a DUE, and this loop runs just when there is
        // none.
        if (related && icalparameter_get_related(related) == ICAL_RELATED_END)
            continue;
        icalproperty* start = icalcomponent_get_first_property(task, ICAL_DTSTART_PROPERTY);
        if (!start)
            continue;
        std::string line = line_of(start);
        if (!line.starts_with("DTSTART"))
            continue;
        // Dropping the 7 letters of DTSTART keeps the parameters, so the zone survives:
        // "DTSTART;TZID=X:20300105T090000" becomes "DUE;TZID=X:20300105T090000". With a trigger of
        // -PT15M the second value is -900, and the reminder falls due at 08:45.
        return std::pair{"DUE" + line.substr(7), seconds(icaldurationtype_as_int(trigger.duration))};
    }
    return std::nullopt;
}

TaskRead read_component(icalcomponent* calendar, icalcomponent* task) {
    TaskRead out;
    out.uid = prop_text(task, ICAL_UID_PROPERTY);
    if (out.uid.size() > MAX_TEXT_BYTES)
        out.uid.resize(MAX_TEXT_BYTES);
    icalproperty* status_prop = icalcomponent_get_first_property(task, ICAL_STATUS_PROPERTY);
    icalproperty_status status = status_prop ? icalproperty_get_status(status_prop) : ICAL_STATUS_NONE;
    // From here on an early return hands back the uid without a reminder: cancelled, without a
    // time, or with a time the calendar reader does not accept.
    if (status == ICAL_STATUS_CANCELLED || out.uid.empty())
        return out;
    auto due_line = due_line_of(task);
    if (!due_line)
        return out;
    // Read once without the rules, so that a rule the reader cannot take does not cost the task
    // its time. The id comes from this reading, made with the real UID.
    auto bare = calendar_reading(calendar, out.uid, due_line->first, {});
    if (!bare)
        return out;

    Reminder r;
    r.id = bare->id;
    r.text = clean_text(prop_text(task, ICAL_SUMMARY_PROPERTY));
    if (r.text.empty())
        r.text = UNTITLED;
    // The seconds are the alarm's distance from DTSTART, and zero when the line was a DUE or a
    // fixed alarm time.
    r.due = floor<seconds>(bare->due + due_line->second);

    std::string rules;
    for (icalproperty_kind kind : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY})
        for (icalproperty* p = icalcomponent_get_first_property(task, kind); p;
             p = icalcomponent_get_next_property(task, kind))
            rules += line_of(p);
    if (!rules.empty()) {
        // The second reading serves the repeat alone; its altered UID does not reach the reminder,
        // whose id was set above.
        auto ruled = calendar_reading(calendar, out.uid + "\nrule", due_line->first, rules);
        // A repeat that would merely come near the server's rule is not taken over. The task then
        // reads as a single reminder and foreign_rule tells the caller that the server has more.
        if (ruled && ruled->repeat && !ruled->approximated)
            r.repeat = ruled->repeat;
        else
            out.foreign_rule = true;
    }

    icalproperty* percent = icalcomponent_get_first_property(task, ICAL_PERCENTCOMPLETE_PROPERTY);
    // Any one of the three signs is enough, since programs differ in which they set. That is why
    // set_done clears and rewrites them together.
    bool done = status == ICAL_STATUS_COMPLETED ||
                icalcomponent_get_first_property(task, ICAL_COMPLETED_PROPERTY) ||
                (percent && icalproperty_get_percentcomplete(percent) >= 100);
    if (done) {
        // A time that stays the same at every reading, so the merge sees no change.
        r.done_at = utc_prop_time(task, ICAL_COMPLETED_PROPERTY);
        if (!r.done_at)
            r.done_at = utc_prop_time(task, ICAL_LASTMODIFIED_PROPERTY);
        if (!r.done_at)
            r.done_at = utc_prop_time(task, ICAL_DTSTAMP_PROPERTY);
        if (!r.done_at)
            r.done_at = r.due;
    }
    auto created = utc_prop_time(task, ICAL_CREATED_PROPERTY);
    if (!created)
        created = utc_prop_time(task, ICAL_DTSTAMP_PROPERTY);
    // CREATED, else DTSTAMP, else the due time: a value taken from the object and not from the
    // clock, so an unchanged object reads the same twice.
    r.created_at = created.value_or(r.due);
    if (auto snooze = parse_iso(x_text(task, SNOOZE_PROPERTY), Zones::Refuse))
        r.snooze_until = floor<seconds>(*snooze);
    std::string priority = clean_text(x_text(task, PRIORITY_PROPERTY));
    if (!priority.empty())
        r.priority = priority;
    // Brought to the common form here, so write_task can compare fields with plain equality.
    out.reminder = task_form(std::move(r));
    return out;
}

// The calendar's own writing of a due time and repeat: its DTSTART as a DUE line, its RRULE,
// and its zone.
struct Written {
    std::string due_line;
    Component rule; // an RRULE property's holder, or none
    Component zone; // a VTIMEZONE, or none
    std::string zone_id;
};

Written calendar_writing(const Reminder& reminder, LocalDateTime now) {
    // Works on a copy without its done and snooze times, so the event written depends on neither.
    Reminder pending = reminder;
    pending.done_at.reset();
    pending.snooze_until.reset();
    Written out;
    Component cal(icalparser_parse_string(write_calendar({pending}, now).c_str()));
    if (!cal)
        throw CalendarError(NOT_A_TASK);
    if (icalcomponent* zone = icalcomponent_get_first_component(cal.get(), ICAL_VTIMEZONE_COMPONENT)) {
        out.zone_id = prop_text(zone, ICAL_TZID_PROPERTY);
        // Cloned because cal, with the tree the zone belongs to, is freed when this function
        // returns. The rule below is cloned for the same reason.
        out.zone.reset(icalcomponent_new_clone(zone));
    }
    icalcomponent* event = icalcomponent_get_first_component(cal.get(), ICAL_VEVENT_COMPONENT);
    if (!event)
        throw CalendarError(NOT_A_TASK);
    std::string start = line_of(icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY));
    // The same 7-letter swap as in due_line_of: the DTSTART of the event, zone parameter included,
    // turns into the task's DUE.
    out.due_line = "DUE" + start.substr(7);
    if (icalproperty* rrule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)) {
        // The to-do is a mere container: it owns the cloned RRULE, so the rule is freed with
        // Written. set_rule clones it once more into the real task.
        out.rule.reset(icalcomponent_new(ICAL_VTODO_COMPONENT));
        icalcomponent_add_property(out.rule.get(), icalproperty_new_clone(rrule));
    }
    return out;
}

icalproperty* property_of_line(const std::string& line) {
    std::string text = line;
    // line_of ends its text with a line break, which is no part of the property to be parsed.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return icalproperty_new_from_string(text.c_str());
}

void set_due(icalcomponent* calendar, icalcomponent* task, const Written& written) {
    remove_all(task, ICAL_DUE_PROPERTY);
    if (icalproperty* due = property_of_line(written.due_line))
        icalcomponent_add_property(task, due);
    if (written.zone && calendar) {
        bool present = false;
        for (icalcomponent* z = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); z;
             z = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT))
            present = present || prop_text(z, ICAL_TZID_PROPERTY) == written.zone_id;
        // A zone with the same TZID already in the object is kept as the server wrote it; a second
        // definition of that name would make the reference ambiguous.
        if (!present)
            icalcomponent_add_component(calendar, icalcomponent_new_clone(written.zone.get()));
    }
}

void set_rule(icalcomponent* task, const Written& written) {
    // RDATE and EXDATE go with the rule, because extra and skipped days of the old series mean
    // nothing in the new one. With no rule in written, the task is left as a single one.
    remove_all(task, ICAL_RRULE_PROPERTY);
    remove_all(task, ICAL_RDATE_PROPERTY);
    remove_all(task, ICAL_EXDATE_PROPERTY);
    if (written.rule)
        if (icalproperty* rrule = icalcomponent_get_first_property(written.rule.get(), ICAL_RRULE_PROPERTY))
            icalcomponent_add_property(task, icalproperty_new_clone(rrule));
}

void set_done(icalcomponent* task, const std::optional<LocalDateTime>& done_at) {
    // All three are cleared even when the task is reopened; a COMPLETED or a 100 percent left
    // behind would make read_component call it done again.
    remove_all(task, ICAL_STATUS_PROPERTY);
    remove_all(task, ICAL_COMPLETED_PROPERTY);
    remove_all(task, ICAL_PERCENTCOMPLETE_PROPERTY);
    if (done_at) {
        icalcomponent_add_property(task, icalproperty_new_status(ICAL_STATUS_COMPLETED));
        icalcomponent_add_property(task, icalproperty_new_completed(utc_of_local(*done_at)));
        icalcomponent_add_property(task, icalproperty_new_percentcomplete(100));
    } else {
        icalcomponent_add_property(task, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    }
}

void set_utc(icalcomponent* task, icalproperty_kind kind, LocalDateTime t) {
    remove_all(task, kind);
    icalproperty* p = icalproperty_new(kind);
    icalproperty_set_value(p, icalvalue_new_datetime(utc_of_local(t)));
    icalcomponent_add_property(task, p);
}

std::optional<Json> repeat_form(const std::optional<Json>& repeat) {
    // A missing repeat and an empty one mean the same, so both become no value and do not count as
    // a change.
    if (!repeat || is_empty_value(*repeat))
        return std::nullopt;
    return repeat;
}

std::time_t timet_of(const icaltimetype& t) {
    return icaltime_as_timet_with_zone(t, t.zone ? t.zone : icaltimezone_get_utc_timezone());
}

// `instant` as a time of the same kind as `like`: date, floating, UTC or in its zone.
icaltimetype moved_like(const icaltimetype& like, std::time_t instant) {
    // Converts the instant back in the zone of `like`. A floating time has no zone, so it passes
    // through UTC here and through UTC in timet_of, and its clock time comes out unchanged.
    icaltimetype out = icaltime_from_timet_with_zone(instant, like.is_date,
                                                     like.zone ? like.zone : icaltimezone_get_utc_timezone());
    out.zone = like.zone; // floating stays floating, a zone its zone
    return out;
}

void set_time(icalproperty* p, const icaltimetype& t) {
    // A date goes in as a DATE value, without a clock time, so an all-day task stays all-day.
    icalproperty_set_value(p, t.is_date ? icalvalue_new_date(t) : icalvalue_new_datetime(t));
}

} // namespace

// Finds the first occurrence due after both the present due time and done_at and rewrites the
// object to start there. Three outcomes: Moved with the new text, Ended when no occurrence is
// left, and otherwise the SeriesStep as first built, when the object or its rule could not be
// worked out.
SeriesStep next_in_series(std::string_view server, LocalDateTime done_at, LocalDateTime now) {
    namespace cd = calendar_detail;
    // Taken before root is declared, so on each return the tree and the rule iterator are freed
    // while the mutex is still held.
    std::lock_guard lock(cd::libical_mutex());
    SeriesStep out;
    Component root;
    try {
        root = parse(server);
    } catch (const CalendarError&) {
        return out;
    }
    icalcomponent* task = task_of(root.get());
    if (!task)
        return out;
    // The calendar's reading of a time, with the object's own zones.
    const CalendarLimits limits;
    const auto clock = [] { return std::chrono::steady_clock::now(); };
    // Filled by position, so the order has to match the fields of Scanner. The task's parent is
    // passed for its VTIMEZONEs.
    cd::Scanner scan{now,
                     cd::timet_of_local(now),
                     CalendarSource::Import,
                     limits,
                     clock,
                     nullptr,
                     clock() + limits.read_time,
                     icalcomponent_get_parent(task),
                     {},
                     {},
                     {},
                     {}};
    icalproperty* start_prop = icalcomponent_get_first_property(task, ICAL_DTSTART_PROPERTY);
    icalproperty* due_prop = icalcomponent_get_first_property(task, ICAL_DUE_PROPERTY);
    // The rule counts from DTSTART; a task with DUE alone has its series counted from that.
    icalproperty* anchor_prop = start_prop ? start_prop : due_prop;
    if (!anchor_prop)
        return out;
    const icaltimetype start = scan.time_of(anchor_prop);
    const icaltimetype due = due_prop ? scan.time_of(due_prop) : start;
    const auto start_local = cd::local_of(start);
    const auto due_local = cd::local_of(due);
    if (!start_local || !due_local)
        return out;
    // Each occurrence is due as far after its start as the task is now.
    const auto lead = *due_local - *start_local;
    // Done late, the task skips the times already past; done early, it still moves beyond its
    // present due time. A daily task due on the 3rd at 09:00 and done on the 5th at 10:00 goes on
    // to the 6th.
    const LocalDateTime after = std::max(*due_local, done_at);

    std::vector<LocalDateTime> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(task, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(task, ICAL_EXDATE_PROPERTY))
        if (auto at = cd::local_of(scan.time_of(p)))
            excluded.push_back(*at);
    // EXDATEs name starts, not due times, so the occurrence is compared without lead.
    const auto is_excluded = [&](LocalDateTime at) {
        return std::find(excluded.begin(), excluded.end(), at) != excluded.end();
    };
    // The first time of the set after `after`: from the rule, and from RDATEs.
    std::optional<icaltimetype> next;
    std::optional<LocalDateTime> next_local;
    int passed = 0; // the rule's occurrences before `next`, for its COUNT
    icalproperty* rrule = icalcomponent_get_first_property(task, ICAL_RRULE_PROPERTY);
    if (rrule) {
        const icalrecurrencetype rule = icalproperty_get_rrule(rrule);
        // A rule one step of libical could spend centuries on is left as the server has it.
        if (!cd::walkable_rule(rule, start))
            return out;
        cd::RecurIterator it(icalrecur_iterator_new(rule, start));
        if (!it)
            return out;
        // Lead is taken off because the rule yields starts while `after` is a due time. The 26
        // hours leave room before the wanted start, so the walk meets it from the front. With a
        // COUNT there is no jump: the occurrences passed have to be counted from the first.
        if (rule.count == 0 && after - lead - hours(26) > *start_local) {
            // No COUNT to keep: jump close to the time wanted instead of walking from a start
            // years back.
            icaltimetype jump = cd::ical_of_local(after - lead - hours(26), start.zone, start.is_date);
            if (!start.is_date)
                jump.zone = start.zone;
            icalrecur_iterator_set_start(it.get(), jump);
        }
        // Set when the loop has an answer, be it a next time or the rule's end. Left false, the
        // walk ran out of steps or time, and the function gives up instead of reporting a series
        // as ended.
        bool found = false;
        const auto rule_deadline = clock() + limits.rule_time;
        for (int step = 0; step < MAX_SERIES_STEPS && !found && clock() < rule_deadline; ++step) {
            icaltimetype occurrence = icalrecur_iterator_next(it.get());
            if (icaltime_is_null_time(occurrence)) {
                found = true; // the rule's end
                break;
            }
            occurrence.zone = start.zone;
            occurrence.is_date = start.is_date;
            auto at = cd::local_of(occurrence);
            if (!at)
                return out;
            // An occurrence that is excluded falls through and is counted in passed, since EXDATE
            // does not give a COUNT its turn back.
            if (*at + lead > after && !is_excluded(*at)) {
                next = occurrence;
                next_local = *at;
                found = true;
                break;
            }
            ++passed;
        }
        if (!found)
            return out;
    }
    // Kept in a vector because some are removed further down, which must not happen while libical
    // is walking the same list.
    std::vector<icalproperty*> rdates;
    for (icalproperty* p = icalcomponent_get_first_property(task, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(task, ICAL_RDATE_PROPERTY)) {
        rdates.push_back(p);
        const icaltimetype t = scan.time_of(p);
        auto at = cd::local_of(t);
        // An RDATE wins just when it comes before the rule's next time; on a tie the rule's
        // occurrence stays.
        if (at && *at + lead > after && !is_excluded(*at) && (!next_local || *at < *next_local)) {
            next = t;
            next_local = *at;
        }
    }
    // The rule has run out, or there was none, and no RDATE lies ahead. The object is not
    // rewritten.
    if (!next) {
        out.kind = SeriesStep::Ended;
        return out;
    }

    const std::time_t next_t = timet_of(*next);
    if (start_prop)
        set_time(start_prop, moved_like(start, next_t));
    // Keeps the distance between start and due in seconds: starting at 08:00 and due at 09:00, the
    // new DUE is 3600 seconds after the new start.
    if (due_prop)
        set_time(due_prop, moved_like(due, next_t + (timet_of(due) - timet_of(start))));
    // Extra dates up to the new start are used up, the chosen one included, since it is now the
    // start itself. Later ones stay for the steps to come.
    for (icalproperty* p : rdates)
        if (auto at = cd::local_of(scan.time_of(p)); at && *at <= *next_local) {
            icalcomponent_remove_property(task, p);
            icalproperty_free(p);
        }
    if (rrule) {
        icalrecurrencetype rule = icalproperty_get_rrule(rrule);
        if (rule.count > 0) {
            // COUNT runs from DTSTART, which has moved. A daily COUNT=5 from the 1st, done on the
            // 3rd after its hour, has 3 passed and goes on from the 4th with COUNT=2. When the
            // rule is spent and an RDATE supplies the next time, 5 - 5 would give 0, which libical
            // takes as no COUNT at all; hence the lower bound of 1.
            rule.count = std::max(1, rule.count - passed);
            icalproperty_set_rrule(rrule, rule);
        }
    }
    set_utc(task, ICAL_DTSTAMP_PROPERTY, now);
    set_utc(task, ICAL_LASTMODIFIED_PROPERTY, now);
    out.kind = SeriesStep::Moved;
    out.ics = owned_text(icalcomponent_as_ical_string_r(root.get()));
    return out;
}

// The form in which reminders are compared: whole seconds, and no value for an empty repeat. It
// can be applied twice without further effect.
Reminder task_form(Reminder r) {
    r.due = floor<seconds>(r.due);
    r.snooze_until = floor_s(r.snooze_until);
    r.done_at = floor_s(r.done_at);
    r.created_at = floor<seconds>(r.created_at);
    r.repeat = repeat_form(r.repeat);
    return r;
}

// Leaves the id out, and evens out both sides itself, so callers need not pass them through
// task_form first.
bool same_task_fields(const Reminder& a, const Reminder& b) {
    return a.text == b.text && floor<seconds>(a.due) == floor<seconds>(b.due) &&
           repeat_form(a.repeat) == repeat_form(b.repeat) &&
           floor_s(a.snooze_until) == floor_s(b.snooze_until) && floor_s(a.done_at) == floor_s(b.done_at) &&
           floor<seconds>(a.created_at) == floor<seconds>(b.created_at) && a.priority == b.priority;
}

// Each entry point holds libical while it works: a calendar may be read on another thread.
TaskRead read_task(std::string_view ics) {
    std::lock_guard lock(calendar_detail::libical_mutex());
    Component root = parse(ics);
    icalcomponent* task = task_of(root.get());
    // Valid iCalendar without a main task gives an empty TaskRead, whereas text that does not
    // parse throws from parse.
    if (!task)
        return {};
    return read_component(icalcomponent_get_parent(task), task);
}

std::string reminder_id_for_uid(std::string_view uid) {
    std::lock_guard lock(calendar_detail::libical_mutex());
    // Any valid time would do, as just the id is used. Going through calendar_reading gives the
    // same id that read_component gives a task with this UID.
    auto reading = calendar_reading(nullptr, std::string(uid), "DUE:20000101T000000\r\n", {});
    return reading ? reading->id : std::string();
}

std::string uid_for_reminder(const Reminder& reminder) {
    return reminder.id + OWN_UID_SUFFIX;
}

std::string write_task(const std::optional<std::string>& server, const Reminder& wanted_in,
                       LocalDateTime now) {
    std::lock_guard lock(calendar_detail::libical_mutex());
    quiet_libical();
    // Fractions of a second go before the comparison with the server's side, which would otherwise
    // differ each time.
    const Reminder wanted = task_form(wanted_in);
    Component root;
    icalcomponent* task = nullptr;
    std::optional<Reminder> theirs;
    if (server) {
        root = parse(*server);
        task = task_of(root.get());
        if (!task)
            throw CalendarError(NOT_A_TASK);
        // Empty for a server task that cannot be read as a reminder, such as one without a time.
        // It then counts as fresh below: the fields are set from the reminder, on top of the
        // server's object.
        theirs = read_component(icalcomponent_get_parent(task), task).reminder;
    } else {
        root.reset(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
        icalcomponent_add_property(root.get(), icalproperty_new_prodid(PRODID));
        icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
        task = icalcomponent_new(ICAL_VTODO_COMPONENT);
        // Properties and components handed to an add function belong to the tree from then on, so
        // root alone has to be freed.
        icalcomponent_add_property(task, icalproperty_new_uid(uid_for_reminder(wanted).c_str()));
        icalcomponent_add_component(root.get(), task);
    }
    icalcomponent* calendar = icalcomponent_get_parent(task);
    const bool fresh = !theirs;
    bool changed = fresh;

    // A server task without a title reads as the placeholder, so an unchanged reminder compares
    // equal and the placeholder is not sent to the server.
    if (fresh || theirs->text != wanted.text) {
        remove_all(task, ICAL_SUMMARY_PROPERTY);
        icalcomponent_add_property(task, icalproperty_new_summary(wanted.text.c_str()));
        changed = true;
    }
    const bool due_changed = fresh || theirs->due != wanted.due;
    // A rule the pet could not take over reads as no repeat; when the reminder has none either,
    // the two are equal and the server's rule stays. A fresh task without a repeat skips set_rule
    // as well.
    const bool repeat_changed = fresh ? wanted.repeat.has_value() : theirs->repeat != wanted.repeat;
    if (due_changed || repeat_changed) {
        Written written = calendar_writing(wanted, now);
        if (due_changed) {
            // The start moves with the due time, so it never falls after it.
            icalproperty* start = icalcomponent_get_first_property(task, ICAL_DTSTART_PROPERTY);
            if (start && !fresh) {
                icaltimetype s = icalproperty_get_dtstart(start);
                // Shifts by the same span as the due time: due moved from 09:00 to 11:30 is 9000
                // seconds, so a start at 08:00 goes to 10:30. A fresh task has no earlier due time
                // to measure from.
                icaltime_adjust(&s, 0, 0, 0, int(duration_cast<seconds>(wanted.due - theirs->due).count()));
                icalproperty_set_dtstart(start, s);
            }
            set_due(calendar, task, written);
        }
        if (repeat_changed)
            set_rule(task, written);
        changed = true;
    }
    if (fresh || theirs->done_at != wanted.done_at) {
        set_done(task, wanted.done_at);
        changed = true;
    }
    if (fresh || theirs->created_at != wanted.created_at) {
        set_utc(task, ICAL_CREATED_PROPERTY, wanted.created_at);
        changed = true;
    }
    if (fresh || theirs->snooze_until != wanted.snooze_until) {
        set_x(task, SNOOZE_PROPERTY, wanted.snooze_until ? to_iso(*wanted.snooze_until) : std::string());
        changed = true;
    }
    if (fresh || theirs->priority != wanted.priority) {
        // "normal" is stored as no property at all, which keeps the pet's own properties out of
        // tasks that do not need them.
        set_x(task, PRIORITY_PROPERTY, wanted.priority == "normal" ? std::string() : wanted.priority);
        changed = true;
    }
    // With nothing changed the time stamps stay as well, so a write without edits does not look
    // like a new version of the task.
    if (changed) {
        set_utc(task, ICAL_DTSTAMP_PROPERTY, now);
        set_utc(task, ICAL_LASTMODIFIED_PROPERTY, now);
    }
    return owned_text(icalcomponent_as_ical_string_r(root.get()));
}

} // namespace wobblet
