// Placeholder until the X11 implementation lands: every call leaves the window as it is,
// which is the documented answer when the window system cannot be reached.
#include "platform/window_flags.h"

namespace wobblet {

void set_dpi_awareness() {}
void apply_overlay_styles(NativeWindow, bool) {}
void set_click_through(NativeWindow, bool) {}
void raise_topmost(NativeWindow) {}

} // namespace wobblet
