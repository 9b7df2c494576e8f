#pragma once
// What the calendar's files share: libical's handles, the conversions between its times and
// local wall-clock times, and the scanner that reads a calendar into entries.
//   calendar.cpp        reading: the scanner, read_calendar, read_calendar_file
//   calendar_rules.cpp  RRULE to one of our repeats (reading) and back (writing)
//   calendar_time.cpp   local, UTC and calendar times; the system's zone
//   calendar_merge.cpp  the entries merged into the reminders; the summary's text
//   calendar_write.cpp  write_calendar

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include <libical/ical.h>

#include "core/reminders/calendar.h"

namespace wobblet::calendar_detail {

struct IcalFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
    void operator()(icalrecur_iterator* it) const { icalrecur_iterator_free(it); }
};
using Component = std::unique_ptr<icalcomponent, IcalFree>;
using RecurIterator = std::unique_ptr<icalrecur_iterator, IcalFree>;

inline void quiet_libical() {
    prepare_libical();
}

inline std::string owned_text(char* s) {
    if (!s)
        return {};
    std::string out(s);
    icalmemory_free_buffer(s);
    return out;
}

// ---- times (calendar_time.cpp)

// The local zone's distance from UTC at `t`, in seconds (east positive).
long local_offset(std::time_t t);
std::optional<LocalDateTime> local_of_timet(std::time_t t);
std::time_t timet_of_local(LocalDateTime t);
// The local wall-clock time of a calendar time; none when it is no real time.
std::optional<LocalDateTime> local_of(const icaltimetype& t);
// A time in a zone (or floating, or a date) from a local wall-clock time.
icaltimetype ical_of_local(LocalDateTime t, const icaltimezone* zone, bool is_date);

// ---- reading (calendar.cpp)

// The first characters of every id made from `source`.
std::string source_prefix(CalendarSource source);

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

    icaltimetype time_of(icalproperty* prop);
    std::optional<LocalDateTime> local_time_of(icalcomponent* c, icalproperty_kind kind);
    std::string id_for(const std::string& uid, const std::string& rid) const;
    static std::string text_prop(icalcomponent* c, icalproperty_kind kind);
    static std::string raw_of(icalproperty* prop);
    void first_pass(icalcomponent* c);
    void skip_past(const std::string& id);
    void read_component(icalcomponent* c);
    template <typename Consider>
    void scan_rule(icalrecurrencetype rule, icaltimetype start, std::chrono::seconds length,
                   std::chrono::seconds offset, Consider& consider, const std::optional<LocalDateTime>& next);

    // calendar_rules.cpp
    bool zone_agrees_with_local(const icaltimetype& t);
    std::optional<Json> exact_repeat(const icalrecurrencetype& rule, const icaltimetype& start,
                                     LocalDateTime base, LocalDateTime due);
    LocalDateTime first_due_from(LocalDateTime anchor, const Json& repeat) const;
};

// ---- the rules both ways (calendar_rules.cpp)

// One of our repeats when it holds `rule` exactly, for a series that starts at `start` (its
// local time `base`) and falls due at `due` (base and the alarm's offset); UNTIL and COUNT
// become the repeat's end. None for a rule our repeats cannot hold. Times of day are taken as
// local ones: a caller whose zone keeps no fixed distance to the local one checks that first.
std::optional<Json> repeat_of_rule(const icalrecurrencetype& rule, const icaltimetype& start,
                                   LocalDateTime base, LocalDateTime due);

// The RRULE that holds a reminder's repeat; none when it does not repeat. Its end is written
// as UNTIL in UTC, or as a local time for a calendar whose times float.
std::optional<icalrecurrencetype> rule_of_repeat(const Reminder& r, bool floating = false);

} // namespace wobblet::calendar_detail
