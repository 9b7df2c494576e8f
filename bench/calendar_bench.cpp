// Reading calendars: megabytes of events, one summary folded into thousands of pieces, and
// calendars built to hurt (refused or read at once). The goal is well under a second per
// megabyte, and milliseconds for the hostile ones.
#ifdef WOBBLET_CALENDAR

#include <string>

#include <benchmark/benchmark.h>

#include "core/reminders/calendar.h"

namespace {

using namespace wobblet;

// Builds iCalendar texts in memory and times read_calendar on them, so reading from disk stays out
// of the figures. One benchmark grows the number of events, the other the number of folds in a
// single summary. Both prepare the text and a fixed current time before the timed loop and derive
// bytes per second from the text's size.
std::string calendar_of_size(std::size_t bytes) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//ES\r\n";
    const std::string description = "DESCRIPTION:" + std::string(900, 'x') + "\r\n";
    // The size is tested before each event, so the text can pass the requested bytes by part of an
    // event and the closing line. n keeps the UIDs distinct, and events 0, 3, 6 and so on repeat
    // monthly.
    for (int n = 0; text.size() < bytes; ++n)
        text += "BEGIN:VEVENT\r\nUID:e" + std::to_string(n) +
                "@bench\r\nDTSTART;TZID=Europe/Madrid:20270601T100000\r\nSUMMARY:Evento " +
                std::to_string(n) + "\r\n" + description +
                "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n" +
                (n % 3 == 0 ? "RRULE:FREQ=MONTHLY\r\n" : "") + "END:VEVENT\r\n";
    return text + "END:VCALENDAR\r\n";
}

void BM_ReadCalendar(benchmark::State& state) {
    const std::string text = calendar_of_size(std::size_t(state.range(0)) << 20);
    const LocalDateTime now = make_datetime(2027, 5, 5, 12, 0);
    // Tens of thousands of events: more reminders than one import may bring, for the measure.
    CalendarLimits limits;
    limits.max_reminders = 1'000'000;
    for (auto _ : state)
        benchmark::DoNotOptimize(read_calendar(text, now, CalendarSource::Import, limits));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadCalendar)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_ReadFoldedSummary(benchmark::State& state) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:f@bench\r\n"
                       "DTSTART:20270601T100000\r\nSUMMARY:";
    // A line break followed by a space continues the line, so two rounds unfold to "ababfin".
    for (int i = 0; i < state.range(0); ++i)
        text += "ab\r\n ";
    text += "fin\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const LocalDateTime now = make_datetime(2027, 5, 5, 12, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(read_calendar(text, now, CalendarSource::Import));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadFoldedSummary)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string hostile(int kind) {
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//ES\r\n";
    const std::string tail = "END:VCALENDAR\r\n";
    switch (kind) {
    case 0: // 400 000 events nested in one another
        return head + repeated("BEGIN:VEVENT\r\n", 400'000) + repeated("END:VEVENT\r\n", 400'000) + tail;
    case 1: // one rule libical would walk for centuries
        return head +
               "BEGIN:VEVENT\r\nUID:s@b\r\nDTSTART:20260101T000000Z\r\n"
               "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\nSUMMARY:x\r\nEND:VEVENT\r\n" +
               tail;
    case 2: { // a thousand rules of seconds
        std::string body;
        for (int i = 0; i < 1000; ++i)
            body += "BEGIN:VEVENT\r\nUID:s" + std::to_string(i) +
                    "@b\r\nDTSTART:20260101T000000Z\r\n"
                    "RRULE:FREQ=SECONDLY;INTERVAL=" +
                    std::to_string(i % 50 + 2) + ";UNTIL=20400101T000000Z\r\nSUMMARY:s\r\nEND:VEVENT\r\n";
        return head + body + tail;
    }
    default: // 250 000 small events
        return head +
               repeated("BEGIN:VEVENT\r\nUID:m@b\r\nDTSTART:20400101T100000Z\r\nSUMMARY:m\r\nEND:VEVENT\r\n",
                        250'000) +
               tail;
    }
}

void BM_ReadHostileCalendar(benchmark::State& state) {
    const std::string text = hostile(int(state.range(0)));
    const LocalDateTime now = make_datetime(2027, 5, 5, 12, 0);
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(read_calendar(text, now, CalendarSource::Import));
        } catch (const CalendarError&) {
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
// 0 nested, 1 a rule for centuries, 2 a thousand rules of seconds, 3 more components than allowed.
BENCHMARK(BM_ReadHostileCalendar)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

#endif
