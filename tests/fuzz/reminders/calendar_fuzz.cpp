// Arbitrary bytes as an iCalendar file. Beyond "no crash": a reminder made by hand is never
// touched, every text read is one the reminders file can hold, and our own export of what
// came in is always a calendar that reads back.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/reminders/calendar.h"

#include "fuzz/fuzz_check.h"

using namespace wobblet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const LocalDateTime now = make_datetime(2027, 5, 5, 12, 0);
    Reminder hand("A mano", make_datetime(2027, 5, 6, 9, 0), now);
    const Json hand_before = hand.to_dict();
    std::vector<Reminder> items{hand};
    for (CalendarSource source : {CalendarSource::Import, CalendarSource::Watched}) {
        CalendarRead read;
        try {
            read = read_calendar(text, now, source);
        } catch (const CalendarError&) {
            return 0;
        }
        merge_calendar(items, read, now, source, source == CalendarSource::Watched);
        check(!items.empty() && items.front().to_dict() == hand_before);
        for (const Reminder& r : items) {
            check(!r.text.empty());
            (void)r.to_dict().dump(); // throws on text that is not UTF-8
        }
    }
    std::string exported = write_calendar(items, now);
    CalendarRead again = read_calendar(exported, now, CalendarSource::Import);
    check(again.entries.size() + std::size_t(again.skipped) <= items.size());
    return 0;
}
