// Benchmark entry: a QApplication under the offscreen platform, and an allocation counter
// that benchmarks read through allocations_so_far().
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace {
std::atomic<long long> allocations{0};
// A function-local static is built on first use, so a callback can be registered even during
// static initialization.
std::vector<std::function<void()>>& at_end() {
    static std::vector<std::function<void()>> list;
    return list;
}
} // namespace

void bench_at_end(std::function<void()> f) {
    at_end().push_back(std::move(f));
}

long long allocations_so_far() {
    return allocations.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size) {
    // Array new is counted too, since the default operator new[] calls this one.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for exhaustion here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

int main(int argc, char** argv) {
    // Must precede the QApplication, which picks its platform when constructed; a value already
    // set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Callbacks run in registration order and must not call bench_at_end, as growing the vector
    // would invalidate this loop.
    for (auto& f : at_end())
        f();
    benchmark::Shutdown();
    return 0;
}
