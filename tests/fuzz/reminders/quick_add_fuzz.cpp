// Arbitrary bytes as a one-line reminder. Beyond "no crash, no hang", it checks what the
// panel and the command line rely on: a reading is in the future, to the minute, with a
// text the reminders file keeps as it is, and a repeat that moves forward.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base/text.h"
#include "core/reminders/quick_add.h"
#include "core/reminders/reminders.h"

#include "fuzz/fuzz_check.h"

using namespace wobblet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    // A Wednesday, and the last evening of a year, where days and years turn over.
    for (const LocalDateTime now :
         {make_datetime(2026, 12, 16, 10, 30, 27), make_datetime(9999, 12, 31, 23, 59)}) {
        auto result = read_quick_line(line, now);
        if (auto* error = std::get_if<QuickLineError>(&result)) {
            check(!error->message.empty() && valid_utf8(error->message));
            continue;
        }
        const auto& r = std::get<QuickReminder>(result);
        check(r.due > now);
        check(r.due == std::chrono::floor<std::chrono::minutes>(r.due));
        check(!r.text.empty() && valid_utf8(r.text));

        Reminder made(r.text, r.due, now, r.repeat);
        auto back = Reminder::from_dict(made.to_dict(), now);
        check(back && back->to_dict() == made.to_dict());
        if (r.repeat) {
            check(made.is_recurring());
            check(made.every() >= 1 && made.every() <= 999);
            if (auto next = made.next_occurrence(r.due))
                check(*next > r.due);
            // It falls due on a day its repeat names, and not after its end.
            check(first_occurrence_from(r.repeat, r.due) == r.due);
            if (auto until = made.repeat_until())
                check(r.due <= *until);
            check(made.describe_repeat() != "Una vez");
        }
        check(valid_utf8(describe_quick_reminder(r, now)));
    }
    return 0;
}
