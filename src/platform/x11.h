#pragma once
// Small helpers over the X connection Qt already holds (Linux only). Every helper answers
// "nothing" when the program does not run on Qt's xcb platform or a request fails.

#include <cstdint>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

#include "platform/taskbar.h"

namespace wobblet::x11 {

// Qt's connection, or null (offscreen, Wayland, no application).
xcb_connection_t* connection();

// The root window of the first screen, or XCB_WINDOW_NONE.
xcb_window_t root();

// Interned atom by name, cached; XCB_ATOM_NONE on failure.
xcb_atom_t atom(const char* name);

// A property of 32-bit items (atoms, cardinals, windows); nullopt when it is missing,
// of another format, or the request fails.
std::optional<std::vector<std::uint32_t>> property32(xcb_window_t window, xcb_atom_t property,
                                                     xcb_atom_t type);

// Whether some client owns the named selection.
bool selection_owned(const char* selection);

// The window's outer rectangle in root coordinates: its own geometry plus the frame the
// window manager draws around it (_NET_FRAME_EXTENTS).
std::optional<Rect> frame_rect(xcb_window_t window);

// Sends an EWMH client message about `window` to the root window.
void send_client_message(xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]);

} // namespace wobblet::x11
