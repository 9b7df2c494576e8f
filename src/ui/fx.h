#pragma once
// Effects played over the pet in a window of their own (today the level-up aura). An effect
// is larger than the pet's window, which would clip it, so it gets a transparent overlay
// that follows the pet and never takes the mouse.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include "ui/sprite.h"

namespace wobblet {

class SlimeWindow;

// The effects' folder inside the assets folder, and the aura's files in it.
std::filesystem::path fx_dir(const std::filesystem::path& assets);
std::filesystem::path levelup_png(const std::filesystem::path& assets);
std::filesystem::path levelup_json(const std::filesystem::path& assets);
inline constexpr const char* LEVELUP = "levelup";
inline constexpr int TICK_MS = 16;

// An effect's frames: what an Animator needs of a sheet and nothing more (no "idle" required,
// no mirrored copies, no masks). Effects play once at 12 fps unless their table says otherwise.
// The first animation of the table is the default.
class FxSheet : public GridSheet {
public:
    // Loads and prepares every frame, or throws a SheetError; never partly loaded.
    FxSheet(const std::filesystem::path& png, const std::filesystem::path& meta, int scale = 2);

    // The effect's floor line in screen pixels from the frame's top.
    int ground_py() const { return ground_py_; }

    const AnimDef& anim(std::string_view name) const override;
    // flipped is accepted for the Animator's sake and ignored.
    const QPixmap& pixmap(std::string_view name, int index, bool flipped = false) const override;

private:
    int find(std::string_view name) const;

    int ground_py_ = 0;
    std::vector<std::vector<QPixmap>> frames_; // per animation, never empty
};

// A top-level, click-through, always-on-top window that plays one effect over the pet's feet.
class FxOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr double MAX_STEP_SECONDS = 0.25;

    // Monotonic milliseconds; only differences matter.
    using ElapsedSource = std::function<std::int64_t()>;

    // Throws a SheetError when the effect's files cannot be loaded. follow is the pet window;
    // elapsed: empty uses a monotonic clock started here.
    FxOverlay(const std::filesystem::path& png, const std::filesystem::path& meta, int scale,
              SlimeWindow& follow, std::string name = LEVELUP, ElapsedSource elapsed = {});
    ~FxOverlay() override;

    const FxSheet& sheet() const { return sheet_; }
    const Animator& animator() const { return animator_; }
    const std::string& name() const { return name_; }
    bool playing() const { return frame_timer_.isActive(); }

    // Plays the effect from its first frame over the pet; restarts it while it plays.
    void play();
    // Stops the effect and hides the overlay.
    void stop();

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class FxOverlayProbe; // tests step the overlay by hand

    void reposition();
    void tick();
    // Repaints the current frame and, without a compositor, shapes the window to it.
    void show_frame();
    // The frame's solid pixels as a bounding shape, made on first need.
    const QRegion& shape_of(const QPixmap& frame);

    FxSheet sheet_;
    Animator animator_;
    std::string name_;
    QPointer<SlimeWindow> follow_;
    ElapsedSource elapsed_;
    std::int64_t last_tick_ms_ = 0;
    QTimer frame_timer_;
    // Keeps the last frame up for one frame's time after the effect ends.
    QTimer hold_timer_;
    // Without a compositor: the bounding shape of each frame shown.
    bool composited_ = true;
    std::unordered_map<const QPixmap*, QRegion> shapes_;
};

} // namespace wobblet
