#pragma once
// Overlay window behaviour: never activated, no taskbar button, optional click-through,
// kept at the top of the topmost band. Windows pass their native id (QWidget::winId());
// every call absorbs its own errors and leaves the window as it was when it fails.

#include <cstdint>
#include <functional>

class QRegion;
class QWidget;

namespace wobblet {

using NativeWindow = std::uintptr_t;

// Prepares the process before the Qt application exists: per-monitor DPI awareness on
// Windows. On Linux, where Qt handles scaling itself, it selects Qt's xcb platform when
// none was chosen (QT_QPA_PLATFORM "xcb;wayland"), so a Wayland session runs the program
// through XWayland: click-through per pixel and staying on top need X11. It also turns off
// Qt's shared-memory images (QT_XCB_NO_MITSHM, unless set): for windows this small they save
// nothing, and each repaint would wake the program once more for the server's completion event.
void set_dpi_awareness();

// Windows: the call behind set_dpi_awareness, by default user32's
// SetProcessDpiAwarenessContext looked up at run time (empty where the system has none).
// Tests record what is asked, which wine refuses, and put the real call back.
struct DpiCalls {
    std::function<bool(std::intptr_t context)> set_process_context;
};
DpiCalls& dpi_calls();

// Tool window that is never activated; click-through as asked.
void apply_overlay_styles(NativeWindow window, bool click_through = false);

// Switches click-through alone, leaving every other style as it is.
void set_click_through(NativeWindow window, bool enabled);

// Makes `region` (window coordinates) the only part of the window that the pointer reaches;
// everywhere else it passes through to what lies below, with no polling. True when done: X11
// with the shape extension (the window's input shape). False when the X server lacks the
// extension, off X11, and on Windows, where the caller polls the cursor and switches
// set_click_through instead. Never combine it with set_click_through(window, true).
bool set_input_shape(NativeWindow window, const QRegion& region);

// Whether the left mouse button is held now, as the window system says (X11 asks the server,
// so a release that another program's grab took is seen too); elsewhere Qt's last known state.
bool left_button_held();

// Sends the window system what the program has asked of it so far, without waiting for an
// answer (X11 buffers requests until the event loop next waits). Called right after showing
// the pet, so the server maps it while the program finishes starting up. A no-op elsewhere.
void flush_requests();

// Puts the window at the top of the topmost band without moving, resizing or activating it.
void raise_topmost(NativeWindow window);

// Whether a compositing manager draws the desktop, so translucent windows blend with what
// lies below. X11: some client owns the _NET_WM_CM_S0 selection (false when the program
// does not run on X11). Windows: always.
bool compositor_running();
// The same in two halves: asked before a show's apply_overlay_styles() and answered after it,
// so that both cost one wait. Answer each question exactly once.
struct CompositorQuestion {
    std::uint32_t request = 0; // X11: the request's sequence number
    bool sent = false;
};
CompositorQuestion ask_compositor_running();
bool answer(const CompositorQuestion& question);

// Without a compositor, X11 shows a translucent window as an opaque black rectangle. The
// owner of a translucent window calls this with its hit region (window coordinates) whenever
// that region changes, with what compositor_running() last said (asked at show and upkeep,
// not per frame: it is a round trip): while no compositor runs, the region becomes the
// window's bounding shape (QWidget::setMask), so only the visible pixels show; while one runs,
// an earlier shape is removed and nothing else happens. A no-op off X11 (Qt's offscreen
// platform) and always on Windows, where masks on translucent windows paint wrongly.
void update_shape_fallback(QWidget* widget, const QRegion& region, bool composited);

} // namespace wobblet
