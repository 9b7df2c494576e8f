// The controller over a temporary data folder, with a fake clock and scripted draws.
#include "app/controller/slime_app.h"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include "app/controller/controller_fixture.h"
#include "app/debug_flags.h"
#include "platform/sound.h"
#include "support/env.h"
#include "support/minimal_platform.h"
#include "support/temp_dir.h"
#ifndef _WIN32 // named pipes, capabilities and file-size limits are POSIX's
#include "support/fifo.h"
#include "support/permissions_enforced.h"
#include "support/writes_refused.h"
#endif
#include "ui/bubble_queue.h"
#include "ui/slime_window.h"
#include "ui/tray.h"

namespace wobblet {
namespace {

using test::Controller;
using test::settle;
using test::spit;

// Each Controller test lays out files in a temporary folder, builds a SlimeApp over it and then
// calls the app's ticks, polls and handlers itself, reading the outcome from the state, the
// bubbles, the animation, the sounds played and the files. The app sees the outside through now_,
// fullscreen_ and sound_, which the test owns; a change to the first two has an effect when the
// app next looks at them. Tests with several cases drop app_ before building the next, so that no
// bubble or nag carries over. The StartupEnvironment tests near the end need no app: they check
// how environment values and the clock's skew file are read.
TEST_F(Controller, FirstStartUsesDefaultsAndWritesNothingUntilSaved) {
    SlimeApp& app = make();
    EXPECT_EQ(app.state.level, 1);
    EXPECT_DOUBLE_EQ(app.state.hunger, 100.0);
    EXPECT_DOUBLE_EQ(app.state.hp, 100.0);
    EXPECT_EQ(app.state.food_count(), 0);
    EXPECT_EQ(app.state.last_seen, "2026-12-15T10:00:00");
    EXPECT_EQ(app.state.born, "2026-12-15T10:00:00");
    EXPECT_FALSE(app.window->isVisible());
    EXPECT_FALSE(fs::exists(dir_.path() / "state.json"));
    EXPECT_FALSE(fs::exists(dir_.path() / "settings.json"));

    app.save();
    EXPECT_TRUE(fs::exists(dir_.path() / "state.json"));
    EXPECT_TRUE(fs::exists(dir_.path() / "settings.json"));
}

// Construction sets the intervals, in milliseconds, and start() sets the timers going. None is
// single-shot, so each keeps coming back without being armed again.
TEST_F(Controller, TimersExistStoppedUntilStart) {
    SlimeApp& app = make();
    struct Row {
        QTimer* timer;
        int interval;
    };
    std::vector<Row> rows = {{app.fullscreen_timer(), 2000},
                             {app.stats_timer(), 10000},
                             {app.reminder_timer(), 1000},
                             {app.ambient_timer(), 90000},
                             {app.autosave_timer(), 60000}};
    for (auto& r : rows) {
        EXPECT_EQ(r.timer->interval(), r.interval);
        EXPECT_FALSE(r.timer->isActive());
        EXPECT_FALSE(r.timer->isSingleShot());
    }
    app.start();
    for (auto& r : rows)
        EXPECT_TRUE(r.timer->isActive()) << r.interval;
    EXPECT_TRUE(app.window->isVisible());
    // The tray and the audio warm-up wait for the pet's first paint, and come once.
    EXPECT_EQ(app.tray, nullptr);
    // The warm-up is visible here only as a stop of the sound player, so the count of stops stands
    // for it.
    EXPECT_EQ(sound_->stops, 0);
    int paints = 0;
    QObject::connect(app.window, &SlimeWindow::painted, [&] { ++paints; });
    // Waits for both signs, since the warm-up follows the paint and need not be done when the
    // paint is counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints > 0 && sound_->stops > 0; }, 5000));
    ASSERT_NE(app.tray, nullptr);
    EXPECT_TRUE(app.tray->icon().isVisible());
    const Tray* first = app.tray;
    // Asks for a second paint; anything wrongly tied to every paint would now build another tray
    // or stop the sound again.
    app.window->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints > 1; }, 5000));
    // Runs what the second paint may have queued, so that the two checks below are not made too
    // early.
    QCoreApplication::processEvents();
    EXPECT_EQ(sound_->stops, 1);
    EXPECT_EQ(app.tray, first);
}

// Hidden for a fullscreen program before it ever paints, the pet still gets its tray icon,
// then the only way to its menu; once.
TEST_F(Controller, APetHiddenBeforeItsFirstPaintStillGetsItsTray) {
    SKIP_ON_MINIMAL_PLATFORM("a shown window is exposed before the event loop runs");
    SlimeApp& app = make();
    int paints = 0;
    QObject::connect(app.window, &SlimeWindow::painted, [&] { ++paints; });
    fullscreen_ = true;
    app.start();
    // The poll is called by hand, as the timer's first round would come after the paint this test
    // has to prevent.
    app.check_fullscreen(); // before the event loop has run: nothing painted yet
    ASSERT_FALSE(app.window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.tray != nullptr; }, 10000));
    // Proves that the tray did not come by way of a paint.
    EXPECT_EQ(paints, 0);
    EXPECT_TRUE(app.tray->icon().isVisible());
    EXPECT_NE(app.tray->menu(), nullptr);
    const Tray* first = app.tray;

    // Shown again, the pet's first paint keeps that tray.
    fullscreen_ = false;
    app.check_fullscreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints > 0; }, 10000));
    // Gives a second tray the chance to appear before the pointers are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(app.tray, first);
}

// Three days are 72 hours, but only 8 count: 100 - 8 * 4 = 68. last_seen then moves to the
// present, which is what keeps the same absence from being charged again.
TEST_F(Controller, ClosedTimeIsCaughtUpOnceAndCapped) {
    spit(dir_.path() / "state.json", R"({"last_seen": "2026-12-12T10:00:00"})");
    SlimeApp& app = make();
    // Three days closed: eight hours of decay at 4 points an hour.
    EXPECT_DOUBLE_EQ(app.state.hunger, 100.0 - 8 * 4.0);
    EXPECT_EQ(app.state.last_seen, "2026-12-15T10:00:00");
    // The next tick counts from the new last_seen: ten seconds cost 4 * 10 / 3600, about 0.011
    // points.
    now_ = add_seconds(now_, 10);
    app.tick_stats();
    EXPECT_NEAR(app.state.hunger, 68.0 - 4.0 * 10 / 3600, 1e-9);
}

// The file was last seen a day ahead of the clock. Hunger stays as it was and last_seen comes back
// to the present, so that later ticks measure from there and not from a time still to come.
TEST_F(Controller, ClockSetBackAppliesNoDecay) {
    spit(dir_.path() / "state.json", R"({"last_seen": "2026-12-16T10:00:00", "hunger": 50.0})");
    SlimeApp& app = make();
    EXPECT_DOUBLE_EQ(app.state.hunger, 50.0);
    EXPECT_EQ(app.state.last_seen, "2026-12-15T10:00:00");
}

TEST_F(Controller, DataFolderThatCannotBeMadeStopsStartup) {
    spit(dir_.path() / "file", "x");
    // The folder would have to be made beneath a regular file, which the system refuses to any
    // user.
    testenv::put("WOBBLET_DATA_DIR", path_text(dir_.path() / "file" / "data"));
    try {
        make();
        FAIL() << "start-up went on";
    } catch (const StartupError& e) {
        EXPECT_NE(std::string(e.what()).find("no se pudo crear la carpeta de datos"), std::string::npos);
    }
}

// Whatever the picture's header and the table can show stops the construction, before any
// window exists; only pixels that cannot be decoded are found by start(), after the show.
// Either way nothing is written.
TEST_F(Controller, ABrokenSpriteSheetStopsStartupBeforeAnyFileIsWritten) {
    const std::string shipped = slurp(assets_dir() / "slime.png");
    // The cuts below, at 33 bytes and at half, only make sense on a picture longer than that.
    ASSERT_GT(shipped.size(), 100u);
    // A whole, valid picture 20 px high: "idle"'s row of 36 px cells lies below it.
    QByteArray shallow;
    {
        QBuffer buffer(&shallow);
        buffer.open(QIODevice::WriteOnly);
        QImage image(72, 20, QImage::Format_ARGB32);
        image.fill(Qt::green);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    // `constructs` tells which step must throw: false for the constructor, true for start().
    // `error` is a function because the message names the picture's path, which is known only once
    // the case has its folder.
    struct Case {
        const char* what;
        std::optional<std::string> png; // the picture's bytes; nullopt: no picture at all
        bool constructs;
        std::function<std::string(const std::string& png)> error;
    };
    const auto unloadable = [](const std::string& png) {
        return "no se pudo cargar el sprite sheet: " + png;
    };
    // The cut at 33 bytes keeps PNG's 8-byte signature and the 25-byte IHDR chunk, so the size can
    // still be read while no pixel can. Half the file adds some pixel data but not all of it.
    const Case cases[] = {
        {"missing", std::nullopt, false, unloadable},
        {"PNG's signature and nothing else", std::string("\x89PNG\r\n\x1a\n"), false, unloadable},
        {"too short for idle", shallow.toStdString(), false,
         [](const std::string& png) {
             return png + " no llega ni a la fila de 'idle' (20 px de alto, frames de 36)";
         }},
        // The header is whole; the pixels are not.
        {"a header and no pixels", shipped.substr(0, 33), true, unloadable},
        {"pixels cut short", shipped.substr(0, shipped.size() / 2), true, unloadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Options are filled in here, not by make(), because each case brings its own assets
        // folder.
        SlimeApp::Options o;
        o.clock = [this] { return now_; };
        const fs::path assets = dir_.path() / "assets" / c.what;
        fs::create_directories(assets);
        // The table is the shipped one in every case, so the picture alone can be at fault.
        fs::copy_file(assets_dir() / "slime.json", assets / "slime.json");
        if (c.png)
            spit(assets / "slime.png", *c.png);
        o.assets = assets;
        bool constructed = false;
        try {
            // A local object: when start() throws, leaving the block destroys it, so the file
            // checks below also cover its end.
            SlimeApp app(*qApp, o);
            constructed = true;
            app.start();
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "start-up went on";
        } catch (const StartupError& e) {
            EXPECT_EQ(std::string(e.what()), c.error((assets / "slime.png").string()));
        }
        // The message is the same for a missing picture and for cut pixels; only this flag shows
        // which step found it.
        EXPECT_EQ(constructed, c.constructs);
        EXPECT_FALSE(fs::exists(dir_.path() / "state.json"));
        EXPECT_FALSE(fs::exists(dir_.path() / "settings.json"));
    }
}

// Named pipes at settings.json, state.json and reminders.json: the pet starts with defaults
// and an empty list, its reloads and saves return, and no pipe is opened or replaced.
#ifndef _WIN32 // named pipes
TEST_F(Controller, PipesAtTheDataFilesPathsNeitherBlockNorAreReplaced) {
    std::vector<std::unique_ptr<WatchedFifo>> pipes;
    for (const char* name : {"settings.json", "state.json", "reminders.json"})
        pipes.push_back(std::make_unique<WatchedFifo>(dir_.path() / name));
    // From here to the reset, every path that touches the files is taken: loading, the watcher's
    // reload, the reminder tick, and both ways of saving. A plain open of a pipe with nobody at
    // its other end would block the test.
    SlimeApp& app = make();
    app.start();
    EXPECT_EQ(app.settings.mode, "taskbar");
    EXPECT_EQ(app.state.level, 1);
    EXPECT_TRUE(app.store->items.empty());
    app.on_file_changed();
    app.tick_reminders();
    app.after_change();
    app.save();
    // The app is destroyed before the pipes are examined, so whatever it does on its way out
    // counts too.
    app_.reset();
    for (const auto& pipe : pipes) {
        EXPECT_FALSE(pipe->opened());
        EXPECT_TRUE(pipe->still_there());
    }
}
#endif

// "No pude guardar los recordatorios 😟" keeps quiet like every other bubble: while the pet
// is quiet it waits, then comes once at the next reminder tick; a later write that succeeds
// first drops it.
#ifndef _WIN32 // file-size limits
TEST_F(Controller, TheUnsavedRemindersNoticeWaitsForTheQuietToEnd) {
    const QString told = QStringLiteral("No pude guardar los recordatorios 😟");
    // `set` enters the mode with true and leaves it with false.
    struct Mode {
        const char* what;
        std::function<void(SlimeApp&, bool)> set;
    };
    const Mode modes[] = {
        {"do-not-disturb", [](SlimeApp& app, bool on) { app.set_dnd(on); }},
        {"quiet hours",
         [](SlimeApp& app, bool on) {
             app.settings.dnd_enabled = on;
             app.settings.dnd_start = "09:00"; // the clock says 10:00
             app.settings.dnd_end = "11:00";
         }},
        {"hidden for a fullscreen program",
         [this](SlimeApp& app, bool on) {
             fullscreen_ = on;
             app.check_fullscreen();
         }},
    };
    for (const Mode& mode : modes) {
        // Each mode runs twice: once with the list still unsaved when the quiet ends, once with a
        // save that succeeded before.
        for (bool written_meanwhile : {false, true}) {
            SCOPED_TRACE(std::string(mode.what) + (written_meanwhile ? ", written meanwhile" : ""));
            app_.reset();
            fullscreen_ = false;
            // The folder is emptied after the app has gone, so the previous case's files neither
            // load here nor get written back.
            for (auto& e : fs::directory_iterator(dir_.path()))
                fs::remove_all(e.path());
            SlimeApp& app = start_with(R"([{"id": "r1", "text": "Regar", "due": "2026-12-15T09:58:00"}])");
            mode.set(app, true);
            ASSERT_TRUE(app.quiet());
            {
                // Lives for this block only; at its end writes work again, which the save() below
                // needs.
                WritesRefused refused;
                // The answer changes the list in memory and its write fails, which leaves the
                // store unsaved with a notice to give.
                app.on_reminder_action(QStringLiteral("done"), "r1");
                app.tick_reminders();
            }
            ASSERT_TRUE(app.store->unsaved());
            EXPECT_FALSE(all_texts().contains(told));
            if (written_meanwhile) {
                app.save();
                ASSERT_FALSE(app.store->unsaved());
            }
            mode.set(app, false);
            ASSERT_FALSE(app.quiet());
            // The first tick delivers the notice and the second must add none. After a good save
            // both find nothing to say.
            for (int tick = 0; tick < 2; ++tick) {
                app.tick_reminders();
                EXPECT_EQ(all_texts().count(told), written_meanwhile ? 0 : 1) << "tick " << tick;
            }
        }
    }
}
#endif

TEST_F(Controller, FailedSaveIsAbsorbedAndTheOtherFileStillWritten) {
    SlimeApp& app = make();
    // A folder that is not empty cannot be replaced by a file, so the write of state.json has to
    // fail whatever the user's rights.
    fs::create_directories(dir_.path() / "state.json" / "blocker");
    EXPECT_NO_THROW(app.save());
    EXPECT_TRUE(fs::exists(dir_.path() / "settings.json"));
}

// Two finds, one in do-not-disturb and one out of it. The food is added both times; only the
// bubble depends on the quiet.
TEST_F(Controller, ForagedFoodDuringDoNotDisturbIsKeptSilently) {
    spit(dir_.path() / "state.json", R"({"hunger": 20.0, "last_seen": "2026-12-15T10:00:00"})");
    SlimeApp& app = make();
    app.start();
    app.set_dnd(true);
    app.tick_stats();
    EXPECT_EQ(app.state.food_count(), 1);
    EXPECT_TRUE(all_texts().isEmpty());

    // Not quiet: the find is told.
    app.set_dnd(false);
    // The second find needs the same start as the first, an empty inventory and hunger at 20, with
    // seven hours gone by. Emptying the inventory also makes a count of 1 mean a new find.
    app.state.inventory = {};
    now_ = add_seconds(now_, 7 * 3600);
    app.state.hunger = 20.0;
    app.tick_stats();
    EXPECT_EQ(app.state.food_count(), 1);
    ASSERT_EQ(all_texts().size(), 1);
    // Only the two ends of the sentence are fixed; the food between them is left open.
    EXPECT_TRUE(all_texts()[0].startsWith(QStringLiteral("Encontré ")));
    EXPECT_TRUE(all_texts()[0].endsWith(QStringLiteral(" por ahí 👀")));
}

TEST_F(Controller, SecondLaunchShowsTheHiddenPetAndGreets) {
    SlimeApp& app = make();
    app.start();
    fullscreen_ = true;
    app.check_fullscreen();
    EXPECT_FALSE(app.window->isVisible());
    EXPECT_TRUE(app.hidden_by_fullscreen());

    // fullscreen_ is still true: being launched again outweighs the hiding, and also clears the
    // flag that says the poll hid the pet.
    app.on_second_launch();
    EXPECT_TRUE(app.window->isVisible());
    EXPECT_FALSE(app.hidden_by_fullscreen());
    EXPECT_EQ(shown_text(), QStringLiteral("¡Aquí estoy! 👋"));
    EXPECT_EQ(app.window->animator().name(), "happy");
    ASSERT_TRUE(app.window->walk_target());
    // A walk target is the window's left edge, so centring the pet means the middle of its strip
    // less half its width. The tolerance of one pixel covers the rounding.
    int middle = app.window->baseline_rect().center().x() - app.window->width() / 2;
    EXPECT_NEAR(*app.window->walk_target(), middle, 1.0);
}

// The poll remembers whether it was the one to hide the window, and shows it again only in that
// case.
TEST_F(Controller, FullscreenPollHidesAndShowsOnlyWhatItHid) {
    SlimeApp& app = make();
    app.start();
    fullscreen_ = true;
    app.check_fullscreen();
    EXPECT_FALSE(app.window->isVisible());
    EXPECT_TRUE(app.quiet());
    fullscreen_ = false;
    app.check_fullscreen();
    EXPECT_TRUE(app.window->isVisible());

    // Hidden for another reason: the poll leaves it hidden.
    app.window->hide();
    // No fullscreen program is running at this point, so a poll that simply showed the window
    // would fail here.
    app.check_fullscreen();
    EXPECT_FALSE(app.window->isVisible());

    // Switched off: the poll does nothing.
    app.window->show();
    app.settings.hide_on_fullscreen = false;
    fullscreen_ = true;
    app.check_fullscreen();
    EXPECT_TRUE(app.window->isVisible());
}

TEST_F(Controller, QuietHoursAndManualDoNotDisturb) {
    SlimeApp& app = make();
    app.start();
    app.settings.dnd_enabled = true;
    struct Case {
        int hour, minute;
        bool quiet;
    } cases[] = {{7, 59, true}, {8, 0, false}, {22, 59, false}, {23, 0, true}, {0, 30, true}};
    // Only the switch is set, so the hours are the defaults, 23:00 to 08:00. The period wraps past
    // midnight, counts its first minute and leaves out its last: 23:00 is quiet, 7:59 still is,
    // 8:00 is not.
    for (auto c : cases) {
        now_ = make_datetime(2026, 12, 15, c.hour, c.minute);
        EXPECT_EQ(app.quiet(), c.quiet) << c.hour << ":" << c.minute;
    }
    app.settings.dnd_enabled = false;
    EXPECT_FALSE(app.quiet());
    // The manual switch works alone: the quiet hours are off by now.
    app.set_dnd(true);
    EXPECT_TRUE(app.quiet());
}

// The rows go from the gravest need down. At 25 health the pet is sick even while asleep; low
// energy or being asleep gives sleepy; then comes hunger, and boredom only when nothing else is
// wrong.
TEST_F(Controller, EmoteFollowsTheMostSeriousNeed) {
    SlimeApp& app = make();
    struct Case {
        double hp, energy, hunger;
        bool asleep;
        const char* emote;
    } cases[] = {
        {25, 100, 100, true, "sick"},    {100, 14, 100, false, "sleepy"}, {100, 100, 100, true, "sleepy"},
        {100, 100, 29, false, "hungry"}, {100, 100, 100, false, "bored"}, // never played: bored
    };
    for (auto c : cases) {
        app.state.hp = c.hp;
        app.state.energy = c.energy;
        app.state.hunger = c.hunger;
        app.state.asleep = c.asleep;
        EXPECT_EQ(app.current_emote(), c.emote);
    }
    // A game played just now removes the last need, which leaves no emote at all.
    app.state.last_play = to_iso(now_);
    EXPECT_EQ(app.current_emote(), "");
}

// One sound in all: the second is stopped by the setting, the third by the quiet. A bubble asked
// for with say() still shows, since the quiet here mutes only the sound.
TEST_F(Controller, SoundObeysTheSettingAndQuiet) {
    SlimeApp& app = make();
    app.start();
    app.sound({"reminder"});
    EXPECT_EQ(sound_->played, std::vector<std::string>{"reminder"});
    app.settings.sound = false;
    app.sound({"reminder"});
    app.settings.sound = true;
    app.set_dnd(true);
    app.sound({"reminder"});
    app.say(QStringLiteral("hola"));
    EXPECT_EQ(sound_->played.size(), 1u);
    EXPECT_EQ(shown_text(), QStringLiteral("hola"));
}

// Follows one reminder from firing to reward. The tick opens the nag session, shows a bubble keyed
// by the reminder's id and plays the sound; the answer closes the session and pays out.
TEST_F(Controller, DueReminderFiresNagsAndIsCompletedWithRewards) {
    SlimeApp& app =
        start_with(R"([{"id": "r1", "text": "Regar las plantas", "due": "2026-12-15T09:58:00"}])");
    app.tick_reminders();
    ASSERT_TRUE(app.nag_session);
    EXPECT_EQ(app.bubbles->active_key(), QStringLiteral("r1"));
    EXPECT_EQ(shown_text(), QStringLiteral("Regar las plantas"));
    EXPECT_EQ(app.window->animator().name(), "talk");
    EXPECT_EQ(sound_->played, std::vector<std::string>{"reminder"});

    // Twenty seconds after firing, the tick makes the pet bounce.
    now_ = add_seconds(now_, 20);
    app.tick_reminders();
    EXPECT_EQ(app.window->animator().name(), "happy");

    // Done two minutes late: punctual, two rations, ten experience points.
    app.on_reminder_action(QStringLiteral("done"), "r1");
    EXPECT_FALSE(app.nag_session);
    EXPECT_EQ(app.state.exp, 10);
    EXPECT_EQ(app.state.food_count(), 2);
    EXPECT_TRUE(app.store->get("r1")->is_done());
    QStringList texts = all_texts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.back().startsWith(QStringLiteral("¡Gracias! Conseguí ")));
    EXPECT_TRUE(fs::exists(dir_.path() / "state.json")); // saved at once
    // The reminder's time has long passed, so only its being done keeps this tick from firing it
    // again.
    app.tick_reminders();
    EXPECT_FALSE(app.nag_session);
}

TEST_F(Controller, LateCompletionEarnsOneRation) {
    // At 10:00:00 this is 5 minutes and 1 second late, against the two minutes that earn two
    // rations in the test above.
    SlimeApp& app = start_with(R"([{"id": "r1", "text": "Tarde", "due": "2026-12-15T09:54:59"}])");
    app.tick_reminders();
    app.on_reminder_action(QStringLiteral("done"), "r1");
    EXPECT_EQ(app.state.food_count(), 1);
}

// The snooze lasts ten minutes from the answer: nothing at 10:09, a new nag at 10:10. It earns no
// experience.
TEST_F(Controller, SnoozeEndsTheNagAndFiresAgainLater) {
    SlimeApp& app = start_with(R"([{"id": "r1", "text": "Llamar", "due": "2026-12-15T10:00:00"}])");
    app.tick_reminders();
    app.on_reminder_action(QStringLiteral("snooze"), "r1");
    EXPECT_FALSE(app.nag_session);
    EXPECT_EQ(app.state.exp, 0);
    now_ = add_seconds(now_, 9 * 60);
    app.tick_reminders();
    EXPECT_FALSE(app.nag_session);
    now_ = add_seconds(now_, 60);
    app.tick_reminders();
    EXPECT_TRUE(app.nag_session);
}

// A bubble can outlive its reminder, so its button may be pressed when there is nothing left to
// answer. The reward has to depend on the reminder still being due, not on the click.
TEST_F(Controller, AButtonOfABubbleWhoseReminderIsNoLongerDueAnswersNothing) {
    struct Case {
        const char* what;
        const char* first; // the first answer, from the bubble; nullptr: done in the panel
        int exp, food;     // after the bubble's "Hecho" is clicked once more
        bool done;
    } cases[] = {
        {"done in the panel", nullptr, 0, 0, true},
        {"done twice", "done", 10, 2, true},
        {"snoozed, then done", "snooze", 0, 0, false},
    };
    for (const auto& c : cases) {
        app_.reset();
        for (auto& e : fs::directory_iterator(dir_.path()))
            fs::remove_all(e.path());
        SlimeApp& app = start_with(R"([{"id": "r1", "text": "Regar", "due": "2026-12-15T09:58:00"}])");
        app.tick_reminders();
        ASSERT_TRUE(app.bubbles->active_message()) << c.what;
        // Copied out of the message, because the first answer may take the bubble away while the
        // test still has to click once more.
        const auto click = app.bubbles->active_message()->on_action;
        if (c.first)
            click(QString::fromLatin1(c.first));
        else
            app.store->complete(*app.store->get("r1"), now_);
        click(QStringLiteral("done")); // the bubble is still there, or fading out
        // For "done twice" the totals stay at one reward, 10 and 2; paying each click would give
        // 20 and 4.
        EXPECT_EQ(app.state.exp, c.exp) << c.what;
        EXPECT_EQ(app.state.food_count(), c.food) << c.what;
        EXPECT_EQ(app.store->get("r1")->is_done(), c.done) << c.what;
    }
}

// Do-not-disturb both holds back a reminder that comes due and ends a nag already running. Neither
// marks it as done, so the first tick after the quiet fires it.
TEST_F(Controller, QuietHoldsRemindersBackAndManualDndDropsTheNag) {
    SlimeApp& app = start_with(R"([{"id": "r1", "text": "Agua", "due": "2026-12-15T10:00:00"}])");
    app.set_dnd(true);
    app.tick_reminders();
    EXPECT_FALSE(app.nag_session);
    app.set_dnd(false);
    app.tick_reminders();
    ASSERT_TRUE(app.nag_session);
    app.set_dnd(true);
    EXPECT_FALSE(app.nag_session);
    EXPECT_TRUE(app.bubbles->pending().isEmpty());
    app.set_dnd(false);
    app.tick_reminders();
    EXPECT_TRUE(app.nag_session);
    // One sound for each firing, before and after the second quiet; the tick made during the first
    // quiet played none.
    EXPECT_EQ(sound_->played.size(), 2u);
}

TEST_F(Controller, UrgentRepeatAfterTheBubbleWent) {
    SlimeApp& app = start_with(R"([{"id": "r1", "text": "Agua", "due": "2026-12-15T10:00:00"}])");
    app.tick_reminders();
    // Only the bubble goes; the session stays, and it is the session that decides on the repeat.
    app.bubbles->clear(); // as when the fullscreen poll hid the pet
    settle();
    EXPECT_TRUE(app.bubbles->active_key().isEmpty());
    // Three minutes after the firing the nag is due to repeat, and with no bubble left it shows an
    // urgent one under the same key.
    now_ = add_seconds(now_, 180);
    app.tick_reminders();
    ASSERT_TRUE(app.bubbles->active_message());
    EXPECT_TRUE(app.bubbles->active_message()->urgent);
    EXPECT_EQ(app.bubbles->active_key(), QStringLiteral("r1"));
}

// The reminder leaves the due list in three ways behind the session's back. The session is not
// told: the next tick finds out, ends the nag and takes down the bubble.
TEST_F(Controller, ANaggedReminderNoLongerDueLosesItsBubbleAndTheNagEnds) {
    const std::string nagged = R"([{"id": "r1", "text": "Regar", "due": "2026-12-15T09:58:00"}])";
    struct Case {
        const char* what;
        std::function<void(SlimeApp&)> change;
    } cases[] = {
        {"deleted by hand",
         [this](SlimeApp& app) {
             write_reminders("[]");
             app.on_file_changed();
         }},
        {"completed in the panel",
         [this](SlimeApp& app) { app.store->complete(*app.store->get("r1"), now_); }},
        {"moved to the evening by hand",
         [this](SlimeApp& app) {
             write_reminders(R"([{"id": "r1", "text": "Regar", "due": "2026-12-15T18:00:00"}])");
             app.on_file_changed();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app_.reset();
        settle();
        // Each case moves the clock on by 330 seconds, so it is set back before the next.
        now_ = make_datetime(2026, 12, 15, 10, 0, 0);
        SlimeApp& app = start_with(nagged);
        app.tick_reminders();
        ASSERT_EQ(app.bubbles->active_key(), QStringLiteral("r1"));
        now_ = add_seconds(now_, 30);
        c.change(app);
        EXPECT_TRUE(app.nag_session); // a reload leaves the nag to the tick
        app.tick_reminders();
        settle();
        EXPECT_FALSE(app.nag_session);
        EXPECT_TRUE(app.bubbles->active_key().isEmpty());
        EXPECT_TRUE(all_texts().isEmpty());
        // Nothing comes back: no urgent repeat, no new firing.
        now_ = add_seconds(now_, 300);
        app.tick_reminders();
        EXPECT_FALSE(app.nag_session);
        EXPECT_TRUE(all_texts().isEmpty());
        EXPECT_FALSE(app.window->walk_target());
    }
}

// During the quiet the session is kept but frozen. Its age still counts from the firing, so the
// first tick afterwards goes to the level that age calls for without passing through those
// between.
TEST_F(Controller, TheNagHoldsStillWhileQuietAndCatchesUpWhenItEnds) {
    enum class Quiet { Fullscreen, QuietHours };
    for (Quiet quiet : {Quiet::Fullscreen, Quiet::QuietHours}) {
        const bool fullscreen = quiet == Quiet::Fullscreen;
        SCOPED_TRACE(fullscreen ? "hidden for a fullscreen program" : "quiet hours");
        app_.reset();
        settle();
        fullscreen_ = false;
        // The fake player serves both cases, so its list is cleared for the check at the end.
        sound_->played.clear();
        const LocalDateTime fired = make_datetime(2026, 12, 15, 10, 0, 0);
        now_ = fired;
        SlimeApp& app = start_with(R"([{"id": "r1", "text": "Agua", "due": "2026-12-15T10:00:00"}])");
        app.tick_reminders();
        ASSERT_TRUE(app.nag_session);

        // Quiet from 10 s after the firing, before the bounce, for five minutes.
        now_ = add_seconds(fired, 10);
        if (fullscreen) {
            fullscreen_ = true;
            app.check_fullscreen();
            ASSERT_TRUE(app.hidden_by_fullscreen());
        } else {
            app.settings.dnd_enabled = true;
            // These hours cover the firing up to 10:05, which itself is outside them, so every
            // step of the loop below falls within.
            app.settings.dnd_start = "10:00";
            app.settings.dnd_end = "10:05";
        }
        settle();
        // Taken after settling, so that what the hide removed is not mistaken for a change made by
        // the ticks.
        const QStringList before = all_texts();
        // Fourteen ticks, from 20 to 280 seconds: past the bounce and past the 180-second repeat,
        // and all before the quiet hours end at 300.
        for (int s = 20; s < 300; s += 20) {
            now_ = add_seconds(fired, s);
            app.tick_reminders();
            ASSERT_TRUE(app.nag_session) << s;
            EXPECT_EQ(app.nag_session->level, NagLevel::CALM) << s;
            EXPECT_FALSE(app.nag_session->last_repeat) << s;
        }
        settle();
        EXPECT_EQ(all_texts(), before); // no bounce, no hurry, no repeat
        EXPECT_NE(app.window->animator().name(), "happy");
        EXPECT_FALSE(app.window->walk_target());

        // The quiet ends: the level jumps to the one the time since the firing calls for.
        now_ = add_seconds(fired, 306);
        if (fullscreen) {
            fullscreen_ = false;
            app.check_fullscreen();
            ASSERT_TRUE(app.window->isVisible());
        }
        app.tick_reminders();
        ASSERT_TRUE(app.nag_session);
        EXPECT_EQ(app.nag_session->level, NagLevel::FLASH);
        EXPECT_FALSE(app.window->walk_target()); // a jump straight to FLASH hurries nowhere
        ASSERT_TRUE(app.bubbles->active_message());
        EXPECT_EQ(app.bubbles->active_key(), QStringLiteral("r1"));
        // The hide took the bubble, so it comes back urgent; in quiet hours it never went.
        EXPECT_EQ(app.bubbles->active_message()->urgent, fullscreen);
        // The one sound is the firing's: catching up plays none.
        EXPECT_EQ(sound_->played, std::vector<std::string>{"reminder"});
    }
}

TEST_F(Controller, GoingQuietStopsTheSound) {
    struct Case {
        const char* what;
        std::function<void(SlimeApp&)> go_quiet;
    } cases[] = {
        {"do-not-disturb", [](SlimeApp& app) { app.set_dnd(true); }},
        {"hidden for a fullscreen program",
         [this](SlimeApp& app) {
             fullscreen_ = true;
             app.check_fullscreen();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app_.reset();
        settle();
        fullscreen_ = false;
        SlimeApp& app = make();
        app.start();
        app.sound({"reminder"});
        ASSERT_EQ(sound_->played.size(), 1u);
        // The player lives across the cases and start-up can stop it too, so what counts is one
        // stop more than just before going quiet.
        const int stops = sound_->stops;
        c.go_quiet(app);
        EXPECT_EQ(sound_->stops, stops + 1);
        sound_->played.clear();
    }
}

TEST_F(Controller, OverdueSummaryNamesCountAndSuffix) {
    struct Case {
        // One overdue reminder gets no summary, two are counted, and from the list of five only
        // three are shown, which the suffix says.
        int overdue;
        const char* text; // nullptr: no summary
    } cases[] = {{1, nullptr},
                 {2, "Tienes 2 recordatorios vencidos"},
                 {5, "Tienes 5 recordatorios vencidos (te enseño los 3 primeros)"}};
    for (auto c : cases) {
        std::string json = "[";
        for (int i = 0; i < c.overdue; ++i)
            json += std::string(i ? "," : "") + R"({"text": "t", "due": "2026-12-15T08:00:00"})";
        // The entries have no id, so loading must accept them without one.
        write_reminders(json + "]");
        SlimeApp& app = make();
        app.start();
        app.greet_overdue();
        QStringList texts = all_texts();
        if (c.text)
            EXPECT_EQ(texts, QStringList{QString::fromUtf8(c.text)});
        else
            EXPECT_TRUE(texts.isEmpty());
        app_.reset();
        settle();
    }
}

// Three reloads: an unchanged file does nothing, a valid edit is taken over silently, and a broken
// one is reported while the list in memory stays.
TEST_F(Controller, HandEditedFileIsReloadedAndAnUnreadableOneReported) {
    SlimeApp& app = make();
    app.start();
    app.on_file_changed(); // nothing changed
    EXPECT_TRUE(all_texts().isEmpty());

    write_reminders(R"([{"id": "a", "text": "Nuevo", "due": "2026-12-15T12:00:00"}])");
    app.on_file_changed();
    ASSERT_NE(app.store->get("a"), nullptr);
    EXPECT_TRUE(all_texts().isEmpty());

    write_reminders("[{oops");
    app.on_file_changed();
    EXPECT_EQ(all_texts(), QStringList{QStringLiteral("Tu reminders.json tiene un error de formato")});
    EXPECT_NE(app.store->get("a"), nullptr); // the list in memory stays
}

#ifndef _WIN32 // file-size limits
// An answer whose write fails is kept in memory and marked unsaved. The failure is told once,
// later saves try again silently, and the first that works brings the file up to date.
TEST_F(Controller, AnAnswerThatCouldNotBeWrittenIsWrittenByALaterSaveAndToldOnce) {
    const QString told = QStringLiteral("No pude guardar los recordatorios 😟");
    for (const char* action : {"done", "snooze"}) {
        app_.reset();
        for (auto& e : fs::directory_iterator(dir_.path()))
            fs::remove_all(e.path());
        const std::string original = R"([{"id": "r1", "text": "Regar", "due": "2026-12-15T09:58:00"}])";
        SlimeApp& app = start_with(original);
        app.tick_reminders();
        {
            WritesRefused refused; // the data folder refuses every write
            app.on_reminder_action(QString::fromLatin1(action), "r1");
            EXPECT_TRUE(app.store->unsaved()) << action;
            // The failed write must leave the old file whole, not cut short.
            EXPECT_EQ(slurp(dir_.path() / "reminders.json"), original) << action;
            EXPECT_EQ(all_texts().count(told), 1) << action;
            app.save(); // the autosave, still refused: silent this time
            EXPECT_EQ(all_texts().count(told), 1) << action;
        }
        app.save(); // writes are allowed again
        EXPECT_FALSE(app.store->unsaved()) << action;
        const Reminder* written = nullptr;
        // A second store reads the file by itself, so the check does not rest on the app's memory.
        // `written` points into it and is valid only while it lives.
        ReminderStore reread(dir_.path() / "reminders.json", now_);
        written = reread.get("r1");
        ASSERT_NE(written, nullptr);
        EXPECT_FALSE(written->is_due(now_)) << action << ": the answer reached the file";

        // After a restart it neither fires again nor can be rewarded twice.
        app_.reset();
        // A new app over the same folder: had the answer stayed in memory only, the reminder would
        // be due and fire again.
        SlimeApp& again = make();
        again.start();
        again.tick_reminders();
        EXPECT_FALSE(again.nag_session) << action;
    }
}
#endif

TEST_F(Controller, AHandlerThatFailsEndsOnlyThatRun) {
    int runs = 0;
    // absorbing() wraps the function so that an exception ends inside the wrapper and the event
    // loop sees a normal return.
    auto handler = absorbing([&runs] {
        ++runs;
        throw std::runtime_error("falla");
    });
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, handler);
    // With an interval of 0 the timer fires on each pass of the event loop, so two runs need only
    // a few passes.
    timer.start(0);
    // An exception leaving a slot would end this test program here.
    for (int i = 0; i < 20 && runs < 2; ++i)
        QCoreApplication::processEvents();
    timer.stop();
    EXPECT_GE(runs, 2) << "the timer keeps running after a failed run";
}

// Hand edits of reminders.json while the pet runs, each made while a reminder is being
// nagged, then the watcher's call, a tick, the answer "Hecho" (a write of the file) and an
// autosave: the program goes on, and the user's text stays in the file or in a copy beside it.
struct HostileEdit {
    const char* name;
    // An empty result means there are no bytes to look for, as with the link to itself.
    std::function<std::string(const fs::path& file)> edit; // returns the user's bytes to keep
    bool reported;                                         // "error de formato" is said
};

TEST_F(Controller, HostileEditsNeverStopTheProgramNorLoseTheUsersText) {
    const std::string original = R"([{"id": "r1", "text": "Regar", "due": "2026-12-15T09:58:00"}])";
    // Whatever is at the path goes first, so the edit arrives as a new file rather than as a
    // change to the old one.
    auto put = [](const fs::path& f, const std::string& bytes) {
        fs::remove_all(f);
        spit(f, bytes);
        return bytes;
    };
    // `reported` is true for the truncated text and for the byte-order mark. Entries of the wrong
    // type are still valid JSON, so they bring no format error.
    const HostileEdit edits[] = {
        {"truncated", [&](const fs::path& f) { return put(f, original.substr(0, original.size() / 2)); },
         true},
        {"byte-order mark", [&](const fs::path& f) { return put(f, "\xEF\xBB\xBF" + original); }, true},
        {"wrong types",
         [&](const fs::path& f) {
             return put(f, R"([{"id": 5, "text": ["Regar"], "due": true}, 42, "Comprar pan",
                              {"id": "r1", "text": "Regar", "due": "2026-12-15T09:58:00", "repeat": "daily"},
                              {"text": {"a": 1}, "due": "2026-12-15T09:00:00"}])");
         },
         false},
        {"5 MB of garbage",
         [&](const fs::path& f) {
             std::string junk(5 << 20, '\0');
             // A fixed seed gives the same bytes on every run, so a failure can be repeated.
             std::mt19937 gen(7);
             for (char& c : junk)
                 c = static_cast<char>(gen());
             return put(f, junk);
         },
         false},
#ifndef _WIN32 // mingw's C++ library makes no symbolic links (Windows gives them to administrators)
        {"a symlink to the user's own file",
         [&](const fs::path& f) {
             // The target lies inside the data folder, so the search at the end finds it and the
             // next case clears it away.
             fs::create_directories(dir_.path() / "elsewhere");
             auto target = dir_.path() / "elsewhere" / "mine.json";
             spit(target, R"([{"id": "r2", "text": "Mío", "due": "2026-12-16T09:00:00"}])");
             fs::remove(f);
             fs::create_symlink(target, f);
             return slurp(target); // the link's target is never written through
         },
         false},
        {"a symlink to itself",
         [&](const fs::path& f) {
             fs::remove(f);
             // The link names itself, so following it ends in an error instead of a file.
             fs::create_symlink(f.filename(), f);
             return std::string();
         },
         false},
#endif
    };
    for (const auto& e : edits) {
        app_.reset();
        for (auto& entry : fs::directory_iterator(dir_.path()))
            fs::remove_all(entry.path());
        SlimeApp& app = start_with(original);
        app.tick_reminders();
        // The nag has to be running before the edit, so that the answer below still has a reminder
        // to act on.
        ASSERT_TRUE(app.nag_session) << e.name;
        const fs::path file = dir_.path() / "reminders.json";
        const std::string users = e.edit(file);

        // The calls follow the order of a real run: the watcher's reload, the tick, the answer
        // that writes the file, then the autosave. Each has to cope with what the one before left.
        EXPECT_NO_THROW(app.on_file_changed()) << e.name;
        EXPECT_EQ(all_texts().contains(QStringLiteral("Tu reminders.json tiene un error de formato")),
                  e.reported)
            << e.name;
        EXPECT_NO_THROW(app.tick_reminders()) << e.name;
        EXPECT_NO_THROW(app.on_reminder_action(QStringLiteral("done"), "r1")) << e.name;
        EXPECT_NO_THROW(app.save()) << e.name;
        EXPECT_NO_THROW(app.tick_stats()) << e.name;

        if (!users.empty()) {
            // Every regular file under the folder is compared whole. Links are left out, as
            // reading through one would count the target's text a second time under another name.
            bool kept = false;
            for (auto& entry : fs::recursive_directory_iterator(dir_.path()))
                kept =
                    kept || (entry.is_regular_file() && !entry.is_symlink() && slurp(entry.path()) == users);
            EXPECT_TRUE(kept) << e.name << ": the user's bytes are in the file or beside it";
        }
    }
}

// The store can neither read the folder as a list nor put a file in its place. It keeps the answer
// in memory, says so, and writes it once the path is free.
TEST_F(Controller, AFolderInPlaceOfTheFileIsLeftAloneUntilItGoes) {
    SlimeApp& app = start_with(R"([{"id": "r1", "text": "Regar", "due": "2026-12-15T09:58:00"}])");
    app.tick_reminders();
    const fs::path file = dir_.path() / "reminders.json";
    fs::remove(file);
    // With something inside, the folder cannot be removed as an empty one could, and the note
    // shows whether its content was touched.
    fs::create_directories(file / "mis cosas");
    spit(file / "mis cosas" / "nota.txt", "del usuario");
    EXPECT_NO_THROW(app.on_file_changed());
    EXPECT_NO_THROW(app.tick_reminders());
    app.on_reminder_action(QStringLiteral("done"), "r1");
    EXPECT_TRUE(all_texts().contains(QStringLiteral("No pude guardar los recordatorios 😟")));
    EXPECT_NO_THROW(app.save());
    EXPECT_EQ(slurp(file / "mis cosas" / "nota.txt"), "del usuario");
    EXPECT_TRUE(app.store->unsaved());
    fs::remove_all(file); // the user takes the folder away: the next save writes the answer
    app.save();
    EXPECT_FALSE(app.store->unsaved());
    EXPECT_TRUE(ReminderStore(file, now_).get("r1")->is_done());
}

#ifndef _WIN32 // POSIX permissions (Windows has a read-only attribute, which does not refuse reading)
TEST_F(Controller, AFileWhosePermissionsWereRemovedIsNeitherReadNorReplaced) {
    const std::string original = R"([{"id": "r1", "text": "Regar", "due": "2026-12-15T09:58:00"}])";
    SlimeApp& app = start_with(original);
    app.tick_reminders();
    const fs::path file = dir_.path() / "reminders.json";
    fs::permissions(file, fs::perms::none);
    {
        // Without it a root user would read the file in spite of its permissions, and the test
        // would prove nothing.
        PermissionsEnforced enforced; // root too is refused, as any user is
        EXPECT_NO_THROW(app.on_file_changed());
        EXPECT_FALSE(app.store->items.empty()) << "the list in memory stays";
        app.on_reminder_action(QStringLiteral("done"), "r1");
        EXPECT_NO_THROW(app.save());
        EXPECT_TRUE(app.store->unsaved()) << "a file it cannot read is not replaced";
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // Compared after the permissions are back, since the test could not read the file either while
    // they were gone.
    EXPECT_EQ(slurp(file), original);
    app.save(); // readable again, and still what the store last read: replaced now
    EXPECT_FALSE(app.store->unsaved());
    EXPECT_TRUE(ReminderStore(file, now_).get("r1")->is_done());
}
#endif

TEST_F(Controller, LevelUpTexts) {
    SlimeApp& app = make();
    app.start();
    // `level` is the level reached and `levels` how many were gained, so the prizes named are
    // those from level - levels + 1 to level: 12 with 5 covers levels 8 to 12.
    struct Case {
        int level, levels;
        const char* text;
        const char* sound; // "unlock" when something was opened, else "levelup"
    } cases[] = {
        {3, 1, "¡Subí a nivel 3! 🎉\nDesbloqueado: 🍮 Gelatina, Saltar", "unlock"},
        {2, 1, "¡Subí a nivel 2! 🎉\nSiguiente: 🍮 Gelatina en el nivel 3", "levelup"},
        // Two levels at once: both levels' prizes, by level before kind.
        {8, 2, "¡Subí a nivel 8! 🎉\nDesbloqueado: Piedra, papel o tijera (difícil), 🍰 Pastel", "unlock"},
        // Three named, then "…": four prizes, and five.
        {12, 5, "¡Subí a nivel 12! 🎉\nDesbloqueado: 🍰 Pastel, Azul, Rosa, …", "unlock"},
        {15, 6, "¡Subí a nivel 15! 🎉\nDesbloqueado: Azul, Rosa, 🧪 Elixir, …", "unlock"},
        {15, 1, "¡Subí a nivel 15! 🎉\nDesbloqueado: Dorado, Morado", "unlock"},
        // From 15 on everything is open: the first line alone.
        {16, 1, "¡Subí a nivel 16! 🎉", "levelup"},
        {40, 3, "¡Subí a nivel 40! 🎉", "levelup"},
    };
    for (auto c : cases) {
        app.bubbles->cancel(QString());
        sound_->played.clear();
        // level_up() only announces; the level itself has to be set beforehand.
        app.state.level = c.level;
        app.level_up(c.levels);
        QStringList texts = all_texts();
        // Guards back(), which must not be called on an empty list.
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.back(), QString::fromUtf8(c.text));
        EXPECT_EQ(sound_->played, std::vector<std::string>{c.sound}) << c.text;
    }
    const auto shown = all_texts().size();
    // No level gained, so nothing may be said, even with the state at level 40.
    app.level_up(0);
    EXPECT_EQ(all_texts().size(), shown);
}

TEST_F(Controller, PettingThatCrossesALevelCelebratesInsteadOfThePettingSound) {
    SlimeApp& app = make();
    app.start();
    // One point short, and a rewarded petting gives one: just enough to cross into level 2.
    app.state.exp = app.state.exp_needed() - 1;
    app.on_petted();
    EXPECT_EQ(app.state.level, 2);
    EXPECT_EQ(app.window->animator().name(), "happy");
    // The list holds this sound alone, so the petting's own was left out and not merely played
    // first.
    EXPECT_EQ(sound_->played, std::vector<std::string>{"levelup"});
    ASSERT_FALSE(all_texts().isEmpty());
    EXPECT_EQ(all_texts().back(), QStringLiteral("¡Subí a nivel 2! 🎉\nSiguiente: 🍮 Gelatina en el nivel 3"));
    // Read from disk without any save() here: petting has to write the new level itself.
    std::ifstream saved(dir_.path() / "state.json");
    const std::string text{std::istreambuf_iterator<char>(saved), {}};
    EXPECT_NE(text.find("\"level\": 2"), std::string::npos);
}

// The news is shown in spite of the quiet, and only the sound is held back. The sound is dropped,
// not kept for later: after the second call the list holds one entry.
TEST_F(Controller, LevelUpWhileQuietHasBubbleButNoSound) {
    SlimeApp& app = make();
    app.start();
    app.set_dnd(true);
    app.state.level = 2;
    app.level_up(1);
    EXPECT_EQ(all_texts().size(), 1);
    EXPECT_TRUE(sound_->played.empty());
    app.set_dnd(false);
    app.level_up(1);
    EXPECT_EQ(sound_->played, std::vector<std::string>{"levelup"});
}

TEST_F(Controller, PettingRewardsOncePerHourAndWakesWithoutReward) {
    SlimeApp& app = make();
    app.start();
    app.on_petted();
    EXPECT_EQ(app.state.exp, 1);
    EXPECT_EQ(app.window->animator().name(), "happy");
    EXPECT_EQ(sound_->played, std::vector<std::string>{"pet"});
    EXPECT_TRUE(fs::exists(dir_.path() / "state.json"));

    // Half an hour after the first petting: the sound and the animation come again, the point does
    // not.
    now_ = add_seconds(now_, 30 * 60);
    app.on_petted(); // within the hour: no experience, same joy
    EXPECT_EQ(app.state.exp, 1);
    EXPECT_EQ(sound_->played.size(), 2u);

    // Two and a half hours after the rewarded petting the hour has passed, so experience staying
    // at 1 is due to the pet having been asleep.
    now_ = add_seconds(now_, 2 * 3600);
    app.state.asleep = true;
    app.on_petted();
    EXPECT_FALSE(app.state.asleep);
    EXPECT_EQ(app.state.exp, 1);
    // Waking ends in the idle animation instead of the happy one, though the sound still plays.
    EXPECT_EQ(app.window->animator().name(), "idle");
    EXPECT_EQ(sound_->played.size(), 3u);
}

TEST(StartupEnvironment, DebugFlags) {
    using Flags = std::set<std::string>;
    // Names are split at commas and trimmed, empty ones dropped, and the set removes duplicates.
    // Case is kept as written.
    EXPECT_EQ(parse_debug_flags(" play , levelup "), (Flags{"play", "levelup"}));
    EXPECT_EQ(parse_debug_flags(",,,"), Flags{});
    EXPECT_EQ(parse_debug_flags("Play"), Flags{"Play"}); // compared case-sensitively later
    EXPECT_EQ(parse_debug_flags("invite,,invite"), Flags{"invite"});
    EXPECT_EQ(parse_debug_flags(""), Flags{});
}

// Takes seconds and returns hours, so "60" becomes 60 / 3600. Unset, empty, negative, not-a-number
// and partly numeric texts all give nullopt; spaces around the number and an exponent are
// accepted.
TEST(StartupEnvironment, BoredSeconds) {
    EXPECT_EQ(parse_bored_seconds(nullptr), std::nullopt);
    EXPECT_EQ(parse_bored_seconds(""), std::nullopt);
    EXPECT_EQ(parse_bored_seconds("abc"), std::nullopt);
    EXPECT_EQ(parse_bored_seconds("60x"), std::nullopt);
    EXPECT_EQ(parse_bored_seconds("-5"), std::nullopt);
    EXPECT_EQ(parse_bored_seconds("nan"), std::nullopt);
    EXPECT_DOUBLE_EQ(*parse_bored_seconds("60"), 60.0 / 3600);
    EXPECT_DOUBLE_EQ(*parse_bored_seconds(" 1.5e3 "), 1500.0 / 3600);
}

TEST(StartupEnvironment, SkewedClockFollowsItsFile) {
    TempDir dir;
    fs::path file = dir.path() / "skew";
    Clock clock = skewed_clock(file);
    // The two times are read one after the other, so they are compared with five seconds of slack,
    // far less than any skew tried here.
    auto near = [](LocalDateTime a, LocalDateTime b) { return std::abs(seconds_between(a, b)) < 5; };
    EXPECT_TRUE(near(clock(), system_now())); // no file yet
    // The clock was made before this file existed and is not made again, so it has to read the
    // file anew on later calls.
    spit(file, "600\n");
    EXPECT_TRUE(near(clock(), add_seconds(system_now(), 600)));
    spit(file, "-3600.5");
    EXPECT_TRUE(near(clock(), add_seconds(system_now(), -3600.5)));
    spit(file, "soon");
    // Text that is not a number counts as no skew, not as the last one that was valid.
    EXPECT_TRUE(near(clock(), system_now()));
}

TEST(StartupEnvironment, BoredSecondsIgnoreTheUsersLocale) {
    // A Spanish locale writes decimals with a comma; the variable is read the same under it.
#ifdef _WIN32
    // Windows' C runtime has its locales built in.
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "Spanish_Spain.1252"));
#else
    TempDir locales;
    std::string make_locale =
        "localedef -i es_ES -f UTF-8 '" + locales.path().string() + "/es_ES.UTF-8' 2>/dev/null";
    // The locale is built in a temporary folder, so the test does not depend on which ones the
    // machine has installed.
    ASSERT_EQ(std::system(make_locale.c_str()), 0) << "localedef (package locales) is needed";
    // LOCPATH tells glibc where to look for locales, so it must be set before setlocale() asks for
    // this one.
    testenv::put("LOCPATH", locales.path().string());
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "es_ES.UTF-8"));
#endif
    // Makes sure the comma is really in force; under a locale with a point the test would pass
    // without testing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    auto dot = parse_bored_seconds("1.5");
    auto comma = parse_bored_seconds("1,5");
    // The locale and the variable belong to the whole process. They are put back before the
    // results are checked, since a failed ASSERT returns at once and would leave later tests under
    // the comma.
    std::setlocale(LC_NUMERIC, "C");
    testenv::put("LOCPATH", std::nullopt);
    ASSERT_TRUE(dot);
    EXPECT_DOUBLE_EQ(*dot, 1.5 / 3600);
    // "1,5" is refused outright rather than read as 1 or as 1.5.
    EXPECT_EQ(comma, std::nullopt);
}

TEST_F(Controller, BoredSecondsReachTheController) {
    testenv::put("WOBBLET_BORED_SECONDS", "60");
    EXPECT_DOUBLE_EQ(make().bored_after_hours(), 60.0 / 3600);
    // The first app is dropped so that the second is built, and reads its setting, after the
    // variable has changed.
    app_.reset();
    testenv::put("WOBBLET_BORED_SECONDS", "");
    // An empty variable counts as unset, which leaves the default of three hours.
    EXPECT_DOUBLE_EQ(make().bored_after_hours(), 3.0);
}

} // namespace
} // namespace wobblet
