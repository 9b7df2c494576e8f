#include "ui/tray.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace wobblet {

Tray::Tray(const QIcon& icon, QMenu* menu, Refresh refresh, QObject* parent)
    : QObject(parent), menu_(menu), picture_(icon), refresh_(std::move(refresh)) {
    if (refresh_)
        connect(menu_.get(), &QMenu::aboutToShow, this, [this] { refresh_(*menu_); });
}

QSystemTrayIcon& Tray::icon() const {
    if (!icon_) {
        auto* self = const_cast<Tray*>(this);
        icon_ = new QSystemTrayIcon(picture_, self);
        icon_->setToolTip(QStringLiteral("Wobblet"));
        icon_->setContextMenu(menu_.get());
        connect(icon_, &QSystemTrayIcon::activated, self, [self](QSystemTrayIcon::ActivationReason reason) {
            // The context menu is opened by the tray icon itself; only a plain click is ours.
            if (reason == QSystemTrayIcon::Trigger)
                emit self->triggered();
        });
    }
    return *icon_;
}

// The icon goes before the menu it shows.
Tray::~Tray() {
    delete icon_;
}

void Tray::show() {
    icon().show();
}

void Tray::set_tooltip(const QString& text) {
    icon().setToolTip(text);
}

void Tray::notify(const QString& title, const QString& message) {
    icon().showMessage(title, message, QSystemTrayIcon::Information, NOTIFY_MS);
}

void Tray::set_icon(const QIcon& icon) {
    picture_ = icon;
    if (icon_)
        icon_->setIcon(icon);
}

} // namespace wobblet
