#pragma once
// The editor of one reminder: its text, its due time (with quick buttons from now) and its
// repeat.

#include <array>
#include <optional>

#include <QDateTime>
#include <QDialog>

#include "core/base/time.h"
#include "core/reminders/reminders.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace wobblet {

struct RepeatKind {
    const char* label;
    const char* kind; // nullptr: no repeat
};

inline constexpr std::array<RepeatKind, 4> REPEAT_KINDS = {
    {{"Una vez", nullptr}, {"Cada N dias", "daily"}, {"Semanal", "weekly"}, {"Cada N minutos", "interval"}}};

// A date-time for the widgets, to the minute. The wall-clock value is carried as UTC so no
// daylight-saving gap of this machine's zone can shift it.
QDateTime to_qdt(LocalDateTime value);
// Back to a date-time, to the minute (seconds 0).
LocalDateTime from_qdt(const QDateTime& value);

class ReminderEditor : public QDialog {
    Q_OBJECT
public:
    // Edits a copy of `reminder` when given, else creates; `clock` gives "now" for the
    // quick buttons and a new reminder's creation time.
    explicit ReminderEditor(QWidget* parent = nullptr, std::optional<Reminder> reminder = std::nullopt,
                            Clock clock = system_now);

    // The repeat chosen, in the file's form; absent for "Una vez".
    std::optional<Json> repeat_spec() const;
    // The dialog's values on `reminder`: text, due and repeat; the snooze is cleared;
    // done_at, id, created_at and priority stay.
    Reminder& apply_to(Reminder& reminder) const;
    // A new reminder (fresh id, created now, priority "normal") with the dialog's values.
    Reminder build() const;

    // Refuses a text of blanks with a warning and stays open.
    void accept() override;

    QLineEdit* text = nullptr;
    QDateTimeEdit* due = nullptr;
    QComboBox* kind = nullptr;
    QSpinBox* every = nullptr;
    std::array<QCheckBox*, 7> weekdays{};

private:
    void update_enabled();
    void set_due_in(int minutes);
    void set_due_tomorrow_nine();

    std::optional<Reminder> reminder_;
    Clock clock_;
    QWidget* days_widget_ = nullptr;
};

} // namespace wobblet
