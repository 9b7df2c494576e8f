#pragma once
// The controller over a temporary data folder, with a fake clock and its own generator;
// shared by the controller's test files.

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QStringList>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include "app/controller/slime_app.h"
#include "platform/sound.h"
#include "support/env.h"
#include "support/qt_print.h"
#include "support/temp_dir.h"
#include "ui/bubble_queue.h"

namespace wobblet::test {

inline void spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Runs whatever is already posted (zero-length timers, deferred deletes) without waiting.
inline void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Runs the event loop until the calendars being read have been read and used.
inline bool calendars_read(const SlimeApp& app) {
    return QTest::qWaitFor([&] { return !app.reading_calendar(); }, 20000);
}

class RecordingSound : public sound::SoundBackend {
public:
    std::vector<std::string> played;
    int stops = 0;
    sound::PlayResult play_file(const fs::path& path) override {
        played.push_back(path.stem().string());
        return sound::PlayResult::Started;
    }
    void stop() override { ++stops; }
};

class Controller : public ::testing::Test {
protected:
    // temp_base: where the data folder is made (the system's temporary folder when empty).
    explicit Controller(const fs::path& temp_base = {}) : dir_(temp_base) {}

    void SetUp() override {
        testenv::put("WOBBLET_DATA_DIR", wobblet::path_text(dir_.path()));
        // Start-with-the-system entries go to the test's own folder, never the user's.
        testenv::put("XDG_CONFIG_HOME", wobblet::path_text(dir_.path() / "config"));
        testenv::put("WOBBLET_BORED_SECONDS", std::nullopt);
        sound_ = std::make_shared<RecordingSound>();
        sound::set_sound_backend(sound_);
    }
    void TearDown() override {
        app_.reset();
        settle();
        sound::set_sound_backend(nullptr);
        testenv::put("WOBBLET_DATA_DIR", std::nullopt);
        testenv::put("XDG_CONFIG_HOME", std::nullopt);
    }

    // rng: the controller's generator (default: a seeded one); assets: empty for the shipped ones.
    SlimeApp& make(Random* rng = nullptr, const fs::path& assets = {}) {
        SlimeApp::Options o;
        o.clock = [this] { return now_; };
        o.rng = rng ? rng : &rng_;
        o.blocking_fullscreen = [this](NativeWindow) { return fullscreen_; };
        o.bubble_timings = {0, 0, 0, 0};
        o.assets = assets;
        if (adjust_options)
            adjust_options(o);
        app_ = std::make_unique<SlimeApp>(*qApp, o);
        return *app_;
    }

    QString shown_text() const {
        const auto& m = app_->bubbles->active_message();
        return m ? m->text : QString();
    }
    QStringList all_texts() const {
        QStringList out;
        if (auto& m = app_->bubbles->active_message())
            out << m->text;
        for (const auto& m : app_->bubbles->pending())
            out << m.text;
        return out;
    }

    void write_reminders(const std::string& json) { spit(dir_.path() / "reminders.json", json); }

    // A started controller over the given reminders.json.
    SlimeApp& start_with(const std::string& reminders_json) {
        write_reminders(reminders_json);
        SlimeApp& app = make();
        app.start();
        return app;
    }

    // Changes a test makes to the controller's options before it is built.
    std::function<void(SlimeAppOptions&)> adjust_options;
    TempDir dir_;
    LocalDateTime now_ = make_datetime(2026, 12, 15, 10, 0, 0);
    SystemRandom rng_{42};
    bool fullscreen_ = false;
    std::shared_ptr<RecordingSound> sound_;
    std::unique_ptr<SlimeApp> app_;
};

} // namespace wobblet::test
