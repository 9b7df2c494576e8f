// A year of use in fast motion: the controller driven minute by minute with a fake clock,
// a simulated user answering its bubbles, and restarts. The invariants of the pet and of
// the files are checked throughout.
#include "app/controller/controller_fixture.h"
#include "app/controller/slime_app.h"

#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include <QApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include "core/reminders/reminders.h"
#include "platform/sound.h"
#include "support/temp_dir.h"
#include "ui/bubble_queue.h"
#include "ui/slime_window.h"

namespace wobblet {
namespace {

using test::settle;

Json reminders_of(const ReminderStore& store) {
    Json list = Json::array();
    for (const Reminder& r : store.items)
        list.push_back(r.to_dict());
    return list;
}

// Every completion is written and synced at once, as the program does: in memory where
// the machine has such a folder, so that a year takes seconds, not minutes.
class YearOfUse : public test::Controller {
protected:
    YearOfUse() : Controller(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::path()) {
        now_ = make_datetime(2026, 1, 1, 7, 0, 0);
    }

    SlimeApp& start() {
        SlimeApp& app = make(&year_rng_);
        app.start();
        return app;
    }

    // Quits as the program does and starts again over the same files: nothing the pet
    // had or the user planned may change on the way.
    void restart() {
        Json state_before = app_->state.to_json();
        Json reminders_before = reminders_of(*app_->store);
        app_->save();
        app_.reset();
        settle();
        start();
        EXPECT_EQ(app_->state.to_json(), state_before) << at();
        EXPECT_EQ(reminders_of(*app_->store), reminders_before) << at();
    }

    std::string at() const { return "at " + to_iso(now_); }

    void check_pet() {
        const PetState& s = app_->state;
        for (double need : {s.hunger, s.energy, s.hp}) {
            ASSERT_GE(need, 0.0) << at();
            ASSERT_LE(need, 100.0) << at();
        }
        ASSERT_GE(s.hp, HP_FLOOR) << at();
        ASSERT_GE(s.level, level_) << at();
        level_ = s.level;
        ASSERT_GE(s.exp, 0) << at();
        ASSERT_LT(s.exp, s.exp_needed()) << at();
        for (const auto& [key, count] : s.inventory) {
            ASSERT_GE(count, 1) << key << ' ' << at();
            ASSERT_LE(count, 9) << key << ' ' << at();
        }
    }

    // Both files readable and equal to what the program holds.
    void check_files() {
        JsonRead state = read_json_file(state_path());
        ASSERT_EQ(state.status, ReadStatus::Ok) << at();
        ASSERT_EQ(PetState::from_json(state.value).to_json(), app_->state.to_json()) << at();
        JsonRead reminders = read_json_file(reminders_path());
        ASSERT_EQ(reminders.status, ReadStatus::Ok) << at();
        ASSERT_EQ(reminders.value, reminders_of(*app_->store)) << at();
    }

    // The user's answer to the bubble on screen, if any.
    void answer() {
        QString key = app_->bubbles->active_key();
        if (key == QLatin1String(PLAY_KEY) || key == QLatin1String(INVITE_KEY)) {
            // A throw or an answer to the invitation, chosen at random among the buttons.
            const Message& m = *app_->bubbles->active_message();
            ASSERT_FALSE(m.actions.isEmpty()) << at();
            QString action = m.actions[static_cast<int>(user_() % m.actions.size())].key;
            auto on_action = m.on_action;
            on_action(action);
            settle();
            ++answers_;
            return;
        }
        if (!app_->nag_session || key != QString::fromStdString(app_->nag_session->reminder_id))
            return;
        std::string id = key.toStdString();
        const Reminder* r = app_->store->get(id);
        ASSERT_NE(r, nullptr) << at();
        double roll = std::uniform_real_distribution<>(0, 1)(user_);
        if (roll < 0.55) {
            auto occurrence = std::make_pair(id, to_iso(r->due));
            ASSERT_TRUE(completed_.insert(occurrence).second)
                << "completed twice: " << r->to_dict().dump() << " " << at();
            int exp_before = total_exp();
            app_->on_reminder_action(DONE.key, id);
            ASSERT_GT(total_exp(), exp_before) << at();
            ++rewards_;
            const Reminder* after = app_->store->get(id);
            ASSERT_NE(after, nullptr) << at();
            ASSERT_TRUE(after->is_done() || after->due > now_) << at();
        } else if (roll < 0.75) {
            app_->on_reminder_action(SNOOZE.key, id);
            ASSERT_TRUE(app_->store->get(id)->snooze_until.has_value()) << at();
        } // otherwise ignored for now: the nag goes on
        // Thanks and level-up bubbles go by themselves; here they are waved away.
        settle();
        wave_away();
    }

    // Thanks, level-up and round reports go by themselves after a while; here at once.
    void wave_away() {
        settle();
        if (app_->bubbles->active_bubble() && app_->bubbles->active_key().isEmpty())
            app_->bubbles->active_bubble()->dismiss();
        settle();
    }

    int total_exp() const {
        int sum = app_->state.exp;
        for (int l = 1; l < app_->state.level; ++l)
            sum += exp_to_next(l);
        return sum;
    }

    SystemRandom year_rng_{7};
    std::mt19937 user_{2026};
    int level_ = 1;
    int rewards_ = 0;
    int answers_ = 0;
    std::set<std::pair<std::string, std::string>> completed_;
};

TEST_F(YearOfUse, EveryInvariantHoldsThroughAYear) {
    {
        Settings s;
        s.dnd_enabled = true;
        s.dnd_start = "23:00";
        s.dnd_end = "08:00";
        s.save();
    }
    SlimeApp& first = start();
    first.store->add(Reminder("Beber agua", make_datetime(2026, 1, 1, 10, 0, 0), now_,
                              Json{{"kind", "daily"}, {"every", 1}}));
    first.store->add(Reminder("Gimnasio", make_datetime(2026, 1, 1, 18, 0, 0), now_,
                              Json{{"kind", "weekly"}, {"every", 1}, {"weekdays", {0, 2, 4}}}));
    first.store->add(Reminder("Estirar", make_datetime(2026, 1, 1, 9, 30, 0), now_,
                              Json{{"kind", "interval"}, {"every", 90}}));
    std::set<std::string> ids;
    for (const Reminder& r : first.store->items)
        ids.insert(r.id);

    const LocalDateTime end = make_datetime(2027, 1, 1, 7, 0, 0);
    int minute = 0;
    while (now_ < end) {
        now_ = add_seconds(now_, 60);
        ++minute;
        if (minute % 10 == 0)
            app_->tick_stats();
        app_->tick_reminders();
        if (minute % 90 == 0)
            app_->tick_ambient();
        // The day's habits: lunch for the pet, a trick now and then, a game after work.
        int day_minute = minute % (24 * 60);
        if (day_minute == 5 * 60)
            app_->on_feed();
        else if (day_minute == 8 * 60 && minute / (24 * 60) % 3 == 0)
            app_->on_trick(std::next(SlimeApp::TRICKS.begin(), user_() % SlimeApp::TRICKS.size())->first);
        else if (day_minute == 10 * 60)
            app_->on_play();
        answer();
        if (minute % 5 == 0)
            wave_away();
        if (HasFatalFailure())
            return;
        if (minute % 60 == 0) {
            check_pet();
            if (HasFatalFailure())
                return;
            settle();
        }
        if (minute % (24 * 60) == 0) {
            // A one-time reminder planned every day, some time in the afternoon.
            int hour = 12 + static_cast<int>(user_() % 8);
            Reminder r("Tarea del dia", add_seconds(now_, hour * 3600), now_);
            ids.insert(app_->store->add(std::move(r)).id);
            if (minute % (7 * 24 * 60) == 0)
                app_->on_petted();
        }
        if (minute % 60 == 30) {
            app_->save();
            check_files();
            if (HasFatalFailure())
                return;
        }
        if (minute % (5 * 24 * 60) == 3 * 60) {
            restart();
            if (HasFatalFailure())
                return;
        }
    }
    // Nothing the user planned went missing.
    std::set<std::string> stored;
    for (const Reminder& r : app_->store->items)
        stored.insert(r.id);
    EXPECT_EQ(stored, ids);
    EXPECT_GT(rewards_, 500);
    EXPECT_GT(app_->state.level, 10);
    EXPECT_GT(app_->state.play_wins + app_->state.play_losses, 100);
    EXPECT_GT(answers_, 300);
}

} // namespace
} // namespace wobblet
