#include "core/reminders/sync_record.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace wobblet {
namespace {

const LocalDateTime NOW = make_datetime(2027, 3, 1, 10, 0);

SyncRecord sample() {
    SyncRecord r;
    r.server = "https://cloud.example.com";
    r.user = "ana";
    r.collection = "https://cloud.example.com/dav/ana/tareas/";
    r.collection_name = "Tareas";
    r.sync_token = "http://radicale.org/ns/sync/abc";
    r.interval_minutes = 15;
    r.last_sync = make_datetime(2027, 3, 1, 9, 58);
    Reminder base("Pan", make_datetime(2027, 3, 2, 9, 0), NOW);
    r.tasks.push_back({base.id, "/dav/ana/tareas/x.ics", "\"e1\"", base});
    r.tasks.push_back({"", "/dav/ana/tareas/no-time.ics", "\"e2\"", std::nullopt});
    r.extra["later"] = 1;
    r.index();
    return r;
}

TEST(SyncRecord, RoundTripsThroughTheFile) {
    TempDir dir;
    const fs::path file = dir.path() / "caldav.json";
    EXPECT_FALSE(load_sync_record(file, NOW));
    const SyncRecord written = sample();
    save_sync_record(file, written);
    auto read = load_sync_record(file, NOW);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->to_json(), written.to_json());
    EXPECT_TRUE(read->configured());
    ASSERT_EQ(read->tasks.size(), 2u);
    EXPECT_EQ(read->by_id.at(written.tasks[0].id), 0u);
    EXPECT_EQ(read->by_href.at("/dav/ana/tareas/no-time.ics"), 1u);
    EXPECT_FALSE(read->tasks[1].base);
    // No password, ever.
    EXPECT_EQ(slurp(file).find("password"), std::string::npos);
}

TEST(SyncRecord, ToleratesWhatAHandEditLeaves) {
    Json j = sample().to_json();
    j["interval_minutes"] = 0;
    j["tasks"].push_back(Json{{"id", "x"}});                                      // no href
    j["tasks"].push_back(Json{{"id", "y"}, {"href", "/y.ics"}, {"base", "bad"}}); // no base: left alone
    j["tasks"].push_back(7);
    SyncRecord r = SyncRecord::from_json(j, NOW);
    EXPECT_EQ(r.interval_minutes, 1);
    ASSERT_EQ(r.tasks.size(), 3u);
    EXPECT_TRUE(r.tasks[2].id.empty());
    EXPECT_EQ(r.extra["later"], 1);
    EXPECT_FALSE(SyncRecord::from_json(Json::object(), NOW).configured());
}

TEST(SyncRecord, AnUnreadableFileIsKeptAside) {
    TempDir dir;
    const fs::path file = dir.path() / "caldav.json";
    std::ofstream(file) << "{ not json";
    EXPECT_FALSE(load_sync_record(file, NOW));
    int copies = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        copies += e.path().filename().string().starts_with("caldav.json.unreadable-");
    EXPECT_EQ(copies, 1);
}

} // namespace
} // namespace wobblet
