// The reminder store at 10, 10,000 and 50,000 records: what the pet asks every second and
// at every notice from the data folder (nothing proportional to the list), and what a change
// costs (load, save, the digest).

#include <benchmark/benchmark.h>

#include "core/reminders/reminder_store.h"
#include "sample_folder.h"

namespace wobblet {
namespace {

using bench::list_lengths;
using bench::NOW;
using bench::sample_folder;

ReminderStore loaded(benchmark::State& state) {
    return ReminderStore(sample_folder(int(state.range(0))).reminders(), NOW);
}

void BM_Load(benchmark::State& state) {
    ReminderStore store = loaded(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.load(NOW));
    state.counters["records"] = double(store.items.size());
}
BENCHMARK(BM_Load)->Apply(list_lengths)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    ReminderStore store = loaded(state);
    for (auto _ : state)
        store.save();
}
BENCHMARK(BM_Save)->Apply(list_lengths)->Unit(benchmark::kMillisecond);

void BM_ChangedOnDisk(benchmark::State& state) {
    ReminderStore store = loaded(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.changed_on_disk());
}
BENCHMARK(BM_ChangedOnDisk)->Apply(list_lengths)->Unit(benchmark::kMillisecond);

void BM_MaybeChangedOnDisk(benchmark::State& state) {
    ReminderStore store = loaded(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.maybe_changed_on_disk());
}
BENCHMARK(BM_MaybeChangedOnDisk)->Apply(list_lengths)->Unit(benchmark::kMicrosecond);

void BM_DueNow(benchmark::State& state) {
    ReminderStore store = loaded(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.due_now(NOW));
}
BENCHMARK(BM_DueNow)->Apply(list_lengths)->Unit(benchmark::kMicrosecond);

void BM_Pending(benchmark::State& state) {
    ReminderStore store = loaded(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.pending());
}
BENCHMARK(BM_Pending)->Apply(list_lengths)->Unit(benchmark::kMicrosecond);

void BM_PendingCount(benchmark::State& state) {
    ReminderStore store = loaded(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.pending_count());
}
BENCHMARK(BM_PendingCount)->Apply(list_lengths);

void BM_NextDue(benchmark::State& state) {
    ReminderStore store = loaded(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.next_due());
}
BENCHMARK(BM_NextDue)->Apply(list_lengths);

// The record the nag follows, looked up every second: the last one, the worst for a scan.
void BM_Get(benchmark::State& state) {
    ReminderStore store = loaded(state);
    const std::string id = store.items.back().id;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.get(id));
}
BENCHMARK(BM_Get)->Apply(list_lengths);

// What the first questions after a change cost: the counts and the index made again.
void BM_FirstQuestionsAfterALoad(benchmark::State& state) {
    ReminderStore store = loaded(state);
    const std::string id = store.items.back().id;
    for (auto _ : state) {
        state.PauseTiming();
        store.load(NOW);
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.pending_count());
        benchmark::DoNotOptimize(store.get(id));
    }
}
BENCHMARK(BM_FirstQuestionsAfterALoad)->Apply(list_lengths)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace wobblet
