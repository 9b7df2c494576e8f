/*
 * Sends warnings and questions to a replacement handler when one is set, and otherwise to a modal
 * QMessageBox. Both handlers are process-wide, and set_handlers overwrites the pair, so setting
 * one alone restores the other's box.
 */
#include "ui/prompts.h"

#include <QMessageBox>

namespace wobblet::prompts {

namespace {

Warn& warn_handler() {
    static Warn handler;
    return handler;
}

Ask& ask_handler() {
    static Ask handler;
    return handler;
}

} // namespace

void warn(QWidget* parent, const QString& title, const QString& text) {
    if (warn_handler())
        warn_handler()(parent, title, text);
    else
        QMessageBox::warning(parent, title, text);
}

bool ask(QWidget* parent, const QString& title, const QString& text) {
    if (ask_handler())
        return ask_handler()(parent, title, text);
    // A result other than Yes counts as a refusal.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void set_handlers(Warn warn, Ask ask) {
    warn_handler() = std::move(warn);
    ask_handler() = std::move(ask);
}

} // namespace wobblet::prompts
