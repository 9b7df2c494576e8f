// Draws every picture and synthesises every sound of the program, and writes them into an
// assets folder: make_assets [ASSETS_DIR] (default: ./assets).
//
// Everything is computed from fixed numbers, so rerunning reproduces the files byte for byte.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Generates the slime sheet, the level-up aura, the icons and the sounds from constants and
// formulas, with no input files. Pictures go through Cell, which clips drawing to one cell of a
// larger image, and leave through save_png; sounds are lists of Voice that render mixes, finish
// normalises and write_wav stores. Animation data is built first as Pose lists, then drawn frame
// by frame while the matching JSON table is filled, so sheet and table agree. Failures are thrown
// as exceptions and caught in main, which also fixes the order in which the folders are made.
constexpr double PI = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Palette. Light body colours so that the multiplying tints (blue, pink, gold, purple) read.

struct Palette {
    // GREEN and SICK are initialised by position, so reordering these members would silently swap
    // colours.
    QRgb outline, shade, body, light, highlight;
};

// Forces full alpha. The drawing code takes alpha 0 as "nothing here", so a bare 0xRRGGBB value
// would count as an empty pixel.
constexpr QRgb rgb(unsigned v) {
    return 0xff000000u | v;
}

// A pale mint jelly: the tints multiply every channel, so a saturated green would turn pink
// grey and gold green.
const Palette GREEN{rgb(0x1B4332), rgb(0x74BF95), rgb(0xBDEDCD), rgb(0xDDF7E6), rgb(0xF7FFF9)};
const Palette SICK{rgb(0x33401F), rgb(0x9AAE66), rgb(0xD8E0A0), rgb(0xEBF1C9), rgb(0xFAFCEE)};
const QRgb EYE = rgb(0x081C15);
const QRgb WHITE = rgb(0xFFFFFF);
const QRgb BLUSH = rgb(0xF4978E);
const QRgb MOUTH = rgb(0x9D0208);
const QRgb TONGUE = rgb(0xE5383B);
const QRgb TEAR = rgb(0x1FA4D6);
const QRgb TEAR_LIGHT = rgb(0xCAF0F8);

// ---------------------------------------------------------------------------------------------
// Pixel helpers over one cell of a sheet.

struct Cell {
    // Borrowed, not owned: the image has to outlive the Cell. The methods can be const because
    // they change the image and not the Cell.
    QImage* image;
    // Origin of the cell within the image and its size, in pixels. The methods take coordinates
    // relative to that origin.
    int ox, oy, w, h;

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    // Pixels outside the cell are dropped, so a shape that sticks out cannot spill into the
    // neighbouring frame of the sheet.
    void set(int x, int y, QRgb c) const {
        if (inside(x, y))
            image->setPixel(ox + x, oy + y, c);
    }
    // Outside the cell reads as transparent, which lets callers probe neighbours at the border
    // without their own range check.
    QRgb get(int x, int y) const { return inside(x, y) ? image->pixel(ox + x, oy + y) : 0u; }
    bool opaque(int x, int y) const { return qAlpha(get(x, y)) != 0; }
};

// Gives every drawn shape a 1-pixel outline on its transparent side (4-neighbours).
void outline_around(const Cell& cell, QRgb colour, int x0, int y0, int x1, int y1) {
    // Edge pixels are collected first and painted afterwards. Painting during the scan would make
    // each new outline pixel count as drawn, and the line would creep on across the box. The box
    // bounds are inclusive.
    std::vector<std::pair<int, int>> edge;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (!cell.opaque(x, y) && (cell.opaque(x - 1, y) || cell.opaque(x + 1, y) ||
                                       cell.opaque(x, y - 1) || cell.opaque(x, y + 1)))
                edge.emplace_back(x, y);
    for (auto [x, y] : edge)
        cell.set(x, y, colour);
}

// ---------------------------------------------------------------------------------------------
// The slime.

enum class Eyes { Open, Blink, Closed, Happy, Cross, Sad, Down };
// Mouth shapes, drawn around the row five below the top of the eyes.
enum class Mouth { Smile, Open, Wide, Grin, Frown, Wavy, Small, Chomp, None };

// Everything that varies between two frames of the slime. The defaults are the resting pose, so an
// animation sets just the fields in which it differs.
struct Pose {
    int w = 28;      // body width
    int h = 22;      // body height
    int lift = 0;    // rows above the floor
    int dx = 0;      // body shift (wobble)
    int face_dx = 0; // face shift (facing right when positive)
    Eyes eyes = Eyes::Open;
    Mouth mouth = Mouth::Smile;
    bool blush = true;
    bool sick = false;
    int tear = -1;  // tear position down the cheek, -1 for none
    int sweat = -1; // sweat drop position, -1 for none
    int zzz = -1;   // rising "z" step, -1 for none
};

// The silhouette as a bitmap, worked out before any colour so that shading can ask whether a
// neighbour belongs to the body.
struct Body {
    // Indexed by row first, then column.
    bool in[36][36] = {};
    // First and last row of the body, both inclusive.
    int top = 0, bottom = 0;
    // Lies on the border between columns 17 and 18, so an even width comes out symmetric.
    double cx = 18.0;
};

// Fills the silhouette row by row from a half width. Rows are not range-checked when written, so
// lift must not be negative and h + lift must not exceed 36. The default pose gives bottom 35 and
// top 14; the highest walk frame (h 24, lift 3) gives bottom 32 and top 9.
Body body_shape(const Pose& p) {
    Body b;
    b.cx = 18.0 + p.dx;
    b.bottom = 35 - p.lift;
    b.top = b.bottom - p.h + 1;
    for (int y = b.top; y <= b.bottom; ++y) {
        // v: 0 at the floor, 1 at the top. Straight jelly sides, then a full dome.
        const double v = (b.bottom + 1 - (y + 0.5)) / p.h;
        // Below this share of the height the sides are vertical. Above it the half width follows a
        // superellipse that starts at factor 1, so the dome joins the sides without a step.
        const double v0 = 0.32;
        double f = 1.0;
        if (v > v0) {
            const double t = (v - v0) / (1.0 - v0);
            f = std::pow(1.0 - std::pow(t, 2.2), 1.0 / 2.2);
        }
        // With w 28 and h 22 the top row has v = 0.977 and f about 0.30, so hw is about 4.2 and 8
        // pixels are set. The bottom row has hw = 14 - 1.5 = 12.5 and gets 24 pixels instead of
        // 28.
        double hw = p.w / 2.0 * f;
        if (y == b.bottom)
            hw -= 1.5; // rounded foot
        else if (y == b.bottom - 1)
            hw -= 0.4;
        for (int x = 0; x < 36; ++x)
            if (std::fabs(x + 0.5 - b.cx) < hw)
                b.in[y][x] = true;
    }
    return b;
}

// Bars and diagonal overlap at the corners, which does no harm as they share one colour. The
// outline box is one pixel larger than the glyph on each side, since the line lies outside it.
void draw_z(const Cell& cell, int x, int y, int size, QRgb fill, QRgb line) {
    // A "z" of size x size: top bar, diagonal, bottom bar.
    for (int i = 0; i < size; ++i) {
        cell.set(x + i, y, fill);
        cell.set(x + i, y + size - 1, fill);
        cell.set(x + size - 1 - i, y + i, fill);
    }
    outline_around(cell, line, x - 1, y - 1, x + size, y + size);
}

// Paints back to front: body, highlight, blush, eyes, mouth, then tear, sweat drop and "z". Later
// steps overwrite earlier ones, so moving a step changes what stays visible. The cell should be
// transparent on entry, because pixels outside the shapes are left as they are.
void draw_slime(QImage& sheet, int col, int row, const Pose& p) {
    const Cell cell{&sheet, col * 36, row * 36, 36, 36};
    const Palette& pal = p.sick ? SICK : GREEN;
    const Body b = body_shape(p);
    // Includes the range check, so probing past the grid counts as outside the body. That is what
    // gives a slime standing on row 35 its bottom outline.
    const auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < 36 && y < 36 && b.in[y][x]; };

    // Integer division: with h 22 and bottom 35 this is 35 - 7 = 28, so the side shading starts at
    // row 29.
    const int lower = b.bottom - p.h / 3;
    for (int y = b.top; y <= b.bottom; ++y) {
        for (int x = 0; x < 36; ++x) {
            if (!in(x, y))
                continue;
            QRgb c = pal.body;
            // The outline replaces the outermost body pixels instead of being added around them,
            // so the width and height of a pose include it.
            const bool edge = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
            // The order of the tests decides: outline beats shade and shade beats light. With the
            // bottom at row 35, the test four rows down shades rows 32 to 34, while row 35 is
            // already outline.
            if (edge)
                c = pal.outline;
            else if (!in(x, y + 4) || (y > lower && (!in(x + 4, y) || !in(x - 2, y))) ||
                     (y > b.top + p.h / 3 && !in(x + 3, y)))
                c = pal.shade; // a crescent along the floor and the side away from the light
            else if ((!in(x - 1, y - 1) || !in(x - 2, y)) && y < b.top + p.h / 2)
                c = pal.light; // the rim toward the light (top left)
            cell.set(x, y, c);
        }
    }

    // Highlight blob and glint near the top left of the dome.
    {
        // Tied to the body width and top, so the highlight follows squash and stretch. For w 28
        // and cx 18 it is floor(9.6) = 9.
        const int hx = static_cast<int>(std::floor(b.cx - p.w * 0.30));
        // The tests below also look at the row above, which keeps the highlight off the outline
        // where the dome is narrow.
        const int hy = b.top + 3;
        for (int i = 0; i < 4; ++i)
            if (in(hx + i, hy) && in(hx + i, hy - 1))
                cell.set(hx + i, hy, pal.highlight);
        for (int i = 0; i < 2; ++i)
            if (in(hx + i, hy + 1))
                cell.set(hx + i, hy + 1, pal.highlight);
        if (in(hx + 5, hy - 1) && in(hx + 5, hy - 2))
            cell.set(hx + 5, hy - 1, WHITE);
    }

    // Face, centred between columns fc - 1 and fc.
    const int fc = 18 + p.dx + p.face_dx;
    // Measured from the top of the body, so the face sinks and rises with it. With top 14 and h
    // 22, 8.8 rounds to 9 and the eyes start at row 23, the mouth row being 28.
    const int ey = b.top + static_cast<int>(std::lround(p.h * 0.40));
    const int my = ey + 5;
    // Draws at offset o right of the centre and its mirror left of it.
    const auto sym = [&](int o, int y, QRgb c) {
        // The two centre columns are offset 0, so a mark at offset o on both sides leaves 2 * o
        // columns between. With fc 18, offset 3 hits columns 21 and 14.
        cell.set(fc + o, y, c);
        cell.set(fc - 1 - o, y, c);
    };
    // Deliberately not mirrored: both columns are the left one of their eye, matching the light
    // from the top left. The left eye covers fc - 5 and fc - 4, the right one fc + 3 and fc + 4.
    const auto eye_glint = [&](int y) {
        cell.set(fc - 5, y, WHITE);
        cell.set(fc + 3, y, WHITE);
    };

    if (p.blush) {
        sym(5, ey + 4, BLUSH);
        sym(6, ey + 4, BLUSH);
    }

    switch (p.eyes) {
    case Eyes::Open:
    case Eyes::Sad:
    case Eyes::Down:
        for (int y = 0; y < 4; ++y)
            for (int o = 3; o <= 4; ++o)
                sym(o, ey + y, EYE);
        // Has to follow the eye pixels, which would otherwise cover it. Looking down is expressed
        // by nothing but the glint moving one row lower.
        eye_glint(p.eyes == Eyes::Down ? ey + 1 : ey);
        // The brow is one row higher at its inner end than at the outer two pixels, which gives
        // the worried slant.
        if (p.eyes == Eyes::Sad) {
            sym(3, ey - 3, EYE);
            sym(4, ey - 2, EYE);
            sym(5, ey - 2, EYE);
        }
        break;
    case Eyes::Blink:
        for (int o = 2; o <= 5; ++o)
            sym(o, ey + 3, EYE);
        break;
    case Eyes::Closed:
        sym(2, ey + 2, EYE);
        sym(3, ey + 3, EYE);
        sym(4, ey + 3, EYE);
        sym(5, ey + 2, EYE);
        break;
    case Eyes::Happy:
        sym(2, ey + 3, EYE);
        sym(3, ey + 2, EYE);
        sym(4, ey + 2, EYE);
        sym(5, ey + 3, EYE);
        break;
    case Eyes::Cross:
        // Two diagonals crossing in a 3 x 3 square: offsets 2 and 4 in the first row, 3 twice in
        // the middle, 4 and 2 in the last.
        for (int i = 0; i < 3; ++i) {
            sym(2 + i, ey + 1 + i, EYE);
            sym(4 - i, ey + 1 + i, EYE);
        }
        break;
    }

    switch (p.mouth) {
    case Mouth::Smile:
        // The corners sit one row above the middle. Frown uses the same two offsets with the rows
        // exchanged.
        sym(0, my, EYE);
        sym(1, my - 1, EYE);
        break;
    case Mouth::Small:
        sym(0, my, EYE);
        break;
    case Mouth::Frown:
        sym(0, my - 1, EYE);
        sym(1, my, EYE);
        break;
    case Mouth::Open:
        sym(0, my - 1, EYE);
        sym(1, my, EYE);
        sym(0, my, MOUTH);
        sym(0, my + 1, EYE);
        break;
    case Mouth::Wide:
        // The lips are above and below, with two rows of mouth between them. The tongue takes the
        // two middle pixels of the lower row, and offset 2 closes the sides.
        for (int o = 0; o <= 1; ++o) {
            sym(o, my - 1, EYE);
            sym(o, my + 2, EYE);
            sym(o, my, MOUTH);
            sym(o, my + 1, o == 0 ? TONGUE : MOUTH);
        }
        sym(2, my, EYE);
        sym(2, my + 1, EYE);
        break;
    case Mouth::Grin:
        for (int o = 0; o <= 2; ++o)
            sym(o, my - 1, EYE);
        sym(0, my, MOUTH);
        sym(1, my, MOUTH);
        sym(2, my, EYE);
        sym(0, my + 1, TONGUE);
        sym(1, my + 1, EYE);
        sym(0, my + 2, EYE);
        break;
    case Mouth::Wavy:
        // Set pixel by pixel because the zigzag is not symmetric; sym would turn it into a
        // mirrored shape.
        cell.set(fc - 2, my, EYE);
        cell.set(fc - 1, my - 1, EYE);
        cell.set(fc, my, EYE);
        cell.set(fc + 1, my - 1, EYE);
        break;
    case Mouth::Chomp:
        for (int o = 0; o <= 1; ++o)
            sym(o, my, EYE);
        sym(2, my - 1, EYE);
        break;
    case Mouth::None:
        break;
    }

    if (p.tear >= 0) {
        // Runs down the left cheek, below the outer corner of the eye.
        const int tx = fc - 5;
        // Counted from the eye, so the tear moves with the face as well as with its own step. Over
        // the sad frames it starts at rows 28, 29, 31 and 31, as the squashed third frame lowers
        // the face by one.
        const int ty = ey + 4 + p.tear;
        cell.set(tx, ty, TEAR_LIGHT);
        cell.set(tx, ty + 1, TEAR);
        cell.set(tx, ty + 2, TEAR);
    }

    if (p.sweat >= 0) {
        // A drop beside the head, sliding down a little.
        const int sx = static_cast<int>(b.cx) + p.w / 2 - 3;
        const int sy = b.top + 3 + p.sweat;
        const Cell& c = cell;
        c.set(sx + 1, sy, TEAR);
        c.set(sx, sy + 1, TEAR_LIGHT);
        c.set(sx + 1, sy + 1, TEAR);
        c.set(sx + 2, sy + 1, TEAR);
        c.set(sx, sy + 2, TEAR);
        c.set(sx + 1, sy + 2, TEAR);
        c.set(sx + 2, sy + 2, TEAR);
        // Outline only on the transparent side, so the drop reads over the body too.
        const QRgb line = pal.outline;
        // The ten neighbours of the drop are listed by hand. Over the body a pixel is replaced if
        // it has one of the four fill colours, so the face and the existing outline keep theirs.
        for (auto [x, y] : std::vector<std::pair<int, int>>{{sx + 1, sy - 1},
                                                            {sx, sy},
                                                            {sx + 2, sy},
                                                            {sx - 1, sy + 1},
                                                            {sx + 3, sy + 1},
                                                            {sx - 1, sy + 2},
                                                            {sx + 3, sy + 2},
                                                            {sx, sy + 3},
                                                            {sx + 1, sy + 3},
                                                            {sx + 2, sy + 3}})
            if (!c.opaque(x, y) || c.get(x, y) == pal.body || c.get(x, y) == pal.light ||
                c.get(x, y) == pal.shade || c.get(x, y) == pal.highlight)
                c.set(x, y, line);
    }

    if (p.zzz >= 0) {
        // A small "z" rising from the top left of the head and shrinking as it goes.
        static const int xs[] = {6, 5, 4, 3};
        // The three tables are read with the same index: the glyph moves one column left and three
        // rows up per step.
        static const int ys[] = {11, 8, 5, 2};
        static const int sizes[] = {4, 5, 5, 4};
        // Keeps a step beyond 3 inside the four-entry tables; the glyph then stays at its last
        // position.
        const int i = std::clamp(p.zzz, 0, 3);
        draw_z(cell, xs[i], ys[i], sizes[i], WHITE, pal.outline);
        // From step 2 on, a second glyph trails two steps behind. At step 2 it is drawn at column
        // 7, row 13, a little right of and below where the first one began.
        if (i >= 2)
            draw_z(cell, xs[i - 2] + 1, ys[i - 2] + 2, 4, WHITE, pal.outline);
    }
}

// One row of the sheet. The position in the list that slime_animations returns becomes the row
// number.
struct AnimPlan {
    const char* name;
    double fps;
    bool loop;
    std::vector<Pose> frames;
};

// The order matters: make_slime numbers the rows by it, and make_app_icon takes the first frame of
// the first entry, so idle has to stay in front. Poses trade height for width to look like a soft
// body of constant volume, for example 22 x 28 against 21 x 30.
std::vector<AnimPlan> slime_animations() {
    std::vector<AnimPlan> anims;

    // idle: two slow breaths and one blink over two seconds.
    {
        AnimPlan a{"idle", 6, true, {}};
        // 12 frames at 6 per second last two seconds. Frames 3 to 5 and 9 to 11 are the low, wide
        // half of the breath, and the blink falls into the second of these at frame 10.
        for (int i = 0; i < 12; ++i) {
            Pose p;
            const bool in_breath = (i % 6) >= 3;
            p.h = in_breath ? 21 : 22;
            p.w = in_breath ? 30 : 28;
            if (i == 10)
                p.eyes = Eyes::Blink;
            a.frames.push_back(p);
        }
        anims.push_back(a);
    }
    // sleep: flatter, eyes closed, a "z" rising at the top left.
    {
        AnimPlan a{"sleep", 3, true, {}};
        // The frame number doubles as the step of the rising "z", so it climbs once per loop of
        // four frames.
        for (int i = 0; i < 4; ++i) {
            Pose p;
            p.h = (i == 1 || i == 2) ? 19 : 20;
            p.w = (i == 1 || i == 2) ? 32 : 30;
            p.eyes = Eyes::Closed;
            p.mouth = Mouth::Small;
            p.zzz = i;
            a.frames.push_back(p);
        }
        anims.push_back(a);
    }
    // sick: pale, crossed eyes, wobbling, a sweat drop.
    {
        AnimPlan a{"sick", 5, true, {}};
        const int wobble[] = {0, -1, 0, 1};
        for (int i = 0; i < 4; ++i) {
            Pose p;
            p.sick = true;
            p.h = 21;
            p.w = 28;
            p.dx = wobble[i];
            p.eyes = Eyes::Cross;
            p.mouth = Mouth::Wavy;
            p.blush = false;
            // Integer division holds the drop for two frames: steps 0, 0, 1, 1.
            p.sweat = i / 2;
            a.frames.push_back(p);
        }
        anims.push_back(a);
    }
    // sad: droopy, brows down, a tear running down one cheek.
    {
        AnimPlan a{"sad", 4, true, {}};
        for (int i = 0; i < 4; ++i) {
            Pose p;
            p.h = i == 2 ? 19 : 20;
            p.w = i == 2 ? 32 : 30;
            p.eyes = Eyes::Sad;
            p.mouth = Mouth::Frown;
            p.blush = false;
            p.tear = i;
            a.frames.push_back(p);
        }
        anims.push_back(a);
    }
    // walk: a hop cycle facing right: squash, stretch up, fall, land.
    {
        AnimPlan a{"walk", 10, true, {}};
        // The three tables are parallel, one column per frame. Height plus lift peaks at 27 in
        // frames 2 and 3, well within the 36-row cell; the same limit applies to new values.
        const int ws[] = {32, 28, 26, 26, 28, 30};
        const int hs[] = {19, 22, 25, 24, 22, 20};
        const int lifts[] = {0, 0, 2, 3, 1, 0};
        for (int i = 0; i < 6; ++i) {
            Pose p;
            p.w = ws[i];
            p.h = hs[i];
            p.lift = lifts[i];
            // Shifts the face to show the direction of travel. The sheet holds just this
            // right-facing row.
            p.face_dx = 2;
            a.frames.push_back(p);
        }
        anims.push_back(a);
    }
    // happy: a bounce with ^ ^ eyes and an open smile.
    {
        // Plays once, so make_slime adds idle as the animation that follows.
        AnimPlan a{"happy", 10, false, {}};
        const int ws[] = {32, 28, 26, 28, 32, 28};
        const int hs[] = {19, 23, 24, 23, 19, 22};
        const int lifts[] = {0, 1, 3, 1, 0, 0};
        for (int i = 0; i < 6; ++i) {
            Pose p;
            p.w = ws[i];
            p.h = hs[i];
            p.lift = lifts[i];
            p.eyes = Eyes::Happy;
            p.mouth = Mouth::Grin;
            a.frames.push_back(p);
        }
        anims.push_back(a);
    }
    // talk: the mouth opens and closes twice.
    {
        AnimPlan a{"talk", 8, false, {}};
        for (int i = 0; i < 4; ++i) {
            Pose p;
            // The body dips by one row each time the mouth closes, so the whole slime moves with
            // the speech.
            p.h = i % 2 == 0 ? 22 : 21;
            p.w = i % 2 == 0 ? 28 : 30;
            p.mouth = i % 2 == 0 ? Mouth::Open : Mouth::Smile;
            a.frames.push_back(p);
        }
        anims.push_back(a);
    }
    // eat: a wide bite, two chomps with puffed cheeks, a happy swallow.
    {
        AnimPlan a{"eat", 10, false, {}};
        const Mouth mouths[] = {Mouth::Wide,  Mouth::Chomp, Mouth::Wide,
                                Mouth::Chomp, Mouth::Chomp, Mouth::Smile};
        const int ws[] = {28, 32, 28, 32, 30, 28};
        const int hs[] = {23, 20, 23, 20, 21, 22};
        for (int i = 0; i < 6; ++i) {
            Pose p;
            p.w = ws[i];
            p.h = hs[i];
            p.mouth = mouths[i];
            // Frames 1 and 3 are the widest, and squeezed eyes go with them; frame 4 keeps the
            // mouth shut but opens the eyes again.
            p.eyes = (i == 1 || i == 3) ? Eyes::Happy : Eyes::Open;
            a.frames.push_back(p);
        }
        anims.push_back(a);
    }
    return anims;
}

// ---------------------------------------------------------------------------------------------
// Level-up aura: 72 x 108 cells, feet on row GROUND_Y.

constexpr int FX_W = 72;
// tools/contact_sheet.cpp cuts the aura with its own 72 x 108 and floor row 100, so a change to
// these constants has to be repeated there.
constexpr int FX_H = 108;
constexpr int FX_GROUND = 100;
// Sets the sheet width, the pace of the effect and the frame count in the JSON. The ray, star and
// fade timings below name frames directly and would need adjusting with it.
constexpr int FX_FRAMES = 12;

// Replaces the alpha instead of scaling it; values outside 0 to 255 are clamped.
QRgb with_alpha(QRgb c, int alpha) {
    return qRgba(qRed(c), qGreen(c), qBlue(c), std::clamp(alpha, 0, 255));
}

// Source-over blend of a straight-alpha colour onto the cell.
void blend(const Cell& cell, int x, int y, QRgb c) {
    // The alpha test is more than a shortcut: with a transparent source and target, oa would be 0
    // and mix would divide by it.
    if (!cell.inside(x, y) || qAlpha(c) == 0)
        return;
    const QRgb d = cell.get(x, y);
    const double sa = qAlpha(c) / 255.0, da = qAlpha(d) / 255.0;
    // The image stores straight alpha, so the weighted sum has to be divided by the resulting
    // alpha. On an empty pixel this gives back the source unchanged: alpha 110 stays 110 with the
    // same colour.
    const double oa = sa + da * (1 - sa);
    const auto mix = [&](int s, int dd) {
        return static_cast<int>(std::lround((s * sa + dd * da * (1 - sa)) / oa));
    };
    cell.set(x, y,
             qRgba(mix(qRed(c), qRed(d)), mix(qGreen(c), qGreen(d)), mix(qBlue(c), qBlue(d)),
                   static_cast<int>(std::lround(oa * 255))));
}

// A four-pointed sparkle of radius r (0: one pixel).
void sparkle(const Cell& cell, int x, int y, int r, QRgb core, QRgb rays, QRgb edge) {
    // The arms end in the edge colour and use the ray colour before that. For radius 2 the pixels
    // at distance 1 are rays and those at distance 2 are edge.
    for (int i = 1; i <= r; ++i) {
        const QRgb c = i == r ? edge : rays;
        cell.set(x + i, y, c);
        cell.set(x - i, y, c);
        cell.set(x, y + i, c);
        cell.set(x, y - i, c);
    }
    // Fills the diagonal neighbours so that a large star has a solid middle and does not look like
    // a thin cross.
    if (r >= 3) {
        cell.set(x + 1, y + 1, rays);
        cell.set(x - 1, y + 1, rays);
        cell.set(x + 1, y - 1, rays);
        cell.set(x - 1, y - 1, rays);
    }
    cell.set(x, y, core);
}

// Draws the rays first, blending them, then the ring and the stars, which overwrite whole pixels
// and therefore stay crisp in front. All positions derive from the frame number, so frames can be
// drawn in any order.
void draw_aura(QImage& sheet, int frame) {
    const Cell cell{&sheet, frame * FX_W, 0, FX_W, FX_H};
    const double t = static_cast<double>(frame) / (FX_FRAMES - 1); // 0 .. 1
    const QRgb GOLD = rgb(0xFFC83D), GOLD_DARK = rgb(0xC97A00), PALE = rgb(0xFFF6C7), GLOW = rgb(0xFFD84D);

    // A column of light rays over the pet: thin streaks, so the pet stays visible through them.
    // They grow up from the feet, hold, then leave from the bottom.
    const int ray_x[] = {-15, -10, -5, 0, 5, 10, 15};
    const int ray_len[] = {40, 62, 80, 92, 76, 58, 44};
    for (int k = 0; k < 7; ++k) {
        // Rays start up to one frame apart, by k % 3. The earliest leave the ground after frame 1
        // and reach full length at frame 5.
        const double grow = std::clamp((frame - 1 - (k % 3) * 0.5) / 4.0, 0.0, 1.0);
        // Stays 0 up to frame 7 and reaches 1 at frame 11. The centre ray of length 92 then spans
        // rows 6 to 98 at frame 7, rows 6 to 75 at frame 8, and just row 6 at the end.
        const double leave = std::clamp((frame - 7.0) / 4.0, 0.0, 1.0);
        const int bottom = FX_GROUND - 2 - static_cast<int>(ray_len[k] * leave);
        const int top = FX_GROUND - 2 - static_cast<int>(ray_len[k] * grow);
        const int x = FX_W / 2 + ray_x[k];
        for (int y = top; y <= bottom; ++y) {
            // Relative to the full length and not to the current one, so colours stay in place
            // while the ray grows past them.
            const double up = static_cast<double>(FX_GROUND - y) / ray_len[k]; // 0 at the feet, 1 at the tip
            const int alpha = up > 0.8 ? 110 : (up > 0.55 ? 170 : 220);
            blend(cell, x, y, with_alpha(up > 0.4 ? PALE : GLOW, alpha));
        }
    }

    // A ring of sparkles rising from the feet and narrowing as it goes.
    const double rise = (FX_GROUND - 16) * t * 0.95;
    // The ring shrinks in both directions while it climbs: ry goes from 6 to 3.6 and rx from 30 to
    // 19.5, and its centre rises from row 100 to about row 20.
    const double ry = 6.0 * (1.0 - 0.4 * t);
    const double rx = 30.0 * (1.0 - 0.35 * t);
    const double cy = FX_GROUND - rise;
    const int ring_count = 10;
    for (int k = 0; k < ring_count; ++k) {
        // Ten points 36 degrees apart, turned together by 2.4 radians over the whole effect.
        const double a = 2 * PI * k / ring_count + t * 2.4;
        const int x = static_cast<int>(std::lround(FX_W / 2.0 + rx * std::cos(a)));
        const int y = static_cast<int>(std::lround(cy + ry * std::sin(a)));
        // Rows grow downward, so a positive sine is the lower half of the ellipse, the side nearer
        // to the viewer, and gets larger sparkles.
        const bool front = std::sin(a) > 0;
        // In the last two frames the whole ring shrinks to radius 1 before it disappears.
        const int r = frame >= FX_FRAMES - 2 ? 1 : (front ? 2 : 1);
        sparkle(cell, x, y, r, WHITE, GOLD, GOLD_DARK);
    }

    // Stars that burst out of the column in the second half and fade away.
    if (frame >= 5) {
        const double s = (frame - 5) / 6.0; // 0 .. 1
        const int star_count = 7;
        for (int k = 0; k < star_count; ++k) {
            // Seven directions centred on straight up, 0.42 radians apart, so the fan reaches 1.26
            // radians to either side.
            const double a = -PI / 2 + (k - (star_count - 1) / 2.0) * 0.42;
            const double dist = 8 + 34 * s;
            const int x = static_cast<int>(std::lround(FX_W / 2.0 + dist * std::cos(a) * 0.95));
            // The quadratic term pulls the stars down as they slow visually, by 10 rows at the
            // end.
            const int y = static_cast<int>(std::lround(40 + dist * std::sin(a) * 0.9 + 10 * s * s));
            // Radius 3 in frames 5 to 7, radius 2 in frames 8 to 10, radius 1 in frame 11.
            // Shrinking stands in for fading, since sparkle writes opaque pixels.
            const int r = s < 0.5 ? 3 : (s < 0.85 ? 2 : 1);
            sparkle(cell, x, y, r, WHITE, GOLD, GOLD_DARK);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Icons, 16 x 16, dark outline all round.

const QRgb ICON_LINE = rgb(0x1D1A2F);

using Shape = std::function<QRgb(double x, double y)>; // 0 for no pixel

// Runs each layer over all 256 pixels in list order, so later layers cover earlier ones. A shape
// returns 0 to leave the pixel alone, 1 to clear it, or a colour; rgb sets full alpha, so no
// colour made with it can equal 1. The outline comes last and also borders holes. Shapes that
// touch the image border get no line there, as it would fall outside.
QImage icon(const std::vector<Shape>& layers) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(0);
    const Cell cell{&image, 0, 0, 16, 16};
    for (const Shape& shape : layers)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Shapes are sampled at pixel centres, so a test such as y < 9 includes row 8
                // (8.5) and excludes row 9 (9.5).
                const QRgb c = shape(x + 0.5, y + 0.5);
                if (c == 1u) // erase
                    cell.set(x, y, 0);
                else if (c != 0)
                    cell.set(x, y, c);
            }
    outline_around(cell, ICON_LINE, 0, 0, 15, 15);
    return image;
}

double dist(double x, double y, double cx, double cy) {
    return std::hypot(x - cx, y - cy);
}

QImage icon_food() {
    const QRgb BOWL = rgb(0x4EA8DE), BOWL_DARK = rgb(0x2F7FB8), RIM = rgb(0xE8F4FD);
    const QRgb RICE = rgb(0xFFF4DC), BERRY = rgb(0xE63946), BERRY_LIGHT = rgb(0xFF8A8A), LEAF = rgb(0x40A86A);
    return icon({
        // a heap of food in the bowl
        [=](double x, double y) -> QRgb {
            // The upper half of an ellipse, cut at y = 9 where the bowl begins, so heap and bowl
            // meet without a gap.
            const double dx = (x - 8.0) / 6.2, dy = (y - 9.0) / 4.2;
            return (y < 9.0 && dx * dx + dy * dy <= 1.0) ? RICE : 0;
        },
        // a berry with a leaf on top
        [=](double x, double y) -> QRgb {
            const double d = dist(x, y, 8.5, 6.0);
            if (d < 2.6)
                return (x < 8.2 && y < 5.6) ? BERRY_LIGHT : BERRY;
            return 0;
        },
        [=](double x, double y) -> QRgb { return (y > 2 && y < 3.5 && x > 9 && x < 12) ? LEAF : 0; },
        // the bowl: a lower half ellipse with a light rim
        [=](double x, double y) -> QRgb {
            // This layer comes last, so the bowl covers whatever reaches below y = 9, such as
            // pixels at the foot of the berry.
            if (y < 9.0 || y > 14.5)
                return 0;
            const double dx = (x - 8.0) / 7.2, dy = (y - 9.0) / 5.6;
            if (dx * dx + dy * dy > 1.0)
                return 0;
            // One row of pixels, the one sampled at 9.5.
            if (y < 10.0)
                return RIM;
            return y > 12.5 ? BOWL_DARK : BOWL;
        },
    });
}

QImage icon_clock() {
    const QRgb FACE = rgb(0xF8F9FA), RING = rgb(0x4EA8DE), HAND = rgb(0x1D1A2F), DOT = rgb(0xE63946);
    return icon({
        [=](double x, double y) -> QRgb {
            // Two concentric discs tested from the inside out: face within 5.6, ring from there to
            // 7.2.
            const double d = dist(x, y, 8.0, 8.0);
            if (d < 5.6)
                return FACE;
            if (d < 7.2)
                return RING;
            return 0;
        },
        [=](double x, double y) -> QRgb {
            // Back to whole pixel indices, since the hands are easier to place by column and row
            // than by distance.
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            if (ix == 7 && iy >= 4 && iy <= 8)
                return HAND; // minute hand, up
            if (iy == 8 && ix >= 7 && ix <= 10)
                return HAND; // hour hand, right
            return 0;
            return 0;
        },
        [=](double x, double y) -> QRgb {
            // A layer of its own after the hands, because both of them pass through this pixel.
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            return (ix == 7 && iy == 8) ? DOT : 0;
        },
    });
}

QImage icon_gear() {
    const QRgb METAL = rgb(0xB8C0CC), METAL_DARK = rgb(0x7D8797), METAL_LIGHT = rgb(0xE9ECEF);
    return icon({
        [=](double x, double y) -> QRgb {
            const double dx = x - 8.0, dy = y - 8.0;
            const double r = std::hypot(dx, dy);
            const double a = std::atan2(dy, dx);
            // The cosine of eight times the angle peaks eight times around the circle, giving
            // eight teeth. The threshold above 0 makes them slightly narrower than the gaps.
            const bool tooth = std::cos(8 * a) > 0.15;
            const double outer = tooth ? 7.3 : 5.3;
            if (r > outer)
                return 0;
            // Clears the centre. The outline pass then draws its line on the hole's own border
            // pixels, which makes the opening smaller than this radius.
            if (r < 2.2)
                return 1u; // the hole
            // The sum grows from top left to bottom right, so these two tests light one side and
            // darken the other.
            if (dx + dy < -3.0)
                return METAL_LIGHT;
            if (dx + dy > 3.5)
                return METAL_DARK;
            return METAL;
        },
    });
}

QImage emote_sick() {
    const QRgb SKIN = rgb(0xB5D86A), SKIN_DARK = rgb(0x8AB548), EYE_C = rgb(0x1D1A2F);
    return icon({
        [=](double x, double y) -> QRgb {
            const double d = dist(x, y, 8.0, 8.5);
            if (d < 6.6)
                return y > 11.5 ? SKIN_DARK : SKIN;
            return 0;
        },
        [=](double x, double y) -> QRgb {
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            // crossed eyes and a wavy mouth
            const bool xl = (iy == 5 || iy == 7) && (ix == 4 || ix == 6);
            const bool xr = (iy == 5 || iy == 7) && (ix == 9 || ix == 11);
            // Centres of the two crosses; their corners lie one column and one row away in the
            // tests above.
            const bool cl = iy == 6 && (ix == 5 || ix == 10);
            const bool mouth = (iy == 11 && (ix == 5 || ix == 7 || ix == 9)) ||
                               (iy == 10 && (ix == 6 || ix == 8 || ix == 10));
            return (xl || xr || cl || mouth) ? EYE_C : 0;
        },
    });
}

QImage emote_sleepy() {
    const QRgb FILL = rgb(0xDDE7FF), FILL_SMALL = rgb(0xBFD0FF);
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(0);
    const Cell cell{&image, 0, 0, 16, 16};
    // Copies a small text picture with its top left corner at (x0, y0). A '#' sets a pixel, other
    // characters leave it alone, so glyphs may overlap.
    const auto glyph = [&](int x0, int y0, std::initializer_list<const char*> rows, QRgb c) {
        int y = y0;
        for (const char* row : rows) {
            for (int x = 0; row[x]; ++x)
                if (row[x] == '#')
                    cell.set(x0 + x, y, c);
            ++y;
        }
    };
    // A bold Z and a small z above it.
    glyph(1, 7, {"#######", "#######", "....###", "...###.", "..###..", ".###...", "#######", "#######"},
          FILL);
    // Covers columns 10 to 14 and rows 1 to 5. Both glyphs keep one pixel clear of the image
    // border, where the outline goes.
    glyph(10, 1, {"#####", "...#.", "..#..", ".#...", "#####"}, FILL_SMALL);
    outline_around(cell, ICON_LINE, 0, 0, 15, 15);
    return image;
}

QImage emote_hungry() {
    const QRgb MEAT = rgb(0xC8693A), MEAT_LIGHT = rgb(0xE89B64), MEAT_DARK = rgb(0x9A4A26),
               BONE = rgb(0xFAF3E0);
    return icon({
        // the meat: a tilted oval at the top right
        [=](double x, double y) -> QRgb {
            // Coordinates turned by 45 degrees: u runs toward the bottom right and v toward the
            // bottom left. The oval is longer along u, its upper right is lit and its lower left
            // dark.
            const double u = (x - 9.5) * 0.7071 + (y - 6.5) * 0.7071;
            const double v = -(x - 9.5) * 0.7071 + (y - 6.5) * 0.7071;
            if ((u * u) / (5.6 * 5.6) + (v * v) / (4.2 * 4.2) > 1.0)
                return 0;
            if (v < -1.8 && u < 1.5)
                return MEAT_LIGHT;
            return v > 2.0 ? MEAT_DARK : MEAT;
        },
        // the bone toward the bottom left with its knob
        [=](double x, double y) -> QRgb {
            // The shaft starts 2.5 back from (5, 11), just inside the edge of the oval, so no gap
            // opens between meat and bone.
            const double along = (x - 5.0) * -0.7071 + (y - 11.0) * 0.7071; // toward bottom left
            const double across = (x - 5.0) * 0.7071 + (y - 11.0) * 0.7071;
            if (std::fabs(across) < 1.1 && along > -2.5 && along < 1.5)
                return BONE;
            // Two circles, one on either side of the shaft's axis, form the split end.
            if (dist(x, y, 2.8, 12.2) < 1.5 || dist(x, y, 3.8, 13.2) < 1.5)
                return BONE;
            return 0;
        },
    });
}

QImage emote_bored() {
    const QRgb PAD = rgb(0x9B8CE0), PAD_DARK = rgb(0x6F5FC0), PAD_LIGHT = rgb(0xC6BDF2), DPAD = rgb(0x1D1A2F);
    const QRgb A = rgb(0xFF6B6B), B = rgb(0x4EA8DE);
    return icon({
        [=](double x, double y) -> QRgb {
            // a rounded pad with two grips
            const bool body = x > 1 && x < 15 && y > 4.5 && y < 11.5;
            // The grips are circles centred near the lower edge of the pad, so they bulge out
            // below it. Those lower rows take the dark colour.
            const bool grip_l = dist(x, y, 4.0, 11.0) < 3.0;
            const bool grip_r = dist(x, y, 12.0, 11.0) < 3.0;
            if (!(body || grip_l || grip_r))
                return 0;
            if ((x < 2 || x > 14) && (y < 5.5))
                return 0;
            if (y < 6)
                return PAD_LIGHT;
            return y > 11.5 ? PAD_DARK : PAD;
        },
        [=](double x, double y) -> QRgb {
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            // A cross with arms of two pixels around column 4, row 8.
            if ((ix == 4 && iy >= 6 && iy <= 10) || (iy == 8 && ix >= 2 && ix <= 6))
                return DPAD;
            if (ix == 11 && iy == 7)
                return A;
            if (ix == 13 && iy == 9)
                return B;
            if (ix == 11 && iy == 9)
                return B;
            if (ix == 13 && iy == 7)
                return A;
            return 0;
        },
    });
}

QImage emote_tasks() {
    const QRgb PAPER = rgb(0xFFFDF5), BOARD = rgb(0xC58B52), CLIP = rgb(0x8D99AE), LINE = rgb(0x9AA5B8);
    const QRgb CHECK = rgb(0x2A9D5C), BOX = rgb(0x1D1A2F);
    return icon({
        [=](double x, double y) -> QRgb { return (x > 2 && x < 14 && y > 2 && y < 15) ? BOARD : 0; },
        [=](double x, double y) -> QRgb { return (x > 3 && x < 13 && y > 3 && y < 14) ? PAPER : 0; },
        [=](double x, double y) -> QRgb { return (x > 5 && x < 11 && y > 1 && y < 4) ? CLIP : 0; },
        [=](double x, double y) -> QRgb {
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            // three rows: a tick and a line each
            for (int r = 0; r < 3; ++r) {
                // Rows 6, 9 and 12. The first two get a tick, while the third gets a hollow 3 x 3
                // box over rows 11 to 13, an entry still to do.
                const int base = 6 + r * 3;
                if (iy == base && ix >= 8 && ix <= 11)
                    return LINE;
                const bool tick = r < 2 && ((iy == base && ix == 4) || (iy == base + 1 && ix == 5) ||
                                            (iy == base && ix == 6) || (iy == base - 1 && ix == 7));
                if (tick)
                    return CHECK;
                if (r == 2 && ix >= 4 && ix <= 6 && iy >= base - 1 && iy <= base + 1 &&
                    !(ix == 5 && iy == base))
                    return BOX;
            }
            return 0;
        },
    });
}

QImage emote_happy() {
    const QRgb HEART = rgb(0xFF5D8F), HEART_DARK = rgb(0xD63A6E), SHINE = rgb(0xFFD1E0);
    return icon({
        [=](double x, double y) -> QRgb {
            // two lobes and a point
            const bool lobes = dist(x, y, 5.0, 5.8) < 3.6 || dist(x, y, 11.0, 5.8) < 3.6;
            // A wedge narrowing to a tip at y = 14.2. At y = 5.8 its half width is about 8, so it
            // spans both lobes and closes the space between them.
            const bool point = y >= 5.8 && std::fabs(x - 8.0) < (14.2 - y) * 0.95;
            if (!(lobes || point))
                return 0;
            if (dist(x, y, 4.6, 4.8) < 1.3)
                return SHINE;
            return (y > 9.5 && x > 8.0) || y > 12 ? HEART_DARK : HEART;
        },
    });
}

// ---------------------------------------------------------------------------------------------
// Sounds: PCM WAV, one channel, 16-bit, 22050 Hz.

constexpr int RATE = 22050;

// One note or blip. The sounds below fill it by position, so the order of the first seven members
// is part of how they are written.
struct Voice {
    double start;  // seconds
    double freq;   // Hz
    double length; // seconds
    double decay;  // 1/seconds of the exponential fall
    double gain;
    // render reads at most the first eight entries.
    std::vector<double> partials; // relative amplitudes of 1x, 2x, ... or bell ratios below
    // May be shorter than partials; an entry that is missing falls back to the whole multiple k +
    // 1.
    std::vector<double> ratios;   // frequency ratios of the partials (defaults to 1, 2, 3, ...)
    double sweep = 0.0;           // end frequency for a glide, 0 for none
    // Seconds of the linear rise at the start. It must be above 0, because render divides by it.
    double attack = 0.004;
};

// Adds all voices into one buffer of the given duration. Parts of a voice beyond the end are cut
// off, and overlapping voices may sum above 1; finish scales the result afterwards.
std::vector<double> render(const std::vector<Voice>& voices, double seconds) {
    std::vector<double> out(static_cast<std::size_t>(seconds * RATE), 0.0);
    for (const Voice& v : voices) {
        const auto first = static_cast<std::size_t>(v.start * RATE);
        const auto count = static_cast<std::size_t>(v.length * RATE);
        // Each partial keeps a running phase that advances by the current frequency. During a
        // glide, computing the sine from frequency times time would give the wrong pitch.
        double phase[8] = {};
        for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
            const double t = static_cast<double>(i) / RATE;
            // The glide is geometric, so it sounds even to the ear: from 420 to 760 Hz it passes
            // about 565 Hz halfway, not 590.
            const double f = v.sweep > 0 ? v.freq * std::pow(v.sweep / v.freq, t / v.length) : v.freq;
            double env = std::exp(-v.decay * t) * std::min(1.0, t / v.attack);
            // The last 20 ms of a voice fall linearly toward 0, as the exponential alone would
            // stop at an audible level and click.
            const double tail = v.length - t;
            if (tail < 0.02)
                env *= tail / 0.02;
            double s = 0.0;
            for (std::size_t k = 0; k < v.partials.size() && k < 8; ++k) {
                const double ratio = k < v.ratios.size() ? v.ratios[k] : static_cast<double>(k + 1);
                if (f * ratio > 6000.0)
                    continue; // shrill, and too close to the Nyquist limit of 22050 Hz
                phase[k] += 2 * PI * f * ratio / RATE;
                // Upper partials die away faster, as in a struck bell.
                s += v.partials[k] * std::sin(phase[k]) * std::exp(-v.decay * k * 0.8 * t);
            }
            out[first + i] += v.gain * env * s;
        }
    }
    return out;
}

// Takes its own copy of the samples and changes that. Fading comes before the peak search, so a
// peak softened by a fade does not hold down the overall level.
std::vector<std::int16_t> finish(std::vector<double> samples) {
    // Short fades at both ends, then a peak of -3 dBFS.
    const std::size_t fade_in = RATE / 500, fade_out = RATE / 100;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // 22050 / 500 is 44 samples, about 2 ms; the fade at the end is 220 samples, about 10 ms.
        if (i < fade_in)
            samples[i] *= static_cast<double>(i) / fade_in;
        // Cannot wrap below zero, since i stays under the size. It is 0 for the last sample, which
        // therefore ends on silence.
        const std::size_t left = samples.size() - 1 - i;
        if (left < fade_out)
            samples[i] *= static_cast<double>(left) / fade_out;
    }
    double peak = 0.0;
    for (double s : samples)
        peak = std::max(peak, std::fabs(s));
    // The loudest sample becomes 23196 in size, whatever the voices added up to. A silent or empty
    // buffer has peak 0 and gets scale 0 instead of a division by zero.
    const double scale = peak > 0 ? 0.7079 * 32767.0 / peak : 0.0;
    std::vector<std::int16_t> pcm;
    pcm.reserve(samples.size());
    for (double s : samples)
        pcm.push_back(static_cast<std::int16_t>(std::lround(s * scale)));
    return pcm;
}

// Lowest byte first, as WAV requires, whatever the byte order of the machine. 22050 is 0x5622 and
// is written as 22 56 00 00.
void put_u32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_u16(std::string& b, std::uint16_t v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>(v >> 8));
}

// Builds the whole file in memory, a 44-byte header and then the samples, and writes it in one go.
void write_wav(const fs::path& path, const std::vector<std::int16_t>& pcm) {
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(pcm.size() * 2);
    std::string b;
    b += "RIFF";
    // The size that follows this field: 36 header bytes still to come plus the samples, that is
    // the file length minus 8.
    put_u32(b, 36 + data_bytes);
    b += "WAVE";
    b += "fmt ";
    put_u32(b, 16);
    put_u16(b, 1); // PCM
    put_u16(b, 1); // one channel
    put_u32(b, RATE);
    // Bytes per second, then bytes per sample frame and bits per sample. The three depend on each
    // other and on the channel count, so they have to change together.
    put_u32(b, RATE * 2);
    put_u16(b, 2);
    put_u16(b, 16);
    b += "data";
    put_u32(b, data_bytes);
    for (std::int16_t s : pcm)
        put_u16(b, static_cast<std::uint16_t>(s));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    // A stream that could not be opened is also in a failed state, so this test covers that case
    // too.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Equal temperament around note 69 at 440 Hz: 12 steps up double the frequency, so 81 gives 880
// Hz.
double note(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

const std::vector<double> BELL_PARTIALS{1.0, 0.5, 0.25, 0.12};
// Slightly off whole multiples in the upper two, which gives a metallic colour. Entries pair up
// with BELL_PARTIALS by position.
const std::vector<double> BELL_RATIOS{1.0, 2.0, 3.01, 4.17};
const std::vector<double> SOFT{1.0, 0.18, 0.06};

// The second bell enters at 0.28 while the first rings until 0.45, and it ends at 0.70 together
// with the buffer.
std::vector<std::int16_t> sound_reminder() {
    // "ding-dong": two soft bells, a major third apart.
    return finish(render({{0.00, note(79), 0.45, 5.5, 1.0, BELL_PARTIALS, BELL_RATIOS},
                          {0.28, note(75), 0.42, 5.0, 1.0, BELL_PARTIALS, BELL_RATIOS}},
                         0.70));
}

std::vector<std::int16_t> sound_levelup() {
    // A rising arpeggio C-E-G-C, the last note held.
    std::vector<Voice> v;
    // Notes start 0.11 s apart and last 0.13 s, so each fades out under the start of the next. The
    // last begins at 0.33 and runs for 0.27 s, exactly to the end at 0.60.
    const int notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i)
        v.push_back({0.11 * i, note(notes[i]), i == 3 ? 0.27 : 0.13, i == 3 ? 5.0 : 9.0, 1.0, SOFT, {}});
    return finish(render(v, 0.60));
}

std::vector<std::int16_t> sound_unlock() {
    // A bright sparkle: five quick bell notes climbing, ringing together.
    std::vector<Voice> v;
    // Each note starts 0.05 s later and is 0.05 s shorter than the one before, so all five end
    // together at 0.50.
    const int notes[] = {79, 84, 88, 91, 96};
    for (int i = 0; i < 5; ++i)
        v.push_back({0.05 * i, note(notes[i]), 0.5 - 0.05 * i, 7.0, 0.8, BELL_PARTIALS, BELL_RATIOS});
    return finish(render(v, 0.50));
}

std::vector<std::int16_t> sound_eat() {
    // Two short "nom" blips, each gliding down.
    std::vector<Voice> v;
    for (int i = 0; i < 2; ++i) {
        Voice nom{0.17 * i, 330.0 - 30 * i, 0.10, 14.0, 1.0, {1.0, 0.35, 0.15}, {}};
        // The first blip falls from 330 to 210 Hz, the second from 300 to 190 Hz.
        nom.sweep = 210.0 - 20 * i;
        v.push_back(nom);
    }
    return finish(render(v, 0.32));
}

std::vector<std::int16_t> sound_pet() {
    // A soft rising "boop".
    Voice boop{0.0, 420.0, 0.20, 6.0, 1.0, {1.0, 0.12}, {}};
    boop.sweep = 760.0;
    // A slower rise than the default 4 ms takes the edge off the start.
    boop.attack = 0.015;
    return finish(render({boop}, 0.24));
}

// ---------------------------------------------------------------------------------------------

// Pixel art of at most 256 colours is written with a palette: a quarter of the pixels to
// inflate when the program reads it, which it does while starting. Anything else as it is.
QImage with_exact_palette(const QImage& image) {
    // One known pixel layout, so the scan below can read each line as an array of QRgb.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QList<QRgb> table;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (table.contains(line[x]))
                continue;
            // Tested after the lookup, so exactly 256 colours still fit and the 257th returns the
            // picture unconverted. The limit also bounds the linear search in the table.
            if (table.size() == 256)
                return image;
            table.push_back(line[x]);
        }
    }
    std::sort(table.begin(), table.end()); // the file does not depend on the drawing order
    QImage indexed = argb.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
    // Converts back and compares, so a pixel mapped to a neighbouring colour stops the run instead
    // of ending up in the file.
    if (indexed.convertToFormat(QImage::Format_ARGB32) != argb)
        throw std::runtime_error("a palette image differs from its picture");
    return indexed;
}

void save_png(const QImage& image, const fs::path& path) {
    if (!with_exact_palette(image).save(QString::fromStdString(path.string()), "PNG"))
        throw std::runtime_error("cannot write " + path.string());
}

// The ordered JSON type keeps keys in insertion order, so the file layout follows the code that
// fills the table.
void save_json(const Json& value, const fs::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << value.dump(2) << '\n';
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void make_slime(const fs::path& dir) {
    const auto anims = slime_animations();
    std::size_t columns = 0;
    for (const auto& a : anims)
        columns = std::max(columns, a.frames.size());
    // As many columns as the longest animation has frames. With idle at 12 frames and eight
    // animations this is 432 x 288; shorter rows leave transparent cells at the end.
    QImage sheet(static_cast<int>(columns) * 36, static_cast<int>(anims.size()) * 36, QImage::Format_ARGB32);
    sheet.fill(0);
    Json table;
    table["frame_w"] = 36;
    table["frame_h"] = 36;
    table["display_h"] = 36;
    table["smooth"] = false;
    Json list = Json::object();
    for (std::size_t r = 0; r < anims.size(); ++r) {
        const AnimPlan& a = anims[r];
        for (std::size_t c = 0; c < a.frames.size(); ++c)
            draw_slime(sheet, static_cast<int>(c), static_cast<int>(r), a.frames[c]);
        Json entry;
        // The row number in the table and the row passed to draw_slime come from the same index,
        // which keeps the two in step.
        entry["row"] = r;
        entry["frames"] = a.frames.size();
        entry["fps"] = a.fps;
        entry["loop"] = a.loop;
        if (!a.loop)
            entry["next"] = "idle";
        list[a.name] = entry;
        // The entry points at row 8, one past the last drawn row, so the sheet has no picture for
        // it and the fallback names the walk instead. Its frame count of 6 is written out by hand
        // and matches the walk.
        if (std::string(a.name) == "walk") {
            // Hurried sad walks borrow the walk until they get a row of their own.
            list["walk_sad"] = Json{
                {"row", anims.size()}, {"frames", 6}, {"fps", 12.0}, {"loop", true}, {"fallback", "walk"}};
        }
    }
    table["animations"] = list;
    save_png(sheet, dir / "slime.png");
    save_json(table, dir / "slime.json");
}

void make_fx(const fs::path& dir) {
    // Has to exist before the files are saved, and an existing folder is no error.
    fs::create_directories(dir / "fx");
    QImage sheet(FX_W * FX_FRAMES, FX_H, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. The blending reads what is already there, so the sheet
    // has to be cleared first.
    sheet.fill(0);
    for (int f = 0; f < FX_FRAMES; ++f)
        draw_aura(sheet, f);
    Json table;
    table["frame_w"] = FX_W;
    table["frame_h"] = FX_H;
    table["display_h"] = FX_H;
    table["smooth"] = false;
    table["ground_y"] = FX_GROUND;
    table["animations"] =
        Json{{"levelup", Json{{"row", 0}, {"frames", FX_FRAMES}, {"fps", 12.0}, {"loop", false}}}};
    save_png(sheet, dir / "fx" / "levelup.png");
    save_json(table, dir / "fx" / "levelup.json");
}

void make_icons(const fs::path& dir) {
    fs::create_directories(dir / "icons");
    // The names become the file names, and tools/contact_sheet.cpp loads the icons by the same
    // names.
    const std::pair<const char*, QImage> icons[] = {
        {"food", icon_food()},          {"clock", icon_clock()},          {"gear", icon_gear()},
        {"emote_sick", emote_sick()},   {"emote_sleepy", emote_sleepy()}, {"emote_hungry", emote_hungry()},
        {"emote_bored", emote_bored()}, {"emote_tasks", emote_tasks()},   {"emote_happy", emote_happy()},
    };
    for (const auto& [name, image] : icons)
        save_png(image, dir / "icons" / (std::string(name) + ".png"));
}

// The program's icon for desktop menus: the first idle frame, trimmed to the pet, centred on
// a 32 x 32 canvas and doubled pixel for pixel (64 x 64, a standard hicolor size).
void make_app_icon(const fs::path& dir) {
    QImage cell(36, 36, QImage::Format_ARGB32);
    cell.fill(0);
    draw_slime(cell, 0, 0, slime_animations().front().frames.front());
    // Starts with an inverted box that the first drawn pixel turns into a real one. If nothing was
    // drawn, w and h come out as -36 and the check below throws.
    int x0 = 36, y0 = 36, x1 = -1, y1 = -1;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x)
            if (qAlpha(cell.pixel(x, y)) != 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w <= 0 || w > 32 || h > 32)
        throw std::runtime_error("the idle pet does not fit the 32 x 32 icon");
    QImage canvas(32, 32, QImage::Format_ARGB32);
    canvas.fill(0);
    // Integer halves: a pet of 28 x 22 is placed at (2, 5).
    const int ox = (32 - w) / 2, oy = (32 - h) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            canvas.setPixel(ox + x, oy + y, cell.pixel(x0 + x, y0 + y));
    // The fast transformation repeats pixels without smoothing, so each becomes a sharp 2 x 2
    // block.
    save_png(canvas.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation),
             dir / "icons" / "wobblet.png");
}

// Each write replaces an existing file. A failure throws, so the sounds after it are not written.
void make_sounds(const fs::path& dir) {
    fs::create_directories(dir / "sounds");
    write_wav(dir / "sounds" / "levelup.wav", sound_levelup());
    write_wav(dir / "sounds" / "unlock.wav", sound_unlock());
    write_wav(dir / "sounds" / "eat.wav", sound_eat());
    write_wav(dir / "sounds" / "pet.wav", sound_pet());
    write_wav(dir / "sounds" / "reminder.wav", sound_reminder());
}

} // namespace

int main(int argc, char** argv) {
    // Lets the tool run without a display. It has to happen before QGuiApplication is constructed,
    // which reads the variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path("assets");
    try {
        fs::create_directories(dir);
        make_slime(dir);
        make_fx(dir);
        make_icons(dir);
        // Comes after make_icons, which creates the icons folder this one writes into.
        make_app_icon(dir);
        make_sounds(dir);
    } catch (const std::exception& e) {
        std::cerr << "make_assets: " << e.what() << '\n';
        return 1;
    }
    std::cout << "assets written to " << dir.string() << '\n';
    return 0;
}
