#pragma once
// Where the pet stands: on the taskbar's strip of a screen, or on the bottom edge of the
// screen's work area. The rectangle logic is plain arithmetic over screen rectangles
// (Qt's convention: last column = left + width - 1); the QScreen overloads read a screen's
// geometry and work area and ask the shell whether the taskbar hides itself.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Qt builds get QRect whole (to_qrect returns one); the toolkit-free Win32 test build only
// needs the rectangle arithmetic.
#if __has_include(<QRect>)
#include <QRect>
#else
class QRect;
#endif
class QScreen;

namespace wobblet {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width - 1; }
    int bottom() const { return top + height - 1; }
    bool operator==(const Rect&) const = default;
};

struct Placement {
    Rect walk_rect;              // the band the window's top-left corner moves along
    std::string edge = "bottom"; // the taskbar's edge when standing on it, else "bottom"
    bool on_taskbar = false;

    // The row the pet's lowest pixel rests on.
    int floor_y() const { return walk_rect.bottom(); }
    bool operator==(const Placement&) const = default;
};

struct TaskbarStrip {
    Rect rect;
    std::string edge; // "bottom", "top", "left" or "right"
    bool operator==(const TaskbarStrip&) const = default;
};

// Whether the taskbar hides itself; false when unknown (always false on X11, where no
// panel reports it).
bool is_autohide();

// The primary taskbar's edge as the shell reports it; "bottom" when unknown.
std::string raw_edge();

// Windows: the shell's two answers behind is_autohide and raw_edge, by default
// SHAppBarMessage with a fresh record. Tests put in the answers wine cannot give (it reports
// every taskbar auto-hidden on a one-pixel bottom strip) and put the real ones back.
struct AppBarCalls {
    // ABM_GETSTATE: the taskbar's state bits (ABS_AUTOHIDE is 1).
    std::function<std::uintptr_t()> get_state;
    // ABM_GETTASKBARPOS: false when the call fails, else true with the record's uEdge.
    std::function<bool(unsigned& edge)> get_taskbar_pos;
};
AppBarCalls& appbar_calls();

// The part of a screen its work area leaves out: bottom, then top, left, right (the first
// reduced side wins); nullopt when nothing is reserved.
std::optional<TaskbarStrip> taskbar_strip(const Rect& full, const Rect& avail);

// The placement of a window `height` pixels tall. Only mode "taskbar" stands on a
// horizontal strip, and only while `autohide` (asked in that mode alone) answers false;
// every other mode and case gives the bottom edge of the work area.
Placement resolve(const Rect& full, const Rect& avail, std::string_view mode, int height,
                  const std::function<bool()>& autohide = is_autohide);

// Qt screens (geometry and availableGeometry, logical pixels of the virtual desktop).
// A null screen gives nullopt / a placement at the origin.
std::optional<TaskbarStrip> taskbar_strip(const QScreen* screen);
Placement resolve(const QScreen* screen, std::string_view mode, int height);

Rect to_rect(const QRect& rect);
QRect to_qrect(const Rect& rect);

} // namespace wobblet
