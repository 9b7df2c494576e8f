// Calendars built to hurt: nesting deep enough to crash libical, rules libical would walk for
// centuries, more components or reminders than any person keeps. Each is refused or left
// out at once, with its reason, and the reading's work is bounded by a clock of its own.
#include "core/reminders/calendar.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/captured_stderr.h"
#include "support/iso_time.h"
#include "support/local_zone.h"
#include "support/temp_dir.h"

namespace wobblet {
namespace {

using namespace std::chrono;

// UTC for the test, so a rule's steps can be counted on a plain clock.
class UtcZone : public LocalZone {
public:
    UtcZone() : LocalZone("UTC") {}
};

const LocalDateTime NOW = make_datetime(2027, 5, 5, 12, 0, 7);

std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Wobblet tests//ES\r\n" + body + "END:VCALENDAR\r\n";
}

std::string event(const std::string& uid, const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\n" + lines + "END:VEVENT\r\n";
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * std::size_t(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string error_of(const std::function<void()>& read) {
    try {
        read();
    } catch (const CalendarError& e) {
        return e.what();
    }
    return "(no error)";
}

// Runs `work` in a child process and tells whether it ended by itself, with success, within
// a bound far beyond what it needs: a reading that never ends is reported, not waited for.
bool ends_by_itself(const std::function<bool()>& work) {
#ifdef _WIN32
    return work();
#else
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        std::_Exit(work() ? 0 : 1);
    const auto bound = steady_clock::now() + seconds(60);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (steady_clock::now() > bound) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "still reading after a minute";
            return false;
        }
        ::usleep(10'000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

TEST(CalendarBounds, AStructureLibicalCouldNotHoldIsRefusedBeforeItReadsAnyOfIt) {
    const int deep = 400'000; // libical frees its tree recursively: this deep, it crashed
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"events nested in events",
         calendar(repeated("BEGIN:VEVENT\r\n", deep) + repeated("END:VEVENT\r\n", deep)),
         "más de 10 niveles"},
        {"calendars nested in calendars",
         repeated("BEGIN:VCALENDAR\r\n", deep) + repeated("END:VCALENDAR\r\n", deep), "más de 10 niveles"},
        {"events opened and never closed", calendar(repeated("BEGIN:VEVENT\r\n", deep)), "más de 10 niveles"},
        {"eleven levels", calendar(repeated("BEGIN:X-A\r\n", 10) + repeated("END:X-A\r\n", 10)),
         "más de 10 niveles"},
        {"an END that closes nothing", "BEGIN:VCALENDAR\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "no es un calendario iCalendar"},
        {"an END too many inside an event",
         calendar(event("a", "DTSTART:20270601T100000Z\r\nEND:VALARM\r\n")), "no es un calendario iCalendar"},
        {"a BEGIN that names nothing", calendar("BEGIN:\r\nEND:\r\n"), "no es un calendario iCalendar"},
        {"an event left open", calendar("BEGIN:VEVENT\r\nUID:a\r\n"), "no es un calendario iCalendar"},
        {"folded lines do not hide a BEGIN",
         calendar("BEGIN:VEV\r\n ENT\r\nUID:a\r\nDTSTART:20270601T100000Z\r\n"),
         "no es un calendario iCalendar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CapturedStderr said;
        const std::string why = error_of([&] { read_calendar(c.text, NOW, CalendarSource::Import); });
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(said.text(), "") << "libical keeps its messages to itself";
    }
    // Ten levels are still a calendar: a component of our own inside an alarm inside an event.
    const std::string ten = calendar(event(
        "a", "DTSTART:20270601T100000Z\r\n" + repeated("BEGIN:X-A\r\n", 8) + repeated("END:X-A\r\n", 8)));
    EXPECT_EQ(read_calendar(ten, NOW, CalendarSource::Import).entries.size(), 1u);
}

TEST(CalendarBounds, SizesPastTheLimitsAreRefusedWithTheLimitSaid) {
    UtcZone utc;
    const std::string future = "DTSTART:20270601T100000Z\r\n";
    const struct {
        const char* what;
        CalendarLimits limits;
        std::string text;
        const char* reason;
    } cases[] = {
        {"the default: 250 000 events",
         {},
         calendar(repeated(event("e", future), 250'000)),
         "más de 200 000 componentes"},
        {"a file past its bytes",
         {.max_bytes = 4096},
         calendar(event("a", future + std::string(5000, 'x'))),
         "pesa más de 4 KB"},
        {"more components",
         {.max_components = 100},
         calendar(repeated(event("e", future), 101)),
         "más de 100 componentes"},
        {"more reminders",
         {.max_reminders = 5},
         [&] {
             std::string body;
             for (int i = 0; i < 6; ++i)
                 body += event("e" + std::to_string(i), future);
             return calendar(body);
         }(),
         "más de 5 recordatorios"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why =
            error_of([&] { read_calendar(c.text, NOW, CalendarSource::Import, c.limits); });
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    // At the limits, still read.
    std::string five;
    for (int i = 0; i < 5; ++i)
        five += event("e" + std::to_string(i), future);
    EXPECT_EQ(read_calendar(calendar(five), NOW, CalendarSource::Import, {.max_reminders = 5}).entries.size(),
              5u);

    // A file past the size is not read past it.
    TempDir dir;
    const fs::path big = dir.path() / "grande.ics";
    {
        std::ofstream out(big, std::ios::binary);
        out << calendar("");
        out.seekp(std::streamoff(65 * 1024 * 1024));
        out << "END:VCALENDAR\r\n";
    }
    EXPECT_EQ(error_of([&] { read_calendar_file(big); }),
              "El calendario pesa más de 64 MB; no leo archivos tan grandes");
}

TEST(CalendarBounds, RulesLibicalWouldSearchForCenturiesAreLeftOutAtOnce) {
    UtcZone utc;
    const char* rules[] = {
        "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30", // the day never comes
        "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30",
        "FREQ=HOURLY;BYMONTH=4;BYMONTHDAY=31",
        "FREQ=SECONDLY;BYDAY=MO",                 // days picked from seconds
        "FREQ=MINUTELY;INTERVAL=120;BYMINUTE=30", // an interval that never meets its minute
        "FREQ=SECONDLY;BYSECOND=60",
    };
    for (const char* rule : rules) {
        SCOPED_TRACE(rule);
        const std::string text =
            calendar(event("r", std::string("DTSTART:20260101T000000Z\r\nRRULE:") + rule + "\r\n"));
        EXPECT_TRUE(ends_by_itself([&] {
            const CalendarRead read = read_calendar(text, NOW, CalendarSource::Import);
            return read.entries.empty() && read.skipped == 1;
        }));
    }
}

TEST(CalendarBounds, RulesOfSecondsMinutesAndHoursComeAsTheirNextOccurrence) {
    UtcZone utc;
    // From 1 January 2027, 00:00:00 to NOW, 2027-05-05 12:00:07.
    const LocalDateTime start = make_datetime(2027, 1, 1, 0, 0, 0);
    const auto since = duration_cast<seconds>(NOW - start).count();
    auto next_step = [&](long long step) {
        return to_iso(start + seconds((since + step - 1) / step * step));
    };
    const struct {
        const char* rule;
        std::string due;
    } cases[] = {
        {"FREQ=SECONDLY;UNTIL=20300101T000000Z", to_iso(NOW)},
        {"FREQ=SECONDLY;INTERVAL=7;UNTIL=20300101T000000Z", next_step(7)},
        {"FREQ=SECONDLY;INTERVAL=7;COUNT=100000000", next_step(7)},
        {"FREQ=MINUTELY;INTERVAL=13;COUNT=1000000", next_step(13 * 60)},
        {"FREQ=HOURLY;INTERVAL=5;UNTIL=20300101T000000Z", next_step(5 * 3600)},
        {"FREQ=HOURLY;INTERVAL=7;BYMINUTE=15,45;UNTIL=20300101T000000Z",
         [&] {
             // In each seventh hour from the start, at :15 and :45.
             const long long block = since / (7 * 3600) * (7 * 3600);
             const long long in = since - block;
             const long long at = in <= 15 * 60 ? 15 * 60 : in <= 45 * 60 ? 45 * 60 : 7 * 3600 + 15 * 60;
             return to_iso(start + seconds(block + at));
         }()},
        {"FREQ=HOURLY;BYHOUR=9,17;UNTIL=20300101T000000Z", "2027-05-05T17:00:00"},
        {"FREQ=MINUTELY;BYHOUR=10;UNTIL=20300101T000000Z", "2027-05-06T10:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::string text =
            calendar(event("r", std::string("DTSTART:20270101T000000Z\r\nRRULE:") + c.rule + "\r\n"));
        CalendarRead read;
        ASSERT_TRUE(ends_by_itself(
            [&] { return !read_calendar(text, NOW, CalendarSource::Import).entries.empty(); }));
        read = read_calendar(text, NOW, CalendarSource::Import);
        ASSERT_EQ(read.entries.size(), 1u) << "not left out as past";
        EXPECT_EQ(to_iso(read.entries[0].due), c.due);
    }
    // A thousand of them read at once (they once took seconds and were left out).
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many +=
            event("s" + std::to_string(i), "DTSTART:20260101T000000Z\r\nRRULE:FREQ=SECONDLY;INTERVAL=" +
                                               std::to_string(i % 50 + 2) + ";UNTIL=20400101T000000Z\r\n");
    int steps = 0;
    CalendarWork counted{[&] {
        ++steps;
        return steady_clock::time_point(milliseconds(steps));
    }};
    const CalendarRead read = read_calendar(calendar(many), NOW, CalendarSource::Import, {}, counted);
    EXPECT_EQ(read.entries.size(), 1000u);
    EXPECT_EQ(read.skipped, 0);
    EXPECT_LT(steps, 20'000) << "a few steps each";
}

// A clock of the test's own: each reading of it is one millisecond later.
struct TickingClock {
    int ticks = 0;
    CalendarWork work() {
        return {[this] { return steady_clock::time_point(milliseconds(++ticks)); }};
    }
};

TEST(CalendarBounds, EachRuleGetsItsStepsAndTimeAndTheReadingItsOwn) {
    UtcZone utc;
    // Counted from 1990 (a count keeps libical from jumping), twice a day, which none of our
    // repeats holds: 27 000 occurrences to walk.
    const std::string walked =
        event("lejos", "DTSTART:19900101T090000Z\r\nRRULE:FREQ=DAILY;COUNT=40000;BYHOUR=9,21\r\n");
    const std::string near = event("cerca", "DTSTART:20270601T100000Z\r\n");

    {
        // Out of steps before out of time: left out, the next event still read.
        TickingClock clock;
        const CalendarRead read =
            read_calendar(calendar(walked + near), NOW, CalendarSource::Import,
                          {.max_rule_steps = 1000, .rule_time = hours(1)}, clock.work());
        ASSERT_EQ(read.entries.size(), 1u);
        EXPECT_EQ(read.entries[0].text, "cerca");
        EXPECT_EQ(read.skipped, 1);
        EXPECT_LT(clock.ticks, 3000);
    }
    {
        // Out of time before out of steps: given up after its share of the clock.
        TickingClock clock;
        const CalendarRead read =
            read_calendar(calendar(walked + near), NOW, CalendarSource::Import,
                          {.max_rule_steps = 100'000, .rule_time = milliseconds(50)}, clock.work());
        ASSERT_EQ(read.entries.size(), 1u);
        EXPECT_EQ(read.skipped, 1);
        EXPECT_LT(clock.ticks, 200) << "stopped when its time was up";
    }
    {
        // Enough of both: the rule's next day.
        TickingClock clock;
        const CalendarRead read = read_calendar(
            calendar(walked), NOW, CalendarSource::Import,
            {.max_rule_steps = 100'000, .rule_time = hours(1), .read_time = hours(1)}, clock.work());
        ASSERT_EQ(read.entries.size(), 1u);
        EXPECT_EQ(to_iso(read.entries[0].due), "2027-05-05T21:00:00");
    }
    {
        // The whole reading past its time: given up, with its reason.
        TickingClock clock;
        std::string body;
        for (int i = 0; i < 200; ++i)
            body += event("e" + std::to_string(i), "DTSTART:20270601T100000Z\r\n");
        const std::string why = error_of([&] {
            read_calendar(calendar(body), NOW, CalendarSource::Import, {.read_time = milliseconds(100)},
                          clock.work());
        });
        EXPECT_EQ(why, "Leer el calendario lleva más de 100 ms; lo dejo sin cambiar nada");
        EXPECT_LT(clock.ticks, 110);
    }
    {
        // Stopped from outside.
        std::atomic<bool> stop{true};
        CalendarWork work;
        work.cancelled = &stop;
        EXPECT_EQ(error_of([&] { read_calendar(calendar(near), NOW, CalendarSource::Import, {}, work); }),
                  "Dejé de leer el calendario");
    }
}

} // namespace
} // namespace wobblet
