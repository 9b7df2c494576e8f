#include "ui/fx.h"

#include <algorithm>
#include <cmath>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "core/files/data_folder.h"
#include "core/files/json_file.h"
#include "platform/window_flags.h"
#include "ui/slime_window.h"

namespace wobblet {

using Json = nlohmann::ordered_json;

namespace {

// Integer division rounded toward minus infinity (-5 / 2 is -3).
// A shape that shows nothing: an empty one would remove the shape, showing the whole window.
const QRegion OUTSIDE(-1, -1, 1, 1);

int floor_div(int a, int b) {
    return static_cast<int>(std::floor(static_cast<double>(a) / b));
}

} // namespace

std::filesystem::path fx_dir(const std::filesystem::path& assets) {
    return assets / "fx";
}
std::filesystem::path levelup_png(const std::filesystem::path& assets) {
    return fx_dir(assets) / "levelup.png";
}
std::filesystem::path levelup_json(const std::filesystem::path& assets) {
    return fx_dir(assets) / "levelup.json";
}

// ---- FxSheet -------------------------------------------------------------------------------

FxSheet::FxSheet(const std::filesystem::path& png, const std::filesystem::path& meta, int scale) {
    using namespace sheet_table;

    const Json table = read_table(meta);
    geometry_ = read_geometry(table, meta, scale);
    ground_py_ = static_cast<int>(
        round_half_even(optional_int(table, "ground_y").value_or(geometry_.frame_h) * geometry_.factor));

    QImage image = load_png(png, "no se pudo cargar la hoja de efectos: ");
    const int rows = image.height() / geometry_.frame_h;
    const int columns = geometry_.columns(image);
    const Geometry stored = geometry_.stored();
    const CellCutter cutter(stored, std::move(image));
    for (const auto& [name, entry] : declared_animations(table).items()) {
        AnimDef def = anim_def(name, entry, 12.0, false, false);
        std::vector<QPixmap> list;
        if (def.row < rows) {
            // Cells wholly beyond the image's right edge are not cut; playing wraps over the rest.
            const int count = std::min(def.frames, columns);
            list.reserve(count);
            for (int c = 0; c < count; ++c) {
                list.push_back(QPixmap::fromImage(cutter.cell(c, def.row)));
            }
        } else {
            // A row beyond the image draws nothing rather than failing while painting.
            QPixmap clear(stored.size);
            clear.fill(Qt::transparent);
            list.push_back(clear);
        }
        animations_.push_back(std::move(def));
        frames_.push_back(std::move(list));
    }
    if (animations_.empty())
        throw SheetValueError(path_text(meta) + " no declara ninguna animacion");
}

int FxSheet::find(std::string_view name) const {
    return sheet_table::find(animations_, name);
}

const AnimDef& FxSheet::anim(std::string_view name) const {
    return animations_[std::max(0, find(name))];
}

const QPixmap& FxSheet::pixmap(std::string_view name, int index, bool) const {
    const auto& list = frames_[std::max(0, find(name))];
    return list[sheet_table::wrap(index, list.size())];
}

// ---- FxOverlay -----------------------------------------------------------------------------

FxOverlay::FxOverlay(const std::filesystem::path& png, const std::filesystem::path& meta, int scale,
                     SlimeWindow& follow, std::string name, ElapsedSource elapsed)
    : QWidget(nullptr), sheet_(png, meta, scale), animator_(sheet_, name), name_(std::move(name)),
      follow_(&follow), elapsed_(std::move(elapsed)) {
    if (!elapsed_) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        elapsed_ = [clock] { return clock->elapsed(); };
    }
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                   Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowTitle(QStringLiteral("Wobblet FX"));
    resize(sheet_.size());

    frame_timer_.setInterval(TICK_MS);
    connect(&frame_timer_, &QTimer::timeout, this, &FxOverlay::tick);
    hold_timer_.setSingleShot(true);
    connect(&hold_timer_, &QTimer::timeout, this, &FxOverlay::stop);
    connect(&follow, &SlimeWindow::moved, this, &FxOverlay::reposition);
}

FxOverlay::~FxOverlay() = default;

void FxOverlay::play() {
    hold_timer_.stop();
    animator_.play(name_, true);
    reposition();
    const NativeWindow native = winId();
    // Asked once per play: it costs a round trip to the X server.
    composited_ = compositor_running();
    if (composited_ && !mask().isEmpty())
        clearMask(); // a compositor started since the last play
    if (!isVisible()) {
        // Before mapping as well: the window manager clears a withdrawn window's states, and
        // the skip-taskbar state must be in place when it maps, or the panel shows a button
        // for a moment at every level-up; likewise a shape showing nothing, or the whole
        // window flashes black before the first frame's shape.
        apply_overlay_styles(native, true);
        if (!composited_)
            update_shape_fallback(this, OUTSIDE, composited_);
    }
    show();
    apply_overlay_styles(native, true);
    raise_topmost(native);
    last_tick_ms_ = elapsed_();
    frame_timer_.start();
    show_frame();
}

void FxOverlay::stop() {
    frame_timer_.stop();
    hold_timer_.stop();
    hide();
}

void FxOverlay::hideEvent(QHideEvent* event) {
    frame_timer_.stop();
    hold_timer_.stop();
    QWidget::hideEvent(event);
}

void FxOverlay::reposition() {
    if (!follow_)
        return;
    const QPoint origin = follow_->mapToGlobal(follow_->sprite_origin());
    const QSize sprite = follow_->sheet().size();
    int x = origin.x() + floor_div(sprite.width() - width(), 2);
    // The effect's floor line on the sprite's bottom edge, its feet; y is never clamped.
    const int y = origin.y() + sprite.height() - sheet_.ground_py();
    QScreen* screen = QGuiApplication::screenAt(origin);
    if (!screen)
        screen = follow_->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect g = screen->geometry();
        if (width() < g.width())
            x = std::clamp(x, g.left(), g.left() + g.width() - width());
    }
    move(x, y);
}

void FxOverlay::tick() {
    const std::int64_t now = elapsed_();
    const double dt = std::min(MAX_STEP_SECONDS, std::max<std::int64_t>(0, now - last_tick_ms_) / 1000.0);
    last_tick_ms_ = now;
    const bool changed = animator_.advance(dt);
    if (animator_.finished()) {
        show_frame();
        frame_timer_.stop();
        const AnimDef& def = sheet_.anim(animator_.name());
        const double frame_ms = def.fps > 0.0 ? 1000.0 / def.fps : 1000.0;
        hold_timer_.start(std::max(1, static_cast<int>(frame_ms)));
        return;
    }
    // Every tick: the pet window's and the shell's own raising must never cover the effect.
    raise_topmost(winId());
    if (changed)
        show_frame();
}

void FxOverlay::show_frame() {
    if (composited_) {
        update();
        return;
    }
    // Without a compositor the X server shows a shape change at once, and a frame's clear
    // pixels, once painted, as black. So the shape first shrinks to the pixels solid in both
    // the shown frame and the next, the next is painted (solid wherever it shows), then the
    // shape grows to the next frame and the pixels it gains are painted right away: no black
    // and no wait for an expose. Before the window is exposed Qt paints on the expose instead.
    const QRegion& next = shape_of(animator_.current_pixmap());
    QRegion kept = mask() & next;
    if (kept.isEmpty())
        kept = OUTSIDE;
    update_shape_fallback(this, kept, composited_);
    repaint();
    update_shape_fallback(this, next, composited_);
    repaint(next - kept);
}

const QRegion& FxOverlay::shape_of(const QPixmap& frame) {
    auto it = shapes_.find(&frame);
    if (it == shapes_.end()) {
        QRegion shape =
            sheet_table::enlarged(sheet_table::solid_region(frame.toImage()), sheet_.draw_scale());
        // An empty mask would remove the shape and show the whole black window: a frame
        // without solid pixels gets a shape that lies outside the window instead.
        if (shape.isEmpty())
            shape = OUTSIDE;
        it = shapes_.emplace(&frame, shape).first;
    }
    return it->second;
}

void FxOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    sheet_.draw(painter, QPoint(0, 0), animator_.current_pixmap());
}

} // namespace wobblet
