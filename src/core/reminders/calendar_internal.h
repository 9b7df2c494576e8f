#pragma once
// What the calendar's files share: libical's handles, the conversions between its times and
// local wall-clock times, and the scanner that reads a calendar into entries.
//   calendar.cpp        reading: the scanner, read_calendar, read_calendar_file
//   calendar_text.cpp   the text's bounds and blocks, before libical reads any of it
//   calendar_rules.cpp  RRULE to one of our repeats (reading) and back (writing)
//   calendar_time.cpp   local, UTC and calendar times; the system's zone
//   calendar_merge.cpp  the entries merged into the reminders; the summary's text
//   calendar_write.cpp  write_calendar

#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <libical/ical.h>

#include "core/reminders/calendar.h"

namespace wobblet::calendar_detail {

struct IcalFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
    void operator()(icalrecur_iterator* it) const { icalrecur_iterator_free(it); }
};
using Component = std::unique_ptr<icalcomponent, IcalFree>;
using RecurIterator = std::unique_ptr<icalrecur_iterator, IcalFree>;

// Longest text taken from a calendar or a server's task: a bubble shows a few lines, so a
// longer one is cut (at a character boundary).
inline constexpr std::size_t MAX_TEXT_BYTES = 1000;
// Valid UTF-8 with U+FFFD for every byte that is not, control characters as blanks, trimmed,
// cut to MAX_TEXT_BYTES.
std::string clean_text(std::string_view raw);

inline constexpr const char* NOT_A_CALENDAR =
    "El archivo no es un calendario iCalendar (.ics) o está incompleto";

// One thread at a time in libical: its zones are shared by the whole process, and the
// version we build against can free a zone's list of changes under another thread's feet.
// The reader holds it for one component at a time, so no other caller waits long. Taken
// again by the same thread (an export asks for the system's zone) it lets it through.
inline std::recursive_mutex& libical_mutex() {
    static std::recursive_mutex m;
    return m;
}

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

// ---- the text (calendar_text.cpp)

// An event or to-do as it stands in the file, from its BEGIN line through its END line.
struct Block {
    std::string_view text;
    bool moved = false; // an instance of a series with a RECURRENCE-ID of its own
    bool fits = true;   // small enough for libical to hold (no real one is not): else left out
};

// One VCALENDAR of a file: its own properties and zones as a text libical reads once, and its
// events and to-dos in file order.
struct CalendarBlocks {
    std::string head;
    std::vector<Block> events;
    std::vector<Block> todos;
};

// The file's calendars; CalendarError when the text is past the limits (its size, its
// nesting, its number of components) or its structure is broken: an END that closes
// nothing, a BEGIN that names nothing, a component still open at the end. A zone whose
// changes repeat more often than yearly, or zones past a few megabytes, are left out.
std::vector<CalendarBlocks> split_calendar(std::string_view text, const CalendarLimits& limits);
// A block as libical reads it: lines that name no property are left out.
std::string block_text(std::string_view block);
std::string too_big_text(const CalendarLimits& limits);
// 10000 as "10 000", the way Spanish groups digits.
std::string grouped_number(std::size_t n);

// ---- reading (calendar.cpp)

// The first characters of every id made from `source`.
std::string source_prefix(CalendarSource source);

struct Scanner {
    LocalDateTime now;
    std::time_t now_t;
    CalendarSource source;
    const CalendarLimits& limits;
    std::function<std::chrono::steady_clock::time_point()> clock;
    const std::atomic<bool>* cancelled = nullptr;
    std::chrono::steady_clock::time_point deadline; // when the whole reading must be over
    icalcomponent* calendar = nullptr;              // the VCALENDAR being read, for its VTIMEZONEs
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
    // Walks a rule up to its first due at or after now; false when the rule was left out:
    // libical cannot walk it safely, or it ran past its steps or its time.
    template <typename Consider>
    bool scan_rule(icalrecurrencetype rule, icaltimetype start, std::chrono::seconds length,
                   std::chrono::seconds offset, Consider& consider, const std::optional<LocalDateTime>& next);
    // Throws CalendarError once the reading is past its time or has been cancelled.
    void check_time() const;

    // calendar_rules.cpp
    bool zone_agrees_with_local(const icaltimetype& t);
    std::optional<Json> exact_repeat(const icalrecurrencetype& rule, const icaltimetype& start,
                                     LocalDateTime base, LocalDateTime due);
    LocalDateTime first_due_from(LocalDateTime anchor, const Json& repeat) const;
};

// Whether libical can walk a rule without a single step running away, and the rule's own
// step. libical looks at every second (minute, hour) of a rule that repeats that often and
// checks it against the rule's other parts: when those pick days (BYMONTH=2;BYMONTHDAY=30),
// or times its interval never meets, one step can search for centuries. Such rules are left
// out; a rule that picks times of the day with no interval finds one within a day.
struct WalkableRule {
    std::chrono::seconds unit{86400}; // one second for SECONDLY, a day for DAILY and longer
    bool plain = false;               // sub-daily, with nothing that picks or adds times
};
std::optional<WalkableRule> walkable_rule(const icalrecurrencetype& rule, const icaltimetype& start);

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
