// X11: no activation through Qt's no-focus flag, no taskbar or pager button through the
// EWMH skip states, click-through through the window's input shape (Qt's
// WindowTransparentForInput for all or nothing, the shape extension for a region), stacking
// through stay-on-top and a raise request.
#include "platform/window_flags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include <QGuiApplication>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <xcb/shape.h>

#include "platform/x11.h"

namespace wobblet {

namespace {

constexpr std::uint32_t NET_WM_STATE_ADD = 1;
constexpr std::uint32_t SOURCE_APPLICATION = 1;
// Owned by the compositing manager of the first screen.
constexpr const char* COMPOSITOR_SELECTION = "_NET_WM_CM_S0";

// The QWindow of this process with that native id; never creates a platform window.
QWindow* find_window(NativeWindow id) {
    if (id == 0)
        return nullptr;
    const auto windows = QGuiApplication::allWindows();
    for (QWindow* w : windows)
        if (w->handle() && w->winId() == id)
            return w;
    return nullptr;
}

// The window's helper object of type T, or null. (findChild would not do: these
// helpers have no meta-object of their own, so it would take any child for one.)
template <typename T> T* helper_of(QWindow* w) {
    for (QObject* child : w->children())
        if (auto* helper = dynamic_cast<T*>(child))
            return helper;
    return nullptr;
}

bool has(const std::vector<std::uint32_t>& list, xcb_atom_t a) {
    return std::find(list.begin(), list.end(), a) != list.end();
}

// The window manager states of an overlay: no taskbar or pager button, and the top band for
// a window that stays on top (Qt asks for that only when it maps the window). On a withdrawn
// window the states go into the property itself (Qt keeps foreign states when it maps the
// window); once mapped, the window manager owns the property and is asked through client
// messages.
void ensure_overlay_states(NativeWindow id) {
    xcb_connection_t* c = x11::connection();
    if (!c)
        return;
    const auto window = static_cast<xcb_window_t>(id);
    const auto [state, skip_taskbar, skip_pager, above] = x11::atoms(
        {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"});
    if (state == XCB_ATOM_NONE || skip_taskbar == XCB_ATOM_NONE || skip_pager == XCB_ATOM_NONE ||
        above == XCB_ATOM_NONE)
        return;
    QWindow* w = find_window(id);
    std::vector<xcb_atom_t> wanted{skip_taskbar, skip_pager};
    if (w && w->flags().testFlag(Qt::WindowStaysOnTopHint))
        wanted.push_back(above);
    // Both asked before either answer is taken: one wait.
    const auto asked_state = x11::ask_property32(window, state, XCB_ATOM_ATOM);
    const auto asked_attributes = xcb_get_window_attributes(c, window);
    auto current = x11::answer(asked_state).value_or(std::vector<std::uint32_t>{});
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, asked_attributes, nullptr), &std::free);
    std::vector<xcb_atom_t> missing;
    for (xcb_atom_t a : wanted)
        if (!has(current, a))
            missing.push_back(a);
    if (missing.empty() || !attributes)
        return;
    const bool mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED || (w && w->isVisible());
    if (mapped) {
        // Each message carries at most two states.
        for (std::size_t i = 0; i < missing.size(); i += 2)
            x11::send_client_message(window, state,
                                     {NET_WM_STATE_ADD, missing[i],
                                      i + 1 < missing.size() ? missing[i + 1] : 0, SOURCE_APPLICATION, 0});
        return;
    }
    current.insert(current.end(), missing.begin(), missing.end());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(current.size()), current.data());
    xcb_flush(c);
}

void send_input_shape(xcb_connection_t* c, NativeWindow window, const QRegion& region) {
    // Qt's logical pixels to the server's.
    const QWindow* w = find_window(window);
    const double ratio = w ? w->devicePixelRatio() : 1.0;
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(static_cast<std::size_t>(region.rectCount()));
    for (const QRect& r : region) {
        const int left = static_cast<int>(std::floor(r.left() * ratio));
        const int top = static_cast<int>(std::floor(r.top() * ratio));
        const int right = static_cast<int>(std::ceil((r.right() + 1) * ratio));
        const int bottom = static_cast<int>(std::ceil((r.bottom() + 1) * ratio));
        rects.push_back({static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                         static_cast<std::uint16_t>(right - left), static_cast<std::uint16_t>(bottom - top)});
    }
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         static_cast<xcb_window_t>(window), 0, 0, static_cast<std::uint32_t>(rects.size()),
                         rects.data());
    // Sent now: the shape changes under a cursor that may be about to click.
    xcb_flush(c);
}

// Qt asks the server where a top-level window is whenever a real ConfigureNotify arrives. One
// that arrives between a reparenting window manager's reparenting of the window and its move
// of the new frame leaves Qt with the frame's first place (openbox makes frames at 0, 0), and
// no synthetic ConfigureNotify follows, since the window itself did not move: whatever is
// placed from the window (its menus, its bubbles) then opens in the screen's corner. The
// server's answer goes to Qt as a window manager would have sent it, in a synthetic
// ConfigureNotify, which Qt takes as the truth.
void set_place_right(QWindow* w, const x11::WindowQuestion& asked) {
    const std::optional<Rect> actual = x11::answer(asked);
    if (!actual)
        return;
    // Qt's place is in its own pixels, the server's in the screen's.
    const double ratio = w->devicePixelRatio();
    const QPoint believed = w->position();
    if (std::abs(actual->left / ratio - believed.x()) < 1.0 &&
        std::abs(actual->top / ratio - believed.y()) < 1.0)
        return;
    x11::send_synthetic_configure(static_cast<xcb_window_t>(w->winId()), *actual);
}

// What a window manager forgets about a window between two mappings, given back at the
// first exposure of each mapping. A reparenting window manager copies a client's input shape
// to its frame only when told of a change after it manages the window, so the shape is sent
// again. It clears a withdrawn window's states when it gets round to the withdrawal: a show
// asked before a lagging window manager got there (a bubble closed and the next one shown at
// once) is mapped without them, so an overlay's states are checked again. And the new frame
// may have left Qt with a wrong idea of where the window is (set_place_right).
class MappingKeeper : public QObject {
public:
    static MappingKeeper* for_window(QWindow* w) {
        auto* keeper = helper_of<MappingKeeper>(w);
        if (!keeper) {
            keeper = new MappingKeeper(w);
            w->installEventFilter(keeper);
        }
        return keeper;
    }

    void keep_shape(const QRegion& region) { shape_ = region; }
    void keep_overlay_states() { overlay_ = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose) {
            const bool now = w->isVisible() && w->isExposed();
            if (now && !mapped_) {
                if (xcb_connection_t* c = x11::connection(); c && shape_)
                    send_input_shape(c, w->winId(), *shape_);
                // Asked first: the states' answer waits for it too.
                const auto place = x11::ask_window_rect(static_cast<xcb_window_t>(w->winId()));
                if (overlay_)
                    ensure_overlay_states(w->winId());
                set_place_right(w, place);
            }
            mapped_ = now;
        } else if (event->type() == QEvent::Hide) {
            mapped_ = false;
        }
        return false;
    }

private:
    explicit MappingKeeper(QWindow* w) : QObject(w), mapped_(w->isVisible() && w->isExposed()) {}
    std::optional<QRegion> shape_;
    bool overlay_ = false;
    bool mapped_;
};

// Switching the flag on the QWindow changes the input shape in place; QWidget::setWindowFlags
// would hide and re-create the window.
void switch_input(QWindow* w, bool enabled) {
    if (w->flags().testFlag(Qt::WindowTransparentForInput) == enabled)
        return;
    w->setFlag(Qt::WindowTransparentForInput, enabled);
    // The hit test switches this under a moving cursor: send it now, not at the next event loop pass.
    if (xcb_connection_t* c = x11::connection())
        xcb_flush(c);
}

// Holds the click-through wished for a window that is not mapped yet and applies it once the
// window is exposed.
class ClickThroughLatch : public QObject {
public:
    static ClickThroughLatch* for_window(QWindow* w) {
        auto* latch = helper_of<ClickThroughLatch>(w);
        if (!latch) {
            latch = new ClickThroughLatch(w);
            w->installEventFilter(latch);
        }
        return latch;
    }

    void want(bool enabled) {
        wanted_ = enabled;
        pending_ = true;
        // Mapped with the flag already set, the window would be deaf as well: the flag goes
        // off now (harmless while unmapped) and on again once mapped.
        if (auto* w = static_cast<QWindow*>(parent()); w->flags().testFlag(Qt::WindowTransparentForInput))
            w->setFlag(Qt::WindowTransparentForInput, false);
    }

    void forget() { pending_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && pending_) {
            auto* w = static_cast<QWindow*>(watched);
            if (w->isExposed()) {
                pending_ = false;
                switch_input(w, wanted_);
            }
        }
        return false;
    }

private:
    explicit ClickThroughLatch(QWindow* w) : QObject(w) {}
    bool wanted_ = false;
    bool pending_ = false;
};

} // namespace

void set_dpi_awareness() {
    // Qt scales by itself here. What must happen before the application exists is the choice
    // of platform: under Wayland, X11 through XWayland, unless the user chose otherwise; a
    // desktop without any X server still gets Wayland rather than no pet at all.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

void apply_overlay_styles(NativeWindow window, bool click_through) {
    if (window == 0)
        return;
    QWindow* w = find_window(window);
    if (w) {
        MappingKeeper::for_window(w)->keep_overlay_states();
        if (!w->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
            w->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        if (QWidget* widget = QWidget::find(window);
            widget && !widget->testAttribute(Qt::WA_ShowWithoutActivating))
            widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
    }
    // A mapped window's place is checked at each upkeep too, in the states' wait.
    const bool mapped = w && w->isVisible() && w->isExposed();
    const auto place =
        mapped ? x11::ask_window_rect(static_cast<xcb_window_t>(window)) : x11::WindowQuestion{};
    ensure_overlay_states(window);
    if (mapped)
        set_place_right(w, place);
    set_click_through(window, click_through);
}

void set_click_through(NativeWindow window, bool enabled) {
    QWindow* w = find_window(window);
    if (!w)
        return;
    // Switched before the window manager has mapped the window, the input shape leaves the
    // window deaf to clicks yet still in their way: keep the wish until the window is exposed.
    // (Right after a hide, isExposed() still answers for the old mapping; isVisible() does not.)
    if (!w->isVisible() || !w->isExposed()) {
        ClickThroughLatch::for_window(w)->want(enabled);
        return;
    }
    if (auto* latch = helper_of<ClickThroughLatch>(w))
        latch->forget();
    switch_input(w, enabled);
}

void flush_requests() {
    if (xcb_connection_t* c = x11::connection())
        xcb_flush(c);
}

void raise_topmost(NativeWindow window) {
    if (window == 0)
        return;
    if (QWindow* w = find_window(window); w && !w->flags().testFlag(Qt::WindowStaysOnTopHint))
        w->setFlag(Qt::WindowStaysOnTopHint, true);
    xcb_connection_t* c = x11::connection();
    if (!c)
        return;
    // A configure request: the window manager restacks a managed window, a hidden one stays hidden.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, static_cast<xcb_window_t>(window), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
}

bool set_input_shape(NativeWindow window, const QRegion& region) {
    xcb_connection_t* c = x11::connection();
    if (!c || window == 0)
        return false;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!shape || !shape->present)
        return false;
    send_input_shape(c, window, region);
    if (QWindow* w = find_window(window))
        MappingKeeper::for_window(w)->keep_shape(region);
    return true;
}

bool left_button_held() {
    xcb_connection_t* c = x11::connection();
    if (!c)
        return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, x11::root()), nullptr), &std::free);
    if (!pointer)
        return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    return (pointer->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0;
}

bool compositor_running() {
    return x11::selection_owned(COMPOSITOR_SELECTION);
}

CompositorQuestion ask_compositor_running() {
    // A show asks this, then the taskbar states: all their names are interned with one wait.
    x11::atoms({COMPOSITOR_SELECTION, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"});
    const x11::SelectionQuestion asked = x11::ask_selection_owned(COMPOSITOR_SELECTION);
    return {asked.cookie.sequence, asked.sent};
}

bool answer(const CompositorQuestion& question) {
    return x11::answer(x11::SelectionQuestion{{question.request}, question.sent});
}

void update_shape_fallback(QWidget* widget, const QRegion& region, bool composited) {
    if (!widget || !x11::connection())
        return;
    if (composited) {
        if (!widget->mask().isEmpty())
            widget->clearMask();
        return;
    }
    if (widget->mask() != region)
        widget->setMask(region);
}

} // namespace wobblet
