#include "ui/emote.h"

#include <cmath>
#include <numbers>

#include <QBitmap>
#include <QImage>
#include <QPainter>

#include "ui/sprite.h"

namespace wobblet {

Emote::Emote(const std::filesystem::path& icons_dir) {
    for (std::string_view key : PRIORITY) {
        const auto path = icons_dir / ("emote_" + std::string(key) + ".png");
        const QImage image = read_png(path);
        if (image.isNull())
            continue;
        const QImage alpha = image.createAlphaMask(Qt::ThresholdAlphaDither);
        QRegion solid = alpha.isNull() ? QRegion(image.rect()) : QRegion(QBitmap::fromImage(alpha));
        icons_.emplace(std::string(key), Icon{QPixmap::fromImage(image), std::move(solid)});
    }
}

bool Emote::set(const std::string& key) {
    const std::string shown = has_icon(key) ? key : std::string();
    if (shown == key_)
        return false;
    key_ = shown;
    phase_ = 0.0;
    offset_ = 0;
    return true;
}

double Emote::next_phase(double phase, double dt) {
    // Wrapped so that a pet running for weeks keeps a precise sine.
    return std::fmod(phase + dt * BOB_SPEED, 2.0 * std::numbers::pi);
}

int Emote::offset_at(double phase) {
    return static_cast<int>(std::nearbyint(std::sin(phase) * BOB_PX));
}

int Emote::steps_to_change(double dt, int limit) const {
    if (!visible())
        return limit;
    double phase = phase_;
    for (int i = 1; i < limit; ++i) {
        phase = next_phase(phase, dt);
        if (offset_at(phase) != offset_)
            return i;
    }
    return limit;
}

bool Emote::advance(double dt) {
    if (!visible())
        return false;
    phase_ = next_phase(phase_, dt);
    const int next = offset_at(phase_);
    if (next == offset_)
        return false;
    offset_ = next;
    return true;
}

QRect Emote::rect(const QRect& area) const {
    return {area.right() - SIZE + 2, area.top() + offset_, SIZE, SIZE};
}

void Emote::paint(QPainter& painter, const QRect& area) const {
    if (!visible())
        return;
    auto it = icons_.find(key_);
    if (it != icons_.end())
        painter.drawPixmap(rect(area).topLeft(), it->second.pixmap);
}

QRegion Emote::shape(const QRect& area) const {
    auto it = icons_.find(key_);
    if (it == icons_.end())
        return {};
    return it->second.solid.translated(rect(area).topLeft());
}

} // namespace wobblet
