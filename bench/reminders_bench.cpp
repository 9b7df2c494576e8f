// The reminder store at 10,000 records: the controller runs due_now every second,
// changed_on_disk on every change in the data folder, and load/save on edits.

#include <random>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "core/reminders/reminder_store.h"

namespace wobblet {
namespace {

constexpr int COUNT = 10'000;
const LocalDateTime NOW = make_datetime(2025, 3, 7, 12, 0, 0);

// A folder of its own holding reminders.json with COUNT varied records.
class BigFile {
public:
    BigFile() {
        dir_ = fs::temp_directory_path() / ("wobblet-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        std::mt19937 gen(7);
        const char* repeats[] = {"null", R"({"kind":"daily","every":1})",
                                 R"({"kind":"weekly","every":1,"weekdays":[0,2,4]})",
                                 R"({"kind":"interval","every":30})"};
        Json list = Json::array();
        for (int i = 0; i < COUNT; ++i) {
            Reminder r("Recordatorio número " + std::to_string(i) + " con algo de texto 📝",
                       NOW + std::chrono::minutes{static_cast<int>(gen() % 20000) - 10000}, NOW,
                       Json::parse(repeats[i % 4]));
            if (i % 7 == 0)
                r.done_at = NOW;
            if (i % 11 == 0)
                r.snooze_until = NOW + std::chrono::minutes{5};
            list.push_back(r.to_dict());
        }
        write_json_atomic(path(), list);
    }
    ~BigFile() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path path() const { return dir_ / "reminders.json"; }

private:
    fs::path dir_;
};

const BigFile& big_file() {
    static BigFile file;
    return file;
}

void BM_Load(benchmark::State& state) {
    ReminderStore store(big_file().path(), NOW);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.load(NOW));
    state.counters["records"] = static_cast<double>(store.items.size());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    ReminderStore store(big_file().path(), NOW);
    for (auto _ : state)
        store.save();
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_ChangedOnDisk(benchmark::State& state) {
    ReminderStore store(big_file().path(), NOW);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.changed_on_disk());
}
BENCHMARK(BM_ChangedOnDisk)->Unit(benchmark::kMillisecond);

void BM_DueNow(benchmark::State& state) {
    ReminderStore store(big_file().path(), NOW);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.due_now(NOW));
    state.counters["due"] = static_cast<double>(store.due_now(NOW).size());
}
BENCHMARK(BM_DueNow)->Unit(benchmark::kMillisecond);

void BM_Pending(benchmark::State& state) {
    ReminderStore store(big_file().path(), NOW);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.pending());
}
BENCHMARK(BM_Pending)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace wobblet
