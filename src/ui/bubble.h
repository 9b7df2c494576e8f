#pragma once
// One chat-style speech bubble: a translucent top-level window above the pet that is never
// activated, shows one message with optional buttons and deletes itself when it closes.

#include <optional>

#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPainter;
class QPainterPath;
class QPropertyAnimation;
class QPushButton;
class QTimer;

namespace wobblet {

// One button: its text and the key it reports when clicked.
struct BubbleAction {
    QString label;
    QString key;

    friend bool operator==(const BubbleAction&, const BubbleAction&) = default;
};

// Where a bubble points, in global coordinates: above the pet (the top edge of its window over
// the sprite's centre) and, where there is one, below it (the bottom edge). A bubble opens
// above when it fits on the screen there, else below with its tail pointing up.
struct BubbleAnchor {
    QPoint above;
    std::optional<QPoint> below;

    BubbleAnchor(QPoint above_point = {}, std::optional<QPoint> below_point = std::nullopt)
        : above(above_point), below(below_point) {}
};

// Animation lengths; tests pass zeros to run a bubble's life without waiting.
struct BubbleTimings {
    int fade_in_ms = 150;
    int slide_ms = 160;
    int fade_out_ms = 140;
    int done_delay_ms = 650;
};

class Bubble : public QWidget {
    Q_OBJECT

public:
    static constexpr int MAX_WIDTH = 260;
    static constexpr int PAD_X = 10;
    static constexpr int PAD_Y = 8;
    static constexpr int RADIUS = 8;
    static constexpr int TAIL_W = 14;
    static constexpr int TAIL_H = 8;
    static constexpr int GAP = 6;
    static constexpr int BTN_H = 24;
    static constexpr int BTN_GAP = 6;
    static constexpr int SHADOW = 6;
    // Text wraps at this width.
    static constexpr int TEXT_WIDTH = MAX_WIDTH - 2 * PAD_X;
    // Offset from the slid-in position at which the entry slide starts.
    static constexpr int SLIDE_DY = 8;

    static const QColor BG;
    static const QColor BG_URGENT;
    static const QColor FG;
    static const QColor TIME_FG;
    static const QColor TICK;
    static const QColor TICK_DONE;
    static const QColor SHADOW_COLOR;
    static const QString BUTTON_QSS;

    explicit Bubble(const QString& text, const QList<BubbleAction>& actions = {}, int ttl_ms = 0,
                    bool urgent = false, BubbleTimings timings = {});
    ~Bubble() override;

    // Places the window above a global point, the tail pointing at it.
    void anchor_above(QPoint point);
    // Places the window above the anchor's upper point when it fits on the screen there,
    // else below its lower point with the tail pointing up at it; without a lower point, or
    // with room on neither side, above as anchor_above does.
    void anchor(const BubbleAnchor& anchor);
    // Shows the window with its entry animation and starts the time to live.
    void present();
    // Blue ticks, buttons hidden, closing shortly afterwards.
    void mark_done();
    // Fades out and closes; later calls do nothing.
    void dismiss();

    const QString& text() const { return text_; }
    bool urgent() const { return urgent_; }
    bool ticks_done() const { return ticks_done_; }
    bool closing() const { return closing_; }
    // How opaque the bubble is drawn now: 0 before it fades in, 1 once it has.
    qreal opacity() const;
    int tail_x() const { return tail_x_; }
    // The tail is on the body's top edge, pointing up at a pet above the bubble.
    bool tail_up() const { return tail_up_; }
    // The balloon's outline (body and tail) in window coordinates: without a compositor, the
    // window's shape, so nothing around it shows as a black box.
    QRegion outline() const;
    QRect body() const { return body_; }
    int text_height() const { return text_h_; }
    // Width of the time stamp line's content: the "HH:mm" advance plus room for the ticks.
    int stamp_width() const;
    const QList<QPushButton*>& buttons() const { return buttons_; }
    // The time-to-live timer, or null when the bubble has none.
    const QTimer* ttl_timer() const { return ttl_; }

signals:
    void action_clicked(const QString& key);
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void layout_contents();
    void draw_ticks(QPainter& painter, QPoint at) const;
    // Places the window at x, y and points the tail at global x; the tail up or down.
    void place(int x, int y, int point_x, bool tail_up);
    // Without a compositor, the window takes the outline's shape.
    void reshape();
    QPainterPath outline_path() const;

    QString text_;
    bool urgent_ = false;
    BubbleTimings timings_;
    bool ticks_done_ = false;
    bool closing_ = false;
    bool closed_ = false;
    int tail_x_ = 0;
    bool tail_up_ = false;
    // Whether a compositor blends the window with what lies below; asked once, at present().
    bool composited_ = true;
    QFont font_;
    QFont small_;
    QList<QPushButton*> buttons_;
    QTimer* ttl_ = nullptr;
    QGraphicsOpacityEffect* veil_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    QPropertyAnimation* slide_ = nullptr;
    int text_h_ = 0;
    QRect body_;
};

// "HH:mm" of the current local time, as the bubble shows it.
QString bubble_time_text();

} // namespace wobblet
