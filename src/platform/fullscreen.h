#pragma once
// Is a fullscreen program covering the pet's monitor? Only the foreground (active) window
// is examined. Every failure of the window system answers false.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/taskbar.h"
#include "platform/window_flags.h"

namespace wobblet {

// True when a window other than `target` (the pet's native id) is in the foreground and
// covers the whole of the monitor `target` is on.
bool blocking_fullscreen(NativeWindow target);

// True when the foreground window covers whatever monitor it is on (diagnostics).
bool foreground_is_fullscreen();

// What the window system tells about the foreground window, gathered by each platform.
struct ForegroundWindow {
    NativeWindow id = 0;           // 0: there is none
    bool shell = false;            // the desktop, a taskbar or panel (dock)
    bool maximised = false;        // maximised both ways
    bool fullscreen_state = false; // the window manager reports it fullscreen (X11)
    std::optional<Rect> frame;     // its outer rectangle; nullopt when unreadable
};

// The monitor a rectangle belongs to: the one it overlaps most, else the nearest one.
// Index into `monitors`, nullopt when there are none.
std::optional<std::size_t> monitor_of(const Rect& rect, std::span<const Rect> monitors);

// Whether `window` covers `monitor` completely (inclusive on every side).
bool covers(const Rect& window, const Rect& monitor);

// The monitor the foreground window fills, or nullopt. The desktop and panels never count,
// nor do maximised windows (their frame may pass the monitor's edges), unless the window
// manager reports the window fullscreen.
std::optional<std::size_t> fullscreen_monitor(const ForegroundWindow& fg, std::span<const Rect> monitors);

// The decision of blocking_fullscreen over gathered facts: nothing in the foreground or the
// pet itself there, false; otherwise whether the monitor the foreground fills is the one
// `target_frame` belongs to.
bool decide_blocking(const ForegroundWindow& fg, NativeWindow target, const std::optional<Rect>& target_frame,
                     std::span<const Rect> monitors);

// The monitors in the pixels the fullscreen test compares: the X server's own (Linux).
std::vector<Rect> monitor_rects();

// Windows: the user32 calls behind blocking_fullscreen and foreground_is_fullscreen, by
// default the real ones. Tests put in a world wine cannot make (several monitors, windows
// maximised as Windows does) and put the real calls back. Handles travel as integers, 0
// being none.
struct ForegroundCalls {
    std::function<NativeWindow()> foreground;                        // GetForegroundWindow
    std::function<NativeWindow()> desktop;                           // GetDesktopWindow
    std::function<std::string(NativeWindow)> class_name;             // GetClassNameW, UTF-8; "" on failure
    std::function<bool(NativeWindow)> zoomed;                        // IsZoomed
    std::function<std::optional<Rect>(NativeWindow)> frame;          // GetWindowRect
    std::function<std::uintptr_t(NativeWindow)> monitor;             // MonitorFromWindow, nearest
    std::function<std::optional<Rect>(std::uintptr_t)> monitor_rect; // GetMonitorInfoW's rcMonitor
};
ForegroundCalls& foreground_calls();

} // namespace wobblet
