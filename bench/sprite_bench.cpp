// Loading the shipped sheet, and the per-frame lookups the pet window makes.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "bench_support.h"
#include "core/files/data_folder.h"
#include "ui/sprite.h"

namespace {

using namespace wobblet;

const SpriteSheet& shipped() {
    static const SpriteSheet sheet(assets_dir() / "slime.png", assets_dir() / "slime.json", 2);
    return sheet;
}

// Allocations per iteration, over the timed loop.
struct AllocationCount {
    benchmark::State& state;
    long long start = allocations_so_far();
    ~AllocationCount() {
        state.counters["allocs/iter"] =
            benchmark::Counter(double(allocations_so_far() - start), benchmark::Counter::kAvgIterations);
    }
};

// Each new sheet is made while the previous one is still held, as a change of settings does.
// Destroyed first, its frames would leave the top of the heap, glibc would give them back to
// the system, and every load would be timed with the page faults of fresh memory.
void load_sheets(benchmark::State& state, int scale, const std::string& tint) {
    std::unique_ptr<SpriteSheet> held;
    for (auto _ : state) {
        auto sheet = std::make_unique<SpriteSheet>(assets_dir() / "slime.png", assets_dir() / "slime.json",
                                                   scale, tint);
        benchmark::DoNotOptimize(sheet.get());
        held = std::move(sheet);
    }
}

void BM_LoadSheet_Scale4_Tinted(benchmark::State& state) {
    load_sheets(state, 4, "#FF9FC5");
}
BENCHMARK(BM_LoadSheet_Scale4_Tinted)->Unit(benchmark::kMillisecond);

// What every start pays: the default scale, no tint.
void BM_LoadSheet_Default(benchmark::State& state) {
    load_sheets(state, 2, "");
}
BENCHMARK(BM_LoadSheet_Default)->Unit(benchmark::kMillisecond);

void BM_PixmapLookup(benchmark::State& state) {
    const SpriteSheet& sheet = shipped();
    int i = 0;
    AllocationCount count{state};
    for (auto _ : state) {
        const QPixmap& p = sheet.pixmap("walk_sad", i, (i & 1) != 0);
        ++i;
        benchmark::DoNotOptimize(&p);
    }
}
BENCHMARK(BM_PixmapLookup);

void BM_HitTest(benchmark::State& state) {
    const SpriteSheet& sheet = shipped();
    int i = 0;
    AllocationCount count{state};
    for (auto _ : state) {
        const bool hit = sheet.mask("walk", i, (i & 1) != 0).contains(QPoint(i % 72, (i * 7) % 72));
        ++i;
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_HitTest);

void BM_AnimatorAdvanceAndDraw(benchmark::State& state) {
    const SpriteSheet& sheet = shipped();
    Animator animator(sheet, "walk");
    QImage target(144, 168, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    AllocationCount count{state};
    for (auto _ : state) {
        animator.advance(0.04);
        painter.drawPixmap(36, 96, animator.current_pixmap(true));
    }
}
BENCHMARK(BM_AnimatorAdvanceAndDraw);

} // namespace
