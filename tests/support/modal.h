#pragma once
// Answering modal dialogs from a test: a dialog's exec() runs a nested loop, so the test
// queues its part before calling the code that opens the dialog. Warning and question
// boxes are recorded and answered without showing them.

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include "ui/prompts.h"

// Runs `act` on the modal dialog of type D once its loop runs. Without one, the test fails
// and any open D is rejected so nothing hangs.
template <class D> void when_modal(std::function<void(D&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* d = qobject_cast<D*>(w)) {
            act(*d);
            return;
        }
        ADD_FAILURE() << "no modal " << D::staticMetaObject.className();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* other = qobject_cast<D*>(top); other && other->isVisible())
                other->reject();
    });
}

struct Prompt {
    std::string title;
    std::string text;
};

// Records every box while alive; questions get `answer`.
class RecordedPrompts {
public:
    explicit RecordedPrompts(bool answer = false) : answer(answer) {
        wobblet::prompts::set_handlers(
            [this](QWidget*, const QString& title, const QString& text) {
                warnings.push_back({title.toStdString(), text.toStdString()});
            },
            [this](QWidget*, const QString& title, const QString& text) {
                questions.push_back({title.toStdString(), text.toStdString()});
                return this->answer;
            });
    }
    ~RecordedPrompts() { wobblet::prompts::set_handlers({}, {}); }
    RecordedPrompts(const RecordedPrompts&) = delete;
    RecordedPrompts& operator=(const RecordedPrompts&) = delete;

    bool answer;
    std::vector<Prompt> warnings;
    std::vector<Prompt> questions;
};
