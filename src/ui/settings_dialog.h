#pragma once
// The settings dialog. It edits the controller's own Settings record (accepting changes the
// live record), saves settings.json and switches start with the system.

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "core/files/config.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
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

// The CalDAV account as the "Sincronizar (CalDAV)" section holds it: plain values, which the
// controller checks and keeps.
struct SyncAccountForm {
    QString server;
    QString user;
    QString password; // typed now; empty: the one kept for this account stays
    QString list_url; // the chosen task list; empty while none
    QString list_name;
    int interval_minutes = 5;
    QString pinned_certificate; // the one certificate trusted by hand; empty: the system's only
};

struct SyncListEntry {
    QString url;
    QString name;
};

// What "Probar" found.
struct SyncProbeResult {
    std::vector<SyncListEntry> lists;
    QString home;        // where "Crear «Wobblet»" makes a list; empty: nowhere
    QString error;       // Spanish, when nothing could be read
    QString fingerprint; // the certificate refused, when that was why ("AB:CD:…")
};

// The section's part, run by the controller. Every answer may come later, from the event loop.
struct SyncSetupHooks {
    SyncAccountForm current; // the account in use; empty when none
    QString state;           // "Sincronizado hace 3 min", or what went wrong
    std::function<void(const SyncAccountForm&, std::function<void(const SyncProbeResult&)>)> probe;
    std::function<void(const SyncAccountForm&, const QString& home,
                       std::function<void(const SyncListEntry&, const QString& error)>)>
        create;
    // On OK, before anything else is written: the account to keep, or none ("Desactivar", or
    // no account set up). A non-empty answer (Spanish) says what is missing: the dialog stays open.
    std::function<QString(const std::optional<SyncAccountForm>&)> accept;
};

inline constexpr const char* SYNC_LIST_NAME = "Wobblet";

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

    // "Sincronizar (CalDAV)": hidden until set_sync_hooks.
    void set_sync_hooks(SyncSetupHooks hooks);
    // The section as it stands: what OK would hand over (none after "Desactivar").
    std::optional<SyncAccountForm> sync_form() const;
    QGroupBox* sync_box = nullptr;
    QLineEdit* sync_server = nullptr;
    QLineEdit* sync_user = nullptr;
    QLineEdit* sync_password = nullptr;
    QPushButton* sync_probe = nullptr;
    QComboBox* sync_list = nullptr;
    QPushButton* sync_create = nullptr;
    QSpinBox* sync_interval = nullptr;
    QPushButton* sync_disable = nullptr;
    QLabel* sync_status = nullptr;
    QPushButton* sync_trust = nullptr;

signals:
    // The user accepted and everything has been written.
    void applied();

private:
    void build_sync_section();
    void probe_sync();
    void create_sync_list();
    void trust_certificate();
    void forget_sync_lists();
    void show_sync_lists(const std::vector<SyncListEntry>& lists, const QString& wanted_url);
    void set_sync_status(const QString& text);

    Settings& settings_;
    SyncSetupHooks sync_;
    bool sync_disabling_ = false; // "Desactivar" pressed: OK forgets the account
    QString sync_pin_;            // the certificate the user chose to trust
    QString sync_refused_;        // the certificate the last probe refused
    QString sync_home_;           // from the last probe
    int sync_probes_ = 0;         // answers older than the last probe are dropped
};

} // namespace wobblet
