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

constexpr const char* UNTITLED = "(sin título)";
// An all-day date has no hour of its own; unless an event's alarm says otherwise, it falls due at
// nine.
constexpr hours ALL_DAY_TIME{9};

} // namespace

// Copies whole characters, so the cut never splits one. The limit is tested before each append,
// which lets the result run a few bytes past it, and the ellipsis is added only when input was
// left over.
std::string clean_text(std::string_view raw) {
    std::string out;
    out.reserve(std::min(raw.size(), MAX_TEXT_BYTES + 3));
    while (!raw.empty() && out.size() < MAX_TEXT_BYTES) {
        std::size_t len = utf8_char_length(raw);
        if (len == 0) {
            // A byte that begins no valid character becomes U+FFFD. Only that byte is consumed, so
            // the loop advances and reading resumes at the very next one.
            out += "\xEF\xBF\xBD";
            raw.remove_prefix(1);
            continue;
        }
        char c = raw[0];
        // Newline and tab survive; other control characters below 0x20, the zero byte included,
        // turn into blanks.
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

std::string source_prefix(CalendarSource source) {
    // A fixed 12 digits for each source, so the same UID gets different ids from an import and
    // from a file. With the 20 digits id_for() adds, an id has 32.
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
    // Properties such as RDATE may hold a period instead of a time; its start is what counts.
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
    // Any zone already attached is dropped and looked up again by name, so a TZID that no lookup
    // knows ends as floating time.
    t.zone = nullptr;
    if (t.is_date)
        return t;
    if (icalparameter* param = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER)) {
        const char* tzid = icalparameter_get_tzid(param);
        icaltimezone* zone = nullptr;
        if (tzid && *tzid) {
            // The calendar's own definition goes before the built-in ones. This reads the
            // scanner's calendar, which must therefore point at the head the component came from.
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
    // Matches 32 lower-case hex digits followed by "@wobblet", 40 characters in all. A single
    // instance of a series never qualifies, since it would otherwise take the id of the series
    // itself.
    if (rid.empty() && uid.size() == 32 + own.size() && uid.ends_with(own) &&
        std::all_of(uid.begin(), uid.begin() + 32,
                    [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return uid.substr(0, 32);
    std::string key = uid;
    // The zero byte keeps the parts apart; without it "ab" with "c" and "a" with "bc" would hash
    // alike.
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
        // The _r call returns a buffer the caller owns, hence owned_text().
        return owned_text(icalvalue_as_ical_string_r(value));
    }
    return s ? s : "";
}

std::string Scanner::raw_of(icalproperty* prop) {
    return prop ? owned_text(icalproperty_as_ical_string_r(prop)) : std::string();
}

// Runs over the moved instances before read_component() sees any series, because an instance may
// stand after its series in the text. The UID is cleaned the same way in both places, or the
// lookup would miss.
void Scanner::first_pass(icalcomponent* c) {
    icalproperty* rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
    if (!rid)
        return;
    // Kept as the instance's local start; the series adds its alarm's offset.
    if (auto t = local_of(time_of(rid)))
        overridden[clean_text(text_prop(c, ICAL_UID_PROPERTY))].insert(*t);
}

// Keeps the id as well as the count, so the result can tell a past item from one passed over for
// other reasons.
void Scanner::skip_past(const std::string& id) {
    out.past_ids.push_back(id);
    ++out.skipped;
}

// Turns one event or to-do into at most one entry: a single reminder, an exact repeat, or the next
// occurrence of a rule that cannot be kept as a repeat. Every path that yields no entry adds one
// to skipped; cancelled, completed and past items also leave their id in a list of their own.
void Scanner::read_component(icalcomponent* c) {
    bool todo = icalcomponent_isa(c) == ICAL_VTODO_COMPONENT;
    std::string uid = clean_text(text_prop(c, ICAL_UID_PROPERTY));
    icalproperty* rid_prop = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
    std::string rid = rid_prop ? raw_of(rid_prop) : std::string();
    std::string text = clean_text(text_prop(c, ICAL_SUMMARY_PROPERTY));
    // A to-do is dated by when it is due, so one that has only a start is skipped further down.
    icalproperty* start_prop =
        icalcomponent_get_first_property(c, todo ? ICAL_DUE_PROPERTY : ICAL_DTSTART_PROPERTY);
    if (uid.empty()) {
        // No UID (the format requires one): the event is known by what it says.
        uid = "\n" + text + "\n" + raw_of(start_prop);
    }
    std::string id = id_for(uid, rid);
    // Filled in after the id is made, so the placeholder's wording has no part in it.
    if (text.empty())
        text = UNTITLED;

    icalproperty* status_prop = icalcomponent_get_first_property(c, ICAL_STATUS_PROPERTY);
    icalproperty_status status = status_prop ? icalproperty_get_status(status_prop) : ICAL_STATUS_NONE;
    // Decided before the id enters seen: a cancelled copy does not keep a later live one with the
    // same id from being read.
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
    // The test for a date comes first, so an undated item does not use up its id and a dated copy
    // can still follow.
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
    // DTEND has the first say, but an end that is not after the start is ignored in favour of
    // DURATION. Negative durations count as zero, and an all-day event with neither lasts one day.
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
        // Only the first alarm and its first trigger are read.
        if (icalcomponent* alarm = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT)) {
            if (icalproperty* trig = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
                icaltriggertype trigger = icalproperty_get_trigger(trig);
                // An absolute alarm time is turned into a distance from the start, so that the
                // occurrences of a series can carry it too. If it cannot be converted, the default
                // offset stays.
                if (!icaltime_is_null_time(trigger.time)) {
                    if (auto at = local_of(trigger.time))
                        offset = floor<seconds>(*at - *base);
                } else {
                    // Replaces the nine o'clock default rather than adding to it: on an all-day
                    // event, 15 minutes before means 23:45 of the previous day.
                    offset = seconds(icaldurationtype_as_int(trigger.duration));
                    icalparameter* related = icalproperty_get_first_parameter(trig, ICAL_RELATED_PARAMETER);
                    // For an event from 10:00 to 11:00 with an alarm 15 minutes before its end,
                    // the offset is 60 - 15 = 45 minutes and the reminder falls at 10:45.
                    if (related && icalparameter_get_related(related) == ICAL_RELATED_END)
                        offset += length;
                }
            }
        }
    }
    const LocalDateTime due = *base + offset;
    // Tested on the due time, since the alarm's offset can carry a valid start out of the range.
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

    // Only the series itself looks for moved instances; a component with its own recurrence id is
    // one of them.
    auto moved = rid.empty() ? overridden.find(uid) : overridden.end();
    bool several_rules = rrule && icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY);
    // Excluded, added or moved dates rule out an exact repeat, which would bring back the dates
    // taken out and miss the ones put in.
    if (rrule && !extra_dates && !several_rules && moved == overridden.end()) {
        icalrecurrencetype rule = icalproperty_get_rrule(rrule);
        if (auto repeat = exact_repeat(rule, start, *base, due)) {
            CalendarEntry entry{id, text, due, repeat, due, std::nullopt, false};
            // Only the due time moves forward; the other time stored in the entry stays at the
            // first due time of the series.
            entry.due = first_due_from(due, *repeat);
            out.entries.push_back(std::move(entry));
            return;
        }
    }

    // Any other rule: the next occurrence after now, once.
    std::set<LocalDateTime> excluded;
    // Exclusions are kept as due times, alarm offset included, because that is what consider()
    // compares: for a 10:00 event with an alarm 15 minutes before, the entry is 09:45. For all-day
    // series the hour is dropped first, so an exclusion written with a time still hits its day.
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
    // Keeps the closest occurrence on each side of now, in whatever order they arrive. One due
    // exactly now counts as next, and an excluded one counts for neither side.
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
    // The start is an occurrence of its own, even if the rule would not produce it.
    consider(due);
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
        icaltimetype t = time_of(p);
        if (auto at = local_of(t))
            consider(t.is_date ? LocalDateTime(date_of(*at)) + offset : *at + offset);
    }
    // Its rules together get no more time than one rule: libical stays held that long at most.
    const auto rules_deadline = clock() + limits.rule_time;
    for (icalproperty* p = rrule; p && clock() <= rules_deadline;
         p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY))
        scan_rule(icalproperty_get_rrule(p), start, length, offset, consider, next);
    // A rule left out or not followed to its end counts as past: what it made stays as it is.
    if (!next)
        return skip_past(id);
    // Stored without a repeat, so the entry stands for this one occurrence. Only this path fills
    // in the previous occurrence and sets the last flag.
    CalendarEntry entry{id, text, *next, std::nullopt, *next, previous, true};
    out.entries.push_back(std::move(entry));
}

// Called between pieces of work, because a libical call in progress cannot be interrupted. The
// exception leaves read_calendar() without a result, so a caller gets the whole calendar or
// nothing.
void Scanner::check_time() const {
    if (cancelled && cancelled->load())
        throw CalendarError("Dejé de leer el calendario");
    if (clock() > deadline) {
        const auto ms = limits.read_time.count();
        // A limit of 2000 reads "2 s" and one of 1500 reads "1500 ms".
        throw CalendarError("Leer el calendario lleva más de " +
                            (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms") +
                            "; lo dejo sin cambiar nada");
    }
}

namespace {

bool unused(const short* list) {
    // libical ends each BY list with this value, so a list that begins with it is empty.
    return list[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

// An empty list passes, so lists the rule does not use need no separate test.
bool values_within(const short* list, int low, int high) {
    for (int i = 0; list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        if (list[i] < low || list[i] > high)
            return false;
    return true;
}

// A time's own fields, whatever its zone.
std::optional<LocalDateTime> wall_clock_of(icaltimetype t) {
    t.zone = nullptr; // a floating time is taken as it is
    return local_of(t);
}

} // namespace

// Decides whether a rule may be walked at all and how long one of its steps is; nullopt refuses
// it. The danger is a short step with a filter: libical could pass over a huge number of seconds
// or minutes inside a single call, where no deadline here can stop it.
std::optional<WalkableRule> walkable_rule(const icalrecurrencetype& rule, const icaltimetype& start) {
    WalkableRule out;
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        out.unit = seconds(1);
        break;
    case ICAL_MINUTELY_RECURRENCE:
        out.unit = minutes(1);
        break;
    case ICAL_HOURLY_RECURRENCE:
        out.unit = hours(1);
        break;
    case ICAL_DAILY_RECURRENCE:
    case ICAL_WEEKLY_RECURRENCE:
    case ICAL_MONTHLY_RECURRENCE:
    case ICAL_YEARLY_RECURRENCE:
        // A step is a day or more: even a rule that never matches is through libical's last
        // year within a second.
        return out;
    default:
        return std::nullopt;
    }
    // A date without a time cannot move in steps shorter than a day.
    if (start.is_date)
        return std::nullopt;
    const bool hourly = rule.freq == ICAL_HOURLY_RECURRENCE, secondly = rule.freq == ICAL_SECONDLY_RECURRENCE;
    const bool picks_days = !unused(rule.by_day) || !unused(rule.by_month_day) || !unused(rule.by_year_day) ||
                            !unused(rule.by_week_no) || !unused(rule.by_month) || !unused(rule.by_set_pos);
    // Under an hourly rule BYMINUTE sets times within each hour instead of discarding steps, so it
    // is a filter only for finer units. The same holds for BYSECOND under anything but a secondly
    // rule.
    const bool picks_times = !unused(rule.by_hour) || (!hourly && !unused(rule.by_minute)) ||
                             (secondly && !unused(rule.by_second));
    if (picks_days || rule.rscale)
        return std::nullopt;
    // A filter is accepted only if the steps are sure to meet it. Every 2 hours from 09:00 never
    // lands on hour 10, and hour 25 never comes at all.
    if (picks_times && (rule.interval > 1 || !values_within(rule.by_hour, 0, 23) ||
                        !values_within(rule.by_minute, 0, 59) || !values_within(rule.by_second, 0, 59)))
        return std::nullopt;
    // Plain means exactly one occurrence per step; scan_rule() relies on it to shorten a COUNT.
    out.plain = !picks_times && unused(rule.by_minute) && unused(rule.by_second);
    return out;
}

// Walks a rule's occurrences up to the first due at or after now (or its end).
template <typename Consider>
bool Scanner::scan_rule(icalrecurrencetype rule, icaltimetype start, seconds length, seconds offset,
                        Consider& consider, const std::optional<LocalDateTime>& next) {
    // False means the rule was refused or the walk ran out of steps or time. Occurrences already
    // passed to consider() stand either way.
    const auto walk = walkable_rule(rule, start);
    if (!walk)
        return false;
    const bool stepping = walk->unit < days(1);
    icaltimetype first = start;
    icalrecurrencetype walked = rule;
    // A COUNT can be shortened only when each step gives one occurrence; any other counted rule is
    // walked from its real start.
    if (stepping && (walked.count == 0 || walk->plain)) {
        // Started afresh on the step just before now: libical's own jump does not keep to
        // the rule's steps when they are not whole days. Both times on the wall clock of the
        // rule's own zone (ours for a floating time), whose steps libical takes.
        const seconds period = walk->unit * std::max<int>(1, walked.interval);
        // The offset is taken off because libical steps through starts, not due times. At 12:00,
        // with an hourly rule and an alarm 15 minutes before, this gives 12:15 less one hour,
        // 11:15.
        const std::time_t from_t = now_t - std::time_t(offset.count()) - std::time_t(period.count());
        std::optional<LocalDateTime> from;
        if (start.zone)
            from = wall_clock_of(
                icaltime_from_timet_with_zone(from_t, 0, const_cast<icaltimezone*>(start.zone)));
        else
            from = local_of_timet(from_t);
        const auto begin = wall_clock_of(start);
        // A series that has not begun by then keeps its own start.
        if (from && begin && *from > *begin) {
            // Rounding down to whole periods keeps the rule on its own grid: from a start at 08:00
            // to 11:15 there are 3 whole hours, so the walk restarts at 11:00.
            const auto whole = duration_cast<seconds>(*from - *begin).count() / period.count();
            if (walked.count != 0) {
                // One occurrence a step: those before are counted off.
                if (whole >= walked.count)
                    return true;
                // The skipped steps are fewer than the count here, so the cast fits and at least
                // one occurrence remains: 5 less 3 leaves 2. A count of zero would mean no limit.
                walked.count -= int(whole);
            }
            // begin is already wall-clock time in the rule's zone, so the time is built with no
            // zone and the zone is attached afterwards.
            first = ical_of_local(*begin + seconds(whole * period.count()), nullptr, false);
            first.zone = start.zone;
        }
    }
    RecurIterator it(icalrecur_iterator_new(walked, first));
    if (!it)
        return true;
    // A counted rule cannot jump, since the occurrences passed over would go uncounted.
    if (walked.count == 0 && !stepping) {
        // Jump close to now instead of walking from a start years back.
        LocalDateTime from = now - offset - length - hours(26);
        if (auto at_first = local_of(start); at_first && from > *at_first) {
            // The jump takes the same form as the start, a bare date or a time in the same zone.
            icaltimetype jump = ical_of_local(from, start.zone, start.is_date);
            if (start.is_date) {
                jump.is_date = 1;
            } else {
                jump.zone = start.zone;
            }
            icalrecur_iterator_set_start(it.get(), jump);
        }
    }
    // Running out of this limit ends one rule and keeps what it found, whereas check_time()
    // abandons the whole reading.
    const auto rule_deadline = clock() + limits.rule_time;
    for (int step = 0; step < limits.max_rule_steps; ++step) {
        check_time();
        icaltimetype occurrence = icalrecur_iterator_next(it.get());
        if (icaltime_is_null_time(occurrence))
            return true;
        // local_of() should see each occurrence with the start's zone and kind, so both are set
        // again on every step.
        occurrence.zone = start.zone;
        occurrence.is_date = start.is_date;
        auto at = local_of(occurrence);
        if (!at)
            return true;
        LocalDateTime occurrence_due = *at + offset;
        consider(occurrence_due);
        // Occurrences come in ascending order, so none after this one can be nearer. next may
        // already be set by the start or an added date, which ends the walk sooner; an excluded
        // occurrence leaves it unset and the walk goes on.
        if (next && occurrence_due >= *next)
            return true;
        if (clock() > rule_deadline)
            return false;
    }
    return false;
}

namespace {

// A cheap test of the first and last lines before anything is parsed, ignoring letter case and
// surrounding blanks. A byte order mark has to go first or the opening line would not match, and
// `want` must be in upper case, since only the text is converted.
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

// Refuses unsuitable text, splits the rest into blocks and goes over them in three rounds: the
// calendar heads, the moved instances, then the entries. Each round depends on the one before.
CalendarRead read_calendar(std::string_view text, LocalDateTime now, CalendarSource source,
                           const CalendarLimits& limits, const CalendarWork& work) {
    if (text.size() > limits.max_bytes)
        throw CalendarError(too_big_text(limits));
    // The parts reach libical as C strings, which a zero byte would cut short.
    if (text.find('\0') != std::string_view::npos || !starts_and_ends_as_calendar(text))
        throw CalendarError(NOT_A_CALENDAR);
    const std::vector<CalendarBlocks> calendars = split_calendar(text, limits);

    // Calling an empty std::function throws, so the steady clock stands in; changes to the system
    // time do not affect it.
    std::function<steady_clock::time_point()> clock = work.clock;
    if (!clock)
        clock = [] { return steady_clock::now(); };
    // Read before the clock is moved into the scanner just below.
    const auto deadline = clock() + limits.read_time;
    Scanner scan{now,
                 timet_of_local(now),
                 source,
                 limits,
                 std::move(clock),
                 work.cancelled,
                 deadline,
                 nullptr,
                 {},
                 {},
                 {},
                 {}};
    // libical reads one component at a time, each under the lock for just that long.
    auto parsed = [](const std::string& part, icalcomponent_kind kind) {
        // A component of another kind is dropped, so callers meet one empty result for a failed
        // parse and for a mismatch.
        Component c(icalparser_parse_string(part.c_str()));
        if (c && icalcomponent_isa(c.get()) != kind)
            c.reset();
        return c;
    };
    // Freed under the lock too, however the reading ends.
    struct Heads : std::vector<Component> {
        ~Heads() {
            // The vector's own destructor runs only after this body, when the lock is gone, so the
            // components must be cleared here.
            std::lock_guard lock(libical_mutex());
            clear();
        }
    } heads;
    std::size_t blocks = 0, unreadable = 0;
    for (const CalendarBlocks& cal : calendars) {
        scan.check_time();
        std::lock_guard lock(libical_mutex());
        quiet_libical();
        heads.push_back(parsed(cal.head, ICAL_VCALENDAR_COMPONENT));
        if (!heads.back()) {
            heads.clear();
            throw CalendarError(NOT_A_CALENDAR);
        }
        blocks += cal.events.size() + cal.todos.size();
    }
    for (std::size_t k = 0; k < calendars.size(); ++k) {
        // Time zone names are looked up in this head, so it has to change together with the blocks
        // being read.
        scan.calendar = heads[k].get();
        for (const Block& b : calendars[k].events) {
            // Blocks that do not fit are left to the next round, which counts them as unreadable.
            if (!b.moved || !b.fits)
                continue;
            scan.check_time();
            std::lock_guard lock(libical_mutex());
            if (Component c = parsed(block_text(b.text), ICAL_VEVENT_COMPONENT))
                scan.first_pass(c.get());
        }
    }
    for (std::size_t k = 0; k < calendars.size(); ++k) {
        scan.calendar = heads[k].get();
        for (const auto* list : {&calendars[k].events, &calendars[k].todos}) {
            const icalcomponent_kind kind =
                list == &calendars[k].events ? ICAL_VEVENT_COMPONENT : ICAL_VTODO_COMPONENT;
            for (const Block& b : *list) {
                scan.check_time();
                std::lock_guard lock(libical_mutex());
                // The component lives only as long as this if statement, inside the scope of the
                // lock, so it is freed while the lock is held.
                if (Component c = b.fits ? parsed(block_text(b.text), kind) : Component()) {
                    scan.read_component(c.get());
                } else {
                    ++unreadable;
                    ++scan.out.skipped;
                }
                // Tested after each block, so reading stops at the first entry over the limit.
                if (scan.out.entries.size() > limits.max_reminders)
                    throw CalendarError("El calendario traería más de " +
                                        grouped_number(limits.max_reminders) +
                                        " recordatorios; no traigo tantos de una vez");
            }
        }
    }
    // Events and to-dos there were, and libical could read none: nothing usable.
    if (blocks > 0 && unreadable == blocks)
        throw CalendarError(NOT_A_CALENDAR);
    // The explicit move matters: returning a member of a local object would otherwise copy it. A
    // calendar without events or to-dos gives an empty result, not an error.
    return std::move(scan.out);
}

std::string read_calendar_file(const fs::path& path, const CalendarLimits& limits) {
    // A file larger than the limit is refused unread; one that grows meanwhile is read no
    // more than a byte past it.
    std::error_code ec;
    // A failed size query is no refusal yet; read_head() settles whether the file can be read.
    if (const auto size = fs::file_size(path, ec); !ec && size > limits.max_bytes)
        throw CalendarError(too_big_text(limits));
    // The extra byte tells a file of exactly the permitted size from a longer one that was cut
    // off.
    auto text = read_head(path, limits.max_bytes + 1);
    if (!text)
        throw CalendarFileUnreadable("No pude leer el archivo " + path_text(path));
    if (text->size() > limits.max_bytes)
        throw CalendarError(too_big_text(limits));
    return std::move(*text);
}

} // namespace wobblet
