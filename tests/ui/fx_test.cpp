/*
 * Checks the loading of an effect's sprite sheet and the overlay window that plays it over the
 * pet. Images from grid() colour each cell by its column and row, so one pixel tells which cell
 * was drawn. The overlay tests build the pet's sheet, its window and then the overlay, each from
 * the one before, and drop the overlay before the window. Time is a number that the fixture owns:
 * step() raises it and then ticks the overlay by hand, so frames are counted without waiting for
 * real timers.
 */
#include "ui/fx.h"

#include <fstream>
#include <memory>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "core/files/config.h"
#include "support/minimal_platform.h"
#include "support/temp_dir.h"
#include "ui/slime_window.h"

namespace wobblet {

// Stands outside the unnamed namespace below: in there it would be a different type, which a
// friend declaration of wobblet::FxOverlayProbe would not match.
class FxOverlayProbe {
public:
    static void tick(FxOverlay& o) { o.tick(); }
    static QTimer& frame_timer(FxOverlay& o) { return o.frame_timer_; }
    static QTimer& hold_timer(FxOverlay& o) { return o.hold_timer_; }
    static const QRegion& shape_of(FxOverlay& o, const QPixmap& frame) { return o.shape_of(frame); }
    // What the hold timer does when it runs out.
    static void end_hold(FxOverlay& o) {
        o.hold_timer_.stop();
        o.stop();
    }
};

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Probe = FxOverlayProbe;

// Each cell is a solid block in a colour that names its column (red) and row (green).
QRgb cell_colour(int column, int row) {
    // Column 2, row 1 gives (50, 30, 200). The formula fits a byte up to index 12 (250); from 13
    // on the value wraps and column_of() would read a wrong column.
    return qRgb(10 + 20 * column, 10 + 20 * row, 200);
}

QImage grid(int columns, int rows, int frame_w, int frame_h) {
    QImage image(columns * frame_w, rows * frame_h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            for (int y = 0; y < frame_h; ++y)
                for (int x = 0; x < frame_w; ++x)
                    image.setPixel(c * frame_w + x, r * frame_h + y, cell_colour(c, r));
    return image;
}

// Undoes cell_colour() from the top-left pixel: red 50 gives (50 - 10) / 20 = 2. A clear pixel has
// red 0, and -10 / 20 truncates to 0, so it reads as column 0; check the alpha where a frame may
// be empty.
int column_of(const QPixmap& pixmap) {
    return (qRed(pixmap.toImage().pixel(0, 0)) - 10) / 20;
}

// Json is the ordered kind, so the animations are written in the order the test lists them. The
// tests that expect the first declared animation depend on that.
Json table(int frame_w, int frame_h, Json animations) {
    return Json{{"frame_w", frame_w}, {"frame_h", frame_h}, {"animations", std::move(animations)}};
}

// The default names are fixed, so a second png() or json() call on the same object overwrites the
// first file. Pass a name where two files must exist side by side, as the pet's slime.png and
// slime.json do.
class Files {
public:
    fs::path png(const QImage& image, const std::string& name = "fx.png") const {
        const fs::path p = dir_.path() / name;
        EXPECT_TRUE(image.save(QString::fromStdString(p.string()), "PNG"));
        return p;
    }
    fs::path text(const std::string& content, const std::string& name = "fx.json") const {
        const fs::path p = dir_.path() / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is handed out.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    fs::path json(const Json& value, const std::string& name = "fx.json") const {
        return text(value.dump(), name);
    }
    // Names a file without creating it, for the case where the metadata must be absent.
    fs::path path(const std::string& name) const { return dir_.path() / name; }

private:
    TempDir dir_;
};

// ---- FxSheet -------------------------------------------------------------------------------

struct SizeCase {
    const char* label;
    Json extra; // merged into the table
    int scale;
    // In these rows it is display_h * scale / 96: 48 at scale 1 gives 0.5, and without display_h
    // the cell's own 96 at scale 2 gives 2.0.
    double factor;
    int width, height;
    // Expected to follow the factor, smooth below 1.0 and hard-edged from there up, unless the
    // table has its own "smooth".
    bool smooth;
    // ground_y times the factor, with the frame's full height standing in when the table has no
    // ground_y: 90 at factor 2 gives 180.
    int ground_py;
    int stored; // the side of a frame as kept: the cell's when pixel art is enlarged as drawn
};

// The two tie rows belong together: 22.5 must give 22 and 23.5 must give 24. Rounding halves up
// would turn the first into 23, and truncating would turn the second into 23, so either row alone
// would let one wrong method pass.
TEST(FxSheet, FactorSizeScalingModeAndFloorLine) {
    const std::vector<SizeCase> cases = {
        {"display_h 48 at scale 2", {{"display_h", 48}}, 2, 1.0, 96, 96, false, 96, 96},
        {"display_h 48 at scale 1", {{"display_h", 48}}, 1, 0.5, 48, 48, true, 48, 48},
        {"smooth false wins below 1.0",
         {{"display_h", 48}, {"smooth", false}},
         1,
         0.5,
         48,
         48,
         false,
         48,
         48},
        {"smooth truthy at factor 2", {{"smooth", 1}}, 2, 2.0, 192, 192, true, 192, 192},
        {"scale below 1 counts as 1", Json::object(), 0, 1.0, 96, 96, false, 96, 96},
        {"ground_y scaled", {{"ground_y", 90}}, 2, 2.0, 192, 192, false, 180, 96},
        {"factor 3", {{"display_h", 288}}, 1, 3.0, 288, 288, false, 288, 96},
        {"ground_y tie goes to even (22.5)",
         {{"display_h", 48}, {"ground_y", 45}},
         1,
         0.5,
         48,
         48,
         true,
         22,
         48},
        {"ground_y tie goes to even (23.5)",
         {{"display_h", 48}, {"ground_y", 47}},
         1,
         0.5,
         48,
         48,
         true,
         24,
         48},
        {"reals are truncated", {{"display_h", 48.9}, {"ground_y", 90.7}}, 2, 1.0, 96, 96, false, 90, 96},
    };
    Files files;
    const fs::path png = files.png(grid(2, 1, 96, 96));
    for (const auto& c : cases) {
        // Built anew for each case, so an extra key from one row does not leak into the next. The
        // extras then add or replace top-level keys.
        Json t = table(96, 96, {{"levelup", {{"row", 0}, {"frames", 2}}}});
        for (const auto& [k, v] : c.extra.items())
            t[k] = v;
        const FxSheet sheet(png, files.json(t), c.scale);
        EXPECT_DOUBLE_EQ(sheet.factor(), c.factor) << c.label;
        EXPECT_EQ(sheet.size(), QSize(c.width, c.height)) << c.label;
        EXPECT_EQ(sheet.smooth(), c.smooth) << c.label;
        EXPECT_EQ(sheet.ground_py(), c.ground_py) << c.label;
        EXPECT_EQ(sheet.pixmap("levelup", 1).size(), QSize(c.stored, c.stored)) << c.label;
        // Ties the kept size to the drawn one: at factor 2, pixel art is 96 * 2 = 192, while the
        // smooth frame is already stored at 192 and has a draw scale of 1.
        EXPECT_EQ(sheet.pixmap("levelup", 1).size() * sheet.draw_scale(), sheet.size()) << c.label;
    }
}

TEST(FxSheet, AnimationsPlayOnceAt12FpsInFileOrder) {
    Files files;
    // "zeta" is declared before "alpha", so a table that sorted its names would give the wrong
    // first animation in the checks below.
    const Json t =
        table(10, 10,
              Json{{"zeta", {{"row", 1}, {"frames", 3}, {"fallback", "alpha"}}},
                   {"alpha", {{"row", 0}, {"frames", 2}, {"fps", 6}, {"loop", true}, {"next", "zeta"}}}});
    const FxSheet sheet(files.png(grid(3, 2, 10, 10)), files.json(t), 1);

    ASSERT_EQ(sheet.animations().size(), 2u);
    const AnimDef& zeta = sheet.anim("zeta");
    EXPECT_EQ(zeta.name, "zeta");
    EXPECT_DOUBLE_EQ(zeta.fps, 12.0);
    EXPECT_FALSE(zeta.loop);
    EXPECT_FALSE(zeta.next);
    EXPECT_FALSE(zeta.fallback); // no fallbacks in an effect's table
    const AnimDef& alpha = sheet.anim("alpha");
    EXPECT_DOUBLE_EQ(alpha.fps, 6.0);
    EXPECT_TRUE(alpha.loop);
    EXPECT_EQ(alpha.next, "zeta");

    // An undeclared name gives the first declared animation.
    EXPECT_TRUE(sheet.has("alpha"));
    EXPECT_FALSE(sheet.has("idle"));
    // has() is the way to tell a declared name from one that was replaced; anim() and pixmap()
    // give no sign of it.
    EXPECT_EQ(sheet.anim("idle").name, "zeta");
    // The addresses are compared, not the pixels: both names must lead to the same stored pixmap.
    EXPECT_EQ(&sheet.pixmap("idle", 1), &sheet.pixmap("zeta", 1));

    // Frames run along the row from column 0; the index wraps and flipping changes nothing.
    EXPECT_EQ(column_of(sheet.pixmap("zeta", 0)), 0);
    EXPECT_EQ(column_of(sheet.pixmap("zeta", 2)), 2);
    EXPECT_EQ(column_of(sheet.pixmap("zeta", 4)), 1);
    // With three frames, 4 wraps to 1 and -1 to 2. The % operator alone would leave -1 negative,
    // so the index needs correcting before it is used.
    EXPECT_EQ(column_of(sheet.pixmap("zeta", -1)), 2);
    EXPECT_EQ(&sheet.pixmap("zeta", 1, true), &sheet.pixmap("zeta", 1, false));
    EXPECT_EQ(qGreen(sheet.pixmap("alpha", 0).toImage().pixel(0, 0)), 10); // row 0
}

TEST(FxSheet, RowsAndColumnsBeyondTheImageDrawWithoutFailing) {
    Files files;
    const Json t =
        table(10, 10, {{"far", {{"row", 5}, {"frames", 2}}}, {"long", {{"row", 0}, {"frames", 6}}}});
    // Row 5 would start at y = 50 in an image 10 pixels high. Such a frame is still a full cell,
    // only clear, so a table that asks for too much does not stop the sheet from loading.
    const FxSheet sheet(files.png(grid(2, 1, 10, 10)), files.json(t), 1);
    const QImage far = sheet.pixmap("far", 1).toImage();
    EXPECT_EQ(far.size(), QSize(10, 10));
    EXPECT_EQ(qAlpha(far.pixel(5, 5)), 0);
    EXPECT_EQ(column_of(sheet.pixmap("long", 3)), 1); // two drawn columns, wrapped
}

struct FailCase {
    const char* label;
    std::string meta; // empty: the file is absent
    // When false, plain text is written under the name fx.png, so the file exists but cannot be
    // decoded.
    bool good_png;
    std::string message; // "{meta}" and "{png}" are replaced; empty: any message
};

TEST(FxSheet, UnusableFilesFailWithTheirCause) {
    const std::string anims = R"("animations": {"levelup": {"row": 0, "frames": 2}})";
    const std::vector<FailCase> cases = {
        {"metadata missing", "", true, ""},
        {"not JSON", "{frame_w: 1", true, ""},
        {"not an object", "[1, 2]", true, ""},
        {"frame_w missing", R"({"frame_h": 10, )" + anims + "}", true, "frame_w"},
        {"frame_h not a number", R"({"frame_w": 10, "frame_h": "diez", )" + anims + "}", true, ""},
        {"zero frame size", R"({"frame_w": 0, "frame_h": 10, )" + anims + "}", true, ""},
        {"animations missing", R"({"frame_w": 10, "frame_h": 10})", true, "animations"},
        {"empty animations", R"({"frame_w": 10, "frame_h": 10, "animations": {}})", true,
         "{meta} no declara ninguna animacion"},
        {"image missing", R"({"frame_w": 10, "frame_h": 10, )" + anims + "}", false,
         "no se pudo cargar la hoja de efectos: {png}"},
        // The image is loaded before the animations are looked at.
        {"image missing and no animations", R"({"frame_w": 10, "frame_h": 10, "animations": {}})", false,
         "no se pudo cargar la hoja de efectos: {png}"},
        {"frames not a number",
         R"({"frame_w": 10, "frame_h": 10, "animations": {"a": {"row": 0, "frames": "x"}}})", true, ""},
    };
    for (const auto& c : cases) {
        // A fresh directory for each row, so that no fx.json or fx.png of an earlier row can stand
        // in for one that should be absent.
        Files files;
        const fs::path png = c.good_png ? files.png(grid(2, 1, 10, 10)) : files.text("not a png", "fx.png");
        const fs::path meta = c.meta.empty() ? files.path("fx.json") : files.text(c.meta);
        std::string expected = c.message;
        // The paths are known only at run time, so the placeholders are filled in here; 6 and 5
        // are the lengths of "{meta}" and "{png}".
        if (auto at = expected.find("{meta}"); at != std::string::npos)
            expected.replace(at, 6, path_text(meta));
        if (auto at = expected.find("{png}"); at != std::string::npos)
            expected.replace(at, 5, path_text(png));
        // Only SheetError is caught. Any other exception, such as one from the JSON library,
        // leaves the loop and fails the test, which holds the loader to a single error type.
        try {
            FxSheet sheet(png, meta, 2);
            ADD_FAILURE() << c.label << ": loaded";
        } catch (const SheetError& e) {
            // Without an expected text, the type of the exception is all that is checked;
            // otherwise the whole message must match.
            if (!expected.empty()) {
                EXPECT_EQ(e.what(), expected) << c.label;
            }
        }
    }
}

// Pins the files that ship with the program: an aura with another frame count, a loop or another
// drawn size needs this test changed with it.
TEST(FxSheet, TheShippedAuraLoads) {
    const fs::path assets = assets_dir();
    const FxSheet sheet(levelup_png(assets), levelup_json(assets), 2);
    EXPECT_TRUE(sheet.has(LEVELUP));
    EXPECT_EQ(sheet.anim(LEVELUP).frames, 12);
    EXPECT_FALSE(sheet.anim(LEVELUP).loop);
    EXPECT_EQ(sheet.size(), QSize(2 * sheet.frame_w(), 2 * sheet.display_h()));
}

// ---- FxOverlay -----------------------------------------------------------------------------

constexpr int CELL = 36; // the pet's frames: 72 x 72 at scale 2

class FxOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window is built, so that anything looked up there from then on lands in
        // the test's own directory. TearDown unsets it again, or later tests in the same process
        // would inherit the path.
        qputenv("WOBBLET_DATA_DIR", QByteArray::fromStdString(data_.path().string()));
        QImage pet(CELL, CELL, QImage::Format_ARGB32);
        pet.fill(QColor(40, 180, 60));
        pet_ = std::make_unique<SpriteSheet>(
            files_.png(pet, "slime.png"),
            files_.text(R"({"frame_w": 36, "frame_h": 36, "animations": {"idle": {"row": 0, "frames": 1}}})",
                        "slime.json"),
            2);
        window_ = std::make_unique<SlimeWindow>(*pet_, settings_);
        screen_ = QGuiApplication::primaryScreen()->geometry();
    }
    void TearDown() override {
        // The overlay follows the window, so it goes first.
        overlay_.reset();
        window_.reset();
        qunsetenv("WOBBLET_DATA_DIR");
    }

    // An overlay of frames w x h (drawn at that size) with the given extra keys.
    FxOverlay& make(int w, int h, Json extra = Json::object(), int frames = 4, std::string name = LEVELUP) {
        // An extra key replaces the whole top-level entry. A test that passes its own "animations"
        // must therefore declare "levelup" again in full, and its frame count should agree with
        // the frames argument, which sets how many columns are drawn.
        Json t = table(w, h, {{"levelup", {{"row", 0}, {"frames", frames}}}});
        for (const auto& [k, v] : extra.items())
            t[k] = v;
        // The new overlay is built before the old one is destroyed, and a reference from an
        // earlier make() dangles afterwards. At scale 1 without display_h, a frame is drawn at
        // exactly w x h.
        overlay_ = std::make_unique<FxOverlay>(files_.png(grid(frames, 1, w, h)), files_.json(t), 1, *window_,
                                               std::move(name), [this] { return now_ms_; });
        return *overlay_;
    }

    // Puts the pet window's top-left corner at (x, y) and tells its followers.
    void move_pet(int x, int y) {
        window_->move(x, y);
        emit window_->moved();
    }

    // The clock must move before the tick, which takes its elapsed time from it. At 10 fps,
    // step(100) is one frame.
    void step(int ms) {
        now_ms_ += ms;
        Probe::tick(*overlay_);
    }

    Files files_;
    TempDir data_;
    Settings settings_;
    std::unique_ptr<SpriteSheet> pet_;
    std::unique_ptr<SlimeWindow> window_;
    std::unique_ptr<FxOverlay> overlay_;
    QRect screen_;
    // Starts away from zero: if play() did not take the current reading as its start, the first
    // step would count 1000 ms too many.
    std::int64_t now_ms_ = 1000;
};

TEST_F(FxOverlayTest, IsAHiddenClickThroughToolWindowOfOneFrame) {
    FxOverlay& o = make(101, 150);
    EXPECT_EQ(o.size(), QSize(101, 150));
    EXPECT_FALSE(o.isVisible());
    EXPECT_FALSE(o.playing());
    EXPECT_EQ(o.parentWidget(), nullptr);
    const Qt::WindowFlags flags = o.windowFlags();
    for (Qt::WindowType f :
         {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::Tool, Qt::WindowTransparentForInput})
        EXPECT_TRUE(flags.testFlag(f)) << f;
    for (Qt::WidgetAttribute a :
         {Qt::WA_TranslucentBackground, Qt::WA_NoSystemBackground, Qt::WA_ShowWithoutActivating})
        EXPECT_TRUE(o.testAttribute(a)) << a;
    EXPECT_EQ(o.animator().name(), LEVELUP);
}

TEST_F(FxOverlayTest, NeverTakesTheMouseWhereItCoversThePet) {
    SKIP_ON_MINIMAL_PLATFORM("the pet stands beyond its 240 x 320 screen");
    window_->show();
    move_pet(300, 400);
    FxOverlay& o = make(101, 150);
    o.play();
    const QPoint pet_centre = window_->mapToGlobal(window_->sprite_area().center());
    // The rest proves something only if the overlay really lies over the pet, so the test ends
    // here if it does not.
    ASSERT_TRUE(o.geometry().contains(pet_centre));
    // The native window takes no input (the end-to-end test clicks through it on X11), and
    // whatever event still reaches the widget is not its own.
    // Click-through is switched on once the window is exposed (mapped, on X11).
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&o));
    // windowHandle() is null until the native window exists, which is why this comes after play()
    // has shown it.
    EXPECT_TRUE(o.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(o.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(o.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

// The halves matter: (72 - 101) / 2 is -14.5, which integer division would truncate to -14.
// Rounding down gives -15, hence x = 300 - 15 = 285.
TEST_F(FxOverlayTest, StandsOverThePetsFeetOnPlayAndOnEveryMove) {
    SKIP_ON_MINIMAL_PLATFORM("the pet stands beyond its 240 x 320 screen");
    FxOverlay& o = make(101, 150, {{"ground_y", 140}});
    move_pet(300, 400);
    o.play();
    // (72 - 101) / 2 rounds down to -15; the floor line 140 lies on the sprite's bottom row.
    EXPECT_EQ(o.pos(), QPoint(285, 400 + 72 - 140));
    move_pet(320, 380);
    EXPECT_EQ(o.pos(), QPoint(305, 380 + 72 - 140));
    // Hidden overlays follow as well, so the next play starts in place.
    o.stop();
    move_pet(200, 390);
    EXPECT_EQ(o.pos(), QPoint(185, 390 + 72 - 140));
}

TEST_F(FxOverlayTest, WithoutGroundYTheBottomsAreLevel) {
    SKIP_ON_MINIMAL_PLATFORM("the pet stands beyond its 240 x 320 screen");
    FxOverlay& o = make(100, 150);
    move_pet(300, 400);
    o.play();
    const QPoint origin = window_->mapToGlobal(window_->sprite_origin());
    // QRect::bottom() is the last row inside the rectangle, hence the -1: 322 + 150 - 1 = 471 on
    // the left, 400 + 72 - 1 on the right.
    EXPECT_EQ(o.geometry().bottom(), origin.y() + pet_->size().height() - 1);
    EXPECT_EQ(o.x(), origin.x() - 14);
}

TEST_F(FxOverlayTest, StaysWithinTheScreenHorizontallyOnly) {
    FxOverlay& o = make(140, 150);
    // Centred, the overlay would start 34 pixels left of the pet, (72 - 140) / 2, and so 29 beyond
    // the screen's edge. At the right edge further down it would stick out by 34.
    move_pet(screen_.left() + 5, screen_.top());
    o.play();
    EXPECT_EQ(o.x(), screen_.left());
    EXPECT_EQ(o.y(), screen_.top() + 72 - 150); // cut off at the top, never moved down
    move_pet(screen_.left() + screen_.width() - 72, 300);
    EXPECT_EQ(o.geometry().right(), screen_.right());
}

TEST_F(FxOverlayTest, WiderThanTheScreenIsNotClamped) {
    SKIP_ON_MINIMAL_PLATFORM("the pet stands beyond its 240 x 320 screen");
    // No position fits such an overlay, so it stays centred on the pet. On a screen 800 wide, w is
    // 1000 and x is 300 - 464 = -164.
    const int w = screen_.width() + 200;
    FxOverlay& o = make(w, 20, Json::object(), 1);
    move_pet(300, 400);
    o.play();
    EXPECT_EQ(o.x(), 300 + static_cast<int>(std::floor((72.0 - w) / 2)));
    EXPECT_LT(o.x(), screen_.left());
}

TEST_F(FxOverlayTest, PlayRestartsFromTheFirstFrame) {
    FxOverlay& o = make(20, 20, {{"animations", {{"levelup", {{"row", 0}, {"frames", 4}, {"fps", 10}}}}}});
    o.play();
    EXPECT_TRUE(o.isVisible());
    EXPECT_TRUE(o.playing());
    step(100);
    step(100);
    EXPECT_EQ(o.animator().index(), 2);
    o.play();
    EXPECT_EQ(o.animator().index(), 0);
    EXPECT_TRUE(o.playing());
    // One step after the restart gives frame 1, not 3: the second run takes nothing over from the
    // first.
    step(100);
    EXPECT_EQ(o.animator().index(), 1);
}

TEST_F(FxOverlayTest, ALongStallAdvancesAtMostAQuarterSecond) {
    FxOverlay& o = make(20, 20, {{"animations", {{"levelup", {{"row", 0}, {"frames", 8}, {"fps", 10}}}}}}, 8);
    o.play();
    // The ten seconds count as 250 ms, which is 2.5 frames at 10 fps, hence frame 2. Counted in
    // full, they would run through all eight frames and end the effect.
    step(10000);
    EXPECT_EQ(o.animator().index(), 2);
}

TEST_F(FxOverlayTest, TheTimerStopsWheneverItIsHidden) {
    FxOverlay& o = make(20, 20);
    o.play();
    ASSERT_TRUE(Probe::frame_timer(o).isActive());
    EXPECT_EQ(Probe::frame_timer(o).interval(), TICK_MS);
    // The timer has to be tied to the hiding itself, or an overlay hidden by other means would go
    // on ticking unseen.
    o.hide(); // not through stop
    EXPECT_FALSE(Probe::frame_timer(o).isActive());
    o.play();
    o.stop();
    EXPECT_FALSE(o.isVisible());
    EXPECT_FALSE(Probe::frame_timer(o).isActive());
    EXPECT_FALSE(Probe::hold_timer(o).isActive());
}

struct HoldCase {
    double fps;
    // One frame's time in whole milliseconds: 83.3 gives 83, and 0.83 gives 1 rather than 0, which
    // would be no hold at all.
    int hold_ms;
};

TEST_F(FxOverlayTest, TheLastFrameStaysUpForOneFrameBeforeHiding) {
    for (const HoldCase c : {HoldCase{12, 83}, HoldCase{10, 100}, HoldCase{1200, 1}}) {
        FxOverlay& o =
            make(20, 20, {{"animations", {{"levelup", {{"row", 0}, {"frames", 3}, {"fps", c.fps}}}}}}, 3);
        o.play();
        // Rounded up so that a step is not short of a frame: 83 ms would miss the 83.3 of 12 fps.
        // The surplus does no harm over three steps: at 1200 fps they reach 1.2, 2.4 and 3.6
        // frames, so the last frame shows after the second and the end comes with the third.
        const int frame_ms = static_cast<int>(std::ceil(1000.0 / c.fps));
        step(frame_ms);
        step(frame_ms);
        EXPECT_EQ(o.animator().index(), 2) << c.fps;
        EXPECT_TRUE(o.playing()) << c.fps; // the last frame is reached, not yet finished
        step(frame_ms);
        EXPECT_TRUE(o.animator().finished()) << c.fps;
        EXPECT_EQ(o.animator().index(), 2) << c.fps;
        EXPECT_TRUE(o.isVisible()) << c.fps;
        EXPECT_FALSE(Probe::frame_timer(o).isActive()) << c.fps;
        ASSERT_TRUE(Probe::hold_timer(o).isActive()) << c.fps;
        EXPECT_EQ(Probe::hold_timer(o).interval(), c.hold_ms) << c.fps;
        Probe::end_hold(o);
        EXPECT_FALSE(o.isVisible()) << c.fps;
    }
}

TEST_F(FxOverlayTest, PlayDuringTheHoldIsNotCutShort) {
    FxOverlay& o = make(20, 20, {{"animations", {{"levelup", {{"row", 0}, {"frames", 1}, {"fps", 10}}}}}}, 1);
    o.play();
    // A single frame at 10 fps is over after 100 ms, which starts the hold. Were it left running,
    // it would hide the second run early.
    step(100);
    ASSERT_TRUE(Probe::hold_timer(o).isActive());
    o.play();
    EXPECT_FALSE(Probe::hold_timer(o).isActive());
    EXPECT_TRUE(o.playing());
    EXPECT_TRUE(o.isVisible());
}

TEST_F(FxOverlayTest, ALoopingEffectPlaysUntilStopped) {
    FxOverlay& o = make(
        20, 20, {{"animations", {{"levelup", {{"row", 0}, {"frames", 2}, {"fps", 10}, {"loop", true}}}}}}, 2);
    o.play();
    for (int i = 0; i < 50; ++i)
        step(100);
    EXPECT_TRUE(o.playing());
    EXPECT_FALSE(Probe::hold_timer(o).isActive());
    o.stop();
    EXPECT_FALSE(o.playing());
}

// At a whole-number scale the frames are kept at the cell's size: drawn, a frame is Qt's own
// nearest scaling of its cell, and its shape (used without a compositor) covers the same pixels.
TEST_F(FxOverlayTest, AtAWholeNumberScaleFramesAreEnlargedAsDrawnAndShapedAlike) {
    QImage art(8, 4, QImage::Format_ARGB32); // two cells of 4 x 4 with clear pixels
    // The clear pixels lie on diagonals and the colours differ by column and row, so a frame that
    // is shifted, mirrored or taken from the wrong cell does not match.
    for (int y = 0; y < art.height(); ++y)
        for (int x = 0; x < art.width(); ++x)
            art.setPixel(x, y, (x + y) % 3 == 0 ? qRgba(0, 0, 0, 0) : qRgb(30 * x + 5, 50 * y + 7, 90));
    const Json t = table(4, 4, {{"levelup", {{"row", 0}, {"frames", 2}}}});
    overlay_ = std::make_unique<FxOverlay>(files_.png(art), files_.json(t), 2, *window_, LEVELUP,
                                           [this] { return now_ms_; });
    FxOverlay& o = *overlay_;
    ASSERT_EQ(o.sheet().draw_scale(), 2);
    o.play();
    step(84); // the second frame
    ASSERT_EQ(o.animator().index(), 1);
    const QImage expected = art.copy(4, 0, 4, 4)
                                .scaled(8, 8, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Both sides are brought to one format first, since comparing QImages takes the format into
    // account.
    EXPECT_EQ(o.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    const QRegion solid = sheet_table::solid_region(expected);
    // Two empty regions would agree as well, so the shape must have something in it before the
    // comparison means anything.
    EXPECT_FALSE(solid.isEmpty());
    EXPECT_TRUE((Probe::shape_of(o, o.animator().current_pixmap()) ^ solid).isEmpty()); // the same pixels
}

TEST_F(FxOverlayTest, AnUndeclaredEffectPlaysTheFirstAnimationAndPaintsIt) {
    FxOverlay& o = make(20, 20, Json::object(), 4, "sparkle");
    o.play();
    // The animator reports "idle" although this sheet does not declare it. The sheet answers that
    // name with its first animation, so the frames drawn are those of "levelup".
    EXPECT_EQ(o.animator().name(), "idle");
    step(84);
    EXPECT_EQ(o.animator().index(), 1);
    const QImage shot = o.grab().toImage();
    EXPECT_EQ(shot.pixel(10, 10), cell_colour(1, 0));
}

} // namespace
} // namespace wobblet
