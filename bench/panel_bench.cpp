// The reminders panel over 10, 10,000 and 50,000 reminders (offscreen): opening it (made,
// shown and painted once) and changing its filter (and painting again).

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <benchmark/benchmark.h>

#include "sample_folder.h"
#include "ui/reminders_panel.h"

namespace wobblet {
namespace {

using bench::list_lengths;
using bench::NOW;
using bench::sample_folder;

bool have_widgets(benchmark::State& state) {
    // The cast also gives null when there is no application at all, so both cases end in the skip
    // below.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    state.SkipWithError("needs a QApplication");
    return false;
}

Clock at_now() {
    // Time stands still at the moment the sample list was built around, so each run sees the same
    // reminders as due.
    return [] { return NOW; };
}

void BM_PanelOpen(benchmark::State& state) {
    if (!have_widgets(state))
        return;
    ReminderStore store(sample_folder(int(state.range(0))).reminders(), NOW);
    for (auto _ : state) {
        // Made inside the loop, so building and destroying the panel are both timed.
        RemindersPanel panel(store, nullptr, at_now());
        panel.show();
        // grab() renders the widget at once, so painting is measured without running the event
        // loop.
        benchmark::DoNotOptimize(panel.grab());
        panel.hide();
    }
}
BENCHMARK(BM_PanelOpen)->Apply(list_lengths)->Unit(benchmark::kMillisecond);

void BM_PanelFilterChange(benchmark::State& state) {
    if (!have_widgets(state))
        return;
    ReminderStore store(sample_folder(int(state.range(0))).reminders(), NOW);
    RemindersPanel panel(store, nullptr, at_now());
    panel.show();
    int next = 2; // "Todos", then "Pendientes" again
    for (auto _ : state) {
        panel.filter->setCurrentIndex(next);
        benchmark::DoNotOptimize(panel.grab());
        // Alternates 2, 0, 2, 0: QComboBox signals no change when given its current index, and a
        // repeated one would time little but the painting.
        next = 2 - next;
    }
    panel.hide();
}
BENCHMARK(BM_PanelFilterChange)->Apply(list_lengths)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace wobblet
