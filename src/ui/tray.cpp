#include "ui/tray.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace wobblet {

Tray::Tray(const QIcon& icon, QMenu* menu, Refresh refresh, QObject* parent)
    : QObject(parent), menu_(menu), icon_(new QSystemTrayIcon(icon, this)), refresh_(std::move(refresh)) {
    icon_->setToolTip(QStringLiteral("Wobblet"));
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The context menu is opened by the tray icon itself; only a plain click is ours.
        if (reason == QSystemTrayIcon::Trigger)
            emit triggered();
    });
    if (refresh_)
        connect(menu_.get(), &QMenu::aboutToShow, this, [this] { refresh_(*menu_); });
}

// The icon goes before the menu it shows.
Tray::~Tray() {
    delete icon_;
}

void Tray::show() {
    icon_->show();
}

void Tray::set_tooltip(const QString& text) {
    icon_->setToolTip(text);
}

void Tray::notify(const QString& title, const QString& message) {
    icon_->showMessage(title, message, QSystemTrayIcon::Information, NOTIFY_MS);
}

void Tray::set_icon(const QIcon& icon) {
    icon_->setIcon(icon);
}

} // namespace wobblet
