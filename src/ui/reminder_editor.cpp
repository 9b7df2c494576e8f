/*
 * A dialog that edits a reminder's text, due time, repeat and end, and turns its fields back into
 * a Reminder. The constructor builds the widgets, loads the given reminder or a due ten minutes
 * ahead, and connects the change signals only afterwards, so loading never counts as a choice by
 * hand. From then on rule_follows_due_ decides whether a moved due carries the day, month and
 * weekday fields along. Results are read in a chain: until_spec feeds repeat_spec, which feeds
 * due_spec. The label with the first time, the checks in accept and the stored reminder all use
 * that chain, so they agree.
 */
#include "ui/reminder_editor.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/prompts.h"
#include "ui/typed_date_edit.h"

namespace wobblet {

using namespace std::chrono;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Rounds down, so 10:07:42 becomes 10:07; the due field shows no seconds, and a time computed from
// the clock must not carry hidden ones.
LocalDateTime to_minute(LocalDateTime t) {
    return floor<minutes>(t);
}

QDate to_qdate(LocalDate d) {
    const year_month_day ymd{d};
    return QDate(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())));
}

LocalDate from_qdate(const QDate& d) {
    return local_days{year{d.year()} / month{unsigned(d.month())} / day{unsigned(d.day())}};
}

QString minute_text(LocalDateTime t) {
    return to_qdt(t).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// The kind chosen in the combo; "" for "Una vez".
std::string_view chosen_kind(const QComboBox* kind) {
    // currentIndex() is -1 when nothing is selected; without the clamp the cast would turn that
    // into a huge index.
    const char* k = REPEAT_KINDS[std::size_t(std::max(0, kind->currentIndex()))].kind;
    return k ? k : "";
}

} // namespace

// Labels the wall time as UTC without converting it, and drops the seconds. UTC has no daylight
// saving, so an hour that a clock change skips or repeats still goes through the field unaltered.
QDateTime to_qdt(LocalDateTime value) {
    const LocalDate day = date_of(value);
    const year_month_day ymd{day};
    const hh_mm_ss hms{floor<minutes>(value - day)};
    return QDateTime(QDate(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))),
                     QTime(int(hms.hours().count()), int(hms.minutes().count())), Qt::UTC);
}

LocalDateTime from_qdt(const QDateTime& value) {
    // Changes nothing for values from to_qdt or the due field, which are UTC already; the digits
    // read below are therefore the wall time itself.
    const QDateTime v = value.toUTC();
    const QDate d = v.date();
    const QTime t = v.time();
    return make_datetime(d.year(), unsigned(d.month()), unsigned(d.day()), t.hour(), t.minute());
}

ReminderEditor::ReminderEditor(QWidget* parent, std::optional<Reminder> reminder, Clock clock)
    : QDialog(parent), reminder_(std::move(reminder)), clock_(clock ? std::move(clock) : Clock(system_now)) {
    setWindowTitle(reminder_ ? QStringLiteral("Recordatorio") : QStringLiteral("Nuevo recordatorio"));
    setMinimumWidth(380);

    text = new QLineEdit(this);
    text->setPlaceholderText(QStringLiteral("Pagar la luz"));
    due = new TypedDateEdit<QDateTimeEdit>(this);
    // Matches the label to_qdt and from_qdt use, so the field shows the wall time with no zone
    // conversion.
    due->setTimeSpec(Qt::UTC);
    due->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    due->setCalendarPopup(true);
    kind = new QComboBox(this);
    // Row numbers must stay equal to the indices of REPEAT_KINDS: chosen_kind looks the kind up by
    // row, and loading selects the row by index.
    for (const auto& k : REPEAT_KINDS)
        kind->addItem(QString::fromUtf8(k.label));
    every = new QSpinBox(this);
    every->setRange(1, 999);
    days_widget_ = new QWidget(this);
    auto* days = new QHBoxLayout(days_widget_);
    days->setContentsMargins(0, 0, 0, 0);
    // The index is also the day's number in a weekly rule, counted from Monday as 0; repeat_spec
    // writes it and the loading below ticks the boxes by it.
    for (std::size_t i = 0; i < weekdays.size(); ++i) {
        weekdays[i] = new QCheckBox(QString::fromUtf8(WEEKDAY_NAMES[i]), days_widget_);
        days->addWidget(weekdays[i]);
    }
    days->addStretch(1);

    auto* quick = new QHBoxLayout;
    std::vector<QWidget*> quick_buttons;
    const std::array<std::pair<const char*, int>, 3> steps = {{{"+10 min", 10}, {"+1 h", 60}, {"+3 h", 180}}};
    for (const auto& [label, minutes] : steps) {
        auto* b = new QPushButton(QString::fromUtf8(label), this);
        // Push buttons in a dialog are auto-default, so without this Enter could press a quick
        // button and move the due instead of accepting the dialog.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, m = minutes] { set_due_in(m); });
        quick->addWidget(b);
        quick_buttons.push_back(b);
    }
    auto* tomorrow = new QPushButton(QStringLiteral("Manana 9:00"), this);
    tomorrow->setAutoDefault(false);
    connect(tomorrow, &QPushButton::clicked, this, &ReminderEditor::set_due_tomorrow_nine);
    quick->addWidget(tomorrow);
    quick_buttons.push_back(tomorrow);
    quick->addStretch(1);

    auto* repeat = new QHBoxLayout;
    repeat->addWidget(kind, 1);
    repeat->addWidget(new QLabel(QStringLiteral("cada"), this));
    repeat->addWidget(every);

    // Which day of the month (or of the year): "El día 15 de marzo", "El último día",
    // "El primer lunes".
    month_widget_ = new QWidget(this);
    auto* month_rows = new QVBoxLayout(month_widget_);
    month_rows->setContentsMargins(0, 0, 0, 0);
    auto* day_row = new QHBoxLayout;
    // The three radio buttons exclude one another because they share month_widget_ as parent,
    // although they sit in different rows. Giving one another parent would let two be checked at
    // once.
    on_day = new QRadioButton(QStringLiteral("El día"), month_widget_);
    month_day = new QSpinBox(month_widget_);
    month_day->setRange(1, 31);
    month_of_ = new QLabel(QStringLiteral("de"), month_widget_);
    month = new QComboBox(month_widget_);
    for (const char* name : MONTH_NAMES)
        month->addItem(QString::fromUtf8(name));
    day_row->addWidget(on_day);
    day_row->addWidget(month_day);
    day_row->addWidget(month_of_);
    day_row->addWidget(month);
    day_row->addStretch(1);
    on_last_day = new QRadioButton(QString::fromUtf8("El último día"), month_widget_);
    auto* weekday_row = new QHBoxLayout;
    on_weekday = new QRadioButton(QStringLiteral("El"), month_widget_);
    week = new QComboBox(month_widget_);
    // Rows 0 to 3 stand for weeks 1 to 4 of the month and row 4 for the last one, held as -1;
    // load_repeat and repeat_spec both convert by this order.
    for (const char* ordinal : WEEK_ORDINALS)
        week->addItem(QString::fromUtf8(ordinal));
    weekday = new QComboBox(month_widget_);
    for (const char* name : WEEKDAY_WORDS)
        weekday->addItem(QString::fromUtf8(name));
    weekday_row->addWidget(on_weekday);
    weekday_row->addWidget(week);
    weekday_row->addWidget(weekday);
    weekday_row->addStretch(1);
    month_rows->addLayout(day_row);
    month_rows->addWidget(on_last_day);
    month_rows->addLayout(weekday_row);
    on_day->setChecked(true);

    // The end, for every repeat: "Hasta el 30/06/2027", that day included.
    until_widget_ = new QWidget(this);
    auto* until_row = new QHBoxLayout(until_widget_);
    until_row->setContentsMargins(0, 0, 0, 0);
    has_until = new QCheckBox(QStringLiteral("el"), until_widget_);
    until = new TypedDateEdit<QDateEdit>(until_widget_);
    until->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    until->setCalendarPopup(true);
    until_row->addWidget(has_until);
    until_row->addWidget(until);
    until_row->addStretch(1);

    first_time = new QLabel(this);
    first_time->setStyleSheet(QStringLiteral("color: palette(mid);"));
    first_time->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Texto"), text);
    form->addRow(QStringLiteral("Cuando"), due);
    form->addRow(QString(), quick);
    form->addRow(QStringLiteral("Repetir"), repeat);
    form->addRow(QStringLiteral("Dias"), days_widget_);
    form->addRow(QString::fromUtf8("Qué día"), month_widget_);
    form->addRow(QStringLiteral("Hasta"), until_widget_);
    form->addRow(QString(), first_time);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ReminderEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ReminderEditor::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Tab walks the rows as they are seen; made in another order, the quick buttons came
    // only after the repeat and the days.
    std::vector<QWidget*> order{text, due};
    order.insert(order.end(), quick_buttons.begin(), quick_buttons.end());
    order.insert(order.end(), {kind, every});
    order.insert(order.end(), weekdays.begin(), weekdays.end());
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The order matters: the due goes in first, follow_due derives the day fields from it, and
    // load_repeat then overwrites those that the reminder's own rule sets.
    if (reminder_) {
        text->setText(qs(reminder_->text));
        due->setDateTime(to_qdt(reminder_->due));
        follow_due();
        if (reminder_->repeat) {
            // The search below starts at row 1 because row 0 is the one without a repeat and has
            // no kind to compare with.
            const auto k = reminder_->repeat_kind();
            for (int i = 1; k && i < int(REPEAT_KINDS.size()); ++i)
                if (*k == REPEAT_KINDS[i].kind)
                    kind->setCurrentIndex(i);
            // The cap is applied before the value is narrowed to int, so a very large interval
            // becomes 999 instead of wrapping round.
            every->setValue(int(std::min<long long>(reminder_->every(), every->maximum())));
            for (int d : reminder_->listed_weekdays())
                weekdays[std::size_t(d)]->setChecked(true);
            load_repeat(*reminder_);
        }
    } else {
        set_due_in(10);
        follow_due();
    }
    // Slots run in the order they are connected. update_enabled may move the choice from the
    // weekday to the day, so it has to come before update_first_time, which reads that choice.
    connect(kind, &QComboBox::currentIndexChanged, this, &ReminderEditor::update_enabled);
    connect(kind, &QComboBox::currentIndexChanged, this, &ReminderEditor::update_first_time);
    connect(due, &QDateTimeEdit::dateTimeChanged, this, [this] {
        // The fields follow before the label is refreshed, since the first time is computed from
        // them.
        if (rule_follows_due_)
            follow_due();
        update_first_time();
    });
    // A day chosen by hand stays when the due moves.
    const auto chosen_by_hand = [this] {
        // Nothing here sets this back to true, so a single choice by hand holds until the dialog
        // is gone.
        rule_follows_due_ = false;
        update_first_time();
    };
    connect(month_day, &QSpinBox::valueChanged, this, chosen_by_hand);
    connect(month, &QComboBox::currentIndexChanged, this, chosen_by_hand);
    connect(week, &QComboBox::currentIndexChanged, this, chosen_by_hand);
    connect(weekday, &QComboBox::currentIndexChanged, this, chosen_by_hand);
    for (QRadioButton* b : {on_day, on_last_day, on_weekday})
        connect(b, &QRadioButton::toggled, this, chosen_by_hand);
    connect(every, &QSpinBox::valueChanged, this, &ReminderEditor::update_first_time);
    for (QCheckBox* b : weekdays)
        connect(b, &QCheckBox::toggled, this, &ReminderEditor::update_first_time);
    connect(has_until, &QCheckBox::toggled, this, &ReminderEditor::update_enabled);
    // Called by hand once, because the changes made while loading came before the connections and
    // triggered neither of these.
    update_enabled();
    update_first_time();
    text->setFocus();
}

// Enables the fields that go with the chosen kind. The others are greyed out but keep their
// values, so switching the kind there and back loses no numbers or ticks.
void ReminderEditor::update_enabled() {
    const std::string_view chosen = chosen_kind(kind);
    const bool months = chosen == "monthly" || chosen == "yearly";
    every->setEnabled(chosen == "daily" || chosen == "interval" || months);
    days_widget_->setEnabled(chosen == "weekly");
    month_widget_->setEnabled(months);
    on_weekday->setEnabled(chosen == "monthly");
    week->setEnabled(chosen == "monthly");
    weekday->setEnabled(chosen == "monthly");
    month_of_->setEnabled(chosen == "yearly");
    month->setEnabled(chosen == "yearly");
    // on_weekday is disabled for a year and repeat_spec ignores it there, reading month_day
    // instead. Moving the check to on_day makes the form show the rule that will be built.
    if (chosen == "yearly" && on_weekday->isChecked()) {
        // A year falls on a day: its weekday choice becomes the due's day.
        const QSignalBlocker blocker(on_day);
        on_day->setChecked(true);
    }
    // A child of a disabled widget is disabled too, so the date can be edited only with both a
    // repeat chosen and the box ticked.
    until_widget_->setEnabled(!chosen.empty());
    until->setEnabled(has_until->isChecked());
}

// The day, the week and weekday, and the month of the due, for a rule not chosen by hand.
void ReminderEditor::follow_due() {
    const LocalDate d = date_of(from_qdt(due->dateTime()));
    const year_month_day ymd{d};
    const int day_of_month = int(unsigned(ymd.day()));
    // These fields are connected to chosen_by_hand. Without the blockers, the first move of the
    // due would pass for a choice by the user and the fields would stop following.
    const QSignalBlocker b1(month_day), b2(month), b3(week), b4(weekday);
    month_day->setValue(day_of_month);
    month->setCurrentIndex(int(unsigned(ymd.month())) - 1);
    // Counts in sevens from the 1st: the 7th gives row 0 (first), the 8th row 1 (second) and the
    // 28th row 3 (fourth).
    week->setCurrentIndex(std::min(4, (day_of_month - 1) / 7)); // the 29th to 31st: the last
    // iso_encoding() runs from 1 for Monday to 7 for Sunday, the rows from 0 to 6.
    weekday->setCurrentIndex(int(std::chrono::weekday{d}.iso_encoding()) - 1);
    // While no end is ticked the date moves with the due, so ticking the box starts from the due's
    // day; an end already ticked is left alone.
    if (!has_until->isChecked()) {
        const QSignalBlocker b5(until);
        until->setDate(to_qdate(d));
    }
}

// A monthly or yearly rule and an end as the reminder holds them.
void ReminderEditor::load_repeat(const Reminder& r) {
    if (auto rule = r.month_rule()) {
        const QSignalBlocker b1(month_day), b2(month), b3(week), b4(weekday), b5(on_day), b6(on_last_day),
            b7(on_weekday);
        // A week other than 0 marks a rule by weekday, and then the day is not looked at.
        // Otherwise a negative day means the last of the month.
        if (rule->week != 0) {
            on_weekday->setChecked(true);
            // The reverse of repeat_spec: week -1 selects row 4, week 2 selects row 1.
            week->setCurrentIndex(rule->week < 0 ? 4 : rule->week - 1);
            weekday->setCurrentIndex(rule->weekday);
        } else if (rule->day < 0) {
            on_last_day->setChecked(true);
        } else {
            on_day->setChecked(true);
            month_day->setValue(rule->day);
        }
        // Only a yearly rule names a month; for a monthly one the combo keeps the due's month that
        // follow_due put there.
        if (rule->yearly)
            month->setCurrentIndex(rule->month - 1);
        // A loaded rule counts as chosen by hand: moving the due of a reminder set for the 31st
        // must not rewrite the rule to the new day. Reminders without a month rule keep following.
        rule_follows_due_ = false;
    }
    if (auto end = r.repeat_until()) {
        const QSignalBlocker b(has_until);
        has_until->setChecked(true);
        // The field holds only the day; until_spec brings back the time of day if this day is
        // kept.
        until->setDate(to_qdate(date_of(*end)));
    }
}

// "La primera vez: 22/12/2026 18:46" when the repeat does not name the due's day.
void ReminderEditor::update_first_time() {
    const LocalDateTime field = from_qdt(due->dateTime());
    // The same due_spec that apply_to stores, so the label announces the time that will be saved,
    // and it stays hidden when that is the time in the field.
    const LocalDateTime first = due_spec();
    first_time->setText(first == field ? QString() : QStringLiteral("La primera vez: ") + minute_text(first));
    first_time->setVisible(first != field);
}

void ReminderEditor::set_due_in(int minutes_from_now) {
    // The clock's seconds go first: at 10:07:42, ten minutes ahead is 10:17. Setting the field
    // also fires dateTimeChanged, which updates the day fields and the label once the dialog is
    // built.
    due->setDateTime(to_qdt(to_minute(clock_()) + minutes(minutes_from_now)));
}

void ReminderEditor::set_due_tomorrow_nine() {
    // Tomorrow is the next calendar day, not 24 hours ahead: at 00:05 on the 3rd this gives the
    // 4th at 9:00. Adding to a day count also carries over the end of a month.
    due->setDateTime(to_qdt(LocalDateTime(date_of(clock_()) + days(1)) + hours(9)));
}

// Builds the repeat as JSON from the fields the chosen kind uses, or nothing when the reminder
// happens once.
std::optional<Json> ReminderEditor::repeat_spec() const {
    const std::string_view k = chosen_kind(kind);
    if (k.empty())
        return std::nullopt;
    Json repeat = Json::object();
    // -1 stands for the last day of the month, as load_repeat reads it; if on_weekday is checked,
    // the monthly branch leaves this value unused.
    const int day_chosen = on_last_day->isChecked() ? -1 : month_day->value();
    if (k == "monthly") {
        repeat = on_weekday->isChecked()
                     ? monthly_weekday_repeat(every->value(),
                                              week->currentIndex() == 4 ? -1 : week->currentIndex() + 1,
                                              weekday->currentIndex())
                     : monthly_repeat(every->value(), day_chosen);
    } else if (k == "yearly") {
        repeat = yearly_repeat(every->value(), month->currentIndex() + 1, day_chosen);
    } else {
        repeat["kind"] = std::string(k);
        repeat["every"] = every->value();
    }
    if (k == "weekly") {
        Json days = Json::array();
        for (std::size_t i = 0; i < weekdays.size(); ++i)
            if (weekdays[i]->isChecked())
                days.push_back(int(i));
        // A weekly rule never goes out with an empty list: with no box ticked it takes the due's
        // own weekday, so a due on a Sunday gives 7 - 1 = 6.
        if (days.empty())
            days.push_back(int(std::chrono::weekday{date_of(from_qdt(due->dateTime()))}.iso_encoding()) - 1);
        repeat["weekdays"] = std::move(days);
    }
    // Has to come last, because the monthly and yearly branches replace the whole object and would
    // discard an end written earlier.
    set_repeat_until(repeat, until_spec());
    return repeat;
}

// The end chosen: the whole day, or the reminder's own end when its day was kept.
std::optional<LocalDateTime> ReminderEditor::until_spec() const {
    if (chosen_kind(kind).empty() || !has_until->isChecked())
        return std::nullopt;
    const LocalDate chosen = from_qdate(until->date());
    // The field shows no time of day, so an end whose day was not changed keeps its exact time. An
    // end held as 30/06/2027 18:00 stays at 18:00; picking the 29th gives 29/06/2027 23:59:59.
    if (reminder_) {
        if (auto held = reminder_->repeat_until(); held && date_of(*held) == chosen)
            return *held;
    }
    return LocalDateTime(chosen) + hours(23) + minutes(59) + seconds(59);
}

LocalDateTime ReminderEditor::due_spec() const {
    // The stored due can differ from the field: it is the first occurrence of the repeat, counted
    // from the time entered.
    return first_occurrence_from(repeat_spec(), from_qdt(due->dateTime()));
}

Reminder& ReminderEditor::apply_to(Reminder& reminder) const {
    reminder.text = text->text().trimmed().toStdString();
    reminder.repeat = repeat_spec();
    reminder.due = due_spec();
    // Saving drops a pending snooze, even when only the text was edited.
    reminder.snooze_until.reset();
    return reminder;
}

Reminder ReminderEditor::build() const {
    // The due given here is provisional: apply_to replaces it at once with the first occurrence of
    // the repeat.
    Reminder r(text->text().trimmed().toStdString(), from_qdt(due->dateTime()), clock_());
    apply_to(r);
    return r;
}

// Runs on the OK button. Each return before QDialog::accept() leaves the dialog open with its
// fields as they were.
void ReminderEditor::accept() {
    if (text->text().trimmed().isEmpty()) {
        prompts::warn(this, QStringLiteral("Falta el texto"),
                      QStringLiteral("Escribe que hay que recordar."));
        // What the user types next is the missing text, wherever the focus was (on
        // "Aceptar", after a click).
        text->setFocus();
        return;
    }
    // An end equal to the first time passes. For a first time of 22/12/2026 18:46, a newly picked
    // end on the 22nd reaches 23:59:59 and is accepted, while the 21st is refused.
    if (auto end = until_spec(); end && *end < due_spec()) {
        prompts::warn(this, QStringLiteral("Hasta"),
                      QStringLiteral("La fecha de fin llega antes de la primera vez (") +
                          minute_text(due_spec()) + QStringLiteral(")."));
        return;
    }
    QDialog::accept();
}

} // namespace wobblet
