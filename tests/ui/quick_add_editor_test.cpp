// A line read by the one-line reader against the reminder editor making the same choice by
// hand: both must give the same record, byte for byte.

#include "core/reminders/quick_add.h"
#include "ui/reminder_editor.h"

#include <functional>
#include <ostream>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace wobblet {
namespace {

// Feeds each phrase to read_quick_line and drives a ReminderEditor through its widgets to the same
// choice, with both told that it is NOW. The two resulting Reminder records are then compared as
// JSON text. In the editor the due comes first, then the kind, the count, the weekdays and last
// any extra choice. NOW carries 27 seconds but a typed due has none, so "cada 45 minutos" has to
// give 11:15:00, not 11:15:27.
const LocalDateTime NOW = make_datetime(2026, 12, 16, 10, 30, 27); // a Wednesday

// What a user does in the editor: a quick button, or a date-time typed in; then the repeat.
struct EditorCase {
    const char* line;
    const char* button; // nullptr: `due` typed into the field
    // Read only when button is null; the cases with a button leave it empty.
    LocalDateTime due;
    const char* kind;
    // Counted in the unit of the kind, so two weeks are 14 days and two hours are 120 minutes.
    int every;
    // Indexes into the editor's weekday boxes, with Monday as 0 and Sunday as 6.
    std::vector<int> ticked;
    std::function<void(ReminderEditor&)> also = {}; // the month's day, the end
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditorCase. A failure then names the phrase instead of dumping the struct's bytes.
void PrintTo(const EditorCase& c, std::ostream* os) {
    *os << c.line;
}

class QuickLineAsEditor : public ::testing::TestWithParam<EditorCase> {};

TEST_P(QuickLineAsEditor, MakesTheSameRecord) {
    const auto& c = GetParam();
    auto result = read_quick_line(c.line, NOW);
    // The error is fetched only when the assertion fails, which is when the variant holds one.
    ASSERT_TRUE(std::holds_alternative<QuickReminder>(result)) << std::get<QuickLineError>(result).message;
    // A reference into result, which has to stay alive and unchanged until the comparison.
    const auto& read = std::get<QuickReminder>(result);

    // No reminder is passed, so the editor makes a new one. The fixed clock makes its quick
    // buttons count from the same instant as the reader.
    ReminderEditor editor(nullptr, std::nullopt, [] { return NOW; });
    // The spaces around the text must not reach the record: the line's text has none of them.
    editor.text->setText(QString::fromStdString("  " + read.text + " "));
    if (c.button) {
        QPushButton* pressed = nullptr;
        for (auto* b : editor.findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(c.button))
                pressed = b;
        // A label that no button carries stops the case here, before the null pointer is used.
        ASSERT_TRUE(pressed) << c.button;
        pressed->click();
    } else {
        editor.due->setDateTime(to_qdt(c.due));
    }
    editor.kind->setCurrentText(QString::fromUtf8(c.kind));
    // A non-editable combo box keeps its old item when no item has the text, so a misspelt kind
    // would otherwise test the wrong repeat.
    ASSERT_EQ(editor.kind->currentText(), QString::fromUtf8(c.kind));
    editor.every->setValue(c.every);
    // The order of ticking must not show in the record: the gym case ticks Thursday before Monday.
    for (int d : c.ticked)
        editor.weekdays[std::size_t(d)]->setChecked(true);
    // An empty std::function tests false, and calling it would throw.
    if (c.also)
        c.also(editor);

    Reminder by_hand = editor.build();
    Reminder by_line(read.text, read.due, NOW, read.repeat);
    // The id is taken over so that it cannot make the two texts differ.
    by_line.id = by_hand.id;
    EXPECT_EQ(json_text(by_line.to_dict()), json_text(by_hand.to_dict()));
}

// The dues follow from NOW: 8:00 has already passed at 10:30, so "cada día a las 8" starts on the
// 17th, while "cada 2 horas" starts at 12:30 the same day.
INSTANTIATE_TEST_SUITE_P(
    Choices, QuickLineAsEditor,
    ::testing::Values(
        EditorCase{"en 10 minutos té", "+10 min", {}, "Una vez", 1, {}},
        EditorCase{"dentro de una hora té", "+1 h", {}, "Una vez", 1, {}},
        EditorCase{"en 3 horas té", "+3 h", {}, "Una vez", 1, {}},
        EditorCase{"mañana té", "Manana 9:00", {}, "Una vez", 1, {}},
        EditorCase{"mañana 9:00 llamar a Ana", nullptr, make_datetime(2026, 12, 17, 9, 0), "Una vez", 1, {}},
        EditorCase{"el 24 de diciembre a las 21:30 cena",
                   nullptr,
                   make_datetime(2026, 12, 24, 21, 30),
                   "Una vez",
                   1,
                   {}},
        EditorCase{
            "cada día a las 8 pastilla", nullptr, make_datetime(2026, 12, 17, 8, 0), "Cada N dias", 1, {}},
        EditorCase{"cada 3 días regar", nullptr, make_datetime(2026, 12, 17, 9, 0), "Cada N dias", 3, {}},
        EditorCase{
            "cada 2 semanas filtros", nullptr, make_datetime(2026, 12, 17, 9, 0), "Cada N dias", 14, {}},
        EditorCase{
            "cada 2 horas agua", nullptr, make_datetime(2026, 12, 16, 12, 30), "Cada N minutos", 120, {}},
        EditorCase{"cada 45 minutos estirar",
                   nullptr,
                   make_datetime(2026, 12, 16, 11, 15),
                   "Cada N minutos",
                   45,
                   {}},
        EditorCase{"los lunes y jueves a las 9 gimnasio",
                   nullptr,
                   make_datetime(2026, 12, 17, 9, 0),
                   "Semanal",
                   1,
                   {3, 0}},
        EditorCase{"entre semana a las 8 fichar",
                   nullptr,
                   make_datetime(2026, 12, 17, 8, 0),
                   "Semanal",
                   1,
                   {0, 1, 2, 3, 4}},
        EditorCase{
            "los fines de semana correr", nullptr, make_datetime(2026, 12, 19, 9, 0), "Semanal", 1, {5, 6}},
        // no day ticked: the editor takes the weekday of the date
        EditorCase{"cada semana caldera", nullptr, make_datetime(2026, 12, 17, 9, 0), "Semanal", 1, {}},
        // months and years: the day the date names, or the one chosen
        EditorCase{"cada mes el día 1 pagar el alquiler",
                   nullptr,
                   make_datetime(2027, 1, 1, 9, 0),
                   "Mensual",
                   1,
                   {}},
        EditorCase{
            "cada 3 meses revisar la caldera", nullptr, make_datetime(2026, 12, 17, 9, 0), "Mensual", 3, {}},
        EditorCase{"el último día de cada mes facturas",
                   nullptr,
                   make_datetime(2026, 12, 31, 9, 0),
                   "Mensual",
                   1,
                   {},
                   [](ReminderEditor& e) { e.on_last_day->setChecked(true); }},
        EditorCase{"el primer lunes de cada mes a las 10 reunión",
                   nullptr,
                   make_datetime(2027, 1, 4, 10, 0),
                   "Mensual",
                   1,
                   {},
                   [](ReminderEditor& e) { e.on_weekday->setChecked(true); }},
        EditorCase{"el último viernes de cada mes caja",
                   nullptr,
                   make_datetime(2026, 12, 25, 9, 0),
                   "Mensual",
                   1,
                   {},
                   [](ReminderEditor& e) {
                       e.on_weekday->setChecked(true);
                       // The 25th is the fourth Friday as well as the last, and the editor would
                       // offer "cuarto" for it, so the last week has to be picked by hand.
                       e.week->setCurrentText(QString::fromUtf8("último"));
                   }},
        EditorCase{"cada año el 3 de marzo cumpleaños de Juan",
                   nullptr,
                   make_datetime(2027, 3, 3, 9, 0),
                   "Anual",
                   1,
                   {}},
        EditorCase{"cada día a las 8 hasta el 30 de junio antibiótico",
                   nullptr,
                   make_datetime(2026, 12, 17, 8, 0),
                   "Cada N dias",
                   1,
                   {},
                   [](ReminderEditor& e) {
                       e.has_until->setChecked(true);
                       // 30 June 2026 is behind NOW, so the phrase, which gives no year, means
                       // 2027.
                       e.until->setDate(QDate(2027, 6, 30));
                   }}));

} // namespace
} // namespace wobblet
