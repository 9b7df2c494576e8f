// The shell is asked one thing: does the taskbar hide itself? (and, for diagnostics, its edge)
#include "platform/taskbar.h"

#include <windows.h>

#include <shellapi.h>

namespace wobblet {

namespace {

// The shell reads cbSize to tell the record's layout, so it is set before each call; the other
// fields start at zero.
APPBARDATA fresh_record() {
    APPBARDATA data{};
    data.cbSize = sizeof data;
    return data;
}

} // namespace

AppBarCalls& appbar_calls() {
    // Built once and returned by reference, so a function put in here stays in use by
    // is_autohide() and raw_edge() until it is replaced again.
    static AppBarCalls calls{
        [] {
            APPBARDATA data = fresh_record();
            return static_cast<std::uintptr_t>(SHAppBarMessage(ABM_GETSTATE, &data));
        },
        [](unsigned& edge) {
            APPBARDATA data = fresh_record();
            if (SHAppBarMessage(ABM_GETTASKBARPOS, &data) == 0)
                return false;
            edge = data.uEdge;
            return true;
        },
    };
    return calls;
}

bool is_autohide() {
    // The state is a set of bits, so the one bit is tested rather than the whole value compared.
    return (appbar_calls().get_state() & ABS_AUTOHIDE) != 0;
}

std::string raw_edge() {
    unsigned edge = 0;
    if (!appbar_calls().get_taskbar_pos(edge))
        return "bottom";
    switch (edge) {
    case ABE_LEFT:
        return "left";
    case ABE_TOP:
        return "top";
    case ABE_RIGHT:
        return "right";
    // Covers ABE_BOTTOM and any value outside the four edges.
    default:
        return "bottom";
    }
}

} // namespace wobblet
