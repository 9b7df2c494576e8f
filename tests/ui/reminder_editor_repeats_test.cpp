// The editor's monthly and yearly repeats, its end, and the first day a repeat names: what it
// shows for a reminder and what it writes back.
#include "ui/reminder_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <gtest/gtest.h>

#include "support/modal.h"
#include "support/temp_dir.h"
#include "ui/reminders_panel.h"

namespace wobblet {
namespace {

// Drives the editor through its widgets at a fixed time and checks what comes out. repeat_spec()
// gives the rule, due_spec() the due moved on to the first day that rule names, and the first_time
// label announces such a move. build() makes a new reminder from these and apply_to() writes them
// into an existing one. The kind is chosen before the fields that depend on it, since it decides
// which of them count. The last test reads the descriptions through a store and the panel's model.
const LocalDateTime NOW = make_datetime(2026, 12, 19, 18, 36, 12); // a Saturday

// The time is copied into the lambda, so the clock stays valid after the argument is gone.
Clock fixed(LocalDateTime t) {
    return [t] { return t; };
}

// The due has to be valid ISO text, since the parsed result is dereferenced unchecked. A null
// repeat makes a reminder that happens once.
Reminder record(const char* due, const char* repeat) {
    Reminder r("Recordar", *parse_iso(due), NOW,
               repeat ? std::optional<Json>(Json::parse(repeat)) : std::nullopt);
    // A fixed id, so every record made here shares it.
    r.id = "r";
    return r;
}

// An ASSERT needs a function returning void, and its failure leaves only this helper: the calling
// test runs on. The check matters because a non-editable combo box ignores a text it does not
// have.
void choose(ReminderEditor& editor, const char* kind) {
    editor.kind->setCurrentText(QString::fromUtf8(kind));
    ASSERT_EQ(editor.kind->currentText(), QString::fromUtf8(kind));
}

// A Saturday's "Yoga" for 18:46, weekly on Tuesdays only: it first falls due on Tuesday.
TEST(EditorFirstTime, AWeeklyReminderStartsOnTheFirstDayItNames) {
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    editor.text->setText("Yoga");
    editor.due->setDateTime(to_qdt(make_datetime(2026, 12, 19, 18, 46)));
    choose(editor, "Semanal");
    // The boxes count from Monday as 0, so 1 is Tuesday. From Saturday the 19th the next one is
    // the 22nd, and the time of day stays 18:46.
    editor.weekdays[1]->setChecked(true);
    Reminder made = editor.build();
    EXPECT_EQ(to_iso(made.due), "2026-12-22T18:46:00");
    EXPECT_EQ(made.repeat->dump(), R"({"kind":"weekly","every":1,"weekdays":[1]})");
    EXPECT_FALSE(made.is_due(make_datetime(2026, 12, 19, 18, 46))) << "not on the Saturday";

    // Saturday ticked too: today it is.
    editor.weekdays[5]->setChecked(true);
    // The due field still holds the 19th after the first build(), so a second one starts again
    // from there and finds that Saturday now counts.
    EXPECT_EQ(to_iso(editor.build().due), "2026-12-19T18:46:00");
}

TEST(EditorFirstTime, TheEditorSaysWhenTheFirstTimeIsLater) {
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    editor.due->setDateTime(to_qdt(make_datetime(2026, 12, 19, 18, 46)));
    // The editor is never shown here, so isVisible() would be false whatever the label's state.
    // isVisibleTo() tells whether it would appear along with the editor.
    EXPECT_FALSE(editor.first_time->isVisibleTo(&editor));
    choose(editor, "Semanal");
    editor.weekdays[1]->setChecked(true);
    EXPECT_TRUE(editor.first_time->isVisibleTo(&editor));
    EXPECT_EQ(editor.first_time->text(), "La primera vez: 22/12/2026 18:46");
    // With Saturday ticked the due is itself the first time, so there is nothing to announce.
    editor.weekdays[5]->setChecked(true);
    EXPECT_FALSE(editor.first_time->isVisibleTo(&editor));
}

TEST(EditorFirstTime, EditingMovesADueTheNewRepeatDoesNotName) {
    Reminder r = record("2026-12-19T18:46:00", nullptr);
    ReminderEditor editor(nullptr, r, fixed(NOW));
    choose(editor, "Semanal");
    editor.weekdays[1]->setChecked(true);
    // The editor was opened on this same record; apply_to() replaces its due and its repeat
    // together, so that the two agree.
    editor.apply_to(r);
    EXPECT_EQ(to_iso(r.due), "2026-12-22T18:46:00");

    // Monthly on the 1st from the 19th: the 1st of January.
    Reminder rent = record("2026-12-19T09:00:00", nullptr);
    ReminderEditor monthly(nullptr, rent, fixed(NOW));
    choose(monthly, "Mensual");
    // 1 December lies before the due of the 19th, so the first day that fits is in the next month.
    monthly.month_day->setValue(1);
    monthly.apply_to(rent);
    EXPECT_EQ(to_iso(rent.due), "2027-01-01T09:00:00");
    EXPECT_EQ(rent.repeat->dump(), R"({"kind":"monthly","every":1,"day":1})");
}

TEST(EditorMonths, TheDayWeekAndMonthFollowTheDueUntilChosenByHand) {
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    // The 29th is the fifth Monday, and a fifth week is offered as "último".
    editor.due->setDateTime(to_qdt(make_datetime(2027, 3, 29, 10, 0))); // the last Monday of March
    choose(editor, "Mensual");
    EXPECT_TRUE(editor.on_day->isChecked());
    EXPECT_EQ(editor.month_day->value(), 29);
    EXPECT_EQ(editor.week->currentText(), "último");
    EXPECT_EQ(editor.weekday->currentText(), "lunes");
    EXPECT_EQ(editor.month->currentText(), "marzo");
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"monthly","every":1,"day":29})");
    EXPECT_FALSE(editor.first_time->isVisibleTo(&editor));

    // Only the kind of day changes here; the week and the weekday come from the due. The last week
    // is written as -1 and Monday as 0.
    editor.on_weekday->setChecked(true);
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"monthly","every":1,"week":-1,"weekday":0})");
    editor.week->setCurrentIndex(0); // "primer": the first Monday of April
    // The step counts from the due's month. March's first Monday, the 1st, is before the 29th, so
    // the next month in turn is May, where it is the 3rd; with a step of one it would be 5 April.
    editor.every->setValue(2);       // every two months: of May
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"monthly","every":2,"week":1,"weekday":0})");
    EXPECT_EQ(to_iso(editor.due_spec()), "2027-05-03T10:00:00");
    EXPECT_EQ(editor.first_time->text(), "La primera vez: 03/05/2027 10:00");
    // Chosen by hand: moving the due keeps the choice.
    editor.due->setDateTime(to_qdt(make_datetime(2027, 4, 14, 10, 0)));
    EXPECT_EQ(editor.week->currentText(), "primer");
    // Only the week was picked by hand, yet the weekday holds as well: 14 April is a Wednesday and
    // the rule still says Monday.
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"monthly","every":2,"week":1,"weekday":0})");

    editor.on_last_day->setChecked(true);
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"monthly","every":2,"day":-1})");
    // April ends after the 14th, so the due's own month serves and the step of two does not come
    // into it.
    EXPECT_EQ(to_iso(editor.due_spec()), "2027-04-30T10:00:00");
}

TEST(EditorMonths, YearlyOnADayOfAMonth) {
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    editor.due->setDateTime(to_qdt(make_datetime(2027, 3, 3, 9, 0)));
    choose(editor, "Anual");
    EXPECT_TRUE(editor.month->isEnabled());
    EXPECT_FALSE(editor.on_weekday->isEnabled());
    EXPECT_TRUE(editor.every->isEnabled());
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"yearly","every":1,"month":3,"day":3})");
    editor.month_day->setValue(29);
    editor.month->setCurrentText("febrero");
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"yearly","every":1,"month":2,"day":29})");
    // After 3 March 2027 the next 29 February is in 2028, a leap year.
    EXPECT_EQ(to_iso(editor.due_spec()), "2028-02-29T09:00:00");
    editor.on_last_day->setChecked(true);
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"yearly","every":1,"month":2,"day":-1})");
    // The last day is worked out for the year it falls in: February 2027 is already past, and in
    // 2028 it ends on the 29th.
    EXPECT_EQ(to_iso(editor.due_spec()), "2028-02-29T09:00:00");

    // The weekday choice is the month's only: a yearly repeat takes the day instead.
    choose(editor, "Mensual");
    editor.on_weekday->setChecked(true);
    choose(editor, "Anual");
    EXPECT_TRUE(editor.on_day->isChecked());
    // The 29 and February chosen earlier survive the change to monthly and back.
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"yearly","every":1,"month":2,"day":29})");
}

TEST(EditorMonths, EnablingFollowsTheKind) {
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    const struct {
        const char* kind;
        // Here days stands for the weekday boxes, month_row for the day of the month, and weekday
        // for the choice of a week and weekday.
        bool every, days, month_row, weekday, month, until;
    } cases[] = {
        {"Una vez", false, false, false, false, false, false},
        {"Cada N dias", true, false, false, false, false, true},
        {"Semanal", false, true, false, false, false, true},
        {"Cada N minutos", true, false, false, false, false, true},
        {"Mensual", true, false, true, true, false, true},
        {"Anual", true, false, true, false, true, true},
    };
    // One editor goes through all the kinds in turn, so each row also checks that what the
    // previous kind enabled is switched off again.
    for (const auto& c : cases) {
        choose(editor, c.kind);
        EXPECT_EQ(editor.every->isEnabled(), c.every) << c.kind;
        EXPECT_EQ(editor.weekdays[0]->isEnabled(), c.days) << c.kind;
        EXPECT_EQ(editor.month_day->isEnabled(), c.month_row) << c.kind;
        EXPECT_EQ(editor.on_weekday->isEnabled(), c.weekday) << c.kind;
        EXPECT_EQ(editor.month->isEnabled(), c.month) << c.kind;
        EXPECT_EQ(editor.has_until->isEnabled(), c.until) << c.kind;
        EXPECT_FALSE(editor.until->isEnabled()) << "no end until it is ticked";
    }
    // The loop ends on "Anual", a kind that can have an end, so ticking the box is enough to open
    // the date.
    editor.has_until->setChecked(true);
    EXPECT_TRUE(editor.until->isEnabled());
}

// Editing shows a rule as it is, and confirming it unchanged writes it back the same.
TEST(EditorMonths, ShowsAMonthlyOrYearlyRuleAsItIs) {
    const struct {
        const char* due;
        const char* repeat;
        const char* kind;
        int every;
        const char* on; // "day", "last" or "weekday"
        // The number shown even when the rule does not use it: then it is the due's day, such as
        // 31 for a rule on the last day with a due of 31 January.
        int day;
        // For rules that name no week this follows the due: the 15th falls in the third week, the
        // 29th counts as the last, and 28 February is still "cuarto".
        const char* week;
        const char* weekday;
        // Null where the rule names no month; the month field is then not checked.
        const char* month; // yearly
        const char* until; // dd/MM/yyyy, or nullptr
    } cases[] = {
        {"2027-01-01T09:00:00", R"({"kind":"monthly","every":1,"day":1})", "Mensual", 1, "day", 1, "primer",
         "viernes", nullptr, nullptr},
        {"2027-01-15T09:00:00", R"({"kind":"monthly","every":3,"day":15})", "Mensual", 3, "day", 15, "tercer",
         "viernes", nullptr, nullptr},
        {"2027-01-31T20:00:00", R"({"kind":"monthly","every":1,"day":-1})", "Mensual", 1, "last", 31,
         "último", "domingo", nullptr, nullptr},
        {"2027-01-04T10:00:00", R"({"kind":"monthly","every":1,"week":1,"weekday":0})", "Mensual", 1,
         "weekday", 4, "primer", "lunes", nullptr, nullptr},
        {"2027-01-29T18:00:00", R"({"kind":"monthly","every":2,"week":-1,"weekday":4})", "Mensual", 2,
         "weekday", 29, "último", "viernes", nullptr, nullptr},
        {"2027-01-12T18:00:00", R"({"kind":"monthly","every":1,"week":2,"weekday":1})", "Mensual", 1,
         "weekday", 12, "segundo", "martes", nullptr, nullptr},
        // a day other than due's, as a hand-written file may have it
        {"2027-01-20T09:00:00", R"({"kind":"monthly","every":1,"day":5})", "Mensual", 1, "day", 5, "tercer",
         "miércoles", nullptr, nullptr},
        {"2027-03-03T09:00:00", R"({"kind":"yearly","every":1,"month":3,"day":3})", "Anual", 1, "day", 3,
         "primer", "miércoles", "marzo", nullptr},
        {"2028-02-29T09:00:00", R"({"kind":"yearly","every":4,"month":2,"day":29})", "Anual", 4, "day", 29,
         "último", "martes", "febrero", nullptr},
        {"2027-02-28T09:00:00", R"({"kind":"yearly","every":1,"month":2,"day":-1})", "Anual", 1, "last", 28,
         "cuarto", "domingo", "febrero", nullptr},
        {"2027-01-01T09:00:00", R"({"kind":"monthly","every":1,"day":1,"until":"2027-06-30T23:59:59"})",
         "Mensual", 1, "day", 1, "primer", "viernes", nullptr, "30/06/2027"},
        {"2026-12-21T08:00:00", R"({"kind":"daily","every":1,"until":"2027-06-30T23:59:59"})", "Cada N dias",
         1, "day", 21, "tercer", "lunes", nullptr, "30/06/2027"},
        // an end of another time of day (from a calendar) is kept while its day is
        {"2026-12-21T08:00:00", R"({"kind":"weekly","every":1,"weekdays":[0],"until":"2027-03-01T08:00:00"})",
         "Semanal", 1, "day", 21, "tercer", "lunes", nullptr, "01/03/2027"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repeat);
        Reminder r = record(c.due, c.repeat);
        ReminderEditor editor(nullptr, r, fixed(NOW));
        EXPECT_EQ(editor.kind->currentText(), QString::fromUtf8(c.kind));
        EXPECT_EQ(editor.every->value(), c.every);
        // The string_view makes this compare the text; two plain char pointers would be compared
        // by address.
        EXPECT_EQ(editor.on_day->isChecked(), std::string_view(c.on) == "day");
        EXPECT_EQ(editor.on_last_day->isChecked(), std::string_view(c.on) == "last");
        EXPECT_EQ(editor.on_weekday->isChecked(), std::string_view(c.on) == "weekday");
        EXPECT_EQ(editor.month_day->value(), c.day);
        EXPECT_EQ(editor.week->currentText(), QString::fromUtf8(c.week));
        EXPECT_EQ(editor.weekday->currentText(), QString::fromUtf8(c.weekday));
        if (c.month) {
            EXPECT_EQ(editor.month->currentText(), QString::fromUtf8(c.month));
        }
        EXPECT_EQ(editor.has_until->isChecked(), c.until != nullptr);
        if (c.until) {
            EXPECT_EQ(editor.until->date().toString("dd/MM/yyyy"), c.until);
        }
        // The expected rule is parsed and dumped as well, so both sides have the same layout and
        // only the content can differ.
        EXPECT_EQ(editor.repeat_spec()->dump(), Json::parse(c.repeat).dump());
        // moving the due keeps the rule
        editor.due->setDateTime(to_qdt(*parse_iso(c.due) + std::chrono::days(1)));
        // A rule that was loaded counts as chosen by hand. The first Monday, with its due moved
        // from 4 January to Tuesday the 5th, is still written with weekday 0.
        EXPECT_EQ(editor.repeat_spec()->dump(), Json::parse(c.repeat).dump());
    }
}

TEST(EditorEnd, TheWholeDayChosenOrNoEnd) {
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    editor.text->setText("Antibiótico");
    editor.due->setDateTime(to_qdt(make_datetime(2026, 12, 20, 8, 0)));
    choose(editor, "Cada N dias");
    EXPECT_EQ(editor.until->date(), QDate(2026, 12, 20)) << "it starts at the due's day";
    // Setting the date does not tick the box, so on its own it leaves the rule without an end.
    editor.until->setDate(QDate(2027, 6, 30));
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"daily","every":1})") << "not ticked: no end";
    editor.has_until->setChecked(true);
    // The end is the last second of the chosen day, so the 08:00 dose of 30 June still falls
    // within it.
    EXPECT_EQ(editor.repeat_spec()->dump(), R"({"kind":"daily","every":1,"until":"2027-06-30T23:59:59"})");
    EXPECT_EQ(editor.build().describe_repeat(), "Cada dia hasta 30/06/2027");
    choose(editor, "Una vez");
    // The box is still ticked, but a reminder that happens once has no rule to carry an end.
    EXPECT_FALSE(editor.repeat_spec());
}

TEST(EditorEnd, AnEndBeforeTheFirstTimeWarnsAndStaysOpen) {
    // Has to exist before accept() is called, since the warnings are read from its list.
    RecordedPrompts prompts;
    ReminderEditor editor(nullptr, std::nullopt, fixed(NOW));
    editor.show();
    editor.text->setText("Alquiler");
    editor.due->setDateTime(to_qdt(make_datetime(2026, 12, 20, 9, 0)));
    choose(editor, "Mensual");
    editor.month_day->setValue(1);
    editor.has_until->setChecked(true);
    // Day 1 after 20 December is 1 January at 09:00, and the end, 31 December at 23:59:59, comes
    // before it.
    editor.until->setDate(QDate(2026, 12, 31));
    editor.accept();
    // An ASSERT, because the lines below index the first warning.
    ASSERT_EQ(prompts.warnings.size(), 1u);
    EXPECT_EQ(prompts.warnings[0].title, "Hasta");
    EXPECT_EQ(prompts.warnings[0].text, "La fecha de fin llega antes de la primera vez (01/01/2027 09:00).");
    EXPECT_NE(editor.result(), QDialog::Accepted);
    // An end on the very day of the first time is enough: it lasts until 23:59:59, and the
    // reminder is due at 09:00.
    editor.until->setDate(QDate(2027, 1, 1));
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    // Still the one from the first attempt: accepting raised no other.
    EXPECT_EQ(prompts.warnings.size(), 1u);
}

// The panel's "Repite" column comes from the reminders' own descriptions.
TEST(EditorMonths, ThePanelShowsTheNewDescriptions) {
    // Declared before the store, so the directory is removed only after the store is destroyed.
    TempDir dir;
    ReminderStore store(dir.path() / "reminders.json", NOW);
    for (const char* repeat :
         {R"({"kind":"monthly","every":1,"day":1})", R"({"kind":"monthly","every":1,"week":-1,"weekday":4})",
          R"({"kind":"yearly","every":1,"month":3,"day":3,"until":"2030-03-03T23:59:59"})"})
        store.add(record("2027-01-01T09:00:00", repeat));
    // The panel works on this store, so it is declared after it and destroyed first.
    RemindersPanel panel(store, nullptr, fixed(NOW));
    QStringList shown;
    for (int row = 0; row < panel.model->rowCount(); ++row)
        shown << panel.model->index(row, RemindersModel::REPEATS).data().toString();
    // The three share one due, so the texts differ only by their rules. Week -1 with weekday 4
    // reads as the last Friday, although the due, 1 January, is a first one.
    EXPECT_EQ(shown, (QStringList{"Cada mes (día 1)", "Cada mes (último viernes)",
                                  "Cada año (3 mar) hasta 03/03/2030"}));
}

} // namespace
} // namespace wobblet
