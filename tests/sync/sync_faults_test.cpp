// A server that fails, hangs, cuts an answer, or sends the pet elsewhere loses nothing.
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include "sync/dav_xml.h"
#include "sync/discovery.h"
#include "sync/servers.h"
#include "sync/sync_engine.h"

namespace wobblet {
namespace {

using synctest::FaultProxy;
using synctest::Server;

class SyncThroughProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.running());
        store_ = std::make_unique<ReminderStore>(data_.path() / "reminders.json", now());
        dav::Client client(
            network_, {server_.url(), QLatin1String(Server::USER), QString::fromUtf8(Server::PASSWORD), {}});
        dav::Discovery discovery(client);
        bool finished = false;
        QUrl home;
        discovery.find(server_.url(), [&](const auto&, const QUrl& h, const QString&) {
            home = h;
            finished = true;
        });
        ASSERT_TRUE(synctest::run_until([&] { return finished; }));
        finished = false;
        discovery.create(home, QStringLiteral("Wobblet"), [&](const dav::TaskList& l, const QString&) {
            list_ = l.url;
            finished = true;
        });
        ASSERT_TRUE(synctest::run_until([&] { return finished; }));
        ASSERT_FALSE(list_.isEmpty());
        // The pet talks to the proxy; the other device to the server itself.
        QUrl through = list_;
        through.setPort(proxy_.url().port());
        SyncRecord record;
        record.server = proxy_.url().toString().toStdString();
        record.user = Server::USER;
        record.collection = through.toString().toStdString();
        save_sync_record(data_.path() / "caldav.json", record);
    }

    LocalDateTime now() const { return make_datetime(2027, 3, 1, 10, 0); }

    SyncOutcome sync(int timeout_ms = 30000) {
        SyncOptions options;
        options.client.timeout_ms = timeout_ms;
        options.client.max_bytes = 4 * 1024 * 1024;
        SyncEngine engine(
            network_, *store_, data_.path() / "caldav.json", [this] { return now(); },
            [this] { store_->save(); }, options);
        std::optional<SyncOutcome> out;
        EXPECT_TRUE(
            engine.start(QString::fromUtf8(Server::PASSWORD), [&](const SyncOutcome& o) { out = o; }));
        EXPECT_TRUE(synctest::run_until([&] { return out.has_value(); }, 120000));
        return out.value_or(SyncOutcome{});
    }

    // uid -> summary as the other device reads the list.
    std::map<QString, QString> theirs() {
        QByteArray out =
            synctest::other_device(server_.url(), QStringLiteral("Wobblet"), {QStringLiteral("list")});
        std::map<QString, QString> tasks;
        for (const QString& line :
             QString::fromUtf8(out).split(QStringLiteral("{\"uid\": \""), Qt::SkipEmptyParts)) {
            const QString uid = line.section(QLatin1Char('"'), 0, 0);
            if (!uid.startsWith(QLatin1Char('[')))
                tasks[uid] =
                    line.section(QStringLiteral("\"summary\": \""), 1).section(QLatin1Char('"'), 0, 0);
        }
        return tasks;
    }

    TempDir data_;
    QNetworkAccessManager network_;
    Server server_{Server::Radicale};
    FaultProxy proxy_{server_.port()};
    QUrl list_;
    std::unique_ptr<ReminderStore> store_;
};

TEST_F(SyncThroughProxy, AFaultHalfwayLosesNothingAndMakesNoDuplicate) {
    struct Case {
        const char* mode;
        const char* error; // part of the message
    };
    const Case cases[] = {
        {"error500", "el servidor falló (500)"},
        {"hang", "tiempo agotado"},
        {"cut", ""},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        for (int i = 0; i < 4; ++i)
            store_->add(Reminder(std::string(c.mode) + " " + std::to_string(i),
                                 make_datetime(2027, 3, 2, 9, i), now()));
        expected += 4;
        // The listing and two writes go through; then the fault.
        proxy_.set(c.mode, 3);
        SyncOutcome broken = sync(2000);
        EXPECT_FALSE(broken.ok());
        EXPECT_NE(broken.error.indexOf(QString::fromUtf8(c.error)), -1) << broken.error.toStdString();
        EXPECT_EQ(int(store_->items.size()), expected);
        proxy_.set("pass");
        SyncOutcome again = sync();
        ASSERT_TRUE(again.ok()) << again.error.toStdString();
        EXPECT_EQ(int(theirs().size()), expected);
        EXPECT_EQ(int(ReminderStore(store_->path(), now()).items.size()), expected);
    }
}

TEST_F(SyncThroughProxy, HostileAnswersAreRefused) {
    struct Case {
        const char* mode;
        const char* error;
    };
    const Case cases[] = {
        {"redirect_loop", "redirige demasiadas veces"},
        {"huge", "demasiado grande"},
    };
    store_->add(Reminder("Uno", make_datetime(2027, 3, 2, 9, 0), now()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        proxy_.set(c.mode);
        SyncOutcome out = sync();
        EXPECT_NE(out.error.indexOf(QString::fromUtf8(c.error)), -1) << out.error.toStdString();
        EXPECT_EQ(store_->items.size(), 1u);
    }
    // Hrefs pointing at another host are not followed: nothing is fetched from there, and
    // nothing here is taken for gone.
    proxy_.set("pass");
    ASSERT_TRUE(sync().ok());
    proxy_.set("offsite");
    SyncOutcome out = sync();
    EXPECT_EQ(store_->items.size(), 1u);
    EXPECT_EQ(out.removed, 0);
    proxy_.set("pass");
    EXPECT_TRUE(sync().ok());
    EXPECT_EQ(theirs().size(), 1u);
}

TEST(DavAddresses, PlainHttpOnlyToThisMachineAndHrefsStayOnTheOrigin) {
    EXPECT_TRUE(dav::address_problem(QUrl(QStringLiteral("https://cloud.example.com/"))).isEmpty());
    EXPECT_TRUE(dav::address_problem(QUrl(QStringLiteral("http://127.0.0.1:5232/"))).isEmpty());
    EXPECT_TRUE(dav::address_problem(QUrl(QStringLiteral("http://localhost/"))).isEmpty());
    EXPECT_FALSE(dav::address_problem(QUrl(QStringLiteral("http://cloud.example.com/"))).isEmpty());
    EXPECT_FALSE(dav::address_problem(QUrl(QStringLiteral("ftp://cloud.example.com/"))).isEmpty());
    EXPECT_FALSE(
        dav::address_problem(QUrl(QStringLiteral("https://ana:secreto@cloud.example.com/"))).isEmpty());

    const QUrl origin(QStringLiteral("https://cloud.example.com"));
    const QUrl base(QStringLiteral("https://cloud.example.com/dav/ana/"));
    EXPECT_EQ(dav::resolve_href(base, QStringLiteral("tareas/x.ics"), origin).toString(),
              QStringLiteral("https://cloud.example.com/dav/ana/tareas/x.ics"));
    EXPECT_EQ(dav::resolve_href(base, QStringLiteral("/otra/"), origin).path(), QStringLiteral("/otra/"));
    for (const char* away :
         {"https://evil.example.com/x", "http://cloud.example.com/x", "https://cloud.example.com:8443/x",
          "//evil.example.com/x", "https://ana@cloud.example.com/x"})
        EXPECT_TRUE(dav::resolve_href(base, QLatin1String(away), origin).isEmpty()) << away;
}

} // namespace
} // namespace wobblet
