#pragma once
// The tray icon: reachable when the pet is hidden or off screen. A plain click emits
// triggered; the context menu is the shared pet menu, refilled just before each opening.

#include <functional>
#include <memory>

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace wobblet {

class Tray : public QObject {
    Q_OBJECT

public:
    static constexpr int NOTIFY_MS = 4000;
    using Refresh = std::function<void(QMenu&)>;

    // Takes the menu (built without a parent). refresh, when given, runs with the menu
    // every time just before it opens.
    Tray(const QIcon& icon, QMenu* menu, Refresh refresh = {}, QObject* parent = nullptr);
    ~Tray() override;

    void show();
    void set_tooltip(const QString& text);
    // A balloon message with the information icon.
    void notify(const QString& title, const QString& message);
    // A new picture for the icon (the sheet was reloaded at a new scale or tint).
    void set_icon(const QIcon& icon);

    // The system's icon, made at the first call that needs it (show, usually): making it
    // asks the desktop which kind of tray it has, which can wait until the pet is on screen.
    QSystemTrayIcon& icon() const;
    QMenu* menu() const { return menu_.get(); }

signals:
    void triggered();

private:
    std::unique_ptr<QMenu> menu_;
    QIcon picture_;
    mutable QSystemTrayIcon* icon_ = nullptr;
    Refresh refresh_;
};

} // namespace wobblet
