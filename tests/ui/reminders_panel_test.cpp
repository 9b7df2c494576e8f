/*
 * Drives the reminder editor and the panel around it against a real store in a temporary
 * directory, with the time supplied by the tests. The editor tests set widgets and look at what
 * repeat_spec(), build() and apply_to() make of them. The panel tests start from a fixture of four
 * reminders, act through the panel or behind its back on the store, and compare the table's rows,
 * the file on disk and the count of the changed signal. Editors and questions block their caller,
 * so their answers must be set up before the call that opens them.
 */
#include "ui/reminders_panel.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/reminders/quick_add.h"
#include "support/modal.h"
#include "support/temp_dir.h"
#include "ui/reminder_editor.h"

namespace wobblet {
namespace {

using namespace std::chrono;

// The 27 seconds matter: they show where a time is cut to the minute (a due time of 10:13) and
// where it is kept whole (created_at).
const LocalDateTime NOW = make_datetime(2026, 12, 15, 10, 3, 27); // a Tuesday

// The time is copied into the closure, so this clock stands still. The Panel fixture uses a clock
// of its own that reads a member, for tests that move the time on.
Clock fixed(LocalDateTime t) {
    return [t] { return t; };
}

// Takes the first button with exactly this text, at whatever depth in the widget. ADD_FAILURE
// records the miss but does not end the test, so callers that use the result at once need the
// label to exist.
QPushButton* button(QWidget& w, const char* label) {
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(label))
            return b;
    ADD_FAILURE() << "no button " << label;
    return nullptr;
}

// Goes by the button's standard role and not by its text, so the wording or language of the button
// does not matter. The dialog must hold a QDialogButtonBox with an OK button.
QPushButton* ok_button(QDialog& d) {
    return d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// Gives the reminder a readable id after construction, so that tests can look it up in the store
// and in the table. Without a repeat it is a one-time reminder, shown as "Una vez".
Reminder record(std::string id, std::string text, LocalDateTime due,
                std::optional<Json> repeat = std::nullopt) {
    Reminder r(std::move(text), due, NOW, std::move(repeat));
    r.id = std::move(id);
    return r;
}

// ---- editor -------------------------------------------------------------------------------

// The texts of a widget's buttons, left to right.
QStringList buttons_left_to_right(QWidget& w) {
    // A widget that has not been shown has not been laid out yet; without this the buttons'
    // positions would say nothing about their order.
    w.layout()->activate();
    auto buttons = w.findChildren<QPushButton*>();
    // Positions are mapped to the outer widget because x() counts from the direct parent, which
    // may differ between buttons. Only x is compared, so buttons of different rows come out
    // interleaved; the editor's test filters out its quick row for that reason.
    std::sort(buttons.begin(), buttons.end(), [&w](QPushButton* a, QPushButton* b) {
        return a->mapTo(&w, QPoint()).x() < b->mapTo(&w, QPoint()).x();
    });
    QStringList out;
    for (QPushButton* b : buttons)
        out << b->text();
    return out;
}

TEST(ReminderEditor, LabelsChoicesAndRangesAsShown) {
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    // The title depends on whether a reminder was handed in: this one has a record, while an
    // editor without one is titled "Nuevo recordatorio".
    EXPECT_EQ(ReminderEditor(nullptr, record("r", "x", NOW), fixed(NOW)).windowTitle(), "Recordatorio");
    EXPECT_EQ(editor.minimumWidth(), 380);
    auto* form = editor.findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    QStringList labels;
    // A row without a label adds an empty string instead of being skipped, so the list also fixes
    // where the unlabelled rows stand: the third and the eighth.
    for (int row = 0; row < form->rowCount(); ++row) {
        auto* item = form->itemAt(row, QFormLayout::LabelRole);
        auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        labels << (label ? label->text() : QString());
    }
    EXPECT_EQ(labels, (QStringList{"Texto", "Cuando", "", "Repetir", "Dias", "Qué día", "Hasta", ""}));
    QStringList kinds;
    for (int i = 0; i < editor.kind->count(); ++i)
        kinds << editor.kind->itemText(i);
    EXPECT_EQ(kinds,
              (QStringList{"Una vez", "Cada N dias", "Semanal", "Cada N minutos", "Mensual", "Anual"}));
    EXPECT_EQ(editor.every->minimum(), 1);
    EXPECT_EQ(editor.every->maximum(), 999);
    EXPECT_TRUE(editor.due->calendarPopup());
    QStringList days;
    for (QCheckBox* day : editor.weekdays)
        days << day->text();
    EXPECT_EQ(days, (QStringList{"Lun", "Mar", "Mie", "Jue", "Vie", "Sab", "Dom"}));
    QStringList words;
    // Collects the matches instead of stopping at the first, so a second "cada" would fail the
    // comparison as well as a missing one.
    for (QLabel* l : editor.findChildren<QLabel*>())
        if (l->text() == "cada")
            words << l->text();
    EXPECT_EQ(words, QStringList{"cada"});
    // The quick buttons' row, then OK and Cancel below it.
    QStringList quick = buttons_left_to_right(editor).filter(QRegularExpression("^(\\+|Manana)"));
    EXPECT_EQ(quick, (QStringList{"+10 min", "+1 h", "+3 h", "Manana 9:00"}));
    auto* box = editor.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

TEST(ReminderEditor, NewStartsTenMinutesAheadToTheMinuteWithTheTextFocused) {
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    EXPECT_EQ(editor.windowTitle(), "Nuevo recordatorio");
    // 10:03:27 plus ten minutes is 10:13:27, and the field starts at 10:13 with the seconds
    // dropped.
    EXPECT_EQ(from_qdt(editor.due->dateTime()), make_datetime(2026, 12, 15, 10, 13));
    EXPECT_EQ(editor.due->displayFormat(), "dd/MM/yyyy HH:mm");
    EXPECT_EQ(editor.text->placeholderText(), "Pagar la luz");
    EXPECT_EQ(editor.kind->currentText(), "Una vez");
    EXPECT_EQ(editor.every->value(), 1);
    EXPECT_FALSE(editor.every->isEnabled());
    EXPECT_FALSE(editor.weekdays[0]->isEnabled());
    EXPECT_FALSE(editor.repeat_spec().has_value());
    editor.show();
    // Asked of the editor and not of the application: a window's own focusWidget() is known even
    // when the window system has not made it active.
    EXPECT_EQ(editor.focusWidget(), editor.text);
}

TEST(ReminderEditor, QuickButtonsCountFromNowNotFromTheField) {
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    struct Case {
        const char* label;
        LocalDateTime expected;
    };
    for (const Case& c :
         {Case{"+10 min", make_datetime(2026, 12, 15, 10, 13)},
          Case{"+1 h", make_datetime(2026, 12, 15, 11, 3)}, Case{"+3 h", make_datetime(2026, 12, 15, 13, 3)},
          Case{"Manana 9:00", make_datetime(2026, 12, 16, 9, 0)}}) {
        // Puts the field years away before each click. A button that added to the field would end
        // in 2030, while one that counts from the clock gives 10:03 plus an hour, 11:03 on the
        // same day.
        editor.due->setDateTime(to_qdt(make_datetime(2030, 1, 1, 0, 0)));
        button(editor, c.label)->click();
        EXPECT_EQ(from_qdt(editor.due->dateTime()), c.expected) << c.label;
    }
}

// Text made of spaces and a tab counts as blank: accept() warns and returns without closing. With
// real text the same editor closes as accepted, and build() strips the spaces around it.
TEST(ReminderEditor, BlankTextWarnsAndStaysOpen) {
    RecordedPrompts prompts;
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    editor.show();
    editor.text->setText("   \t ");
    editor.accept();
    ASSERT_EQ(prompts.warnings.size(), 1u);
    EXPECT_EQ(prompts.warnings[0].title, "Falta el texto");
    EXPECT_EQ(prompts.warnings[0].text, "Escribe que hay que recordar.");
    EXPECT_TRUE(editor.isVisible());
    EXPECT_NE(editor.result(), QDialog::Accepted);

    editor.text->setText("  Pagar la luz ");
    editor.accept();
    // Still the one warning from the blank attempt; the second accept() adds none.
    EXPECT_EQ(prompts.warnings.size(), 1u);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(editor.build().text, "Pagar la luz");
}

TEST(ReminderEditor, EnablingFollowsTheKindAndKeepsValues) {
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    // Set while the kind is "Una vez" and the field is disabled. The value has to outlast the
    // changes of kind below, so that a user who tries several kinds does not lose the number.
    editor.every->setValue(5);
    struct Case {
        const char* label;
        bool every;
        bool days;
    };
    // The last case goes back to "Una vez" after kinds that enabled something, so switching off is
    // tested as well as switching on.
    for (const Case& c : {Case{"Cada N dias", true, false}, Case{"Semanal", false, true},
                          Case{"Cada N minutos", true, false}, Case{"Una vez", false, false}}) {
        editor.kind->setCurrentText(c.label);
        EXPECT_EQ(editor.every->isEnabled(), c.every) << c.label;
        EXPECT_EQ(editor.weekdays[3]->isEnabled(), c.days) << c.label;
        EXPECT_EQ(editor.every->value(), 5);
    }
}

TEST(ReminderEditor, WeeklyWithoutDaysTakesTheDatesWeekday) {
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    editor.kind->setCurrentText("Semanal");
    editor.every->setValue(2);                                          // disabled for weekly, still saved
    editor.due->setDateTime(to_qdt(make_datetime(2026, 12, 17, 9, 0))); // a Thursday
    // Weekdays count from Monday as 0, so Thursday is 3. With no box ticked, the date in the field
    // supplies the day.
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"weekly","every":2,"weekdays":[3]})");

    // Once a box is ticked the date's Thursday no longer counts. Friday is ticked before Monday,
    // yet the list comes out as [0,4]: it follows the week and not the order of the clicks.
    editor.weekdays[4]->setChecked(true);
    editor.weekdays[0]->setChecked(true);
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"weekly","every":2,"weekdays":[0,4]})");

    editor.kind->setCurrentText("Cada N minutos");
    // The two boxes are still ticked, but the days are written for the weekly kind and left out
    // here, while the number 2 carries over.
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"interval","every":2})");
}

// What a record may hold goes beyond what the widgets can show. A number written as the text "2"
// is read as 2, 5000 is held to the field's maximum of 999 and 0 to its minimum of 1. Of the days
// [6,1,9,"x",-1] just 1 and 6 lie in the week and get ticked. An unknown kind falls back to "Una
// vez" but keeps its number, 4.
TEST(ReminderEditor, LoadsARepeat) {
    struct Case {
        const char* repeat;
        const char* label;
        int every;
        std::vector<int> days;
    };
    for (const Case& c : {
             Case{R"({"kind":"daily","every":3})", "Cada N dias", 3, {}},
             Case{R"({"kind":"weekly","every":"2","weekdays":[6,1,9,"x",-1]})", "Semanal", 2, {1, 6}},
             Case{R"({"kind":"interval","every":5000})", "Cada N minutos", 999, {}},
             Case{R"({"kind":"daily","every":0})", "Cada N dias", 1, {}},
             Case{R"({"kind":"fortnightly","every":4})", "Una vez", 4, {}},
         }) {
        ReminderEditor editor(nullptr, record("r", "x", NOW, Json::parse(c.repeat)), fixed(NOW));
        EXPECT_EQ(editor.kind->currentText(), c.label) << c.repeat;
        EXPECT_EQ(editor.every->value(), c.every) << c.repeat;
        std::vector<int> ticked;
        for (int d = 0; d < 7; ++d)
            if (editor.weekdays[std::size_t(d)]->isChecked())
                ticked.push_back(d);
        EXPECT_EQ(ticked, c.days) << c.repeat;
    }
}

TEST(ReminderEditor, UnknownKindBecomesOneTimeWhenConfirmed) {
    Reminder r =
        record("r", "Regar", make_datetime(2026, 12, 20, 8, 0), Json::parse(R"({"kind":"fortnightly"})"));
    ReminderEditor editor(nullptr, r, fixed(NOW));
    EXPECT_EQ(editor.windowTitle(), "Recordatorio");
    EXPECT_EQ(editor.kind->currentText(), "Una vez");
    // Confirming writes what the form shows, and the form has no entry for this kind. So the
    // repeat is dropped here even though the user changed nothing.
    editor.apply_to(r);
    EXPECT_FALSE(r.repeat.has_value());
    EXPECT_EQ(r.describe_repeat(), "Una vez");
}

// apply_to() overwrites what the form holds, text, due time and repeat, and clears the snooze,
// which would otherwise still stand in for the newly chosen time. Fields without a widget, such as
// id, created_at, done_at and priority, must come through untouched.
TEST(ReminderEditor, ApplyingClearsTheSnoozeDropsSecondsAndKeepsTheRest) {
    Reminder r = record("abc", "Llamar", make_datetime(2026, 12, 15, 9, 30, 45));
    r.snooze_until = make_datetime(2026, 12, 15, 9, 40);
    r.done_at = make_datetime(2026, 12, 15, 9, 50);
    r.created_at = make_datetime(2026, 1, 1, 12, 0);
    r.priority = "alta";
    ReminderEditor editor(nullptr, r, fixed(NOW));
    EXPECT_EQ(editor.text->text(), "Llamar");
    // The record's 45 seconds are already gone in the field, so applying writes back 9:30:00 even
    // if the user leaves the time alone.
    EXPECT_EQ(from_qdt(editor.due->dateTime()), make_datetime(2026, 12, 15, 9, 30));
    editor.text->setText(" Llamar a Ana ");

    editor.apply_to(r);
    EXPECT_EQ(r.text, "Llamar a Ana");
    EXPECT_EQ(r.due, make_datetime(2026, 12, 15, 9, 30));
    EXPECT_FALSE(r.snooze_until.has_value());
    EXPECT_EQ(r.done_at, make_datetime(2026, 12, 15, 9, 50)); // still completed
    EXPECT_EQ(r.id, "abc");
    EXPECT_EQ(r.created_at, make_datetime(2026, 1, 1, 12, 0));
    EXPECT_EQ(r.priority, "alta");
}

TEST(ReminderEditor, BuildMakesAFreshReminder) {
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    editor.text->setText("Agua");
    editor.kind->setCurrentText("Cada N dias");
    // Two builds from one unchanged form: the ids must differ, because the store and the table
    // find reminders by id.
    Reminder a = editor.build();
    Reminder b = editor.build();
    EXPECT_EQ(a.id.size(), 32u);
    EXPECT_NE(a.id, b.id);
    // The creation time keeps the seconds of the clock, unlike the due time below, which comes out
    // of the field to the minute.
    EXPECT_EQ(a.created_at, NOW);
    EXPECT_EQ(a.priority, "normal");
    EXPECT_EQ(a.due, make_datetime(2026, 12, 15, 10, 13));
    EXPECT_EQ(a.repeat->dump(), R"({"kind":"daily","every":1})");
    EXPECT_FALSE(a.is_done());
}

TEST(ReminderEditor, DateTimesSurviveTheWidgetsToTheMinute) {
    // In much of Europe the clocks skip 02:30 on 29 March 2026 and pass it twice on 25 October. A
    // conversion that went through such a zone could move the first by an hour. The third value, a
    // leap day one microsecond before midnight, must be cut to 23:59 and not rounded into March.
    for (LocalDateTime t : {make_datetime(2026, 3, 29, 2, 30), make_datetime(2026, 10, 25, 2, 30),
                            make_datetime(2024, 2, 29, 23, 59, 59, 999999)}) {
        EXPECT_EQ(from_qdt(to_qdt(t)), floor<minutes>(t)) << to_iso(t);
    }
}

// ---- panel --------------------------------------------------------------------------------

class Panel : public ::testing::Test {
protected:
    // done (one-time), an expired snooze, an overdue daily, a future one; file order differs
    // from due order.
    void SetUp() override {
        Reminder done = record("done", "Hecho ya", make_datetime(2026, 12, 14, 8, 0));
        done.done_at = make_datetime(2026, 12, 14, 8, 5);
        Reminder snoozed = record("snoozed", "Pospuesta", make_datetime(2026, 12, 15, 7, 0));
        snoozed.snooze_until = make_datetime(2026, 12, 15, 9, 30);
        Reminder daily = record("daily", "Pastilla", make_datetime(2026, 12, 15, 8, 0),
                                Json::parse(R"({"kind":"daily","every":1})"));
        Reminder future = record("future", "Cena", make_datetime(2026, 12, 15, 21, 0));
        // "future" goes in first and so heads the file, although it is due last. A table that kept
        // the file's order would fail, and the test that erases the first item relies on this
        // place.
        for (Reminder* r : {&future, &done, &snoozed, &daily})
            store.add(*r);
    }

    // Reads through the table's model, so the tests see the rows under the current filter, and the
    // panel need not be shown.
    static QVariant cell(const RemindersPanel& panel, int row, int col, int role = Qt::DisplayRole) {
        const QAbstractItemModel* m = panel.table->model();
        return m->data(m->index(row, col), role);
    }
    // Copies the four visible columns as text, top to bottom. Comparing whole rows checks the
    // order, the filter and the wording in one go.
    std::vector<std::vector<std::string>> rows(const RemindersPanel& panel) const {
        std::vector<std::vector<std::string>> out;
        for (int row = 0; row < panel.table->model()->rowCount(); ++row) {
            std::vector<std::string> cells;
            for (int col = 0; col < 4; ++col)
                cells.push_back(cell(panel, row, col).toString().toStdString());
            out.push_back(cells);
        }
        return out;
    }
    // Finds the row by the id kept under Qt::UserRole in the first column and makes it current.
    // The reminder must pass the current filter; otherwise there is no row for it and the test is
    // marked as failed.
    void select(RemindersPanel& panel, const std::string& id) {
        for (int row = 0; row < panel.table->model()->rowCount(); ++row)
            if (cell(panel, row, 0, Qt::UserRole).toString().toStdString() == id) {
                panel.table->setCurrentIndex(panel.table->model()->index(row, 1));
                return;
            }
        ADD_FAILURE() << "no row for " << id;
    }
    // The id of the current row's reminder, or "" when there is none.
    static std::string current(const RemindersPanel& panel) {
        const QModelIndex i = panel.table->currentIndex();
        return i.isValid() ? cell(panel, i.row(), 0, Qt::UserRole).toString().toStdString() : "";
    }
    // Read from disk again at each call, so it shows what was really saved and not what the store
    // holds in memory.
    std::string file() const { return slurp(dir.path() / "reminders.json"); }

    // Must stay declared before the store: members are built in this order, and the store's path
    // comes from the directory. In the reverse order of destruction the directory also outlives
    // the store.
    TempDir dir;
    ReminderStore store{dir.path() / "reminders.json", NOW};
    LocalDateTime now = NOW;
    // Reads the member at each call, so a test can assign to now and the panel sees the new time
    // at its next refresh.
    Clock clock = [this] { return now; };
};

TEST_F(Panel, RowsAndStateForEachFilter) {
    RemindersPanel panel(store, nullptr, clock);
    EXPECT_EQ(panel.windowTitle(), "Recordatorios del slime");
    EXPECT_EQ(panel.hint->text().toStdString(), "Archivo: " + path_text(dir.path() / "reminders.json"));
    EXPECT_EQ(panel.filter->currentText(), "Pendientes");
    using Rows = std::vector<std::vector<std::string>>;
    // Rows are ordered by the time that counts, the snooze if there is one. "Pospuesta" is due at
    // 07:00 but snoozed to 09:30, so it comes after the 08:00 "Pastilla". It still reads
    // "Pospuesto" and not "Vencido", though 09:30 has passed by 10:03.
    EXPECT_EQ(rows(panel), (Rows{{"Pastilla", "15/12/2026 08:00", "Cada dia", "Vencido"},
                                 {"Pospuesta", "15/12/2026 09:30", "Una vez", "Pospuesto"},
                                 {"Cena", "15/12/2026 21:00", "Una vez", "Pendiente"}}));
    panel.filter->setCurrentText("Completados");
    EXPECT_EQ(rows(panel), (Rows{{"Hecho ya", "14/12/2026 08:00", "Una vez", "Hecho"}}));
    panel.filter->setCurrentText("Todos");
    EXPECT_EQ(rows(panel).size(), 4u);
    EXPECT_EQ(rows(panel)[0][0], "Hecho ya");
    EXPECT_EQ(cell(panel, 0, 0, Qt::UserRole).toString(), "done");

    // "Estado" is computed at refresh time: a due time reached counts as overdue.
    now = make_datetime(2026, 12, 15, 21, 0);
    panel.refresh();
    EXPECT_EQ(rows(panel)[3][3], "Vencido");
}

TEST_F(Panel, LabelsButtonsAndSizeAsShown) {
    RemindersPanel panel(store, nullptr, clock);
    EXPECT_EQ(panel.size(), QSize(620, 380));
    QStringList headers;
    for (int col = 0; col < panel.table->model()->columnCount(); ++col)
        headers << panel.table->model()->headerData(col, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Texto", "Cuando", "Repite", "Estado"}));
    EXPECT_EQ(panel.table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    QStringList filters;
    for (int i = 0; i < panel.filter->count(); ++i)
        filters << panel.filter->itemText(i);
    EXPECT_EQ(filters, (QStringList{"Pendientes", "Completados", "Todos"}));
    EXPECT_EQ(panel.hint->styleSheet(), "color: palette(mid); font-size: 10px;");
    // A panel without hooks has just these five buttons; those for the sync and the calendar come
    // with their hooks.
    EXPECT_EQ(buttons_left_to_right(panel),
              (QStringList{"Nuevo", "Editar", "Completar", "Borrar", "Cerrar"}));
    // "Mostrar", the filter, then the file's path at the right.
    QLabel* show = nullptr;
    for (QLabel* l : panel.findChildren<QLabel*>())
        if (l->text() == "Mostrar")
            show = l;
    ASSERT_NE(show, nullptr);
    // The positions can be compared because buttons_left_to_right() above has already made the
    // panel lay itself out.
    EXPECT_LT(show->x(), panel.filter->x());
    EXPECT_LT(panel.filter->x(), panel.hint->x());
}

TEST_F(Panel, TableIsReadOnlyWholeRowSingleSelection) {
    RemindersPanel panel(store, nullptr, clock);
    EXPECT_EQ(panel.table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(panel.table->selectionMode(), QAbstractItemView::SingleSelection);
    // With cell editing off, a double click or Enter on a row is free to open the editor dialog
    // instead of a text field in the cell.
    EXPECT_EQ(panel.table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(panel.table->verticalHeader()->isVisible());
}

// Completing a repeating reminder moves its due time on instead of marking it done: from 15
// December 08:00 to the 16th at 08:00, which puts it behind the 21:00 "Cena". Completing one that
// is already done must neither touch its done_at nor emit changed.
TEST_F(Panel, CompletingADailyKeepsItPendingAndADoneOneIsLeftAlone) {
    RemindersPanel panel(store, nullptr, clock);
    QSignalSpy changed(&panel, &RemindersPanel::changed);
    select(panel, "daily");
    panel.complete_selected();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(store.get("daily")->is_done());
    EXPECT_EQ(store.get("daily")->due, make_datetime(2026, 12, 16, 8, 0));
    EXPECT_NE(file().find("2026-12-16T08:00:00"), std::string::npos);
    EXPECT_EQ(rows(panel).back()[0], "Pastilla"); // still under "Pendientes", now last

    panel.filter->setCurrentText("Completados");
    select(panel, "done");
    panel.complete_selected();
    // Still the one signal from the daily reminder above.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.get("done")->done_at, make_datetime(2026, 12, 14, 8, 5));
}

TEST_F(Panel, ActionsWithoutARowOrOnAVanishedReminderDoNothing) {
    // The recorder would answer yes, so if a question did come up the deletion would go ahead; the
    // empty list of questions at the end shows that none was asked.
    RecordedPrompts prompts(true);
    RemindersPanel panel(store, nullptr, clock);
    QSignalSpy changed(&panel, &RemindersPanel::changed);
    panel.edit_selected();
    panel.complete_selected();
    panel.delete_selected();
    select(panel, "future");
    // Erased straight from the vector, which tells nobody. The table therefore still shows the row
    // while its id is no longer in the store, and the three actions have to notice that for
    // themselves.
    store.items.erase(store.items.begin()); // "future" was first in the file
    panel.complete_selected();
    panel.delete_selected();
    panel.edit_selected(); // would block on the editor if it opened one
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(prompts.questions.empty());
}

// The same row is deleted twice, first with "no" and then with "yes". The refusal has to leave the
// row current, since the second call does not select it again.
TEST_F(Panel, DeleteAsksFirstAndNoKeepsIt) {
    RecordedPrompts prompts(false);
    RemindersPanel panel(store, nullptr, clock);
    QSignalSpy changed(&panel, &RemindersPanel::changed);
    select(panel, "future");
    panel.delete_selected();
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].title, "Borrar recordatorio");
    EXPECT_EQ(prompts.questions[0].text, "¿Borrar «Cena»?");
    EXPECT_NE(store.get("future"), nullptr);
    EXPECT_EQ(changed.count(), 0);

    prompts.answer = true;
    panel.delete_selected();
    EXPECT_EQ(store.get("future"), nullptr);
    EXPECT_EQ(file().find("Cena"), std::string::npos);
    EXPECT_EQ(rows(panel).size(), 2u);
    EXPECT_EQ(changed.count(), 1);
}

// The file is reloaded without the reminder while "¿Borrar …?" is open: "Sí" then leaves the
// file and the store as they are and tells the controller nothing (no state save).
TEST_F(Panel, AReminderGoneWhileAskingToDeleteIsLeftAlone) {
    RemindersPanel panel(store, nullptr, clock);
    QSignalSpy changed(&panel, &RemindersPanel::changed);
    select(panel, "future");
    const std::string hand = R"([{"id": "hand", "text": "Escrito a mano", "due": "2026-12-20T10:00:00"}])";
    int asked = 0;
    // The handler runs inside delete_selected(), between the question and its answer, and that is
    // the moment at which the file changes under the panel.
    prompts::set_handlers({}, [&](QWidget*, const QString&, const QString&) {
        ++asked;
        // The stream is a temporary, closed at the end of this statement, so the load on the next
        // line reads the complete text.
        std::ofstream(dir.path() / "reminders.json", std::ios::binary) << hand;
        EXPECT_TRUE(store.load(now));
        return true;
    });
    panel.delete_selected();
    // The handler refers to local variables of this test, so it has to be taken out before they
    // go.
    prompts::set_handlers({}, {});
    EXPECT_EQ(asked, 1);
    // Compared as whole text: a save would rewrite the file in the store's own form, with fields
    // such as priority that the hand-written line lacks.
    EXPECT_EQ(file(), hand);
    ASSERT_EQ(store.items.size(), 1u);
    EXPECT_EQ(store.items[0].id, "hand");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(rows(panel), (std::vector<std::vector<std::string>>{
                               {"Escrito a mano", "20/12/2026 10:00", "Una vez", "Pendiente"}}));
}

TEST_F(Panel, CreateRefusesBlanksThenAppendsToTheFile) {
    RecordedPrompts prompts;
    RemindersPanel panel(store, nullptr, clock);
    QSignalSpy changed(&panel, &RemindersPanel::changed);
    bool stayed_open = false;
    // Set up before create(), which does not return until the editor closes. The first OK is
    // refused because of the blank text, so the same editor is still there for the second.
    when_modal<ReminderEditor>([&](ReminderEditor& editor) {
        editor.text->setText("   ");
        ok_button(editor)->click();
        stayed_open = editor.isVisible();
        editor.text->setText("Sacar al perro");
        ok_button(editor)->click();
    });
    panel.create();
    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(prompts.warnings.size(), 1u);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(store.items.size(), 5u);
    const Reminder& added = store.items.back();
    EXPECT_EQ(added.text, "Sacar al perro");
    // The due time was left alone, so it is the editor's starting value, ten minutes after the
    // clock.
    EXPECT_EQ(added.due, make_datetime(2026, 12, 15, 10, 13));
    Json on_disk = Json::parse(file());
    ASSERT_EQ(on_disk.size(), 5u);
    EXPECT_EQ(on_disk.back()["id"], added.id);
    EXPECT_EQ(on_disk.back()["priority"], "normal");
    EXPECT_EQ(on_disk.back()["due"], "2026-12-15T10:13:00");
    // The file gets the new reminder at its end, but the table sorts it by time: 10:13 falls
    // between 09:30 and 21:00, the third row.
    EXPECT_EQ(rows(panel)[2][0], "Sacar al perro");
}

// Cancelling must leave the file as it was, byte for byte, and emit nothing. Confirming then
// saves, emits changed once and clears the snooze.
TEST_F(Panel, EditAppliesToTheRecordAndCancelChangesNothing) {
    RemindersPanel panel(store, nullptr, clock);
    QSignalSpy changed(&panel, &RemindersPanel::changed);
    select(panel, "snoozed");
    const std::string before = file();
    when_modal<ReminderEditor>([](ReminderEditor& editor) {
        editor.text->setText("Otra cosa");
        editor.reject();
    });
    panel.edit_selected();
    EXPECT_EQ(file(), before);
    EXPECT_EQ(changed.count(), 0);

    when_modal<ReminderEditor>([](ReminderEditor& editor) {
        EXPECT_EQ(editor.text->text(), "Pospuesta");
        editor.text->setText("Pospuesta y editada");
        ok_button(editor)->click();
    });
    panel.edit_selected();
    EXPECT_EQ(changed.count(), 1);
    const Reminder* r = store.get("snoozed");
    EXPECT_EQ(r->text, "Pospuesta y editada");
    EXPECT_FALSE(r->snooze_until.has_value());
    EXPECT_NE(file().find("Pospuesta y editada"), std::string::npos);
    // With the snooze gone the row is back at its own due time of 07:00. That moves it ahead of
    // the 08:00 "Pastilla" and turns "Pospuesto" into "Vencido".
    EXPECT_EQ(rows(panel)[0],
              (std::vector<std::string>{"Pospuesta y editada", "15/12/2026 07:00", "Una vez", "Vencido"}));
}

TEST_F(Panel, DoubleClickOnARowEdits) {
    RemindersPanel panel(store, nullptr, clock);
    bool opened = false;
    when_modal<ReminderEditor>([&](ReminderEditor& editor) {
        opened = editor.text->text() == "Cena";
        editor.reject();
    });
    select(panel, "future");
    // The signal is emitted by hand, so the test needs neither a visible table nor mouse
    // coordinates. It checks that a double click leads to the editor for that row.
    emit panel.table->doubleClicked(panel.table->currentIndex());
    EXPECT_TRUE(opened);
}

// The file is reloaded while the editor is open: the edit lands on the record the store
// holds now, and the rest of the reloaded file stays.
TEST_F(Panel, AReloadWhileEditingKeepsTheEdit) {
    RemindersPanel panel(store, nullptr, clock);
    select(panel, "future");
    when_modal<ReminderEditor>([&](ReminderEditor& editor) {
        std::ofstream(dir.path() / "reminders.json", std::ios::binary)
            << R"([{"id": "hand", "text": "Escrito a mano", "due": "2026-12-20T10:00:00"},)"
            << R"( {"id": "future", "text": "Cena", "due": "2026-12-15T21:00:00", "priority": "alta"}])";
        // The load replaces the store's reminders while the editor is open. A pointer or position
        // taken before the editor opened would no longer fit: "future" was the first item and is
        // now the second. It has to be looked up again by id once the editor closes.
        ASSERT_TRUE(store.load(now));
        editor.text->setText("Cena con Ana");
        ok_button(editor)->click();
    });
    panel.edit_selected();
    ASSERT_EQ(store.items.size(), 2u);
    EXPECT_EQ(store.get("hand")->text, "Escrito a mano");
    EXPECT_EQ(store.get("future")->text, "Cena con Ana");
    // This priority exists just in the reloaded file, so it shows that the edit went into the new
    // record and did not bring back the old one.
    EXPECT_EQ(store.get("future")->priority, "alta");
    Json on_disk = Json::parse(file());
    EXPECT_EQ(on_disk[0]["id"], "hand");
    EXPECT_EQ(on_disk[1]["text"], "Cena con Ana");
}

// The counterpart of the reload that keeps the reminder: here its id is gone when the user presses
// OK. The panel warns, because typed text is being dropped, and must not add the reminder again,
// save or emit changed.
TEST_F(Panel, AReminderGoneWhileEditingIsToldAndNothingIsApplied) {
    RecordedPrompts prompts;
    RemindersPanel panel(store, nullptr, clock);
    QSignalSpy changed(&panel, &RemindersPanel::changed);
    select(panel, "future");
    const std::string hand = R"([{"id": "hand", "text": "Escrito a mano", "due": "2026-12-20T10:00:00"}])";
    when_modal<ReminderEditor>([&](ReminderEditor& editor) {
        std::ofstream(dir.path() / "reminders.json", std::ios::binary) << hand;
        ASSERT_TRUE(store.load(now));
        editor.text->setText("Cena con Ana");
        ok_button(editor)->click();
    });
    panel.edit_selected();
    ASSERT_EQ(prompts.warnings.size(), 1u);
    EXPECT_EQ(prompts.warnings[0].title, "Recordatorio borrado");
    EXPECT_EQ(file(), hand);
    ASSERT_EQ(store.items.size(), 1u);
    EXPECT_EQ(store.items[0].text, "Escrito a mano");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(rows(panel), (std::vector<std::vector<std::string>>{
                               {"Escrito a mano", "20/12/2026 10:00", "Una vez", "Pendiente"}}));
}

// Changes made outside the panel (a bubble's buttons, the command line, a reload, the sync):
// the open table follows each at once and stays where the user was.
TEST_F(Panel, FollowsEveryChangeOfTheStoreAndStaysWhereTheUserWas) {
    RemindersPanel panel(store, nullptr, clock);
    panel.filter->setCurrentText("Todos");
    select(panel, "future");
    using Rows = std::vector<std::vector<std::string>>;
    // One change behind the panel's back and what the table must show after it. The steps share
    // one store and build on each other, so their order matters and a new one has to allow for the
    // rows left by those before it.
    struct Step {
        const char* what;
        std::function<void()> change;
        Rows rows;
        const char* current;
    } steps[] = {
        {"completed from its bubble",
         [&] { store.complete(*store.get("snoozed"), now); },
         {{"Hecho ya", "14/12/2026 08:00", "Una vez", "Hecho"},
          {"Pospuesta", "15/12/2026 07:00", "Una vez", "Hecho"},
          {"Pastilla", "15/12/2026 08:00", "Cada dia", "Vencido"},
          {"Cena", "15/12/2026 21:00", "Una vez", "Pendiente"}},
         "future"},
        {"snoozed from its bubble",
         [&] { store.snooze(*store.get("daily"), 10, now); },
         {{"Hecho ya", "14/12/2026 08:00", "Una vez", "Hecho"},
          {"Pospuesta", "15/12/2026 07:00", "Una vez", "Hecho"},
          {"Pastilla", "15/12/2026 10:13", "Cada dia", "Pospuesto"},
          {"Cena", "15/12/2026 21:00", "Una vez", "Pendiente"}},
         "future"},
        {"added by the command line",
         [&] { store.add(record("cli", "Desde la consola", make_datetime(2026, 12, 15, 12, 0))); },
         {{"Hecho ya", "14/12/2026 08:00", "Una vez", "Hecho"},
          {"Pospuesta", "15/12/2026 07:00", "Una vez", "Hecho"},
          {"Pastilla", "15/12/2026 10:13", "Cada dia", "Pospuesto"},
          {"Desde la consola", "15/12/2026 12:00", "Una vez", "Pendiente"},
          {"Cena", "15/12/2026 21:00", "Una vez", "Pendiente"}},
         "future"},
        {"the current one removed elsewhere",
         [&] { store.remove("future"); },
         {{"Hecho ya", "14/12/2026 08:00", "Una vez", "Hecho"},
          {"Pospuesta", "15/12/2026 07:00", "Una vez", "Hecho"},
          {"Pastilla", "15/12/2026 10:13", "Cada dia", "Pospuesto"},
          {"Desde la consola", "15/12/2026 12:00", "Una vez", "Pendiente"}},
         ""},
        {"reloaded after a hand edit",
         [&] {
             std::ofstream(dir.path() / "reminders.json", std::ios::binary)
                 << R"([{"id": "hand", "text": "Escrito a mano", "due": "2026-12-20T10:00:00"},)"
                 << R"( {"id": "cli", "text": "Desde la consola", "due": "2026-12-15T12:00:00"}])";
             ASSERT_TRUE(store.load(now));
         },
         {{"Desde la consola", "15/12/2026 12:00", "Una vez", "Pendiente"},
          {"Escrito a mano", "20/12/2026 10:00", "Una vez", "Pendiente"}},
         ""},
    };
    // There is no refresh() between the change and the checks: the panel has to learn of it from
    // the store. Completing "Pospuesta" also drops its snooze, so it returns from 09:30 to 07:00.
    // Snoozing "Pastilla" by ten minutes counts from 10:03, which gives 10:13. Once the current
    // reminder is removed nothing is current, and no neighbour takes its place.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(rows(panel), step.rows);
        EXPECT_EQ(current(panel), step.current);
        EXPECT_EQ(panel.filter->currentText(), "Todos");
    }

    // The current reminder stays current as it moves, and completing it there now works.
    select(panel, "cli");
    // Changing the record in place tells nobody; it is save() that makes the table follow. The new
    // date, 25 December, lies after the hand-written reminder of the 20th, so the row moves to the
    // end and must take the current mark with it.
    store.get("cli")->due = make_datetime(2026, 12, 25, 9, 0);
    store.save();
    EXPECT_EQ(current(panel), "cli");
    EXPECT_EQ(rows(panel).back()[0], "Desde la consola");
    panel.complete_selected();
    EXPECT_TRUE(store.get("cli")->is_done());
    EXPECT_EQ(rows(panel).back()[3], "Hecho");
}

TEST_F(Panel, AChangeElsewhereKeepsTheScrollAndTheFilter) {
    for (int i = 0; i < 200; ++i)
        store.items.push_back(record("r" + std::to_string(i), "Uno de muchos " + std::to_string(i),
                                     make_datetime(2026, 12, 16, 0, 0) + minutes(i)));
    store.save();
    RemindersPanel panel(store, nullptr, clock);
    panel.show();
    select(panel, "r150");
    panel.table->scrollTo(panel.table->currentIndex(), QAbstractItemView::PositionAtTop);
    const int scrolled = panel.table->verticalScrollBar()->value();
    // Makes sure that the view really has scrolled; with the list still near its top the checks
    // below would prove nothing.
    ASSERT_GT(scrolled, 100);
    ASSERT_EQ(cell(panel, panel.table->rowAt(0), 0, Qt::UserRole).toString(), "r150");

    store.complete(*store.get("future"), now); // a row far above leaves "Pendientes"
    // Five minutes from now is 10:08 today, so r10 moves from tomorrow to near the top, still
    // above the view. With "Cena" gone as well, r150 slides from row 153 to row 152, counting from
    // 0. A view left at its old row would start with r151, so the scroll has to follow the
    // reminder.
    store.snooze(*store.get("r10"), 5, now);   // and one moves up
    EXPECT_EQ(panel.filter->currentText(), "Pendientes");
    EXPECT_EQ(current(panel), "r150");
    // The rows in view are the ones the user had: the chosen one still at the top.
    EXPECT_EQ(cell(panel, panel.table->rowAt(0), 0, Qt::UserRole).toString(), "r150");
    // Qt keeps the selection apart from the current index, so both have to be put back after the
    // rows change.
    EXPECT_TRUE(panel.table->selectionModel()->isRowSelected(panel.table->currentIndex().row(), {}));
    panel.hide();
}

// The reminder the user chose stays in sight when its row moves far: another filter, its own
// "Completar", a change elsewhere. A change elsewhere while the user looks at other rows
// leaves the view where the user put it.
TEST_F(Panel, TheChosenReminderStaysInSightWhenItsRowMovesFar) {
    for (int i = 0; i < 80; ++i) {
        Reminder done = record("old" + std::to_string(i), "Hecho hace tiempo " + std::to_string(i),
                               make_datetime(2026, 12, 1, 0, 0) + minutes(i));
        done.done_at = done.due;
        store.items.push_back(done);
        store.items.push_back(record("p" + std::to_string(i), "Más tarde " + std::to_string(i),
                                     make_datetime(2026, 12, 15, 12, 0) + minutes(i)));
    }
    // The items were pushed straight into the vector, so one save writes them together before the
    // panel is built.
    store.save();
    RemindersPanel panel(store, nullptr, clock);
    panel.show();
    // The current cell must lie wholly inside the visible part of the table; one cut off at the
    // edge does not count.
    const auto in_sight = [&] {
        const QModelIndex i = panel.table->currentIndex();
        return i.isValid() && panel.table->viewport()->rect().contains(panel.table->visualRect(i));
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* current;
    } steps[] = {
        {"another filter",
         [&] {
             select(panel, "p2");
             panel.filter->setCurrentText("Todos");
         },
         "p2"},
        {"back to the first filter", [&] { panel.filter->setCurrentText("Pendientes"); }, "p2"},
        {"its own Completar",
         [&] {
             // Back to the top first, so that the view left by the step before cannot happen to
             // show the row's new place.
             panel.table->scrollToTop();
             select(panel, "daily");
             panel.complete_selected(); // to tomorrow: the last row
         },
         "daily"},
        {"snoozed from its bubble",
         [&] {
             panel.table->scrollToTop();
             select(panel, "p1");
             // A day from now is 16 December 10:03, later than the 08:00 to which "daily" has just
             // moved, so p1 goes from near the top to the last row.
             store.snooze(*store.get("p1"), 24 * 60, now);
         },
         "p1"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(current(panel), step.current);
        EXPECT_TRUE(in_sight());
    }

    // The user scrolled away from the chosen row: a change elsewhere leaves the view there.
    panel.table->scrollToTop();
    // "Pastilla" has moved to tomorrow by now, which leaves this one as the first row, out of
    // sight once the table is scrolled to its end.
    select(panel, "snoozed");
    panel.table->scrollToBottom();
    const int scrolled = panel.table->verticalScrollBar()->value();
    // p3 moves to 10:08, from one place near the top to another. The number of rows above the view
    // stays the same, so the scroll value must not change at all.
    store.snooze(*store.get("p3"), 5, now);
    EXPECT_EQ(current(panel), "snoozed");
    EXPECT_FALSE(in_sight());
    EXPECT_EQ(panel.table->verticalScrollBar()->value(), scrolled);
    panel.hide();
}

// The columns are as wide as Qt's own sizing to contents makes them, shown or not, however
// long the list (its precision: the rows about the view).
TEST_F(Panel, ColumnsAreAsWideAsTheirContents) {
    const char* repeats[] = {R"({"kind":"daily","every":3})",
                             R"({"kind":"weekly","every":1,"weekdays":[0,1,2,3,4,5,6]})",
                             R"({"kind":"interval","every":45})"};
    // The long repeat texts are rare and far apart: rows 499, 999 and 1499 of this series take the
    // three in turn, the last of them at its end. A width measured on the first rows alone would
    // miss them.
    for (int i = 0; i < 1500; ++i) {
        Reminder r =
            record("m" + std::to_string(i), "Otro más", make_datetime(2026, 12, 16, 0, 0) + minutes(37 * i),
                   i % 500 == 499 ? std::optional(Json::parse(repeats[(i / 500) % 3])) : std::nullopt);
        // Snoozes a row now and then (5, 102, 199 and so on), so the state column holds
        // "Pospuesto" among "Pendiente".
        if (i % 97 == 5)
            r.snooze_until = r.due + minutes(3);
        store.items.push_back(r);
    }
    store.save();
    RemindersPanel panel(store, nullptr, clock);
    const auto widths = [&] {
        std::vector<int> out;
        for (int col = 0; col < 4; ++col)
            out.push_back(panel.table->columnWidth(col));
        return out;
    };
    // Has Qt size the three columns after the first, which is stretched to fill the rest. This
    // changes the table itself, so the panel's own widths have to be read beforehand.
    const auto qt_widths = [&] {
        for (int col = 1; col < 4; ++col)
            panel.table->resizeColumnToContents(col);
        return widths();
    };
    for (const char* shown : {"before it is shown", "shown"}) {
        SCOPED_TRACE(shown);
        // Compared as a string_view, because == on two const char* would compare addresses and not
        // the text.
        if (std::string_view(shown) == "shown") {
            panel.show();
            // At the end of the list other rows are about the view than at the start, so refresh()
            // has to fit the columns anew from there.
            panel.table->scrollToBottom();
            panel.refresh();
        }
        const auto fitted = widths();
        EXPECT_EQ(fitted, qt_widths());
    }
    panel.hide();
}

// What the panel's modal editor opened on, if it opened: it is cancelled at once.
class EditorWatch {
public:
    // The zero timer fires once an event loop runs. If a key opens the editor, that is the
    // editor's own loop, which lets the timer close it while the key press is still waiting. So
    // the watch is created before the key press, and it must live until the timer has fired, as
    // the timer holds a pointer to it.
    EditorWatch() {
        QTimer::singleShot(0, [this] {
            if (auto* editor = qobject_cast<ReminderEditor*>(QApplication::activeModalWidget())) {
                opened = editor->text->text().toStdString();
                editor->reject();
            }
        });
    }
    // Stays empty if no ReminderEditor was the active modal window when the timer fired, which is
    // how a test tells that nothing opened.
    std::optional<std::string> opened;
};

TEST_F(Panel, TabLeavesTheTableEnterOpensItsRowAndDeleteAsks) {
    RecordedPrompts prompts(false);
    RemindersPanel panel(store, nullptr, clock);
    panel.show();
    // Keyboard focus belongs to the active window. Until this one is active,
    // QApplication::focusWidget() does not give its widgets and the checks on Tab would have
    // nothing to look at.
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

    // Into the table from the quick-add line, out of it to the first button, and back.
    ASSERT_EQ(QApplication::focusWidget(), panel.quick);
    QTest::keyClick(panel.quick, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), panel.table);
    select(panel, "future");
    // A table by default uses Tab to step from cell to cell. Here it has to leave the table, and
    // coming back must find the same reminder current.
    QTest::keyClick(panel.table, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button(panel, "Nuevo"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), panel.table);
    EXPECT_EQ(current(panel), "future");

    // Qt has two keys for this, Key_Return on the main block and Key_Enter on the number pad, so
    // both are tried.
    for (Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        EditorWatch editor;
        QTest::keyClick(panel.table, enter);
        EXPECT_EQ(editor.opened, "Cena");
    }
    QTest::keyClick(panel.table, Qt::Key_Delete);
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].title, "Borrar recordatorio");
    EXPECT_EQ(prompts.questions[0].text, "¿Borrar «Cena»?");
    // The question was answered with no, so the reminder is still in the store.
    EXPECT_NE(store.get("future"), nullptr);

    // With no row, neither does anything.
    panel.filter->setCurrentText("Completados");
    // The current index is cleared by hand so that the check does not depend on what the change of
    // filter leaves current.
    panel.table->setCurrentIndex({});
    EditorWatch none;
    QTest::keyClick(panel.table, Qt::Key_Return);
    QTest::keyClick(panel.table, Qt::Key_Delete);
    // Gives the timer of the watch its turn while the object it points to still exists, since no
    // editor's loop has run it here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(none.opened);
    EXPECT_EQ(prompts.questions.size(), 1u);
    panel.hide();
}

// Qt's tab order follows the order in which widgets are made unless it is set. The sync button is
// added before the calendar's two and yet is expected after them, so the panel has to arrange the
// order by place whenever hooks arrive.
TEST_F(Panel, TabWalksTheButtonsAddedLaterInTheirPlace) {
    RemindersPanel panel(store, nullptr, clock);
    // As the controller adds them: the sync's, then the calendar's.
    panel.set_sync_hooks({[] {}, [] { return QStringLiteral("Sin sincronizar"); }});
    panel.set_calendar_hooks(
        {[](const QString&) { return QString(); }, [](const QString&) { return QString(); }});
    panel.show();
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    panel.table->setFocus();
    QStringList order;
    // Eight presses for eight buttons, starting at the table. A stop on something other than a
    // button is noted as "?", so it shows up in the comparison at its place.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
        order << (b ? b->text() : QStringLiteral("?"));
    }
    EXPECT_EQ(order, (QStringList{"Nuevo", "Editar", "Completar", "Borrar", "Importar calendario…",
                                  "Exportar calendario…", "Sincronizar ahora", "Cerrar"}));
    panel.hide();
}

} // namespace
} // namespace wobblet

namespace wobblet {
namespace {

TEST_F(Panel, TheQuickLineTellsHowItIsReadAndEnterAddsAsNuevoDoes) {
    RemindersPanel panel(store, nullptr, clock);
    QSignalSpy changed(&panel, &RemindersPanel::changed);
    EXPECT_EQ(panel.quick->placeholderText(), "Añadir rápido: mañana 9:00 llamar a Ana");

    // While typing: the reading, or why there is none; Enter on a line that cannot be read
    // adds nothing and keeps it.
    panel.quick->setText(QString::fromUtf8("mañana 9:00 llamar a Ana")); // keyClicks types ASCII only
    // The expected text comes from the same functions that read and describe a quick line, given
    // the same time. This test checks that the panel passes them on; the wording can change
    // without touching it.
    EXPECT_EQ(panel.quick_reading->text().toStdString(),
              describe_quick_reminder(
                  std::get<QuickReminder>(read_quick_line("mañana 9:00 llamar a Ana", NOW)), NOW));
    // February has no 31st, so the line cannot be read. std::get would throw if it were read after
    // all, and the test would fail there.
    panel.quick->setText("el 31/02 pagar");
    const std::string why = std::get<QuickLineError>(read_quick_line("el 31/02 pagar", NOW)).message;
    EXPECT_EQ(panel.quick_reading->text().toStdString(), why);
    QTest::keyClick(panel.quick, Qt::Key_Return);
    // Still the fixture's four reminders.
    EXPECT_EQ(store.items.size(), 4u);
    EXPECT_EQ(panel.quick->text(), "el 31/02 pagar");
    EXPECT_EQ(changed.count(), 0);

    // Escape empties the line and leaves the panel open.
    panel.show();
    // Escape closes a QDialog by default, so the line has to take the key for itself before it
    // gets that far.
    QTest::keyClick(panel.quick, Qt::Key_Escape);
    EXPECT_TRUE(panel.quick->text().isEmpty());
    EXPECT_TRUE(panel.isVisible());

    // This phrase is plain ASCII, so it can be typed key by key, and Enter then works on text that
    // came in as a user's would.
    QTest::keyClicks(panel.quick, "cada lunes a las 8 sacar la basura");
    QTest::keyClick(panel.quick, Qt::Key_Return);
    EXPECT_TRUE(panel.quick->text().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(store.items.size(), 5u);
    const Reminder& added = store.items.back();
    const auto expected = std::get<QuickReminder>(read_quick_line("cada lunes a las 8 sacar la basura", NOW));
    EXPECT_EQ(added.text, expected.text);
    EXPECT_EQ(added.due, expected.due);
    // The phrase says "every Monday", so the repeat it yields has to reach the stored reminder
    // along with the text and the due time.
    EXPECT_EQ(added.repeat, expected.repeat);
    EXPECT_EQ(added.created_at, NOW);
    EXPECT_FALSE(added.snooze_until || added.done_at);
    // Written at once, the editor's record form.
    Json on_disk = Json::parse(file());
    ASSERT_EQ(on_disk.size(), 5u);
    // Compares the whole record, so a field lost or altered on its way to the file would show.
    EXPECT_EQ(on_disk.back(), added.to_dict());
    bool listed = false;
    // Searched for by text, because the row's place depends on the due time read from the phrase.
    for (const auto& row : rows(panel))
        listed = listed || row[0] == expected.text;
    EXPECT_TRUE(listed);
    panel.hide();
}

} // namespace
} // namespace wobblet
