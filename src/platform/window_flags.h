#pragma once
// Overlay window behaviour: never activated, no taskbar button, optional click-through,
// kept at the top of the topmost band. Windows pass their native id (QWidget::winId());
// every call absorbs its own errors and leaves the window as it was when it fails.

#include <cstdint>

namespace wobblet {

using NativeWindow = std::uintptr_t;

// Per-monitor DPI awareness; call before the Qt application exists.
void set_dpi_awareness();

// Tool window that is never activated; click-through as asked.
void apply_overlay_styles(NativeWindow window, bool click_through = false);

// Switches click-through alone, leaving every other style as it is.
void set_click_through(NativeWindow window, bool enabled);

// Puts the window at the top of the topmost band without moving, resizing or activating it.
void raise_topmost(NativeWindow window);

} // namespace wobblet
