#include "platform/taskbar.h"

#include <algorithm>

namespace wobblet {

std::optional<TaskbarStrip> taskbar_strip(const Rect& full, const Rect& avail) {
    // Bottoms are inclusive rows: a full height of 1080 and an available height of 1040, both from
    // 0, give a strip at 1040 that is 1079 - 1039 = 40 high.
    if (avail.bottom() < full.bottom())
        return TaskbarStrip{{full.left, avail.bottom() + 1, full.width, full.bottom() - avail.bottom()},
                            "bottom"};
    if (avail.top > full.top)
        return TaskbarStrip{{full.left, full.top, full.width, avail.top - full.top}, "top"};
    if (avail.left > full.left)
        return TaskbarStrip{{full.left, full.top, avail.left - full.left, full.height}, "left"};
    if (avail.right() < full.right())
        return TaskbarStrip{{avail.right() + 1, full.top, full.right() - avail.right(), full.height},
                            "right"};
    return std::nullopt;
}

Placement resolve(const Rect& full, const Rect& avail, std::string_view mode, int height,
                  const std::function<bool()>& autohide) {
    const Placement free{{avail.left, avail.bottom() - height + 1, avail.width, height}, "bottom", false};
    if (mode != "taskbar" || (autohide && autohide()))
        return free;
    auto strip = taskbar_strip(full, avail);
    if (!strip || strip->edge == "left" || strip->edge == "right")
        return free;
    const Rect& s = strip->rect;
    // The window's bottom row on the strip's bottom row; on a top strip lower than the window
    // that would leave its top (the status strip and the pet's head) above the screen, so it
    // hangs from the screen's top edge instead, over the strip and below it.
    int top = s.bottom() - height + 1;
    if (strip->edge == "top")
        top = std::max(top, s.top);
    return Placement{{s.left, top, s.width, height}, strip->edge, true};
}

} // namespace wobblet
