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
struct MonitorsQuestion {
    xcb_randr_get_monitors_cookie_t monitors{};
    bool randr = false;
    xcb_get_geometry_cookie_t root{};
    bool sent = false;
};

MonitorsQuestion ask_monitors() {
    MonitorsQuestion q;
    xcb_connection_t* c = x11::connection();
    const xcb_window_t root = x11::root();
    if (!c || root == XCB_WINDOW_NONE)
        return q;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    q.randr = randr && randr->present;
    if (q.randr)
        q.monitors = xcb_randr_get_monitors(c, root, 1);
    q.root = xcb_get_geometry(c, root);
    q.sent = true;
    return q;
}

std::vector<Rect> answer(const MonitorsQuestion& q) {
    std::vector<Rect> result;
    xcb_connection_t* c = x11::connection();
    if (!q.sent || !c)
        return result;
    if (q.randr) {
        if (auto* reply = xcb_randr_get_monitors_reply(c, q.monitors, nullptr)) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem;
                 xcb_randr_monitor_info_next(&it))
                result.push_back(Rect{it.data->x, it.data->y, it.data->width, it.data->height});
            std::free(reply);
        }
    }
    if (auto* geometry = xcb_get_geometry_reply(c, q.root, nullptr)) {
        if (result.empty())
            result.push_back(Rect{0, 0, geometry->width, geometry->height});
        std::free(geometry);
    }
    return result;
}

// The active window, or 0.
xcb_window_t active_window() {
    auto active = x11::property32(x11::root(), x11::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active && !active->empty() ? (*active)[0] : xcb_window_t{XCB_WINDOW_NONE};
}

// Everything the decision needs is asked at once, then the answers are read: the check runs
// every couple of seconds all day, and each separate round trip would wake the program twice.
struct Answers {
    ForegroundWindow fg;
    std::optional<Rect> target_frame;
    std::vector<Rect> screens;
};

Answers ask_all(xcb_window_t window, xcb_window_t target) {
    const auto [type_atom, state_atom, desktop, dock, fullscreen, vert, horz] = x11::atoms(
        {"_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",
         "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});

    const auto types_q = x11::ask_property32(window, type_atom, XCB_ATOM_ATOM);
    const auto state_q = x11::ask_property32(window, state_atom, XCB_ATOM_ATOM);
    const auto frame_q = x11::ask_frame_rect(window);
    const auto target_q = target != XCB_WINDOW_NONE ? x11::ask_frame_rect(target) : x11::FrameQuestion{};
    const auto monitors_q = ask_monitors();

    Answers a;
    a.fg.id = window;
    if (auto types = x11::answer(types_q))
        a.fg.shell = has(*types, desktop) || has(*types, dock);
    if (auto state = x11::answer(state_q)) {
        a.fg.fullscreen_state = has(*state, fullscreen);
        a.fg.maximised = has(*state, vert) && has(*state, horz);
    }
    a.fg.frame = x11::answer(frame_q);
    a.target_frame = x11::answer(target_q);
    a.screens = answer(monitors_q);
    return a;
}

} // namespace

std::vector<Rect> monitor_rects() {
    return answer(ask_monitors());
}

bool blocking_fullscreen(NativeWindow target) {
    if (target == 0 || !x11::connection())
        return false;
    const xcb_window_t window = active_window();
    if (window == XCB_WINDOW_NONE || window == target)
        return false;
    const Answers a = ask_all(window, static_cast<xcb_window_t>(target));
    return decide_blocking(a.fg, target, a.target_frame, a.screens);
}

bool foreground_is_fullscreen() {
    if (!x11::connection())
        return false;
    const xcb_window_t window = active_window();
    if (window == XCB_WINDOW_NONE)
        return false;
    const Answers a = ask_all(window, XCB_WINDOW_NONE);
    return fullscreen_monitor(a.fg, a.screens).has_value();
}

} // namespace wobblet
