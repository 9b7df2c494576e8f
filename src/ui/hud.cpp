/*
 * Draws a rounded strip with a level label, three bars and three icon buttons, and tells which
 * button lies under a point. sync() stores the values to show and reports whether they changed;
 * paint() renders the strip into a cached pixmap and reuses it while those values and the device
 * pixel ratio stay the same. Painting and hit-testing take their button squares from the same
 * helper, so the two stay aligned. The icons are loaded on the first rendering.
 */
#include "ui/hud.h"

#include <algorithm>

#include <QBitmap>
#include <QImage>
#include <QPainter>

#include "ui/sprite.h"

namespace wobblet {

namespace {

QPixmap load_icon(const std::filesystem::path& path) {
    return QPixmap::fromImage(read_png(path));
}

// Three decimals are kept, so 0.5004 becomes 0.5 and 0.5006 becomes 0.501; smaller drifts cause no
// repaint.
double round3(double v) {
    return std::nearbyint(v * 1000.0) / 1000.0;
}

constexpr int FIRST_BTN_X = Hud::PAD + Hud::LABEL_W + Hud::BAR_W + Hud::BTN_GAP;
constexpr int BTN_Y = (Hud::HEIGHT - Hud::BTN) / 2;
constexpr int BAR_X = Hud::PAD + Hud::LABEL_W;
// Centres the stack of three bars and the two gaps between them in the strip's height.
constexpr int BARS_Y = (Hud::HEIGHT - (Hud::HP_H + Hud::HUNGER_H + Hud::EXP_H + 2 * Hud::BAR_GAP)) / 2;

QRect button_rect(int i) {
    return {FIRST_BTN_X + i * (Hud::BTN + Hud::BTN_GAP), BTN_Y, Hud::BTN, Hud::BTN};
}

} // namespace

Hud::Hud(std::filesystem::path icons_dir) : icons_dir_(std::move(icons_dir)) {
    font_.setPixelSize(9);
    font_.setBold(true);
}

// Loads all three icons together, once. A null pixmap is kept like a good one and paint_strip()
// skips it, leaving that button blank but still clickable.
const Hud::Icons& Hud::icons() const {
    if (!icons_)
        icons_ = Icons{load_icon(icons_dir_ / "food.png"), load_icon(icons_dir_ / "clock.png"),
                       load_icon(icons_dir_ / "gear.png")};
    return *icons_;
}

// Uses the same rounded rectangle as the backdrop in paint_strip(); change both together or the
// outline and the drawing part ways. It is built on the first call, since QBitmap needs a running
// QGuiApplication.
QRegion Hud::shape_region() const {
    static const QRegion shape = [] {
        QImage img(WIDTH, HEIGHT, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRect(0, 0, WIDTH - 1, HEIGHT - 1), 6, 6);
        p.end();
        return QRegion(QBitmap::fromImage(img.createAlphaMask(Qt::ThresholdAlphaDither)));
    }();
    return shape;
}

// The order must match the indexes in paint_strip(), where 0 is the food icon, 1 the clock and 2
// the gear, or a click would report another button's key.
std::vector<std::pair<std::string, QRect>> Hud::button_rects() const {
    return {{"food", button_rect(0)}, {"reminders", button_rect(1)}, {"settings", button_rect(2)}};
}

std::optional<std::string> Hud::button_at(QPoint point) const {
    for (auto& [key, r] : button_rects())
        if (r.contains(point))
            return key;
    return std::nullopt;
}

bool Hud::sync(int new_level, double hp, double hunger, double exp, int new_pending, int new_food) {
    const double new_hp = round3(hp), new_hunger = round3(hunger), new_exp = round3(exp);
    // The stored ratios are rounded again so that both sides compare at the same precision.
    const bool changed = new_level != level || new_hp != round3(hp_ratio) ||
                         new_hunger != round3(hunger_ratio) || new_exp != round3(exp_ratio) ||
                         new_pending != pending || new_food != food;
    level = new_level;
    hp_ratio = new_hp;
    hunger_ratio = new_hunger;
    exp_ratio = new_exp;
    pending = new_pending;
    food = new_food;
    return changed;
}

int Hud::filled_width(int width, double ratio) {
    // NaN counts as empty rather than reaching an undefined conversion.
    const double r = std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0);
    // Truncates, so a bar looks full only at ratio 1: 40 pixels at 0.99 give 39.6, drawn as 39.
    return static_cast<int>(width * r);
}

QString Hud::badge_text(int count) {
    // Two characters at most for counts from 0 up, to suit the badge's small circle: 9 stays "9",
    // 10 becomes "9+".
    return count > 9 ? QStringLiteral("9+") : QString::number(count);
}

void Hud::paint(QPainter& painter) const {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const Shown shown{level, hp_ratio, hunger_ratio, exp_ratio, pending, food, dpr};
    if (!cached_for_ || !(*cached_for_ == shown)) {
        // Sized in device pixels to stay sharp on scaled screens: at ratio 2 the pixmap has twice
        // the width and height. The ratio is set before the painter opens, so paint_strip() keeps
        // working in logical coordinates.
        cache_ = QPixmap(QSize(WIDTH, HEIGHT) * dpr);
        cache_.setDevicePixelRatio(dpr);
        cache_.fill(Qt::transparent);
        QPainter p(&cache_);
        paint_strip(p);
        p.end();
        cached_for_ = shown;
    }
    painter.drawPixmap(QPoint(0, 0), cache_);
}

void Hud::paint_strip(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    painter.setPen(Qt::NoPen);
    painter.setBrush(BACKDROP);
    painter.drawRoundedRect(QRect(0, 0, WIDTH - 1, HEIGHT - 1), 6, 6);

    painter.setFont(font_);
    painter.setPen(TEXT);
    painter.drawText(QRect(PAD, 0, LABEL_W - 2, HEIGHT), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Lv%1").arg(level));

    int y = BARS_Y;
    bar(painter, QRect(BAR_X, y, BAR_W, HP_H), hp_ratio, hp_color(hp_ratio));
    y += HP_H + BAR_GAP;
    bar(painter, QRect(BAR_X, y, BAR_W, HUNGER_H), hunger_ratio, hunger_color(hunger_ratio));
    y += HUNGER_H + BAR_GAP;
    bar(painter, QRect(BAR_X, y, BAR_W, EXP_H), exp_ratio, EXP_FILL);

    const QRect food_btn = button_rect(0), clock_btn = button_rect(1), gear_btn = button_rect(2);
    const Icons& icon = icons();
    if (!icon.food.isNull())
        painter.drawPixmap(food_btn.topLeft(), icon.food);
    if (!icon.clock.isNull())
        painter.drawPixmap(clock_btn.topLeft(), icon.clock);
    if (!icon.gear.isNull())
        painter.drawPixmap(gear_btn.topLeft(), icon.gear);

    // Badges come after all the icons because they stick out of their button's square and must lie
    // on top.
    if (pending > 0)
        badge(painter, clock_btn, pending, BADGE);
    if (food > 0)
        badge(painter, food_btn, food, FOOD_BADGE);

    painter.restore();
}

void Hud::bar(QPainter& painter, const QRect& r, double ratio, const QColor& color) const {
    painter.setPen(Qt::NoPen);
    painter.setBrush(TRACK);
    painter.drawRect(r);
    const int filled = filled_width(r.width(), ratio);
    if (filled > 0) {
        painter.setBrush(color);
        painter.drawRect(QRect(r.left(), r.top(), filled, r.height()));
    }
    // The outline goes last, over track and fill, so a fill one pixel wide lies wholly beneath it.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(BORDER, 1));
    // Half-pixel inset: with antialiasing the outline then covers exactly the bar's edge
    // pixels instead of smearing over two rows and columns.
    painter.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
}

void Hud::badge(QPainter& painter, const QRect& button, int count, const QColor& color) const {
    // Overlaps the button's top-right corner: with right() at 115 the circle covers columns 108 to
    // 117, two past the edge, and starts two rows above the top.
    const QRect spot(button.right() - 10 + 3, button.top() - 2, 10, 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(spot);
    QFont small = font_;
    small.setPixelSize(7);
    painter.setFont(small);
    painter.setPen(TEXT);
    painter.drawText(spot, Qt::AlignCenter, badge_text(count));
    painter.setFont(font_);
}

} // namespace wobblet
