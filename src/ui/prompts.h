#pragma once
// The modal warning and yes/no question boxes of the dialogs. Tests replace them with
// answers of their own, so no test blocks on a box.

#include <functional>

#include <QString>

class QWidget;

namespace wobblet::prompts {

using Warn = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
using Ask = std::function<bool(QWidget* parent, const QString& title, const QString& text)>;

// A warning box with one OK button.
void warn(QWidget* parent, const QString& title, const QString& text);
// A question box with Yes and No; true for Yes.
bool ask(QWidget* parent, const QString& title, const QString& text);

// Replaces the boxes; an empty handler restores the real box.
void set_handlers(Warn warn, Ask ask);

} // namespace wobblet::prompts
