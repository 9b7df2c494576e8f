// The X11 side of the platform layer against a real server, window manager, panel and
// (optionally) compositor: scripts/test-desktop starts them for each test group.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/fullscreen.h"
#include "platform/taskbar.h"
#include "platform/window_flags.h"
#include "platform/x11.h"

using namespace wobblet;

void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace {

constexpr int WAIT_MS = 10000;

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(WAIT_MS)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Atom names in a window's _NET_WM_STATE, as xprop prints them.
QString wm_state(WId id) {
    return run("xprop", {"-id", QString::number(id), "_NET_WM_STATE"});
}

WId active_window() {
    const QString out = run("xprop", {"-root", "_NET_ACTIVE_WINDOW"});
    auto m = QRegularExpression("window id # (0x[0-9a-fA-F]+)").match(out);
    return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : 0;
}

QList<WId> stacking() {
    const QString out = run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    QList<WId> ids;
    auto it = QRegularExpression("0x[0-9a-fA-F]+").globalMatch(out);
    while (it.hasNext())
        ids << it.next().captured(0).toULongLong(nullptr, 16);
    return ids;
}

void click(QPoint global) {
    run("xdotool", {"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"});
}

// A window that counts the presses it receives and paints itself in one colour.
class Target : public QWidget {
public:
    Target(QColor colour, Qt::WindowFlags flags, const QRect& geometry)
        : QWidget(nullptr, flags), colour_(colour) {
        setGeometry(geometry);
    }
    int presses = 0;
    bool styles_on_show = false;
    bool click_through_on_show = false;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }
    void showEvent(QShowEvent*) override {
        // As the pet window does: styles on every show, click-through until the cursor is over it.
        if (styles_on_show)
            apply_overlay_styles(winId(), click_through_on_show);
    }

private:
    QColor colour_;
};

constexpr Qt::WindowFlags OVERLAY = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

std::unique_ptr<Target> overlay(const QRect& geometry, bool click_through_on_show = false) {
    auto w = std::make_unique<Target>(Qt::red, OVERLAY, geometry);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->styles_on_show = true;
    w->click_through_on_show = click_through_on_show;
    return w;
}

void show_and_wait(QWidget& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, WAIT_MS));
}

// Right after hide() the window still counts as exposed until the server confirms the unmap.
void hide_and_wait(QWidget& w) {
    w.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.windowHandle()->isExposed(); }, WAIT_MS));
}

// Returns once the window manager has handled every event the server sent it so far (a
// reparenting window manager copies a window's input shape to its frame when told of it):
// a state change asked of it and seen done comes after them.
void window_manager_roundtrip(WId id) {
    const QString window = QString::number(id);
    for (const char* change : {"remove,skip_pager", "add,skip_pager"}) {
        run("wmctrl", {"-i", "-r", window, "-b", change});
        const bool present = QByteArray(change).startsWith("add");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return wm_state(id).contains("_NET_WM_STATE_SKIP_PAGER") == present; }, WAIT_MS))
            << change;
    }
}

// Clicks at `point` and reports which of the two windows got the press.
enum class Receiver { Below, Overlay, Nobody };

void PrintTo(Receiver r, std::ostream* os) {
    *os << (r == Receiver::Below ? "the window below" : r == Receiver::Overlay ? "the overlay" : "nobody");
}

Receiver click_receiver(QPoint point, Target& below, Target& over) {
    window_manager_roundtrip(over.winId());
    const int b = below.presses, o = over.presses;
    click(point);
    (void)QTest::qWaitFor([&] { return below.presses > b || over.presses > o; }, WAIT_MS);
    if (over.presses > o)
        return Receiver::Overlay;
    return below.presses > b ? Receiver::Below : Receiver::Nobody;
}

// Stops the test desktop's window manager while it lives, so that what the program asks
// meanwhile meets a window manager that lags behind, as a busy one does.
class StalledWindowManager {
public:
    StalledWindowManager() : pid_(qEnvironmentVariableIntValue("TEST_DESKTOP_WM_PID")) {
        if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) {
            pid_ = 0;
            return;
        }
        // The signal takes effect when the process is next scheduled.
        stalled_ = QTest::qWaitFor([this] { return state() == 'T'; }, WAIT_MS);
    }
    ~StalledWindowManager() {
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
    }
    StalledWindowManager(const StalledWindowManager&) = delete;
    StalledWindowManager& operator=(const StalledWindowManager&) = delete;

    bool stalled() const { return stalled_; }

private:
    // The state letter of /proc/PID/stat: after the command, which is in parentheses.
    char state() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        const auto close = stat.rfind(") ");
        return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
    }

    pid_t pid_;
    bool stalled_ = false;
};

bool has_overlay_states(WId id) {
    const QString s = wm_state(id);
    return s.contains("_NET_WM_STATE_ABOVE") && s.contains("_NET_WM_STATE_SKIP_TASKBAR") &&
           s.contains("_NET_WM_STATE_SKIP_PAGER");
}

} // namespace

TEST(ClickThrough, SwitchesOnAndOffOnAMappedWindowAndNeverTakesTheFocus) {
    Target below(Qt::blue, Qt::Window | Qt::FramelessWindowHint, QRect(200, 200, 300, 200));
    show_and_wait(below);
    auto over = overlay(QRect(250, 250, 100, 100), /*click_through_on_show=*/true);
    show_and_wait(*over);
    const QPoint inside(300, 300);

    // Shown click-through, as the pet is after every show.
    EXPECT_EQ(click_receiver(inside, below, *over), Receiver::Below);
    ASSERT_TRUE(QTest::qWaitFor([&] { return active_window() == below.winId(); }, WAIT_MS))
        << "a click on a normal window activates it";

    set_click_through(over->winId(), false);
    EXPECT_EQ(click_receiver(inside, below, *over), Receiver::Overlay);
    EXPECT_EQ(active_window(), below.winId()) << "a click on the overlay must not take the focus";

    set_click_through(over->winId(), true);
    EXPECT_EQ(click_receiver(inside, below, *over), Receiver::Below);

    // The periodic re-assertion without click-through gives the mouse back to the overlay.
    apply_overlay_styles(over->winId(), false);
    EXPECT_EQ(click_receiver(inside, below, *over), Receiver::Overlay);

    // After a hide and a new show (click-through on show) it passes clicks again, and can be
    // switched off again.
    hide_and_wait(*over);
    show_and_wait(*over);
    EXPECT_EQ(click_receiver(inside, below, *over), Receiver::Below);
    set_click_through(over->winId(), false);
    EXPECT_EQ(click_receiver(inside, below, *over), Receiver::Overlay);

    // Hidden while click-through is on, shown again.
    set_click_through(over->winId(), true);
    hide_and_wait(*over);
    show_and_wait(*over);
    EXPECT_EQ(click_receiver(inside, below, *over), Receiver::Below);
    set_click_through(over->winId(), false);
    EXPECT_EQ(click_receiver(inside, below, *over), Receiver::Overlay);
}

TEST(InputShape, ClicksReachTheWindowOnlyInsideItsShape) {
    Target below(Qt::blue, Qt::Window | Qt::FramelessWindowHint, QRect(200, 200, 300, 200));
    show_and_wait(below);
    auto over = overlay(QRect(250, 250, 100, 100));
    // Set before mapping, as the pet does on show.
    ASSERT_TRUE(set_input_shape(over->winId(), QRegion(0, 0, 50, 100)));
    show_and_wait(*over);
    const QPoint left(270, 300), right(330, 300);
    EXPECT_EQ(click_receiver(left, below, *over), Receiver::Overlay);
    EXPECT_EQ(click_receiver(right, below, *over), Receiver::Below);

    // Changed while mapped, with the upkeep's styles applied meanwhile.
    ASSERT_TRUE(set_input_shape(over->winId(), QRegion(50, 0, 50, 100)));
    apply_overlay_styles(over->winId(), false);
    EXPECT_EQ(click_receiver(left, below, *over), Receiver::Below);
    EXPECT_EQ(click_receiver(right, below, *over), Receiver::Overlay);
    EXPECT_NE(active_window(), over->winId());

    // Kept over a hide and a new show.
    hide_and_wait(*over);
    show_and_wait(*over);
    EXPECT_EQ(click_receiver(left, below, *over), Receiver::Below);
    EXPECT_EQ(click_receiver(right, below, *over), Receiver::Overlay);
}

// A window manager withdraws a hidden window only when it gets to it, and clears the
// window's states as it does. A show asked before that gets a fresh mapping without them:
// the window must get its top band, its skip states and its shape back once mapped.
TEST(InputShape, AWindowShownAgainBeforeTheWindowManagerWithdrewItKeepsItsStatesAndShape) {
    Target below(Qt::blue, Qt::Window | Qt::FramelessWindowHint, QRect(200, 200, 300, 200));
    show_and_wait(below);
    auto over = overlay(QRect(250, 250, 100, 100));
    ASSERT_TRUE(set_input_shape(over->winId(), QRegion(50, 0, 50, 100)));
    show_and_wait(*over);
    ASSERT_TRUE(QTest::qWaitFor([&] { return has_overlay_states(over->winId()); }, WAIT_MS))
        << wm_state(over->winId()).toStdString();
    {
        StalledWindowManager wm;
        ASSERT_TRUE(wm.stalled()) << "the test desktop's window manager could not be stopped";
        hide_and_wait(*over);
        over->show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(over.get(), WAIT_MS));
    EXPECT_TRUE(QTest::qWaitFor([&] { return has_overlay_states(over->winId()); }, WAIT_MS))
        << wm_state(over->winId()).toStdString();
    // The click on the window below raises it, but not over a window in the top band.
    const QPoint left(270, 300), right(330, 300);
    EXPECT_EQ(click_receiver(left, below, *over), Receiver::Below);
    EXPECT_EQ(click_receiver(right, below, *over), Receiver::Overlay);
}

// Tells Qt that the window stands at `wrong`, as a real ConfigureNotify that Qt handles
// between a window manager's reparenting and its move of the new frame leaves it believing.
void mislead_about_place(QWidget& w, QPoint wrong) {
    x11::send_synthetic_configure(static_cast<xcb_window_t>(w.winId()),
                                  Rect{wrong.x(), wrong.y(), w.width(), w.height()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.pos() == wrong; }, WAIT_MS));
}

QPoint server_place(WId id) {
    const auto rect = x11::answer(x11::ask_window_rect(static_cast<xcb_window_t>(id)));
    return rect ? QPoint(rect->left, rect->top) : QPoint(-1, -1);
}

TEST(Placement, QtLearnsWhereTheServerHasAnOverlayAtEachUpkeepAndEachMapping) {
    const QPoint place(250, 250);
    auto over = overlay(QRect(place, QSize(100, 100)));
    show_and_wait(*over);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_place(over->winId()) == place; }, WAIT_MS));

    mislead_about_place(*over, QPoint(0, 0));
    apply_overlay_styles(over->winId(), false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return over->pos() == place; }, WAIT_MS))
        << over->x() << "," << over->y();
    EXPECT_EQ(over->mapToGlobal(QPoint(5, 7)), place + QPoint(5, 7));

    // Shown again while Qt has it wrong: right once mapped, before any upkeep.
    mislead_about_place(*over, QPoint(0, 0));
    hide_and_wait(*over);
    show_and_wait(*over);
    ASSERT_EQ(server_place(over->winId()), place);
    EXPECT_TRUE(QTest::qWaitFor([&] { return over->pos() == place; }, WAIT_MS))
        << over->x() << "," << over->y();
}

TEST(OverlayStates, NoTaskbarOrPagerButtonBeforeOrAfterMapping) {
    auto early = overlay(QRect(100, 100, 80, 80));
    const WId early_id = early->winId();
    show_and_wait(*early);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QString s = wm_state(early_id);
            return s.contains("_NET_WM_STATE_SKIP_TASKBAR") && s.contains("_NET_WM_STATE_SKIP_PAGER") &&
                   s.contains("_NET_WM_STATE_ABOVE");
        },
        WAIT_MS))
        << wm_state(early_id).toStdString();

    // A tool window alone still gets a button; the styles added after mapping remove it.
    Target late(Qt::green, OVERLAY, QRect(300, 100, 80, 80));
    show_and_wait(late);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return wm_state(late.winId()).contains("_NET_WM_STATE_ABOVE"); }, WAIT_MS));
    EXPECT_FALSE(wm_state(late.winId()).contains("SKIP_TASKBAR"));
    apply_overlay_styles(late.winId());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QString s = wm_state(late.winId());
            return s.contains("_NET_WM_STATE_SKIP_TASKBAR") && s.contains("_NET_WM_STATE_SKIP_PAGER");
        },
        WAIT_MS))
        << wm_state(late.winId()).toStdString();

    // The window manager drops the state when a window is withdrawn; the next show restores it.
    hide_and_wait(*early);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wm_state(early_id).contains("SKIP_TASKBAR"); }, WAIT_MS));
    show_and_wait(*early);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return wm_state(early_id).contains("_NET_WM_STATE_SKIP_TASKBAR"); }, WAIT_MS));
}

TEST(OverlayStates, ZeroHandleIsANoOp) {
    // Nothing is sent for handle 0: the server's request count does not move. A round trip
    // before and after shows every request the calls made.
    xcb_connection_t* c = x11::connection();
    ASSERT_NE(c, nullptr);
    auto sequence = [c] {
        auto cookie = xcb_get_input_focus(c);
        std::free(xcb_get_input_focus_reply(c, cookie, nullptr));
        return cookie.sequence;
    };
    const unsigned before = sequence();
    apply_overlay_styles(0, true);
    set_click_through(0, true);
    raise_topmost(0);
    EXPECT_FALSE(blocking_fullscreen(0));
    const unsigned after = sequence();
    EXPECT_EQ(after, before + 1) << "requests were sent for a null window";
    EXPECT_EQ(xcb_connection_has_error(c), 0);
}

TEST(Stacking, RaiseTopmostPutsTheWindowAboveItsPeersWithoutShowingHiddenOnes) {
    auto a = overlay(QRect(100, 100, 120, 120));
    auto b = overlay(QRect(150, 150, 120, 120));
    show_and_wait(*a);
    show_and_wait(*b);
    auto above = [](WId upper, WId lower) {
        const auto order = stacking();
        return order.indexOf(upper) > order.indexOf(lower) && order.indexOf(lower) >= 0;
    };
    raise_topmost(a->winId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return above(a->winId(), b->winId()); }, WAIT_MS));
    raise_topmost(b->winId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return above(b->winId(), a->winId()); }, WAIT_MS));

    // A window without the stay-on-top flag joins the top band.
    Target plain(Qt::green, Qt::Tool | Qt::FramelessWindowHint, QRect(400, 100, 80, 80));
    show_and_wait(plain);
    raise_topmost(plain.winId());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return wm_state(plain.winId()).contains("_NET_WM_STATE_ABOVE"); }, WAIT_MS));

    b->hide();
    raise_topmost(b->winId());
    QTest::qWait(0);
    EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(run("xwininfo", {"-id", QString::number(b->winId())}).contains("IsUnMapped"));
}

namespace {

class Fullscreen : public ::testing::Test {
protected:
    void SetUp() override {
        pet = overlay(QRect(200, 674, 128, 96));
        show_and_wait(*pet);
        video.setWindowTitle("wobblet-e2e-video");
        video.setGeometry(100, 100, 400, 300);
        show_and_wait(video);
        activate(video, "wobblet-e2e-video");
    }

    void activate(QWidget& w, const QString& title) {
        run("wmctrl", {"-a", title});
        ASSERT_TRUE(QTest::qWaitFor([&] { return active_window() == w.winId(); }, WAIT_MS));
    }

    void set_state(const QString& change, const QString& expected, bool present) {
        run("wmctrl", {"-r", "wobblet-e2e-video", "-b", change});
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return wm_state(video.winId()).contains(expected) == present; }, WAIT_MS))
            << change.toStdString() << ": " << wm_state(video.winId()).toStdString();
    }

    std::unique_ptr<Target> pet;
    QWidget video;
};

} // namespace

TEST_F(Fullscreen, AFullscreenWindowOnThePetsMonitorIsDetectedAndAMaximisedOneIsNot) {
    EXPECT_FALSE(blocking_fullscreen(pet->winId())) << "an ordinary window in front";
    EXPECT_FALSE(foreground_is_fullscreen());

    set_state("add,fullscreen", "_NET_WM_STATE_FULLSCREEN", true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return blocking_fullscreen(pet->winId()); }, WAIT_MS));
    EXPECT_TRUE(foreground_is_fullscreen());

    set_state("remove,fullscreen", "_NET_WM_STATE_FULLSCREEN", false);
    set_state("add,maximized_vert,maximized_horz", "_NET_WM_STATE_MAXIMIZED_HORZ", true);
    EXPECT_FALSE(blocking_fullscreen(pet->winId()));
    EXPECT_FALSE(foreground_is_fullscreen());

    // Full screen over a maximised window (F11 in a maximised browser) still counts.
    set_state("add,fullscreen", "_NET_WM_STATE_FULLSCREEN", true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return blocking_fullscreen(pet->winId()); }, WAIT_MS));
}

TEST_F(Fullscreen, OnlyTheForegroundWindowCounts) {
    set_state("add,fullscreen", "_NET_WM_STATE_FULLSCREEN", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocking_fullscreen(pet->winId()); }, WAIT_MS));

    QWidget other;
    other.setWindowTitle("wobblet-e2e-other");
    other.setGeometry(150, 150, 200, 150);
    show_and_wait(other);
    activate(other, "wobblet-e2e-other");
    EXPECT_FALSE(blocking_fullscreen(pet->winId()));
}

TEST_F(Fullscreen, ABorderlessWindowTheSizeOfTheMonitorCounts) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget borderless(nullptr, Qt::Window | Qt::FramelessWindowHint);
    borderless.setWindowTitle("wobblet-e2e-borderless");
    borderless.setGeometry(screen);
    show_and_wait(borderless);
    activate(borderless, "wobblet-e2e-borderless");
    EXPECT_TRUE(QTest::qWaitFor([&] { return blocking_fullscreen(pet->winId()); }, WAIT_MS));

    // One pixel short of the monitor on the right: not fullscreen.
    borderless.setGeometry(screen.adjusted(0, 0, -1, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !blocking_fullscreen(pet->winId()); }, WAIT_MS));
}

// Run with QT_SCALE_FACTOR=1.5 on a 1366 x 768 screen: Qt's logical size times the scale
// is not the monitor's size there.
TEST(FullscreenScaled, MonitorsAreTheServersOwnPixels) {
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.5);
    EXPECT_EQ(monitor_rects(), std::vector<Rect>{(Rect{0, 0, 1366, 768})});
}

namespace {

// Qt learns the panel's strut from the window manager shortly after start.
QScreen* screen_with_panel() {
    QScreen* s = QGuiApplication::primaryScreen();
    (void)QTest::qWaitFor([&] { return s->availableGeometry() != s->geometry(); }, WAIT_MS);
    return s;
}

} // namespace

TEST(TaskbarBottom, ThePanelsStripCarriesThePet) {
    QScreen* s = screen_with_panel();
    ASSERT_EQ(to_rect(s->geometry()), (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(taskbar_strip(s), (TaskbarStrip{{0, 770, 1280, 30}, "bottom"}));
    const Placement on = resolve(s, "taskbar", 96);
    EXPECT_EQ(on, (Placement{{0, 704, 1280, 96}, "bottom", true}));
    EXPECT_EQ(on.floor_y(), 799);
    EXPECT_EQ(resolve(s, "free", 96), (Placement{{0, 674, 1280, 96}, "bottom", false}));
}

TEST(TaskbarTop, ThePanelOnTheTopEdge) {
    QScreen* s = screen_with_panel();
    EXPECT_EQ(taskbar_strip(s), (TaskbarStrip{{0, 0, 1280, 30}, "top"}));
    // Taller than the panel, the window hangs from the screen's top edge.
    EXPECT_EQ(resolve(s, "taskbar", 96), (Placement{{0, 0, 1280, 96}, "top", true}));
    EXPECT_EQ(resolve(s, "free", 96), (Placement{{0, 704, 1280, 96}, "bottom", false}));
}

namespace {

QColor pixel(QPoint global) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, global.x(), global.y(), 1, 1)
        .toImage()
        .pixelColor(0, 0);
}

// A translucent window that paints a red disc: its corners are see-through.
class Disc : public QWidget {
public:
    Disc() : QWidget(nullptr, OVERLAY) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(GEOMETRY);
    }
    static constexpr QRect GEOMETRY{400, 300, 200, 200};
    QRegion disc() const { return QRegion(rect(), QRegion::Ellipse); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setClipRegion(disc());
        p.fillRect(rect(), Qt::red);
    }
};

} // namespace

TEST(WithCompositor, DetectedAndTheShapeFallbackStaysOff) {
    EXPECT_TRUE(QTest::qWaitFor([] { return compositor_running(); }, WAIT_MS));
    Disc w;
    show_and_wait(w);
    // Asked in two halves with another question's wait in between, as a show asks it.
    const CompositorQuestion asked = ask_compositor_running();
    apply_overlay_styles(w.winId());
    EXPECT_TRUE(answer(asked));
    w.setMask(QRegion(0, 0, 10, 10)); // left over from a time without a compositor
    update_shape_fallback(&w, w.disc(), compositor_running());
    EXPECT_TRUE(w.mask().isEmpty());
}

TEST(WithoutCompositor, TranslucentWindowIsABlackBoxUntilTheShapeFallbackCutsItOut) {
    EXPECT_FALSE(compositor_running());
    EXPECT_FALSE(answer(ask_compositor_running()));
    const QColor background = pixel(QPoint(10, 10));
    Disc w;
    show_and_wait(w);
    // Points on the screen from the geometry asked for (Qt's own idea of the window's position
    // can lag behind the window manager's placement).
    const QRect where = Disc::GEOMETRY;
    auto centre = [&] { return where.center(); };
    auto corner = [&] { return where.topLeft() + QPoint(3, 3); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return pixel(centre()) == QColor(Qt::red); }, WAIT_MS))
        << pixel(centre()).name().toStdString() << " at the centre; "
        << run("xwininfo", {"-id", QString::number(w.winId())}).toStdString();
    EXPECT_EQ(pixel(corner()), QColor(Qt::black)) << "the premise: no compositor, no translucency";

    update_shape_fallback(&w, w.disc(), compositor_running());
    EXPECT_EQ(w.mask(), w.disc());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixel(corner()) == background; }, WAIT_MS))
        << pixel(corner()).name().toStdString() << " instead of " << background.name().toStdString();
    EXPECT_EQ(pixel(centre()), QColor(Qt::red));
}
