// The pet's CalDAV sync against a real radicale: the settings' section keeping the account,
// the password out of every file, the one certificate trusted by hand; and when syncs run:
// at start, SYNC_AFTER_CHANGE_MS after a change, at the interval, with backoff after a
// failure, never two at once, each notice said once.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include "app/cli/cli.h"
#include "app/controller/sync_fixture.h"
#include "platform/secrets.h"
#include "support/modal.h"
#include "ui/reminders_panel.h"
#include "ui/settings_dialog.h"

namespace wobblet {
namespace {

using test::fire;
using test::PasswordPrompts;
using test::Server;
using test::SyncFixture;

// Each test runs a SlimeApp against a local CalDAV server and judges it by signal counts, timer
// state, the files in the temporary folder and what the pet says. SyncSetup and SyncTrust bring
// the account in through the settings dialog; SyncTimes starts with one in place and then fires
// the app's two sync timers by hand. A QSignalSpy counts only what is emitted after it is built,
// so it has to exist before the sync it watches gets going, and `ended` has to be awaited before
// the result, the record or the server's content means anything.
constexpr const char* ONE_REMINDER =
    R"([{"id": "r1", "text": "Llamar a Ana", "due": "2026-12-16T09:00:00"}])";
// The first SyncSetup test expects this once after setting the account up without a store, and not
// at all with one.
const QString NO_STORE = QStringLiteral(
    "No hay almacén de contraseñas: recuerdo la tuya solo hasta que me cierres, y te la pediré la "
    "próxima vez");

// The section filled in as a user does: server, user, password, "Probar"; then the list
// found, or "Crear «Wobblet»" when there is none.
void fill_in(SettingsDialog& d, const QUrl& server, const QString& password) {
    d.sync_server->setText(server.toString());
    d.sync_user->setText(QLatin1String(Server::USER));
    d.sync_password->setText(password);
    d.sync_probe->click();
    // The wait relies on the click disabling the button until the answer is in; only then do the
    // status and the list belong to this probe. A failed ASSERT leaves this function alone, so the
    // caller goes on to its own checks.
    ASSERT_TRUE(synctest::run_until([&] { return d.sync_probe->isEnabled(); })) << "no answer to «Probar»";
}

// Works only on an account that has no task list yet, which the exact status text asserts first.
// It leaves the new list selected, so the caller can accept the dialog straight away.
void create_list(SettingsDialog& d) {
    ASSERT_EQ(d.sync_status->text(), "La cuenta no tiene listas de tareas; puedo crear «Wobblet».");
    ASSERT_TRUE(d.sync_create->isEnabled());
    d.sync_create->click();
    // The list is made on the server and reaches the combo box later, so the count is what tells
    // that the request has ended.
    ASSERT_TRUE(synctest::run_until([&] { return d.sync_list->count() == 1; }))
        << d.sync_status->text().toStdString();
    EXPECT_EQ(d.sync_list->currentText(), "Wobblet");
}

// -- the settings' section, with a real Secret Service and with none

class SyncSetup : public SyncFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter only decides whether to skip: a "Keyring" run without a Secret Service is left
    // out, because GTEST_SKIP returns from SetUp() and gtest then passes over the body. The bodies
    // themselves branch on keyring_, not on the parameter.
    void SetUp() override {
        SyncFixture::SetUp();
        if (std::string(GetParam()) == "Keyring" && !keyring_)
            GTEST_SKIP() << "needs a Secret Service: run through tests/support/with_keyring.sh";
        ASSERT_TRUE(server_.running());
    }

    // The account set up through the dialog, the list made there, and the first sync's end.
    void set_up_through_dialog(SlimeApp& app, int interval = 7) {
        // The handler is handed to when_modal before open_settings(), since the dialog is worked
        // from inside that call. The tests read files right after open_settings() and so count on
        // it returning once the dialog has closed.
        QSignalSpy finished(&app, &SlimeApp::sync_finished);
        when_modal<SettingsDialog>([&](SettingsDialog& d) {
            EXPECT_FALSE(d.sync_box->isHidden());
            fill_in(d, server_.url(), password());
            create_list(d);
            // The combo box shows the list's name and carries its address as data; the address is
            // kept to be compared with the record's collection.
            list_ = QUrl(d.sync_list->currentData().toString());
            d.sync_interval->setValue(interval);
            d.accept();
            EXPECT_EQ(d.result(), QDialog::Accepted) << d.sync_status->text().toStdString();
        });
        app.open_settings();
        ASSERT_TRUE(ended(finished));
        EXPECT_TRUE(last_ok(finished)) << app.sync_state().toStdString();
    }

    // Built with the fixture object, before SetUp(), which therefore only has to ask whether it
    // came up.
    Server server_{Server::Radicale};
    // Empty until set_up_through_dialog() has run.
    QUrl list_;
};

// Two runs over one folder. The first checks where each part of the account ended up; the second
// is a new SlimeApp that knows only what caldav.json and the store kept, so its password prompts
// show whether the password outlived the first.
TEST_P(SyncSetup, TheSectionKeepsTheAccountInCaldavJsonAndThePasswordInTheStoreOnly) {
    SlimeApp& app = start_with(ONE_REMINDER);
    EXPECT_FALSE(menu_entries().contains("Sincronizar ahora"));
    set_up_through_dialog(app);

    const auto r = record();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->server, server_.url().toString().toStdString());
    EXPECT_EQ(r->user, Server::USER);
    EXPECT_EQ(r->collection, list_.toString().toStdString());
    EXPECT_EQ(r->collection_name, "Wobblet");
    EXPECT_EQ(r->interval_minutes, 7);
    // Nothing was trusted by hand here, so nothing is pinned; SyncTrust covers the other case.
    EXPECT_TRUE(r->pinned_certificate.empty());
    EXPECT_TRUE(r->last_sync);
    EXPECT_FALSE(in_any_file(password())) << "the password is in no file of the data folder";
    EXPECT_TRUE(theirs(server_).contains("Llamar a Ana")) << "the first sync sent the reminder";
    ASSERT_NE(app.sync_timer(), nullptr);
    EXPECT_TRUE(app.sync_timer()->isActive());
    // The timer counts in milliseconds: the 7 minutes chosen in the dialog become 420000.
    EXPECT_EQ(app.sync_timer()->interval(), 7 * 60000);
    EXPECT_TRUE(menu_entries().contains("Sincronizar ahora"));
    EXPECT_EQ(said(NO_STORE), keyring_ ? 0 : 1);

    // The next run: the store still has it; without one, the pet asks once.
    app_.reset();
    // Has to be in place before start(), because without a store it is the start-up sync that
    // asks.
    PasswordPrompts prompts(password());
    SlimeApp& again = make();
    QSignalSpy finished(&again, &SlimeApp::sync_finished);
    again.start();
    ASSERT_TRUE(ended(finished));
    EXPECT_TRUE(last_ok(finished)) << again.sync_state().toStdString();
    // A second sync in the same run shows that a typed password stays in memory: `asked` is still
    // 1 after both.
    again.sync_now();
    // The number is the total since the spy was built, not how many more syncs to wait for.
    ASSERT_TRUE(ended(finished, 2));
    EXPECT_EQ(prompts.asked, keyring_ ? 0 : 1);
    if (!keyring_) {
        EXPECT_TRUE(
            prompts.texts.value(0).contains("no hay almacén de contraseñas: la recuerdo solo hasta que "
                                            "cierre el slime"));
    }
}

TEST_P(SyncSetup, DesactivarForgetsTheAccountAndItsPasswordAndLeavesTheReminders) {
    SlimeApp& app = start_with(ONE_REMINDER);
    set_up_through_dialog(app);
    // Taken after the first sync, so the comparison below is with whatever that sync left in the
    // file.
    const std::string reminders = slurp(dir_.path() / "reminders.json");
    const QString key = secrets::key_for(user(), server_.url().toString());
    QString kept;
    // Read before disabling, so that Missing further down means the password was removed and not
    // that it had never been stored.
    EXPECT_EQ(secrets::read_now(key, kept), keyring_ ? secrets::Status::Ok : secrets::Status::Unavailable);

    when_modal<SettingsDialog>([&](SettingsDialog& d) {
        d.sync_disable->click();
        d.accept();
    });
    app.open_settings();
    EXPECT_FALSE(fs::exists(dir_.path() / "caldav.json"));
    EXPECT_EQ(slurp(dir_.path() / "reminders.json"), reminders);
    ASSERT_EQ(app.store->items.size(), 1u);
    EXPECT_FALSE(app.sync_timer()->isActive());
    EXPECT_TRUE(app.sync_state().isEmpty());
    EXPECT_FALSE(menu_entries().contains("Sincronizar ahora"));
    if (keyring_) {
        EXPECT_EQ(secrets::read_now(key, kept), secrets::Status::Missing) << "the stored password went too";
    }

    // Nothing is kept in memory either: the same account needs its password again.
    when_modal<SettingsDialog>([&](SettingsDialog& d) {
        EXPECT_TRUE(d.sync_server->text().isEmpty());
        // Same server and user as before but no password: a copy still held in memory would let
        // this probe go ahead instead of reporting the missing one.
        fill_in(d, server_.url(), QString());
        EXPECT_EQ(d.sync_status->text(), "Falta la contraseña.");
        d.reject();
    });
    app.open_settings();
}

INSTANTIATE_TEST_SUITE_P(Store, SyncSetup, ::testing::Values("NoStore", "Keyring"),
                         [](const auto& info) { return std::string(info.param); });

// -- a certificate the system does not trust

class SyncTrust : public SyncFixture {};

// The first certificate is refused, trusted in the dialog and pinned; then the same server returns
// with the second. The pin has to hold for one fingerprint only, so that change must fail the sync
// and leave the record as it was.
TEST_F(SyncTrust, ARefusedCertificateIsTrustedByHandAndOnlyThatOneStaysTrusted) {
    const auto first = synctest::make_certificate(dir_.path(), QStringLiteral("primero"));
    const auto second = synctest::make_certificate(dir_.path(), QStringLiteral("segundo"));
    // A SHA-256 has 32 bytes: 64 hex digits and 31 separators make 95 characters.
    ASSERT_EQ(first.fingerprint.size(), 95) << first.fingerprint.toStdString();
    // With equal fingerprints the second half of the test would prove nothing.
    ASSERT_NE(first.fingerprint, second.fingerprint);
    Server server(Server::Radicale, first);
    ASSERT_TRUE(server.running());
    ASSERT_EQ(server.url().scheme(), "https");

    SlimeApp& app = start_with(ONE_REMINDER);
    QSignalSpy finished(&app, &SlimeApp::sync_finished);
    when_modal<SettingsDialog>([&](SettingsDialog& d) {
        fill_in(d, server.url(), password());
        EXPECT_EQ(
            d.sync_status->text(),
            QStringLiteral("No puedo conectar con 127.0.0.1: su certificado no es de confianza (SHA-256 %1)")
                .arg(first.fingerprint));
        // No list is offered while the certificate is refused, which is what makes the accept()
        // below fail.
        EXPECT_EQ(d.sync_list->count(), 0);
        // Accepting without a list is refused: nothing is trusted behind the user's back.
        d.accept();
        EXPECT_NE(d.result(), QDialog::Accepted);
        ASSERT_FALSE(d.sync_trust->isHidden());
        d.sync_trust->click();
        // Trusting probes again by itself, so the wait is the one fill_in() uses. create_list()
        // then asserts that the answer is now an account without lists.
        ASSERT_TRUE(synctest::run_until([&] { return d.sync_probe->isEnabled(); }));
        create_list(d);
        d.accept();
    });
    app.open_settings();
    ASSERT_TRUE(ended(finished));
    EXPECT_TRUE(last_ok(finished)) << app.sync_state().toStdString();
    // Guards the dereference on the next line, which is undefined for an empty optional.
    ASSERT_TRUE(record());
    // The record holds the normalised form while the dialog shows the 95-character one, so the
    // expected value goes through the same function.
    EXPECT_EQ(record()->pinned_certificate, normalised_fingerprint(first.fingerprint.toStdString()));

    // The server comes back with another certificate: refused, with its own fingerprint.
    server.stop();
    // Swapped while the server is down; the address stays the same, so only the certificate
    // differs for the app.
    server.set_certificate(second);
    server.start();
    ASSERT_TRUE(server.running());
    app.sync_now();
    ASSERT_TRUE(ended(finished, 2));
    EXPECT_FALSE(last_ok(finished));
    const QString refused =
        QStringLiteral(
            "No puedo sincronizar con 127.0.0.1: su certificado no es de confianza (SHA-256 %1). Si es el "
            "de tu servidor, confía en él en Ajustes")
            .arg(second.fingerprint);
    EXPECT_EQ(app.sync_state(), refused);
    EXPECT_EQ(said(refused), 1);
    // A refused sync must not move the pin to the certificate it has just met.
    EXPECT_EQ(record()->pinned_certificate, normalised_fingerprint(first.fingerprint.toStdString()));
}

// -- when syncs run

class SyncTimes : public SyncFixture {
protected:
    // The list and the account have to be there before the app starts, since the start-up sync
    // uses them. The spies are made after start_with() and still catch that sync, as it needs the
    // event loop that `ended` runs. Each test therefore begins with one sync counted and none
    // running.
    void SetUp() override {
        SyncFixture::SetUp();
        ASSERT_TRUE(server_.running());
        list_ = make_list(server_);
        name_list(server_, list_);
        SlimeApp& app = start_with(ONE_REMINDER);
        started_ = std::make_unique<QSignalSpy>(&app, &SlimeApp::sync_started);
        finished_ = std::make_unique<QSignalSpy>(&app, &SlimeApp::sync_finished);
        // At start: the password asked once (no store), then the first sync.
        ASSERT_TRUE(ended(*finished_));
        ASSERT_TRUE(last_ok(*finished_)) << app.sync_state().toStdString();
        ASSERT_EQ(prompts_.asked, 1);
    }
    void TearDown() override {
        // The spies watch app_, so they are released before the base class clears up, in the
        // reverse of SetUp()'s order.
        started_.reset();
        finished_.reset();
        SyncFixture::TearDown();
    }
    // One more sync through `timer`, to its end; whether it went through.
    bool sync_by(QTimer* timer) {
        // Counted before firing, so an earlier sync's end is not taken for this one's. Call it
        // with no sync running: that one would end first and be reported as the timer's.
        const int before = int(finished_->count());
        test::fire(timer);
        EXPECT_TRUE(ended(*finished_, before + 1));
        return last_ok(*finished_);
    }

    // Declared as a member so that it is ready when SetUp() starts the app and the password is
    // asked for.
    PasswordPrompts prompts_{password()};
    Server server_{Server::Radicale};
    QUrl list_;
    std::unique_ptr<QSignalSpy> started_, finished_;
};

// Both requests come before the short timer is fired, so one sync has to carry the two. The counts
// include the sync from SetUp(): 1 before, 2 after the changes, 3 after the interval's own.
TEST_F(SyncTimes, ChangesHereWaitTwoSecondsAndGoInOneSyncTheIntervalFollowsCaldavJson) {
    SlimeApp& app = *app_;
    QTimer* every = app.sync_timer();
    QTimer* soon = app.sync_soon_timer();
    ASSERT_TRUE(every && soon);
    EXPECT_TRUE(every->isActive());
    EXPECT_EQ(every->interval(), 5 * 60000);
    EXPECT_FALSE(soon->isActive());

    app.run_request({"add", "--at", "2026-12-16 10:00", "Comprar pan"});
    EXPECT_TRUE(soon->isActive());
    EXPECT_TRUE(soon->isSingleShot());
    EXPECT_EQ(soon->interval(), SYNC_AFTER_CHANGE_MS);
    app.run_request({"add", "--at", "2026-12-16 11:00", "Comprar leche"});
    EXPECT_TRUE(soon->isActive());
    // Lets pending events run, so that a sync started by the change itself would show in the
    // count.
    test::settle();
    EXPECT_EQ(started_->count(), 1) << "a change does not sync at once";

    ASSERT_TRUE(sync_by(soon));
    EXPECT_EQ(started_->count(), 2) << "both changes went in one sync";
    const QString there = theirs(server_);
    EXPECT_TRUE(there.contains("Comprar pan") && there.contains("Comprar leche")) << there.toStdString();
    EXPECT_FALSE(soon->isActive());

    // A hand edit (or the command line) changes the interval: the timer follows.
    auto r = record();
    r->interval_minutes = 9;
    save_sync_record(dir_.path() / "caldav.json", *r);
    // The app learns of the edit from the file, some time later in the event loop, hence the wait
    // for 540000 ms rather than a direct check.
    EXPECT_TRUE(synctest::run_until([&] { return every->interval() == 9 * 60000; }));
    EXPECT_TRUE(every->isActive());
    ASSERT_TRUE(sync_by(every));
    EXPECT_EQ(started_->count(), 3);
}

TEST_F(SyncTimes, AFailureIsToldOnceRetriedAfterOneTwoFourUpToThirtyMinutesAndItsEndToldOnce) {
    SlimeApp& app = *app_;
    // The panel is opened first because the loop below reads its status line on every pass.
    app.open_reminders();
    const QString failing = QStringLiteral("No puedo sincronizar con 127.0.0.1: no acepta conexiones");
    const QString back = QStringLiteral("Vuelvo a sincronizar con 127.0.0.1 ✅");
    server_.stop();
    app.run_request({"add", "--at", "2026-12-16 10:00", "Comprar pan"}); // waits here meanwhile
    // The change's own sync 2 s later runs on the real clock; this test walks the backoff
    // with the interval timer alone, so on a busy machine that sync must not run between.
    ASSERT_TRUE(app.sync_soon_timer()->isActive());
    app.sync_soon_timer()->stop();
    // The delay doubles from one minute; 16 would become 32 and is held at 30, and the second 30
    // shows that it stays there. Each pass fires the timer by hand, then checks the interval that
    // the failure has set for the next try.
    for (int minutes : {1, 2, 4, 8, 16, 30, 30}) {
        SCOPED_TRACE(minutes);
        EXPECT_FALSE(sync_by(app.sync_timer()));
        EXPECT_EQ(app.sync_timer()->interval(), minutes * 60000);
        EXPECT_TRUE(app.sync_timer()->isActive());
        EXPECT_EQ(said(failing), 1);
        EXPECT_EQ(app.panel()->sync_state->text(), failing);
    }
    // The seeded reminder and the one added while the server was down.
    EXPECT_EQ(app.store->items.size(), 2u) << "nothing lost while the server is away";

    server_.start();
    ASSERT_TRUE(server_.running());
    ASSERT_TRUE(sync_by(app.sync_timer()));
    EXPECT_EQ(said(back), 1);
    // One success drops the backoff and returns to the account's own 5 minutes.
    EXPECT_EQ(app.sync_timer()->interval(), 5 * 60000);
    EXPECT_TRUE(theirs(server_).contains("Comprar pan")) << "the change made meanwhile went";
    ASSERT_TRUE(sync_by(app.sync_timer()));
    EXPECT_EQ(said(back), 1) << "the end of a failure is told once";

    // The panel's line counts the minutes since.
    EXPECT_EQ(app.panel()->sync_state->text(), "Sincronizado hace un momento");
    // The line reads the test's clock, which has stood still so far; three minutes on, the next
    // tick_stats() rewrites it.
    now_ += std::chrono::minutes(3);
    app.tick_stats();
    EXPECT_EQ(app.panel()->sync_state->text(), "Sincronizado hace 3 min");
}

// Three failed syncs: the first while quiet leaves only the status text, the second says what the
// first could not, and the third is silent because the failure has been told by then.
TEST_F(SyncTimes, AFailureWhileThePetMustKeepQuietIsToldOnceItMaySpeak) {
    SlimeApp& app = *app_;
    const QString failing = QStringLiteral("No puedo sincronizar con 127.0.0.1: no acepta conexiones");
    server_.stop();
    app.set_dnd(true);
    EXPECT_FALSE(sync_by(app.sync_timer()));
    EXPECT_EQ(said(failing), 0);
    EXPECT_EQ(app.sync_state(), failing) << "the panel shows it meanwhile";
    app.set_dnd(false);
    EXPECT_FALSE(sync_by(app.sync_timer()));
    EXPECT_EQ(said(failing), 1);
    EXPECT_FALSE(sync_by(app.sync_timer()));
    EXPECT_EQ(said(failing), 1);
}

TEST_F(SyncTimes, NeverTwoSyncsAtOnceAndWhatIsAskedMeanwhileRunsOnceAfter) {
    SlimeApp& app = *app_;
    QStringList order;
    QObject::connect(&app, &SlimeApp::sync_started, [&] { order << "start"; });
    QObject::connect(&app, &SlimeApp::sync_finished, [&](bool) { order << "end"; });
    app.sync_now();
    // sync_now() marks the sync as running before it returns, so the requests below surely arrive
    // during it.
    ASSERT_TRUE(app.syncing());
    EXPECT_EQ(app.sync_state(), "Sincronizando…");
    // Four requests arrive while the first sync runs: two direct ones and one from each timer.
    // They have to melt into a single sync afterwards.
    app.sync_now();
    test::fire(app.sync_timer());
    app.run_request({"add", "--at", "2026-12-16 10:00", "Comprar pan"});
    test::fire(app.sync_soon_timer());
    app.sync_now();
    EXPECT_EQ(order, QStringList{"start"});
    ASSERT_TRUE(synctest::run_until([&] { return order.size() >= 4 && !app.syncing(); }));
    // Time for a third sync to show itself, should the requests have been queued one by one.
    test::settle();
    EXPECT_EQ(order, (QStringList{"start", "end", "start", "end"}));
    EXPECT_TRUE(theirs(server_).contains("Comprar pan"));
}

// The running sync may already have read the list when the question comes, so its result could
// miss a change; the answer has to come from the next one.
TEST_F(SyncTimes, ACommandLineAskingDuringASyncHearsFromTheSyncBegunAfterIt) {
    SlimeApp& app = *app_;
    const int before = int(finished_->count());
    app.sync_now();
    ASSERT_TRUE(app.syncing());
    std::vector<std::string> replies;
    int finished_when_answered = -1;
    app.take_request({"sync"}, [&](const std::string& reply) {
        replies.push_back(reply);
        finished_when_answered = int(finished_->count());
    });
    EXPECT_TRUE(replies.empty());
    ASSERT_TRUE(ended(*finished_, before + 2));
    ASSERT_EQ(replies.size(), 1u);
    // With `before` at 1, the running sync's end makes 2 and the following one's makes 3. The
    // reply is given at 2: after the first has ended, and just before the second's end is counted.
    EXPECT_EQ(finished_when_answered, before + 1) << "not by the sync that ran when it asked";
    auto reply = read_reply(replies[0]);
    ASSERT_TRUE(std::holds_alternative<Reply>(reply));
    EXPECT_EQ(std::get<Reply>(reply), (Reply{0, "Sincronizado: sin cambios\n", {}}));

    // Anything else is answered at once, as before.
    replies.clear();
    // No event loop runs between the request and the check, so the reply must come from within
    // take_request().
    app.take_request({"list"}, [&](const std::string& r) { replies.push_back(r); });
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(std::get<Reply>(read_reply(replies[0])).status, 0);
    EXPECT_FALSE(app.syncing());
}

TEST_F(SyncTimes, AReminderDeletedThereButChangedHereIsPutBackAndThatIsToldOnce) {
    SlimeApp& app = *app_;
    bool ok = false;
    // The server knows r1 as "r1@wobblet". Both sides change before any sync sees either, which
    // makes the conflict.
    synctest::other_device(server_.url(), QStringLiteral("Wobblet"),
                           {QStringLiteral("delete"), QStringLiteral("r1@wobblet")}, &ok);
    ASSERT_TRUE(ok);
    app.store->items[0].text = "Llamar a Ana y a Luis";
    app.store->save();
    const QString notice = QStringLiteral(
        "«Llamar a Ana y a Luis» se borró en el servidor, pero lo habías cambiado aquí: lo dejo");
    ASSERT_TRUE(sync_by(app.sync_timer()));
    EXPECT_EQ(said(notice), 1);
    EXPECT_TRUE(theirs(server_).contains("Llamar a Ana y a Luis"));
    // After the first sync both sides hold the reminder again, so the second finds no conflict to
    // tell.
    ASSERT_TRUE(sync_by(app.sync_timer()));
    EXPECT_EQ(said(notice), 1);
}

} // namespace
} // namespace wobblet
