// X11 through the EWMH properties: the active window, its type and state, its frame against
// the monitors.
#include "platform/fullscreen.h"

#include <algorithm>
#include <vector>

#include <cstdlib>

#include <xcb/randr.h>

#include "platform/x11.h"

namespace wobblet {

namespace {

bool has(const std::vector<std::uint32_t>& list, xcb_atom_t a) {
    return a != XCB_ATOM_NONE && std::find(list.begin(), list.end(), a) != list.end();
}

// Monitors in X's own pixels, as the server reports them (RandR's monitors). Rebuilding
// them from Qt's logical size times the scale can round past the real monitor by a pixel.
// Without RandR the root window is the one monitor.
std::vector<Rect> monitors_of_the_server() {
    std::vector<Rect> result;
    xcb_connection_t* c = x11::connection();
    const xcb_window_t root = x11::root();
    if (!c || root == XCB_WINDOW_NONE)
        return result;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr && randr->present) {
        auto* reply = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr);
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem;
                 xcb_randr_monitor_info_next(&it))
                result.push_back(Rect{it.data->x, it.data->y, it.data->width, it.data->height});
            std::free(reply);
        }
    }
    if (result.empty()) {
        if (auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr)) {
            result.push_back(Rect{0, 0, geometry->width, geometry->height});
            std::free(geometry);
        }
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

std::vector<Rect> monitor_rects() {
    return monitors_of_the_server();
}

bool blocking_fullscreen(NativeWindow target) {
    if (target == 0 || !x11::connection())
        return false;
    const ForegroundWindow fg = foreground();
    if (fg.id == 0 || fg.id == target)
        return false;
    const auto screens = monitor_rects();
    return decide_blocking(fg, target, x11::frame_rect(static_cast<xcb_window_t>(target)), screens);
}

bool foreground_is_fullscreen() {
    if (!x11::connection())
        return false;
    const auto screens = monitor_rects();
    return fullscreen_monitor(foreground(), screens).has_value();
}

} // namespace wobblet
