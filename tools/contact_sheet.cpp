// Renders every animation of the shipped artwork onto dark and light panels, to look at:
// contact_sheet [ASSETS_DIR] [OUTPUT_PNG] (defaults: ./assets, ./contact-sheet.png).

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "ui/sprite.h"

namespace fs = std::filesystem;
using namespace wobblet;

namespace {

// Loads the slime sheet at two scales and in several tints, computes the size of one big image
// from those sheets, then paints it from top to bottom and saves it. A running y coordinate
// carries the layout: each block draws at y and then adds its own height. Those heights are also
// summed beforehand to size the image, so a block that changes height must be changed in both
// places. draw_panel handles the animation tables, while main paints the tint, aura and icon
// strips directly. Errors thrown on the way end in one message and exit code 1.
const QColor DARK(0x20, 0x22, 0x2a);
const QColor LIGHT(0xf0, 0xf0, 0xf0);
constexpr int LABEL_W = 90;
constexpr int GAP = 6;

struct Canvas {
    QImage image;
    QPainter painter;
    int y = 0;
};

// The extra row beyond the animation count is for the left-facing walk, and the 24 pixels are the
// title strip. With 9 animations and cells 72 high this gives 10 * 78 + 24 = 804.
int panel_height(const SpriteSheet& sheet) {
    return static_cast<int>(sheet.animations().size() + 1) * (sheet.size().height() + GAP) + 24;
}

// One panel: every animation in a row (walk also facing left), on a background colour.
void draw_panel(QPainter& p, int x, int y, int w, const SpriteSheet& sheet, const QColor& bg,
                const QString& title) {
    const int h = panel_height(sheet);
    p.fillRect(x, y, w, h, bg);
    // DARK has a lightness of 37 and gets white text; LIGHT has 240 and gets black.
    const QColor ink = bg.lightness() > 128 ? Qt::black : Qt::white;
    p.setPen(ink);
    p.drawText(x + 6, y + 16, title);
    int row_y = y + 24;
    const auto row = [&](const AnimDef& def, bool flipped, const QString& label) {
        p.setPen(ink);
        p.drawText(x + 6, row_y + sheet.size().height() / 2, label);
        int fx = x + LABEL_W;
        // Takes the larger of the declared and the loaded frame count, so a mismatch between the
        // two shows up as a longer row instead of being cut off.
        const int n = std::max(def.frames, static_cast<int>(sheet.frames(def.name, flipped).size()));
        for (int i = 0; i < n; ++i) {
            p.drawPixmap(fx, row_y, sheet.pixmap(def.name, i, flipped));
            fx += sheet.size().width() + 2;
        }
        row_y += sheet.size().height() + GAP;
    };
    for (const AnimDef& def : sheet.animations()) {
        QString label = QString::fromStdString(def.name);
        // An animation listed as missing gets its substitute in the label: the pair (walk_sad,
        // walk) yields "walk_sad <walk".
        for (const auto& [name, from] : sheet.missing())
            if (name == def.name)
                label += QString::fromStdString(" <" + from);
        row(def, false, label);
        if (def.name == "walk")
            row(def, true, "walk (left)");
    }
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QGuiApplication is constructed, so the default has to be
    // in the environment before that. A value set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path assets = argc > 1 ? fs::path(argv[1]) : fs::path("assets");
    const fs::path output = argc > 2 ? fs::path(argv[2]) : fs::path("contact-sheet.png");
    try {
        const fs::path png = assets / "slime.png", meta = assets / "slime.json";
        const SpriteSheet s2(png, meta, 2), s4(png, meta, 4);
        const char* tint_names[] = {"", "#7FB6FF", "#FF9FC5", "#FFD98A", "#C69CFF"};
        std::vector<SpriteSheet> tinted;
        for (const char* t : tint_names)
            tinted.emplace_back(png, meta, 2, t);
        // The aura at its own size (scale 1): 72 x 108 cells in one row.
        const QImage fx((assets / "fx" / "levelup.png").string().c_str());
        const QSize fx_cell(72, 108);

        // Room for the label column, 12 frames with their 2-pixel gaps, and a margin. A cell 72
        // wide gives 90 + 12 * 74 + 10 = 988; an animation of more than 12 frames needs a larger
        // factor here.
        const int w2 = LABEL_W + 12 * (s2.size().width() + 2) + 10;
        const int w4 = LABEL_W + 12 * (s4.size().width() + 2) + 10;
        const int fx_h = fx_cell.height() + 40;
        const int tint_h = 2 * (s2.size().height() + 10) + 30;
        const int width = std::max(2 * w2, w4);
        // The scale 2 panels stand side by side and count once, the scale 4 panels are stacked and
        // count twice. The final 120 holds the two icon strips of 60.
        const int height = panel_height(s2) + 2 * panel_height(s4) + tint_h + 2 * fx_h + 120;

        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x80, 0x80, 0x80));
        QPainter p(&image);
        int y = 0;
        draw_panel(p, 0, y, w2, s2, DARK, "scale 2, dark");
        draw_panel(p, w2, y, w2, s2, LIGHT, "scale 2, light");
        y += panel_height(s2);
        draw_panel(p, 0, y, w4, s4, DARK, "scale 4, dark");
        y += panel_height(s4);
        draw_panel(p, 0, y, w4, s4, LIGHT, "scale 4, light");
        y += panel_height(s4);

        // Tints: idle, happy and walk on both backgrounds.
        for (int b = 0; b < 2; ++b) {
            const QColor bg = b == 0 ? DARK : LIGHT;
            p.fillRect(0, y, width, s2.size().height() + 10, bg);
            int x = 6;
            for (const SpriteSheet& s : tinted) {
                for (const char* name : {"idle", "happy", "sad", "sleep"}) {
                    p.drawPixmap(x, y + 5, s.pixmap(name, 1));
                    x += s.size().width() + 2;
                }
                x += 16;
            }
            y += s2.size().height() + 10;
        }
        y += 30;

        // The level-up aura over the pet, at scale 1 on both backgrounds, and the icons.
        for (int b = 0; b < 2; ++b) {
            const QColor bg = b == 0 ? DARK : LIGHT;
            p.fillRect(0, y, width, fx_h, bg);
            const SpriteSheet& pet1 = tinted[0];
            int x = 6;
            // A picture that failed to load has width 0, so the loop runs zero times and the strip
            // stays empty.
            for (int i = 0; i < fx.width() / fx_cell.width(); ++i) {
                const QImage frame = fx.copy(i * fx_cell.width(), 0, fx_cell.width(), fx_cell.height());
                // The pet at scale 1 (36 x 36) with its feet on the aura's floor line (row 100).
                p.drawPixmap(x + 18, y + 20 + 100 - 36, pet1.pixmap("idle", 0).scaled(36, 36));
                // Drawn after the pet so that the translucent rays blend over it.
                p.drawImage(x, y + 20, frame);
                x += frame.width() + 4;
            }
            y += fx_h;
        }
        const char* icons[] = {"food",         "clock",       "gear",        "emote_sick", "emote_sleepy",
                               "emote_hungry", "emote_bored", "emote_tasks", "emote_happy"};
        for (int b = 0; b < 2; ++b) {
            const QColor bg = b == 0 ? DARK : LIGHT;
            p.fillRect(0, y, width, 60, bg);
            int x = 6;
            for (const char* name : icons) {
                const QImage icon((assets / "icons" / (std::string(name) + ".png")).string().c_str());
                p.drawImage(x, y + 22, icon);
                // The same icon again at 48 x 48, three times the size of a 16-pixel icon, beside
                // the unscaled one.
                p.drawImage(QRect(x + 20, y + 4, 48, 48), icon);
                x += 80;
            }
            y += 60;
        }
        // Painting has to be finished before the image is saved; the painter itself lives until
        // the end of the block.
        p.end();
        if (!image.save(QString::fromStdString(output.string())))
            throw std::runtime_error("cannot write " + output.string());
        std::cout << output.string() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "contact_sheet: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
