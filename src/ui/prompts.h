#pragma once
// The modal warning and yes/no question boxes of the dialogs. Tests replace them with
// answers of their own, so no test blocks on a box.

#include <functional>

#include <QString>

class QMessageBox;
class QWidget;

namespace wobblet::prompts {

using Warn = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
using Ask = std::function<bool(QWidget* parent, const QString& title, const QString& text)>;

// Room beside a window's title for the window manager's icon and buttons.
inline constexpr int TITLE_BAR_ROOM = 150;
// How wide a box must be for its title to show whole in a title bar.
int title_width(const QString& title);
// Makes the box at least title_width() wide.
void fit_title(QMessageBox& box);

// A warning box with one OK button.
void warn(QWidget* parent, const QString& title, const QString& text);
// A question box with Yes and No; true for Yes.
bool ask(QWidget* parent, const QString& title, const QString& text);

// Replaces the boxes; an empty handler restores the real box.
void set_handlers(Warn warn, Ask ask);

} // namespace wobblet::prompts
