#pragma once
// A data folder of its own holding reminders.json with a sample list of N reminders
// (tools/sample_reminders.h), one per N for the whole run, removed at exit.

#include <map>
#include <memory>

#include <unistd.h>

#include "core/files/config.h"
#include "sample_reminders.h"

namespace wobblet::bench {

inline const LocalDateTime NOW = make_datetime(2027, 3, 7, 12, 0, 0);

class SampleFolder {
public:
    // `due`: how many of them are due at NOW.
    SampleFolder(int count, int due) {
        dir_ = fs::temp_directory_path() / ("wobblet-bench-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(count) + "-" + std::to_string(due));
        fs::create_directories(dir_);
        Json list = Json::array();
        for (const Reminder& r : sample::reminders(count, NOW, due))
            list.push_back(r.to_dict());
        write_json_atomic(reminders(), list);
        // Old enough that the store trusts its stamp from the first load.
        fs::last_write_time(reminders(), fs::last_write_time(reminders()) - std::chrono::hours(1));
    }
    ~SampleFolder() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }
    fs::path reminders() const { return dir_ / "reminders.json"; }

private:
    fs::path dir_;
};

inline const SampleFolder& sample_folder(int count, int due = 0) {
    static std::map<std::pair<int, int>, std::unique_ptr<SampleFolder>> folders;
    auto& f = folders[{count, due}];
    if (!f)
        f = std::make_unique<SampleFolder>(count, due);
    return *f;
}

// The list lengths measured: a few, a calendar import, a large synced account.
inline void list_lengths(benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(10'000)->Arg(50'000);
}

} // namespace wobblet::bench
