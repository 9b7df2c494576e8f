// One sync at a time, however long one takes, and a sync that keeps its own bookkeeping to
// its end whatever happens to caldav.json meanwhile.
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include "sync/servers.h"
#include "sync/sync_engine.h"

namespace wobblet {
namespace {

const LocalDateTime NOW = make_datetime(2027, 3, 1, 10, 0);

class SyncLock : public ::testing::Test {
protected:
    void SetUp() override {
        // Nothing listens there: each sync ends at its first request.
        SyncRecord r;
        const std::string origin = "http://127.0.0.1:" + std::to_string(synctest::free_port());
        r.server = origin + "/";
        r.user = "ana";
        r.collection = origin + "/ana/tareas/";
        r.collection_name = "Tareas";
        save_sync_record(record_path(), r);
    }
    fs::path record_path() const { return data_.path() / "caldav.json"; }
    std::unique_ptr<SyncEngine> engine() {
        return std::make_unique<SyncEngine>(
            network_, store_, record_path(), [] { return NOW; }, [this] { store_.save(); });
    }

    TempDir data_;
    ReminderStore store_{data_.path() / "reminders.json", NOW};
    QNetworkAccessManager network_;
};

TEST_F(SyncLock, ASyncHoldsItsLockHoweverLongItTakesAndOnlyThenIsTheNextLetIn) {
    auto first = engine();
    auto second = engine();
    std::optional<SyncOutcome> done;
    ASSERT_TRUE(first->start(QStringLiteral("x"), [&](const SyncOutcome& o) { done = o; }));
    // As after a long first sync of many tasks: the lock is older than QLockFile's usual bound.
    const fs::path lock = fs::path(sync_lock_path(record_path()).toStdString());
    ASSERT_TRUE(fs::exists(lock));
    fs::last_write_time(lock, fs::last_write_time(lock) - std::chrono::seconds(90));
    EXPECT_FALSE(second->start(QStringLiteral("x"), [](const SyncOutcome&) {}))
        << "a lock whose holder lives is never stale";
    ASSERT_TRUE(synctest::run_until([&] { return done.has_value(); }));
    EXPECT_FALSE(fs::exists(lock));
    std::optional<SyncOutcome> next;
    EXPECT_TRUE(second->start(QStringLiteral("x"), [&](const SyncOutcome& o) { next = o; }));
    ASSERT_TRUE(synctest::run_until([&] { return next.has_value(); }));
}

TEST_F(SyncLock, CaldavJsonGoneDuringASyncLeavesTheSyncItsOwnRecordToItsEnd) {
    auto sync = engine();
    std::optional<SyncOutcome> done;
    ASSERT_TRUE(sync->start(QStringLiteral("x"), [&](const SyncOutcome& o) { done = o; }));
    fs::remove(record_path());
    // Asked meanwhile (the panel's state line does): still the record the sync works on.
    const SyncRecord* during = sync->record();
    ASSERT_NE(during, nullptr);
    EXPECT_EQ(during->collection_name, "Tareas");
    ASSERT_TRUE(synctest::run_until([&] { return done.has_value(); }));
    EXPECT_FALSE(done->ok());
    EXPECT_EQ(sync->record() != nullptr, fs::exists(record_path())) << "after it, the file again";
}

} // namespace
} // namespace wobblet
