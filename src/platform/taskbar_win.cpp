// The shell is asked one thing: does the taskbar hide itself? (and, for diagnostics, its edge)
#include "platform/taskbar.h"

#include <windows.h>

#include <shellapi.h>

namespace wobblet {

namespace {

APPBARDATA fresh_record() {
    APPBARDATA data{};
    data.cbSize = sizeof data;
    return data;
}

} // namespace

bool is_autohide() {
    APPBARDATA data = fresh_record();
    return (SHAppBarMessage(ABM_GETSTATE, &data) & ABS_AUTOHIDE) != 0;
}

std::string raw_edge() {
    APPBARDATA data = fresh_record();
    if (SHAppBarMessage(ABM_GETTASKBARPOS, &data) == 0)
        return "bottom";
    switch (data.uEdge) {
    case ABE_LEFT:
        return "left";
    case ABE_TOP:
        return "top";
    case ABE_RIGHT:
        return "right";
    default:
        return "bottom";
    }
}

} // namespace wobblet
