#pragma once
// Overlay window behaviour: never activated, no taskbar button, optional click-through,
// kept at the top of the topmost band. Windows pass their native id (QWidget::winId());
// every call absorbs its own errors and leaves the window as it was when it fails.

#include <cstdint>

class QRegion;
class QWidget;

namespace wobblet {

using NativeWindow = std::uintptr_t;

// Prepares the process before the Qt application exists: per-monitor DPI awareness on
// Windows. On Linux, where Qt handles scaling itself, it selects Qt's xcb platform when
// none was chosen (QT_QPA_PLATFORM "xcb;wayland"), so a Wayland session runs the program
// through XWayland: click-through per pixel and staying on top need X11.
void set_dpi_awareness();

// Tool window that is never activated; click-through as asked.
void apply_overlay_styles(NativeWindow window, bool click_through = false);

// Switches click-through alone, leaving every other style as it is.
void set_click_through(NativeWindow window, bool enabled);

// Puts the window at the top of the topmost band without moving, resizing or activating it.
void raise_topmost(NativeWindow window);

// Whether a compositing manager draws the desktop, so translucent windows blend with what
// lies below. X11: some client owns the _NET_WM_CM_S0 selection (false when the program
// does not run on X11). Windows: always.
bool compositor_running();

// Without a compositor, X11 shows a translucent window as an opaque black rectangle. The
// owner of a translucent window calls this with its hit region (window coordinates) whenever
// that region changes: while no compositor runs, the region becomes the window's bounding
// shape (QWidget::setMask), so only the visible pixels show; while one runs, an earlier
// shape is removed and nothing else happens. A no-op off X11 (Qt's offscreen platform) and
// always on Windows, where masks on translucent windows paint wrongly.
void update_shape_fallback(QWidget* widget, const QRegion& region);

} // namespace wobblet
