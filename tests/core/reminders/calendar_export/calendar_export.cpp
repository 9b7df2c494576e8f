// Writes the export of a reminders file, for the test that reads it with another program's
// iCalendar reader: calendar_export REMINDERS.json OUT.ics NOW. On its output, for every
// pending reminder, its id and its next five due times after NOW, as this program sees them.
#include <fstream>
#include <iostream>

#include "core/reminders/calendar.h"

int main(int argc, char** argv) {
    using namespace wobblet;
    if (argc != 4) {
        std::cerr << "usage: calendar_export REMINDERS.json OUT.ics NOW\n";
        return 2;
    }
    auto now = parse_iso(argv[3], Zones::Refuse);
    if (!now)
        return 2;
    ReminderStore store(argv[1], *now);
    std::ofstream out(argv[2], std::ios::binary);
    out << write_calendar(store.items, *now);
    Json next = Json::object();
    for (const Reminder& r : store.items) {
        if (r.is_done())
            continue;
        // Its due while that is ahead, then each next occurrence.
        Json times = Json::array();
        std::optional<LocalDateTime> t = r.due > *now ? std::optional(r.due) : r.next_occurrence(*now);
        for (; t && times.size() < 5; t = r.next_occurrence(*t))
            times.push_back(to_iso(*t));
        next[r.id] = std::move(times);
    }
    std::cout << next.dump() << "\n";
    return out ? 0 : 1;
}
