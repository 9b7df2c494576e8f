// One year of stats ticks: the pet state caught up every ten seconds with a fake clock.
#include <benchmark/benchmark.h>

#include "core/pet/stats.h"

namespace {

using namespace wobblet;

void BM_YearOfStatsTicks(benchmark::State& bench) {
    constexpr long long ticks = 365LL * 24 * 3600 / 10; // 3.15 million
    for (auto _ : bench) {
        PetState state;
        LocalDateTime now = make_datetime(2026, 1, 1);
        state.catch_up(now, 4.0, 6.0);
        for (long long i = 0; i < ticks; ++i) {
            now += std::chrono::seconds{10};
            state.catch_up(now, 4.0, 6.0);
        }
        benchmark::DoNotOptimize(state.hp);
    }
    bench.SetItemsProcessed(bench.iterations() * ticks);
}
BENCHMARK(BM_YearOfStatsTicks)->Unit(benchmark::kMillisecond);

void BM_IsoRoundTrip(benchmark::State& bench) {
    LocalDateTime t = make_datetime(2026, 12, 15, 10, 30, 45);
    for (auto _ : bench) {
        auto text = to_iso(t);
        benchmark::DoNotOptimize(parse_iso(text));
    }
}
BENCHMARK(BM_IsoRoundTrip);

} // namespace
