/*
 * Checks how a sync record is written, read back, repaired and moved to another account, and how a
 * certificate fingerprint is normalised. Most tests start from one sample record, whose two tasks
 * differ on purpose: one has an id and a base reminder, the other only an href and a tag. That
 * difference shows in the indexes and in what a reload gives back. The tests that touch the disk
 * each use a temporary directory of their own.
 */
#include "core/reminders/sync_record.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace wobblet {
namespace {

// Fixed, so that no result depends on the day the tests run.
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
    // Has to follow the pushes, as the lookups hold positions in tasks. The task with an empty id
    // gets no by_id entry, so the sample has two tasks but one id.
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
    // Comparing the JSON covers the base reminder and the extra key in one go.
    EXPECT_EQ(read->to_json(), written.to_json());
    EXPECT_TRUE(read->configured());
    ASSERT_EQ(read->tasks.size(), 2u);
    EXPECT_EQ(read->by_id.at(written.tasks[0].id), 0u);
    EXPECT_EQ(read->by_href.at("/dav/ana/tareas/no-time.ics"), 1u);
    EXPECT_FALSE(read->tasks[1].base);
    // No password, ever.
    EXPECT_EQ(slurp(file).find("password"), std::string::npos);
}

// The sample's two tasks gain three entries. The one without an href and the bare 7 are dropped,
// while "y" stays with its id emptied because its base can't be read: 2 + 1 = 3. An interval of 0
// is raised to 1.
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
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // load.
    std::ofstream(file) << "{ not json";
    EXPECT_FALSE(load_sync_record(file, NOW));
    int copies = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        copies += e.path().filename().string().starts_with("caldav.json.unreadable-");
    EXPECT_EQ(copies, 1);
}

TEST(SyncRecord, AnotherAccountOrListStartsAfreshTheSameOneKeepsWhatWasAgreed) {
    const SyncRecord old = [] {
        SyncRecord r = sample();
        // The sample has no pin; without one here, keeping and clearing it would look the same.
        r.pinned_certificate = std::string(64, 'a');
        return r;
    }();
    struct Case {
        const char* what;
        std::string user, collection;
        bool kept;
    } cases[] = {
        {"the same list", "ana", old.collection, true},
        {"another list", "ana", "https://cloud.example.com/dav/ana/casa/", false},
        {"another user", "luis", old.collection, false},
    };
    // The server differs from the old one in every case, even the kept one: only the user and the
    // collection decide.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SyncRecord r =
            with_account(old, "https://cloud.example.com/dav", c.user, c.collection, "Nueva");
        EXPECT_EQ(r.server, "https://cloud.example.com/dav");
        EXPECT_EQ(r.user, c.user);
        EXPECT_EQ(r.collection, c.collection);
        EXPECT_EQ(r.collection_name, "Nueva");
        EXPECT_EQ(r.tasks.size(), c.kept ? 2u : 0u);
        EXPECT_EQ(r.by_id.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(r.sync_token, c.kept ? old.sync_token : "");
        EXPECT_EQ(r.interval_minutes, c.kept ? 15 : DEFAULT_SYNC_MINUTES);
        EXPECT_EQ(r.pinned_certificate, c.kept ? old.pinned_certificate : "");
        EXPECT_EQ(r.last_sync.has_value(), c.kept);
    }
    EXPECT_TRUE(
        with_account(std::nullopt, "https://a.example", "ana", "https://a.example/t/", "T").tasks.empty());
}

TEST(SyncRecord, FingerprintsAreReadInTheFormsPeopleCopy) {
    const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::string colons;
    // 64 digits make 32 pairs and 31 colons, 95 characters.
    for (std::size_t i = 0; i < hex.size(); i += 2)
        colons += (i ? ":" : "") + hex.substr(i, 2);
    for (char& ch : colons)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // An empty result means refused. The cut at 47 falls after 16 pairs and 15 colons (32 + 15),
    // so the inner space lands just before a colon.
    struct Case {
        std::string text, expected;
    } cases[] = {
        {hex, hex},
        {colons, hex},
        {" " + colons.substr(0, 47) + " " + colons.substr(47) + "\t", hex},
        {hex.substr(2), ""},       // too short
        {hex + "00", ""},          // too long
        {"g" + hex.substr(1), ""}, // not hex
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalised_fingerprint(c.text), c.expected) << c.text;
}

} // namespace
} // namespace wobblet
