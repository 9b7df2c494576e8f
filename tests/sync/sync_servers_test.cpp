// The sync against real servers (radicale, xandikos) with python3-caldav as the other device.
#include <set>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include "core/reminders/vtodo.h"
#include "sync/discovery.h"
#include "sync/servers.h"
#include "sync/sync_engine.h"

namespace wobblet {
namespace {

using synctest::Server;

const char* LIST = "Wobblet";

class SyncWithServer : public ::testing::TestWithParam<Server::Kind> {
protected:
    void SetUp() override {
        server_ = std::make_unique<Server>(GetParam());
        ASSERT_TRUE(server_->running()) << server_->name();
        store_ = std::make_unique<ReminderStore>(data_.path() / "reminders.json", now());
        ASSERT_TRUE(make_list(server_->url()));
    }

    LocalDateTime now() const { return clock_; }
    fs::path record_path() const { return data_.path() / "caldav.json"; }

    // Finds the account's lists, makes "Wobblet" and keeps it in caldav.json.
    bool make_list(const QUrl& url) {
        dav::Client client(network_,
                           {url, QLatin1String(Server::USER), QString::fromUtf8(Server::PASSWORD), {}});
        dav::Discovery discovery(client);
        bool finished = false;
        QUrl home;
        QString error;
        discovery.find(url, [&](const std::vector<dav::TaskList>&, const QUrl& h, const QString& e) {
            home = h;
            error = e;
            finished = true;
        });
        if (!synctest::run_until([&] { return finished; }) || !error.isEmpty()) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        finished = false;
        dav::TaskList made;
        discovery.create(home, QLatin1String(LIST), [&](const dav::TaskList& l, const QString& e) {
            made = l;
            error = e;
            finished = true;
        });
        if (!synctest::run_until([&] { return finished; }) || !error.isEmpty()) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        // Found again among the lists, with its name.
        finished = false;
        std::vector<dav::TaskList> lists;
        discovery.find(url, [&](const std::vector<dav::TaskList>& l, const QUrl&, const QString&) {
            lists = l;
            finished = true;
        });
        synctest::run_until([&] { return finished; });
        bool found = false;
        for (const auto& l : lists)
            found = found || (l.url == made.url && l.name == QLatin1String(LIST));
        EXPECT_TRUE(found) << made.url.toString().toStdString();
        SyncRecord record;
        record.server = url.toString().toStdString();
        record.user = Server::USER;
        record.collection = made.url.toString().toStdString();
        record.collection_name = LIST;
        save_sync_record(record_path(), record);
        return true;
    }

    SyncOutcome sync(SyncOptions options = {}) {
        SyncEngine engine(
            network_, *store_, record_path(), [this] { return now(); }, [this] { store_->save(); }, options);
        std::optional<SyncOutcome> out;
        EXPECT_TRUE(
            engine.start(QString::fromUtf8(Server::PASSWORD), [&](const SyncOutcome& o) { out = o; }));
        EXPECT_TRUE(synctest::run_until([&] { return out.has_value(); }, 120000));
        if (!out) {
            SyncOutcome unfinished;
            unfinished.error = QStringLiteral("sin terminar");
            return unfinished;
        }
        return *out;
    }

    // The other device's view: uid -> task.
    std::map<std::string, QJsonObject> theirs() {
        bool ok = false;
        const QByteArray out =
            synctest::other_device(server_->url(), QLatin1String(LIST), {QStringLiteral("list")}, &ok);
        EXPECT_TRUE(ok);
        std::map<std::string, QJsonObject> tasks;
        for (const auto& v : QJsonDocument::fromJson(out).array())
            tasks[v.toObject().value(QStringLiteral("uid")).toString().toStdString()] = v.toObject();
        return tasks;
    }

    void other(const QStringList& command) {
        bool ok = false;
        synctest::other_device(server_->url(), QLatin1String(LIST), command, &ok);
        ASSERT_TRUE(ok) << command.join(' ').toStdString();
    }

    Reminder& add_here(const std::string& text) {
        return store_->add(Reminder(text, make_datetime(2027, 3, 2, 9, 0), now()));
    }

    const Reminder* here_by_text(const std::string& text) const {
        for (const Reminder& r : store_->items)
            if (r.text == text)
                return &r;
        return nullptr;
    }

    LocalDateTime clock_ = make_datetime(2027, 3, 1, 10, 0);
    TempDir data_;
    QNetworkAccessManager network_;
    std::unique_ptr<Server> server_;
    std::unique_ptr<ReminderStore> store_;
};

TEST_P(SyncWithServer, TasksGoBothWaysAndASecondSyncFindsNothing) {
    const std::string id = add_here("Comprar pan").id;
    other({QStringLiteral("add"), QStringLiteral("phone-1"), QStringLiteral("Llamar a Ana"),
           QStringLiteral("20270302T110000")});
    SyncOutcome first = sync();
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_EQ(first.received, 1);
    EXPECT_EQ(first.sent, 1);

    const Reminder* phone = here_by_text("Llamar a Ana");
    ASSERT_TRUE(phone);
    EXPECT_EQ(to_iso(phone->due), "2027-03-02T11:00:00");
    EXPECT_EQ(phone->id, reminder_id_for_uid("phone-1"));
    auto tasks = theirs();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[id + "@wobblet"].value(QStringLiteral("summary")).toString(),
              QStringLiteral("Comprar pan"));
    EXPECT_EQ(tasks[id + "@wobblet"].value(QStringLiteral("due")).toString(),
              QStringLiteral("2027-03-02T09:00:00"));

    // The file holds what the store holds.
    ReminderStore reread(store_->path(), now());
    EXPECT_EQ(reread.items.size(), 2u);
    SyncOutcome second = sync();
    ASSERT_TRUE(second.ok()) << second.error.toStdString();
    EXPECT_EQ(second.received + second.sent + second.removed + second.deleted, 0);
    EXPECT_EQ(store_->items.size(), 2u);
}

TEST_P(SyncWithServer, DoneOnThePetIsCompletedThere) {
    other({QStringLiteral("add"), QStringLiteral("phone-1"), QStringLiteral("Regar"),
           QStringLiteral("20270301T090000")});
    ASSERT_TRUE(sync().ok());
    Reminder* r = store_->get(reminder_id_for_uid("phone-1"));
    ASSERT_TRUE(r);
    store_->complete(*r, now());
    SyncOutcome out = sync();
    ASSERT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_EQ(out.sent, 1);
    EXPECT_EQ(theirs()["phone-1"].value(QStringLiteral("status")).toString(), QStringLiteral("COMPLETED"));
}

TEST_P(SyncWithServer, DoneOnThePetMovesAnotherDevicesSeriesOnInsteadOfEndingIt) {
    // A rule none of the pet's repeats holds (the last Sunday of March): kept here as a one-off
    // at its current time.
    other({QStringLiteral("add_series"), QStringLiteral("phone-1"), QStringLiteral("Revisar la caldera"),
           QStringLiteral("20270328T090000"), QStringLiteral("FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=3")});
    ASSERT_TRUE(sync().ok());
    const std::string id = reminder_id_for_uid("phone-1");
    Reminder* r = store_->get(id);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->is_recurring());
    store_->complete(*r, now());
    ASSERT_TRUE(store_->get(id)->is_done());

    SyncOutcome out = sync();
    ASSERT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_EQ(out.sent, 1);
    // The other device still has its series, one time fewer, at its next time.
    QJsonObject t = theirs()["phone-1"];
    EXPECT_NE(t.value(QStringLiteral("status")).toString(), QStringLiteral("COMPLETED"));
    EXPECT_EQ(t.value(QStringLiteral("due")).toString(), QStringLiteral("2028-03-26T09:00:00"));
    const QString rule = t.value(QStringLiteral("rrule")).toString();
    EXPECT_TRUE(rule.contains(QStringLiteral("FREQ=YEARLY")) && rule.contains(QStringLiteral("COUNT=2")))
        << rule.toStdString();
    // And so does the pet, due again then.
    r = store_->get(id);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->is_done());
    EXPECT_EQ(to_iso(r->due), "2028-03-26T09:00:00");
    EXPECT_EQ(ReminderStore(store_->path(), now()).get(id)->due, r->due);
    // Both sides agree: nothing more to do.
    SyncOutcome again = sync();
    ASSERT_TRUE(again.ok()) << again.error.toStdString();
    EXPECT_EQ(again.received + again.sent + again.removed + again.deleted, 0);

    // Its last time done: now the task itself is done there.
    other({QStringLiteral("add_series"), QStringLiteral("phone-2"), QStringLiteral("Última"),
           QStringLiteral("20270328T090000"), QStringLiteral("FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=1")});
    ASSERT_TRUE(sync().ok());
    Reminder* last = store_->get(reminder_id_for_uid("phone-2"));
    ASSERT_TRUE(last);
    store_->complete(*last, now());
    ASSERT_TRUE(sync().ok());
    EXPECT_EQ(theirs()["phone-2"].value(QStringLiteral("status")).toString(), QStringLiteral("COMPLETED"));
}

TEST_P(SyncWithServer, ARenameThereWhileThePetCompletesKeepsBoth) {
    other({QStringLiteral("add"), QStringLiteral("phone-1"), QStringLiteral("Regar"),
           QStringLiteral("20270301T090000"), QStringLiteral("las de la terraza"),
           QStringLiteral("casa,plantas")});
    ASSERT_TRUE(sync().ok());
    other({QStringLiteral("rename"), QStringLiteral("phone-1"), QStringLiteral("Regar las plantas")});
    store_->complete(*store_->get(reminder_id_for_uid("phone-1")), now());
    SyncOutcome out = sync();
    ASSERT_TRUE(out.ok()) << out.error.toStdString();

    const Reminder* r = store_->get(reminder_id_for_uid("phone-1"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "Regar las plantas");
    EXPECT_TRUE(r->is_done());
    QJsonObject t = theirs()["phone-1"];
    EXPECT_EQ(t.value(QStringLiteral("summary")).toString(), QStringLiteral("Regar las plantas"));
    EXPECT_EQ(t.value(QStringLiteral("status")).toString(), QStringLiteral("COMPLETED"));
    // What the other device wrote and the pet does not own is still there.
    EXPECT_EQ(t.value(QStringLiteral("description")).toString(), QStringLiteral("las de la terraza"));
    EXPECT_EQ(t.value(QStringLiteral("categories")).toArray(),
              (QJsonArray{QStringLiteral("casa"), QStringLiteral("plantas")}));
}

TEST_P(SyncWithServer, DeletionsGoBothWays) {
    const std::string mine = add_here("Mío").id;
    other({QStringLiteral("add"), QStringLiteral("phone-1"), QStringLiteral("Suyo"),
           QStringLiteral("20270301T090000")});
    ASSERT_TRUE(sync().ok());
    ASSERT_EQ(theirs().size(), 2u);
    other({QStringLiteral("delete"), QStringLiteral("phone-1")});
    store_->remove(mine);
    SyncOutcome out = sync();
    ASSERT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_EQ(out.deleted, 1);
    EXPECT_EQ(out.removed, 1);
    EXPECT_TRUE(store_->items.empty());
    EXPECT_TRUE(theirs().empty());
}

TEST_P(SyncWithServer, DeletedThereButChangedHereComesBackAndIsTold) {
    other({QStringLiteral("add"), QStringLiteral("phone-1"), QStringLiteral("Pagar"),
           QStringLiteral("20270301T090000")});
    ASSERT_TRUE(sync().ok());
    other({QStringLiteral("delete"), QStringLiteral("phone-1")});
    store_->get(reminder_id_for_uid("phone-1"))->text = "Pagar la luz";
    store_->save();
    SyncOutcome out = sync();
    ASSERT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_EQ(out.restored, QStringList{QStringLiteral("Pagar la luz")});
    auto tasks = theirs();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks.begin()->second.value(QStringLiteral("summary")).toString(),
              QStringLiteral("Pagar la luz"));
    // Told once: the next sync has nothing to say.
    EXPECT_TRUE(sync().restored.isEmpty());
}

TEST_P(SyncWithServer, AnEngineGoneBetweenItsTwoWritesStillWritesTheRecord) {
    other({QStringLiteral("add"), QStringLiteral("phone-1"), QStringLiteral("Llamar a Ana"),
           QStringLiteral("20270302T110000")});
    add_here("Comprar pan");
    bool saved = false;
    SyncOptions large; // every list counts as large: caldav.json waits for a later turn
    large.yield_above = 0;
    auto engine = std::make_unique<SyncEngine>(
        network_, *store_, record_path(), [this] { return now(); },
        [&] {
            store_->save();
            saved = true;
        },
        large);
    ASSERT_TRUE(engine->start(QString::fromUtf8(Server::PASSWORD), [](const SyncOutcome&) {}));
    // The program quits right after reminders.json is written, before caldav.json's turn.
    ASSERT_TRUE(synctest::run_until([&] { return saved; }, 120000));
    engine.reset();
    auto record = load_sync_record(record_path(), now());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->tasks.size(), 2u);
    EXPECT_FALSE(record->sync_token.empty() && GetParam() == Server::Radicale);
    // And the next sync has nothing to do.
    SyncOutcome next = sync();
    ASSERT_TRUE(next.ok()) << next.error.toStdString();
    EXPECT_EQ(next.received + next.sent + next.removed + next.deleted, 0);
}

TEST_P(SyncWithServer, AHandEditReadInDuringASyncLosesNothingOnEitherSide) {
    other({QStringLiteral("add"), QStringLiteral("phone-1"), QStringLiteral("Llamar a Ana"),
           QStringLiteral("20270302T110000")});
    add_here("Comprar pan");
    int saves = 0;
    SyncEngine engine(
        network_, *store_, record_path(), [this] { return now(); },
        [&] {
            if (++saves == 1) {
                // As the pet does when the file changes: someone added a reminder by hand while the
                // sync ran, and the file is read in before the sync writes it.
                ReminderStore edit(store_->path(), now());
                edit.items.push_back(Reminder("A mano", make_datetime(2027, 3, 4, 9, 0), now()));
                edit.save();
                ASSERT_TRUE(store_->load(now()));
            }
            store_->save();
        });
    std::optional<SyncOutcome> out;
    ASSERT_TRUE(engine.start(QString::fromUtf8(Server::PASSWORD), [&](const SyncOutcome& o) { out = o; }));
    ASSERT_TRUE(synctest::run_until([&] { return out.has_value(); }, 120000));
    ASSERT_TRUE(out->ok()) << out->error.toStdString();

    // Whatever comes next, both sides end with all three, each once.
    ASSERT_TRUE(sync().ok());
    ASSERT_TRUE(sync().ok());
    auto tasks = theirs();
    std::multiset<std::string> there, here;
    for (const auto& [uid, t] : tasks)
        there.insert(t.value(QStringLiteral("summary")).toString().toStdString());
    for (const Reminder& r : ReminderStore(store_->path(), now()).items)
        here.insert(r.text);
    const std::multiset<std::string> all{"A mano", "Comprar pan", "Llamar a Ana"};
    EXPECT_EQ(there, all);
    EXPECT_EQ(here, all);
}

TEST_P(SyncWithServer, AReminderRemovedHereDuringASyncTakesOnlyItselfAlong) {
    for (const char* uid : {"phone-1", "phone-2", "phone-3"})
        other({QStringLiteral("add"), QLatin1String(uid), QStringLiteral("Tarea ") + QLatin1String(uid),
               QStringLiteral("20270302T110000"), QStringLiteral("suya")});
    ASSERT_TRUE(sync().ok());
    ASSERT_EQ(store_->items.size(), 3u);
    SyncEngine engine(
        network_, *store_, record_path(), [this] { return now(); }, [this] { store_->save(); });
    std::optional<SyncOutcome> out;
    ASSERT_TRUE(engine.start(QString::fromUtf8(Server::PASSWORD), [&](const SyncOutcome& o) { out = o; }));
    // Removed in the panel while the sync waits for the server: the others move up the list.
    store_->remove(store_->items.front().id);
    ASSERT_TRUE(synctest::run_until([&] { return out.has_value(); }, 120000));
    ASSERT_TRUE(out->ok()) << out->error.toStdString();
    EXPECT_EQ(out->deleted, 1);
    auto tasks = theirs();
    ASSERT_EQ(tasks.size(), 2u);
    for (const auto& [uid, t] : tasks)
        EXPECT_EQ(t.value(QStringLiteral("description")).toString(), QStringLiteral("suya")) << uid;
    EXPECT_EQ(store_->items.size(), 2u);
    SyncOutcome next = sync();
    ASSERT_TRUE(next.ok()) << next.error.toStdString();
    EXPECT_EQ(next.received + next.sent + next.removed + next.deleted, 0);
}

TEST_P(SyncWithServer, TheServerStoppedAndStartedAgainLosesNothing) {
    add_here("Uno");
    ASSERT_TRUE(sync().ok());
    add_here("Dos");
    add_here("Tres");
    server_->stop();
    SyncOptions quick;
    quick.client.timeout_ms = 3000;
    SyncOutcome down = sync(quick);
    EXPECT_FALSE(down.ok());
    EXPECT_EQ(store_->items.size(), 3u);
    server_->start();
    ASSERT_TRUE(server_->running());
    SyncOutcome up = sync();
    ASSERT_TRUE(up.ok()) << up.error.toStdString();
    EXPECT_EQ(up.sent, 2);
    EXPECT_EQ(theirs().size(), 3u);
    EXPECT_EQ(store_->items.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Servers, SyncWithServer, ::testing::Values(Server::Radicale, Server::Xandikos),
                         [](const auto& info) {
                             return info.param == Server::Radicale ? "radicale" : "xandikos";
                         });

} // namespace
} // namespace wobblet
