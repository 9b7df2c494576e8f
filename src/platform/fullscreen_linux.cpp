// X11 through the EWMH properties: the active window, its type and state, its frame against
// the monitors.
#include "platform/fullscreen.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QGuiApplication>
#include <QScreen>

#include "platform/x11.h"

namespace wobblet {

namespace {

bool has(const std::vector<std::uint32_t>& list, xcb_atom_t a) {
    return a != XCB_ATOM_NONE && std::find(list.begin(), list.end(), a) != list.end();
}

// Monitors in X's own pixels: Qt keeps a screen's origin and divides its size by the scale.
std::vector<Rect> monitors() {
    std::vector<Rect> result;
    const auto screens = QGuiApplication::screens();
    for (const QScreen* s : screens) {
        const QRect g = s->geometry();
        const double ratio = s->devicePixelRatio();
        result.push_back(Rect{g.left(), g.top(), static_cast<int>(std::lround(g.width() * ratio)),
                              static_cast<int>(std::lround(g.height() * ratio))});
    }
    return result;
}

ForegroundWindow foreground() {
    ForegroundWindow fg;
    auto active = x11::property32(x11::root(), x11::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || active->empty() || (*active)[0] == XCB_WINDOW_NONE)
        return fg;
    const xcb_window_t window = (*active)[0];
    fg.id = window;
    if (auto types = x11::property32(window, x11::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM))
        fg.shell = has(*types, x11::atom("_NET_WM_WINDOW_TYPE_DESKTOP")) ||
                   has(*types, x11::atom("_NET_WM_WINDOW_TYPE_DOCK"));
    if (auto state = x11::property32(window, x11::atom("_NET_WM_STATE"), XCB_ATOM_ATOM)) {
        fg.fullscreen_state = has(*state, x11::atom("_NET_WM_STATE_FULLSCREEN"));
        fg.maximised = has(*state, x11::atom("_NET_WM_STATE_MAXIMIZED_VERT")) &&
                       has(*state, x11::atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    }
    fg.frame = x11::frame_rect(window);
    return fg;
}

} // namespace

bool blocking_fullscreen(NativeWindow target) {
    if (target == 0 || !x11::connection())
        return false;
    const ForegroundWindow fg = foreground();
    if (fg.id == 0 || fg.id == target)
        return false;
    const auto screens = monitors();
    return decide_blocking(fg, target, x11::frame_rect(static_cast<xcb_window_t>(target)), screens);
}

bool foreground_is_fullscreen() {
    if (!x11::connection())
        return false;
    const auto screens = monitors();
    return fullscreen_monitor(foreground(), screens).has_value();
}

} // namespace wobblet
