#include "ui/settings_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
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

const QString TIME_FORMAT = QStringLiteral("HH:mm");

template <std::size_t N>
QComboBox* choice_box(QWidget* parent, const std::array<SettingChoice, N>& choices,
                      const std::string& stored) {
    auto* box = new QComboBox(parent);
    for (const auto& c : choices)
        box->addItem(QString::fromUtf8(c.label), QString::fromUtf8(c.value));
    box->setCurrentIndex(std::max(0, box->findData(qs(stored))));
    return box;
}

QDoubleSpinBox* rate_box(QWidget* parent, double stored) {
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(0.0, 50.0);
    box->setSingleStep(0.5);
    box->setDecimals(2);
    box->setValue(stored);
    return box;
}

QTimeEdit* time_box(QWidget* parent, const std::string& stored) {
    auto* box = new QTimeEdit(parent);
    box->setDisplayFormat(TIME_FORMAT);
    const QTime t = QTime::fromString(qs(stored), TIME_FORMAT);
    box->setTime(t.isValid() ? t : QTime(0, 0));
    return box;
}

std::string value_of(const QComboBox* box) {
    return box->currentData().toString().toStdString();
}

} // namespace

SettingsDialog::SettingsDialog(Settings& settings, const QStringList& screens, int level, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Ajustes de Wobblet"));
    setMinimumWidth(400);

    mode = choice_box(this, MODES, settings.mode);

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
    const unlocks::Unlock* first_locked = nullptr;
    for (const auto& t : unlocks::TINTS) {
        if (t.level <= level)
            tint->addItem(qs(t.name), qs(t.key));
        else if (!first_locked)
            first_locked = &t;
    }
    tint->setCurrentIndex(settings.tint.empty() ? 0 : std::max(0, tint->findData(qs(settings.tint))));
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

    const QString watched = QString::fromStdString(calendar_file(settings));
    calendar_enabled = new QCheckBox(QStringLiteral("Calendario (.ics)"), this);
    calendar_enabled->setChecked(!watched.isEmpty());
    calendar_enabled->setToolTip(
        QStringLiteral("Sus eventos se vuelven recordatorios y siguen al archivo cuando cambia"));
    calendar_path = new QLineEdit(watched, this);
    calendar_path->setPlaceholderText(QStringLiteral("Ruta del archivo .ics"));
    calendar_choose = new QPushButton(QStringLiteral("Elegir…"), this);
    calendar_choose->setAutoDefault(false);
    connect(calendar_choose, &QPushButton::clicked, this, [this] {
        const QString path =
            choose_file_to_open(this, QStringLiteral("Calendario (.ics)"), calendar_path->text(),
                                QStringLiteral("Calendarios (*.ics);;Todos los archivos (*)"));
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
    layout->addLayout(form);
    layout->addWidget(wander);
    layout->addWidget(hide_on_fullscreen);
    layout->addWidget(sound);
    layout->addWidget(autostart);
    layout->addLayout(dnd);
    layout->addLayout(calendar);
    layout->addWidget(buttons);
}

void SettingsDialog::accept() {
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
    set_calendar_file(settings_, calendar_enabled->isChecked() ? watched.toStdString() : std::string());
    const auto save = [this] {
        // A failed write leaves the previous file whole; the next save tries again.
        try {
            settings_.save();
        } catch (const std::exception&) {
        }
    };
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
    settings_.autostart = wanted;
    save();
    emit applied();
    QDialog::accept();
}

} // namespace wobblet
