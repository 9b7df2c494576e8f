#pragma once
// Date and time fields that take a date typed as they show it.
#include <QKeyEvent>
#include <QLineEdit>

namespace wobblet {

// Qt's field moves on to the next section by itself once one is full, so the separator typed
// after it skipped a section ("05/03/2027" gave the 5th of the month shown); and with the
// whole text selected (Ctrl+A) a digit was refused, leaving the day shown. Here a separator
// right after such a move is taken as already typed, and typing over the whole text starts
// in the first section.
template <class Field> class TypedDateEdit : public Field {
public:
    using Field::Field;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString typed = event->text();
        const bool digit = typed.size() == 1 && typed.front().isDigit();
        const bool separator =
            typed.size() == 1 && !digit && typed.front().isPrint() && !typed.front().isLetter();
        if (separator && moved_on_) {
            moved_on_ = false;
            event->accept();
            return;
        }
        QLineEdit* line = this->lineEdit();
        if (digit && line->hasSelectedText() && line->selectedText() == line->text())
            this->setSelectedSection(this->sectionAt(0));
        const auto before = this->currentSection();
        Field::keyPressEvent(event);
        moved_on_ = digit && this->currentSection() != before;
    }
    void focusInEvent(QFocusEvent* event) override {
        moved_on_ = false;
        Field::focusInEvent(event);
    }

private:
    bool moved_on_ = false;
};

} // namespace wobblet
