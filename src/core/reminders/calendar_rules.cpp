// Recurrence rules: an RRULE read as one of our repeats when one holds it exactly, and a
// repeat written as the RRULE that holds it. Months and years map to BYMONTHDAY (with
// "28,…,D;BYSETPOS=-1" for a day some months lack), BYDAY=1MO / -1FR and BYMONTH; UNTIL and
// COUNT to the repeat's end.
#include <algorithm>
#include <array>
#include <set>

#include "core/reminders/calendar_internal.h"

namespace wobblet {

using namespace std::chrono;

namespace calendar_detail {

// ---- reading

// Whether a zone keeps the same distance to the local zone over the coming year, so that
// a daily or weekly time in it is one local time of day.
bool Scanner::zone_agrees_with_local(const icaltimetype& t) {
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

namespace {

// Occurrences walked to turn a COUNT into an end; a longer count is not held exactly.
constexpr int MAX_COUNTED_OCCURRENCES = 10000;

bool unused(const short* list) {
    return list[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

int entries(const short* list, int size) {
    int n = 0;
    while (n < size && list[n] != ICAL_RECURRENCE_ARRAY_MAX)
        ++n;
    return n;
}

// Our weekday number (0 Monday) of libical's (1 Sunday .. 7 Saturday); -1 for none.
int weekday_of_ical(int ical_day) {
    return ical_day >= 1 && ical_day <= 7 ? (ical_day + 5) % 7 : -1;
}

// The fewest days month `m` has in any year.
int shortest_month(int m) {
    return m == 2 ? 28 : (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31;
}

// Our day (1-31, -1 the last) for a BYMONTHDAY list (and BYSETPOS) in months of at least
// `shortest` days: one day that every such month has, the last day, or "28..D;BYSETPOS=-1",
// the month's last day when it lacks D.
std::optional<int> day_of_month_days(const icalrecurrencetype& rule, int shortest) {
    const int n = entries(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    const int set_positions = entries(rule.by_set_pos, ICAL_BY_SETPOS_SIZE);
    if (n == 1) {
        const int d = rule.by_month_day[0];
        if (set_positions > 1 || (set_positions == 1 && rule.by_set_pos[0] != 1 && rule.by_set_pos[0] != -1))
            return std::nullopt;
        if ((d >= 1 && d <= shortest) || d == -1)
            return d;
        return std::nullopt; // a day some months lack: the format skips those months
    }
    if (set_positions != 1 || rule.by_set_pos[0] != -1)
        return std::nullopt;
    std::set<int> days;
    for (int i = 0; i < n; ++i) {
        if (rule.by_month_day[i] < 1 || rule.by_month_day[i] > 31)
            return std::nullopt;
        days.insert(rule.by_month_day[i]);
    }
    const int last = *days.rbegin();
    for (int d = shortest; d <= last; ++d)
        if (!days.contains(d))
            return std::nullopt;
    return last;
}

std::optional<Json> monthly_of(const icalrecurrencetype& rule, LocalDate first) {
    if (!unused(rule.by_month))
        return std::nullopt;
    const bool by_day = !unused(rule.by_day), by_month_day = !unused(rule.by_month_day);
    if (by_day && by_month_day)
        return std::nullopt;
    if (by_day) {
        if (entries(rule.by_day, ICAL_BY_DAY_SIZE) != 1)
            return std::nullopt;
        const int weekday = weekday_of_ical(int(icalrecurrencetype_day_day_of_week(rule.by_day[0])));
        int week = icalrecurrencetype_day_position(rule.by_day[0]);
        const int set_positions = entries(rule.by_set_pos, ICAL_BY_SETPOS_SIZE);
        if (week == 0 && set_positions == 1) // BYDAY=MO;BYSETPOS=1, as some programs write it
            week = rule.by_set_pos[0];
        else if (set_positions != 0)
            return std::nullopt;
        if (weekday < 0 || !((week >= 1 && week <= 4) || week == -1))
            return std::nullopt;
        return monthly_weekday_repeat(rule.interval, week, weekday);
    }
    if (by_month_day) {
        auto d = day_of_month_days(rule, 28);
        return d ? std::optional(monthly_repeat(rule.interval, *d)) : std::nullopt;
    }
    // The day of the first one, which every month must have.
    const int d = int(unsigned(year_month_day{first}.day()));
    if (!unused(rule.by_set_pos) || d > 28)
        return std::nullopt;
    return monthly_repeat(rule.interval, d);
}

std::optional<Json> yearly_of(const icalrecurrencetype& rule, LocalDate first) {
    if (!unused(rule.by_day))
        return std::nullopt;
    const year_month_day ymd{first};
    int m = int(unsigned(ymd.month()));
    if (!unused(rule.by_month)) {
        if (entries(rule.by_month, ICAL_BY_MONTH_SIZE) != 1 ||
            icalrecurrencetype_month_is_leap(rule.by_month[0]))
            return std::nullopt;
        m = icalrecurrencetype_month_month(rule.by_month[0]);
        if (m < 1 || m > 12)
            return std::nullopt;
    } else if (!unused(rule.by_month_day)) {
        return std::nullopt; // BYMONTHDAY alone in a year is that day of every month
    }
    if (!unused(rule.by_month_day)) {
        auto d = day_of_month_days(rule, shortest_month(m));
        return d ? std::optional(yearly_repeat(rule.interval, m, *d)) : std::nullopt;
    }
    const int d = int(unsigned(ymd.day()));
    if (!unused(rule.by_set_pos) || d > shortest_month(m))
        return std::nullopt; // 29 February: the format skips the other years
    return yearly_repeat(rule.interval, m, d);
}

// A COUNT as the time of the last occurrence, due itself counted first; nullopt when the
// count is too long to walk. `endless` when the last one would come after the year 9999.
std::optional<LocalDateTime> last_of_count(const Json& repeat, LocalDateTime due, int count, bool& endless) {
    Reminder r;
    r.due = due;
    r.repeat = repeat;
    auto kind = r.repeat_kind();
    if (kind == "daily" || kind == "interval") {
        const long double unit = kind == "daily" ? 86400.0L : 60.0L;
        const long double span = (long double)(count - 1) * (long double)r.every() * unit;
        const auto room = floor<seconds>(LocalDateTime(local_days{year{9999} / 12 / 31}) - due).count();
        if (span > (long double)room) {
            endless = true;
            return due;
        }
        return due + seconds((long long)span);
    }
    if (count > MAX_COUNTED_OCCURRENCES)
        return std::nullopt;
    LocalDateTime last = due;
    for (int i = 1; i < count; ++i) {
        auto next = r.next_occurrence(last);
        if (!next) {
            endless = true;
            break;
        }
        last = *next;
    }
    return last;
}

} // namespace

std::optional<Json> repeat_of_rule(const icalrecurrencetype& rule, const icaltimetype& start,
                                   LocalDateTime base, LocalDateTime due) {
    if (rule.interval < 1 || rule.rscale || !unused(rule.by_second) || !unused(rule.by_minute) ||
        !unused(rule.by_hour) || !unused(rule.by_year_day) || !unused(rule.by_week_no) ||
        (rule.count != 0 && !icaltime_is_null_time(rule.until)) || rule.count < 0)
        return std::nullopt;
    const bool by_day = !unused(rule.by_day);
    const bool by_month_or_set =
        !unused(rule.by_month) || !unused(rule.by_month_day) || !unused(rule.by_set_pos);
    std::optional<Json> repeat;
    switch (rule.freq) {
    case ICAL_MINUTELY_RECURRENCE:
    case ICAL_HOURLY_RECURRENCE:
        if (by_day || by_month_or_set)
            return std::nullopt;
        repeat = Json::object();
        (*repeat)["kind"] = "interval";
        (*repeat)["every"] =
            rule.freq == ICAL_HOURLY_RECURRENCE ? 60 * int(rule.interval) : int(rule.interval);
        break;
    case ICAL_DAILY_RECURRENCE:
        if (by_day || by_month_or_set)
            return std::nullopt;
        repeat = Json::object();
        (*repeat)["kind"] = "daily";
        (*repeat)["every"] = int(rule.interval);
        break;
    case ICAL_WEEKLY_RECURRENCE: {
        if (rule.interval != 1 || by_month_or_set)
            return std::nullopt;
        // The alarm may fall on another day than the event.
        int shift = int((date_of(due) - date_of(base)).count());
        std::set<int> days;
        if (!by_day)
            days.insert(int(weekday{date_of(base)}.iso_encoding()) - 1);
        for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
            if (icalrecurrencetype_day_position(rule.by_day[i]) != 0)
                return std::nullopt;
            int day = weekday_of_ical(int(icalrecurrencetype_day_day_of_week(rule.by_day[i])));
            if (day < 0)
                return std::nullopt;
            days.insert(day);
        }
        Json list = Json::array();
        std::set<int> shifted;
        for (int d : days)
            shifted.insert(((d + shift) % 7 + 7) % 7);
        for (int d : shifted)
            list.push_back(d);
        repeat = Json::object();
        (*repeat)["kind"] = "weekly";
        (*repeat)["every"] = 1;
        (*repeat)["weekdays"] = std::move(list);
        break;
    }
    case ICAL_MONTHLY_RECURRENCE:
    case ICAL_YEARLY_RECURRENCE:
        // Our day of the month is the alarm's: it must be the event's.
        if (date_of(due) != date_of(base))
            return std::nullopt;
        repeat = rule.freq == ICAL_MONTHLY_RECURRENCE ? monthly_of(rule, date_of(base))
                                                      : yearly_of(rule, date_of(base));
        break;
    default:
        return std::nullopt;
    }
    if (!repeat)
        return std::nullopt;

    // The end: UNTIL is the last start allowed, COUNT the number of times; both as the last
    // due time the reminder may have (the alarm's offset added).
    std::optional<LocalDateTime> until;
    if (rule.count > 0) {
        bool endless = false;
        until = last_of_count(*repeat, due, rule.count, endless);
        if (!until)
            return std::nullopt;
        if (endless)
            until.reset();
    } else if (!icaltime_is_null_time(rule.until)) {
        icaltimetype end = rule.until;
        std::optional<LocalDateTime> last_start;
        if (end.is_date) {
            auto day = local_of(end);
            if (day)
                last_start = LocalDateTime(date_of(*day)) + (base - LocalDateTime(date_of(base)));
        } else {
            if (!icaltime_is_utc(end))
                end.zone = start.zone; // floating, or (against the format) in the start's zone
            last_start = local_of(end);
        }
        if (!last_start)
            return std::nullopt;
        until = floor<seconds>(*last_start + (due - base));
    }
    if (until)
        set_repeat_until(*repeat, *until);
    return repeat;
}

// One of our repeat kinds when it holds the rule exactly, and the series has a time still to
// come (a rule that has ended is read as past).
std::optional<Json> Scanner::exact_repeat(const icalrecurrencetype& rule, const icaltimetype& start,
                                          LocalDateTime base, LocalDateTime due) {
    const bool by_clock = rule.freq == ICAL_MINUTELY_RECURRENCE || rule.freq == ICAL_HOURLY_RECURRENCE;
    if (!by_clock && !zone_agrees_with_local(start))
        return std::nullopt;
    auto repeat = repeat_of_rule(rule, start, base, due);
    if (!repeat)
        return std::nullopt;
    Reminder r;
    r.due = due;
    r.repeat = repeat;
    const LocalDateTime first = first_due_from(due, *repeat);
    if (first < now || (r.repeat_until() && first > *r.repeat_until()))
        return std::nullopt;
    return repeat;
}

// A repeat's first due time at or after now.
LocalDateTime Scanner::first_due_from(LocalDateTime anchor, const Json& repeat) const {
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

// ---- writing

namespace {

short ical_weekday(int weekday) {
    return short((weekday + 1) % 7 + 1); // 1 = Sunday in libical
}

// BYMONTHDAY (and BYSETPOS) for our day: a day every month has as it is, the last day as -1,
// and a day some months lack as 28..D with the last of them.
void write_month_day(icalrecurrencetype& rule, int day) {
    int n = 0;
    if (day == -1 || day <= 28) {
        rule.by_month_day[n++] = short(day);
    } else {
        for (int d = 28; d <= day; ++d)
            rule.by_month_day[n++] = short(d);
        rule.by_set_pos[0] = -1;
        rule.by_set_pos[1] = ICAL_RECURRENCE_ARRAY_MAX;
    }
    rule.by_month_day[n] = ICAL_RECURRENCE_ARRAY_MAX;
}

} // namespace

std::optional<icalrecurrencetype> rule_of_repeat(const Reminder& r, bool floating) {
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
                rule.by_day[n++] = ical_weekday(d);
        rule.by_day[n] = ICAL_RECURRENCE_ARRAY_MAX;
    } else if (auto month = r.month_rule()) {
        rule.freq = month->yearly ? ICAL_YEARLY_RECURRENCE : ICAL_MONTHLY_RECURRENCE;
        rule.interval = short(std::min<long long>(month->every, 32767));
        if (month->yearly) {
            rule.by_month[0] = short(month->month);
            rule.by_month[1] = ICAL_RECURRENCE_ARRAY_MAX;
        }
        if (month->week != 0) {
            // position × 8 + weekday, negative from the month's end: libical's encoding
            const short day = ical_weekday(month->weekday);
            rule.by_day[0] = short(month->week < 0 ? -(8 + day) : 8 * month->week + day);
            rule.by_day[1] = ICAL_RECURRENCE_ARRAY_MAX;
        } else {
            write_month_day(rule, month->day);
        }
    }
    // libical writes the interval only when it differs from 1.
    if (rule.freq == ICAL_NO_RECURRENCE || rule.interval <= 0)
        return std::nullopt;
    if (auto until = r.repeat_until()) {
        rule.until = floating ? ical_of_local(*until, nullptr, false)
                              : icaltime_from_timet_with_zone(timet_of_local(*until), 0,
                                                              icaltimezone_get_utc_timezone());
    }
    return rule;
}

} // namespace calendar_detail

} // namespace wobblet
