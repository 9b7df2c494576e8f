// The pet window's per-frame work: the 20 Hz hit test, one frame tick, one paint.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "core/files/config.h"
#include "ui/hud.h"
#include "ui/slime_window.h"

namespace wobblet {

// Steps the window by hand, as the unit tests do.
class SlimeWindowProbe {
public:
    static void tick(SlimeWindow& w) { w.tick(); }
    static void hit_test(SlimeWindow& w) { w.update_click_through(); }
    static void set_cursor(SlimeWindow& w, QPoint global) {
        w.cursor_pos_ = [global] { return global; };
    }
};

namespace {

// A window over the real artwork at scale 2, with a HUD and an emote; the clock advances
// 40 ms per read, as at rest.
struct Pet {
    Pet()
        : sheet(assets_dir() / "slime.png", assets_dir() / "slime.json", 2),
          window(sheet, settings, nullptr, [this] { return now += 40; }) {
        settings.wander = false;
        window.set_hud(&hud);
        window.emote().set("hungry");
    }
    Settings settings;
    SpriteSheet sheet;
    Hud hud;
    std::int64_t now = 0;
    SlimeWindow window;
};

bool have_widgets(benchmark::State& state) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    state.SkipWithError("needs a QApplication");
    return false;
}

void BM_HitRegionContains(benchmark::State& state) {
    if (!have_widgets(state))
        return;
    Pet pet;
    int inside = 0;
    for (auto _ : state) {
        inside += pet.window.hit_region().contains(QPoint(64, 80));
        benchmark::DoNotOptimize(inside);
    }
}
BENCHMARK(BM_HitRegionContains);

void BM_HitTestOffThePet(benchmark::State& state) {
    if (!have_widgets(state))
        return;
    Pet pet;
    SlimeWindowProbe::set_cursor(pet.window, pet.window.pos() + QPoint(2, 60));
    for (auto _ : state)
        SlimeWindowProbe::hit_test(pet.window);
}
BENCHMARK(BM_HitTestOffThePet);

void BM_TickAtRest(benchmark::State& state) {
    if (!have_widgets(state))
        return;
    Pet pet;
    for (auto _ : state)
        SlimeWindowProbe::tick(pet.window);
}
BENCHMARK(BM_TickAtRest);

void BM_Paint(benchmark::State& state) {
    if (!have_widgets(state))
        return;
    Pet pet;
    QImage target(pet.window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        pet.window.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}
BENCHMARK(BM_Paint);

} // namespace
} // namespace wobblet
