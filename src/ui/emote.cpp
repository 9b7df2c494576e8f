#include "ui/emote.h"

#include <cmath>
#include <numbers>

#include <QBitmap>
#include <QImage>
#include <QPainter>

namespace wobblet {

Emote::Emote(const std::filesystem::path& icons_dir) {
    for (std::string_view key : PRIORITY) {
        const auto path = icons_dir / ("emote_" + std::string(key) + ".png");
        QImage image;
        if (!image.load(QString::fromStdU16String(path.u16string())) || image.isNull())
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

bool Emote::advance(double dt) {
    if (!visible())
        return false;
    // Wrapped so that a pet running for weeks keeps a precise sine.
    phase_ = std::fmod(phase_ + dt * BOB_SPEED, 2.0 * std::numbers::pi);
    const int next = static_cast<int>(std::nearbyint(std::sin(phase_) * BOB_PX));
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
