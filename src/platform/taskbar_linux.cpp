// X11 panels reserve their strip through a strut, which Qt already folds into each screen's
// work area; none reports an auto-hide state or a "primary taskbar".
#include "platform/taskbar.h"

namespace wobblet {

bool is_autohide() {
    return false;
}

std::string raw_edge() {
    return "bottom";
}

} // namespace wobblet
