// What the pet does at rest with a long list: the ticks and the file watcher look at no
// record and read no file unless something is due or reminders.json really moved.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "app/controller/controller_fixture.h"
#include "core/reminders/reminder_store.h"
#include "ui/bubble_queue.h"

namespace wobblet {
namespace {

using test::Controller;

constexpr int COUNT = 3000;

// COUNT reminders an hour and more ahead of now, and `due` more already due.
std::string long_list(LocalDateTime now, int due = 0) {
    Json list = Json::array();
    for (int i = 0; i < COUNT + due; ++i) {
        const auto when = i < due ? now - std::chrono::minutes{5} : now + std::chrono::minutes{60 + i};
        list.push_back(Reminder("r" + std::to_string(i), when, now).to_dict());
    }
    return json_text(list);
}

// A file written long enough ago that its stamp is trusted at the first load.
void settle_file(const fs::path& p) {
    fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(1));
}

class RestingController : public Controller {
protected:
    SlimeApp& start_long(int due) {
        write_reminders(long_list(now_, due));
        settle_file(dir_.path() / "reminders.json");
        SlimeApp& app = make();
        app.start();
        return app;
    }
};

TEST_F(RestingController, TicksWithNothingNewToFireVisitNoRecord) {
    struct Case {
        const char* what;
        int due;
    } cases[] = {{"nothing due", 0}, {"one reminder being nagged", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app_.reset();
        test::settle();
        SlimeApp& app = start_long(c.due);
        app.tick_reminders(); // fires the due one, if any
        app.tick_reminders();
        app.tick_stats();
        EXPECT_EQ(app.bubbles->active_key().isEmpty(), c.due == 0);
        const auto visited = app.store->counters().records_visited;
        for (int second = 0; second < 60; ++second) {
            now_ += std::chrono::seconds{1};
            app.tick_reminders();
            if (second % 10 == 0)
                app.tick_stats();
        }
        app.on_petted();
        EXPECT_EQ(app.store->counters().records_visited, visited);
        EXPECT_EQ(app.nag_session.has_value(), c.due == 1);
    }
}

TEST_F(RestingController, TheWatcherReadsTheRemindersOnlyWhenTheirStampMoved) {
    SlimeApp& app = start_long(1);
    app.tick_reminders();
    ASSERT_TRUE(app.nag_session);
    const auto reads = [&] { return app.store->counters().file_reads; };
    auto before = reads();

    // The other files' saves: the folder's notices.
    app.save();
    app.on_file_changed();
    app.on_file_changed();
    EXPECT_EQ(reads(), before) << "state.json and settings.json saved";

    // The pet's own write of reminders.json.
    app.on_reminder_action(DONE.key, app.nag_session->reminder_id);
    ASSERT_FALSE(app.nag_session);
    before = reads();
    app.on_file_changed();
    EXPECT_EQ(reads(), before) << "the pet's own write";

    // Someone else's: read and reloaded.
    write_reminders(R"([{"id": "mano", "text": "A mano", "due": "2026-12-16T09:00:00"}])");
    app.on_file_changed();
    EXPECT_GT(reads(), before);
    ASSERT_EQ(app.store->items.size(), 1u);
    EXPECT_EQ(app.store->items[0].id, "mano");
}

} // namespace
} // namespace wobblet
