/*
 * Works out by rectangle arithmetic the band the pet's window walks along. resolve() prepares the
 * work-area placement first and leaves it only when the mode, the auto-hide answer and the edge
 * found by taskbar_strip() all allow the strip.
 */
#include "platform/taskbar.h"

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
    // An empty autohide function counts as a taskbar that stays visible.
    if (mode != "taskbar" || (autohide && autohide()))
        return free;
    auto strip = taskbar_strip(full, avail);
    if (!strip || strip->edge == "left" || strip->edge == "right")
        return free;
    const Rect& s = strip->rect;
    return Placement{{s.left, s.bottom() - height + 1, s.width, height}, strip->edge, true};
}

} // namespace wobblet
