// The editor by keyboard: Tab walks its rows in the order they are seen, and a refused text
// gives the focus back to "Texto".
#include "ui/reminder_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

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

} // namespace
} // namespace wobblet
