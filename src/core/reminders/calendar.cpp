// Reading an iCalendar text into entries: events and to-dos, their alarms, their rules and
// the instances moved or cancelled on their own.
#include "core/reminders/calendar.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "core/base/crypto.h"
#include "core/base/text.h"
#include "core/reminders/calendar_internal.h"

namespace wobblet {

using namespace std::chrono;

namespace calendar_detail {

namespace {

constexpr const char* NOT_A_CALENDAR = "El archivo no es un calendario iCalendar (.ics) o está incompleto";
constexpr const char* UNTITLED = "(sin título)";
// A bubble shows a few lines; a summary longer than this is cut (at a character boundary).
constexpr std::size_t MAX_TEXT_BYTES = 1000;
// Occurrences looked at to find a rule's next one; a rule that gives none within them
// counts as past.
constexpr int MAX_RECURRENCE_STEPS = 10000;
constexpr hours ALL_DAY_TIME{9};

// Valid UTF-8 with U+FFFD for every byte that is not, trimmed, cut to MAX_TEXT_BYTES.
std::string clean_text(std::string_view raw) {
    std::string out;
    out.reserve(std::min(raw.size(), MAX_TEXT_BYTES + 3));
    while (!raw.empty() && out.size() < MAX_TEXT_BYTES) {
        std::size_t len = utf8_char_length(raw);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            raw.remove_prefix(1);
            continue;
        }
        char c = raw[0];
        if (len == 1 && static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
            out += ' ';
        else
            out.append(raw.substr(0, len));
        raw.remove_prefix(len);
    }
    if (!raw.empty())
        out += "…";
    return std::string(trim_blanks(out));
}

} // namespace

std::string source_prefix(CalendarSource source) {
    return sha1_hex(source == CalendarSource::Import ? "wobblet calendar import" : "wobblet calendar file")
        .substr(0, 12);
}

// A property's time with its zone: UTC as written, TZID from the calendar's VTIMEZONE
// or the system's zones, otherwise floating.
icaltimetype Scanner::time_of(icalproperty* prop) {
    icalvalue* value = icalproperty_get_value(prop);
    if (!value)
        return icaltime_null_time();
    icalvalue_kind kind = icalvalue_isa(value);
    icaltimetype t;
    if (kind == ICAL_DATETIME_VALUE || kind == ICAL_DATE_VALUE || kind == ICAL_DATETIMEDATE_VALUE)
        t = icalvalue_get_datetime(value);
    else if (kind == ICAL_PERIOD_VALUE)
        t = icalvalue_get_period(value).start;
    else if (kind == ICAL_DATETIMEPERIOD_VALUE)
        t = icalvalue_get_datetimeperiod(value).time;
    else
        return icaltime_null_time();
    if (icaltime_is_utc(t))
        return t;
    t.zone = nullptr;
    if (t.is_date)
        return t;
    if (icalparameter* param = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER)) {
        const char* tzid = icalparameter_get_tzid(param);
        icaltimezone* zone = nullptr;
        if (tzid && *tzid) {
            zone = icalcomponent_get_timezone(calendar, tzid);
            if (!zone)
                zone = icaltimezone_get_builtin_timezone(tzid);
            if (!zone)
                zone = icaltimezone_get_builtin_timezone_from_tzid(tzid);
        }
        if (zone)
            t.zone = zone;
    }
    return t;
}

std::optional<LocalDateTime> Scanner::local_time_of(icalcomponent* c, icalproperty_kind kind) {
    icalproperty* prop = icalcomponent_get_first_property(c, kind);
    return prop ? local_of(time_of(prop)) : std::nullopt;
}

std::string Scanner::id_for(const std::string& uid, const std::string& rid) const {
    // Our own export: the UID names the reminder.
    static constexpr std::string_view own = "@wobblet";
    if (rid.empty() && uid.size() == 32 + own.size() && uid.ends_with(own) &&
        std::all_of(uid.begin(), uid.begin() + 32,
                    [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return uid.substr(0, 32);
    std::string key = uid;
    key += '\0';
    key += rid;
    return source_prefix(source) + sha1_hex(key).substr(0, 20);
}

std::string Scanner::text_prop(icalcomponent* c, icalproperty_kind kind) {
    icalproperty* prop = icalcomponent_get_first_property(c, kind);
    if (!prop)
        return {};
    icalvalue* value = icalproperty_get_value(prop);
    if (!value)
        return {};
    const char* s = nullptr;
    switch (icalvalue_isa(value)) {
    case ICAL_TEXT_VALUE:
        s = icalvalue_get_text(value);
        break;
    default:
        return owned_text(icalvalue_as_ical_string_r(value));
    }
    return s ? s : "";
}

std::string Scanner::raw_of(icalproperty* prop) {
    return prop ? owned_text(icalproperty_as_ical_string_r(prop)) : std::string();
}

void Scanner::first_pass(icalcomponent* c) {
    icalproperty* rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
    if (!rid)
        return;
    // Kept as the instance's local start; the series adds its alarm's offset.
    if (auto t = local_of(time_of(rid)))
        overridden[clean_text(text_prop(c, ICAL_UID_PROPERTY))].insert(*t);
}

void Scanner::skip_past(const std::string& id) {
    out.past_ids.push_back(id);
    ++out.skipped;
}

void Scanner::read_component(icalcomponent* c) {
    bool todo = icalcomponent_isa(c) == ICAL_VTODO_COMPONENT;
    std::string uid = clean_text(text_prop(c, ICAL_UID_PROPERTY));
    icalproperty* rid_prop = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
    std::string rid = rid_prop ? raw_of(rid_prop) : std::string();
    std::string text = clean_text(text_prop(c, ICAL_SUMMARY_PROPERTY));
    icalproperty* start_prop =
        icalcomponent_get_first_property(c, todo ? ICAL_DUE_PROPERTY : ICAL_DTSTART_PROPERTY);
    if (uid.empty()) {
        // No UID (the format requires one): the event is known by what it says.
        uid = "\n" + text + "\n" + raw_of(start_prop);
    }
    std::string id = id_for(uid, rid);
    if (text.empty())
        text = UNTITLED;

    icalproperty* status_prop = icalcomponent_get_first_property(c, ICAL_STATUS_PROPERTY);
    icalproperty_status status = status_prop ? icalproperty_get_status(status_prop) : ICAL_STATUS_NONE;
    if (status == ICAL_STATUS_CANCELLED) {
        out.cancelled_ids.push_back(id);
        ++out.skipped;
        return;
    }
    if (todo) {
        icalproperty* percent = icalcomponent_get_first_property(c, ICAL_PERCENTCOMPLETE_PROPERTY);
        if (status == ICAL_STATUS_COMPLETED || icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY) ||
            (percent && icalproperty_get_percentcomplete(percent) >= 100)) {
            out.completed_ids.push_back(id);
            ++out.skipped;
            return;
        }
    }
    if (!start_prop || !seen.insert(id).second) {
        ++out.skipped;
        return;
    }
    icaltimetype start = time_of(start_prop);
    auto base = local_of(start);
    if (!base) {
        ++out.skipped;
        return;
    }

    // How long the event lasts, and where its alarm stands from its start.
    seconds length{0};
    if (!todo) {
        if (auto end = local_time_of(c, ICAL_DTEND_PROPERTY); end && *end > *base)
            length = floor<seconds>(*end - *base);
        else if (icalproperty* d = icalcomponent_get_first_property(c, ICAL_DURATION_PROPERTY))
            length = seconds(std::max(0, icaldurationtype_as_int(icalproperty_get_duration(d))));
        else if (start.is_date)
            length = days(1);
    }
    seconds offset = start.is_date ? seconds(ALL_DAY_TIME) : seconds(0);
    if (!todo) {
        if (icalcomponent* alarm = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT)) {
            if (icalproperty* trig = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
                icaltriggertype trigger = icalproperty_get_trigger(trig);
                if (!icaltime_is_null_time(trigger.time)) {
                    if (auto at = local_of(trigger.time))
                        offset = floor<seconds>(*at - *base);
                } else {
                    offset = seconds(icaldurationtype_as_int(trigger.duration));
                    icalparameter* related = icalproperty_get_first_parameter(trig, ICAL_RELATED_PARAMETER);
                    if (related && icalparameter_get_related(related) == ICAL_RELATED_END)
                        offset += length;
                }
            }
        }
    }
    const LocalDateTime due = *base + offset;
    if (year_month_day{date_of(due)}.year() < year{1} || year_month_day{date_of(due)}.year() > year{9999}) {
        ++out.skipped;
        return;
    }

    icalproperty* rrule = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY);
    bool extra_dates = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY) ||
                       icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY);
    if (!rrule && !extra_dates) {
        // A to-do not done yet stays, however late.
        if (!todo && *base + length < now && due < now)
            return skip_past(id);
        out.entries.push_back({id, text, due, std::nullopt, due, std::nullopt, false});
        return;
    }

    auto moved = rid.empty() ? overridden.find(uid) : overridden.end();
    bool several_rules = rrule && icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY);
    if (rrule && !extra_dates && !several_rules && moved == overridden.end()) {
        icalrecurrencetype rule = icalproperty_get_rrule(rrule);
        if (auto repeat = exact_repeat(rule, start, *base, due)) {
            CalendarEntry entry{id, text, due, repeat, due, std::nullopt, false};
            entry.due = first_due_from(due, *repeat);
            out.entries.push_back(std::move(entry));
            return;
        }
    }

    // Any other rule: the next occurrence after now, once.
    std::set<LocalDateTime> excluded;
    if (moved != overridden.end())
        for (LocalDateTime t : moved->second)
            excluded.insert(start.is_date ? LocalDateTime(date_of(t)) + offset : t + offset);
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
        icaltimetype t = time_of(p);
        if (auto at = local_of(t))
            excluded.insert(t.is_date || start.is_date ? LocalDateTime(date_of(*at)) + offset : *at + offset);
    }
    std::optional<LocalDateTime> previous, next;
    auto consider = [&](LocalDateTime occurrence_due) {
        if (excluded.contains(occurrence_due))
            return;
        if (occurrence_due < now) {
            if (!previous || occurrence_due > *previous)
                previous = occurrence_due;
        } else if (!next || occurrence_due < *next) {
            next = occurrence_due;
        }
    };
    consider(due);
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
        icaltimetype t = time_of(p);
        if (auto at = local_of(t))
            consider(t.is_date ? LocalDateTime(date_of(*at)) + offset : *at + offset);
    }
    for (icalproperty* p = rrule; p; p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY))
        scan_rule(icalproperty_get_rrule(p), start, length, offset, consider, next);
    if (!next)
        return skip_past(id);
    CalendarEntry entry{id, text, *next, std::nullopt, *next, previous, true};
    out.entries.push_back(std::move(entry));
}

// Walks a rule's occurrences up to the first due at or after now (or its end).
template <typename Consider>
void Scanner::scan_rule(icalrecurrencetype rule, icaltimetype start, seconds length, seconds offset,
                        Consider& consider, const std::optional<LocalDateTime>& next) {
    RecurIterator it(icalrecur_iterator_new(rule, start));
    if (!it)
        return;
    if (rule.count == 0) {
        // Jump close to now instead of walking from a start years back.
        LocalDateTime from = now - offset - length - hours(26);
        if (auto first = local_of(start); first && from > *first) {
            icaltimetype jump = ical_of_local(from, start.zone, start.is_date);
            if (start.is_date) {
                jump.is_date = 1;
            } else {
                jump.zone = start.zone;
            }
            icalrecur_iterator_set_start(it.get(), jump);
        }
    }
    for (int step = 0; step < MAX_RECURRENCE_STEPS; ++step) {
        icaltimetype occurrence = icalrecur_iterator_next(it.get());
        if (icaltime_is_null_time(occurrence))
            break;
        occurrence.zone = start.zone;
        occurrence.is_date = start.is_date;
        auto at = local_of(occurrence);
        if (!at)
            break;
        LocalDateTime occurrence_due = *at + offset;
        consider(occurrence_due);
        if (next && occurrence_due >= *next)
            break;
    }
}

namespace {

bool starts_and_ends_as_calendar(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    auto same = [](std::string_view line, std::string_view want) {
        line = trim_blanks(line);
        return line.size() == want.size() &&
               std::equal(line.begin(), line.end(), want.begin(),
                          [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
    };
    text = trim_blanks(text);
    auto first_end = text.find('\n');
    auto last_start = text.rfind('\n');
    std::string_view first = text.substr(0, first_end);
    std::string_view last = last_start == std::string_view::npos ? text : text.substr(last_start + 1);
    return same(first, "BEGIN:VCALENDAR") && same(last, "END:VCALENDAR");
}

} // namespace

} // namespace calendar_detail

using namespace calendar_detail;

CalendarRead read_calendar(std::string_view text, LocalDateTime now, CalendarSource source) {
    quiet_libical();
    if (text.find('\0') != std::string_view::npos || !starts_and_ends_as_calendar(text))
        throw CalendarError(NOT_A_CALENDAR);
    Component root(icalparser_parse_string(std::string(text).c_str()));
    if (!root)
        throw CalendarError(NOT_A_CALENDAR);
    std::vector<icalcomponent*> calendars;
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
        calendars.push_back(root.get());
    } else if (icalcomponent_isa(root.get()) == ICAL_XROOT_COMPONENT) {
        for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            calendars.push_back(c);
    }
    if (calendars.empty())
        throw CalendarError(NOT_A_CALENDAR);

    Scanner scan{now, timet_of_local(now), source, nullptr, {}, {}, {}, {}};
    for (icalcomponent* cal : calendars) {
        scan.calendar = cal;
        for (icalcomponent* c = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); c;
             c = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT))
            scan.first_pass(c);
    }
    for (icalcomponent* cal : calendars) {
        scan.calendar = cal;
        for (icalcomponent_kind kind : {ICAL_VEVENT_COMPONENT, ICAL_VTODO_COMPONENT})
            for (icalcomponent* c = icalcomponent_get_first_component(cal, kind); c;
                 c = icalcomponent_get_next_component(cal, kind))
                scan.read_component(c);
    }
    return std::move(scan.out);
}

std::string read_calendar_file(const fs::path& path) {
    auto text = read_all(path);
    if (!text)
        throw CalendarError("No pude leer el archivo " + path_text(path));
    return std::move(*text);
}

} // namespace wobblet
