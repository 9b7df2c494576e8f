#pragma once
// A long list of reminders as a calendar import or a synced account brings them, for the
// benchmarks and the whole-process measurements: varied texts and repeats, one in seven
// done, one in eleven snoozed, every pending one due after `now` (so that nothing fires)
// unless `due` asks for that many due already (the last ones in file order, the worst place
// for a scan). The same count gives the same list.

#include <random>
#include <string>
#include <vector>

#include "core/reminders/reminders.h"

namespace wobblet::sample {

inline std::vector<Reminder> reminders(int count, LocalDateTime now, int due = 0) {
    std::mt19937 gen(7);
    const char* repeats[] = {"null", R"({"kind":"daily","every":1})",
                             R"({"kind":"weekly","every":1,"weekdays":[0,2,4]})",
                             R"({"kind":"interval","every":30})"};
    const char* words[] = {"Reunión", "Llamar a", "Pagar", "Revisar", "Entregar", "Cita con", "Comprar"};
    std::vector<Reminder> list;
    list.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // Spread over a year ahead, a day or more away.
        const auto ahead = std::chrono::minutes{24 * 60 + int(gen() % (365 * 24 * 60))};
        const bool is_due = i >= count - due;
        Reminder r(std::string(words[i % 7]) + " " + std::to_string(i) + " (calendario del trabajo) 📅",
                   is_due ? now - std::chrono::minutes{5 + count - i} : now + ahead,
                   now - std::chrono::hours{24}, Json::parse(repeats[i % 4]));
        if (!is_due && i % 7 == 3)
            r.done_at = now - std::chrono::hours{1};
        else if (!is_due && i % 11 == 5)
            r.snooze_until = r.due + std::chrono::minutes{30};
        list.push_back(std::move(r));
    }
    return list;
}

} // namespace wobblet::sample
