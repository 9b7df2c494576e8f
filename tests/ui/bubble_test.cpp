/*
 * Checks a speech bubble widget from the outside: its window flags, layout in pixels, placement
 * next to an anchor point, life from present to deletion, mouse input and painted colours. A test
 * builds a bubble inside a Watched, which records its signals and notices its deletion, then
 * usually anchors it, presents it and lets settle run the event loop before looking at the result.
 * The order matters, since closing and deletion go through posted events. Expected positions are
 * computed from the real screen and font, so a QApplication and a primary screen must exist.
 */
#include "ui/bubble.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace wobblet {
namespace {

// Passed where a test wants the state after the animations. Tests that look at a bubble in the
// middle of its slide or fade leave it out, so that the animation is still at its start when they
// check.
constexpr BubbleTimings INSTANT{0, 0, 0, 0};

// Runs the posted calls, zero-length timers and deferred deletions a bubble's life consists of
// once its animations take no time.
void settle() {
    // One round can post work for the next, such as a finished fade that closes the window, which
    // in turn schedules its deletion, so a single pass would not reach the end of the chain.
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents does not carry out deleteLater calls made outside a running event loop, so
        // they are sent by hand. Without this the tests that expect a deleted bubble would still
        // find it alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QRect available_area() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Delivers a press and its release synchronously, with `at` in the widget's own coordinates. The
// widget is used again after the press, so it must survive that event; a bubble that closes on the
// press is deleted later, in settle.
void press(QWidget* widget, QPoint at, Qt::MouseButton button) {
    QMouseEvent pressed(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)), button,
                        button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &pressed);
    // The button argument names what changed and the next one what is still held, hence NoButton
    // once it is released.
    QMouseEvent released(QEvent::MouseButtonRelease, QPointF(at), QPointF(widget->mapToGlobal(at)), button,
                         Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &released);
}

// Owns a bubble until it deletes itself, and counts its signals.
struct Watched {
    // Becomes null when the bubble is deleted, which is how the tests see that it is gone.
    QPointer<Bubble> bubble;
    int dismissed = 0;
    QStringList clicked;

    // The connections hold `this`, so a Watched must stay where it was built: a copy would leave
    // the signals counting into the first object.
    explicit Watched(Bubble* b) : bubble(b) {
        QObject::connect(b, &Bubble::dismissed, [this] { ++dismissed; });
        QObject::connect(b, &Bubble::action_clicked, [this](const QString& key) { clicked << key; });
    }
    // Deleting null does nothing, so a bubble that already deleted itself is fine. The counters
    // are still alive here, as members are destroyed after this body, so a signal sent during the
    // deletion has somewhere to go.
    ~Watched() { delete bubble.data(); }
    // `b->` reaches the bubble and `b.` the counters. It returns null once the bubble is gone, so
    // after a close look at `b.bubble` first.
    Bubble* operator->() const { return bubble.data(); }
};

const QString LONG_TEXT = QStringLiteral(
    "No te olvides de regar las plantas del balcón antes de que caiga el sol, que ayer se quedaron "
    "con mucha sed y la albahaca ya empieza a protestar 🌱💧");

TEST(Bubble, IsAToolWindowThatNeverTakesTheFocus) {
    Watched b(new Bubble(QStringLiteral("Hola"), {{QStringLiteral("Hecho"), QStringLiteral("done")}}));
    const Qt::WindowFlags flags = b->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // The window type is a value spread over several bits, not a single flag. Testing Qt::Tool as
    // a flag would also accept other types that contain its bits, such as Qt::SplashScreen, so the
    // type is masked out and compared whole.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(b->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(b->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(b->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(b->windowTitle(), QStringLiteral("Wobblet Bubble"));
    EXPECT_TRUE(b->mask().isEmpty());
    EXPECT_FALSE(b->isVisible());
    for (QPushButton* button : b->buttons())
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
}

TEST(Bubble, OneWordBodyIsAsWideAsTheTimeStamp) {
    Watched b(new Bubble(QStringLiteral("Hola")));
    const QRect body = b->body();
    // The stamp's width depends on the installed font and the current text, so it is measured here
    // with the same 9 pixel size instead of being written as a number.
    const int advance = QFontMetrics([] {
                            QFont f;
                            f.setPixelSize(9);
                            return f;
                        }())
                            .horizontalAdvance(bubble_time_text());
    EXPECT_EQ(body.topLeft(), QPoint(6, 6));
    EXPECT_EQ(body.width() - 2 * Bubble::PAD_X, advance + 22);
    EXPECT_EQ(body.height(), b->text_height() + 16 + 12);
    // The window is the body plus a 6 pixel margin on each side (12 in all) and, in height, 8 more
    // for the tail.
    EXPECT_EQ(b->size(), QSize(body.width() + 12, body.height() + 8 + 12));
    EXPECT_GT(b->text_height(), 0);
}

TEST(Bubble, TextWrapsAtTheTextWidth) {
    struct Case {
        const char* name;
        QString text;
    };
    const QString one_line_height_text = QStringLiteral("Hola");
    // The height of one line in the current font, the unit for the checks below.
    const int line_h = Bubble(one_line_height_text).text_height();
    const Case cases[] = {
        {"ordinary words", LONG_TEXT},
        {"a link longer than a line",
         QStringLiteral("https://example.org/") + QString(120, QLatin1Char('x'))},
    };
    // The link has no spaces in its 140 characters, so it has to be broken inside the word to stay
    // within the width. The lower bound on the width catches text that wraps too early.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched b(new Bubble(c.text));
        EXPECT_LE(b->body().width(), Bubble::MAX_WIDTH);
        EXPECT_GT(b->body().width(), Bubble::MAX_WIDTH - 60) << "the text should fill most of a line";
        EXPECT_GE(b->text_height(), 2 * line_h);
    }
    Watched two_lines(new Bubble(QStringLiteral("uno\ndos")));
    EXPECT_GE(two_lines->text_height(), 2 * line_h);
    // Two lines may carry some spacing between them, so the height is bounded below three lines
    // rather than compared exactly.
    EXPECT_LT(two_lines->text_height(), 3 * line_h);
}

TEST(Bubble, ButtonsWidenTheBodyAndSitRightAlignedLastActionRightmost) {
    const QList<BubbleAction> actions{{QStringLiteral("🪨 Piedra grande"), QStringLiteral("piedra")},
                                      {QStringLiteral("📄 Papel de seda"), QStringLiteral("papel")},
                                      {QStringLiteral("✂️ Tijera afilada"), QStringLiteral("tijera")}};
    Watched b(new Bubble(QStringLiteral("¿Y?"), actions));
    const QRect body = b->body();
    const QList<QPushButton*>& buttons = b->buttons();
    ASSERT_EQ(buttons.size(), 3);

    int row = 2 * Bubble::BTN_GAP;
    for (QPushButton* button : buttons)
        row += button->sizeHint().width();
    // Makes sure the row is wide enough for the buttons, not the three characters of text, to
    // decide the body's width; otherwise the next check would measure something else.
    EXPECT_GT(row, Bubble::TEXT_WIDTH / 2);
    EXPECT_EQ(body.width() - 2 * Bubble::PAD_X, row);
    // A bubble without buttons has the same sum without the 30, so that is what the button row
    // adds.
    EXPECT_EQ(body.height(), b->text_height() + 30 + 16 + 12);

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i]->text(), actions[i].label);
        EXPECT_EQ(buttons[i]->geometry().y(), body.bottom() - 8 - 12 - 24);
        EXPECT_EQ(buttons[i]->height(), Bubble::BTN_H);
        EXPECT_EQ(buttons[i]->width(), buttons[i]->sizeHint().width());
    }
    // QRect::right() is left + width - 1. The row therefore ends at left + width - 11, and taking
    // away a row of width - 20 gives the left + 9 checked at the end.
    EXPECT_EQ(buttons[2]->geometry().x() + buttons[2]->width(), body.right() - 10);
    EXPECT_EQ(buttons[1]->geometry().x() + buttons[1]->width() + 6, buttons[2]->geometry().x());
    EXPECT_EQ(buttons[0]->geometry().x() + buttons[0]->width() + 6, buttons[1]->geometry().x());
    // The row starts from the body's inclusive right edge, so it sits one pixel left of the text's margins.
    EXPECT_EQ(buttons[0]->geometry().x(), body.left() + 9);
}

TEST(Bubble, AnchorsAboveThePointInsideTheAvailableArea) {
    const QRect area = available_area();
    Watched b(new Bubble(QStringLiteral("Hola, ¿qué tal?")));
    const int w = b->width();
    const int h = b->height();
    // The tail's centre stays 15 pixels inside the body's sides, clear of the rounded corners;
    // with the 6 pixel margin that makes 21 from the window's left edge.
    const int tail_min = 21;
    const int tail_max = 6 + b->body().width() - 15;

    struct Case {
        const char* name;
        QPoint point;
        QPoint window;
        int tail;
    };
    // Lower than the centre, to leave room above the point for the whole bubble.
    const QPoint mid = area.center() + QPoint(0, 100);
    // The window is centred on the point and then kept 4 pixels inside the area, while the tail
    // goes on aiming at the point. For a point 40 pixels from the left edge the window stops at 4,
    // so the tail is at 40 - 4 = 36. For one at 2 it would be at -2, and is held at 21.
    const Case cases[] = {
        {"unclamped", mid, QPoint(mid.x() - w / 2, mid.y() - h - 6), mid.x() - (mid.x() - w / 2)},
        {"left edge", QPoint(area.left() + 2, mid.y()), QPoint(area.left() + 4, mid.y() - h - 6), tail_min},
        {"near the left edge", QPoint(area.left() + 40, mid.y()), QPoint(area.left() + 4, mid.y() - h - 6),
         36},
        {"right edge", QPoint(area.right() - 2, mid.y()), QPoint(area.right() - w - 4, mid.y() - h - 6),
         tail_max},
        {"top", QPoint(mid.x(), area.top() + 10), QPoint(mid.x() - w / 2, area.top() + 4),
         mid.x() - (mid.x() - w / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bubble is moved through all the cases, so a position left over from the
        // previous case would show up as a failure.
        b->anchor_above(c.point);
        EXPECT_EQ(b->pos(), c.window);
        EXPECT_EQ(b->tail_x(), c.tail);
        EXPECT_GE(b->geometry().left(), area.left() + 4);
        EXPECT_LE(b->geometry().right(), area.right() - 5);
        EXPECT_GE(b->tail_x() - b->body().left(), 15);
        EXPECT_GE(b->body().left() + b->body().width() - b->tail_x(), 15);
    }

    b->anchor_above(mid);
    const int tip_y = b->pos().y() + b->body().bottom() + Bubble::TAIL_H;
    // 13 is the 6 pixel gap under the window, the 6 pixel margin below the tail, and 1 because
    // bottom() is the last row inside the body.
    EXPECT_EQ(tip_y, mid.y() - 13);
}

TEST(Bubble, OpensBelowAPetWithNoRoomAboveItTheTailPointingUp) {
    const QRect area = available_area();
    Watched b(new Bubble(QStringLiteral("Estirar la espalda"),
                         {{QStringLiteral("Hecho"), QStringLiteral("done")},
                          {QStringLiteral("Posponer 10 min"), QStringLiteral("snooze")}}));
    const int w = b->width();
    const int h = b->height();
    const int x = area.center().x();
    // A pet window 96 pixels tall whose top edge is at `top`.
    const auto pet = [x](int top) { return BubbleAnchor{QPoint(x, top), QPoint(x, top + 96)}; };
    // Centred on the pet, as far as the screen allows (a narrow one keeps it 4 pixels in).
    const int left = std::max(area.left() + 4, std::min(x - w / 2, area.right() - w - 4));

    struct Case {
        const char* name;
        BubbleAnchor anchor;
        QPoint window;
        bool tail_up;
    };
    // Puts the window at area.top() + 44, which is 40 pixels more than the smallest distance
    // allowed.
    const int roomy = area.top() + h + 6 + 4 + 40;
    // The limit is a pet top at area.top() + h + 10: the window then starts exactly 4 pixels down.
    // One row less and it opens below, 6 pixels under the lower point. Without a lower point, or
    // when the window would not fit under it, it stays above and is pushed down to the 4 pixel
    // limit, even if it covers the pet.
    const Case cases[] = {
        {"room above", pet(roomy), QPoint(left, roomy - h - 6), false},
        {"just room above", pet(area.top() + h + 10), QPoint(left, area.top() + 4), false},
        // Hanging from the screen's top edge, over a top panel.
        {"at the screen's top", pet(area.top() - 30), QPoint(left, area.top() + 66 + 6), true},
        {"one row short of room above", pet(area.top() + h + 9), QPoint(left, area.top() + h + 9 + 96 + 6),
         true},
        {"no lower point", BubbleAnchor{QPoint(x, area.top() - 30)}, QPoint(left, area.top() + 4), false},
        {"no room below either", BubbleAnchor{QPoint(x, area.top() + 10), QPoint(x, area.bottom() - h)},
         QPoint(left, area.top() + 4), false},
    };
    const QList<QPushButton*>& buttons = b->buttons();
    ASSERT_EQ(buttons.size(), 2);
    // Anchored with room above first, to record where the buttons sit when the tail points down.
    b->anchor(pet(roomy));
    const int buttons_down = buttons[0]->y();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b->anchor(c.anchor);
        EXPECT_EQ(b->pos(), c.window);
        EXPECT_EQ(b->size(), QSize(w, h)) << "the same window either way";
        EXPECT_EQ(b->tail_up(), c.tail_up);
        // On a narrow screen the window is not centred on the pet, so the expected tail is worked
        // out from the window's real position, within the same corner limits as above.
        EXPECT_EQ(b->tail_x(),
                  std::clamp(x - c.window.x(), Bubble::SHADOW + Bubble::RADIUS + Bubble::TAIL_W / 2,
                             Bubble::SHADOW + b->body().width() - Bubble::RADIUS - Bubble::TAIL_W / 2));
        // The tail comes out of the balloon's side that faces the pet, its tip 12 or 13 rows from it.
        const QRect body = b->body();
        const QRegion outline = b->outline();
        if (c.tail_up) {
            EXPECT_EQ(body.top(), Bubble::SHADOW + Bubble::TAIL_H);
            // The window starts 6 pixels under the pet's lower point and the tail's tip is another
            // 6 inside it, past the margin, which gives 12.
            EXPECT_EQ(c.window.y() + body.top() - Bubble::TAIL_H, c.anchor.below->y() + 12);
            // Probed two rows in from the tip, where the tail has some width. The check after it
            // makes sure no tail is left on the opposite side.
            EXPECT_TRUE(outline.contains(QPoint(b->tail_x(), body.top() - Bubble::TAIL_H + 2)));
            EXPECT_FALSE(outline.contains(QPoint(b->tail_x(), body.bottom() + 3)));
            EXPECT_EQ(buttons[0]->y(), buttons_down + Bubble::TAIL_H) << "the buttons go down with the body";
        } else {
            EXPECT_EQ(body.top(), Bubble::SHADOW);
            EXPECT_TRUE(outline.contains(QPoint(b->tail_x(), body.bottom() + Bubble::TAIL_H - 2)));
            EXPECT_FALSE(outline.contains(QPoint(b->tail_x(), body.top() - 3)));
            EXPECT_EQ(buttons[0]->y(), buttons_down);
        }
        EXPECT_TRUE(outline.contains(body.center()));
        EXPECT_FALSE(outline.contains(QPoint(1, 1))) << "the shadow's margin is outside the balloon";
    }
}

TEST(Bubble, PresentSlidesAndFadesInThenStartsTheTimeToLive) {
    Watched b(new Bubble(QStringLiteral("Hola"), {}, 4500));
    ASSERT_NE(b->ttl_timer(), nullptr);
    EXPECT_FALSE(b->ttl_timer()->isActive()) << "the time to live must not run before present";
    EXPECT_EQ(b->ttl_timer()->interval(), 4500);

    const QPoint anchor = available_area().center();
    b->anchor_above(anchor);
    const QPoint target = b->pos();
    b->present();
    EXPECT_TRUE(b->isVisible());
    // No events are processed between present and these checks, so the default animations are
    // still at their first frame.
    EXPECT_EQ(b->pos(), target + QPoint(0, 8)) << "the slide starts 8 px lower";
    EXPECT_DOUBLE_EQ(b->opacity(), 0.0);
    EXPECT_DOUBLE_EQ(b->windowOpacity(), 1.0) << "the fade is painted, never the window's opacity";
    EXPECT_TRUE(b->ttl_timer()->isActive());
    EXPECT_EQ(b.dismissed, 0);

    // The pet walks on while the bubble slides in: the slide follows it.
    b->anchor_above(anchor + QPoint(30, 0));
    // Moving the anchor shifts the slide's target but keeps what is left of the slide: 30 pixels
    // across, and still 8 down.
    EXPECT_EQ(b->pos(), target + QPoint(30, 8));

    Watched quick(new Bubble(QStringLiteral("Hola"), {}, 4500, false, INSTANT));
    quick->anchor_above(anchor);
    quick->present();
    settle();
    EXPECT_EQ(quick->pos(), target);
    EXPECT_DOUBLE_EQ(quick->opacity(), 1.0);

    Watched lasting(new Bubble(QStringLiteral("Hola")));
    EXPECT_EQ(lasting->ttl_timer(), nullptr);
}

TEST(Bubble, TimeToLiveDismissesIt) {
    Watched b(new Bubble(QStringLiteral("Hola"), {}, 4500, false, INSTANT));
    b->anchor_above(available_area().center());
    b->present();
    // Restarting the bubble's own timer keeps its connection, so the real timeout path is tested
    // without waiting 4.5 seconds. The cast is needed because the accessor hands out a const
    // pointer.
    const_cast<QTimer*>(b->ttl_timer())->start(0); // fast-forward to the end of the time to live
    settle();
    EXPECT_EQ(b.dismissed, 1);
    EXPECT_TRUE(b.bubble.isNull()) << "deleted on close";
}

TEST(Bubble, ClosesOnceWhateverEndsIt) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*end)(Bubble*);
    };
    const Case cases[] = {
        {"dismiss twice",
         [](Bubble* b) {
             b->dismiss();
             b->dismiss();
         }},
        {"dismiss after mark_done",
         [](Bubble* b) {
             b->mark_done();
             b->dismiss();
         }},
        {"mark_done alone", [](Bubble* b) { b->mark_done(); }},
        {"close while fading",
         [](Bubble* b) {
             b->dismiss();
             b->close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched b(new Bubble(QStringLiteral("Hola"), {{QStringLiteral("Hecho"), QStringLiteral("done")}}, 0,
                             false, INSTANT));
        b->anchor_above(available_area().center());
        b->present();
        settle();
        // Each ending leaves a second reason to close, or a delayed one, pending when settle
        // starts; the signal must still come once.
        c.end(b.bubble);
        settle();
        EXPECT_EQ(b.dismissed, 1);
        EXPECT_TRUE(b.bubble.isNull());
    }
}

TEST(Bubble, DismissFadesBeforeClosing) {
    Watched b(new Bubble(QStringLiteral("Hola")));
    b->anchor_above(available_area().center());
    b->present();
    b->dismiss();
    EXPECT_TRUE(b->closing());
    EXPECT_TRUE(b->isVisible()) << "it closes only when the fade-out has finished";
    // The signal belongs to the real close, not to the call to dismiss, and no events have run
    // since that call.
    EXPECT_EQ(b.dismissed, 0);
}

TEST(Bubble, MarkDoneTurnsTheTicksBlueAndHidesTheButtons) {
    Watched b(new Bubble(QStringLiteral("Regar"), {{QStringLiteral("Hecho"), QStringLiteral("done")}}));
    b->anchor_above(available_area().center());
    b->present();
    // The bubble has to be on screen before this: the children of a hidden window are not visible
    // either, so the button check would pass without proving anything.
    b->mark_done();
    EXPECT_TRUE(b->ticks_done());
    EXPECT_FALSE(b->closing()) << "it lingers before closing";
    for (QPushButton* button : b->buttons())
        EXPECT_FALSE(button->isVisible());
}

TEST(Bubble, LeftPressDismissesOnlyABubbleWithoutButtons) {
    struct Case {
        const char* name;
        QList<BubbleAction> actions;
        Qt::MouseButton button;
        bool closes;
    };
    const Case cases[] = {
        {"plain, left", {}, Qt::LeftButton, true},
        {"plain, right", {}, Qt::RightButton, false},
        {"with buttons, left on the body",
         {{QStringLiteral("Hecho"), QStringLiteral("done")}},
         Qt::LeftButton,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched b(new Bubble(QStringLiteral("Hola"), c.actions, 0, false, INSTANT));
        b->anchor_above(available_area().center());
        b->present();
        settle();
        // Twelve pixels in and six down lands on the body itself, above the text and away from the
        // buttons, so the bubble receives the press and not a child.
        press(b.bubble, b->body().topLeft() + QPoint(12, 6), c.button);
        settle();
        EXPECT_EQ(b.dismissed, c.closes ? 1 : 0);
        EXPECT_EQ(b.bubble.isNull(), c.closes);
    }
}

TEST(Bubble, ButtonClickReportsItsKeyAndNothingElse) {
    Watched b(new Bubble(
        QStringLiteral("¿Jugamos?"),
        {{QStringLiteral("Vale"), QStringLiteral("yes")}, {QStringLiteral("Ahora no"), QStringLiteral("no")}},
        0, false, INSTANT));
    b->anchor_above(available_area().center());
    b->present();
    settle();
    // This pointer belongs to the bubble, so the assertion that the bubble is still alive has to
    // come before its last use.
    QPushButton* no = b->buttons().at(1);
    press(no, no->rect().center(), Qt::LeftButton);
    settle();
    EXPECT_EQ(b.clicked, QStringList{QStringLiteral("no")});
    ASSERT_FALSE(b.bubble.isNull());
    EXPECT_FALSE(b->closing());
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_FALSE(no->hasFocus());
}

TEST(Bubble, PaintsTheBalloonTailTextAndTicks) {
    struct Case {
        const char* name;
        bool urgent;
        bool done;
        QColor balloon;
        QColor ticks;
    };
    const Case cases[] = {
        {"normal", false, false, Bubble::BG, Bubble::TICK},
        {"urgent", true, false, Bubble::BG_URGENT, Bubble::TICK},
        {"done", false, true, Bubble::BG, Bubble::TICK_DONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched b(new Bubble(QStringLiteral("Hola"), {}, 0, c.urgent, INSTANT));
        b->anchor_above(available_area().center());
        b->present();
        // Deliberately without settle: with zero timings mark_done would go on to close and delete
        // the bubble before it could be grabbed.
        if (c.done)
            b->mark_done();
        const QImage image = b->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const qreal dpr = image.devicePixelRatio();
        // Takes widget coordinates and scales them to image pixels, so the probes also hold on a
        // high density screen.
        auto at = [&](int x, int y) { return image.pixelColor(QPoint(x, y) * dpr); };
        const QRect body = b->body();

        EXPECT_EQ(at(0, 0).alpha(), 0) << "the margin is transparent";
        // Three pixels from the left is inside the padding, as the text starts at 10, so no letter
        // can cover the probe.
        EXPECT_EQ(at(body.left() + 3, body.top() + 3 + b->text_height()).rgb(), c.balloon.rgb());
        EXPECT_EQ(at(b->tail_x(), body.bottom() + 3).rgb(), c.balloon.rgb()) << "the tail";
        // Compared with less than opaque instead of zero, since the shadow may tint this pixel.
        EXPECT_EQ(at(b->tail_x() + 7, body.bottom() + 7).alpha() < 255, true) << "beside the tail's tip";

        bool dark_text = false;
        // Searches a strip of 20 columns where the text begins, as the exact pixels a glyph covers
        // depend on the font.
        for (int y = body.top() + 8; y < body.top() + 8 + b->text_height(); ++y)
            for (int x = body.left() + 10; x < body.left() + 30; ++x)
                dark_text = dark_text || at(x, y).lightness() < 80;
        EXPECT_TRUE(dark_text);

        // The ticks: blue after mark_done, grey otherwise, darker than the balloon either way.
        const QPoint t(body.right() - 22, body.bottom() - 13);
        // Blue minus red is near 0 for a grey and large for a blue. Both values start at the worst
        // end of their range, so the first pixel replaces them.
        int bluest = -255;
        int darkest = 255;
        // Covers 12 by 7 pixels around the ticks. Their thin strokes blend with the balloon, so
        // the strongest pixel is judged, not a fixed one.
        for (int y = t.y() - 3; y <= t.y() + 3; ++y)
            for (int x = t.x(); x <= t.x() + 11; ++x) {
                bluest = std::max(bluest, at(x, y).blue() - at(x, y).red());
                darkest = std::min(darkest, at(x, y).lightness());
            }
        EXPECT_LT(darkest, c.balloon.lightness() - 40);
        // The limits leave a gap between 40 and 60, so a colour in between fails in both cases.
        if (c.ticks == Bubble::TICK_DONE)
            EXPECT_GT(bluest, 60);
        else
            EXPECT_LT(bluest, 40);
    }
}

} // namespace
} // namespace wobblet
