// The settings dialog's "Sincronizar (CalDAV)" section: what it shows, what it asks of its
// hooks and when, and what OK hands over. The hooks here answer as the controller's do, now
// or later; the controller's own tests run them against real servers.
#include "ui/settings_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "support/env.h"
#include "support/own_autostart.h"

#include "support/temp_dir.h"

namespace wobblet {
namespace {

const QString FINGERPRINT = QStringLiteral(
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89");

// Hooks that record what they are asked and answer when the test says.
struct Hooks {
    // probes and probe_answers grow together, so answer i belongs to form i; that lets a test
    // answer a later probe before an earlier one.
    std::vector<SyncAccountForm> probes;
    std::vector<std::function<void(const SyncProbeResult&)>> probe_answers;
    QStringList created_in;
    std::function<void(const SyncListEntry&, const QString&)> create_answer;
    // Gains one entry for each accept call; an empty optional means OK was pressed with no
    // account.
    std::vector<std::optional<SyncAccountForm>> accepted;
    // Empty lets OK go through; any text keeps the dialog open and is shown as the status.
    QString refusal; // what accept answers

    // The three lambdas capture this, so they work on the live Hooks: a refusal set after make()
    // still takes effect, and dialogs built in turn record into the same vectors. The Hooks object
    // must outlive the dialogs that use it, which holds here because it is a fixture member and
    // the dialogs are locals.
    SyncSetupHooks make(SyncAccountForm current = {}, QString state = {}) {
        SyncSetupHooks h;
        h.current = std::move(current);
        h.state = std::move(state);
        // Stores the callback instead of calling it, which leaves the dialog waiting until the
        // test answers.
        h.probe = [this](const SyncAccountForm& f, std::function<void(const SyncProbeResult&)> done) {
            probes.push_back(f);
            probe_answers.push_back(std::move(done));
        };
        h.create = [this](const SyncAccountForm&, const QString& home,
                          std::function<void(const SyncListEntry&, const QString&)> done) {
            created_in.push_back(home);
            create_answer = std::move(done);
        };
        h.accept = [this](const std::optional<SyncAccountForm>& f) {
            accepted.push_back(f);
            return refusal;
        };
        return h;
    }
};

QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// An account already set up. It carries no password, its list is the second of TWO_LISTS, and its
// 15 minutes differ from the 5 shown without an account, so it cannot be mistaken for a default.
SyncAccountForm in_use() {
    SyncAccountForm f;
    f.server = QStringLiteral("https://cloud.example.com");
    f.user = QStringLiteral("ana");
    f.list_url = QStringLiteral("https://cloud.example.com/dav/ana/tareas/");
    f.list_name = QStringLiteral("Tareas");
    f.interval_minutes = 15;
    return f;
}

// Holds the lists, the home address, the error and the certificate fingerprint, in that order.
// Casa comes first so that falling back to the first entry can be told apart from keeping Tareas,
// the list in use.
const SyncProbeResult TWO_LISTS{
    {{QStringLiteral("https://cloud.example.com/dav/ana/casa/"), QStringLiteral("Casa")},
     {QStringLiteral("https://cloud.example.com/dav/ana/tareas/"), QStringLiteral("Tareas")}},
    QStringLiteral("https://cloud.example.com/dav/ana/"),
    {},
    {}};

class SyncSection : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::put("WOBBLET_DATA_DIR", wobblet::path_text(dir.path() / "data"));
        testenv::put("XDG_CONFIG_HOME", wobblet::path_text(dir.path() / "config"));
    }
    void TearDown() override {
        testenv::put("WOBBLET_DATA_DIR", std::nullopt);
        testenv::put("XDG_CONFIG_HOME", std::nullopt);
    }
    // Uses key events because typing emits QLineEdit::textEdited, which setText() does not. The
    // text arrives one character at a time after the clear, so the dialog sees the partial values
    // too.
    void type(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
    }
    // Declared before autostart, whose initialiser calls dir.path(): members are built in
    // declaration order and destroyed in reverse, so the folder also outlasts it.
    TempDir dir;
    // OK switches start with the system too: this test's own entry, never the user's.
    OwnAutostart autostart{dir.path() / "config"};
    Settings settings;
    Hooks hooks;
};

TEST_F(SyncSection, HiddenUntilTheControllerOffersItThenShowsTheAccountInUse) {
    SettingsDialog d(settings, {});
    // Asks isHidden() and not isVisible(), because the dialog is never shown and isVisible() would
    // be false whatever the section did.
    EXPECT_TRUE(d.sync_box->isHidden());
    d.set_sync_hooks(hooks.make(in_use(), QStringLiteral("Sincronizado hace 3 min")));
    EXPECT_FALSE(d.sync_box->isHidden());
    EXPECT_EQ(d.sync_box->title(), "Sincronizar (CalDAV)");
    EXPECT_EQ(d.sync_server->text(), "https://cloud.example.com");
    EXPECT_EQ(d.sync_user->text(), "ana");
    EXPECT_TRUE(d.sync_password->text().isEmpty());
    EXPECT_EQ(d.sync_password->echoMode(), QLineEdit::Password);
    // No probe has run yet; this single entry comes from the current account.
    EXPECT_EQ(items(d.sync_list), QStringList{"Tareas"});
    EXPECT_EQ(d.sync_interval->value(), 15);
    EXPECT_EQ(d.sync_interval->minimum(), 1);
    EXPECT_EQ(d.sync_status->text(), "Sincronizado hace 3 min");
    EXPECT_EQ(d.sync_probe->text(), "Probar");
    EXPECT_EQ(d.sync_create->text(), "Crear «Wobblet»");
    EXPECT_EQ(d.sync_disable->text(), "Desactivar");
    EXPECT_TRUE(d.sync_disable->isEnabled());
    EXPECT_FALSE(d.sync_create->isEnabled()) << "nowhere to make a list before a probe";
    EXPECT_TRUE(d.sync_trust->isHidden());
    // None of the section's buttons is the one Enter presses.
    for (QPushButton* b : {d.sync_probe, d.sync_create, d.sync_disable, d.sync_trust})
        EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();

    // Without an account: empty, five minutes, nothing to switch off.
    SettingsDialog fresh(settings, {});
    fresh.set_sync_hooks(hooks.make());
    EXPECT_TRUE(fresh.sync_server->text().isEmpty());
    EXPECT_EQ(fresh.sync_interval->value(), 5);
    EXPECT_EQ(fresh.sync_list->count(), 0);
    EXPECT_FALSE(fresh.sync_disable->isEnabled());
    EXPECT_FALSE(fresh.sync_form()) << "nothing set up is no account";
}

TEST_F(SyncSection, AStoredPasswordIsSaidInWordsThatFitItsField) {
    SettingsDialog d(settings, {});
    d.set_sync_hooks(hooks.make(in_use()));
    d.show();
    QLineEdit* field = d.sync_password;
    EXPECT_EQ(field->placeholderText(), "Guardada");
    EXPECT_EQ(field->toolTip(), "Guardada; escríbela solo para cambiarla");
    // The placeholder is drawn within the text's own margins; one cut short says nothing. A
    // test screen smaller than the dialog (wine's minimal one) squeezes every field.
    if (d.width() >= d.sizeHint().width()) {
        // The room is the contents width less a frame on both sides and 4 more pixels: 120 wide
        // with a frame of 2 leaves 120 - 4 - 4 = 112 for the placeholder.
        const int room =
            field->contentsRect().width() - 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->placeholderText()), room);
    }

    SettingsDialog fresh(settings, {});
    fresh.set_sync_hooks(hooks.make());
    EXPECT_TRUE(fresh.sync_password->placeholderText().isEmpty());
    EXPECT_TRUE(fresh.sync_password->toolTip().isEmpty());
}

TEST_F(SyncSection, ProbarAsksWithWhatIsTypedAndShowsTheListsOrTheError) {
    SettingsDialog d(settings, {});
    d.set_sync_hooks(hooks.make());
    type(d.sync_server, QStringLiteral("https://cloud.example.com"));
    type(d.sync_user, QStringLiteral("ana"));
    type(d.sync_password, QStringLiteral("secreta"));
    d.sync_probe->click();
    ASSERT_EQ(hooks.probes.size(), 1u);
    EXPECT_EQ(hooks.probes[0].server, "https://cloud.example.com");
    EXPECT_EQ(hooks.probes[0].user, "ana");
    EXPECT_EQ(hooks.probes[0].password, "secreta");
    EXPECT_FALSE(d.sync_probe->isEnabled()) << "one probe at a time";
    EXPECT_EQ(d.sync_status->text(), "Buscando las listas de tareas…");

    // The cases run in order on one dialog, so the lists shown by the first must be gone after the
    // second. can_create goes with the home address, not the lists: "none yet" has a home but no
    // lists and is true, "refused" has neither and is false.
    struct Case {
        const char* what;
        SyncProbeResult result;
        QStringList lists;
        const char* status;
        bool can_create;
    } cases[] = {
        {"two lists", TWO_LISTS, {"Casa", "Tareas"}, "Conectado: 2 listas de tareas.", true},
        {"none yet",
         {{}, QStringLiteral("https://cloud.example.com/dav/ana/"), {}, {}},
         {},
         "La cuenta no tiene listas de tareas; puedo crear «Wobblet».",
         true},
        {"refused",
         {{},
          {},
          QStringLiteral("No puedo conectar con cloud.example.com: no acepta el usuario o la contraseña"),
          {}},
         {},
         "No puedo conectar con cloud.example.com: no acepta el usuario o la contraseña",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case answers the probe started above; the later ones need a click of their own
        // to get a fresh callback.
        if (&c != &cases[0])
            d.sync_probe->click();
        hooks.probe_answers.back()(c.result);
        EXPECT_EQ(items(d.sync_list), c.lists);
        EXPECT_EQ(d.sync_status->text(), QString::fromUtf8(c.status));
        EXPECT_EQ(d.sync_create->isEnabled(), c.can_create);
        EXPECT_TRUE(d.sync_probe->isEnabled());
        EXPECT_TRUE(d.sync_trust->isHidden());
    }
}

TEST_F(SyncSection, AnAnswerForAnOlderProbeOrAClosedDialogIsDropped) {
    // An optional, so that the test can destroy the dialog while a probe is still waiting.
    std::optional<SettingsDialog> d;
    d.emplace(settings, QStringList{});
    d->set_sync_hooks(hooks.make(in_use()));
    d->sync_probe->click();
    // click() does nothing on a disabled button, so it is enabled by hand to get two probes
    // outstanding at once.
    d->sync_probe->setEnabled(true);
    d->sync_probe->click();
    ASSERT_EQ(hooks.probe_answers.size(), 2u);
    // The newer probe is answered first and the older one after it, so a dialog that showed the
    // last answer to arrive would say "tarde" and lose its lists.
    hooks.probe_answers[1](TWO_LISTS);
    hooks.probe_answers[0]({{}, {}, QStringLiteral("tarde"), {}});
    EXPECT_EQ(items(d->sync_list), (QStringList{"Casa", "Tareas"}));
    EXPECT_EQ(d->sync_list->currentText(), "Tareas") << "the list in use stays chosen";
    EXPECT_NE(d->sync_status->text(), "tarde");

    d->sync_probe->click();
    // Destroys the dialog with the third probe unanswered; the callback lives on in hooks and is
    // called after its target is gone.
    d.reset();
    hooks.probe_answers.back()(TWO_LISTS); // nothing left to show it in, and no crash
}

TEST_F(SyncSection, AnUntrustedCertificateCanBeTrustedExplicitlyAndOnlyThatOne) {
    SettingsDialog d(settings, {});
    d.set_sync_hooks(hooks.make());
    type(d.sync_server, QStringLiteral("https://casa.example"));
    type(d.sync_user, QStringLiteral("ana"));
    type(d.sync_password, QStringLiteral("secreta"));
    d.sync_probe->click();
    const QString error =
        QStringLiteral("No puedo conectar con casa.example: su certificado no es de confianza "
                       "(SHA-256 %1)")
            .arg(FINGERPRINT);
    // The fingerprint travels in its own field beside the error, and that field is what brings up
    // the trust button: a failure with an error but no fingerprint leaves the button hidden.
    hooks.probe_answers.back()({{}, {}, error, FINGERPRINT});
    EXPECT_EQ(d.sync_status->text(), error) << "the Spanish error with the fingerprint";
    EXPECT_FALSE(d.sync_trust->isHidden());
    EXPECT_EQ(d.sync_trust->text(), "Confiar en este certificado");
    EXPECT_TRUE(d.sync_trust->toolTip().contains(FINGERPRINT));
    EXPECT_TRUE(hooks.probes.back().pinned_certificate.isEmpty())
        << "nothing trusted before the user says so";

    d.sync_trust->click();
    ASSERT_EQ(hooks.probes.size(), 2u) << "trusting probes again";
    EXPECT_EQ(hooks.probes.back().pinned_certificate, FINGERPRINT);
    hooks.probe_answers.back()(TWO_LISTS);
    EXPECT_TRUE(d.sync_trust->isHidden());

    d.accept();
    ASSERT_EQ(hooks.accepted.size(), 1u);
    ASSERT_TRUE(hooks.accepted[0]);
    EXPECT_EQ(hooks.accepted[0]->pinned_certificate, FINGERPRINT);
    // No list was in use, so the choice falls on the first entry, Casa.
    EXPECT_EQ(hooks.accepted[0]->list_url, "https://cloud.example.com/dav/ana/casa/");

    // Another server: the trust was for that certificate of that server only.
    SettingsDialog again(settings, {});
    // hooks.probes still holds the two forms sent by the first dialog, so back() picks out the one
    // this dialog sends.
    again.set_sync_hooks(hooks.make());
    type(again.sync_server, QStringLiteral("https://otro.example"));
    again.sync_probe->click();
    EXPECT_TRUE(hooks.probes.back().pinned_certificate.isEmpty());
}

TEST_F(SyncSection, CrearMakesTheListWhereTheProbeFoundTheHomeAndChoosesIt) {
    SettingsDialog d(settings, {});
    d.set_sync_hooks(hooks.make());
    type(d.sync_server, QStringLiteral("https://cloud.example.com"));
    type(d.sync_user, QStringLiteral("ana"));
    type(d.sync_password, QStringLiteral("secreta"));
    d.sync_probe->click();
    hooks.probe_answers.back()(TWO_LISTS);
    d.sync_create->click();
    // The dialog passes on the home address from the probe's answer, not the server address that
    // was typed.
    ASSERT_EQ(hooks.created_in, QStringList{"https://cloud.example.com/dav/ana/"});
    EXPECT_FALSE(d.sync_create->isEnabled()) << "one at a time";
    // Text in the second argument means failure: the reason follows a fixed prefix in the status,
    // and the lists already found stay.
    hooks.create_answer({}, QStringLiteral("contestó 403"));
    EXPECT_EQ(d.sync_status->text(), "No pude crear la lista: contestó 403");
    EXPECT_EQ(d.sync_list->count(), 2);

    // Relies on the failure having enabled the button again, since click() on a disabled one does
    // nothing. An empty error then reports success, and the new list is appended and chosen.
    d.sync_create->click();
    hooks.create_answer(
        {QStringLiteral("https://cloud.example.com/dav/ana/nueva/"), QStringLiteral("Wobblet")}, {});
    EXPECT_EQ(items(d.sync_list), (QStringList{"Casa", "Tareas", "Wobblet"}));
    EXPECT_EQ(d.sync_list->currentText(), "Wobblet");
    d.sync_interval->setValue(10);
    d.accept();
    ASSERT_EQ(hooks.accepted.size(), 1u);
    ASSERT_TRUE(hooks.accepted[0]);
    const SyncAccountForm& f = *hooks.accepted[0];
    EXPECT_EQ(f.server, "https://cloud.example.com");
    EXPECT_EQ(f.user, "ana");
    EXPECT_EQ(f.password, "secreta");
    EXPECT_EQ(f.list_url, "https://cloud.example.com/dav/ana/nueva/");
    EXPECT_EQ(f.list_name, "Wobblet");
    EXPECT_EQ(f.interval_minutes, 10);
}

TEST_F(SyncSection, ListsFoundForOneAccountGoWhenTheAccountIsEdited) {
    SettingsDialog d(settings, {});
    d.set_sync_hooks(hooks.make(in_use()));
    d.sync_probe->click();
    hooks.probe_answers.back()(TWO_LISTS);
    ASSERT_EQ(d.sync_list->count(), 2);
    // Lists belong to the account they were found for, so editing the server drops them and
    // disables creating one.
    type(d.sync_server, QStringLiteral("https://otro.example"));
    EXPECT_EQ(d.sync_list->count(), 0);
    EXPECT_FALSE(d.sync_create->isEnabled());
    // Back to the account in use: its list is there again.
    type(d.sync_server, QStringLiteral("https://cloud.example.com"));
    // Only Tareas returns, taken from the account in use; the probed lists, Casa among them, stay
    // dropped.
    EXPECT_EQ(items(d.sync_list), QStringList{"Tareas"});
}

TEST_F(SyncSection, DesactivarHandsOverNoAccountOnOkAndCancelKeepsIt) {
    {
        SettingsDialog d(settings, {});
        d.set_sync_hooks(hooks.make(in_use()));
        // This only clears the form; the accept hook hears of it on OK, which is why reject()
        // below leaves hooks.accepted empty.
        d.sync_disable->click();
        EXPECT_TRUE(d.sync_server->text().isEmpty());
        EXPECT_EQ(d.sync_list->count(), 0);
        EXPECT_FALSE(d.sync_disable->isEnabled());
        EXPECT_TRUE(d.sync_status->text().contains("los recordatorios se quedan como están"));
        d.reject();
    }
    EXPECT_TRUE(hooks.accepted.empty()) << "Cancel forgets nothing";
    SettingsDialog d(settings, {});
    d.set_sync_hooks(hooks.make(in_use()));
    d.sync_disable->click();
    d.accept();
    ASSERT_EQ(hooks.accepted.size(), 1u);
    // The entry exists but holds no account, which is how the dialog asks for syncing to be
    // switched off; without an accept call the vector itself would be empty.
    EXPECT_FALSE(hooks.accepted[0]);
}

TEST_F(SyncSection, WhatTheAccountLacksKeepsTheDialogOpenWithNothingWritten) {
    SettingsDialog d(settings, {});
    d.set_sync_hooks(hooks.make());
    d.show();
    type(d.sync_server, QStringLiteral("https://cloud.example.com"));
    d.scale->setValue(3);
    hooks.refusal = QStringLiteral("Pulsa «Probar» y elige una lista de tareas.");
    // The accept hook is asked before anything is stored, so its refusal leaves settings.json
    // unwritten and the record's scale at 2 although the box shows 3.
    d.accept();
    EXPECT_TRUE(d.isVisible());
    // Rejected is also the result of a dialog that has not finished, so this check counts only
    // together with isVisible().
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(d.sync_status->text(), hooks.refusal);
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "settings.json"));
    EXPECT_EQ(settings.scale, 2) << "the live record is untouched too";

    hooks.refusal.clear();
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(settings.scale, 3);
    // One call for each OK, the refused one included.
    EXPECT_EQ(hooks.accepted.size(), 2u);
}

} // namespace
} // namespace wobblet
