// Answers a repeat's occurrences, for the test that holds them against another program's
// recurrence rules. Reads one JSON object a line, {"repeat": ..., "due": ..., "after": ...,
// "count": N}, and writes one a line: "next", up to N occurrences each after the one before
// (the due kept), "completed", the same reached by completing the reminder each time (the
// due moved), and "first", the first occurrence from the due.
#include <iostream>
#include <string>
#include <string_view>

#include "core/reminders/reminders.h"

int main() {
    using namespace wobblet;
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string_view text(line);
        if (text.ends_with('\r'))
            text.remove_suffix(1);
        if (text.empty())
            continue;
        const Json in = Json::parse(text);
        const auto due = *parse_iso(in["due"].get<std::string>(), Zones::Refuse);
        const Reminder r("x", due, due, in["repeat"]);
        const auto after = *parse_iso(in["after"].get<std::string>(), Zones::Refuse);
        const int count = in["count"].get<int>();

        Json next = Json::array();
        auto t = after;
        for (int i = 0; i < count; ++i) {
            auto n = r.next_occurrence(t);
            if (!n)
                break;
            next.push_back(to_iso(*n));
            t = *n;
        }
        Json completed = Json::array();
        Reminder moving = r;
        t = after;
        for (int i = 0; i < count; ++i) {
            auto n = moving.next_occurrence(t);
            if (!n)
                break;
            completed.push_back(to_iso(*n));
            moving.due = t = *n;
        }
        Json out = Json::object();
        out["next"] = std::move(next);
        out["completed"] = std::move(completed);
        out["first"] = to_iso(first_occurrence_from(r.repeat, r.due));
        std::cout << out.dump() << '\n';
    }
    return 0;
}
