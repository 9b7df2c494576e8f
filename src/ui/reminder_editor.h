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
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace wobblet {

struct RepeatKind {
    const char* label;
    const char* kind; // nullptr: no repeat
};

inline constexpr std::array<RepeatKind, 6> REPEAT_KINDS = {{{"Una vez", nullptr},
                                                            {"Cada N dias", "daily"},
                                                            {"Semanal", "weekly"},
                                                            {"Cada N minutos", "interval"},
                                                            {"Mensual", "monthly"},
                                                            {"Anual", "yearly"}}};

// The choices of the month's weekday: "primer" .. "cuarto", then "último" (-1).
inline constexpr std::array<const char*, 5> WEEK_ORDINALS = {"primer", "segundo", "tercer", "cuarto",
                                                             "último"};
inline constexpr std::array<const char*, 7> WEEKDAY_WORDS = {"lunes",   "martes", "miércoles", "jueves",
                                                             "viernes", "sábado", "domingo"};
inline constexpr std::array<const char*, 12> MONTH_NAMES = {
    "enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
    "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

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
    // The due the dialog makes: the field's, moved to the first day its repeat names.
    LocalDateTime due_spec() const;
    // The dialog's values on `reminder`: text, due and repeat; the snooze is cleared;
    // done_at, id, created_at and priority stay.
    Reminder& apply_to(Reminder& reminder) const;
    // A new reminder (fresh id, created now, priority "normal") with the dialog's values.
    Reminder build() const;

    // Refuses a text of blanks, and an end before the first time, with a warning and stays open.
    void accept() override;

    QLineEdit* text = nullptr;
    QDateTimeEdit* due = nullptr;
    QComboBox* kind = nullptr;
    QSpinBox* every = nullptr;
    std::array<QCheckBox*, 7> weekdays{};
    // Where a monthly or yearly repeat falls: a day, the last day, or the n-th weekday; a
    // yearly one in a month.
    QRadioButton* on_day = nullptr;
    QSpinBox* month_day = nullptr;
    QComboBox* month = nullptr;
    QRadioButton* on_last_day = nullptr;
    QRadioButton* on_weekday = nullptr;
    QComboBox* week = nullptr;
    QComboBox* weekday = nullptr;
    // The optional end of any repeat: the whole day chosen.
    QCheckBox* has_until = nullptr;
    QDateEdit* until = nullptr;
    // "La primera vez: …" when the repeat moves the due to a later day.
    QLabel* first_time = nullptr;

private:
    void update_enabled();
    void update_first_time();
    void follow_due();
    void load_repeat(const Reminder& r);
    std::optional<LocalDateTime> until_spec() const;
    void set_due_in(int minutes);
    void set_due_tomorrow_nine();

    std::optional<Reminder> reminder_;
    Clock clock_;
    QWidget* days_widget_ = nullptr;
    QWidget* month_widget_ = nullptr;
    QLabel* month_of_ = nullptr; // "de" before the month
    QWidget* until_widget_ = nullptr;
    bool rule_follows_due_ = true; // the month's day and weekday follow the due until changed
};

} // namespace wobblet
