// Recurrence rules: an RRULE read as one of our repeats when one holds it exactly, and a
// repeat written as the RRULE that holds it.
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

// One of our repeat kinds when it holds the rule exactly.
std::optional<Json> Scanner::exact_repeat(const icalrecurrencetype& rule, const icaltimetype& start,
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
        repeat["every"] = rule.freq == ICAL_HOURLY_RECURRENCE ? 60 * int(rule.interval) : int(rule.interval);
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

std::optional<icalrecurrencetype> rule_of_repeat(const Reminder& r) {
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
        return rule;
    return std::nullopt;
}

} // namespace calendar_detail

} // namespace wobblet
