#pragma once
// The controller against a real CalDAV server (radicale on 127.0.0.1): making its task list,
// naming it in caldav.json, answering the password prompt, waiting for syncs. The password is
// kept by a real Secret Service when the test runs inside with_keyring.sh, and by no store
// otherwise (the session bus then points nowhere, so the user's own keyring is never touched).

#include <fstream>
#include <map>

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QTimer>

#include "app/controller/controller_fixture.h"
#include "core/reminders/sync_record.h"
#include "sync/discovery.h"
#include "sync/servers.h"
#include "ui/slime_window.h"

namespace wobblet::test {

using synctest::Server;

// A timer falling due now, as the event loop has it: a single shot is over, a repeating
// timer starts its next round; then its timeout.
inline void fire(QTimer* timer) {
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->isActive()) << "a timer that is not running never falls due";
    if (timer->isSingleShot())
        timer->stop();
    else
        timer->start();
    QMetaObject::invokeMethod(timer, "timeout");
}

// Answers every password prompt that opens while it lives, and counts them.
class PasswordPrompts {
public:
    explicit PasswordPrompts(QString password) : password_(std::move(password)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
                ++asked;
                texts << d->labelText();
                d->setTextValue(password_);
                d->accept();
            }
        });
        poll_.start(10);
    }
    int asked = 0;
    QStringList texts;

private:
    QString password_;
    QTimer poll_;
};

class SyncFixture : public Controller {
protected:
    void SetUp() override {
        Controller::SetUp();
        keyring_ = !qEnvironmentVariableIsEmpty("WOBBLET_TEST_KEYRING");
        if (!keyring_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_.path() / "no-bus").string()).c_str(),
                     1);
        // Every bubble is noted while it shows or waits, so one that has gone by still counts.
        QObject::connect(&observer_, &QTimer::timeout, [this] { observe(); });
        observer_.start(5);
    }
    void TearDown() override {
        observer_.stop();
        Controller::TearDown();
    }

    static QString password() { return QString::fromUtf8(Server::PASSWORD); }
    static QString user() { return QLatin1String(Server::USER); }

    // A new task list on the server, made through the protocol; its URL.
    static QUrl make_list(const Server& server, const QString& name = QStringLiteral("Wobblet")) {
        QNetworkAccessManager network;
        dav::Client client(network, {server.url(), user(), password(), {}});
        dav::Discovery discovery(client);
        bool finished = false;
        QUrl home;
        discovery.find(server.url(), [&](const auto&, const QUrl& h, const QString&) {
            home = h;
            finished = true;
        });
        EXPECT_TRUE(synctest::run_until([&] { return finished; }));
        finished = false;
        QUrl made;
        discovery.create(home, name, [&](const dav::TaskList& l, const QString&) {
            made = l.url;
            finished = true;
        });
        EXPECT_TRUE(synctest::run_until([&] { return finished; }));
        EXPECT_FALSE(made.isEmpty());
        return made;
    }

    // caldav.json naming the list, as a set-up leaves it.
    void name_list(const Server& server, const QUrl& list, int interval_minutes = DEFAULT_SYNC_MINUTES) {
        SyncRecord record;
        record.server = server.url().toString().toStdString();
        record.user = Server::USER;
        record.collection = list.toString().toStdString();
        record.collection_name = "Wobblet";
        record.interval_minutes = interval_minutes;
        save_sync_record(dir_.path() / "caldav.json", record);
    }

    std::optional<SyncRecord> record() const { return load_sync_record(dir_.path() / "caldav.json", now_); }

    // Waits for `count` syncs in all to have ended since `spy` began; whether they did.
    static bool ended(const QSignalSpy& spy, int count = 1, int ms = 60000) {
        return synctest::run_until([&] { return spy.count() >= count; }, ms);
    }
    static bool last_ok(const QSignalSpy& spy) { return !spy.isEmpty() && spy.last().at(0).toBool(); }

    // How many bubbles of this pet have said exactly this (the queue numbers each one).
    int said(const QString& text) {
        observe();
        int n = 0;
        for (const auto& [seq, t] : seen_)
            n += t == text;
        return n;
    }
    void observe() {
        if (app_.get() != observed_) {
            observed_ = app_.get();
            seen_.clear();
        }
        if (!app_)
            return;
        if (const auto& m = app_->bubbles->active_message())
            seen_[m->seq] = m->text;
        for (const Message& m : app_->bubbles->pending())
            seen_[m.seq] = m.text;
    }

    // The summaries of the tasks the other device reads on the list.
    static QString theirs(const Server& server, const QString& list = QStringLiteral("Wobblet")) {
        return QString::fromUtf8(synctest::other_device(server.url(), list, {QStringLiteral("list")}));
    }

    // Whether any file in the data folder holds these bytes.
    bool in_any_file(const QString& text) const {
        const std::string needle = text.toStdString();
        for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
            if (e.is_regular_file() && slurp(e.path()).find(needle) != std::string::npos)
                return true;
        return false;
    }

    // The entries of the pet's right-click menu.
    QStringList menu_entries() {
        std::unique_ptr<QMenu> menu(app_->window->menu_factory(*app_->window));
        QStringList out;
        for (QAction* a : menu->actions())
            out << a->text();
        return out;
    }

    bool keyring_ = false;
    QTimer observer_;
    const SlimeApp* observed_ = nullptr;
    std::map<std::uint64_t, QString> seen_;
};

} // namespace wobblet::test
