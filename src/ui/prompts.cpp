#include "ui/prompts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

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

int title_width(const QString& title) {
    // Window managers draw titles in bold, beside an icon and three buttons; QMessageBox
    // leaves 50 pixels for those, so a short question's title was cut ("Borra... torio").
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + TITLE_BAR_ROOM;
}

void fit_title(QMessageBox& box) {
    // The box sizes itself to its layout: a spacer as wide as the title needs, across it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(
            new QSpacerItem(title_width(box.windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
}

void warn(QWidget* parent, const QString& title, const QString& text) {
    if (warn_handler()) {
        warn_handler()(parent, title, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    fit_title(box);
    box.exec();
}

bool ask(QWidget* parent, const QString& title, const QString& text) {
    if (ask_handler())
        return ask_handler()(parent, title, text);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    fit_title(box);
    return box.exec() == QMessageBox::Yes;
}

void set_handlers(Warn warn, Ask ask) {
    warn_handler() = std::move(warn);
    ask_handler() = std::move(ask);
}

} // namespace wobblet::prompts
