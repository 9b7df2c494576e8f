// Writes the export of a reminders file, for the test that reads it with another program's
// iCalendar reader: calendar_export REMINDERS.json OUT.ics NOW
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
    return out ? 0 : 1;
}
