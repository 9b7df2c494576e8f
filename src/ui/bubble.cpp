#include "ui/bubble.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "platform/window_flags.h"

namespace wobblet {

const QColor Bubble::BG{220, 248, 198};
const QColor Bubble::BG_URGENT{255, 236, 190};
const QColor Bubble::FG{17, 27, 33};
const QColor Bubble::TIME_FG{102, 119, 129};
const QColor Bubble::TICK{102, 119, 129};
const QColor Bubble::TICK_DONE{83, 189, 235};
const QColor Bubble::SHADOW_COLOR{0, 0, 0, 55};
const QString Bubble::BUTTON_QSS = QStringLiteral(
    "QPushButton { background: rgba(255, 255, 255, 190); border: 1px solid rgba(0, 0, 0, 40);"
    " border-radius: 5px; color: #075E54; font-size: 11px; font-weight: 600; padding: 2px 8px; }"
    "QPushButton:hover { background: rgba(255, 255, 255, 240); }"
    "QPushButton:pressed { background: rgba(200, 230, 190, 240); }");

namespace {

// Height of the time stamp and ticks line at the bottom of the body.
constexpr int STAMP_H = 12;

// Wraps the text into lines at most `width` wide, breaking between words and, for a word
// longer than a whole line (a pasted link), inside it, so no text can widen the bubble past
// the wrap width. Returns the natural size of the wrapped text.
QSizeF lay_out_text(QTextLayout& layout, qreal width) {
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(layout.font()).leading();
    qreal height = -leading;
    qreal natural = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
        natural = std::max(natural, line.naturalTextWidth());
    }
    layout.endLayout();
    return {natural, std::max(height, 0.0)};
}

QString layout_text(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return out;
}

// The free desktop of the screen that holds the point.
QRect available_area(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(point - QPoint(5000, 5000), QSize(10000, 10000));
}

// The left edge of a window `width` wide centred on x, kept 4 pixels inside the area; the left
// edge wins over the right one for a window wider than the area.
int centred_left(int x, int width, const QRect& area) {
    int left = x - width / 2;
    left = std::min(left, area.right() - width - 4);
    return std::max(left, area.left() + 4);
}

} // namespace

QString bubble_time_text() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm"));
}

Bubble::Bubble(const QString& text, const QList<BubbleAction>& actions, int ttl_ms, bool urgent,
               BubbleTimings timings)
    : QWidget(nullptr), text_(text), urgent_(urgent), timings_(timings) {
    // Never activated: the user's keyboard focus stays where it is.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Wobblet Bubble"));
    setFocusPolicy(Qt::NoFocus);

    font_ = QFont();
    font_.setPixelSize(12);
    small_ = QFont();
    small_.setPixelSize(9);

    for (const BubbleAction& action : actions) {
        auto* button = new QPushButton(action.label, this);
        button->setStyleSheet(BUTTON_QSS);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, key = action.key] { emit action_clicked(key); });
        buttons_.append(button);
    }

    layout_contents();

    if (ttl_ms > 0) {
        ttl_ = new QTimer(this);
        ttl_->setObjectName(QStringLiteral("bubble-ttl"));
        ttl_->setSingleShot(true);
        ttl_->setInterval(ttl_ms);
        connect(ttl_, &QTimer::timeout, this, &Bubble::dismiss);
    }

    // The fade is painted, buttons included, rather than set as the window's opacity: wine
    // does not blend a translucent window's content again when only its opacity changes, so
    // a bubble faded in that way stayed invisible there.
    veil_ = new QGraphicsOpacityEffect(this);
    veil_->setOpacity(0.0);
    setGraphicsEffect(veil_);
    fade_ = new QPropertyAnimation(veil_, "opacity", this);
    // Once faded in, the bubble is drawn directly again.
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        if (!closing_)
            veil_->setEnabled(false);
    });
    slide_ = new QPropertyAnimation(this, "pos", this);
}

Bubble::~Bubble() {
    // Deleted without having closed: listeners still learn that it is gone.
    if (!closed_) {
        closed_ = true;
        emit dismissed();
    }
}

int Bubble::stamp_width() const {
    return QFontMetrics(small_).horizontalAdvance(bubble_time_text()) + 22;
}

void Bubble::layout_contents() {
    QTextLayout text_layout(layout_text(text_), font_);
    const QSizeF text_size = lay_out_text(text_layout, TEXT_WIDTH);
    const int text_w = static_cast<int>(std::ceil(text_size.width()));
    text_h_ = static_cast<int>(std::ceil(text_size.height()));

    int w = std::max(text_w, std::min(stamp_width(), TEXT_WIDTH));
    int button_row = 0;
    if (!buttons_.isEmpty()) {
        int row_w = BTN_GAP * (static_cast<int>(buttons_.size()) - 1);
        for (QPushButton* button : buttons_)
            row_w += button->sizeHint().width();
        w = std::max(w, row_w);
        button_row = BTN_H + BTN_GAP;
    }
    // A tail pointing up takes the room above the body that one pointing down takes below.
    body_ = QRect(SHADOW, SHADOW + (tail_up_ ? TAIL_H : 0), w + 2 * PAD_X,
                  text_h_ + button_row + 2 * PAD_Y + STAMP_H);

    int x = body_.right() - PAD_X;
    const int y = body_.bottom() - PAD_Y - STAMP_H - BTN_H;
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
        const int bw = (*it)->sizeHint().width();
        (*it)->setGeometry(x - bw, y, bw, BTN_H);
        x -= bw + BTN_GAP;
    }

    resize(body_.width() + 2 * SHADOW, body_.height() + TAIL_H + 2 * SHADOW);
}

void Bubble::anchor_above(QPoint point) {
    const QRect area = available_area(point);
    place(centred_left(point.x(), width(), area), std::max(point.y() - height() - GAP, area.top() + 4),
          point.x(), false);
}

void Bubble::anchor(const BubbleAnchor& anchor) {
    const QRect area = available_area(anchor.above);
    // Above, as long as it fits there; a pet at the screen's top edge has no room above it.
    if (anchor.above.y() - height() - GAP >= area.top() + 4 || !anchor.below) {
        anchor_above(anchor.above);
        return;
    }
    const QPoint below = *anchor.below;
    const int y = below.y() + GAP;
    if (y + height() > area.top() + area.height() - 4) {
        anchor_above(anchor.above);
        return;
    }
    place(centred_left(below.x(), width(), area), y, below.x(), true);
}

void Bubble::place(int x, int y, int point_x, bool tail_up) {
    if (tail_up != tail_up_) {
        tail_up_ = tail_up;
        layout_contents(); // the body and its buttons move to the other side of the tail
    }
    const QPoint target(x, y);
    if (slide_ && slide_->state() == QAbstractAnimation::Running) {
        // Keep sliding in, towards the new place.
        const QPoint delta = target - slide_->endValue().toPoint();
        slide_->setStartValue(slide_->startValue().toPoint() + delta);
        slide_->setEndValue(target); // the running animation moves the window at once
    } else {
        move(target);
    }

    const int lo = SHADOW + RADIUS + TAIL_W / 2;
    const int hi = std::max(lo, SHADOW + body_.width() - RADIUS - TAIL_W / 2);
    tail_x_ = std::clamp(point_x - x, lo, hi);
    reshape();
    update();
}

QPainterPath Bubble::outline_path() const {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(body_), RADIUS, RADIUS);
    const qreal half = TAIL_W / 2.0;
    // The tail's base on the body's edge, its tip TAIL_H beyond it.
    const qreal base = tail_up_ ? body_.top() : body_.bottom();
    const qreal tip = tail_up_ ? base - TAIL_H : base + TAIL_H;
    QPainterPath tail;
    tail.moveTo(tail_x_ - half, base);
    tail.lineTo(tail_x_, tip);
    tail.lineTo(tail_x_ + half, base);
    tail.closeSubpath();
    return outline.united(tail);
}

QRegion Bubble::outline() const {
    return QRegion(outline_path().toFillPolygon().toPolygon(), Qt::WindingFill);
}

void Bubble::reshape() {
    update_shape_fallback(this, composited_ ? QRegion() : outline(), composited_);
}

qreal Bubble::opacity() const {
    return veil_->isEnabled() ? veil_->opacity() : 1.0;
}

void Bubble::present() {
    // Without a compositor the window is cut to the balloon before it maps; a fade would blend
    // the balloon with black there, so it shows at once.
    composited_ = compositor_running();
    reshape();
    const bool fades = mask().isEmpty();
    veil_->setOpacity(fades ? 0.0 : 1.0);
    veil_->setEnabled(fades);
    // Once before mapping too: some window managers read the taskbar and pager hints only then.
    apply_overlay_styles(winId(), false);
    show();
    apply_overlay_styles(winId(), false);
    raise_topmost(winId());

    slide_->stop();
    const QPoint target = pos();
    move(target + QPoint(0, SLIDE_DY));
    slide_->setDuration(timings_.slide_ms);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    slide_->setStartValue(pos());
    slide_->setEndValue(target);
    slide_->start();

    fade_->stop();
    if (fades) {
        fade_->setDuration(timings_.fade_in_ms);
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        fade_->start();
    }

    if (ttl_)
        ttl_->start();
}

void Bubble::mark_done() {
    ticks_done_ = true;
    for (QPushButton* button : buttons_)
        button->hide();
    update();
    QTimer::singleShot(timings_.done_delay_ms, this, &Bubble::dismiss);
}

void Bubble::dismiss() {
    if (closing_)
        return;
    closing_ = true;
    if (ttl_)
        ttl_->stop();
    fade_->stop();
    if (!mask().isEmpty()) {
        // Shaped for want of a compositor: no fade (see present()).
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    const qreal from = opacity();
    veil_->setEnabled(true);
    fade_->setDuration(timings_.fade_out_ms);
    fade_->setStartValue(from);
    fade_->setEndValue(0.0);
    // Queued, so the window never closes inside the caller of dismiss(), whatever the fade's length.
    connect(fade_, &QPropertyAnimation::finished, this, &QWidget::close, Qt::QueuedConnection);
    fade_->start();
}

void Bubble::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        closing_ = true;
        if (ttl_)
            ttl_->stop();
        emit dismissed();
    }
    QWidget::closeEvent(event);
}

void Bubble::mousePressEvent(QMouseEvent* event) {
    // A bubble with buttons waits for an answer; a plain one goes away when clicked.
    if (event->button() == Qt::LeftButton && buttons_.isEmpty())
        dismiss();
    event->accept();
}

void Bubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QColor balloon = urgent_ ? BG_URGENT : BG;
    if (const QRegion shape = mask(); !shape.isEmpty()) {
        // Shaped: every pixel of the shape is the balloon's, so none is left to show black, and
        // no shadow, which would only darken it.
        painter.setClipRegion(shape);
        painter.fillRect(rect(), balloon);
        painter.setClipping(false);
    } else {
        const QPainterPath outline = outline_path();
        painter.setPen(Qt::NoPen);
        painter.fillPath(outline.translated(0, 2), SHADOW_COLOR);
        painter.fillPath(outline, balloon);
    }

    painter.setPen(FG);
    QTextLayout text_layout(layout_text(text_), font_);
    lay_out_text(text_layout, TEXT_WIDTH);
    const QRect text_rect(body_.left() + PAD_X, body_.top() + PAD_Y, body_.width() - 2 * PAD_X, text_h_);
    text_layout.draw(&painter, text_rect.topLeft(), {}, text_rect);

    painter.setFont(small_);
    painter.setPen(TIME_FG);
    painter.drawText(QRect(body_.left() + PAD_X, body_.bottom() - 18, body_.width() - 36, STAMP_H),
                     Qt::AlignRight | Qt::AlignVCenter, bubble_time_text());

    draw_ticks(painter, QPoint(body_.right() - 22, body_.bottom() - 13));
}

void Bubble::draw_ticks(QPainter& painter, QPoint at) const {
    painter.setPen(QPen(ticks_done_ ? TICK_DONE : TICK, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Through pixel centres, so the one-pixel strokes stay crisp instead of smearing over two rows.
    const qreal tx = at.x() + 0.5;
    const qreal ty = at.y() + 0.5;
    for (qreal d : {0.0, 4.0}) {
        painter.drawLine(QPointF(tx + d, ty), QPointF(tx + d + 2, ty + 3));
        painter.drawLine(QPointF(tx + d + 2, ty + 3), QPointF(tx + d + 7, ty - 3));
    }
}

} // namespace wobblet
