#pragma once
// The pet's own window: a borderless, translucent, always-on-top tool window that never
// takes the focus, sized to the sprite plus the status strip above it, standing on the
// taskbar's band. It lets the mouse through everywhere except over the pet's solid pixels,
// the strip and the emote (on X11 by the window's input shape, elsewhere by a 20-per-second
// hit test); walks, hops and reacts; and turns mouse gestures into signals. At rest its frame
// timer sleeps until the next step that changes something.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include "core/base/random.h"
#include "core/files/config.h"
#include "platform/taskbar.h"
#include "ui/emote.h"
#include "ui/sprite.h"

class QMenu;
class QScreen;

namespace wobblet {

class Hud;

class SlimeWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr double WALK_SPEED = 26.0;
    static constexpr double HURRY_SPEED = WALK_SPEED * 2.4;
    static constexpr double ARRIVAL_TOLERANCE = 2.0;
    static constexpr double STAND_CHANCE = 0.55;
    static constexpr int MAINTENANCE_INTERVAL_MS = 2000;
    static constexpr int HITTEST_INTERVAL_MS = 50;
    static constexpr int DRAG_THRESHOLD = 4;
    static constexpr int MOVING_INTERVAL_MS = 16;
    static constexpr int RESTING_INTERVAL_MS = 40;
    static constexpr double MAX_STEP_SECONDS = 0.25;
    // The longest sleep at rest, in resting steps (10 s).
    static constexpr int MAX_REST_STEPS = 250;
    static constexpr int HOP_HEIGHT = 12;
    static constexpr double HOP_SECONDS = 0.45;

    // Monotonic milliseconds; only differences matter.
    using ElapsedSource = std::function<std::int64_t()>;
    // The placement of a window `height` pixels tall on `screen` in `mode`.
    using PlacementSource = std::function<Placement(QScreen* screen, std::string_view mode, int height)>;

    struct Step {
        std::string name;
        double seconds = 0.0;
    };

    // The sheet and the settings are shared with the controller and must outlive the window.
    // rng: nullptr uses the process-wide generator; elapsed: empty uses a monotonic clock
    // started here.
    SlimeWindow(const SpriteSheet& sheet, Settings& settings, Random* rng = nullptr,
                ElapsedSource elapsed = {});
    ~SlimeWindow() override;

    // The resting animation's name ("idle" while unset).
    std::function<std::string()> mood_provider;
    // Builds the context menu; the window deletes it once it has closed. While unset, a
    // menu with "Salir" alone is shown.
    std::function<QMenu*(SlimeWindow&)> menu_factory;

    const SpriteSheet& sheet() const { return *sheet_; }
    // A reloaded sheet (new scale or tint), or the same one once its frames are cut; the
    // animation in progress goes on and the hit region follows at once. After a new size the
    // caller resizes to content_size() and places the window again.
    void set_sheet(const SpriteSheet& sheet);
    Animator& animator() { return animator_; }
    const Animator& animator() const { return animator_; }
    Emote& emote() { return emote_; }
    Hud* hud() const { return hud_; }
    Settings& settings() { return *settings_; }

    // Installs the status strip (not owned; nullptr removes it), resizes and places the window.
    void set_hud(Hud* hud);

    QSize content_size() const;
    QPoint sprite_origin() const;
    QRect sprite_area() const;
    // The global point above the sprite's centre on the window's top edge, where bubbles point.
    QPoint anchor_point() const;
    // The global point below the sprite's centre on the window's bottom edge, where bubbles
    // point when there is no room above the pet (on a panel at the screen's top).
    QPoint anchor_below() const;
    QScreen* current_screen() const;

    const Placement& placement();
    QRect baseline_rect();
    // Recomputes the placement; when the band changed, moves onto it and emits moved.
    void refresh_placement();
    // Puts the pet at its remembered share (anchor_x) of the band's free width.
    void place_initial();
    // Window points that take the mouse.
    QRegion hit_region() const;

    // Hurry until the window's left edge is at x (kept within the band's limits).
    void walk_to(double x);
    // (animation, seconds) steps in order, standing still meanwhile.
    void play_sequence(std::vector<Step> steps);
    // A vertical hop; a new one replaces a running one.
    void hop(int height = HOP_HEIGHT, double seconds = HOP_SECONDS);
    // Plays animation from its first frame and stops wandering on the spot.
    void react(std::string_view animation);
    // Something the pet's behaviour or picture depends on changed outside the window (the
    // mood, the emote, the strip, the settings): look again at the next resting step instead
    // of sleeping on.
    void wake();
    std::string base_animation() const;
    std::string walk_animation() const;

    int facing() const { return facing_; }
    double fx() const { return fx_; }
    double vx() const { return vx_; }
    std::optional<double> walk_target() const { return walk_target_; }
    bool dragging() const { return dragging_; }
    bool hopping() const { return hop_.has_value(); }
    bool interactive() const { return interactive_; }
    // Whether the window system routes the mouse by the window's input shape (X11 with the
    // shape extension) rather than by the hit test; known once shown.
    bool input_shaped() const { return shaped_; }

    // Replaces where placements come from (tests give fixed screen rectangles).
    void set_placement_source(PlacementSource source);

signals:
    // After every paint: what it drew is on screen.
    void painted();
    void moved();
    void petted();
    void emote_clicked(const QString& key);
    void feed_requested();
    void settings_requested();
    void reminders_requested();
    void quit_requested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class SlimeWindowProbe; // tests step the window by hand

    struct Hop {
        double elapsed = 0.0;
        double duration = HOP_SECONDS;
        int height = HOP_HEIGHT;
    };

    void tick();
    bool run_step(double dt);
    bool moving() const;
    int rest_steps() const;
    void retime();
    void arm(int steps);
    void catch_up();
    void end_drag();
    bool update_behavior(double dt);
    void decide();
    void next_step();
    int hop_offset(double dt);
    void remember_anchor();
    void maintain();
    void update_click_through();
    // Sets the input shape and, without a compositor, the outline, when the hit region changed
    // (or always, forced), with what composited_ says. True when the outline changed.
    bool sync_shape(bool force);
    // Asks for a repaint of a new picture, its outline set first: Qt paints a shaped window
    // only inside the outline it has, so a frame painted before its own outline was set would
    // leave black wherever it reaches beyond the frame before.
    void repaint_picture();
    QMenu* build_context_menu();

    int left_limit();
    int right_limit();
    double keep_within(double x);
    void play_base();

    const SpriteSheet* sheet_;
    Settings* settings_;
    Random* rng_;
    ElapsedSource elapsed_;
    std::int64_t last_tick_ms_ = 0;
    PlacementSource placement_source_;
    std::function<QPoint()> cursor_pos_;
    std::function<bool()> left_held_;
    std::function<void(int ms, std::function<void()>)> schedule_;

    Animator animator_;
    Hud* hud_ = nullptr;
    Emote emote_;

    int facing_ = 1;
    double fx_ = 0.0;
    double vx_ = 0.0;
    std::optional<double> walk_target_;
    double decision_time_ = 0.0;
    std::deque<Step> sequence_;
    std::optional<Hop> hop_;
    bool dragging_ = false;
    bool press_consumed_ = false;
    bool interactive_ = false;
    bool drag_cut_ = false; // a drag was ended before its release arrived
    QPoint press_global_;
    QPoint press_origin_;
    std::optional<Placement> placement_;

    // Resting steps the frame timer was armed for; 1 while moving or hidden.
    int planned_steps_ = 1;

    QTimer frame_timer_;
    QTimer hittest_timer_;
    QTimer upkeep_timer_;
    QMenu* menu_ = nullptr;
    QMenu* fallback_menu_ = nullptr;

    // What the bounding shape was last made from (used only without a compositor).
    struct ShapeKey {
        const QRegion* mask = nullptr;
        bool hud = false;
        bool emote = false;
        QRect emote_rect;
        bool operator==(const ShapeKey&) const = default;
    };
    std::optional<ShapeKey> shape_key_;
    // Whether a compositor ran when last asked (at show and upkeep: it costs a round trip).
    bool composited_ = true;
    bool shaped_ = false;

    // What was last painted, so a step repaints only when the picture changed.
    struct PictureKey {
        qint64 frame = 0;
        bool emote = false;
        int offset = 0;
        bool operator==(const PictureKey&) const = default;
    };
    PictureKey picture_key() const;
    std::optional<PictureKey> painted_;
};

} // namespace wobblet
