// The pet's timers and its file watcher at 10, 10,000 and 50,000 reminders, nothing due: the
// controller over a data folder of its own, its handlers called as the timers call them.

#include <QApplication>
#include <benchmark/benchmark.h>

#include "app/controller/slime_app.h"
#include "sample_folder.h"

namespace wobblet {
namespace {

using bench::list_lengths;
using bench::NOW;
using bench::sample_folder;

// A started pet over the sample folder for the benchmark's length; `due` already due.
class Pet {
public:
    Pet(benchmark::State& state, int due = 0) {
        const auto& folder = sample_folder(int(state.range(0)), due);
        ::setenv("WOBBLET_DATA_DIR", folder.dir().c_str(), 1);
        SlimeApp::Options o;
        o.clock = [this] { return now_; };
        o.blocking_fullscreen = [](NativeWindow) { return false; };
        o.bubble_timings = {0, 0, 0, 0};
        app_ = std::make_unique<SlimeApp>(*qobject_cast<QApplication*>(QCoreApplication::instance()), o);
        app_->start();
        QCoreApplication::processEvents();
    }
    ~Pet() {
        app_.reset();
        QCoreApplication::processEvents();
        ::unsetenv("WOBBLET_DATA_DIR");
    }
    SlimeApp& app() { return *app_; }
    void advance(std::chrono::seconds s) { now_ += s; }

private:
    LocalDateTime now_ = NOW;
    std::unique_ptr<SlimeApp> app_;
};

bool have_widgets(benchmark::State& state) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    state.SkipWithError("needs a QApplication");
    return false;
}

void BM_ReminderTick(benchmark::State& state) {
    if (!have_widgets(state))
        return;
    Pet pet(state);
    for (auto _ : state) {
        pet.advance(std::chrono::seconds{1});
        pet.app().tick_reminders();
    }
}
BENCHMARK(BM_ReminderTick)->Apply(list_lengths)->Unit(benchmark::kMicrosecond);

// One reminder due and nagged: the tick follows it by its id.
void BM_ReminderTickWhileNagging(benchmark::State& state) {
    if (!have_widgets(state))
        return;
    Pet pet(state, 1);
    pet.app().tick_reminders();
    if (!pet.app().nag_session)
        state.SkipWithError("nothing fired");
    for (auto _ : state)
        pet.app().tick_reminders();
}
BENCHMARK(BM_ReminderTickWhileNagging)->Apply(list_lengths)->Unit(benchmark::kMicrosecond);

void BM_StatsTick(benchmark::State& state) {
    if (!have_widgets(state))
        return;
    Pet pet(state);
    for (auto _ : state) {
        pet.advance(std::chrono::seconds{10});
        pet.app().tick_stats();
    }
}
BENCHMARK(BM_StatsTick)->Apply(list_lengths)->Unit(benchmark::kMicrosecond);

// A notice from the data folder when reminders.json did not change (state.json was saved).
void BM_FolderNotice(benchmark::State& state) {
    if (!have_widgets(state))
        return;
    Pet pet(state);
    for (auto _ : state)
        pet.app().on_file_changed();
}
BENCHMARK(BM_FolderNotice)->Apply(list_lengths)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace wobblet
