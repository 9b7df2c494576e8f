/*
 * Converts between Qt's rectangles and the plain ones, and feeds a screen's geometry and work area
 * to the arithmetic overloads.
 */
#include "platform/taskbar.h"

#include <QRect>
#include <QScreen>

namespace wobblet {

Rect to_rect(const QRect& rect) {
    return Rect{rect.left(), rect.top(), rect.width(), rect.height()};
}

QRect to_qrect(const Rect& rect) {
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

std::optional<TaskbarStrip> taskbar_strip(const QScreen* screen) {
    if (!screen)
        return std::nullopt;
    return taskbar_strip(to_rect(screen->geometry()), to_rect(screen->availableGeometry()));
}

Placement resolve(const QScreen* screen, std::string_view mode, int height) {
    // Two empty rectangles leave no strip, so every mode gets the free placement: zero width, top
    // at -height and floor_y() at -1.
    if (!screen)
        return resolve(Rect{}, Rect{}, mode, height);
    return resolve(to_rect(screen->geometry()), to_rect(screen->availableGeometry()), mode, height);
}

} // namespace wobblet
