// The editor by keyboard: Tab walks its rows in the order they are seen, and a refused text
// gives the focus back to "Texto".
#include "ui/reminder_editor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "core/base/time.h"
#include "support/modal.h"

namespace wobblet {
namespace {

QPushButton* labelled(QWidget& w, const QString& label) {
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == label)
            return b;
    return nullptr;
}

TEST(ReminderEditorKeyboard, TabWalksTheRowsInTheOrderTheyAreSeen) {
    ReminderEditor editor;
    auto* box = editor.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    std::vector<QWidget*> rows{editor.text, editor.due};
    for (const char* label : {"+10 min", "+1 h", "+3 h", "Manana 9:00"}) {
        rows.push_back(labelled(editor, label));
        ASSERT_NE(rows.back(), nullptr) << label;
    }
    rows.insert(rows.end(), {editor.kind, editor.every});
    rows.insert(rows.end(), editor.weekdays.begin(), editor.weekdays.end());
    rows.insert(rows.end(), {editor.on_day, editor.month_day, editor.month, editor.on_last_day,
                             editor.on_weekday, editor.week, editor.weekday, editor.has_until, editor.until});
    rows.push_back(box->button(QDialogButtonBox::Ok));
    rows.push_back(box->button(QDialogButtonBox::Cancel));

    // The focus chain from "Texto", with the pieces inside a field left out.
    std::vector<QWidget*> walked{editor.text};
    for (QWidget* w = editor.text->nextInFocusChain(); w != editor.text; w = w->nextInFocusChain())
        if (std::find(rows.begin(), rows.end(), w) != rows.end())
            walked.push_back(w);
    EXPECT_EQ(walked, rows);
}

TEST(ReminderEditorKeyboard, ARefusedTextGivesTheFocusBackToTheText) {
    RecordedPrompts prompts;
    ReminderEditor editor;
    editor.show();
    // "Aceptar" pressed with the mouse or Space takes the focus; so does any other field.
    QPushButton* ok = editor.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    for (QWidget* focused : std::initializer_list<QWidget*>{ok, editor.due, editor.kind}) {
        focused->setFocus();
        ASSERT_EQ(editor.focusWidget(), focused);
        editor.accept();
        EXPECT_EQ(prompts.warnings.size(), 1u);
        prompts.warnings.clear();
        EXPECT_EQ(editor.focusWidget(), editor.text) << focused->metaObject()->className();
        EXPECT_TRUE(editor.isVisible());
    }
}

// A due typed over the one the editor offers, as it is shown, after Tab alone or after Tab
// and Ctrl+A. Late in the evening the offer is already tomorrow, at a month's or a year's
// end another month or year.
TEST(ReminderEditorKeyboard, ADueTypedOverTheOfferedOneIsTheOneTyped) {
    struct Case {
        LocalDateTime now;
        const char* typed;
        LocalDateTime wanted;
    };
    const Case cases[] = {
        {make_datetime(2027, 1, 2, 10, 0, 5), "05/03/2027 08:30", make_datetime(2027, 3, 5, 8, 30, 0)},
        {make_datetime(2027, 1, 2, 10, 0, 5), "050320270830", make_datetime(2027, 3, 5, 8, 30, 0)},
        {make_datetime(2027, 1, 2, 10, 0, 5), "17/11/2028 19:45", make_datetime(2028, 11, 17, 19, 45, 0)},
        {make_datetime(2027, 1, 2, 23, 55, 5), "02/01/2027 23:56", make_datetime(2027, 1, 2, 23, 56, 0)},
        {make_datetime(2027, 1, 30, 23, 55, 0), "30/01/2027 23:59", make_datetime(2027, 1, 30, 23, 59, 0)},
        {make_datetime(2027, 12, 31, 23, 58, 0), "31/12/2027 23:59", make_datetime(2027, 12, 31, 23, 59, 0)},
    };
    for (bool select_all : {false, true}) {
        for (const Case& c : cases) {
            ReminderEditor editor(nullptr, std::nullopt, [now = c.now] { return now; });
            editor.show();
            QApplication::setActiveWindow(&editor);
            editor.due->setFocus(Qt::TabFocusReason);
            if (select_all)
                QTest::keyClick(editor.due, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor.due, QString::fromLatin1(c.typed));
            EXPECT_EQ(from_qdt(editor.due->dateTime()), c.wanted)
                << c.typed << (select_all ? " over the whole text" : "") << " gave "
                << editor.due->dateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")).toStdString();
        }
    }
    // The last day of a repeat, typed the same way.
    ReminderEditor editor(nullptr, std::nullopt, [] { return make_datetime(2027, 1, 2, 10, 0, 0); });
    editor.kind->setCurrentIndex(1);
    editor.has_until->setChecked(true);
    editor.show();
    QApplication::setActiveWindow(&editor);
    editor.until->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(editor.until, QStringLiteral("30/06/2028"));
    EXPECT_EQ(editor.until->date(), QDate(2028, 6, 30));
}

} // namespace
} // namespace wobblet
