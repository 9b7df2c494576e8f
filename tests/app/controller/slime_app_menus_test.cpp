// The controller's menus, tray, feeding, tricks, play flow, ambient talk and emote shortcuts.
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include "app/controller/controller_fixture.h"
#include "app/controller/slime_app.h"
#include "support/minimal_platform.h"
#include "ui/bubble_queue.h"
#include "ui/hud.h"
#include "ui/slime_window.h"
#include "ui/sprite.h"
#include "ui/tray.h"

namespace wobblet {

// Reaches into the pet window to see the trick's steps being scheduled.
class SlimeWindowProbe {
public:
    using Scheduled = std::vector<std::pair<int, std::function<void()>>>;
    // Swaps the window's scheduler for a recorder: each step's delay and callback land in `out`,
    // and nothing runs until the test calls it. The lambda keeps `out` by reference, so the list
    // has to be alive for every trick played on this window.
    static void capture_schedule(SlimeWindow& w, Scheduled& out) {
        w.schedule_ = [&out](int ms, std::function<void()> fn) { out.emplace_back(ms, std::move(fn)); };
    }
    // Steps of the current trick still waiting their turn; one already shown has left the count.
    static std::size_t steps_left(const SlimeWindow& w) { return w.sequence_.size(); }
};

namespace {

using test::settle;

// Slime throws as the scripted generator's draws: index(3) of a draw.
constexpr double ROCK = 0.0, PAPER = 0.4, SCISSORS = 0.8;

// Finds an action by its exact text, so stock counts and the double space before them are part of
// the search. A submenu is found the same way, through the action that opens it. Gives nullptr
// when nothing matches.
QAction* entry(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Fixture for conversations with the pet: it scripts the random draws, answers and closes bubbles
// as a user would, and reads back the saved state. Its helpers assert what they need, but a failed
// ASSERT in a helper leaves that helper alone, not the test that called it.
class Flows : public test::Controller {
protected:
    // A started controller drawing from `script`, on a pet that stays where it is (a
    // wandering pet would draw from the script too).
    SlimeApp& start_scripted() {
        // The app gets a pointer to the script, so draws pushed later still reach it. Wandering is
        // switched off before start(), ahead of anything that could use up a draw.
        SlimeApp& app = make(&script_);
        app.settings.wander = false;
        app.start();
        // The tray comes with the first paint.
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.tray != nullptr; }, 5000));
        return app;
    }

    // The message at the back of the waiting list, or the one on screen when none waits, or
    // nullptr when the pet has said nothing. It points into the queue's own storage: read it
    // before clear() or anything else that changes the queue.
    const Message* last() const {
        const auto& pending = app_->bubbles->pending();
        if (!pending.isEmpty())
            return &pending.back();
        const auto& active = app_->bubbles->active_message();
        return active ? &*active : nullptr;
    }
    // Answers the bubble on screen as its button would.
    void answer(const QString& key) {
        ASSERT_TRUE(app_->bubbles->active_message());
        // A copy, because the answer may close this bubble and replace the active message, which
        // would destroy the handler while it is still running.
        auto handler = app_->bubbles->active_message()->on_action;
        ASSERT_TRUE(handler);
        handler(key);
        // The answered bubble goes away through the event loop; without this pass the tests would
        // still see the old one instead of the reply.
        settle();
    }
    // The bubble on screen goes away (its time ran out, or a click).
    void close_active() {
        ASSERT_TRUE(app_->bubbles->active_bubble());
        // Closing has consequences: when the bubble is a round's report, it brings the next
        // question, which settle() then lets appear.
        app_->bubbles->active_bubble()->dismiss();
        settle();
    }
    // Plays one round: the slime's throw is drawn from `slime`.
    void round(const char* player, double slime) {
        // The draw has to be queued before the answer, since the handler makes the slime's throw
        // during the call. With three throws, 0.0 gives 0 (rock), 0.4 gives 1.2, so 1 (paper), and
        // 0.8 gives 2.4, so 2 (scissors).
        script_.push(slime);
        answer(QString::fromLatin1(player));
    }
    // The whole of state.json as text. A file that does not exist reads as an empty string, so a
    // search in it finds nothing and the expectation fails instead of the read.
    std::string saved_state() const {
        std::ifstream in(dir_.path() / "state.json");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Starts empty. Tests push just the draws they expect to be used and check remaining() to show
    // that no more and no fewer were taken.
    ScriptedRandom script_{};
};

// ---- menus and tray ------------------------------------------------------------------------

TEST_F(Flows, PetMenuAndTrayMenuFollowTheStateAndDoNotDisturb) {
    SlimeApp& app = start_scripted();
    app.state.inventory = {{"berry", 2}};
    app.state.hunger = 50.0;

    // The factory makes the window the menu's parent. The unique_ptr deletes it earlier, and a
    // QObject leaves its parent's children when destroyed, so it is not deleted twice.
    std::unique_ptr<QMenu> pet_menu(app.window->menu_factory(*app.window));
    EXPECT_EQ(pet_menu->parent(), app.window);
    EXPECT_FALSE(entry(*pet_menu, "No molestar")->isChecked());

    // The food entry feeds through the controller.
    QMenu* food = entry(*pet_menu, "Alimentar")->menu();
    entry(*food, QString::fromUtf8("🫐 Baya  ×2"))->trigger();
    // One berry is worth 20 points of hunger: 50 becomes 70, and the stock goes from 2 to 1.
    EXPECT_DOUBLE_EQ(app.state.hunger, 70.0);
    EXPECT_EQ(app.state.inventory.get("berry"), 1);

    // Manual do-not-disturb shows ticked in a new pet menu and in the refilled tray menu;
    // building either switches nothing.
    app.set_dnd(true);
    std::unique_ptr<QMenu> again(app.window->menu_factory(*app.window));
    EXPECT_TRUE(entry(*again, "No molestar")->isChecked());
    QMenu* tray_menu = app.tray->menu();
    // The tray menu is filled in advance, so it still shows the state from before set_dnd(). The
    // refill hangs on aboutToShow, emitted here by hand because the menu is never opened.
    EXPECT_FALSE(entry(*tray_menu, "No molestar")->isChecked());
    emit tray_menu->aboutToShow();
    EXPECT_TRUE(entry(*tray_menu, "No molestar")->isChecked());
    // Ticking the entry during the refill must not count as a click, or opening the menu would
    // switch do-not-disturb off again.
    EXPECT_TRUE(app.dnd_manual);
    // The lookup carries the check: it matches the full text, so finding ×1 proves that the refill
    // also picked up the berry eaten above. Entries are looked up afresh because a refill may
    // replace the actions.
    EXPECT_EQ(entry(*entry(*tray_menu, "Alimentar")->menu(), QString::fromUtf8("🫐 Baya  ×1"))->text(),
              QString::fromUtf8("🫐 Baya  ×1"));

    // A real click on the ticked entry, unlike the refill, does reach the controller and switches
    // the mode off.
    entry(*tray_menu, "No molestar")->trigger();
    EXPECT_FALSE(app.dnd_manual);
}

TEST_F(Flows, TrayShowsTheIdleFrame) {
    SlimeApp& app = start_scripted();
    const QPixmap& frame = app.sheet->pixmap("idle", 0);
    // QPixmap has no equality operator, so the images are compared. Asking for the icon at the
    // frame's own size keeps scaling from changing its pixels.
    EXPECT_EQ(app.tray->icon().icon().pixmap(frame.size()).toImage(), frame.toImage());
    EXPECT_EQ(app.tray->icon().toolTip(), QStringLiteral("Wobblet"));
}

// ---- feeding -------------------------------------------------------------------------------

TEST_F(Flows, FeedingTakesTheFirstStockedFoodInCatalogueOrder) {
    SlimeApp& app = start_scripted();
    // Bread is listed first on purpose: the berry must still be chosen, which shows that the order
    // of the inventory does not decide.
    app.state.inventory = {{"bread", 1}, {"berry", 1}};
    app.state.hunger = 50.0;
    app.on_feed();
    EXPECT_DOUBLE_EQ(app.state.hunger, 70.0);
    // Eating the last one removes the entry altogether; no berry with a count of 0 stays behind.
    EXPECT_FALSE(app.state.inventory.contains("berry"));
    EXPECT_EQ(app.window->animator().name(), "eat");
    EXPECT_EQ(sound_->played, std::vector<std::string>{"eat"});
    // Feeding writes the state at once, without waiting for a later save.
    EXPECT_NE(saved_state().find("\"hunger\": 70.0"), std::string::npos);
    EXPECT_FALSE(last());
}

TEST_F(Flows, FeedingRefusalsAreToldAndChangeNothing) {
    SlimeApp& app = start_scripted();
    struct Case {
        foods::Inventory inventory;
        double hunger;
        const char* food;
        const char* text;
        int ttl;
    } cases[] = {
        {{}, 50.0, "", "No queda comida. ¡Completa un recordatorio! 🍽️", 4500},
        {{{"bread", 1}}, 50.0, "berry", "No me queda de eso...", 4000},
        {{{"bread", 1}}, 50.0, "pizza", "No me queda de eso...", 4000},
        {{{"bread", 1}}, 90.5, "bread", "Estoy llenísimo, guárdalo para luego 😌", 4000},
    };
    // An unknown food such as "pizza" gets the same reply as a known one that is out of stock. The
    // hunger row holds bread, so fullness is the sole reason left to refuse.
    for (const auto& c : cases) {
        app.state.inventory = c.inventory;
        app.state.hunger = c.hunger;
        app.on_feed(c.food);
        ASSERT_TRUE(last()) << c.food;
        EXPECT_EQ(last()->text, QString::fromUtf8(c.text));
        EXPECT_EQ(last()->ttl_ms, c.ttl);
        // The refusal must come before anything is taken: both stock and hunger are compared with
        // the values set at the top of the pass.
        EXPECT_EQ(app.state.inventory, c.inventory);
        EXPECT_DOUBLE_EQ(app.state.hunger, c.hunger);
        // Empties the queue so that last() in the next pass cannot return this pass's reply.
        app.bubbles->clear();
        settle();
    }
    EXPECT_TRUE(sound_->played.empty());
    // No row may reach a save. The folder starts without state.json, so one stray write would show
    // here.
    EXPECT_FALSE(fs::exists(dir_.path() / "state.json"));
}

TEST_F(Flows, FeedingThatRaisesALevelReactsHappyAndCelebrates) {
    SlimeApp& app = start_scripted();
    // One point short of the next level, so whatever experience the meal gives is enough to cross
    // it. Hunger is set low to keep the fullness refusal out of the way.
    app.state.exp = app.state.exp_needed() - 1;
    app.state.inventory = {{"bread", 1}};
    app.state.hunger = 10.0;
    app.on_feed("bread");
    EXPECT_EQ(app.state.level, 2);
    // The level-up's reaction takes the place of the eating animation, while both sounds are still
    // played, the meal's first.
    EXPECT_EQ(app.window->animator().name(), "happy");
    ASSERT_TRUE(last());
    EXPECT_TRUE(last()->text.startsWith(QStringLiteral("¡Subí a nivel 2! 🎉")));
    EXPECT_EQ(sound_->played, (std::vector<std::string>{"eat", "levelup"}));
}

// ---- tricks --------------------------------------------------------------------------------

TEST_F(Flows, DanceWithExactlyItsEnergyCost) {
    SlimeApp& app = start_scripted();
    SlimeWindowProbe::Scheduled steps;
    // With the recorder in place the dance stops after its first step, so each later one can be
    // run by hand without waiting.
    SlimeWindowProbe::capture_schedule(*app.window, steps);
    app.state.level = 5;
    // Exactly the price of a dance: the check must let equal energy through, leaving 0.0 and not a
    // refusal.
    app.state.energy = 5.0;
    int exp = app.state.exp;

    app.on_trick("dance");
    EXPECT_DOUBLE_EQ(app.state.energy, 0.0);
    EXPECT_EQ(app.state.exp, exp + 1);
    // The steps in turn: the first at once, the next after 450 ms.
    EXPECT_EQ(app.window->animator().name(), "happy");
    // Steps are scheduled one at a time: three are still to come, yet just one callback has been
    // recorded. Running it shows the next step.
    EXPECT_EQ(SlimeWindowProbe::steps_left(*app.window), 3u);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].first, 450);
    steps[0].second();
    EXPECT_EQ(app.window->animator().name(), "talk");

    // The first hop at once, the second 420 ms later.
    EXPECT_TRUE(app.window->hopping());
    // Hops do not go through the recorded scheduler; they use real timers that are children of the
    // window. The second one is recognised as a single-shot timer of 420 ms.
    auto hops = app.window->findChildren<QTimer*>();
    hops.removeIf([](QTimer* t) { return !t->isSingleShot() || t->interval() != 420; });
    ASSERT_EQ(hops.size(), 1);
    EXPECT_TRUE(hops[0]->isActive());
    EXPECT_NE(saved_state().find("\"energy\": 0.0"), std::string::npos);
}

TEST_F(Flows, GreetAndHopWithTheirCostsStepsAndHops) {
    SlimeApp& app = start_scripted();
    struct Case {
        const char* key;
        double energy_after; // from 10
        const char* saved;
        const char* first;
        int first_ms;
        const char* second;
        bool hops;
    } cases[] = {
        {"greet", 8.0, "\"energy\": 8.0", "happy", 600, "talk", false},
        {"hop", 7.0, "\"energy\": 7.0", "happy", 500, "idle", true},
    };
    // Greet costs 2 of the 10 points and hop costs 3. Greet goes first because a hop still in the
    // air from an earlier pass could make hopping() true for it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        SlimeWindowProbe::Scheduled steps;
        // Installed again in each pass: `steps` is a new list every time, and the previous
        // recorder refers to one that is gone.
        SlimeWindowProbe::capture_schedule(*app.window, steps);
        app.state.level = 3;
        app.state.energy = 10.0;
        const int exp = app.state.exp;
        app.on_trick(c.key);
        EXPECT_DOUBLE_EQ(app.state.energy, c.energy_after);
        EXPECT_EQ(app.state.exp, exp + 1);
        EXPECT_EQ(app.window->animator().name(), c.first);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].first, c.first_ms);
        steps[0].second();
        EXPECT_EQ(app.window->animator().name(), c.second);
        // Two steps in all: the first was shown at once, the second has just been run by hand.
        EXPECT_EQ(SlimeWindowProbe::steps_left(*app.window), 0u);
        // One hop goes at once; none is left for later.
        EXPECT_EQ(app.window->hopping(), c.hops);
        auto later = app.window->findChildren<QTimer*>();
        // Timers that have already fired may still be children of the window, so just the running
        // ones count.
        later.removeIf([](QTimer* t) { return !t->isActive() || t->interval() != SlimeApp::HOP_SPACING_MS; });
        EXPECT_TRUE(later.isEmpty());
        EXPECT_NE(saved_state().find(c.saved), std::string::npos);
        EXPECT_FALSE(last());
    }
}

TEST_F(Flows, TricksThatCannotBeDone) {
    SlimeApp& app = start_scripted();
    struct Case {
        const char* what;
        int level;
        bool asleep;
        double energy;
        const char* key;
        const char* text; // nullptr: nothing at all
    } cases[] = {
        {"locked at level 2", 2, false, 100.0, "hop", nullptr},
        {"no such trick", 15, false, 100.0, "backflip", nullptr},
        {"asleep", 5, true, 100.0, "greet", "Zzz... despiértame primero 😴"},
        {"tired", 5, false, 2.9, "hop", "No me quedan fuerzas para eso 😪"},
        // Two reasons at once: the lock is looked at first, then sleep, then energy.
        {"asleep and tired", 5, true, 1.0, "greet", "Zzz... despiértame primero 😴"},
        {"locked and asleep", 2, true, 100.0, "hop", nullptr},
        {"locked and tired", 4, false, 0.0, "dance", nullptr},
    };
    // A hop costs 3, so 2.9 falls just short; greet costs 2, so 1.0 does too. Hop is locked at
    // level 2 and dance at level 4, one below the levels at which the tests above perform them.
    for (const auto& c : cases) {
        app.state.level = c.level;
        app.state.asleep = c.asleep;
        app.state.energy = c.energy;
        int exp = app.state.exp;
        app.on_trick(c.key);
        EXPECT_DOUBLE_EQ(app.state.energy, c.energy) << c.what;
        EXPECT_EQ(app.state.exp, exp) << c.what;
        EXPECT_FALSE(app.window->hopping()) << c.what;
        // A locked or unknown trick is dropped without a word, even when sleep or tiredness would
        // have had something to say.
        if (c.text) {
            ASSERT_TRUE(last()) << c.what;
            EXPECT_EQ(last()->text, QString::fromUtf8(c.text));
        } else {
            EXPECT_FALSE(last()) << c.what;
        }
        app.bubbles->clear();
        settle();
    }
}

// ---- play ----------------------------------------------------------------------------------

TEST_F(Flows, HardGameBelowLevelSevenIsIgnoredSilently) {
    SlimeApp& app = start_scripted();
    app.state.level = 6;
    // Level 6 is one below the level that opens the hard game. Nothing may be spent or stamped: a
    // last_play set here would start the rest period without a match.
    app.on_play("rps_hard");
    EXPECT_FALSE(app.match);
    EXPECT_FALSE(last());
    EXPECT_DOUBLE_EQ(app.state.energy, 100.0);
    EXPECT_TRUE(app.state.last_play.empty());
}

TEST_F(Flows, RefusalsToStartAMatch) {
    SlimeApp& app = start_scripted();
    struct Case {
        const char* what;
        bool asleep;
        double energy;
        int seconds_since_last; // -1: never played; -2: unreadable; -3: a minute ago, with an offset
        const char* text;       // nullptr: the match starts
    } cases[] = {
        {"asleep", true, 100.0, -1, "Zzz... despiértame primero 😴"},
        {"tired", false, 5.99, -1, "Estoy agotado, ¿comemos algo mejor? 😪"},
        {"9:59 after the last start", false, 100.0, 599, "Déjame descansar un poco entre partidas 😅"},
        {"10:00 after the last start", false, 100.0, 600, nullptr},
        {"unreadable last start", false, 100.0, -2, nullptr},
        {"last start with a zone offset", false, 100.0, -3, nullptr},
    };
    for (const auto& c : cases) {
        // A row that is allowed leaves its match behind; without this reset the next refusal would
        // find one and fail.
        app.match.reset();
        app.state.asleep = c.asleep;
        app.state.energy = c.energy;
        // With the clock at 10:00:00, 599 seconds give 09:50:01, still resting, and 600 give
        // 09:50:00, just free. The stamp with an offset is a minute old and would refuse if it
        // were read as a time; like "ayer", it must count as no last match.
        app.state.last_play = c.seconds_since_last == -1   ? ""
                              : c.seconds_since_last == -2 ? "ayer"
                              : c.seconds_since_last == -3 ? to_iso(add_seconds(now_, -60)) + "+00:00"
                                                           : to_iso(add_seconds(now_, -c.seconds_since_last));
        std::string before = app.state.last_play;
        app.on_play("rps_easy");
        // Holds for both outcomes: a refusal leaves its reply, a started match leaves its
        // question.
        ASSERT_TRUE(last()) << c.what;
        if (c.text) {
            EXPECT_FALSE(app.match) << c.what;
            EXPECT_EQ(last()->text, QString::fromUtf8(c.text)) << c.what;
            EXPECT_DOUBLE_EQ(app.state.energy, c.energy) << c.what;
            // A refused attempt must not move the stamp, or asking again and again would keep
            // prolonging the rest.
            EXPECT_EQ(app.state.last_play, before) << c.what;
        } else {
            EXPECT_TRUE(app.match) << c.what;
            EXPECT_EQ(app.state.last_play, "2026-12-15T10:00:00") << c.what;
        }
        app.bubbles->clear();
        settle();
    }
}

TEST_F(Flows, MatchStartsWithExactlyItsEnergyAndAsksWithoutScore) {
    SlimeApp& app = start_scripted();
    // The price of the easy game, to the point. The refusals above use 5.99 for the other side of
    // this limit.
    app.state.energy = 6.0;
    app.on_play("rps_easy");
    ASSERT_TRUE(app.match);
    EXPECT_EQ(app.match->difficulty, "rps_easy");
    EXPECT_DOUBLE_EQ(app.state.energy, 0.0);
    EXPECT_EQ(app.state.last_play, "2026-12-15T10:00:00");
    EXPECT_EQ(app.window->animator().name(), "happy");
    // Not saved at the start.
    EXPECT_FALSE(fs::exists(dir_.path() / "state.json"));

    const auto& question = app.bubbles->active_message();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text, QStringLiteral("¿Piedra, papel o tijera?"));
    EXPECT_EQ(question->key, QStringLiteral("__play__"));
    EXPECT_EQ(question->priority, Priority::COMPLAINT);
    EXPECT_EQ(question->ttl_ms, 0);
    EXPECT_EQ(question->actions,
              (QList<BubbleAction>{{QStringLiteral("🪨 Piedra"), QStringLiteral("piedra")},
                                   {QStringLiteral("📄 Papel"), QStringLiteral("papel")},
                                   {QStringLiteral("✂️ Tijera"), QStringLiteral("tijera")}}));
}

TEST_F(Flows, RoundsReportAndAskAgainWithTheScore) {
    SlimeApp& app = start_scripted();
    app.on_play("rps_easy");

    // A drawn first round: no score in the next question.
    round("piedra", ROCK);
    EXPECT_EQ(app.window->animator().name(), "talk");
    ASSERT_TRUE(app.bubbles->active_message());
    EXPECT_EQ(app.bubbles->active_message()->text,
              QStringLiteral("🪨 Piedra  vs  🪨 Piedra\n¡Empate!   0–0"));
    EXPECT_EQ(app.bubbles->active_message()->ttl_ms, 2600);
    // The report has no buttons; the next question comes when it closes, not when it is answered.
    EXPECT_TRUE(app.bubbles->active_message()->actions.isEmpty());
    close_active();
    // The report spells out 0–0, but the question leaves the score out until someone has won a
    // round.
    EXPECT_EQ(app.bubbles->active_message()->text, QStringLiteral("¿Piedra, papel o tijera?"));

    // Won by the player: the question carries the score, the player's first.
    round("piedra", SCISSORS);
    EXPECT_EQ(app.window->animator().name(), "happy");
    EXPECT_EQ(app.bubbles->active_message()->text,
              QStringLiteral("🪨 Piedra  vs  ✂️ Tijera\n¡Me ganaste!   1–0"));
    close_active();
    // The score is now 1–0, so it appears in the question. The next round, scissors against rock,
    // goes to the slime and makes it 1–1.
    EXPECT_EQ(app.bubbles->active_message()->text, QStringLiteral("¿Piedra, papel o tijera?  (1–0)"));

    round("tijera", ROCK);
    close_active();
    EXPECT_EQ(app.bubbles->active_message()->text, QStringLiteral("¿Piedra, papel o tijera?  (1–1)"));
    // Three rounds, three draws: the slime throws once per round and nothing else takes from the
    // script.
    EXPECT_TRUE(script_.remaining() == 0);
}

TEST_F(Flows, ANewMatchReplacesTheOneLeftUnanswered) {
    SlimeApp& app = start_scripted();
    app.on_play("rps_easy");
    // Moves the clock to the end of the ten-minute rest, so the second start is not refused. Level
    // 7 opens the hard game.
    now_ = add_seconds(now_, 600);
    app.state.level = 7;
    app.on_play("rps_hard");
    settle();
    ASSERT_TRUE(app.match);
    EXPECT_EQ(app.match->difficulty, "rps_hard");
    // The unanswered question must be withdrawn: two on screen would let an old button answer for
    // the new match.
    EXPECT_EQ(all_texts(), QStringList{QStringLiteral("¿Piedra, papel o tijera?")});
    // Both matches are paid for, 6 each. Replacing the first one gives nothing back.
    EXPECT_DOUBLE_EQ(app.state.energy, 100.0 - 12.0);
}

TEST_F(Flows, GoingQuietEndsTheMatch) {
    SlimeApp& app = start_scripted();
    // Without this setting a fullscreen program would not hide the pet, and the second way would
    // not make it quiet.
    app.settings.hide_on_fullscreen = true;
    struct Way {
        const char* what;
        std::function<void()> quiet, back;
    } ways[] = {
        {"do not disturb", [&] { app.set_dnd(true); }, [&] { app.set_dnd(false); }},
        {"fullscreen",
         [&] {
             fullscreen_ = true;
             app.check_fullscreen();
         },
         [&] {
             fullscreen_ = false;
             app.check_fullscreen();
         }},
    };
    for (const auto& way : ways) {
        // Undoes the previous pass: the clock stands still, so the old stamp would refuse the
        // second match, and the low hunger set further down would still be there.
        app.state.last_play.clear();
        app.state.hunger = 80.0;
        app.on_play("rps_easy");
        round("piedra", ROCK); // the round's report is on screen
        ASSERT_TRUE(app.match) << way.what;
        // Silenced while a report is on screen, the awkward moment: its closing normally brings
        // the next question.
        way.quiet();
        settle();
        // The report's closing asks nothing into the quiet, and the match is over.
        EXPECT_FALSE(app.match) << way.what;
        EXPECT_TRUE(all_texts().isEmpty()) << way.what;
        way.back();
        // Nothing holds the ambient talk back any longer.
        app.state.hunger = 20.0;
        app.tick_ambient();
        // A match left open would hold the complaint back, so the single text shows that it is
        // really over.
        EXPECT_EQ(all_texts().size(), 1) << way.what;
        app.bubbles->clear();
        settle();
    }
}

TEST_F(Flows, StartingAMatchAnswersTheInvitation) {
    SlimeApp& app = start_scripted();
    app.settings.ask_to_play = true;
    app.tick_ambient();
    ASSERT_EQ(app.bubbles->active_key(), QStringLiteral("__invite__"));
    // Starts without pressing either button of the invitation. The invitation must go by itself,
    // leaving the match's question alone on screen.
    app.on_play("rps_easy"); // from the menu, while the invitation is up
    settle();
    ASSERT_TRUE(app.match);
    EXPECT_EQ(all_texts(), QStringList{QStringLiteral("¿Piedra, papel o tijera?")});
}

TEST_F(Flows, WonMatchGivesFoodExperienceAndAWinThenTheLevelUp) {
    SlimeApp& app = start_scripted();
    app.state.exp = 45; // 50 to reach level 2
    app.on_play("rps_easy");
    round("piedra", SCISSORS);
    close_active();
    round("piedra", PAPER);
    close_active();
    // The throw and the food each take a draw, and here either order works: 0.9 and 0.8 both mean
    // scissors (2.7 and 2.4 of 3) and both mean bread (49.5 and 44 of 55, past the berry's 30).
    script_.push(0.9); // the food drawn: bread (berry 30, bread 25)
    round("piedra", SCISSORS);

    EXPECT_FALSE(app.match);
    EXPECT_EQ(app.state.play_wins, 1);
    EXPECT_EQ(app.state.play_losses, 0);
    // A win is worth 6 points, so 45 becomes 51 and passes the 50 needed.
    EXPECT_EQ(app.state.level, 2);
    EXPECT_EQ(app.state.inventory.get("bread"), 1);
    QStringList texts = all_texts();
    // The result comes first and the level-up waits behind it. The food line belongs to the
    // result, not to a bubble of its own.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("🪨 Piedra  vs  ✂️ Tijera\n¡Me ganaste!   2–1\n\n"
                                       "¡Ganaste 2–1! Toma algo rico 🎁\n🍞 Pan"));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("¡Subí a nivel 2! 🎉")));
    EXPECT_EQ(app.bubbles->active_message()->ttl_ms, 6000);
    EXPECT_NE(saved_state().find("\"play_wins\": 1"), std::string::npos);
    // The final bubble asks nothing more when it closes.
    close_active();
    close_active();
    // The two closings above were the result and the level-up. With the match gone, closing the
    // result must not ask for another throw.
    EXPECT_FALSE(app.bubbles->active_message());
}

TEST_F(Flows, WonMatchWithTheFoodAtItsCapHasNoFoodLine) {
    SlimeApp& app = start_scripted();
    // Both foods are at their cap, so whichever is drawn cannot be added. The win and its 6 points
    // count all the same; just the line naming the food is left out.
    app.state.inventory = {{"berry", 9}, {"bread", 9}};
    app.on_play("rps_easy");
    round("papel", ROCK);
    close_active();
    script_.push(0.0); // berry, already 9
    round("papel", ROCK);
    EXPECT_EQ(shown_text(), QStringLiteral("📄 Papel  vs  🪨 Piedra\n¡Me ganaste!   2–0\n\n"
                                           "¡Ganaste 2–0! Toma algo rico 🎁"));
    EXPECT_EQ(app.state.play_wins, 1);
    EXPECT_EQ(app.state.exp, 6);
    EXPECT_EQ(app.state.inventory.get("berry"), 9);
}

TEST_F(Flows, LostMatchCountsALossAndOnePoint) {
    SlimeApp& app = start_scripted();
    app.on_play("rps_easy");
    round("tijera", ROCK);
    close_active();
    round("tijera", ROCK);
    EXPECT_EQ(shown_text(),
              QStringLiteral(
                  "✂️ Tijera  vs  🪨 Piedra\n¡Gané yo! 😎   0–2\n\nGané 2–0. ¿Otra? 😄"));
    EXPECT_EQ(app.state.play_losses, 1);
    EXPECT_EQ(app.state.exp, 1);
    // Losing draws no food: two throws were scripted and nothing more.
    EXPECT_EQ(app.state.food_count(), 0);
    EXPECT_FALSE(app.match);
}

TEST_F(Flows, ASecondClickOnAClosingQuestionPlaysNoRound) {
    SlimeApp& app = start_scripted();
    app.on_play("rps_easy");
    // Copied so that it can be called after the question has begun to close, as a quick second
    // click would.
    auto handler = app.bubbles->active_message()->on_action;
    // One draw for two calls: the second one must be turned away before the slime throws.
    script_.push(ROCK);
    handler(QStringLiteral("piedra"));
    handler(QStringLiteral("papel")); // the question is fading out
    ASSERT_TRUE(app.match);
    EXPECT_EQ(app.match->history.size(), 1u);
    // Keys that name no throw play nothing either.
    settle();
    close_active();
    // Closing the report has brought the question back, so this answer reaches a live one. No draw
    // is pushed, because an unknown key must not get as far as a throw.
    answer(QStringLiteral("lagarto"));
    EXPECT_EQ(app.match->history.size(), 1u);
}

// ---- the invitation ------------------------------------------------------------------------

TEST_F(Flows, AcceptingAtLevelSevenStartsTheHardGame) {
    SlimeApp& app = start_scripted();
    app.settings.ask_to_play = true;
    app.state.level = 7;
    // An hour before the clock's 10:00, so this snooze has run out and does not stop the
    // invitation. It stays in the state until accepting clears it.
    app.state.snooze_play_until = "2026-12-15T09:00:00";
    app.tick_ambient();
    const auto& invite = app.bubbles->active_message();
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->text, QStringLiteral("¿Jugamos? 🎮"));
    EXPECT_EQ(invite->key, QStringLiteral("__invite__"));
    EXPECT_EQ(invite->actions, (QList<BubbleAction>{YES, NO}));
    EXPECT_EQ(invite->ttl_ms, 0);
    // Stamped when the question is asked, not when it is answered; the wait before the next
    // invitation is counted from here.
    EXPECT_EQ(app.state.last_play_invite, "2026-12-15T10:00:00");
    EXPECT_EQ(app.window->animator().name(), "happy");

    answer(QStringLiteral("yes"));
    ASSERT_TRUE(app.match);
    EXPECT_EQ(app.match->difficulty, "rps_hard");
    EXPECT_EQ(app.state.snooze_play_until, "");
    EXPECT_EQ(app.bubbles->active_key(), QStringLiteral("__play__"));
    EXPECT_NE(saved_state().find("\"last_play_invite\": \"2026-12-15T10:00:00\""), std::string::npos);
}

TEST_F(Flows, AcceptingWhileTiredIsRefusedButTheSnoozeEnds) {
    SlimeApp& app = start_scripted();
    app.settings.ask_to_play = true;
    app.state.snooze_play_until = "2026-12-15T09:00:00";
    app.tick_ambient();
    // Lowered after the invitation is up: the pet asked while it was fit, and by the time of the
    // answer it is below the 6 points a match costs.
    app.state.energy = 5.0;
    answer(QStringLiteral("yes"));
    EXPECT_FALSE(app.match);
    EXPECT_EQ(shown_text(), QStringLiteral("Estoy agotado, ¿comemos algo mejor? 😪"));
    // Saying yes ends the snooze even though no match follows.
    EXPECT_EQ(app.state.snooze_play_until, "");
}

TEST_F(Flows, DecliningSnoozesAndTheCooldownSpacesTheNextQuestion) {
    SlimeApp& app = start_scripted();
    app.settings.ask_to_play = true;
    app.tick_ambient();
    now_ = add_seconds(now_, 90 * 60); // answered an hour and a half later
    answer(QStringLiteral("no"));
    EXPECT_FALSE(app.match);
    ASSERT_TRUE(app.bubbles->active_message());
    EXPECT_EQ(shown_text(), QStringLiteral("¡Vale! Otro rato 😌"));
    EXPECT_EQ(app.bubbles->active_message()->ttl_ms, 3000);
    // The snooze is 45 minutes from the answer at 11:30, not from the question at 10:00.
    EXPECT_EQ(app.state.snooze_play_until, "2026-12-15T12:15:00");
    EXPECT_NE(saved_state().find("\"snooze_play_until\": \"2026-12-15T12:15:00\""), std::string::npos);
    close_active();

    // At 12:00 the question's cooldown is over but the snooze is not: small talk's draw.
    now_ = make_datetime(2026, 12, 15, 12, 0, 0);
    // 0.9 is no less than 0.25, so small talk keeps silent. The draw is needed because the tick
    // passes over the invitation and goes on to small talk.
    script_.push(0.9);
    app.tick_ambient();
    EXPECT_FALSE(app.bubbles->active_message());
    // The very minute the snooze ends already counts as free. No draw is pushed, since the
    // invitation comes before small talk.
    now_ = make_datetime(2026, 12, 15, 12, 15, 0);
    app.tick_ambient();
    EXPECT_EQ(app.bubbles->active_key(), QStringLiteral("__invite__"));
}

// ---- ambient talk --------------------------------------------------------------------------

TEST_F(Flows, AmbientTickIsSilentWhileQuietKeyedNaggedOrPlaying) {
    // Due at the clock's own 10:00, so the first reminder tick fires it.
    write_reminders(R"([{"id": "r1", "text": "Agua", "due": "2026-12-15T10:00:00"}])");
    SlimeApp& app = start_scripted();
    app.settings.ask_to_play = true;
    app.state.hunger = 20.0; // a complaint waiting to be said

    app.set_dnd(true);
    app.tick_ambient();
    EXPECT_TRUE(all_texts().isEmpty()) << "quiet";
    app.set_dnd(false);

    app.tick_reminders(); // the reminder's bubble, keyed, and its nag
    ASSERT_TRUE(app.nag_session);
    // The reminder brings a keyed bubble and a nag together. The nag is put aside and given back
    // later, so that each is shown to silence the pet by itself.
    auto nag = app.nag_session;
    app.nag_session.reset();
    app.tick_ambient();
    EXPECT_EQ(all_texts(), QStringList{QStringLiteral("Agua")}) << "keyed bubble";

    // Takes down the bubble by the reminder's id, leaving the nag restored below as the sole thing
    // that can hold the complaint back.
    app.bubbles->cancel(QStringLiteral("r1"));
    settle();
    app.nag_session = nag;
    app.tick_ambient();
    EXPECT_TRUE(all_texts().isEmpty()) << "nag";
    app.nag_session.reset();

    // An empty match is enough: what silences the pet is that there is one, not how it stands.
    app.match.emplace();
    app.tick_ambient();
    EXPECT_TRUE(all_texts().isEmpty()) << "match";
    app.match.reset();

    // A plain bubble on screen does not hold the complaint back.
    app.say(QStringLiteral("hola"));
    app.tick_ambient();
    EXPECT_EQ(all_texts().size(), 2);
    // The script was empty all along: neither the silent ticks nor the complaint got as far as
    // small talk's draw.
    EXPECT_EQ(script_.remaining(), 0u);
}

TEST_F(Flows, LastingComplaintIsSaidAtEveryTickInsteadOfAnythingElse) {
    SlimeApp& app = start_scripted();
    app.settings.ask_to_play = true;
    app.state.hunger = 20.0;
    auto complaint = app.state.complaint();
    ASSERT_TRUE(complaint);
    app.tick_ambient();
    // No time passes between the two ticks, so the complaint has no waiting period of its own.
    app.tick_ambient();
    QStringList texts = all_texts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QString::fromStdString(*complaint));
    EXPECT_EQ(texts[1], texts[0]);
    EXPECT_EQ(last()->ttl_ms, 5000);
    EXPECT_EQ(last()->priority, Priority::COMPLAINT);
    EXPECT_EQ(app.window->animator().name(), "talk");
    // Invitations are switched on, yet none was stamped: a complaint comes before them and uses up
    // the tick.
    EXPECT_TRUE(app.state.last_play_invite.empty());
}

TEST_F(Flows, SmallTalkWithChanceOneInFour) {
    SlimeApp& app = start_scripted();
    // With invitations on, the first tick would ask to play instead of reaching small talk.
    ASSERT_FALSE(app.settings.ask_to_play);
    struct Case {
        double chance, pick;
        const char* line; // nullptr: silence
    } cases[] = {
        {0.25, -1, nullptr},
        {0.2499, 0.0, "¡Hola! Aqui sigo."},
        {0.1, 0.26, "¿Todo bien por ahi?"},
        {0.0, 0.5, "Recuerda estirar un poco 🙆"},
        {0.0, 0.99, "Bebe agua, que lo se todo 💧"},
    };
    for (const auto& c : cases) {
        script_.push(c.chance);
        // The limit is strict: 0.25 is silent, 0.2499 speaks, and the second draw is taken only
        // when it speaks. That draw picks the line: over four lines, 0.26 gives 1.04, the second,
        // and 0.99 gives 3.96, the last.
        if (c.pick >= 0)
            script_.push(c.pick);
        app.tick_ambient();
        EXPECT_EQ(script_.remaining(), 0u);
        if (!c.line) {
            EXPECT_FALSE(last());
            continue;
        }
        ASSERT_TRUE(last());
        EXPECT_EQ(last()->text, QString::fromUtf8(c.line));
        EXPECT_EQ(last()->priority, Priority::AMBIENT);
        EXPECT_EQ(last()->ttl_ms, 4500);
        app.bubbles->clear();
        settle();
    }
}

// ---- emote shortcuts -----------------------------------------------------------------------

TEST_F(Flows, HungryAndSickEmotesOpenTheFoodMenuUnderThePlate) {
    SKIP_ON_MINIMAL_PLATFORM("the menu under the plate would cross its 240 x 320 screen");
    SlimeApp& app = start_scripted();
    QRect plate;
    for (const auto& [key, rect] : app.hud->button_rects())
        if (key == "food")
            plate = rect;
    // The plate's rectangle is in the window's coordinates, while a menu's position is on the
    // screen, so the expected corner has to be converted.
    const QPoint corner = app.window->mapToGlobal(plate.bottomLeft());

    for (const char* emote : {"hungry", "sick"}) {
        QPoint opened_at;
        QStringList entries;
        // The click does not return until the menu is closed, so this is queued beforehand and
        // runs inside the menu's own event loop. It notes what is shown and closes the menu;
        // otherwise the test would hang there.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            opened_at = menu->pos();
            for (QAction* a : menu->actions())
                entries << a->text();
            menu->close();
        });
        app.on_emote_clicked(QString::fromLatin1(emote));
        EXPECT_EQ(opened_at, corner) << emote;
        // An empty stock still gives a menu, with one entry that tells how to get food.
        EXPECT_EQ(entries, QStringList{QStringLiteral("Sin comida — completa un recordatorio")}) << emote;
    }
    settle();
    // Each click makes its own menu. After an event loop pass none may remain as a child of the
    // window, or they would pile up.
    EXPECT_TRUE(app.window->findChildren<QMenu*>().isEmpty());
}

TEST_F(Flows, BoredEmotePlaysTheBestGameAndSleepyPets) {
    SlimeApp& app = start_scripted();
    EXPECT_EQ(app.window->emote().key(), "bored");
    app.on_emote_clicked(QStringLiteral("bored"));
    ASSERT_TRUE(app.match);
    EXPECT_EQ(app.match->difficulty, "rps_easy");
    EXPECT_EQ(app.window->emote().key(), ""); // played just now

    // Clears the match and its stamp so that the rest period does not refuse the second one; at
    // level 7 the same emote picks the hard game.
    app.match.reset();
    app.state.last_play.clear();
    app.state.level = 7;
    app.on_emote_clicked(QStringLiteral("bored"));
    ASSERT_TRUE(app.match);
    EXPECT_EQ(app.match->difficulty, "rps_hard");

    app.state.asleep = true;
    app.state.energy = 10.0;
    app.on_emote_clicked(QStringLiteral("sleepy"));
    EXPECT_FALSE(app.state.asleep);
    // Petting wakes the pet but gives no rest: the energy stays at 10.
    EXPECT_DOUBLE_EQ(app.state.energy, 10.0);
    EXPECT_EQ(sound_->played, std::vector<std::string>{"pet"});

    // Any other key does nothing.
    PetState before = app.state;
    app.on_emote_clicked(QStringLiteral("party"));
    app.on_emote_clicked(QString());
    // Comparing the whole state as JSON also catches a change in a field that this test does not
    // name.
    EXPECT_EQ(app.state.to_json(), before.to_json());
    EXPECT_EQ(sound_->played.size(), 1u);
}

} // namespace
} // namespace wobblet
