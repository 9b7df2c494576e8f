#include "ui/reminder_editor.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/prompts.h"

namespace wobblet {

using namespace std::chrono;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

LocalDateTime to_minute(LocalDateTime t) {
    return floor<minutes>(t);
}

} // namespace

QDateTime to_qdt(LocalDateTime value) {
    const LocalDate day = date_of(value);
    const year_month_day ymd{day};
    const hh_mm_ss hms{floor<minutes>(value - day)};
    return QDateTime(QDate(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))),
                     QTime(int(hms.hours().count()), int(hms.minutes().count())), Qt::UTC);
}

LocalDateTime from_qdt(const QDateTime& value) {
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
    due = new QDateTimeEdit(this);
    due->setTimeSpec(Qt::UTC);
    due->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    due->setCalendarPopup(true);
    kind = new QComboBox(this);
    for (const auto& k : REPEAT_KINDS)
        kind->addItem(QString::fromUtf8(k.label));
    every = new QSpinBox(this);
    every->setRange(1, 999);
    days_widget_ = new QWidget(this);
    auto* days = new QHBoxLayout(days_widget_);
    days->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < weekdays.size(); ++i) {
        weekdays[i] = new QCheckBox(QString::fromUtf8(WEEKDAY_NAMES[i]), days_widget_);
        days->addWidget(weekdays[i]);
    }
    days->addStretch(1);

    auto* quick = new QHBoxLayout;
    const std::array<std::pair<const char*, int>, 3> steps = {{{"+10 min", 10}, {"+1 h", 60}, {"+3 h", 180}}};
    for (const auto& [label, minutes] : steps) {
        auto* b = new QPushButton(QString::fromUtf8(label), this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, m = minutes] { set_due_in(m); });
        quick->addWidget(b);
    }
    auto* tomorrow = new QPushButton(QStringLiteral("Manana 9:00"), this);
    tomorrow->setAutoDefault(false);
    connect(tomorrow, &QPushButton::clicked, this, &ReminderEditor::set_due_tomorrow_nine);
    quick->addWidget(tomorrow);
    quick->addStretch(1);

    auto* repeat = new QHBoxLayout;
    repeat->addWidget(kind, 1);
    repeat->addWidget(new QLabel(QStringLiteral("cada"), this));
    repeat->addWidget(every);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Texto"), text);
    form->addRow(QStringLiteral("Cuando"), due);
    form->addRow(QString(), quick);
    form->addRow(QStringLiteral("Repetir"), repeat);
    form->addRow(QStringLiteral("Dias"), days_widget_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ReminderEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ReminderEditor::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    if (reminder_) {
        text->setText(qs(reminder_->text));
        due->setDateTime(to_qdt(reminder_->due));
        if (reminder_->repeat) {
            const auto k = reminder_->repeat_kind();
            for (int i = 1; k && i < int(REPEAT_KINDS.size()); ++i)
                if (*k == REPEAT_KINDS[i].kind)
                    kind->setCurrentIndex(i);
            every->setValue(int(std::min<long long>(reminder_->every(), every->maximum())));
            for (int d : reminder_->listed_weekdays())
                weekdays[std::size_t(d)]->setChecked(true);
        }
    } else {
        set_due_in(10);
    }
    connect(kind, &QComboBox::currentIndexChanged, this, &ReminderEditor::update_enabled);
    update_enabled();
    text->setFocus();
}

void ReminderEditor::update_enabled() {
    const char* k = REPEAT_KINDS[std::size_t(std::max(0, kind->currentIndex()))].kind;
    const std::string_view chosen = k ? k : "";
    every->setEnabled(chosen == "daily" || chosen == "interval");
    days_widget_->setEnabled(chosen == "weekly");
}

void ReminderEditor::set_due_in(int minutes_from_now) {
    due->setDateTime(to_qdt(to_minute(clock_()) + minutes(minutes_from_now)));
}

void ReminderEditor::set_due_tomorrow_nine() {
    due->setDateTime(to_qdt(LocalDateTime(date_of(clock_()) + days(1)) + hours(9)));
}

std::optional<Json> ReminderEditor::repeat_spec() const {
    const char* k = REPEAT_KINDS[std::size_t(std::max(0, kind->currentIndex()))].kind;
    if (!k)
        return std::nullopt;
    Json repeat = Json::object();
    repeat["kind"] = k;
    repeat["every"] = every->value();
    if (std::string_view(k) == "weekly") {
        Json days = Json::array();
        for (std::size_t i = 0; i < weekdays.size(); ++i)
            if (weekdays[i]->isChecked())
                days.push_back(int(i));
        if (days.empty())
            days.push_back(int(weekday{date_of(from_qdt(due->dateTime()))}.iso_encoding()) - 1);
        repeat["weekdays"] = std::move(days);
    }
    return repeat;
}

Reminder& ReminderEditor::apply_to(Reminder& reminder) const {
    reminder.text = text->text().trimmed().toStdString();
    reminder.due = from_qdt(due->dateTime());
    reminder.repeat = repeat_spec();
    reminder.snooze_until.reset();
    return reminder;
}

Reminder ReminderEditor::build() const {
    Reminder r(text->text().trimmed().toStdString(), from_qdt(due->dateTime()), clock_());
    apply_to(r);
    return r;
}

void ReminderEditor::accept() {
    if (text->text().trimmed().isEmpty()) {
        prompts::warn(this, QStringLiteral("Falta el texto"),
                      QStringLiteral("Escribe que hay que recordar."));
        return;
    }
    QDialog::accept();
}

} // namespace wobblet
