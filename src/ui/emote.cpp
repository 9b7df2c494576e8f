#include "ui/emote.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QBitmap>
#include <QImage>
#include <QPainter>

#include "core/files/json_file.h"
#include "ui/sprite.h"

namespace wobblet {

Emote::Emote(std::filesystem::path icons_dir) : icons_dir_(std::move(icons_dir)) {}

const std::string* Emote::file(std::string_view key) const {
    // Unlisted keys, "" included, stop here and reach neither the disk nor the cache.
    if (std::find(PRIORITY.begin(), PRIORITY.end(), key) == PRIORITY.end())
        return nullptr;
    auto it = files_.find(key);
    if (it == files_.end()) {
        auto bytes = read_all(icons_dir_ / ("emote_" + std::string(key) + ".png"));
        if (bytes && !png_signed(std::string_view(*bytes)))
            bytes.reset();
        // A failed read is stored as an empty entry, so it is not tried again.
        it = files_.emplace(std::string(key), std::move(bytes)).first;
    }
    return it->second ? &*it->second : nullptr;
}

const Emote::Icon* Emote::icon(std::string_view key) const {
    auto it = icons_.find(key);
    if (it == icons_.end()) {
        std::optional<Icon> icon;
        if (const std::string* png = file(key)) {
            const QImage image = decode_png(*png);
            if (!image.isNull()) {
                const QImage alpha = image.createAlphaMask(Qt::ThresholdAlphaDither);
                QRegion solid = alpha.isNull() ? QRegion(image.rect()) : QRegion(QBitmap::fromImage(alpha));
                icon = Icon{QPixmap::fromImage(image), std::move(solid)};
            }
        }
        it = icons_.emplace(std::string(key), std::move(icon)).first;
    }
    return it->second ? &*it->second : nullptr;
}

bool Emote::visible() const {
    if (key_.empty())
        return false;
    const auto it = icons_.find(key_);
    return it == icons_.end() || it->second.has_value();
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

// Replays advance() on a copy of the phase. From phase 0 with dt 0.016 each step adds 0.0352: the
// seventh gives 0.49 pixels, still offset 0, the eighth 0.56, rounded to 1, so the result is 8 if
// limit is larger.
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
    // right() is the last column inside the area, so the icon overhangs by one pixel: columns 0 to
    // 63 put it at 49 to 64.
    return {area.right() - SIZE + 2, area.top() + offset_, SIZE, SIZE};
}

void Emote::paint(QPainter& painter, const QRect& area) const {
    if (!visible())
        return;
    if (const Icon* shown = icon(key_))
        painter.drawPixmap(rect(area).topLeft(), shown->pixmap);
}

QRegion Emote::shape(const QRect& area) const {
    const Icon* shown = icon(key_);
    return shown ? shown->solid.translated(rect(area).topLeft()) : QRegion();
}

} // namespace wobblet
