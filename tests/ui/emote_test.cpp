#include "ui/emote.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wobblet {
namespace {

class EmoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        for (const char* key : {"sick", "sleepy", "hungry"}) {
            QImage icon(16, 16, QImage::Format_ARGB32);
            icon.fill(QColor(200, 40, 40));
            icon.setPixelColor(0, 0, Qt::transparent);
            ASSERT_TRUE(icon.save(dir_.filePath(QStringLiteral("emote_%1.png").arg(key))));
        }
        // An unreadable icon counts as missing.
        QFile bad(dir_.filePath("emote_bored.png"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a png");
    }
    std::filesystem::path icons() const { return dir_.path().toStdString(); }
    QTemporaryDir dir_;
};

TEST_F(EmoteTest, LoadsIconsByKey) {
    Emote e(icons());
    EXPECT_TRUE(e.has_icon("sick"));
    EXPECT_TRUE(e.has_icon("hungry"));
    EXPECT_FALSE(e.has_icon("bored"));
    EXPECT_FALSE(e.has_icon("happy"));
    EXPECT_FALSE(e.visible());
    EXPECT_EQ(e.key(), "");
}

// Nothing is read when the emote is made: an icon is looked for when its key is first asked for,
// and what was found then stays.
TEST_F(EmoteTest, AnIconIsReadWhenItsKeyIsFirstAskedFor) {
    Emote e(icons());
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(40, 200, 40));
    ASSERT_TRUE(icon.save(dir_.filePath("emote_happy.png")));
    EXPECT_TRUE(e.has_icon("happy"));
    ASSERT_TRUE(e.set("sick"));
    ASSERT_TRUE(QFile::remove(dir_.filePath("emote_sick.png")));
    EXPECT_TRUE(e.has_icon("sick"));
    EXPECT_FALSE(e.shape(QRect(0, 0, 72, 72)).isEmpty());
}

// Only the signature is checked before the icon is first drawn: a file that starts as a PNG
// shows, draws nothing if it cannot be decoded, and is hidden from then on, so its square
// takes no clicks.
TEST_F(EmoteTest, AnIconThatCannotBeDecodedDrawsNothingAndThenHides) {
    QFile broken(dir_.filePath("emote_happy.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x89PNG\r\n\x1a\n but nothing else");
    broken.close();
    Emote e(icons());
    ASSERT_TRUE(e.set("happy"));
    const QRect area(0, 0, 72, 72);
    const QPoint middle = e.rect(area).center();
    EXPECT_TRUE(e.visible());
    EXPECT_TRUE(e.hit(middle, area));
    QImage img(72, 72, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    e.paint(p, area);
    p.end();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(qAlpha(img.pixel(x, y)), 0) << x << "," << y;
    EXPECT_FALSE(e.visible());
    EXPECT_FALSE(e.hit(middle, area));
    EXPECT_TRUE(e.shape(area).isEmpty());
    EXPECT_EQ(e.key(), "happy");
}

TEST_F(EmoteTest, SetShowsOnlyKeysWithIcons) {
    Emote e(icons());
    EXPECT_FALSE(e.set("bored")); // no icon, nothing shown: unchanged
    EXPECT_FALSE(e.set(""));
    EXPECT_TRUE(e.set("sick"));
    EXPECT_TRUE(e.visible());
    EXPECT_EQ(e.key(), "sick");
    EXPECT_TRUE(e.set("bored")); // hides the shown icon
    EXPECT_FALSE(e.visible());
    EXPECT_EQ(e.key(), "");
}

TEST_F(EmoteTest, SameKeyKeepsBobbingAnotherRestartsIt) {
    Emote e(icons());
    ASSERT_TRUE(e.set("sick"));
    ASSERT_TRUE(e.advance(0.3));
    const double phase = e.phase();
    EXPECT_EQ(e.offset(), 1);
    EXPECT_FALSE(e.set("sick"));
    EXPECT_DOUBLE_EQ(e.phase(), phase);
    EXPECT_EQ(e.offset(), 1);
    EXPECT_TRUE(e.set("hungry"));
    EXPECT_EQ(e.phase(), 0.0);
    EXPECT_EQ(e.offset(), 0);
}

TEST_F(EmoteTest, AdvanceReportsWholePixelChanges) {
    Emote e(icons());
    EXPECT_FALSE(e.advance(0.5)); // nothing shown
    EXPECT_EQ(e.phase(), 0.0);

    ASSERT_TRUE(e.set("sleepy"));
    EXPECT_FALSE(e.advance(0.1)); // sin(0.22) * 2 = 0.44 -> 0
    EXPECT_EQ(e.offset(), 0);
    EXPECT_TRUE(e.advance(0.2)); // sin(0.66) * 2 = 1.23 -> 1
    EXPECT_EQ(e.offset(), 1);

    // Over a whole period the offset visits -2..2 and returns.
    int lo = 0, hi = 0;
    for (int i = 0; i < 300; ++i) {
        e.advance(0.01);
        lo = std::min(lo, e.offset());
        hi = std::max(hi, e.offset());
    }
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 2);
}

TEST_F(EmoteTest, RectHitAndPaint) {
    Emote e(icons());
    const QRect area(28, 24, 72, 72);
    EXPECT_EQ(e.rect(area), QRect(85, 24, 16, 16));
    EXPECT_FALSE(e.hit({90, 30}, area)); // hidden: no hits anywhere
    EXPECT_TRUE(e.shape(area).isEmpty());

    ASSERT_TRUE(e.set("sick"));
    EXPECT_TRUE(e.hit({90, 30}, area));
    EXPECT_TRUE(e.hit({100, 39}, area)); // right column lies one pixel past the area
    EXPECT_FALSE(e.hit({84, 30}, area));
    EXPECT_FALSE(e.hit({90, 40}, area));

    // The shape is the icon's solid pixels; the hit area is the whole square.
    EXPECT_FALSE(e.shape(area).contains(QPoint(85, 24)));
    EXPECT_TRUE(e.shape(area).contains(QPoint(86, 24)));
    EXPECT_TRUE(e.hit({85, 24}, area));
    EXPECT_EQ(e.shape(area).boundingRect(), QRect(85, 24, 16, 16));

    while (e.offset() != -2)
        e.advance(0.05);
    EXPECT_EQ(e.rect(area), QRect(85, 22, 16, 16));

    QImage img(128, 96, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    e.paint(p, area);
    p.end();
    EXPECT_EQ(qAlpha(img.pixel(85, 22)), 0); // the icon's transparent corner
    EXPECT_EQ(img.pixelColor(86, 22), QColor(200, 40, 40));
    EXPECT_EQ(img.pixelColor(100, 37), QColor(200, 40, 40));
    EXPECT_EQ(qAlpha(img.pixel(84, 30)), 0);
    EXPECT_EQ(qAlpha(img.pixel(90, 38)), 0);
}

} // namespace
} // namespace wobblet
