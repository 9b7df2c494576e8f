/*
 * Checks the small status panel with its bars, buttons and count badges, without opening a window.
 * Layout, hit tests and colour choices are asked for directly; what paint() draws goes through
 * render(), which hands back an image whose pixels are compared. A test sets the panel's public
 * values or lets sync() copy them from a state, and the result of sync() tells whether anything
 * shown has changed.
 */
#include "ui/hud.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wobblet {
namespace {

std::filesystem::path no_icons() {
    return std::filesystem::path("/nonexistent-icons");
}

QImage render(const Hud& hud) {
    QImage img(Hud::WIDTH, Hud::HEIGHT, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    hud.paint(p);
    p.end();
    return img;
}

// Buttons are 16 wide and 18 apart (73, 91, 109), leaving gaps of 2. Both edge pixels count, so 73
// + 15 = 88 still hits food, 89 falls in the gap and 125 is past the last button.
TEST(Hud, LayoutAndButtons) {
    Hud hud(no_icons());
    EXPECT_EQ(hud.size_hint(), QSize(128, 24));
    EXPECT_EQ(hud.rect(), QRect(0, 0, 128, 24));
    auto buttons = hud.button_rects();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0], std::make_pair(std::string("food"), QRect(73, 4, 16, 16)));
    EXPECT_EQ(buttons[1], std::make_pair(std::string("reminders"), QRect(91, 4, 16, 16)));
    EXPECT_EQ(buttons[2], std::make_pair(std::string("settings"), QRect(109, 4, 16, 16)));
    // The hit region is the whole rectangle, even the corners that shape_region() leaves out.
    EXPECT_EQ(hud.hit_region(), QRegion(0, 0, 128, 24));

    struct Case {
        QPoint p;
        std::optional<std::string> key;
    } cases[] = {
        {{73, 4}, "food"},       {{88, 19}, "food"},        {{89, 10}, std::nullopt},
        {{91, 4}, "reminders"},  {{124, 10}, "settings"},   {{10, 10}, std::nullopt},
        {{73, 3}, std::nullopt}, {{125, 10}, std::nullopt}, {{80, 20}, std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(hud.button_at(c.p), c.key) << c.p.x() << "," << c.p.y();
}

TEST(Hud, ShapeIsTheRoundedBackdrop) {
    Hud hud(no_icons());
    const QRegion shape = hud.shape_region();
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(126, 22)));
    EXPECT_FALSE(shape.contains(QPoint(127, 12))); // the backdrop leaves the last column out
    EXPECT_TRUE(shape.contains(QPoint(0, 12)));
    EXPECT_TRUE(shape.contains(QPoint(64, 0)));
    EXPECT_TRUE(shape.contains(QPoint(64, 22)));
    EXPECT_TRUE(shape.contains(QPoint(3, 3)));
}

// The thresholds belong to the low side: 0.35 and 0.3 are still low, the next thousandth is not.
// Widths are cut down, 44 * 0.999 = 43.96 giving 43, so a bar looks full only from 1 on. NaN needs
// care of its own, since it passes no range comparison and has no defined integer value.
TEST(Hud, BarColoursAndFill) {
    EXPECT_EQ(Hud::hp_color(0.35), Hud::HP_LOW);
    EXPECT_EQ(Hud::hp_color(0.351), Hud::HP_FILL);
    EXPECT_EQ(Hud::hp_color(0.0), Hud::HP_LOW);
    EXPECT_EQ(Hud::hunger_color(0.3), Hud::HUNGER_LOW);
    EXPECT_EQ(Hud::hunger_color(0.301), Hud::HUNGER_FILL);

    EXPECT_EQ(Hud::filled_width(44, 0.02), 0);
    EXPECT_EQ(Hud::filled_width(44, 0.5), 22);
    EXPECT_EQ(Hud::filled_width(44, 0.999), 43);
    EXPECT_EQ(Hud::filled_width(44, 1.7), 44);
    EXPECT_EQ(Hud::filled_width(44, -0.3), 0);
    EXPECT_EQ(Hud::filled_width(44, std::nan("")), 0);
}

TEST(Hud, BadgeText) {
    EXPECT_EQ(Hud::badge_text(1), "1");
    EXPECT_EQ(Hud::badge_text(9), "9");
    EXPECT_EQ(Hud::badge_text(10), "9+");
    EXPECT_EQ(Hud::badge_text(250), "9+");
}

TEST(Hud, PaintsBarsInTheirColours) {
    Hud hud(no_icons());
    hud.hp_ratio = 0.35;
    hud.hunger_ratio = 0.9;
    hud.exp_ratio = 0.5;
    QImage img = render(hud);
    // Inside each bar's filled part, away from the outline.
    EXPECT_EQ(img.pixelColor(30, 4), Hud::HP_LOW);
    EXPECT_EQ(img.pixelColor(30, 12), Hud::HUNGER_FILL);
    EXPECT_EQ(img.pixelColor(30, 18), Hud::EXP_FILL);
    // Past the experience fill (22 of 44 pixels) only the track shows.
    EXPECT_NE(img.pixelColor(60, 18), Hud::EXP_FILL);

    hud.hp_ratio = 0.351;
    hud.hunger_ratio = 0.3;
    img = render(hud);
    EXPECT_EQ(img.pixelColor(30, 4), Hud::HP_FILL);
    EXPECT_EQ(img.pixelColor(30, 12), Hud::HUNGER_LOW);

    // Outside the rounded backdrop nothing is painted; inside it the backdrop shows.
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(127, 23)), 0);
    EXPECT_EQ(qAlpha(img.pixel(64, 1)), Hud::BACKDROP.alpha());
    // Bar outlines are crisp: the row above the health bar is backdrop only.
    EXPECT_EQ(img.pixel(40, 1), img.pixel(20, 1));
}

// Pixels of roughly `color` inside `spot`.
int count_near(const QImage& img, const QRect& spot, const QColor& color) {
    int n = 0;
    for (int y = spot.top(); y <= spot.bottom(); ++y)
        for (int x = spot.left(); x <= spot.right(); ++x) {
            // Alpha is not compared, and a summed difference of up to 6 over the three channels
            // lets rounding from the premultiplied storage pass.
            QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) <=
                6)
                ++n;
        }
    return n;
}

TEST(Hud, BadgesOnlyForPositiveCounts) {
    Hud hud(no_icons());
    // Each spot is 100 pixels at the upper right corner of its button, 18 apart like the buttons.
    // More than 25 matching pixels count as a badge, which leaves room for the text on it.
    const QRect food_spot(81, 2, 10, 10), tasks_spot(99, 2, 10, 10);
    QImage img = render(hud);
    EXPECT_EQ(count_near(img, food_spot, Hud::FOOD_BADGE), 0);
    EXPECT_EQ(count_near(img, tasks_spot, Hud::BADGE), 0);

    hud.food = 3;
    hud.pending = 12;
    img = render(hud);
    EXPECT_GT(count_near(img, food_spot, Hud::FOOD_BADGE), 25);
    EXPECT_GT(count_near(img, tasks_spot, Hud::BADGE), 25);
    EXPECT_EQ(count_near(img, food_spot, Hud::BADGE), 0);
}

TEST(Hud, IconsDrawnAtButtonsAndMissingOnesLeaveThemBlank) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(10, 200, 30));
    ASSERT_TRUE(icon.save(dir.filePath("clock.png")));

    // Only clock.png exists, and it shows up at the reminders button. Its pixel (15, 15) is
    // checked too, so the icon has to reach the far corner of the 16 x 16 button.
    Hud hud(std::filesystem::path(dir.path().toStdString()));
    QImage img = render(hud);
    EXPECT_EQ(img.pixelColor(91 + 8, 4 + 8), QColor(10, 200, 30));
    EXPECT_EQ(img.pixelColor(91 + 15, 4 + 15), QColor(10, 200, 30));
    // No food.png: the button shows the backdrop only.
    EXPECT_EQ(qAlpha(img.pixel(73 + 8, 4 + 12)), Hud::BACKDROP.alpha());
    EXPECT_EQ(hud.button_at({80, 12}), "food");
}

// Offers what sync() reads, fields and methods mixed as it expects them. hp runs to 100 while the
// panel keeps a ratio, so 80 becomes 0.8.
struct FakeState {
    int level = 1;
    double hp = 80;
    double hunger_ratio = 0.5;
    double exp_ratio() const { return 0.25; }
    double hp_ratio() const { return hp / 100.0; }
    int food_count() const { return food; }
    int food = 0;
};

TEST(Hud, SyncReportsVisibleChangesOnly) {
    Hud hud(no_icons());
    FakeState s;
    EXPECT_TRUE(hud.sync(s, 2));
    EXPECT_EQ(hud.level, 1);
    EXPECT_DOUBLE_EQ(hud.hp_ratio, 0.8);
    EXPECT_DOUBLE_EQ(hud.hunger_ratio, 0.5);
    EXPECT_DOUBLE_EQ(hud.exp_ratio, 0.25);
    EXPECT_EQ(hud.pending, 2);
    EXPECT_FALSE(hud.sync(s, 2));

    // Ratios are kept to a thousandth: 0.8123 is stored as 0.812. A change that rounds to the
    // stored value reports false.
    s.hp = 81.23;
    EXPECT_TRUE(hud.sync(s, 2));
    EXPECT_DOUBLE_EQ(hud.hp_ratio, 0.812);
    s.hp = 81.24; // 0.8124 rounds to the same thousandth
    EXPECT_FALSE(hud.sync(s, 2));

    EXPECT_TRUE(hud.sync(s, 3));
    s.food = 4;
    EXPECT_TRUE(hud.sync(s, 3));
    EXPECT_EQ(hud.food, 4);
    s.level = 2;
    EXPECT_TRUE(hud.sync(s, 3));
    EXPECT_EQ(hud.level, 2);
    EXPECT_FALSE(hud.sync(s, 3));
}

// The stored 0.80004 is rounded too before it is compared, so it equals 0.8 and nothing counts as
// changed; the other arguments match a new panel's values. 0.0015 then rounds up to 0.002.
TEST(Hud, SyncComparesAgainstRoundedStoredValues) {
    Hud hud(no_icons());
    hud.hp_ratio = 0.80004; // set directly, unrounded
    EXPECT_FALSE(hud.sync(1, 0.8, 1.0, 0.0, 0, 0));
    EXPECT_TRUE(hud.sync(1, 0.8, 1.0, 0.0015, 0, 0));
    EXPECT_DOUBLE_EQ(hud.exp_ratio, 0.002);
}

} // namespace
} // namespace wobblet
