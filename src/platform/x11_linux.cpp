/*
 * Each question goes through the same steps: fetch Qt's live connection, send a request whose
 * cookie travels inside the question struct, and later trade that cookie for a reply that is freed
 * automatically. When there is no usable connection or window, the struct comes back with sent
 * false, and its answer yields nothing without touching the cookie. The one-call forms simply
 * chain ask and answer. Atom names are resolved through a process-wide cache, and a miss there
 * costs a blocking round trip, so atoms are looked up before other requests go out. The two
 * senders expect no reply and flush instead.
 */
#include "platform/x11.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace wobblet::x11 {

namespace {

// xcb hands out replies allocated with malloc, so they must go back through free, not delete.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> take(T* reply) {
    return Reply<T>(reply, &std::free);
}

} // namespace

// Checked afresh on each call, because an xcb connection that has once failed stays in error. Both
// that case and a missing application come out as null, so callers need only one test.
xcb_connection_t* connection() {
    auto* app = qGuiApp;
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return nullptr;
    xcb_connection_t* c = x11->connection();
    if (!c || xcb_connection_has_error(c))
        return nullptr;
    return c;
}

xcb_window_t root() {
    xcb_connection_t* c = connection();
    if (!c)
        return XCB_WINDOW_NONE;
    // With no screen in the setup data, rem is 0 and the iterator's data must not be read.
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? it.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

namespace {

// Atoms live as long as the server; one connection per process, so one cache.
std::map<std::string, xcb_atom_t, std::less<>>& atom_cache() {
    // The transparent std::less<> lets find() take a string_view, so a cache hit builds no
    // std::string. There is no lock around the map.
    static std::map<std::string, xcb_atom_t, std::less<>> cache;
    return cache;
}

xcb_intern_atom_cookie_t ask_atom(xcb_connection_t* c, const char* name) {
    // The 0 is only_if_exists: the server creates an unknown name instead of answering "none". The
    // protocol carries the length in 16 bits.
    return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name);
}

// Takes the reply and caches a found atom.
xcb_atom_t take_atom(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie, const char* name) {
    auto reply = take(xcb_intern_atom_reply(c, cookie, nullptr));
    // A failure is not cached, so the next lookup of that name asks the server again.
    if (!reply)
        return XCB_ATOM_NONE;
    atom_cache().emplace(name, reply->atom);
    return reply->atom;
}

} // namespace

xcb_atom_t atom(const char* name) {
    if (auto it = atom_cache().find(std::string_view(name)); it != atom_cache().end())
        return it->second;
    xcb_connection_t* c = connection();
    return c ? take_atom(c, ask_atom(c, name), name) : xcb_atom_t{XCB_ATOM_NONE};
}

void atoms(const char* const* names, std::size_t count, xcb_atom_t* out) {
    std::fill(out, out + count, xcb_atom_t{XCB_ATOM_NONE});
    xcb_connection_t* c = connection();
    if (!c)
        return;
    // An empty slot marks a name already served from the cache. Only filled slots hold a cookie
    // that needs a reply.
    std::vector<std::optional<xcb_intern_atom_cookie_t>> asked(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (auto it = atom_cache().find(std::string_view(names[i])); it != atom_cache().end())
            out[i] = it->second;
        else
            asked[i] = ask_atom(c, names[i]);
    }
    // This has to stay a second loop: taking a reply inside the first one would wait once per
    // name. A name listed twice is asked twice, and the second emplace changes nothing.
    for (std::size_t i = 0; i < count; ++i)
        if (asked[i])
            out[i] = take_atom(c, *asked[i], names[i]);
}

PropertyQuestion ask_property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    xcb_connection_t* c = connection();
    if (!c || window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE)
        return {};
    // The 1024 counts 32-bit units, so at most 4096 bytes come back and a longer property is cut
    // there. The type is kept for the check on the reply.
    return {xcb_get_property(c, 0, window, property, type, 0, 1024), type, true};
}

std::optional<std::vector<std::uint32_t>> answer(const PropertyQuestion& question) {
    xcb_connection_t* c = connection();
    if (!question.sent || !c)
        return std::nullopt;
    auto reply = take(xcb_get_property_reply(c, question.cookie, nullptr));
    // For a missing property, or one of another type, the request still succeeds with an empty
    // value, so type and format have to be compared here.
    if (!reply || reply->type != question.type || reply->format != 32)
        return std::nullopt;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 16 bytes make 4 items. The items are copied out because the data
    // lies inside the reply, which is freed on return.
    int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<std::uint32_t>(data, data + count);
}

std::optional<std::vector<std::uint32_t>> property32(xcb_window_t window, xcb_atom_t property,
                                                     xcb_atom_t type) {
    return answer(ask_property32(window, property, type));
}

SelectionQuestion ask_selection_owned(const char* selection) {
    xcb_connection_t* c = connection();
    const xcb_atom_t a = atom(selection); // before the request: a cached atom asks nothing
    if (!c || a == XCB_ATOM_NONE)
        return {};
    return {xcb_get_selection_owner(c, a), true};
}

bool answer(const SelectionQuestion& question) {
    xcb_connection_t* c = connection();
    if (!question.sent || !c)
        return false;
    auto reply = take(xcb_get_selection_owner_reply(c, question.cookie, nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

bool selection_owned(const char* selection) {
    return answer(ask_selection_owned(selection));
}

WindowQuestion ask_window_rect(xcb_window_t window) {
    xcb_connection_t* c = connection();
    xcb_window_t r = root();
    if (!c || window == XCB_WINDOW_NONE || r == XCB_WINDOW_NONE)
        return {};
    // Geometry gives x and y relative to the parent, which may be a window manager's frame.
    // Translating the window's own point (0, 0) to the root gives its true place, so only width
    // and height are used from the geometry.
    return {xcb_get_geometry(c, window), xcb_translate_coordinates(c, window, r, 0, 0), true};
}

std::optional<Rect> answer(const WindowQuestion& question) {
    xcb_connection_t* c = connection();
    if (!question.sent || !c)
        return std::nullopt;
    // Both replies are taken, so none is left waiting in the connection.
    auto geometry = take(xcb_get_geometry_reply(c, question.geometry, nullptr));
    auto origin = take(xcb_translate_coordinates_reply(c, question.origin, nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    return Rect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

FrameQuestion ask_frame_rect(xcb_window_t window) {
    if (!connection() || window == XCB_WINDOW_NONE)
        return {};
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS"); // before the requests: a cached atom asks nothing
    WindowQuestion own = ask_window_rect(window);
    // Nothing has been sent at this point, so returning an empty question leaves no reply
    // unclaimed.
    if (!own.sent)
        return {};
    FrameQuestion q;
    q.window = own;
    q.extents = ask_property32(window, extents, XCB_ATOM_CARDINAL);
    q.sent = true;
    return q;
}

std::optional<Rect> answer(const FrameQuestion& question) {
    if (!question.sent)
        return std::nullopt;
    // Both halves are answered before either is checked, so a failed rectangle does not leave the
    // extents reply waiting.
    auto rect = answer(question.window);
    auto extents = answer(question.extents);
    if (!rect)
        return std::nullopt;
    // The order is left, right, top, bottom. A window at (100, 130) of 800x600 with extents 1, 1,
    // 28, 1 gives (99, 102) and 802x629. Without a usable property the bare window rectangle is
    // returned.
    if (extents && extents->size() == 4) {
        const int left = static_cast<int>((*extents)[0]), right = static_cast<int>((*extents)[1]);
        const int top = static_cast<int>((*extents)[2]), bottom = static_cast<int>((*extents)[3]);
        return Rect{rect->left - left, rect->top - top, rect->width + left + right,
                    rect->height + top + bottom};
    }
    return rect;
}

std::optional<Rect> frame_rect(xcb_window_t window) {
    return answer(ask_frame_rect(window));
}

void send_synthetic_configure(xcb_window_t window, const Rect& rect) {
    xcb_connection_t* c = connection();
    if (!c || window == XCB_WINDOW_NONE)
        return;
    xcb_configure_notify_event_t event{};
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = window;
    event.window = window;
    event.above_sibling = XCB_WINDOW_NONE;
    // Positions and sizes are 16-bit in the X protocol, hence the narrowing casts.
    event.x = static_cast<std::int16_t>(rect.left);
    event.y = static_cast<std::int16_t>(rect.top);
    event.width = static_cast<std::uint16_t>(rect.width);
    event.height = static_cast<std::uint16_t>(rect.height);
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
    // xcb only queues requests; without the flush the event could sit in the buffer until
    // something else is sent.
    xcb_flush(c);
}

void send_client_message(xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]) {
    xcb_connection_t* c = connection();
    xcb_window_t r = root();
    if (!c || r == XCB_WINDOW_NONE || window == XCB_WINDOW_NONE || type == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (int i = 0; i < 5; ++i)
        event.data.data32[i] = data[i];
    // The event names the window but goes to the root with the substructure masks, which is where
    // a window manager listens for such requests.
    xcb_send_event(c, 0, r, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

} // namespace wobblet::x11
