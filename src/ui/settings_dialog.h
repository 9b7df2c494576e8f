#pragma once
// The settings dialog. It edits the controller's own Settings record (accepting changes the
// live record), saves settings.json and switches start with the system.

#include <array>

#include <QDialog>
#include <QStringList>

#include "core/files/config.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

namespace wobblet {

struct SettingChoice {
    const char* label;
    const char* value;
};

inline constexpr std::array<SettingChoice, 2> MODES = {
    {{"Sobre la barra de tareas", "taskbar"}, {"Libre por el escritorio", "free"}}};
inline constexpr std::array<SettingChoice, 2> HUD_MODES = {
    {{"Siempre visible", "always"}, {"Oculto", "hidden"}}};

// The check box's label: the system's own name where it has one.
#ifdef Q_OS_WIN
inline constexpr const char* AUTOSTART_LABEL = "Arrancar con Windows";
#else
inline constexpr const char* AUTOSTART_LABEL = "Arrancar con el sistema";
#endif

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `settings` is the live record and must outlive the dialog; `screens` are the screens'
    // names; `level` is the pet's level (it decides the tints offered).
    SettingsDialog(Settings& settings, const QStringList& screens, int level = 1, QWidget* parent = nullptr);

    // Writes the controls into the settings, saves, switches start with the system,
    // records it, emits applied and closes. If start with the system cannot be switched,
    // the reason is shown, the rest stays saved and applied, and the dialog stays open.
    void accept() override;

    QComboBox* mode = nullptr;
    QComboBox* screen = nullptr;
    QSpinBox* scale = nullptr;
    QComboBox* tint = nullptr;
    QComboBox* hud_mode = nullptr;
    QDoubleSpinBox* hunger = nullptr;
    QDoubleSpinBox* energy = nullptr;
    QCheckBox* wander = nullptr;
    QCheckBox* hide_on_fullscreen = nullptr;
    QCheckBox* sound = nullptr;
    QCheckBox* autostart = nullptr;
    QCheckBox* dnd_enabled = nullptr;
    QTimeEdit* dnd_start = nullptr;
    QTimeEdit* dnd_end = nullptr;
    // The watched calendar: on with a path, off by default.
    QCheckBox* calendar_enabled = nullptr;
    QLineEdit* calendar_path = nullptr;
    QPushButton* calendar_choose = nullptr;

signals:
    // The user accepted and everything has been written.
    void applied();

private:
    Settings& settings_;
};

} // namespace wobblet
