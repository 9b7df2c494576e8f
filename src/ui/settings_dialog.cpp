/*
 * Fills the dialog's controls from the live Settings record when built, and copies them back only
 * when the user accepts, so cancelling leaves the record as it was. The sync section takes another
 * path: it is built hidden, gets its account from set_sync_hooks, and talks to the controller only
 * through the hooks. Probing and creating a list answer through callbacks, which are checked
 * against a probe counter before they touch a control. On OK the account is handed over first,
 * then the settings are written and saved, and start with the system is switched last.
 */
#include "ui/settings_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "core/pet/unlocks.h"
#include "core/reminders/calendar_setting.h"
#include "platform/autostart.h"
#include "ui/file_dialogs.h"
#include "ui/prompts.h"

namespace wobblet {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Parses, shows and writes back the quiet hours, so a stored "07:05" returns as the same text. The
// three uses must share one format.
const QString TIME_FORMAT = QStringLiteral("HH:mm");

// Shows each choice's label and keeps its value as the item's data, which value_of reads back. A
// stored value that is not among the choices selects the first: findData gives -1, and max(0, -1)
// is 0.
template <std::size_t N>
QComboBox* choice_box(QWidget* parent, const std::array<SettingChoice, N>& choices,
                      const std::string& stored) {
    auto* box = new QComboBox(parent);
    for (const auto& c : choices)
        box->addItem(QString::fromUtf8(c.label), QString::fromUtf8(c.value));
    box->setCurrentIndex(std::max(0, box->findData(qs(stored))));
    return box;
}

// The range and decimals come before the value because the box fits the value to them: a stored 60
// shows as 50, and 3.456 as 3.46. Accepting writes back the fitted number.
QDoubleSpinBox* rate_box(QWidget* parent, double stored) {
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(0.0, 50.0);
    box->setSingleStep(0.5);
    box->setDecimals(2);
    box->setValue(stored);
    return box;
}

// Text that does not parse as a time, the empty string included, shows as midnight.
QTimeEdit* time_box(QWidget* parent, const std::string& stored) {
    auto* box = new QTimeEdit(parent);
    box->setDisplayFormat(TIME_FORMAT);
    const QTime t = QTime::fromString(qs(stored), TIME_FORMAT);
    box->setTime(t.isValid() ? t : QTime(0, 0));
    return box;
}

// Returns the stored value, not the label on show. Items added with an empty QString, such as
// "Principal" and "Sin tinte", give an empty string, which the settings read as no particular
// choice.
std::string value_of(const QComboBox* box) {
    return box->currentData().toString().toStdString();
}

} // namespace

SettingsDialog::SettingsDialog(Settings& settings, const QStringList& screens, int level, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Ajustes de Wobblet"));
    setMinimumWidth(400);

    mode = choice_box(this, MODES, settings.mode);

    // Index 0 carries empty data and stands for no named screen. A stored name that is not in
    // `screens` also lands there, since findData gives -1.
    screen = new QComboBox(this);
    screen->addItem(QStringLiteral("Principal"), QString());
    for (const QString& name : screens)
        screen->addItem(name, name);
    screen->setCurrentIndex(
        settings.screen_name.empty() ? 0 : std::max(0, screen->findData(qs(settings.screen_name))));

    scale = new QSpinBox(this);
    scale->setRange(1, 4);
    scale->setValue(std::clamp(settings.scale, 1, 4));

    tint = new QComboBox(this);
    tint->addItem(QStringLiteral("Sin tinte"), QString());
    // The first tint in the table's order above the pet's level, kept for the tooltip below. It
    // points into TINTS itself, so the loop must go by reference, not by copy.
    const unlocks::Unlock* first_locked = nullptr;
    for (const auto& t : unlocks::TINTS) {
        if (t.level <= level)
            tint->addItem(qs(t.name), qs(t.key));
        else if (!first_locked)
            first_locked = &t;
    }
    // Locked tints were never added, so a stored tint above the level is not found and "Sin tinte"
    // is selected.
    tint->setCurrentIndex(settings.tint.empty() ? 0 : std::max(0, tint->findData(qs(settings.tint))));
    // A count of 1 means "Sin tinte" is the only entry, so there is nothing to choose. The tooltip
    // then names the level of the first locked tint.
    if (tint->count() == 1) {
        tint->setEnabled(false);
        if (first_locked)
            tint->setToolTip(QStringLiteral("Se desbloquean en el nivel %1").arg(first_locked->level));
    }

    hud_mode = choice_box(this, HUD_MODES, settings.hud_mode);
    hunger = rate_box(this, settings.hunger_decay_per_hour);
    energy = rate_box(this, settings.energy_decay_per_hour);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Posicion"), mode);
    form->addRow(QStringLiteral("Pantalla"), screen);
    form->addRow(QStringLiteral("Escala del sprite"), scale);
    form->addRow(QStringLiteral("Color"), tint);
    form->addRow(QStringLiteral("HUD"), hud_mode);
    form->addRow(QStringLiteral("Hambre por hora"), hunger);
    form->addRow(QStringLiteral("Energia por hora"), energy);

    wander = new QCheckBox(QStringLiteral("Deambula solo"), this);
    wander->setChecked(settings.wander);
    hide_on_fullscreen = new QCheckBox(QStringLiteral("Esconderse con apps en pantalla completa"), this);
    hide_on_fullscreen->setChecked(settings.hide_on_fullscreen);
    sound = new QCheckBox(QStringLiteral("Sonido"), this);
    sound->setToolTip(QStringLiteral(
        "Suena solo si hay archivos WAV en assets/sounds/\n(levelup, unlock, eat, pet, reminder)"));
    sound->setChecked(settings.sound);
    // The system's entry is the truth; the stored flag only remembers the last choice.
    autostart = new QCheckBox(QString::fromUtf8(AUTOSTART_LABEL), this);
    autostart->setChecked(is_enabled());

    dnd_enabled = new QCheckBox(QStringLiteral("No molestar entre"), this);
    dnd_enabled->setChecked(settings.dnd_enabled);
    dnd_start = time_box(this, settings.dnd_start);
    dnd_end = time_box(this, settings.dnd_end);
    auto* dnd = new QHBoxLayout;
    dnd->addWidget(dnd_enabled);
    dnd->addWidget(dnd_start);
    dnd->addWidget(new QLabel(QStringLiteral("y"), this));
    dnd->addWidget(dnd_end);
    dnd->addStretch(1);

    // An empty path is how the settings say that no calendar is watched, so the check box needs no
    // stored flag of its own.
    const QString watched = QString::fromStdString(calendar_file(settings));
    calendar_enabled = new QCheckBox(QStringLiteral("Calendario (.ics)"), this);
    calendar_enabled->setChecked(!watched.isEmpty());
    calendar_enabled->setToolTip(
        QStringLiteral("Sus eventos se vuelven recordatorios y siguen al archivo cuando cambia"));
    calendar_path = new QLineEdit(watched, this);
    calendar_path->setPlaceholderText(QStringLiteral("Ruta del archivo .ics"));
    calendar_choose = new QPushButton(QStringLiteral("Elegir…"), this);
    // Push buttons in a QDialog are auto-default, so without this Enter could open the file
    // chooser instead of accepting.
    calendar_choose->setAutoDefault(false);
    connect(calendar_choose, &QPushButton::clicked, this, [this] {
        const QString path =
            choose_file_to_open(this, QStringLiteral("Calendario (.ics)"), calendar_path->text(),
                                QStringLiteral("Calendarios (*.ics);;Todos los archivos (*)"));
        // An empty path means that no file was chosen, and leaves both controls alone. Choosing
        // one also ticks the box, since accept drops the path while the box is unticked.
        if (!path.isEmpty()) {
            calendar_path->setText(path);
            calendar_enabled->setChecked(true);
        }
    });
    auto* calendar = new QHBoxLayout;
    calendar->addWidget(calendar_enabled);
    calendar->addWidget(calendar_path, 1);
    calendar->addWidget(calendar_choose);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    // Must run before sync_box is added to the layout below, because it creates that box.
    build_sync_section();
    layout->addLayout(form);
    layout->addWidget(wander);
    layout->addWidget(hide_on_fullscreen);
    layout->addWidget(sound);
    layout->addWidget(autostart);
    layout->addLayout(dnd);
    layout->addLayout(calendar);
    layout->addWidget(sync_box);
    layout->addWidget(buttons);
}

void SettingsDialog::build_sync_section() {
    sync_box = new QGroupBox(QStringLiteral("Sincronizar (CalDAV)"), this);
    sync_server = new QLineEdit(sync_box);
    sync_server->setPlaceholderText(QStringLiteral("https://cloud.example.com"));
    sync_user = new QLineEdit(sync_box);
    sync_password = new QLineEdit(sync_box);
    sync_password->setEchoMode(QLineEdit::Password);
    sync_probe = new QPushButton(QStringLiteral("Probar"), sync_box);
    sync_list = new QComboBox(sync_box);
    // The width follows the minimum contents length, not the longest entry, so a long list name
    // does not widen the dialog.
    sync_list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sync_create = new QPushButton(QStringLiteral("Crear «%1»").arg(QLatin1String(SYNC_LIST_NAME)), sync_box);
    // Stays disabled until a probe reports a home, the place where a new list can be made.
    sync_create->setEnabled(false);
    sync_interval = new QSpinBox(sync_box);
    sync_interval->setRange(1, 24 * 60);
    sync_interval->setValue(5);
    sync_interval->setSuffix(QStringLiteral(" min"));
    sync_disable = new QPushButton(QStringLiteral("Desactivar"), sync_box);
    sync_disable->setEnabled(false);
    sync_status = new QLabel(sync_box);
    // Errors and list names from the hooks end up here. Plain text shows any markup in them
    // literally instead of rendering it.
    sync_status->setTextFormat(Qt::PlainText);
    sync_status->setWordWrap(true);
    sync_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sync_trust = new QPushButton(QStringLiteral("Confiar en este certificado"), sync_box);
    sync_trust->hide();
    // Enter in a field means OK, never one of these.
    for (QPushButton* b : {sync_probe, sync_create, sync_disable, sync_trust})
        b->setAutoDefault(false);

    auto* password_row = new QHBoxLayout;
    password_row->addWidget(sync_password, 1);
    password_row->addWidget(sync_probe);
    auto* list_row = new QHBoxLayout;
    list_row->addWidget(sync_list, 1);
    list_row->addWidget(sync_create);
    auto* interval_row = new QHBoxLayout;
    interval_row->addWidget(sync_interval);
    interval_row->addStretch(1);
    interval_row->addWidget(sync_disable);
    auto* rows = new QFormLayout;
    rows->addRow(QStringLiteral("Servidor"), sync_server);
    rows->addRow(QStringLiteral("Usuario"), sync_user);
    rows->addRow(QStringLiteral("Contraseña"), password_row);
    rows->addRow(QStringLiteral("Lista"), list_row);
    rows->addRow(QStringLiteral("Cada"), interval_row);
    auto* box = new QVBoxLayout(sync_box);
    box->addLayout(rows);
    box->addWidget(sync_status);
    box->addWidget(sync_trust, 0, Qt::AlignLeft);
    sync_box->hide();

    connect(sync_probe, &QPushButton::clicked, this, &SettingsDialog::probe_sync);
    connect(sync_create, &QPushButton::clicked, this, &SettingsDialog::create_sync_list);
    connect(sync_trust, &QPushButton::clicked, this, &SettingsDialog::trust_certificate);
    // Only prepares the change: the flag makes sync_form return nothing, and the account is given
    // up when OK hands that over. Cancelling keeps it.
    connect(sync_disable, &QPushButton::clicked, this, [this] {
        sync_disabling_ = true;
        sync_server->clear();
        sync_user->clear();
        sync_password->clear();
        sync_pin_.clear();
        forget_sync_lists();
        sync_disable->setEnabled(false);
        set_sync_status(QStringLiteral("Al aceptar dejo de sincronizar y olvido la cuenta y su contraseña; "
                                       "los recordatorios se quedan como están."));
    });
    // Lists found for one account say nothing of another.
    const auto account_edited = [this] {
        sync_disabling_ = false;
        const SyncAccountForm& current = sync_.current;
        const bool same = sync_server->text().trimmed() == current.server &&
                          sync_user->text().trimmed() == current.user && !current.list_url.isEmpty();
        // The pin belongs to the server, not the user: changing only the user keeps the account's
        // stored certificate, while another server starts with none.
        sync_pin_ = sync_server->text().trimmed() == current.server ? current.pinned_certificate : QString();
        forget_sync_lists();
        if (same)
            show_sync_lists({{current.list_url, current.list_name}}, current.list_url);
    };
    // textEdited fires for the user's typing but not for setText or clear. With textChanged, the
    // clearing done by "Desactivar" would run account_edited and reset sync_disabling_ at once.
    connect(sync_server, &QLineEdit::textEdited, this, account_edited);
    connect(sync_user, &QLineEdit::textEdited, this, account_edited);
}

// Loads the account in use and resets what an earlier probe or "Desactivar" left behind. It also
// makes the section visible.
void SettingsDialog::set_sync_hooks(SyncSetupHooks hooks) {
    sync_ = std::move(hooks);
    const SyncAccountForm& current = sync_.current;
    sync_server->setText(current.server);
    sync_user->setText(current.user);
    sync_password->clear();
    // An account counts as set up once it has a task list; server and user alone are not enough.
    const bool configured = !current.list_url.isEmpty();
    // A stored password is said in one word that fits the field; the rest in its tooltip.
    sync_password->setPlaceholderText(configured ? QStringLiteral("Guardada") : QString());
    sync_password->setToolTip(configured ? QStringLiteral("Guardada; escríbela solo para cambiarla")
                                         : QString());
    sync_interval->setValue(std::clamp(current.interval_minutes, 1, 24 * 60));
    sync_pin_ = current.pinned_certificate;
    sync_disabling_ = false;
    // Must come before show_sync_lists, since it empties the list box. The stored list then
    // becomes the only entry, so OK can hand the account back without a probe.
    forget_sync_lists();
    if (configured)
        show_sync_lists({{current.list_url, current.list_name}}, current.list_url);
    sync_disable->setEnabled(configured);
    set_sync_status(sync_.state);
    sync_box->show();
}

// Gathers the section for probing, creating and accepting. Server and user are trimmed; the
// password is taken exactly as typed, since spaces may belong to it.
std::optional<SyncAccountForm> SettingsDialog::sync_form() const {
    SyncAccountForm form;
    form.server = sync_server->text().trimmed();
    form.user = sync_user->text().trimmed();
    form.password = sync_password->text();
    form.list_url = sync_list->currentData().toString();
    form.list_name = form.list_url.isEmpty() ? QString() : sync_list->currentText();
    form.interval_minutes = sync_interval->value();
    form.pinned_certificate = sync_pin_;
    // The interval and the pin do not count as content, as the interval always has a value. A
    // partly filled form is still returned, so the accept hook can say what is missing.
    if (sync_disabling_ ||
        (form.server.isEmpty() && form.user.isEmpty() && form.password.isEmpty() && form.list_url.isEmpty()))
        return std::nullopt;
    return form;
}

// An empty text hides the label. The resize waits for the next turn of the event loop, when the
// layout knows the new text, and it only ever grows the height: at 600 with a hint of 640 it
// becomes 640, with a hint of 560 it stays 600.
void SettingsDialog::set_sync_status(const QString& text) {
    sync_status->setText(text);
    sync_status->setVisible(!text.isEmpty());
    // Room for a longer message (a fingerprint) and the trust button, rather than squeezed rows.
    if (isVisible())
        QTimer::singleShot(0, this, [this] { resize(width(), std::max(height(), sizeHint().height())); });
}

// Drops what the last probe brought: lists, home and refused certificate, with the buttons that
// depend on them. The pin is left to the callers, since it can outlive a probe.
void SettingsDialog::forget_sync_lists() {
    sync_list->clear();
    sync_home_.clear();
    sync_refused_.clear();
    sync_create->setEnabled(false);
    sync_trust->hide();
}

// Selects the wanted list, or the first when it is not there. With no lists nothing is selected,
// and sync_form then reports an empty list_url.
void SettingsDialog::show_sync_lists(const std::vector<SyncListEntry>& lists, const QString& wanted_url) {
    sync_list->clear();
    for (const SyncListEntry& l : lists)
        sync_list->addItem(l.name, l.url);
    sync_list->setCurrentIndex(std::max(0, sync_list->findData(wanted_url)));
}

// Asks for the account's task lists with the form as it stands, pin included. It does nothing
// without a hook, or when sync_form has no account to give.
void SettingsDialog::probe_sync() {
    const std::optional<SyncAccountForm> form = sync_form();
    if (!sync_.probe || !form)
        return;
    // Each probe takes the next number and its answer must still match it. If the counter went
    // from 1 to 2 meanwhile, the answer to 1 is dropped.
    const int probe = ++sync_probes_;
    // Read now because the answer refills the box; the user's choice is selected again if it is
    // among the lists found.
    const QString wanted = sync_list->currentData().toString();
    sync_probe->setEnabled(false);
    sync_trust->hide();
    set_sync_status(QStringLiteral("Buscando las listas de tareas…"));
    sync_.probe(*form, [self = QPointer<SettingsDialog>(this), probe, wanted](const SyncProbeResult& r) {
        // The dialog may be gone, or asked again meanwhile.
        if (!self || probe != self->sync_probes_)
            return;
        // These controls are set before the error check because a refused certificate arrives as
        // an error: the early return below must not skip the trust button or leave "Probar"
        // disabled.
        self->sync_probe->setEnabled(true);
        self->sync_home_ = r.home;
        self->sync_create->setEnabled(!r.home.isEmpty());
        self->sync_refused_ = r.fingerprint;
        self->sync_trust->setVisible(!r.fingerprint.isEmpty());
        self->sync_trust->setToolTip(
            r.fingerprint.isEmpty()
                ? QString()
                : QStringLiteral("Solo si es la huella del certificado de tu servidor:\nSHA-256 %1")
                      .arg(r.fingerprint));
        // A failed probe empties the list box, so no list from before stays selected for an
        // account that could not be read.
        if (!r.error.isEmpty()) {
            self->sync_list->clear();
            self->set_sync_status(r.error);
            return;
        }
        self->show_sync_lists(r.lists, wanted);
        if (r.lists.empty())
            self->set_sync_status(QStringLiteral("La cuenta no tiene listas de tareas; puedo crear «%1».")
                                      .arg(QLatin1String(SYNC_LIST_NAME)));
        else if (r.lists.size() == 1)
            self->set_sync_status(QStringLiteral("Conectado: 1 lista de tareas."));
        else
            self->set_sync_status(QStringLiteral("Conectado: %1 listas de tareas.").arg(r.lists.size()));
    });
}

// Makes a new list in the home the last probe found, so it needs a successful look at the account
// first. The button is disabled meanwhile, to keep a second click from asking for a second list.
void SettingsDialog::create_sync_list() {
    const std::optional<SyncAccountForm> form = sync_form();
    if (!sync_.create || !form || sync_home_.isEmpty())
        return;
    sync_create->setEnabled(false);
    set_sync_status(QStringLiteral("Creando «%1»…").arg(QLatin1String(SYNC_LIST_NAME)));
    // Takes the current number without raising it. If "Probar" is pressed while the list is being
    // made, the counter moves on, say from 3 to 4, and this answer is ignored in favour of the
    // probe's.
    const int probe = sync_probes_;
    sync_.create(
        *form, sync_home_,
        [self = QPointer<SettingsDialog>(this), probe](const SyncListEntry& made, const QString& error) {
            if (!self || probe != self->sync_probes_)
                return;
            self->sync_create->setEnabled(true);
            if (!error.isEmpty()) {
                self->set_sync_status(QStringLiteral("No pude crear la lista: %1").arg(error));
                return;
            }
            // The new list is appended, so the last index selects it, and OK will hand it over.
            self->sync_list->addItem(made.name, made.url);
            self->sync_list->setCurrentIndex(self->sync_list->count() - 1);
            self->set_sync_status(QStringLiteral("Creada la lista «%1».").arg(made.name));
        });
}

void SettingsDialog::trust_certificate() {
    if (sync_refused_.isEmpty())
        return;
    // The pin is set before probing because sync_form copies it into the form the probe receives.
    // The refused fingerprint is the very one shown in the button's tooltip.
    sync_pin_ = sync_refused_;
    probe_sync();
}

// Runs in order: account, settings, first save, autostart, second save. When it stops early the
// dialog stays open and the next OK runs it all again, so the accept hook may be called more than
// once.
void SettingsDialog::accept() {
    // The account first: what it lacks keeps the dialog open with nothing written.
    if (sync_.accept) {
        const QString problem = sync_.accept(sync_form());
        if (!problem.isEmpty()) {
            set_sync_status(problem);
            return;
        }
    }
    settings_.mode = value_of(mode);
    settings_.screen_name = value_of(screen);
    settings_.scale = scale->value();
    settings_.tint = value_of(tint);
    settings_.hud_mode = value_of(hud_mode);
    settings_.wander = wander->isChecked();
    settings_.hide_on_fullscreen = hide_on_fullscreen->isChecked();
    settings_.sound = sound->isChecked();
    settings_.dnd_enabled = dnd_enabled->isChecked();
    settings_.dnd_start = dnd_start->time().toString(TIME_FORMAT).toStdString();
    settings_.dnd_end = dnd_end->time().toString(TIME_FORMAT).toStdString();
    settings_.hunger_decay_per_hour = hunger->value();
    settings_.energy_decay_per_hour = energy->value();
    const QString watched = calendar_path->text().trimmed();
    // Unticking the box stores an empty path, which turns the watch off; the typed path is not
    // kept.
    set_calendar_file(settings_, calendar_enabled->isChecked() ? watched.toStdString() : std::string());
    const auto save = [this] {
        // A failed write leaves the previous file whole; the next save tries again.
        try {
            settings_.save();
        } catch (const std::exception&) {
        }
    };
    // Saved before the system is touched, so a failure to switch autostart loses none of the other
    // settings.
    save();

    const bool wanted = autostart->isChecked();
    QString failure;
    try {
        set_enabled(wanted);
    } catch (const AutostartError& e) {
        failure = QStringLiteral("No se pudo cambiar el arranque con el sistema:\n%1")
                      .arg(QString::fromUtf8(e.what()));
    } catch (const std::exception&) {
        // Any other failure's text is a library's, not the user's language.
        failure = QStringLiteral("No se pudo cambiar el arranque con el sistema.");
    }
    if (!failure.isEmpty()) {
        // Everything else is saved and live; only start with the system did not change.
        emit applied();
        prompts::warn(this, QString::fromUtf8(AUTOSTART_LABEL), failure);
        return;
    }
    // Recorded only after set_enabled returned without throwing, so the stored flag never claims a
    // switch that failed. The second save writes it to the file.
    settings_.autostart = wanted;
    save();
    emit applied();
    QDialog::accept();
}

} // namespace wobblet
