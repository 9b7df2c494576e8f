#include "ui/slime_window.h"

#include <fstream>
#include <map>
#include <set>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>
#include <gtest/gtest.h>

#include "support/minimal_platform.h"
#include "support/temp_dir.h"
#include "ui/hud.h"

namespace wobblet {

// Reaches the window's internals so tests can step it without timers.
class SlimeWindowProbe {
public:
    static void tick(SlimeWindow& w) { w.tick(); }
    static void hit_test(SlimeWindow& w) { w.update_click_through(); }
    static void maintain(SlimeWindow& w) { w.maintain(); }
    static QMenu* context_menu(SlimeWindow& w) { return w.build_context_menu(); }
    static void set_cursor(SlimeWindow& w, QPoint global) {
        w.cursor_pos_ = [global] { return global; };
    }
    static void set_left_held(SlimeWindow& w, bool held) {
        w.left_held_ = [held] { return held; };
    }
    static void capture_schedule(SlimeWindow& w, std::vector<std::pair<int, std::function<void()>>>& out) {
        w.schedule_ = [&out](int ms, std::function<void()> fn) { out.emplace_back(ms, std::move(fn)); };
    }
    static double decision_time(const SlimeWindow& w) { return w.decision_time_; }
    static std::size_t steps_left(const SlimeWindow& w) { return w.sequence_.size(); }
    static void set_fx(SlimeWindow& w, double fx) {
        w.fx_ = fx;
        w.move(static_cast<int>(fx), w.y());
    }
    static void set_motion(SlimeWindow& w, double vx, int facing, double decision_time) {
        w.vx_ = vx;
        w.facing_ = facing;
        w.decision_time_ = decision_time;
    }
    static QTimer& frame_timer(SlimeWindow& w) { return w.frame_timer_; }
    static QTimer& hittest_timer(SlimeWindow& w) { return w.hittest_timer_; }
    static QTimer& upkeep_timer(SlimeWindow& w) { return w.upkeep_timer_; }
};

namespace {

using Probe = SlimeWindowProbe;
using Steps = std::vector<SlimeWindow::Step>;

constexpr int CELL = 36;

// A 36 x 36-cell sheet: every frame is a solid block in the cell's lower left (so mirrored
// frames differ), on rows idle, walk, happy (once, then idle), talk (loops), eat (once, no next).
struct SheetFiles {
    std::filesystem::path png, json;
};

SheetFiles write_sheet(const std::filesystem::path& dir, bool alpha = true) {
    const int rows = 5, cols = 4;
    QImage img(cols * CELL, rows * CELL, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    img.fill(alpha ? QColor(Qt::transparent) : QColor(Qt::white));
    QPainter p(&img);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            p.fillRect(c * CELL + 2, r * CELL + 20, 14, 16, QColor(40 + 40 * r, 180, 60 + 40 * c));
    p.end();
    SheetFiles f{dir / "slime.png", dir / "slime.json"};
    img.save(QString::fromStdString(f.png.string()));
    std::ofstream(f.json) << R"({"frame_w": 36, "frame_h": 36, "display_h": 36, "animations": {
        "idle": {"row": 0, "frames": 4, "fps": 4},
        "walk": {"row": 1, "frames": 4, "fps": 10},
        "happy": {"row": 2, "frames": 3, "fps": 10, "loop": false, "next": "idle"},
        "talk": {"row": 3, "frames": 4, "fps": 8},
        "eat": {"row": 4, "frames": 2, "fps": 10, "loop": false},
        "sad": {"row": 0, "frames": 4, "fps": 4},
        "walk_sad": {"row": 9, "frames": 4, "fallback": "walk"}
    }})";
    return f;
}

// Screens as rectangles: the placement is computed from them as on a real screen.
struct Screen {
    Rect full{0, 0, 800, 600};
    Rect avail{0, 0, 800, 560};
    bool autohide = false;
};

class SlimeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("WOBBLET_DATA_DIR", QByteArray::fromStdString(data_.path().string()));
        files_ = write_sheet(dir_.path());
        sheet_ = std::make_unique<SpriteSheet>(files_.png, files_.json, 2);
        hud_ = std::make_unique<Hud>(dir_.path() / "icons");
    }
    void TearDown() override {
        window_.reset();
        qunsetenv("WOBBLET_DATA_DIR");
    }

    SlimeWindow& make(bool with_hud = true) {
        window_ = std::make_unique<SlimeWindow>(*sheet_, settings_, &rng_, [this] { return now_ms_; });
        window_->set_placement_source([this](QScreen*, std::string_view mode, int height) {
            const bool autohide = screen_.autohide;
            return resolve(screen_.full, screen_.avail, mode, height, [autohide] { return autohide; });
        });
        if (with_hud)
            window_->set_hud(hud_.get());
        else
            window_->place_initial();
        Probe::capture_schedule(*window_, scheduled_);
        return *window_;
    }

    // Advances the fake clock by ms and ticks once.
    void step(int ms) {
        now_ms_ += ms;
        Probe::tick(*window_);
    }

    TempDir dir_, data_;
    SheetFiles files_;
    std::unique_ptr<SpriteSheet> sheet_;
    std::unique_ptr<Hud> hud_;
    Settings settings_;
    ScriptedRandom rng_{};
    std::int64_t now_ms_ = 1000;
    Screen screen_;
    std::vector<std::pair<int, std::function<void()>>> scheduled_;
    std::unique_ptr<SlimeWindow> window_;
};

// ---- geometry and placement ----------------------------------------------------------------

TEST_F(SlimeWindowTest, GeometryAtTwoScales) {
    struct Case {
        int scale;
        QSize window;
        QPoint origin;
    } cases[] = {{2, {128, 96}, {28, 24}}, {4, {144, 168}, {0, 24}}, {1, {128, 60}, {46, 24}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        sheet_ = std::make_unique<SpriteSheet>(files_.png, files_.json, c.scale);
        SlimeWindow& w = make();
        EXPECT_EQ(w.content_size(), c.window);
        EXPECT_EQ(w.size(), c.window);
        EXPECT_EQ(w.sprite_origin(), c.origin);
        EXPECT_EQ(w.sprite_area(), QRect(c.origin, sheet_->size()));
        EXPECT_EQ(w.anchor_point(), w.pos() + QPoint(c.origin.x() + sheet_->size().width() / 2, 0));
        EXPECT_EQ(w.anchor_below(),
                  w.pos() + QPoint(c.origin.x() + sheet_->size().width() / 2, c.window.height()));
    }
}

TEST_F(SlimeWindowTest, WithoutHudTheWindowIsTheSprite) {
    SlimeWindow& w = make(false);
    EXPECT_EQ(w.content_size(), QSize(72, 72));
    EXPECT_EQ(w.sprite_origin(), QPoint(0, 0));
}

TEST_F(SlimeWindowTest, HiddenHudKeepsItsBand) {
    SlimeWindow& w = make();
    hud_->visible = false;
    EXPECT_EQ(w.content_size(), QSize(128, 96));
    EXPECT_EQ(w.sprite_origin(), QPoint(28, 24));
}

TEST_F(SlimeWindowTest, PlacementFromScreenRectangles) {
    struct Case {
        const char* name;
        Screen screen;
        std::string mode;
        double anchor;
        QRect band;
        QPoint pos;
    } cases[] = {
        {"bottom, middle", {}, "taskbar", 0.5, {0, 504, 800, 96}, {336, 504}},
        {"bottom, left end", {}, "taskbar", 0.0, {0, 504, 800, 96}, {0, 504}},
        {"bottom, right end", {}, "taskbar", 1.0, {0, 504, 800, 96}, {672, 504}},
        {"share truncated", {}, "taskbar", 0.3, {0, 504, 800, 96}, {201, 504}},
        {"beyond the right", {}, "taskbar", 1.7, {0, 504, 800, 96}, {672, 504}},
        {"beyond the left", {}, "taskbar", -0.4, {0, 504, 800, 96}, {0, 504}},
        {"free mode", {}, "free", 0.5, {0, 464, 800, 96}, {336, 464}},
        {"top", {{0, 0, 800, 600}, {0, 40, 800, 560}}, "taskbar", 0.0, {0, 0, 800, 96}, {0, 0}},
        {"left taskbar",
         {{0, 0, 800, 600}, {48, 0, 752, 600}},
         "taskbar",
         1.0,
         {48, 504, 752, 96},
         {672, 504}},
        {"auto-hide",
         {{0, 0, 800, 600}, {0, 0, 800, 560}, true},
         "taskbar",
         0.0,
         {0, 464, 800, 96},
         {0, 464}},
        {"narrow band", {{0, 0, 100, 600}, {0, 0, 100, 560}}, "taskbar", 1.0, {0, 504, 100, 96}, {0, 504}},
        {"screen left of primary",
         {{-1024, 0, 1024, 768}, {-1024, 0, 1024, 740}},
         "taskbar",
         0.5,
         {-1024, 672, 1024, 96},
         {-576, 672}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen_ = c.screen;
        settings_.mode = c.mode;
        settings_.anchor_x = c.anchor;
        SlimeWindow& w = make();
        EXPECT_EQ(w.baseline_rect(), c.band);
        EXPECT_EQ(w.pos(), c.pos);
        EXPECT_DOUBLE_EQ(w.fx(), c.pos.x());
    }
}

TEST_F(SlimeWindowTest, RefreshPlacementMovesOnlyWhenTheBandChanged) {
    settings_.anchor_x = 1.0;
    SlimeWindow& w = make();
    QSignalSpy moved(&w, &SlimeWindow::moved);
    w.refresh_placement();
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(w.pos(), QPoint(672, 504));

    // The taskbar moves to the top and becomes narrower: the x is kept within the new limits.
    screen_.avail = {0, 40, 700, 560};
    screen_.full = {0, 0, 700, 600};
    w.refresh_placement();
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(w.pos(), QPoint(572, 0));
    w.refresh_placement();
    EXPECT_EQ(moved.count(), 1);

    // Upkeep re-reads the placement too.
    screen_ = Screen{};
    Probe::maintain(w);
    EXPECT_EQ(moved.count(), 2);
    EXPECT_EQ(w.pos(), QPoint(572, 504));
}

TEST_F(SlimeWindowTest, CurrentScreenFallsBackToTheWindowsScreen) {
    SlimeWindow& w = make();
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    settings_.screen_name = "NO-SUCH-SCREEN";
    EXPECT_EQ(w.current_screen(), w.screen());
    settings_.screen_name = primary->name().toStdString();
    EXPECT_EQ(w.current_screen(), primary);
}

// ---- hit region and click-through ----------------------------------------------------------

TEST_F(SlimeWindowTest, HitRegionFollowsFrameFacingHudAndEmote) {
    SlimeWindow& w = make();
    // The block covers cell columns 2..15, rows 20..35; at scale 2 and origin (28, 24) that
    // is x 32..59, y 64..95.
    QRegion r = w.hit_region();
    EXPECT_TRUE(r.contains(QPoint(32, 64)));
    EXPECT_TRUE(r.contains(QPoint(59, 95)));
    EXPECT_FALSE(r.contains(QPoint(31, 64)));
    EXPECT_FALSE(r.contains(QPoint(90, 80)));
    EXPECT_TRUE(r.contains(QPoint(5, 5))); // the HUD strip

    hud_->visible = false;
    r = w.hit_region();
    EXPECT_FALSE(r.contains(QPoint(5, 5)));

    // Facing left: the mirrored block lies at cell columns 20..33, x 68..95.
    Probe::set_motion(w, 0.0, -1, 10.0);
    r = w.hit_region();
    EXPECT_FALSE(r.contains(QPoint(40, 80)));
    EXPECT_TRUE(r.contains(QPoint(68, 80)));
    EXPECT_TRUE(r.contains(QPoint(95, 95)));
}

TEST_F(SlimeWindowTest, HitRegionIncludesTheEmote) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    std::filesystem::create_directories(dir_.path() / "icons");
    ASSERT_TRUE(icon.save(QString::fromStdString((dir_.path() / "icons" / "emote_sick.png").string())));
    // The window's emote loads from the assets folder; point a fresh one at the fixture.
    SlimeWindow& w = make();
    w.emote() = Emote(dir_.path() / "icons");
    EXPECT_FALSE(w.hit_region().contains(QPoint(90, 30)));
    ASSERT_TRUE(w.emote().set("sick"));
    EXPECT_TRUE(w.hit_region().contains(QPoint(90, 30)));
    EXPECT_TRUE(w.hit_region().contains(QPoint(100, 39)));
}

TEST_F(SlimeWindowTest, SheetWithoutAlphaTakesTheMouseOnlyOnHudAndEmote) {
    files_ = write_sheet(dir_.path(), false);
    sheet_ = std::make_unique<SpriteSheet>(files_.png, files_.json, 2);
    SlimeWindow& w = make();
    EXPECT_EQ(w.hit_region(), QRegion(0, 0, 128, 24));
}

TEST_F(SlimeWindowTest, ClickThroughFollowsTheCursor) {
    SlimeWindow& w = make();
    const QPoint at = w.pos();
    struct Case {
        QPoint local;
        bool inside;
    } cases[] = {
        {{40, 80}, true},  // solid pixel
        {{90, 80}, false}, // transparent pixel of the sprite's cell
        {{5, 5}, true},    // HUD strip
        {{-3, 5}, false},  // outside the window
        {{40, 80}, true},
    };
    for (const Case& c : cases) {
        Probe::set_cursor(w, at + c.local);
        Probe::hit_test(w);
        EXPECT_EQ(w.interactive(), c.inside) << c.local.x() << "," << c.local.y();
    }
}

// ---- behaviour -------------------------------------------------------------------------------

TEST_F(SlimeWindowTest, TicksUseWholeMillisecondsCappedAtAQuarterSecond) {
    settings_.wander = false;
    SlimeWindow& w = make();
    w.react("talk"); // loops at 8 fps; the next behaviour step puts idle back
    w.animator().play("walk", true);
    w.walk_to(w.fx() + 100);
    const double start = w.fx();

    step(0); // same millisecond: nothing happens
    EXPECT_DOUBLE_EQ(w.fx(), start);
    EXPECT_EQ(w.animator().name(), "walk");

    step(10'000); // a long gap counts as 0.25 s
    EXPECT_NEAR(w.fx(), start + 62.4 * 0.25, 1e-9);
    step(16);
    EXPECT_NEAR(w.fx(), start + 62.4 * 0.266, 1e-9);
    EXPECT_EQ(w.x(), static_cast<int>(std::nearbyint(w.fx())));
}

TEST_F(SlimeWindowTest, HurryArrivesWithinTwoPixels) {
    settings_.wander = false;
    SlimeWindow& w = make();
    QSignalSpy moved(&w, &SlimeWindow::moved);
    const double start = w.fx();

    w.walk_to(start + 1.9); // already close: the next step ends the hurry
    step(16);
    EXPECT_FALSE(w.walk_target());
    EXPECT_EQ(w.vx(), 0.0);
    EXPECT_DOUBLE_EQ(w.fx(), start);
    EXPECT_EQ(moved.count(), 0);

    w.walk_to(start - 50);
    int ticks = 0;
    while (w.walk_target() && ticks < 200) {
        step(16);
        ++ticks;
    }
    EXPECT_LT(std::abs(w.fx() - (start - 50)), 2.0);
    EXPECT_EQ(w.facing(), -1);
    EXPECT_EQ(w.animator().name(), "idle");
    EXPECT_GT(moved.count(), 40);

    w.walk_to(100000); // kept within the band
    EXPECT_EQ(*w.walk_target(), 672.0);
}

TEST_F(SlimeWindowTest, SadPetHurriesWithWalkSad) {
    settings_.wander = false;
    SlimeWindow& w = make();
    w.mood_provider = [] { return std::string("sad"); };
    EXPECT_EQ(w.base_animation(), "sad");
    EXPECT_EQ(w.walk_animation(), "walk_sad");
    w.walk_to(0);
    step(16);
    EXPECT_EQ(w.animator().name(), "walk_sad");
}

TEST_F(SlimeWindowTest, WanderingDecisionsUseTheirDraws) {
    SlimeWindow& w = make();
    // First tick decides at once: 0.6 >= 0.55 walks; 0.2 < 0.5 faces left; 0.5 -> 2.0 s.
    rng_.push(0.6);
    rng_.push(0.2);
    rng_.push(0.5);
    const double start = w.fx();
    step(100);
    EXPECT_EQ(w.vx(), -26.0);
    EXPECT_EQ(w.facing(), -1);
    EXPECT_NEAR(Probe::decision_time(w), 2.0, 1e-9);
    EXPECT_NEAR(w.fx(), start - 2.6, 1e-9);
    EXPECT_EQ(w.animator().name(), "walk");

    // A walk is always followed by a pause: one draw for its length (0.0 -> 2.5 s).
    rng_.push(0.0);
    for (int i = 0; i < 8; ++i)
        step(250);
    EXPECT_EQ(w.vx(), 0.0);
    EXPECT_NEAR(Probe::decision_time(w), 2.5, 1e-9);
    EXPECT_EQ(w.animator().name(), "idle");

    // After the pause: 0.3 < 0.55 stands on, 1.0 draw -> 7.0 s.
    rng_.push(0.3);
    rng_.push(0.99);
    for (int i = 0; i < 10; ++i)
        step(250);
    EXPECT_EQ(w.vx(), 0.0);
    EXPECT_NEAR(Probe::decision_time(w), 2.5 + 4.5 * 0.99 - (10 * 0.25 - 2.5), 1e-9);
    EXPECT_EQ(rng_.remaining(), 0u);
}

TEST_F(SlimeWindowTest, WanderingBouncesAtBothLimits) {
    SlimeWindow& w = make();
    struct Case {
        double fx, vx;
        int facing;
        double expect_fx, expect_vx;
        int expect_facing;
    } cases[] = {
        {671.0, 26.0, 1, 672.0, -26.0, -1},
        {1.0, -26.0, -1, 0.0, 26.0, 1},
    };
    for (const Case& c : cases) {
        Probe::set_fx(w, c.fx);
        Probe::set_motion(w, c.vx, c.facing, 5.0);
        step(100);
        EXPECT_EQ(w.fx(), c.expect_fx);
        EXPECT_EQ(w.vx(), c.expect_vx);
        EXPECT_EQ(w.facing(), c.expect_facing);
        EXPECT_EQ(w.x(), static_cast<int>(c.expect_fx));
    }
}

TEST_F(SlimeWindowTest, WanderOffStandsAndNeverDecides) {
    settings_.wander = false;
    SlimeWindow& w = make();
    w.mood_provider = [] { return std::string("sad"); };
    const QPoint at = w.pos();
    for (int i = 0; i < 100; ++i)
        step(250); // a draw would throw: the generator is empty
    EXPECT_EQ(w.pos(), at);
    EXPECT_EQ(w.animator().name(), "sad");
}

TEST_F(SlimeWindowTest, ReactionsLoopingForOneTickOneShotPlaysOut) {
    settings_.wander = false;
    SlimeWindow& w = make();
    w.react("talk");
    EXPECT_EQ(w.animator().name(), "talk");
    step(16);
    EXPECT_EQ(w.animator().name(), "idle");

    w.react("happy"); // 3 frames at 10 fps, then idle
    int ticks = 0;
    while (w.animator().name() == "happy" && ticks < 100) {
        step(40);
        ++ticks;
    }
    EXPECT_EQ(w.animator().name(), "idle");
    EXPECT_EQ(ticks, 8); // 0.3 s

    // A one-shot without next holds the pet still until something else plays.
    w.walk_to(0);
    w.react("eat");
    for (int i = 0; i < 20; ++i)
        step(40);
    EXPECT_EQ(w.animator().name(), "eat");
    EXPECT_TRUE(w.animator().finished());
    EXPECT_EQ(w.x(), 336);
    w.react("idle"); // the hurry resumes
    step(16);
    EXPECT_LT(w.fx(), 336);
}

TEST_F(SlimeWindowTest, SequencesStepByTheirTimers) {
    settings_.wander = false;
    SlimeWindow& w = make();
    w.walk_to(0);
    w.play_sequence({{"happy", 0.42}, {"talk", 0.0}, {"eat", 1.5}});
    EXPECT_FALSE(w.walk_target()); // a sequence cancels a hurry
    EXPECT_EQ(w.animator().name(), "happy");
    ASSERT_EQ(scheduled_.size(), 1u);
    EXPECT_EQ(scheduled_[0].first, 420);

    // Nothing moves while steps remain, and walk_to waits.
    w.walk_to(0);
    const QPoint at = w.pos();
    for (int i = 0; i < 20; ++i)
        step(40);
    EXPECT_EQ(w.pos(), at);

    scheduled_[0].second();
    EXPECT_EQ(w.animator().name(), "talk");
    EXPECT_EQ(scheduled_.at(1).first, 1); // 0 s lasts 1 ms
    scheduled_[1].second();
    EXPECT_EQ(w.animator().name(), "eat");
    EXPECT_EQ(scheduled_.at(2).first, 1500);
    EXPECT_EQ(Probe::steps_left(w), 0u);

    // The last step is a one-shot: it plays out, still; then its time cuts it short.
    step(40);
    EXPECT_EQ(w.pos(), at);
    scheduled_[2].second();
    EXPECT_EQ(w.animator().name(), "idle");
    step(16); // the hurry given during the sequence now runs
    EXPECT_LT(w.fx(), at.x());
}

TEST_F(SlimeWindowTest, EmptySequencePlaysTheRestingAnimationAtOnce) {
    SlimeWindow& w = make();
    w.mood_provider = [] { return std::string("sad"); };
    w.react("talk");
    w.play_sequence({});
    EXPECT_EQ(w.animator().name(), "sad");
    EXPECT_TRUE(scheduled_.empty());
}

TEST_F(SlimeWindowTest, ASecondSequenceIsAdvancedEarlyByTheFirstOnesTimer) {
    SlimeWindow& w = make();
    w.play_sequence({{"happy", 1.0}, {"talk", 1.0}});
    w.play_sequence({{"eat", 1.0}, {"talk", 1.0}, {"happy", 1.0}});
    ASSERT_EQ(scheduled_.size(), 2u);
    EXPECT_EQ(w.animator().name(), "eat");
    scheduled_[0].second(); // the first sequence's timer
    EXPECT_EQ(w.animator().name(), "talk");
    EXPECT_EQ(Probe::steps_left(w), 1u);
}

TEST_F(SlimeWindowTest, HopFollowsItsParabolaAndLands) {
    settings_.wander = false;
    SlimeWindow& w = make();
    QSignalSpy moved(&w, &SlimeWindow::moved);
    const int floor_top = w.y();

    // Default hop at 16 ms ticks: 12 pixels high at its middle, landed on the first tick at
    // or after 0.45 s (tick 29, 0.464 s).
    w.hop();
    int highest = 0, highest_tick = 0;
    for (int i = 1; i <= 28; ++i) {
        step(16);
        if (floor_top - w.y() > highest) {
            highest = floor_top - w.y();
            highest_tick = i;
        }
    }
    EXPECT_EQ(highest, 12);
    EXPECT_NEAR(highest_tick * 0.016, 0.225, 0.05);
    EXPECT_TRUE(w.hopping()); // 0.448 s: still in the air, though rounded to the floor
    step(16);
    EXPECT_FALSE(w.hopping());
    EXPECT_EQ(w.y(), floor_top);
    EXPECT_EQ(moved.count(), 29);
    step(16);
    EXPECT_EQ(moved.count(), 29);

    // Exact offsets: -(h * 4 * t * (1 - t)) rounded half to even, at t = 1/4, 1/2, 3/4, end.
    struct Case {
        int height;
        int ms;
        std::vector<int> offsets;
    } cases[] = {
        {12, 125, {-9, -12, -9, 0}},
        {5, 125, {-4, -5, -4, 0}}, // 3.75 -> 4, 5
        {2, 125, {-2, -2, -2, 0}}, // 1.5 -> 2 (even)
        {1, 125, {-1, -1, -1, 0}}, // 0.75 -> 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        w.hop(c.height, 0.5);
        for (int expected : c.offsets) {
            step(c.ms);
            EXPECT_EQ(w.y() - floor_top, expected);
        }
        EXPECT_FALSE(w.hopping());
    }

    w.hop(12, 0.01); // at least 0.05 s
    step(40);
    EXPECT_TRUE(w.hopping());
    step(10);
    EXPECT_FALSE(w.hopping());
    EXPECT_EQ(w.y(), floor_top);
}

TEST_F(SlimeWindowTest, HangingFromTheScreensTopEdgeItHopsDownNeverOffTheScreen) {
    settings_.wander = false;
    screen_ = Screen{{0, 0, 800, 600}, {0, 30, 800, 570}};
    SlimeWindow& w = make();
    ASSERT_EQ(w.y(), 0);
    w.hop(12, 0.5);
    std::vector<int> offsets;
    for (int i = 0; i < 4; ++i) {
        step(125);
        offsets.push_back(w.y());
    }
    EXPECT_EQ(offsets, (std::vector<int>{9, 12, 9, 0}));
    EXPECT_FALSE(w.hopping());
}

TEST_F(SlimeWindowTest, FrameTimerRunsOnlyWhileShownAndFasterWhileMoving) {
    SlimeWindow& w = make();
    w.hop();
    EXPECT_FALSE(Probe::frame_timer(w).isActive()); // hidden: nothing runs
    w.show();
    EXPECT_TRUE(Probe::frame_timer(w).isActive());
    EXPECT_EQ(Probe::frame_timer(w).interval(), 16);
    EXPECT_TRUE(Probe::hittest_timer(w).isActive());
    EXPECT_EQ(Probe::hittest_timer(w).interval(), 50);
    EXPECT_TRUE(Probe::upkeep_timer(w).isActive());
    EXPECT_EQ(Probe::upkeep_timer(w).interval(), 2000);
    // Every show starts click-through; the hit test turns the mouse on over the pet.
    EXPECT_FALSE(w.interactive());
    Probe::set_cursor(w, w.pos() + QPoint(40, 80));
    Probe::hit_test(w);
    EXPECT_TRUE(w.interactive());
    settings_.wander = false;
    step(500); // capped at 0.25 s
    step(250); // the hop has ended
    // At rest it sleeps until the idle animation's next frame (4 fps), in whole resting steps.
    EXPECT_GT(Probe::frame_timer(w).interval(), 40);
    EXPECT_LE(Probe::frame_timer(w).interval(), 280);
    EXPECT_EQ(Probe::frame_timer(w).interval() % 40, 0);
    EXPECT_TRUE(Probe::frame_timer(w).isSingleShot());
    w.hide();
    EXPECT_FALSE(Probe::frame_timer(w).isActive());
    EXPECT_FALSE(Probe::hittest_timer(w).isActive());
    EXPECT_FALSE(Probe::upkeep_timer(w).isActive());
}

TEST_F(SlimeWindowTest, SetSheetKeepsTheAnimationGoing) {
    SlimeWindow& w = make();
    w.react("talk");
    SpriteSheet bigger(files_.png, files_.json, 4);
    w.set_sheet(bigger);
    EXPECT_EQ(&w.sheet(), &bigger);
    EXPECT_EQ(w.animator().name(), "talk");
    EXPECT_EQ(w.content_size(), QSize(144, 168));
    w.resize(w.content_size());
    w.refresh_placement();
    w.place_initial();
    EXPECT_EQ(w.pos(), QPoint(328, 432));
    w.set_sheet(*sheet_);
}

// ---- sleeping at rest --------------------------------------------------------------------------

// What a step shows and decides, compared between a window ticked every 40 ms and one that
// sleeps until its timer's next planned wake.
struct Seen {
    std::int64_t ms;
    std::string anim;
    int index, offset, facing;
    double fx, vx, decision;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << s.ms << " ms: " << s.anim << "[" << s.index << "] emote " << s.offset << " facing " << s.facing
        << " fx " << s.fx << " vx " << s.vx << " decision in " << s.decision;
}

class SleepingWindowTest : public SlimeWindowTest {
protected:
    struct Pet {
        std::int64_t now = 1000;
        ScriptedRandom rng = standing_draws();
        std::unique_ptr<SlimeWindow> w;
        Seen seen() const {
            return {now,
                    w->animator().name(),
                    w->animator().index(),
                    w->emote().offset(),
                    w->facing(),
                    w->fx(),
                    w->vx(),
                    Probe::decision_time(*w)};
        }
    };

    void SetUp() override {
        SlimeWindowTest::SetUp();
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        std::filesystem::create_directories(dir_.path() / "icons");
        ASSERT_TRUE(icon.save(QString::fromStdString((dir_.path() / "icons" / "emote_hungry.png").string())));
    }

    // Stands after every decision, for pauses of 2.5 + 4.5 × the second draw seconds.
    static ScriptedRandom standing_draws() {
        return ScriptedRandom{0.1, 0.0, 0.5, 0.3, 0.2, 1.0, 0.54, 0.05, 0.3, 0.7,  0.0, 0.2,  0.4, 0.9,
                              0.1, 0.6, 0.2, 0.1, 0.3, 0.8, 0.5,  0.5,  0.1, 0.25, 0.2, 0.75, 0.3, 0.0};
    }

    std::unique_ptr<Pet> pet() {
        auto p = std::make_unique<Pet>();
        p->w =
            std::make_unique<SlimeWindow>(*sheet_, settings_, &p->rng, [raw = p.get()] { return raw->now; });
        p->w->set_placement_source([this](QScreen*, std::string_view mode, int height) {
            return resolve(screen_.full, screen_.avail, mode, height, [] { return false; });
        });
        p->w->set_hud(hud_.get());
        p->w->emote() = Emote(dir_.path() / "icons");
        p->w->emote().set("hungry");
        return p;
    }
};

TEST_F(SleepingWindowTest, AMinuteAtRestShowsAndDecidesAsFortyMillisecondTicksDid) {
    for (bool wander : {true, false}) {
        SCOPED_TRACE(wander ? "wandering" : "wander off");
        settings_.wander = wander;
        auto ticking = pet(), sleeping = pet();
        sleeping->w->show();
        const std::int64_t end = 1000 + 60'000;

        // The reference: a tick every 40 ms, as the frame timer did at rest.
        std::map<std::int64_t, Seen> every;
        std::vector<std::int64_t> changes; // when something visible changed
        Seen last = ticking->seen();
        while (ticking->now < end) {
            ticking->now += 40;
            Probe::tick(*ticking->w);
            const Seen s = ticking->seen();
            every[s.ms] = s;
            if (s.anim != last.anim || s.index != last.index || s.offset != last.offset ||
                s.facing != last.facing)
                changes.push_back(s.ms);
            last = s;
        }
        ASSERT_EQ(ticking->w->vx(), 0.0) << "the draws keep the pet resting";

        // The sleeper wakes only when its timer is due.
        std::set<std::int64_t> woke;
        int wakes = 0;
        while (true) {
            QTimer& timer = Probe::frame_timer(*sleeping->w);
            ASSERT_TRUE(timer.isActive());
            const std::int64_t next = sleeping->now + timer.interval();
            if (next > end)
                break;
            sleeping->now = next;
            Probe::tick(*sleeping->w);
            ++wakes;
            woke.insert(sleeping->now);
            ASSERT_TRUE(every.count(sleeping->now)) << "woke off the 40 ms rhythm at " << sleeping->now;
            ASSERT_EQ(sleeping->seen(), every[sleeping->now]);
        }
        for (std::int64_t t : changes)
            EXPECT_TRUE(woke.count(t)) << "slept through a change at " << t << " ms";
        // Idle at 4 fps and the emote's steps: far fewer wakes than 1,500 ticks.
        EXPECT_LT(wakes, static_cast<int>(changes.size()) + 15);
        EXPECT_LT(wakes, 1500 / 3);
        sleeping->w->hide();
    }
}

TEST_F(SleepingWindowTest, OutsideChangesAreSeenAtTheNextRestingStep) {
    settings_.wander = false;
    auto p = pet();
    SlimeWindow& w = *p->w;
    std::string mood = "idle";
    w.mood_provider = [&mood] { return mood; };
    w.show();
    p->now += 40;
    Probe::tick(w); // the first step after the show
    const int planned = Probe::frame_timer(w).interval();
    ASSERT_GT(planned, 40);

    // 10 ms into a long sleep the mood changes: the next resting step puts it on.
    p->now += 10;
    mood = "sad";
    w.wake();
    EXPECT_EQ(Probe::frame_timer(w).interval(), 30);
    p->now += 30;
    Probe::tick(w);
    EXPECT_EQ(w.animator().name(), "sad");

    // A looping reaction shows for one resting step, then the resting animation returns.
    p->now += 15;
    w.react("talk");
    EXPECT_EQ(Probe::frame_timer(w).interval(), 25);
    p->now += 25;
    Probe::tick(w);
    EXPECT_EQ(w.animator().name(), "sad");

    // walk_to from rest starts the hurry at the next step, then ticks at the moving rate.
    w.walk_to(w.fx() + 200);
    p->now += Probe::frame_timer(w).interval();
    Probe::tick(w);
    EXPECT_NE(w.vx(), 0.0);
    EXPECT_EQ(Probe::frame_timer(w).interval(), 16);
    w.hide();
}

// ---- painting ----------------------------------------------------------------------------

TEST_F(SlimeWindowTest, PaintsSpriteMirroredAndHud) {
    SlimeWindow& w = make();
    auto render = [&w] {
        QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    };
    QImage img = render();
    ASSERT_EQ(img.size(), QSize(128, 96));
    EXPECT_EQ(qAlpha(img.pixel(40, 80)), 255);
    EXPECT_EQ(qAlpha(img.pixel(80, 80)), 0);
    EXPECT_GT(qAlpha(img.pixel(10, 12)), 0); // HUD backdrop

    Probe::set_motion(w, 0.0, -1, 5.0);
    hud_->visible = false;
    img = render();
    EXPECT_EQ(qAlpha(img.pixel(40, 80)), 0);
    EXPECT_EQ(qAlpha(img.pixel(80, 80)), 255);
    EXPECT_EQ(qAlpha(img.pixel(10, 12)), 0);
}

// ---- mouse -------------------------------------------------------------------------------

class SlimeWindowMouseTest : public SlimeWindowTest {
protected:
    void send(QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), QPointF(window_->pos() + local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(window_.get(), &e);
    }
    // Press at `from`, move by each offset in turn (all relative to where the window was at
    // the press), release at the last point.
    void gesture(QPoint from, std::vector<QPoint> moves) {
        const QPoint origin = window_->pos();
        auto local = [&](QPoint global_offset) { return origin + global_offset - window_->pos(); };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        QPoint last = from;
        for (QPoint m : moves) {
            last = local(from + m);
            send(QEvent::MouseMove, last, Qt::NoButton, Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, moves.empty() ? from : local(from + moves.back()), Qt::LeftButton,
             Qt::NoButton);
    }
    std::optional<double> saved_anchor() {
        std::ifstream in(data_.path() / "settings.json");
        if (!in)
            return std::nullopt;
        return Json::parse(in).at("anchor_x").get<double>();
    }
};

TEST_F(SlimeWindowMouseTest, SmallMoveIsAClick) {
    SlimeWindow& w = make();
    QSignalSpy petted(&w, &SlimeWindow::petted), moved(&w, &SlimeWindow::moved);
    const QPoint at = w.pos();
    gesture({40, 80}, {{1, 0}, {2, 0}, {2, 1}}); // Manhattan length 3
    EXPECT_EQ(petted.count(), 1);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(w.pos(), at);
    EXPECT_FALSE(saved_anchor());
}

TEST_F(SlimeWindowMouseTest, HudButtonsActOnPressAndNeverDrag) {
    SlimeWindow& w = make();
    QSignalSpy petted(&w, &SlimeWindow::petted), moved(&w, &SlimeWindow::moved);
    QSignalSpy feed(&w, &SlimeWindow::feed_requested), reminders(&w, &SlimeWindow::reminders_requested),
        settings(&w, &SlimeWindow::settings_requested);
    const QPoint at = w.pos();
    gesture({80, 10}, {{30, 0}, {60, 0}});
    gesture({95, 10}, {});
    gesture({120, 19}, {{-50, 3}});
    EXPECT_EQ(feed.count(), 1);
    EXPECT_EQ(reminders.count(), 1);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(petted.count(), 0);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(w.pos(), at);

    // The strip outside its buttons is like the pet: a click pets.
    gesture({10, 10}, {});
    EXPECT_EQ(petted.count(), 1);

    // A hidden strip has no buttons.
    hud_->visible = false;
    gesture({80, 10}, {});
    EXPECT_EQ(feed.count(), 1);
}

TEST_F(SlimeWindowMouseTest, EmotePressIsReportedWithItsKey) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    std::filesystem::create_directories(dir_.path() / "icons");
    ASSERT_TRUE(icon.save(QString::fromStdString((dir_.path() / "icons" / "emote_hungry.png").string())));
    SlimeWindow& w = make();
    w.emote() = Emote(dir_.path() / "icons");
    ASSERT_TRUE(w.emote().set("hungry"));
    QSignalSpy clicked(&w, &SlimeWindow::emote_clicked), petted(&w, &SlimeWindow::petted);
    gesture({90, 30}, {{20, 0}});
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), "hungry");
    EXPECT_EQ(petted.count(), 0);
}

TEST_F(SlimeWindowMouseTest, DoubleClickPetsTwiceAndOpensRemindersOnce) {
    SlimeWindow& w = make();
    QSignalSpy petted(&w, &SlimeWindow::petted), reminders(&w, &SlimeWindow::reminders_requested);
    send(QEvent::MouseButtonPress, {40, 80}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {40, 80}, Qt::LeftButton, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, {40, 80}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {40, 80}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(petted.count(), 2);
    EXPECT_EQ(reminders.count(), 1);
}

TEST_F(SlimeWindowMouseTest, DragSlidesAlongTheBandAndRemembersTheAnchor) {
    struct Case {
        int dx, dy;
        QPoint end;
        double anchor;
    } cases[] = {
        {+1000, -300, {672, 504}, 1.0},
        {-1000, +50, {0, 504}, 0.0},
        {-136, -40, {200, 504}, 200.0 / 672.0},
    };
    for (const Case& c : cases) {
        settings_.anchor_x = 0.5;
        SlimeWindow& w = make();
        QSignalSpy moved(&w, &SlimeWindow::moved), petted(&w, &SlimeWindow::petted);
        gesture({40, 80}, {{2, 2}, {c.dx / 2, c.dy / 2}, {c.dx, c.dy}});
        EXPECT_EQ(w.pos(), c.end);
        EXPECT_DOUBLE_EQ(w.fx(), c.end.x());
        EXPECT_EQ(moved.count(), 3); // a Manhattan length of 4 already drags
        EXPECT_EQ(petted.count(), 0);
        EXPECT_FALSE(w.dragging());
        EXPECT_DOUBLE_EQ(settings_.anchor_x, c.anchor);
        EXPECT_DOUBLE_EQ(saved_anchor().value_or(-1), c.anchor);
    }
}

TEST_F(SlimeWindowMouseTest, FreeModeDragGoesAnywhereUntilTheNextWalk) {
    settings_.mode = "free";
    settings_.wander = false;
    SlimeWindow& w = make();
    const int band_top = w.baseline_rect().top();
    gesture({40, 80}, {{-100, -200}});
    EXPECT_EQ(w.pos(), QPoint(236, band_top - 200));
    EXPECT_DOUBLE_EQ(settings_.anchor_x, 236.0 / 672.0);
    w.hop();
    step(16); // back on the band, 2 pixels up the hop's curve
    EXPECT_EQ(w.pos(), QPoint(236, band_top - 2));
}

TEST_F(SlimeWindowMouseTest, ContextMenuWithoutFactoryOffersOnlySalir) {
    SlimeWindow& w = make();
    QSignalSpy quit(&w, &SlimeWindow::quit_requested);
    QMenu* menu = Probe::context_menu(w);
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "Salir");
    actions[0]->trigger();
    EXPECT_EQ(quit.count(), 1);

    int built = 0;
    w.menu_factory = [&built](SlimeWindow& win) {
        ++built;
        auto* m = new QMenu(&win);
        m->addAction("Otra cosa");
        return m;
    };
    QMenu* custom = Probe::context_menu(w);
    EXPECT_EQ(built, 1);
    ASSERT_EQ(custom->actions().size(), 1);
    EXPECT_EQ(custom->actions()[0]->text(), "Otra cosa");
    delete custom;
}

TEST_F(SlimeWindowMouseTest, DragKeepsTheMouseAndAFailedSaveIsAbsorbed) {
    SlimeWindow& w = make();
    Probe::set_cursor(w, w.pos() + QPoint(40, 80));
    Probe::hit_test(w);
    ASSERT_TRUE(w.interactive());
    send(QEvent::MouseButtonPress, {40, 80}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {30, 70}, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(w.dragging());
    // The cursor off the pet's pixels does not give the mouse away during the drag.
    Probe::set_cursor(w, w.pos() + QPoint(120, 90));
    Probe::hit_test(w);
    EXPECT_TRUE(w.interactive());

    // A data folder that cannot be made: the anchor is kept in memory, nothing is thrown.
    std::filesystem::remove_all(data_.path());
    std::ofstream(data_.path()) << "a file where the folder should be";
    send(QEvent::MouseButtonRelease, {30, 70}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(w.dragging());
    EXPECT_DOUBLE_EQ(settings_.anchor_x, 326.0 / 672.0);
    std::filesystem::remove(data_.path());
    std::filesystem::create_directories(data_.path());

    // After the drag the hit test works again.
    Probe::hit_test(w);
    EXPECT_FALSE(w.interactive());
}

TEST_F(SlimeWindowMouseTest, ADragCutOffEndsAndThePetTakesClicksAgain) {
    enum class Cut { Hidden, ReleaseTakenByAGrab };
    for (Cut cut : {Cut::Hidden, Cut::ReleaseTakenByAGrab}) {
        SCOPED_TRACE(static_cast<int>(cut));
        settings_.anchor_x = 0.5;
        settings_.wander = false;
        SlimeWindow& w = make();
        w.show();
        Probe::set_left_held(w, true);
        QSignalSpy petted(&w, &SlimeWindow::petted);
        send(QEvent::MouseButtonPress, {40, 80}, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, {-60, 80}, Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(w.dragging());
        now_ms_ += 16;
        Probe::tick(w); // the button is still held: the drag goes on
        ASSERT_TRUE(w.dragging());

        switch (cut) {
        case Cut::Hidden:
            w.hide();
            break;
        case Cut::ReleaseTakenByAGrab:
            Probe::set_left_held(w, false);
            step(16);
            break;
        }
        EXPECT_FALSE(w.dragging());
        EXPECT_DOUBLE_EQ(settings_.anchor_x, 236.0 / 672.0) << "the anchor is where the drag left the pet";
        EXPECT_DOUBLE_EQ(saved_anchor().value_or(-1), 236.0 / 672.0);

        // A late release of the cut drag is no click.
        send(QEvent::MouseButtonRelease, {-50, 80}, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(petted.count(), 0);

        // Shown again, the hit test answers and a click pets.
        if (!w.isVisible())
            w.show();
        Probe::set_cursor(w, w.pos() + QPoint(40, 80));
        Probe::hit_test(w);
        EXPECT_TRUE(w.interactive());
        gesture({40, 80}, {});
        EXPECT_EQ(petted.count(), 1);
        EXPECT_FALSE(w.dragging());
        w.hide();
    }
}

// On a busy machine the window system's report of where the window went can arrive after
// the mouse events that followed the move, so pos() holds an older place for a while.
TEST_F(SlimeWindowMouseTest, ADragFollowsTheMouseWhileReportsOfEarlierPlacesArriveLate) {
    SKIP_ON_MINIMAL_PLATFORM("the drag runs beyond its 240 x 320 screen");
    settings_.wander = false;
    SlimeWindow& w = make();
    w.show();
    Probe::set_left_held(w, true);
    QSignalSpy petted(&w, &SlimeWindow::petted);
    const int top = w.y();
    auto late_report = [&](int x) {
        w.windowHandle()->setPosition(x, top);
        QCoreApplication::processEvents();
        ASSERT_EQ(w.x(), x);
    };
    // Events as the window system sends them: the pet stands at window_x on the screen.
    auto event = [&](QEvent::Type type, QPoint global, int window_x, Qt::MouseButton button,
                     Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(global - QPoint(window_x, top)), QPointF(global), button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    };

    gesture({40, 80}, {{-136, 0}});
    ASSERT_EQ(w.x(), 200);
    late_report(336); // where the first drag began

    // Grabbed at (40, 80) of the pet, which stands at 200, and moved 100 to the left.
    const QPoint grab(240, top + 80);
    event(QEvent::MouseButtonPress, grab, 200, Qt::LeftButton, Qt::LeftButton);
    event(QEvent::MouseMove, grab + QPoint(-50, -10), 200, Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(w.fx(), 150.0);
    late_report(200);
    event(QEvent::MouseMove, grab + QPoint(-100, -20), 150, Qt::NoButton, Qt::LeftButton);
    late_report(150);
    event(QEvent::MouseButtonRelease, grab + QPoint(-100, -20), 100, Qt::LeftButton, Qt::NoButton);

    EXPECT_DOUBLE_EQ(w.fx(), 100.0);
    EXPECT_FALSE(w.dragging());
    EXPECT_DOUBLE_EQ(settings_.anchor_x, 100.0 / 672.0);
    EXPECT_DOUBLE_EQ(saved_anchor().value_or(-1), 100.0 / 672.0);
    EXPECT_EQ(petted.count(), 0);
    w.hide();
}

// The button check asks the window system for the button's state now, which can be ahead of
// the events still on their way: a drag it ended goes on with the late moves, and their
// release ends it where they left the pet.
TEST_F(SlimeWindowMouseTest, MovesAndReleaseArrivingAfterTheButtonCheckFinishTheDrag) {
    settings_.anchor_x = 0.5;
    settings_.wander = false;
    SlimeWindow& w = make();
    w.show();
    QSignalSpy petted(&w, &SlimeWindow::petted);
    const QPoint origin = w.pos();
    auto local = [&](QPoint offset) { return origin + QPoint(40, 80) + offset - w.pos(); };
    Probe::set_left_held(w, false); // already released on the server
    send(QEvent::MouseButtonPress, {40, 80}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, local({-10, 0}), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(w.dragging());
    step(16);
    EXPECT_FALSE(w.dragging());

    for (int dx : {-50, -100, -136})
        send(QEvent::MouseMove, local({dx, -5}), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, local({-136, -5}), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(w.dragging());
    EXPECT_EQ(w.pos(), QPoint(200, origin.y()));
    EXPECT_DOUBLE_EQ(settings_.anchor_x, 200.0 / 672.0);
    EXPECT_DOUBLE_EQ(saved_anchor().value_or(-1), 200.0 / 672.0);
    EXPECT_EQ(petted.count(), 0);

    // Nothing of that drag is left over: the next click pets.
    gesture({40, 80}, {});
    EXPECT_EQ(petted.count(), 1);
    w.hide();
}

TEST_F(SlimeWindowMouseTest, APressAfterALostReleaseStartsAfresh) {
    SlimeWindow& w = make();
    QSignalSpy petted(&w, &SlimeWindow::petted);
    send(QEvent::MouseButtonPress, {40, 80}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {30, 80}, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(w.dragging());
    // The release went elsewhere; the next press ends the old drag and is a click of its own.
    gesture({30, 80}, {});
    EXPECT_FALSE(w.dragging());
    EXPECT_EQ(petted.count(), 1);
}

} // namespace
} // namespace wobblet
