// Arbitrary bytes as a reminders.json and as a date-time text. Beyond "no crash", it
// checks the promises the program relies on: what loads writes back to what loads the
// same, the store's own writes are never changes, and every date-time text it reads
// writes back to the same second.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/reminders/reminder_store.h"

#include "fuzz/fuzz_check.h"

using namespace wobblet;

namespace {

// A folder of this process (on tmpfs when there is one, so the atomic writes stay
// cheap), removed when the run ends.
struct WorkDir {
    fs::path dir;
    WorkDir() {
        fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir = base / ("wobblet-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    ~WorkDir() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// An empty folder for each input, so that no input depends on the ones before it: the
// copies kept aside are named by the second, and thousands of inputs a second would
// otherwise exhaust the names and make the store refuse to write.
fs::path work_file() {
    static WorkDir work;
    for (const auto& entry : fs::directory_iterator(work.dir))
        fs::remove_all(entry.path());
    return work.dir / "reminders.json";
}

void fuzz_iso(std::string_view text) {
    auto t = parse_iso(text);
    if (!t)
        return;
    auto y = std::chrono::year_month_day{date_of(*t)}.year();
    if (y < std::chrono::year{0} || y > std::chrono::year{9999})
        return; // a zone designator moved it outside the text form; the reminders refuse those
    auto again = parse_iso(to_iso(*t));
    check(again && *again == std::chrono::floor<std::chrono::seconds>(*t));
}

void fuzz_store(const std::string& bytes) {
    const LocalDateTime now = make_datetime(2025, 3, 7, 12, 0, 0);
    const fs::path file = work_file();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    ReminderStore store(file, now);
    if (!store.load(now)) {
        check(store.items.empty());
        return;
    }
    check(!store.changed_on_disk());

    std::vector<Json> dicts;
    for (const Reminder& r : store.items) {
        r.describe_repeat();
        if (auto next = r.next_occurrence(now)) {
            check(*next > now);
            if (auto until = r.repeat_until())
                check(*next <= *until);
        }
        check(first_occurrence_from(r.repeat, r.due) >= std::chrono::floor<std::chrono::seconds>(r.due));
        Json dict = r.to_dict();
        auto back = Reminder::from_dict(dict, now);
        check(back && back->to_dict() == dict);
        dicts.push_back(std::move(dict));
    }
    auto due = store.due_now(now);
    for (std::size_t i = 1; i < due.size(); ++i)
        check(due[i - 1].effective_due() <= due[i].effective_due());
    store.pending();

    store.save();
    check(!store.changed_on_disk());
    check(store.load(now));
    check(store.items.size() == dicts.size());
    for (std::size_t i = 0; i < dicts.size(); ++i)
        check(store.items[i].to_dict() == dicts[i]);

    if (!store.items.empty()) {
        store.complete(store.items.front(), now);
        store.snooze(store.items.back(), 10, now);
        check(!store.changed_on_disk());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz_iso(bytes);
    fuzz_store(bytes);
    return 0;
}
