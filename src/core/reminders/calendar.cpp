#include "core/reminders/calendar.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <libical/ical.h>

#include "core/base/crypto.h"
#include "core/base/text.h"

namespace wobblet {

using namespace std::chrono;

namespace {

constexpr const char* NOT_A_CALENDAR = "El archivo no es un calendario iCalendar (.ics) o está incompleto";
constexpr const char* UNTITLED = "(sin título)";
// A bubble shows a few lines; a summary longer than this is cut (at a character boundary).
constexpr std::size_t MAX_TEXT_BYTES = 1000;
// Occurrences looked at to find a rule's next one; a rule that gives none within them
// counts as past.
constexpr int MAX_RECURRENCE_STEPS = 10000;
constexpr hours ALL_DAY_TIME{9};

struct IcalFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
    void operator()(icalrecur_iterator* it) const { icalrecur_iterator_free(it); }
};
using Component = std::unique_ptr<icalcomponent, IcalFree>;
using RecurIterator = std::unique_ptr<icalrecur_iterator, IcalFree>;

// libical reports errors through a global code; with fatal errors it would abort.
void quiet_libical() {
    static const bool once = [] {
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    (void)once;
}

std::string owned_text(char* s) {
    if (!s)
        return {};
    std::string out(s);
    icalmemory_free_buffer(s);
    return out;
}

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

tm local_tm(std::time_t t) {
    tm out{};
#ifdef _WIN32
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
    return out;
}

long local_offset(std::time_t t) {
#ifdef _WIN32
    tm local = local_tm(t);
    tm utc{};
    gmtime_s(&utc, &t);
    return long(std::difftime(std::mktime(&local), std::mktime(&utc)));
#else
    return local_tm(t).tm_gmtoff;
#endif
}

std::optional<LocalDateTime> local_of_timet(std::time_t t) {
    tm l = local_tm(t);
    int year = l.tm_year + 1900;
    if (year < 1 || year > 9999)
        return std::nullopt;
    return make_datetime(year, unsigned(l.tm_mon + 1), unsigned(l.tm_mday), l.tm_hour, l.tm_min, l.tm_sec);
}

std::time_t timet_of_local(LocalDateTime t) {
    auto day = date_of(t);
    year_month_day ymd{day};
    hh_mm_ss hms{floor<seconds>(t - day)};
    tm l{};
    l.tm_year = int(ymd.year()) - 1900;
    l.tm_mon = int(unsigned(ymd.month())) - 1;
    l.tm_mday = int(unsigned(ymd.day()));
    l.tm_hour = int(hms.hours().count());
    l.tm_min = int(hms.minutes().count());
    l.tm_sec = int(hms.seconds().count());
    l.tm_isdst = -1;
    return std::mktime(&l);
}

bool fields_valid(const icaltimetype& t) {
    if (t.year < 1 || t.year > 9999)
        return false;
    if (!year_month_day{year{t.year}, month{unsigned(t.month)}, day{unsigned(t.day)}}.ok())
        return false;
    return t.is_date ||
           (t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second <= 60);
}

// The local wall-clock time of a calendar time: a date is its local midnight, a floating
// time is taken as it is, a UTC or zoned time goes through the instant it names.
std::optional<LocalDateTime> local_of(const icaltimetype& t) {
    if (icaltime_is_null_time(t) || !fields_valid(t))
        return std::nullopt;
    if (t.is_date)
        return LocalDateTime(local_days(year{t.year} / t.month / t.day));
    if (!t.zone)
        return make_datetime(t.year, unsigned(t.month), unsigned(t.day), t.hour, t.minute,
                             std::min(t.second, 59));
    return local_of_timet(icaltime_as_timet_with_zone(t, t.zone));
}

// A time in a zone (or floating, or a date) from a local wall-clock time.
icaltimetype ical_of_local(LocalDateTime t, const icaltimezone* zone, bool is_date) {
    if (zone)
        return icaltime_from_timet_with_zone(timet_of_local(t), is_date, zone);
    year_month_day ymd{date_of(t)};
    hh_mm_ss hms{floor<seconds>(t - date_of(t))};
    icaltimetype out = icaltime_null_time();
    out.year = int(ymd.year());
    out.month = int(unsigned(ymd.month()));
    out.day = int(unsigned(ymd.day()));
    out.is_date = is_date;
    if (!is_date) {
        out.hour = int(hms.hours().count());
        out.minute = int(hms.minutes().count());
        out.second = int(hms.seconds().count());
    }
    return out;
}

std::string source_prefix(CalendarSource source) {
    return sha1_hex(source == CalendarSource::Import ? "wobblet calendar import" : "wobblet calendar file")
        .substr(0, 12);
}

struct Scanner {
    LocalDateTime now;
    std::time_t now_t;
    CalendarSource source;
    icalcomponent* calendar = nullptr; // the VCALENDAR being read, for its VTIMEZONEs
    std::map<const icaltimezone*, bool> zone_agrees;
    // Instances moved by their own VEVENT (RECURRENCE-ID), by UID: the series skips them.
    std::map<std::string, std::set<LocalDateTime>> overridden;
    std::unordered_set<std::string> seen;
    CalendarRead out;

    // A property's time with its zone: UTC as written, TZID from the calendar's VTIMEZONE
    // or the system's zones, otherwise floating.
    icaltimetype time_of(icalproperty* prop) {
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

    std::optional<LocalDateTime> local_time_of(icalcomponent* c, icalproperty_kind kind) {
        icalproperty* prop = icalcomponent_get_first_property(c, kind);
        return prop ? local_of(time_of(prop)) : std::nullopt;
    }

    // Whether a zone keeps the same distance to the local zone over the coming year, so that
    // a daily or weekly time in it is one local time of day.
    bool zone_agrees_with_local(const icaltimetype& t) {
        if (t.is_date || !t.zone)
            return true;
        auto [it, fresh] = zone_agrees.try_emplace(t.zone, true);
        if (!fresh)
            return it->second;
        icaltimezone* zone = const_cast<icaltimezone*>(t.zone);
        bool utc = icaltime_is_utc(t);
        std::optional<long> difference;
        for (int d = 0; d <= 366 && it->second; ++d) {
            std::time_t instant = now_t + std::time_t(d) * 86400;
            icaltimetype u = icaltime_from_timet_with_zone(instant, 0, icaltimezone_get_utc_timezone());
            int is_dst = 0;
            long theirs = utc ? 0 : icaltimezone_get_utc_offset_of_utc_time(zone, &u, &is_dst);
            long diff = local_offset(instant) - theirs;
            if (difference && *difference != diff)
                it->second = false;
            difference = diff;
        }
        return it->second;
    }

    std::string id_for(const std::string& uid, const std::string& rid) const {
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

    static std::string text_prop(icalcomponent* c, icalproperty_kind kind) {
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

    static std::string raw_of(icalproperty* prop) {
        return prop ? owned_text(icalproperty_as_ical_string_r(prop)) : std::string();
    }

    void first_pass(icalcomponent* c) {
        icalproperty* rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
        if (!rid)
            return;
        // Kept as the instance's local start; the series adds its alarm's offset.
        if (auto t = local_of(time_of(rid)))
            overridden[clean_text(text_prop(c, ICAL_UID_PROPERTY))].insert(*t);
    }

    void skip_past(const std::string& id) {
        out.past_ids.push_back(id);
        ++out.skipped;
    }

    void read_component(icalcomponent* c) {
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
            if (status == ICAL_STATUS_COMPLETED ||
                icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY) ||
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
                        icalparameter* related =
                            icalproperty_get_first_parameter(trig, ICAL_RELATED_PARAMETER);
                        if (related && icalparameter_get_related(related) == ICAL_RELATED_END)
                            offset += length;
                    }
                }
            }
        }
        const LocalDateTime due = *base + offset;
        if (year_month_day{date_of(due)}.year() < year{1} ||
            year_month_day{date_of(due)}.year() > year{9999}) {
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
                excluded.insert(t.is_date || start.is_date ? LocalDateTime(date_of(*at)) + offset
                                                           : *at + offset);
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
    void scan_rule(icalrecurrencetype rule, icaltimetype start, seconds length, seconds offset,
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

    // One of our repeat kinds when it holds the rule exactly.
    std::optional<Json> exact_repeat(const icalrecurrencetype& rule, const icaltimetype& start,
                                     LocalDateTime base, LocalDateTime due) {
        auto unused = [](const short* list) { return list[0] == ICAL_RECURRENCE_ARRAY_MAX; };
        if (rule.count != 0 || !icaltime_is_null_time(rule.until) || rule.interval < 1 || rule.rscale ||
            !unused(rule.by_second) || !unused(rule.by_minute) || !unused(rule.by_hour) ||
            !unused(rule.by_month_day) || !unused(rule.by_year_day) || !unused(rule.by_week_no) ||
            !unused(rule.by_month) || !unused(rule.by_set_pos))
            return std::nullopt;
        bool by_day = !unused(rule.by_day);
        Json repeat = Json::object();
        switch (rule.freq) {
        case ICAL_MINUTELY_RECURRENCE:
        case ICAL_HOURLY_RECURRENCE:
            if (by_day)
                return std::nullopt;
            repeat["kind"] = "interval";
            repeat["every"] =
                rule.freq == ICAL_HOURLY_RECURRENCE ? 60 * int(rule.interval) : int(rule.interval);
            return repeat;
        case ICAL_DAILY_RECURRENCE:
            if (by_day || !zone_agrees_with_local(start))
                return std::nullopt;
            repeat["kind"] = "daily";
            repeat["every"] = int(rule.interval);
            return repeat;
        case ICAL_WEEKLY_RECURRENCE: {
            if (rule.interval != 1 || !zone_agrees_with_local(start))
                return std::nullopt;
            // The alarm may fall on another day than the event.
            int shift = int((date_of(due) - date_of(base)).count());
            std::set<int> days;
            if (!by_day)
                days.insert(int(weekday{date_of(base)}.iso_encoding()) - 1);
            for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
                if (icalrecurrencetype_day_position(rule.by_day[i]) != 0)
                    return std::nullopt;
                int ical_day = int(icalrecurrencetype_day_day_of_week(rule.by_day[i])); // 1 = Sunday
                if (ical_day < 1 || ical_day > 7)
                    return std::nullopt;
                days.insert((ical_day + 5) % 7);
            }
            Json list = Json::array();
            std::set<int> shifted;
            for (int d : days)
                shifted.insert(((d + shift) % 7 + 7) % 7);
            for (int d : shifted)
                list.push_back(d);
            repeat["kind"] = "weekly";
            repeat["every"] = 1;
            repeat["weekdays"] = std::move(list);
            return repeat;
        }
        default:
            return std::nullopt;
        }
    }

    // A repeat's first due time at or after now.
    LocalDateTime first_due_from(LocalDateTime anchor, const Json& repeat) const {
        if (anchor >= now)
            return anchor;
        Reminder r;
        r.due = anchor;
        r.repeat = repeat;
        if (r.repeat_kind() == "weekly") {
            LocalDateTime today = LocalDateTime(date_of(now)) + (anchor - LocalDateTime(date_of(anchor)));
            auto days = r.listed_weekdays();
            int wd = int(weekday{date_of(now)}.iso_encoding()) - 1;
            if (today >= now && std::find(days.begin(), days.end(), wd) != days.end())
                return today;
        }
        return r.next_occurrence(now - microseconds(1)).value_or(anchor);
    }
};

// Whether `due` is one of the due times of an entry's repeat.
bool is_occurrence(LocalDateTime due, const CalendarEntry& entry) {
    if (!entry.repeat || due < entry.anchor)
        return false;
    Reminder r;
    r.due = entry.anchor;
    r.repeat = entry.repeat;
    auto kind = r.repeat_kind();
    auto span = due - entry.anchor;
    if (kind == "daily")
        return span % days(r.every()) == microseconds(0);
    if (kind == "interval")
        return span % minutes(r.every()) == microseconds(0);
    if (kind == "weekly") {
        auto days = r.listed_weekdays();
        int wd = int(weekday{date_of(due)}.iso_encoding()) - 1;
        return due - LocalDateTime(date_of(due)) == entry.anchor - LocalDateTime(date_of(entry.anchor)) &&
               std::find(days.begin(), days.end(), wd) != days.end();
    }
    return false;
}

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

namespace {

// "1 omitido", "2 omitidos": Spanish plurals of the summary's words.
std::string counted(int n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

} // namespace

std::string CalendarSummary::text() const {
    std::string s = (imported == 1 ? "Importado " : "Importados ") + counted(imported, "recordatorio") + " (" +
                    counted(updated, "actualizado") + ", " + counted(skipped, "omitido") + ")";
    if (approximated > 0)
        s += "\n" + std::to_string(approximated) +
             (approximated == 1 ? " se repite de una forma que no sé seguir: solo su próxima vez"
                                : " se repiten de una forma que no sé seguir: solo su próxima vez");
    if (removed > 0)
        s += "\n" + counted(removed, "quitado") + ": su evento se canceló o ya no está";
    return s;
}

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

CalendarSummary merge_calendar(std::vector<Reminder>& items, const CalendarRead& read, LocalDateTime now,
                               CalendarSource source, bool remove_missing) {
    CalendarSummary summary;
    summary.skipped = read.skipped;
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < items.size(); ++i)
        index.try_emplace(items[i].id, i);

    for (const CalendarEntry& entry : read.entries) {
        ++summary.imported;
        if (entry.approximated)
            ++summary.approximated;
        auto found = index.find(entry.id);
        if (found == index.end()) {
            Reminder r(entry.text, entry.due, now, entry.repeat);
            r.id = entry.id;
            index.emplace(entry.id, items.size());
            items.push_back(std::move(r));
            summary.changed = true;
            continue;
        }
        ++summary.updated;
        Reminder& r = items[found->second];
        bool keep;
        if (entry.repeat)
            keep = r.repeat == entry.repeat && is_occurrence(r.due, entry);
        else
            keep =
                !r.is_recurring() &&
                (r.due == entry.due || (entry.previous_due && !r.is_done() && r.due == *entry.previous_due));
        if (!keep) {
            r.due = entry.due;
            r.repeat = entry.repeat;
            r.snooze_until.reset();
            r.done_at.reset();
            summary.changed = true;
        }
        if (r.text != entry.text) {
            r.text = entry.text;
            summary.changed = true;
        }
    }
    for (const std::string& id : read.completed_ids) {
        if (auto found = index.find(id); found != index.end() && !items[found->second].is_done()) {
            Reminder& r = items[found->second];
            r.done_at = now;
            r.snooze_until.reset();
            summary.changed = true;
        }
    }

    std::unordered_set<std::string> gone(read.cancelled_ids.begin(), read.cancelled_ids.end());
    std::unordered_set<std::string> present;
    if (remove_missing) {
        for (const auto& e : read.entries)
            present.insert(e.id);
        present.insert(read.past_ids.begin(), read.past_ids.end());
        present.insert(read.completed_ids.begin(), read.completed_ids.end());
    }
    const std::string prefix = source_prefix(source);
    auto removed = std::remove_if(items.begin(), items.end(), [&](const Reminder& r) {
        if (gone.contains(r.id))
            return true;
        return remove_missing && r.id.starts_with(prefix) && !present.contains(r.id);
    });
    summary.removed = int(items.end() - removed);
    if (summary.removed > 0) {
        items.erase(removed, items.end());
        summary.changed = true;
    }
    return summary;
}

CalendarSummary import_calendar(ReminderStore& store, std::string_view text, LocalDateTime now,
                                CalendarSource source) {
    CalendarRead read = read_calendar(text, now, source);
    CalendarSummary summary =
        merge_calendar(store.items, read, now, source, source == CalendarSource::Watched);
    if (summary.changed)
        store.save();
    return summary;
}

std::string system_zone_name() {
    quiet_libical();
    std::string name;
    auto after_zoneinfo = [](std::string path) {
        auto at = path.find("zoneinfo/");
        return at == std::string::npos ? std::string() : path.substr(at + 9);
    };
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        name = tz[0] == ':' ? tz + 1 : tz;
        if (name.starts_with("/"))
            name = after_zoneinfo(name);
    } else {
        std::error_code ec;
        fs::path target = fs::read_symlink("/etc/localtime", ec);
        if (!ec)
            name = after_zoneinfo(target.generic_string());
        if (name.empty()) {
            std::ifstream in("/etc/timezone");
            std::getline(in, name);
            name = std::string(trim_blanks(name));
        }
    }
    if (name.empty())
        return {};
    icaltimezone* zone = icaltimezone_get_builtin_timezone(name.c_str());
    if (!zone)
        return {};
    // The C library must read the same rules (TZ may hold a rule of its own under a name).
    std::time_t t = std::time(nullptr);
    for (int d = 0; d <= 366; d += 15) {
        std::time_t instant = t + std::time_t(d) * 86400;
        icaltimetype u = icaltime_from_timet_with_zone(instant, 0, icaltimezone_get_utc_timezone());
        int is_dst = 0;
        if (icaltimezone_get_utc_offset_of_utc_time(zone, &u, &is_dst) != local_offset(instant))
            return {};
    }
    return name;
}

std::string write_calendar(const std::vector<Reminder>& items, LocalDateTime now) {
    quiet_libical();
    // Times in the system's zone with its rules, in UTC when that is the zone, or floating
    // (local wherever the file is read) when the zone has no name libical knows.
    std::string zone_name = system_zone_name();
    icaltimezone* zone = zone_name.empty() ? nullptr : icaltimezone_get_builtin_timezone(zone_name.c_str());
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    icalcomponent* zone_rules = zone && zone != utc ? icaltimezone_get_component(zone) : nullptr;
    if (zone && zone != utc && !zone_rules)
        zone = nullptr;

    Component cal(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//Wobblet//Recordatorios//ES"));
    icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
    if (zone_rules) {
        // Named by the zone's plain name (libical's own names carry a prefix of its site).
        icalcomponent* rules = icalcomponent_new_clone(zone_rules);
        if (icalproperty* tzid = icalcomponent_get_first_property(rules, ICAL_TZID_PROPERTY))
            icalproperty_set_tzid(tzid, zone_name.c_str());
        icalcomponent_add_component(cal.get(), rules);
    }
    icaltimetype stamp =
        icaltime_from_timet_with_zone(timet_of_local(now), 0, icaltimezone_get_utc_timezone());

    for (const Reminder& r : items) {
        if (r.is_done())
            continue;
        icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
        icalcomponent_add_property(event, icalproperty_new_uid((r.id + "@wobblet").c_str()));
        icalcomponent_add_property(event, icalproperty_new_dtstamp(stamp));
        icalproperty* start =
            icalproperty_new_dtstart(ical_of_local(r.due, zone == utc ? utc : nullptr, false));
        if (zone_rules)
            icalproperty_add_parameter(start, icalparameter_new_tzid(zone_name.c_str()));
        icalcomponent_add_property(event, start);
        icalcomponent_add_property(event, icalproperty_new_summary(r.text.c_str()));

        auto kind = r.repeat_kind();
        icalrecurrencetype rule;
        icalrecurrencetype_clear(&rule);
        if (kind == "daily") {
            rule.freq = ICAL_DAILY_RECURRENCE;
            rule.interval = short(std::min<long long>(r.every(), 32767));
        } else if (kind == "interval") {
            long long every = r.every();
            rule.freq = every % 60 == 0 ? ICAL_HOURLY_RECURRENCE : ICAL_MINUTELY_RECURRENCE;
            rule.interval = short(std::min<long long>(every % 60 == 0 ? every / 60 : every, 32767));
        } else if (kind == "weekly") {
            // The days next_occurrence uses: each entry modulo 7, or the weekday of due.
            std::array<bool, 7> wanted{};
            bool any = false;
            if (r.repeat->is_object() && r.repeat->contains("weekdays") && (*r.repeat)["weekdays"].is_array())
                for (const Json& v : (*r.repeat)["weekdays"])
                    if (v.is_number_integer()) {
                        long long d = v.get<long long>() % 7;
                        wanted[std::size_t((d + 7) % 7)] = any = true;
                    }
            if (!any)
                wanted[std::size_t(weekday{date_of(r.due)}.iso_encoding() - 1)] = true;
            rule.freq = ICAL_WEEKLY_RECURRENCE;
            int n = 0;
            for (int d = 0; d < 7; ++d)
                if (wanted[std::size_t(d)])
                    rule.by_day[n++] = short((d + 1) % 7 + 1); // 1 = Sunday in libical
            rule.by_day[n] = ICAL_RECURRENCE_ARRAY_MAX;
        }
        // libical writes the interval only when it differs from 1.
        if (rule.freq != ICAL_NO_RECURRENCE && rule.interval > 0)
            icalcomponent_add_property(event, icalproperty_new_rrule(rule));

        icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(alarm, icalproperty_new_description(r.text.c_str()));
        icaltriggertype trigger{icaltime_null_time(), icaldurationtype_null_duration()};
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        icalcomponent_add_component(event, alarm);
        icalcomponent_add_component(cal.get(), event);
    }
    return owned_text(icalcomponent_as_ical_string_r(cal.get()));
}

std::string read_calendar_file(const fs::path& path) {
    auto text = read_all(path);
    if (!text)
        throw CalendarError("No pude leer el archivo " + path_text(path));
    return std::move(*text);
}

} // namespace wobblet
