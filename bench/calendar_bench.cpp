// Reading calendars: megabytes of events, and one summary folded into thousands of pieces.
// The goal is well under a second per megabyte.
#ifdef WOBBLET_CALENDAR

#include <string>

#include <benchmark/benchmark.h>

#include "core/reminders/calendar.h"

namespace {

using namespace wobblet;

std::string calendar_of_size(std::size_t bytes) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//ES\r\n";
    const std::string description = "DESCRIPTION:" + std::string(900, 'x') + "\r\n";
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
    for (auto _ : state)
        benchmark::DoNotOptimize(read_calendar(text, now, CalendarSource::Import));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadCalendar)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_ReadFoldedSummary(benchmark::State& state) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:f@bench\r\n"
                       "DTSTART:20270601T100000\r\nSUMMARY:";
    for (int i = 0; i < state.range(0); ++i)
        text += "ab\r\n ";
    text += "fin\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const LocalDateTime now = make_datetime(2027, 5, 5, 12, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(read_calendar(text, now, CalendarSource::Import));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadFoldedSummary)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

#endif
