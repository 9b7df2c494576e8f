#pragma once
// Small helpers over the X connection Qt already holds (Linux only). Every helper answers
// "nothing" when the program does not run on Qt's xcb platform or a request fails.

#include <array>
#include <cstddef>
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
// Several atoms, in the order named, with one wait for all those not cached yet where
// atom() would wait once for each:
//   const auto [state, above] = x11::atoms({"_NET_WM_STATE", "_NET_WM_STATE_ABOVE"});
void atoms(const char* const* names, std::size_t count, xcb_atom_t* out);
template <std::size_t N> std::array<xcb_atom_t, N> atoms(const char* const (&names)[N]) {
    std::array<xcb_atom_t, N> out{};
    atoms(names, N, out.data());
    return out;
}

// Every question below comes in two halves: ask_* sends the request and returns at once,
// the matching answer waits for the reply. Asking several before taking the first answer
// costs one wait for all of them instead of a round trip (and a wakeup) each. Every ask
// must be answered exactly once, in any order.

// A property of 32-bit items (atoms, cardinals, windows); nullopt when it is missing,
// of another format, or the request fails.
struct PropertyQuestion {
    xcb_get_property_cookie_t cookie{};
    xcb_atom_t type = XCB_ATOM_NONE;
    bool sent = false;
};
PropertyQuestion ask_property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
std::optional<std::vector<std::uint32_t>> answer(const PropertyQuestion& question);
std::optional<std::vector<std::uint32_t>> property32(xcb_window_t window, xcb_atom_t property,
                                                     xcb_atom_t type);

// Whether some client owns the named selection.
struct SelectionQuestion {
    xcb_get_selection_owner_cookie_t cookie{};
    bool sent = false;
};
SelectionQuestion ask_selection_owned(const char* selection);
bool answer(const SelectionQuestion& question);
bool selection_owned(const char* selection);

// The window's own rectangle in root coordinates, as the server has it now.
struct WindowQuestion {
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t origin{};
    bool sent = false;
};
WindowQuestion ask_window_rect(xcb_window_t window);
std::optional<Rect> answer(const WindowQuestion& question);

// The window's outer rectangle in root coordinates: its own rectangle plus the frame the
// window manager draws around it (_NET_FRAME_EXTENTS).
struct FrameQuestion {
    WindowQuestion window;
    PropertyQuestion extents;
    bool sent = false;
};
FrameQuestion ask_frame_rect(xcb_window_t window);
std::optional<Rect> answer(const FrameQuestion& question);
std::optional<Rect> frame_rect(xcb_window_t window);

// Tells the window's owner that the window stands at `rect` (root coordinates), as a window
// manager does after moving a window's frame: a synthetic ConfigureNotify sent to the window.
void send_synthetic_configure(xcb_window_t window, const Rect& rect);

// Sends an EWMH client message about `window` to the root window.
void send_client_message(xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]);

} // namespace wobblet::x11
