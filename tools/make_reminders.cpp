// Writes a reminders.json of COUNT sample reminders (tools/sample_reminders.h), for the
// whole-process measurements: make_reminders COUNT FILE [DUE]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/files/config.h"
#include "sample_reminders.h"

int main(int argc, char** argv) {
    using namespace wobblet;
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: make_reminders COUNT FILE [DUE]\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const int due = argc == 4 ? std::atoi(argv[3]) : 0;
    Json list = Json::array();
    for (const Reminder& r : sample::reminders(count, system_now(), due))
        list.push_back(r.to_dict());
    write_json_atomic(argv[2], list);
    return 0;
}
