#pragma once
// The status strip above the pet: level, health, satiety and experience bars, and the
// food, reminders and settings buttons. Not a widget: the pet window paints it, tests it
// for hits and asks it which button was pressed.

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

#include "core/files/data_folder.h"

class QPainter;

namespace wobblet {

class Hud {
public:
    static constexpr int PAD = 3;
    static constexpr int LABEL_W = 24;
    static constexpr int BAR_W = 44;
    static constexpr int HP_H = 6;
    static constexpr int HUNGER_H = 5;
    static constexpr int EXP_H = 4;
    static constexpr int BAR_GAP = 2;
    static constexpr int BTN = 16;
    static constexpr int BTN_GAP = 2;
    static constexpr int HEIGHT = 24;
    static constexpr int WIDTH = PAD + LABEL_W + BAR_W + BTN_GAP + 3 * BTN + 2 * BTN_GAP + PAD;

    static inline const QColor BACKDROP{18, 20, 26, 165};
    static inline const QColor BORDER{0, 0, 0, 190};
    static inline const QColor HP_FILL{228, 74, 74};
    static inline const QColor HP_LOW{240, 176, 64};
    static inline const QColor HUNGER_FILL{242, 201, 76};
    static inline const QColor HUNGER_LOW{226, 122, 52};
    static inline const QColor EXP_FILL{96, 170, 255};
    static inline const QColor TRACK{48, 52, 62, 230};
    static inline const QColor TEXT{236, 240, 245};
    static inline const QColor BADGE{230, 68, 68};
    static inline const QColor FOOD_BADGE{86, 170, 96};

    // The buttons show "food.png", "clock.png" and "gear.png" from icons_dir, read at the
    // first paint; a missing one leaves its button blank (still clickable).
    explicit Hud(std::filesystem::path icons_dir = assets_dir() / "icons");

    bool visible = true;
    int level = 1;
    double hp_ratio = 1.0;
    double hunger_ratio = 1.0;
    double exp_ratio = 0.0;
    int pending = 0;
    int food = 0;

    QSize size_hint() const { return {WIDTH, HEIGHT}; }
    QRect rect() const { return {0, 0, WIDTH, HEIGHT}; }
    // ("food", "reminders", "settings") with their rectangles, in hit-test order.
    std::vector<std::pair<std::string, QRect>> button_rects() const;
    QRegion hit_region() const { return QRegion(rect()); }
    // The rounded backdrop's pixels: the window's visible outline where no compositor blends
    // translucent windows (the hit region stays the whole strip).
    QRegion shape_region() const;
    std::optional<std::string> button_at(QPoint point) const;

    // Stores the values to show; true when any of them changed (ratios compared to
    // three decimals, so a change below a thousandth asks for no repaint).
    bool sync(int new_level, double hp, double hunger, double exp, int new_pending, int new_food);

    // From the pet state: level, hp_ratio, hunger_ratio, exp_ratio and food_count, each
    // either a data member or a member function.
    template <class State> bool sync(const State& state, int new_pending = 0) {
        return sync(static_cast<int>(std::invoke(&State::level, state)),
                    static_cast<double>(std::invoke(&State::hp_ratio, state)),
                    static_cast<double>(std::invoke(&State::hunger_ratio, state)),
                    static_cast<double>(std::invoke(&State::exp_ratio, state)), new_pending,
                    static_cast<int>(std::invoke(&State::food_count, state)));
    }

    // Paints the strip with its top-left at the painter's origin.
    void paint(QPainter& painter) const;

    static QColor hp_color(double ratio) { return ratio > 0.35 ? HP_FILL : HP_LOW; }
    static QColor hunger_color(double ratio) { return ratio > 0.3 ? HUNGER_FILL : HUNGER_LOW; }
    // Filled pixels of a bar of `width` for `ratio` (clamped to [0, 1], truncated).
    static int filled_width(int width, double ratio);
    static QString badge_text(int count);

private:
    void bar(QPainter& painter, const QRect& r, double ratio, const QColor& color) const;
    void badge(QPainter& painter, const QRect& button, int count, const QColor& color) const;

    void paint_strip(QPainter& painter) const;

    // The strip as last painted, reused while the shown values stay the same.
    struct Shown {
        int level;
        double hp, hunger, exp;
        int pending, food;
        qreal dpr;
        bool operator==(const Shown&) const = default;
    };
    mutable std::optional<Shown> cached_for_;
    mutable QPixmap cache_;

    // The buttons' icons, read when the strip is first painted (after the window is up).
    struct Icons {
        QPixmap food, clock, gear;
    };
    const Icons& icons() const;

    std::filesystem::path icons_dir_;
    mutable std::optional<Icons> icons_;
    QFont font_;
};

} // namespace wobblet
