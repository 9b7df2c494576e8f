#pragma once
// The bobbing icon at the top-right of the sprite's cell that shows the pet's most
// pressing need. The pet window advances, paints and hit-tests it.

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRegion>

#include "core/files/data_folder.h"

class QPainter;

namespace wobblet {

class Emote {
public:
    static constexpr int SIZE = 16;
    static constexpr double BOB_PX = 2.0;
    static constexpr double BOB_SPEED = 2.2;
    // Most serious first.
    static constexpr std::array<std::string_view, 6> PRIORITY{"sick",  "sleepy", "hungry",
                                                              "bored", "tasks",  "happy"};

    // Icons are "emote_{key}.png" in icons_dir. Each file is read when its key is first asked
    // for (few are ever shown, and none before the pet's window is up) and decoded when first
    // drawn. A missing file, or one that is not a PNG, gives that key no icon; one that starts
    // as a PNG but cannot be decoded draws nothing, and from then on counts as hidden.
    explicit Emote(std::filesystem::path icons_dir = assets_dir() / "icons");

    // Shows `key` (a key without an icon, or "", shows nothing); true when what is shown changed.
    bool set(const std::string& key);
    // A key is shown, and its icon was not found undecodable when first drawn.
    bool visible() const;
    const std::string& key() const { return key_; }
    bool has_icon(const std::string& key) const { return file(key) != nullptr; }

    // Moves the bobbing by dt seconds; true only when the whole-pixel offset changed.
    bool advance(double dt);
    // How many calls of advance(dt) from now until the first that returns true, counting
    // that one; `limit` when none of the first limit - 1 would (always, while hidden).
    int steps_to_change(double dt, int limit) const;
    double phase() const { return phase_; }
    int offset() const { return offset_; }

    // The icon's square for the sprite area `area` (window coordinates).
    QRect rect(const QRect& area) const;
    bool hit(QPoint point, const QRect& area) const { return visible() && rect(area).contains(point); }
    void paint(QPainter& painter, const QRect& area) const;
    // The shown icon's solid pixels in window coordinates (empty while hidden): the window's
    // visible outline where no compositor blends translucent windows.
    QRegion shape(const QRect& area) const;

private:
    static double next_phase(double phase, double dt);
    static int offset_at(double phase);

    struct Icon {
        QPixmap pixmap;
        QRegion solid; // in icon coordinates
    };
    // key's PNG file, read on the first call; null when it has none.
    const std::string* file(std::string_view key) const;
    // key's icon, decoded on the first call; null when it has none.
    const Icon* icon(std::string_view key) const;

    std::filesystem::path icons_dir_;
    // Keys asked for so far: their files, then the icons drawn.
    mutable std::map<std::string, std::optional<std::string>, std::less<>> files_;
    mutable std::map<std::string, std::optional<Icon>, std::less<>> icons_;
    std::string key_;
    double phase_ = 0.0;
    int offset_ = 0;
};

} // namespace wobblet
