#pragma once
// The reminders panel (list, create, edit, complete, delete); one reminder is edited in
// ReminderEditor (reminder_editor.h). Every change goes straight to the store, which writes
// reminders.json at once. The table is a view of RemindersModel (reminders_model.h), which
// follows every change of the store, whoever makes it; rows refer to reminders by id, since
// a reload of the file replaces every record.

#include <array>
#include <functional>

#include <QDialog>
#include <QString>

#include "core/base/time.h"
#include "core/reminders/reminder_store.h"
#include "core/reminders/reminders.h"
#include "ui/reminders_model.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace wobblet {

inline constexpr std::array<const char*, 3> FILTERS = {"Pendientes", "Completados", "Todos"};

// The calendar's import and export, done by the controller; each returns the text to show
// (the summary, or what went wrong).
struct CalendarHooks {
    std::function<QString(const QString& path)> import_file;
    std::function<QString(const QString& path)> export_file;
};

// The sync with a task list, run by the controller: start one now, and the state to show.
struct SyncHooks {
    std::function<void()> sync_now;
    std::function<QString()> state; // "Sincronizado hace 3 min", or the error
};

class RemindersPanel : public QDialog {
    Q_OBJECT
public:
    // The store is shared with the controller and must outlive the panel.
    explicit RemindersPanel(ReminderStore& store, QWidget* parent = nullptr, Clock clock = system_now);

    // The table again ("Estado" as of now), keeping the current row's reminder current.
    void refresh();
    // Stops following the store: for a panel that is going, perhaps after the store.
    void stop_following();
    void create();
    void edit_selected();
    void complete_selected();
    void delete_selected();
    // Adds what the quick-add line describes, as "Nuevo" adds, and clears the line; a line
    // that cannot be read stays as it is.
    void add_quick();

    // Adds "Importar calendario…" and "Exportar calendario…" (once).
    void set_calendar_hooks(CalendarHooks hooks);
    // Adds "Sincronizar ahora" and the sync's state line (once); refresh_sync_state() updates
    // the line, and so does refresh().
    void set_sync_hooks(SyncHooks hooks);
    // The state line alone, as time goes by ("hace 3 min"); nothing else is rebuilt.
    void refresh_sync_state();

    // Asks for a file and imports or exports it; the result shows in calendar_result.
    void import_calendar();
    void export_calendar();

    QComboBox* filter = nullptr;
    QLineEdit* quick = nullptr;
    QLabel* quick_reading = nullptr; // how the quick-add line is understood, or why not
    QTableView* table = nullptr;     // Tab passes through it; Enter edits its row, Delete deletes it
    RemindersModel* model = nullptr;
    QLabel* hint = nullptr;
    QPushButton* import_button = nullptr;
    QPushButton* export_button = nullptr;
    QLabel* calendar_result = nullptr;
    QPushButton* sync_button = nullptr;
    QLabel* sync_state = nullptr;
    // The file chooser (a file to open when `open`, else one to save); empty: cancelled.
    // Tests replace it.
    std::function<QString(bool open)> choose_calendar_file;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // After every change the panel made to the store.
    void changed();

private:
    // The reminder of the current row, looked up in the store; nullptr when none or gone.
    Reminder* selected();
    void save_store();
    void show_reading();
    // Adds a reminder made here, then tells.
    void add_new(Reminder reminder);
    // The columns but the text's, sized to what they show.
    void fit_columns();
    void order_buttons();

    ReminderStore& store_;
    Clock clock_;
    CalendarHooks calendar_;
    SyncHooks sync_;
    QHBoxLayout* buttons_ = nullptr;
    // The next rows show the current row wherever it is.
    bool follow_current_ = false;
};

} // namespace wobblet
