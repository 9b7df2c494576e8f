#include "ui/slime_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QContextMenuEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "platform/window_flags.h"
#include "ui/hud.h"

namespace wobblet {

namespace {

// Nearest integer, a tie going to the even one.
int round_even(double v) {
    return static_cast<int>(std::nearbyint(v));
}

} // namespace

SlimeWindow::SlimeWindow(const SpriteSheet& sheet, Settings& settings, Random* rng, ElapsedSource elapsed)
    : QWidget(nullptr), sheet_(&sheet), settings_(&settings), rng_(rng), elapsed_(std::move(elapsed)),
      animator_(sheet, "idle") {
    if (!elapsed_) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        elapsed_ = [clock] { return static_cast<std::int64_t>(clock->elapsed()); };
    }
    last_tick_ms_ = elapsed_();
    placement_source_ = [](QScreen* screen, std::string_view mode, int height) {
        return resolve(screen, mode, height);
    };
    cursor_pos_ = [] { return QCursor::pos(); };
    left_held_ = [] { return left_button_held(); };
    schedule_ = [this](int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); };

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Wobblet"));
    setWindowOpacity(settings_->opacity);
    resize(content_size());

    frame_timer_.setSingleShot(true);
    connect(&frame_timer_, &QTimer::timeout, this, &SlimeWindow::tick);
    hittest_timer_.setInterval(HITTEST_INTERVAL_MS);
    connect(&hittest_timer_, &QTimer::timeout, this, &SlimeWindow::update_click_through);
    upkeep_timer_.setInterval(MAINTENANCE_INTERVAL_MS);
    connect(&upkeep_timer_, &QTimer::timeout, this, &SlimeWindow::maintain);
}

SlimeWindow::~SlimeWindow() = default;

void SlimeWindow::set_sheet(const SpriteSheet& sheet) {
    sheet_ = &sheet;
    animator_.set_sheet(sheet);
    shape_key_.reset();
    retime();
    sync_shape(false);
    update();
}

void SlimeWindow::set_hud(Hud* hud) {
    hud_ = hud;
    resize(content_size());
    placement_.reset();
    place_initial();
}

void SlimeWindow::set_placement_source(PlacementSource source) {
    placement_source_ = std::move(source);
    placement_.reset();
}

// ---- geometry -------------------------------------------------------------------------

QSize SlimeWindow::content_size() const {
    const QSize s = sheet_->size();
    if (!hud_)
        return s;
    const QSize h = hud_->size_hint();
    return {std::max(s.width(), h.width()), s.height() + h.height()};
}

QPoint SlimeWindow::sprite_origin() const {
    const int x = (width() - sheet_->size().width()) / 2;
    return {std::max(0, x), hud_ ? hud_->size_hint().height() : 0};
}

QRect SlimeWindow::sprite_area() const {
    return {sprite_origin(), sheet_->size()};
}

QPoint SlimeWindow::anchor_point() const {
    return mapToGlobal(QPoint(sprite_origin().x() + sheet_->size().width() / 2, 0));
}

QPoint SlimeWindow::anchor_below() const {
    return mapToGlobal(QPoint(sprite_origin().x() + sheet_->size().width() / 2, height()));
}

QScreen* SlimeWindow::current_screen() const {
    if (!settings_->screen_name.empty()) {
        const QString wanted = QString::fromStdString(settings_->screen_name);
        for (QScreen* s : QGuiApplication::screens())
            if (s->name() == wanted)
                return s;
    }
    if (QScreen* s = screen())
        return s;
    return QGuiApplication::primaryScreen();
}

const Placement& SlimeWindow::placement() {
    if (!placement_)
        placement_ = placement_source_(current_screen(), settings_->mode, height());
    return *placement_;
}

QRect SlimeWindow::baseline_rect() {
    return to_qrect(placement().walk_rect);
}

int SlimeWindow::left_limit() {
    return placement().walk_rect.left;
}

int SlimeWindow::right_limit() {
    const Rect& band = placement().walk_rect;
    return band.left + band.width - width();
}

double SlimeWindow::keep_within(double x) {
    return std::max<double>(left_limit(), std::min<double>(x, right_limit()));
}

void SlimeWindow::refresh_placement() {
    const std::optional<Placement> before = placement_;
    placement_ = placement_source_(current_screen(), settings_->mode, height());
    if (!before || before->walk_rect == placement_->walk_rect)
        return;
    fx_ = keep_within(fx_);
    move(round_even(fx_), placement_->walk_rect.top);
    emit moved();
}

void SlimeWindow::place_initial() {
    const Rect band = placement().walk_rect;
    const double span = std::max(1, band.width - width());
    // A non-finite anchor (hand-edited file) counts as the default middle.
    const double anchor = std::isfinite(settings_->anchor_x) ? settings_->anchor_x : 0.5;
    const double share = std::clamp(anchor * span, -1e9, 1e9);
    const double x = band.left + std::trunc(share);
    fx_ = keep_within(x);
    move(round_even(fx_), band.top);
}

QRegion SlimeWindow::hit_region() const {
    QRegion region = animator_.current_mask(facing_ < 0).translated(sprite_origin());
    if (hud_ && hud_->visible)
        region += hud_->hit_region();
    if (emote_.visible())
        region += emote_.rect(sprite_area());
    return region;
}

// ---- show, hide, upkeep, hit test --------------------------------------------------------

void SlimeWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const NativeWindow native = winId();
    // Asked first and answered after the styles' own question: one wait for both.
    const CompositorQuestion compositor = ask_compositor_running();
    // Where the server can route the mouse by the window's input shape, nothing polls the
    // cursor: the shape is the hit region, kept current as the picture changes, and enter and
    // leave events say whether the cursor is over it. Set before the window is mapped.
    shaped_ = set_input_shape(native, hit_region());
    apply_overlay_styles(native, !shaped_);
    raise_topmost(native);
    composited_ = answer(compositor);
    interactive_ = false;
    upkeep_timer_.start();
    if (!shaped_)
        hittest_timer_.start();
    // The first step after a show is one capped step, whatever was planned before the hide.
    planned_steps_ = 1;
    frame_timer_.start(moving() ? MOVING_INTERVAL_MS : RESTING_INTERVAL_MS);
    shape_key_.reset();
    sync_shape(true);
}

void SlimeWindow::hideEvent(QHideEvent* event) {
    // A drag cut off by the hide would otherwise wait for a release that never comes.
    if (dragging_)
        end_drag();
    frame_timer_.stop();
    hittest_timer_.stop();
    upkeep_timer_.stop();
    QWidget::hideEvent(event);
}

void SlimeWindow::maintain() {
    const NativeWindow native = winId();
    // Also follows a compositor that started or stopped, asked as at the show: one wait.
    const CompositorQuestion compositor = ask_compositor_running();
    // With an input shape the window is never click-through as a whole.
    apply_overlay_styles(native, !shaped_ && !interactive_);
    raise_topmost(native);
    composited_ = answer(compositor);
    refresh_placement();
    sync_shape(true);
}

void SlimeWindow::update_click_through() {
    if (dragging_)
        return;
    const QPoint p = cursor_pos_() - pos();
    const bool inside = QRect(0, 0, width(), height()).contains(p) && hit_region().contains(p);
    if (inside == interactive_)
        return;
    interactive_ = inside;
    set_click_through(winId(), !inside);
}

void SlimeWindow::enterEvent(QEnterEvent* event) {
    // With an input shape the cursor enters only over the hit region.
    if (shaped_)
        interactive_ = true;
    QWidget::enterEvent(event);
}

void SlimeWindow::leaveEvent(QEvent* event) {
    if (shaped_)
        interactive_ = false;
    QWidget::leaveEvent(event);
}

bool SlimeWindow::sync_shape(bool force) {
    if (!isVisible())
        return false;
    if (!force && composited_ && !shaped_)
        return false;
    ShapeKey key{&animator_.current_mask(facing_ < 0), hud_ && hud_->visible, emote_.visible(),
                 emote_.visible() ? emote_.rect(sprite_area()) : QRect()};
    if (!force && shape_key_ == key)
        return false;
    shape_key_ = key;
    if (shaped_)
        set_input_shape(winId(), hit_region());
    if (composited_) {
        // An outline kept from a time without a compositor goes. Nothing else is needed: the
        // outline below would decode the emote's icon before the window is even mapped.
        if (force)
            update_shape_fallback(this, QRegion(), true);
        return false;
    }
    // The visible outline: like the hit region, but the strip's rounded corners and the
    // emote icon's transparent pixels stay out, so nothing shows as a black box.
    QRegion shape = animator_.current_mask(facing_ < 0).translated(sprite_origin());
    if (hud_ && hud_->visible)
        shape += hud_->shape_region();
    shape += emote_.shape(sprite_area());
    const QRegion before = mask();
    update_shape_fallback(this, shape, false);
    return mask() != before;
}

void SlimeWindow::repaint_picture() {
    sync_shape(false);
    update();
}

// ---- behaviour ---------------------------------------------------------------------------

std::string SlimeWindow::base_animation() const {
    return mood_provider ? mood_provider() : "idle";
}

std::string SlimeWindow::walk_animation() const {
    return base_animation() == "sad" ? "walk_sad" : "walk";
}

void SlimeWindow::play_base() {
    animator_.play(base_animation());
}

void SlimeWindow::tick() {
    const std::int64_t now = elapsed_();
    const std::int64_t ms = now - last_tick_ms_;
    if (ms <= 0) {
        last_tick_ms_ = now;
        return;
    }
    // A release that another program's grab took never reaches us: ask for the button.
    if (dragging_ && !left_held_())
        end_drag();

    // At rest the timer sleeps over steps that change nothing; they run here, one resting
    // step each, exactly as if it had woken for each. Should one change something after all,
    // the rest waits for the next tick, which comes at once.
    constexpr double REST_DT = RESTING_INTERVAL_MS / 1000.0;
    int full = 0;
    while (full < planned_steps_ - 1 && ms - std::int64_t{full} * RESTING_INTERVAL_MS > RESTING_INTERVAL_MS) {
        ++full;
        if (run_step(REST_DT)) {
            last_tick_ms_ += std::int64_t{full} * RESTING_INTERVAL_MS;
            retime();
            return;
        }
    }
    last_tick_ms_ = now;
    const std::int64_t rest = ms - std::int64_t{full} * RESTING_INTERVAL_MS;
    run_step(std::min(static_cast<double>(rest) / 1000.0, MAX_STEP_SECONDS));
    retime();
}

bool SlimeWindow::run_step(double dt) {
    const bool horizontal = update_behavior(dt);
    const bool frame_changed = animator_.advance(dt);
    const bool was_hopping = hop_.has_value();
    // Hanging from the screen's top edge, the pet hops down: up would take the strip off the screen.
    const int offset = hop_offset(dt) * (placement().edge == "top" ? -1 : 1);
    if (horizontal || was_hopping) {
        move(round_even(fx_), baseline_rect().top() + offset);
        emit moved();
    }
    const bool emote_changed = emote_.advance(dt);
    if (picture_key() != painted_)
        repaint_picture();
    return horizontal || was_hopping || frame_changed || emote_changed || moving();
}

SlimeWindow::PictureKey SlimeWindow::picture_key() const {
    return {animator_.current_pixmap(facing_ < 0).cacheKey(), emote_.visible(), emote_.offset()};
}

bool SlimeWindow::moving() const {
    return vx_ != 0.0 || dragging_ || hop_.has_value();
}

int SlimeWindow::rest_steps() const {
    constexpr double dt = RESTING_INTERVAL_MS / 1000.0;
    // What the behaviour step does at rest (no drag, no sequence, a looping animation): start
    // a hurry, or put the resting animation back. Either happens on the very next step.
    const bool behaving = !dragging_ && sequence_.empty() && sheet_->anim(animator_.name()).loop;
    if (behaving && (walk_target_ || animator_.name() != sheet_->anim(base_animation()).name))
        return 1;
    int steps =
        std::min(animator_.steps_to_change(dt, MAX_REST_STEPS), emote_.steps_to_change(dt, MAX_REST_STEPS));
    if (behaving && settings_->wander) {
        // The countdown to the next decision, subtracted exactly as the steps will.
        double left = decision_time_;
        for (int i = 1; i < steps; ++i) {
            left -= dt;
            if (left <= 0.0)
                return i;
        }
    }
    return steps;
}

void SlimeWindow::retime() {
    // Nothing runs while hidden; the next show sets the rate again.
    if (!isVisible())
        return;
    arm(moving() ? 1 : rest_steps());
}

void SlimeWindow::arm(int steps) {
    planned_steps_ = steps;
    if (moving()) {
        frame_timer_.start(MOVING_INTERVAL_MS);
        return;
    }
    // Counted from the last tick, so the resting steps keep their rhythm.
    const std::int64_t due = last_tick_ms_ + std::int64_t{steps} * RESTING_INTERVAL_MS;
    const std::int64_t wait = std::clamp<std::int64_t>(due - elapsed_(), 0, std::numeric_limits<int>::max());
    frame_timer_.start(static_cast<int>(wait));
}

void SlimeWindow::catch_up() {
    // Before an outside change, the resting steps already due run with the state they
    // belonged to, as they would have with a timer that woke for each.
    if (!frame_timer_.isActive() || moving())
        return;
    const std::int64_t due = (elapsed_() - last_tick_ms_) / RESTING_INTERVAL_MS;
    const int steps = static_cast<int>(std::min<std::int64_t>(due, planned_steps_ - 1));
    for (int i = 0; i < steps; ++i) {
        last_tick_ms_ += RESTING_INTERVAL_MS;
        --planned_steps_;
        if (run_step(RESTING_INTERVAL_MS / 1000.0))
            break;
    }
}

void SlimeWindow::wake() {
    catch_up();
    retime();
}

void SlimeWindow::end_drag() {
    dragging_ = false;
    drag_cut_ = true;
    remember_anchor();
    retime();
}

bool SlimeWindow::update_behavior(double dt) {
    if (dragging_ || !sequence_.empty())
        return false;
    if (!sheet_->anim(animator_.name()).loop)
        return false;

    if (walk_target_) {
        const double delta = *walk_target_ - fx_;
        if (std::abs(delta) < ARRIVAL_TOLERANCE) {
            walk_target_.reset();
            vx_ = 0.0;
            play_base();
            return false;
        }
        facing_ = delta > 0 ? 1 : -1;
        vx_ = HURRY_SPEED * facing_;
        fx_ += vx_ * dt;
        animator_.play(walk_animation());
        return true;
    }

    if (!settings_->wander) {
        play_base();
        return false;
    }

    decision_time_ -= dt;
    if (decision_time_ <= 0.0)
        decide();

    if (vx_ == 0.0) {
        play_base();
        return false;
    }

    fx_ += vx_ * dt;
    const double left = left_limit(), right = right_limit();
    if (fx_ <= left) {
        fx_ = left;
        vx_ = std::abs(vx_);
        facing_ = 1;
    } else if (fx_ >= right) {
        fx_ = right;
        vx_ = -std::abs(vx_);
        facing_ = -1;
    }
    animator_.play("walk");
    return true;
}

void SlimeWindow::decide() {
    Random& rng = pick(rng_);
    if (vx_ != 0.0 || rng.uniform() < STAND_CHANCE) {
        vx_ = 0.0;
        decision_time_ = rng.uniform(2.5, 7.0);
        return;
    }
    facing_ = rng.uniform() < 0.5 ? -1 : 1;
    vx_ = WALK_SPEED * facing_;
    decision_time_ = rng.uniform(1.0, 3.0);
}

void SlimeWindow::walk_to(double x) {
    catch_up();
    walk_target_ = keep_within(x);
    retime();
}

void SlimeWindow::play_sequence(std::vector<Step> steps) {
    catch_up();
    sequence_.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
    vx_ = 0.0;
    walk_target_.reset();
    next_step();
}

void SlimeWindow::next_step() {
    catch_up();
    if (sequence_.empty()) {
        play_base();
        repaint_picture();
        retime();
        return;
    }
    const Step step = std::move(sequence_.front());
    sequence_.pop_front();
    animator_.play(step.name, true);
    repaint_picture();
    // Whole milliseconds, at least one; NaN or huge values stay within an int.
    double ms = std::trunc(step.seconds * 1000.0);
    if (!(ms >= 1.0))
        ms = 1.0;
    ms = std::min(ms, static_cast<double>(std::numeric_limits<int>::max()));
    schedule_(static_cast<int>(ms), [this] { next_step(); });
    retime();
}

void SlimeWindow::hop(int height, double seconds) {
    catch_up();
    hop_ = Hop{0.0, std::max(0.05, seconds), height};
    retime();
}

int SlimeWindow::hop_offset(double dt) {
    if (!hop_)
        return 0;
    hop_->elapsed += dt;
    if (hop_->elapsed >= hop_->duration) {
        hop_.reset();
        return 0;
    }
    const double t = hop_->elapsed / hop_->duration;
    return round_even(-(hop_->height * 4.0 * t * (1.0 - t)));
}

void SlimeWindow::react(std::string_view animation) {
    catch_up();
    animator_.play(animation, true);
    vx_ = 0.0;
    repaint_picture();
    retime();
}

// ---- painting and input ------------------------------------------------------------------

void SlimeWindow::paintEvent(QPaintEvent*) {
    painted_ = picture_key();
    // Every change of the hit region (frame, facing, strip, emote) comes with a repaint. One
    // whose outline only changes now (the strip shown, the emote set from outside) was clipped
    // to the old outline: it is painted once more, inside the new one.
    if (sync_shape(false))
        update();
    QPainter painter(this);
    sheet_->draw(painter, sprite_origin(), animator_.current_pixmap(facing_ < 0));
    emote_.paint(painter, sprite_area());
    if (hud_ && hud_->visible)
        hud_->paint(painter);
    painter.end();
    // The pointing hand is read from the cursor theme, with a few waits on the server: once
    // the pet is on screen, not while the window manager is taking its window.
    if (!testAttribute(Qt::WA_SetCursor))
        setCursor(Qt::PointingHandCursor);
    emit painted();
}

void SlimeWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    press_consumed_ = false;
    // A new press: whatever release went missing before, it is over.
    if (dragging_)
        end_drag();
    drag_cut_ = false;
    if (emote_.hit(p, sprite_area())) {
        press_consumed_ = true;
        emit emote_clicked(QString::fromStdString(emote_.key()));
        return;
    }
    if (hud_ && hud_->visible) {
        if (auto key = hud_->button_at(p)) {
            press_consumed_ = true;
            if (*key == "settings")
                emit settings_requested();
            else if (*key == "reminders")
                emit reminders_requested();
            else if (*key == "food")
                emit feed_requested();
            return;
        }
    }
    press_global_ = event->globalPosition().toPoint();
    // Where the window stood when the button went down, from the press itself: pos() may
    // still hold an older place while the window system's reports of earlier moves arrive.
    press_origin_ = press_global_ - p;
    dragging_ = false;
    event->accept();
}

void SlimeWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || press_consumed_)
        return;
    const QPoint delta = event->globalPosition().toPoint() - press_global_;
    if (!dragging_ && delta.manhattanLength() < DRAG_THRESHOLD)
        return;
    if (!dragging_) {
        catch_up();
        dragging_ = true;
        vx_ = 0.0;
        retime();
    }
    vx_ = 0.0;
    QPoint target = press_origin_ + delta;
    if (settings_->mode != "free")
        target = {static_cast<int>(keep_within(target.x())), baseline_rect().top()};
    move(target);
    // What was asked, not x(), which a late report of an earlier move may still hold.
    fx_ = target.x();
    emit moved();
}

void SlimeWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (press_consumed_) {
        press_consumed_ = false;
        return;
    }
    if (dragging_) {
        // Also a drag that late moves took up again after the button check had ended it.
        dragging_ = false;
        drag_cut_ = false;
        remember_anchor();
    } else if (drag_cut_) {
        // The release of a drag that was already ended.
        drag_cut_ = false;
        return;
    } else {
        emit petted();
    }
    retime();
}

void SlimeWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit reminders_requested();
}

QMenu* SlimeWindow::build_context_menu() {
    if (menu_factory)
        return menu_factory(*this);
    if (!fallback_menu_) {
        fallback_menu_ = new QMenu(this);
        connect(fallback_menu_->addAction(QStringLiteral("Salir")), &QAction::triggered, this,
                &SlimeWindow::quit_requested);
    }
    return fallback_menu_;
}

void SlimeWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = build_context_menu();
    if (!menu)
        return;
    const bool owned = menu != fallback_menu_;
    menu_ = menu;
    menu->exec(event->globalPos());
    if (menu_ == menu)
        menu_ = nullptr;
    if (owned)
        menu->deleteLater();
}

void SlimeWindow::remember_anchor() {
    const Rect band = placement().walk_rect;
    const int span = std::max(1, band.width - width());
    settings_->anchor_x = static_cast<double>(round_even(fx_) - band.left) / span;
    try {
        settings_->save();
    } catch (...) {
        // The file stays as it was; the next save tries again.
    }
}

} // namespace wobblet
