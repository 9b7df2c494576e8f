/*
 * Checks that an image and its JSON table become the right frames, mirrored frames and hit masks,
 * and that an animator steps through them by elapsed time. The loading tests write small files
 * through Files, build a SpriteSheet from them and read the result back; grid_image paints each
 * cell in a colour that cell_of turns back into column and row. Another group runs on the shipped
 * artwork and compares it with Qt's own scaling. Failures are checked by exception type and, where
 * the text is fixed, by its exact words. Timing tests use FakeSheet, which needs no files, so that
 * only the animator's arithmetic is at stake.
 */
#include "ui/sprite.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include <QBitmap>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files/data_folder.h"
#include "core/files/json_file.h"

namespace wobblet {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Each cell is painted in a colour that names its column and row: red = 10 + 20 x column,
// green = 10 + 20 x row. The left half of a cell is opaque, the right half transparent.
QRgb cell_colour(int column, int row) {
    // Column 2, row 1 gives red 50 and green 30. The code holds up to index 12 (250); index 13
    // would be 270, beyond what a colour channel can hold.
    return qRgb(10 + 20 * column, 10 + 20 * row, 200);
}

// The opaque half is rounded up: 2 of 4 pixels, 3 of 5. A cell thus has at least one opaque column
// at its left edge, which is where cell_of reads.
QImage grid_image(int columns, int rows, int frame_w, int frame_h) {
    QImage image(columns * frame_w, rows * frame_h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            for (int y = 0; y < frame_h; ++y)
                for (int x = 0; x < (frame_w + 1) / 2; ++x)
                    image.setPixel(c * frame_w + x, r * frame_h + y, cell_colour(c, r));
    return image;
}

// Which cell a prepared frame was cut from, read at its left edge.
std::pair<int, int> cell_of(const QPixmap& pixmap) {
    // Meant for frames that are not mirrored: mirroring moves the transparent half to the left
    // edge, where no colour is left to read. Red 50 gives (50 - 10) / 20 = column 2.
    const QRgb p = pixmap.toImage().pixel(0, pixmap.height() / 2);
    return {(qRed(p) - 10) / 20, (qGreen(p) - 10) / 20};
}

// A frame as the pet window shows it: drawn at the sheet's size onto clear pixels, by a painter
// that would smooth if the sheet let it.
QImage drawn(const SpriteSheet& sheet, const QPixmap& frame) {
    // The format is premultiplied, so expected images are converted to the same format before they
    // are compared; QImage's comparison would otherwise set different formats against each other.
    QImage out(sheet.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    sheet.draw(painter, QPoint(0, 0), frame);
    // Smoothing was switched on above, and draw may turn it off for crisp art. It must be on again
    // afterwards, or whatever the caller paints next would change its look.
    EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform))
        << "the painter's hints are given back";
    return out;
}

// A temporary folder for one test. The folder is deleted with this object, so it has to outlive
// whatever still reads from its paths, in particular a sheet that is cut later.
class Files {
public:
    Files() { EXPECT_TRUE(dir_.isValid()); }
    fs::path path(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }

    // Writing twice under the same name replaces the first file. Tests that reuse the default name
    // do so after the earlier sheet has been cut, or pass another name to keep both.
    fs::path png(const QImage& image, const std::string& name = "sheet.png") const {
        const fs::path p = path(name);
        EXPECT_TRUE(image.save(QString::fromStdString(p.string()), "PNG"));
        return p;
    }
    // Binary mode keeps line endings and PNG bytes as given. The stream is a temporary, closed at
    // the end of its statement, so the file is complete when its path is returned.
    fs::path text(const std::string& content, const std::string& name = "sheet.json") const {
        const fs::path p = path(name);
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    fs::path json(const Json& value, const std::string& name = "sheet.json") const {
        return text(value.dump(), name);
    }

private:
    QTemporaryDir dir_;
};

// Json is the ordered kind, so animations keep the order in which a test lists them. The fallback
// tests depend on that order.
Json table(int frame_w, int frame_h, Json animations) {
    return Json{{"frame_w", frame_w}, {"frame_h", frame_h}, {"animations", std::move(animations)}};
}

// An AnimDef on row 0.
AnimDef def(const char* name, int frames, double fps, bool loop,
            std::optional<std::string> next = std::nullopt) {
    // The fields not set here, among them the row, keep the defaults of AnimDef, so a whole
    // definition can be compared with one read from a table.
    AnimDef d;
    d.name = name;
    d.frames = frames;
    d.fps = fps;
    d.loop = loop;
    d.next = std::move(next);
    return d;
}

// --- The shipped artwork -------------------------------------------------------------------

TEST(ShippedAssets, EveryPlayedNameResolvesToDrawnFrames) {
    const fs::path dir = assets_dir();
    // The cells are 36 px, so scale 2 gives 72 px on screen while the kept frames stay at 36 px.
    const SpriteSheet sheet(dir / "slime.png", dir / "slime.json", 2);
    EXPECT_EQ(sheet.size(), QSize(72, 72));
    EXPECT_DOUBLE_EQ(sheet.factor(), 2.0);
    EXPECT_FALSE(sheet.smooth());
    EXPECT_EQ(sheet.draw_scale(), 2); // frames kept at the cell's size

    for (const char* name : {"idle", "sleep", "sick", "sad", "walk", "walk_sad", "happy", "talk", "eat"}) {
        SCOPED_TRACE(name);
        // Needed before the frames are looked at: an undeclared name shows idle, so the checks
        // below would pass for a name that is missing from the table.
        ASSERT_TRUE(sheet.has(name));
        for (bool flipped : {false, true}) {
            const auto& frames = sheet.frames(name, flipped);
            const auto& masks = sheet.masks(name, flipped);
            // Fatal on a mismatch, because the loop uses one index for both lists.
            ASSERT_EQ(frames.size(), masks.size());
            for (std::size_t i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(frames[i].size(), QSize(36, 36));
                EXPECT_FALSE(masks[i].isEmpty()) << "frame " << i << " draws nothing";
                // Each facing's mask is exactly the solid pixels of its picture as drawn.
                EXPECT_TRUE((masks[i] ^ sheet_table::solid_region(drawn(sheet, frames[i]))).isEmpty())
                    << "frame " << i;
            }
        }
    }
    // Reactions play out in full and hand back to idle.
    for (const char* name : {"happy", "talk", "eat"}) {
        EXPECT_FALSE(sheet.anim(name).loop) << name;
        EXPECT_EQ(sheet.anim(name).next, "idle") << name;
    }
    const std::vector<std::pair<std::string, std::string>> missing{{"walk_sad", "walk"}};
    // The full list is compared, so artwork that loses another row, or gains one for walk_sad,
    // makes this fail and asks for the expectation to be updated.
    EXPECT_EQ(sheet.missing(), missing);
    // Walking faces right; the mirrored list faces left.
    EXPECT_EQ(sheet.frames("walk", true)[0].toImage(),
              sheet.frames("walk")[0].toImage().mirrored(true, false));
}

// However the frames are cut, each one is its own cell scaled alone (no blending across cells).
TEST(ShippedAssets, EveryFrameIsItsCellScaled) {
    const fs::path dir = assets_dir();
    const QImage image = read_png(dir / "slime.png");
    ASSERT_FALSE(image.isNull());
    for (int scale : {1, 2, 3}) {
        const SpriteSheet sheet(dir / "slime.png", dir / "slime.json", scale);
        for (const AnimDef& def : sheet.animations()) {
            // A borrowed animation has no cells of its own in the image: its row says nothing
            // about where its frames came from, so it is left out of the comparison.
            const bool borrowed = std::any_of(sheet.missing().begin(), sheet.missing().end(),
                                              [&](const auto& m) { return m.first == def.name; });
            if (borrowed)
                continue;
            const auto& frames = sheet.frames(def.name);
            for (std::size_t i = 0; i < frames.size(); ++i) {
                // Frame i of an animation starts at x = i x frame_w and y = row x frame_h. With 36
                // px cells, frame 2 of row 1 starts at (72, 36).
                const QImage cell = image.copy(static_cast<int>(i) * sheet.frame_w(),
                                               def.row * sheet.frame_h(), sheet.frame_w(), sheet.frame_h());
                // The cell is copied out before it is scaled, so no pixel of a neighbour can get
                // into the expected picture. The last step matches the format that drawn returns.
                const QImage expected =
                    cell.scaled(sheet.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                EXPECT_EQ(drawn(sheet, frames[i]), expected)
                    << def.name << " frame " << i << " at scale " << scale;
            }
        }
    }
}

TEST(ShippedAssets, SlimeIsCrispAndStandsOnTheFloor) {
    const QImage image(QString::fromStdString((assets_dir() / "slime.png").string()));
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.hasAlphaChannel());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(image.pixel(x, y));
            ASSERT_TRUE(a == 0 || a == 255) << "half-transparent pixel at " << x << "," << y;
        }
    // idle frame 0: feet on the cell's last row, the top rows left for the emote.
    const QImage idle = image.copy(0, 0, 36, 36);
    // Both start outside the cell, so an empty cell leaves -1 and 36 and the check of the lowest
    // row fails. Otherwise they end as the last and first rows with a visible pixel.
    int lowest = -1, highest = 36;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x)
            if (qAlpha(idle.pixel(x, y)) != 0) {
                lowest = std::max(lowest, y);
                highest = std::min(highest, y);
            }
    EXPECT_EQ(lowest, 35);
    // Rows 0 to 9 must be empty.
    EXPECT_GE(highest, 10);
}

TEST(ShippedAssets, OptionalFilesExistAndLoad) {
    const fs::path dir = assets_dir();

    const Json fx = sheet_table::read_table(dir / "fx" / "levelup.json");
    const QImage aura(QString::fromStdString((dir / "fx" / "levelup.png").string()));
    ASSERT_FALSE(aura.isNull());
    const int fw = fx.at("frame_w").get<int>(), fh = fx.at("frame_h").get<int>();
    const Json& levelup = fx.at("animations").at("levelup");
    EXPECT_EQ(fx.at("animations").begin().key(), "levelup");
    // The frames lie side by side from the left edge, so their total width has to fit. Rows count
    // from 0, hence row + 1 for the height.
    EXPECT_LE(levelup.at("frames").get<int>() * fw, aura.width());
    EXPECT_LE((levelup.at("row").get<int>() + 1) * fh, aura.height());
    EXPECT_FALSE(sheet_table::truthy(levelup.at("loop")));
    EXPECT_LE(fx.at("ground_y").get<int>(), fh);

    for (const char* name : {"food", "clock", "gear", "emote_sick", "emote_sleepy", "emote_hungry",
                             "emote_bored", "emote_tasks", "emote_happy"}) {
        const QImage icon(QString::fromStdString((dir / "icons" / (std::string(name) + ".png")).string()));
        // An icon that cannot be loaded is a null image of size 0 x 0 and fails here too, so no
        // separate check is needed.
        EXPECT_EQ(icon.size(), QSize(16, 16)) << name;
    }

    for (const char* name : {"levelup", "unlock", "eat", "pet", "reminder"}) {
        SCOPED_TRACE(name);
        QFile file(QString::fromStdString((dir / "sounds" / (std::string(name) + ".wav")).string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray wav = file.readAll();
        // The readers below index up to byte 43, so a shorter file has to stop the test here.
        ASSERT_GE(wav.size(), 44);
        // WAV numbers are little-endian and are put together byte by byte, whatever the machine's
        // own order. The casts to quint8 keep bytes from 0x80 up from turning negative: 0x10, 0x00
        // gives 16.
        const auto u16 = [&](int at) { return quint16(quint8(wav[at]) | quint8(wav[at + 1]) << 8); };
        const auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
        EXPECT_EQ(wav.left(4), "RIFF");
        EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(u16(20), 1);  // PCM
        EXPECT_EQ(u16(22), 1);  // one channel
        EXPECT_EQ(u16(34), 16); // 16-bit
        EXPECT_EQ(wav.mid(36, 4), "data");
        // The sound data must fill the rest of the file, so neither a cut file nor one with
        // further chunks behind the data passes.
        EXPECT_EQ(u32(40), quint32(wav.size() - 44));
        // Two bytes make one sample, as there is one 16-bit channel, and offset 24 holds the
        // samples per second: 22050 bytes at 22050 Hz last 0.5 s.
        const double seconds = double(u32(40)) / 2 / u32(24);
        EXPECT_GT(seconds, 0.1);
        EXPECT_LT(seconds, 1.0);
    }
}

// --- Factor, target size and scaling mode --------------------------------------------------

TEST(SheetTable, RoundHalfEven) {
    // Exact halves go to the even neighbour, on both sides of zero: 2.5 gives 2, 3.5 gives 4 and
    // -1.5 gives -2. Anything off the half goes to the nearest whole number.
    const std::pair<double, long long> cases[] = {{0.5, 0},  {1.5, 2},   {2.5, 2},  {3.5, 4},  {64.08, 64},
                                                  {-0.5, 0}, {-1.5, -2}, {2.49, 2}, {2.51, 3}, {72.0, 72}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(sheet_table::round_half_even(value), expected) << value;
}

// One table to load and what the sheet must make of it. display_h and smooth are kept as JSON
// values because their type, and whether they are there at all, is part of what is tested.
struct SizeCase {
    const char* what;
    int frame_w, frame_h;
    Json display_h; // null: absent
    Json smooth;    // "absent": absent
    int scale;
    int expected_scale;
    double factor;
    QSize size;
    bool smooth_expected;
};

// The factor is display_h / frame_h x scale, and the size is the cell times the factor, rounded.
// For 89 x 100 with display_h 36 at scale 2 the factor is 0.72, so 64.08 x 72 becomes 64 x 72.
// Without a smooth entry, the cases below 1 are smooth and the others are not.
TEST(SpriteSheetLoad, FactorTargetSizeAndScalingMode) {
    // A marker is needed because null is itself a value under test for smooth: present but null
    // means false, while absent leaves the choice to the factor.
    const Json absent = "absent";
    const SizeCase cases[] = {
        {"shipped layout", 36, 36, 36, absent, 2, 2, 2.0, {72, 72}, false},
        {"shrunk art is smooth", 89, 100, 36, absent, 2, 2, 0.72, {64, 72}, true},
        {"unless told not to be", 89, 100, 36, false, 2, 2, 0.72, {64, 72}, false},
        {"display_h defaults to frame_h", 10, 20, nullptr, absent, 3, 3, 3.0, {30, 60}, false},
        {"scale 0 is 1", 36, 36, 36, absent, 0, 1, 1.0, {36, 36}, false},
        {"negative scale is 1", 36, 36, 36, absent, -4, 1, 1.0, {36, 36}, false},
        {"ties go to even: 2.5 -> 2", 5, 2, 1, absent, 1, 1, 0.5, {2, 1}, true},
        {"ties go to even: 3.5 -> 4", 7, 2, 1, absent, 1, 1, 0.5, {4, 1}, true},
        {"at least one pixel", 3, 3, 1, absent, 1, 1, 1.0 / 3.0, {1, 1}, true},
        {"smooth by truthiness: text", 36, 36, 36, "yes", 2, 2, 2.0, {72, 72}, true},
        {"smooth by truthiness: 0", 36, 36, 18, 0, 1, 1, 0.5, {18, 18}, false},
        {"smooth by truthiness: null", 36, 36, 18, nullptr, 1, 1, 0.5, {18, 18}, false},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Files files;
        Json meta = table(c.frame_w, c.frame_h, {{"idle", {{"row", 0}, {"frames", 2}}}});
        // For display_h, unlike smooth, null in the case means that the key is left out.
        if (!c.display_h.is_null())
            meta["display_h"] = c.display_h;
        if (c.smooth != absent)
            meta["smooth"] = c.smooth;
        const SpriteSheet sheet(files.png(grid_image(2, 1, c.frame_w, c.frame_h)), files.json(meta), c.scale);
        EXPECT_EQ(sheet.scale(), c.expected_scale);
        EXPECT_DOUBLE_EQ(sheet.factor(), c.factor);
        EXPECT_EQ(sheet.size(), c.size);
        EXPECT_EQ(sheet.smooth(), c.smooth_expected);
        // A sheet may keep frames at the cell's size and enlarge them when drawing, so a pixmap's
        // own size is not the shown size; the product with draw_scale must be, for both facings.
        EXPECT_EQ(sheet.pixmap("idle", 0).size() * sheet.draw_scale(), c.size);
        EXPECT_EQ(sheet.pixmap("idle", 1, true).size() * sheet.draw_scale(), c.size);
    }
}

TEST(SpriteSheetLoad, RealsAreTruncatedAndDefaultsApply) {
    Files files;
    // Fractions are cut off, not rounded: 4.9 gives 4 and 2.99 gives 2 frames. An empty text
    // counts as false for loop and as no successor for next, while idle shows the defaults of 8
    // fps and looping.
    const Json meta = {{"frame_w", 4.9},
                       {"frame_h", 4.2},
                       {"animations",
                        {{"idle", {{"row", 0.7}, {"frames", 2.99}}},
                         {"hop", {{"row", 0}, {"frames", 1}, {"fps", 2.5}, {"loop", ""}, {"next", ""}}}}}};
    const SpriteSheet sheet(files.png(grid_image(2, 1, 4, 4)), files.json(meta), 1);
    EXPECT_EQ(sheet.frame_w(), 4);
    EXPECT_EQ(sheet.frame_h(), 4);
    // Not given in the table, so it follows frame_h after truncation, 4 and not 4.2.
    EXPECT_EQ(sheet.display_h(), 4);
    const AnimDef idle = def("idle", 2, 8.0, true);
    const AnimDef hop = def("hop", 1, 2.5, false);
    EXPECT_EQ(sheet.anim("idle"), idle);
    EXPECT_EQ(sheet.anim("hop"), hop);
    EXPECT_DOUBLE_EQ(hop.frame_seconds(), 0.4);
    EXPECT_DOUBLE_EQ(hop.duration(), 0.4);
    // With fps 0 or below there is no 1 / fps, so a frame lasts one second; three frames then last
    // 3 s.
    EXPECT_DOUBLE_EQ(def("x", 3, 0.0, true).frame_seconds(), 1.0);
    EXPECT_DOUBLE_EQ(def("x", 3, -2.0, true).duration(), 3.0);
    EXPECT_EQ(sheet.frames("idle").size(), 2u);
}

// --- Tint ------------------------------------------------------------------------------------

TEST(SpriteSheetTint, MultipliesColoursAndKeepsTransparency) {
    Files files;
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(200, 100, 50, 255));
    image.setPixel(1, 0, qRgba(255, 255, 255, 255));
    image.setPixel(2, 0, qRgba(0, 0, 0, 0));
    image.setPixel(3, 0, qRgba(255, 0, 0, 0)); // transparent with colour left in it
    const fs::path png = files.png(image);
    const fs::path meta = files.json(table(4, 1, {{"idle", {{"row", 0}, {"frames", 1}}}}));

    const SpriteSheet sheet(png, meta, 1, "#7FB6FF");
    EXPECT_EQ(sheet.tint(), "#7FB6FF");
    const QImage out = sheet.pixmap("idle", 0).toImage().convertToFormat(QImage::Format_ARGB32);
    // Allows one step of rounding in each colour, since premultiplied storage can shift a value
    // slightly. Alpha must match exactly.
    const auto near = [](QRgb got, int r, int g, int b, int a) {
        return std::abs(qRed(got) - r) <= 1 && std::abs(qGreen(got) - g) <= 1 &&
               std::abs(qBlue(got) - b) <= 1 && qAlpha(got) == a;
    };
    // Each channel is multiplied by the tint's and divided by 255: 200 x 127 / 255 = 99 and 100 x
    // 182 / 255 = 71. Blue stays 50 because the tint's blue is 255.
    EXPECT_TRUE(near(out.pixel(0, 0), 200 * 0x7F / 255, 100 * 0xB6 / 255, 50, 255));
    EXPECT_TRUE(near(out.pixel(1, 0), 0x7F, 0xB6, 0xFF, 255)); // white becomes the tint
    EXPECT_EQ(qAlpha(out.pixel(2, 0)), 0);
    EXPECT_EQ(qAlpha(out.pixel(3, 0)), 0);
    // Masks come from the tinted frames and still follow the alpha.
    EXPECT_EQ(sheet.mask("idle", 0), QRegion(0, 0, 2, 1));

    // No tint, and a text that is no colour: drawn as it is, the text still remembered.
    for (const char* tint : {"", "nope"}) {
        const SpriteSheet plain(png, meta, 1, tint);
        EXPECT_EQ(plain.tint(), tint);
        EXPECT_EQ(plain.pixmap("idle", 0).toImage().convertToFormat(QImage::Format_ARGB32).pixel(0, 0),
                  qRgba(200, 100, 50, 255));
    }
}

// --- Frames, mirrored frames and hit masks ---------------------------------------------------

TEST(SpriteSheetFrames, CutPerRowMirroredAndMasked) {
    Files files;
    // 3 columns x 2 rows of 4 x 2 cells; left half opaque. Scale 2 doubles them.
    const Json meta =
        table(4, 2, {{"idle", {{"row", 0}, {"frames", 3}}}, {"walk", {{"row", 1}, {"frames", 2}}}});
    // Each 4 x 2 cell is shown at 8 x 4.
    const SpriteSheet sheet(files.png(grid_image(3, 2, 4, 2)), files.json(meta), 2);
    ASSERT_EQ(sheet.frames("idle").size(), 3u);
    ASSERT_EQ(sheet.frames("walk").size(), 2u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cell_of(sheet.pixmap("idle", i)), std::make_pair(i, 0));
    EXPECT_EQ(cell_of(sheet.pixmap("walk", 1)), std::make_pair(1, 1));

    // Facing left is the scaled frame mirrored; so is its mask.
    const QImage right = sheet.pixmap("walk", 1).toImage();
    // Mirroring applies to each frame alone; the order of the frames stays as it is, so index 1 is
    // the same cell in both facings.
    const QImage left = sheet.pixmap("walk", 1, true).toImage();
    EXPECT_EQ(left, right.mirrored(true, false));
    // Masks are in shown pixels, not cell pixels: the opaque half of an 8 x 4 frame is 4 x 4, at x
    // = 0 when facing right and at x = 4 when mirrored.
    EXPECT_EQ(sheet.mask("walk", 1), QRegion(0, 0, 4, 4));
    EXPECT_EQ(sheet.mask("walk", 1, true), QRegion(4, 0, 4, 4));
    // The same list comes back at each call, so a reference to it can be compared and kept while
    // the sheet lives.
    EXPECT_EQ(&sheet.masks("walk", true), &sheet.masks("walk", true));
}

// At whole-number scales the frames are kept at the cell's size and enlarged when drawn: what
// shows must be exactly Qt's own nearest scaling of each cell, also for cells cut short by the
// image's right edge (clear there, or black without alpha) and for images of other formats
// (no alpha, a palette with and without transparency, which is cut from its indices).
TEST(SpriteSheetFrames, WholeNumberScalesGiveQtsPixelsAlsoAtTheEdges) {
    Files files;
    QImage argb(11, 8, QImage::Format_ARGB32); // 3 x 2 cells of 4 x 4, the last column partial
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            argb.setPixel(x, y, qRgba(20 * x + 3, 30 * y + 5, 7 * x * y % 256, (40 * x + 60 * y) % 256));
    // Palettes with every kind of alpha, and opaque ones.
    QImage translucent_palette(argb.size(), QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back(qRgba(16 * i + 5, 255 - 13 * i, 90 + 7 * i, 17 * i));
    translucent_palette.setColorTable(colours);
    // The index runs through all 16 entries, so the alphas from 0 to 255 in steps of 17 all
    // appear, and neighbouring pixels differ enough to show a frame cut one pixel off.
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            translucent_palette.setPixel(x, y, (x + 3 * y) % 16);
    const QImage images[] = {
        argb, argb.convertToFormat(QImage::Format_RGB888), translucent_palette,
        argb.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8)};
    const Json meta =
        table(4, 4, {{"idle", {{"row", 0}, {"frames", 3}}}, {"walk", {{"row", 1}, {"frames", 3}}}});
    for (const QImage& image : images) {
        const fs::path png = files.png(image);
        const QImage read = read_png(png);
        // A palette image must come back from the file as one and the others must not; otherwise
        // the loop would not reach the cutting from indices that it is here to test.
        ASSERT_EQ(read.format() == QImage::Format_Indexed8, image.format() == QImage::Format_Indexed8);
        // The format decides how copy fills the part of a cell beyond the right edge: transparent
        // with alpha, black without. That is why the conversion comes before the copy.
        const QImage whole = read.convertToFormat(read.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                         : QImage::Format_RGB32);
        for (int scale : {1, 2, 3}) {
            const SpriteSheet sheet(png, files.json(meta), scale);
            for (const auto& [name, row] : {std::pair{"idle", 0}, std::pair{"walk", 1}}) {
                // Three, although the last column has 3 of its 4 pixels: a column that lies partly
                // in the image still counts as drawn.
                ASSERT_EQ(sheet.frames(name).size(), 3u);
                for (int c = 0; c < 3; ++c) {
                    const QImage expected =
                        whole.copy(c * 4, row * 4, 4, 4)
                            .scaled(sheet.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                    EXPECT_EQ(drawn(sheet, sheet.pixmap(name, c)), expected)
                        << image.format() << " " << name << " " << c << " at scale " << scale;
                    // Without transparency a frame has no alpha, so no hit mask of its own.
                    EXPECT_EQ(sheet.pixmap(name, c).hasAlphaChannel(), read.hasAlphaChannel());
                }
            }
        }
    }
}

// Faint pixels (the edges of smooth-scaled art) let clicks through: solid means alpha >= 128.
TEST(SpriteSheetFrames, MaskCountsAlphaFrom128) {
    Files files;
    QImage image(4, 1, QImage::Format_ARGB32);
    const int alphas[] = {0, 127, 128, 255};
    for (int x = 0; x < 4; ++x)
        image.setPixel(x, 0, qRgba(255, 255, 255, alphas[x]));
    // Pixels 2 and 3 are solid. Mirrored, the alphas read 255, 128, 127, 0, so the solid pair
    // moves to the left edge.
    const SpriteSheet sheet(files.png(image),
                            files.json(table(4, 1, {{"idle", {{"row", 0}, {"frames", 1}}}})), 1);
    EXPECT_EQ(sheet.mask("idle", 0), QRegion(2, 0, 2, 1));
    EXPECT_EQ(sheet.mask("idle", 0, true), QRegion(0, 0, 2, 1));
}

TEST(SpriteSheetFrames, SheetWithoutAlphaHasEmptyMasks) {
    Files files;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const SpriteSheet sheet(files.png(image),
                            files.json(table(4, 4, {{"idle", {{"row", 0}, {"frames", 1}}}})), 2, "#7FB6FF");
    // An empty mask here means that the picture has no transparency to take a shape from, not that
    // nothing is drawn. Tinting must not change that, and the frames themselves exist.
    EXPECT_TRUE(sheet.mask("idle", 0).isEmpty());
    EXPECT_TRUE(sheet.mask("idle", 0, true).isEmpty());
    EXPECT_FALSE(sheet.pixmap("idle", 0).isNull());
}

TEST(SpriteSheetFrames, LookupsWrapAndUndeclaredNamesShowIdle) {
    Files files;
    const Json meta =
        table(4, 2, {{"idle", {{"row", 0}, {"frames", 3}}}, {"walk", {{"row", 1}, {"frames", 2}}}});
    const SpriteSheet sheet(files.png(grid_image(3, 2, 4, 2)), files.json(meta), 1);
    // Indices wrap in both directions over the 3 frames: 4 gives 1, -1 gives 2 and -4 gives 2. The
    // large negative index checks that the remainder is brought back into 0 to 2: -2000000000
    // leaves -2, which becomes 1.
    const std::pair<int, int> cases[] = {{0, 0}, {3, 0}, {4, 1}, {-1, 2}, {-3, 0}, {-4, 2}, {-2000000000, 1}};
    for (auto [index, column] : cases)
        EXPECT_EQ(cell_of(sheet.pixmap("idle", index)).first, column) << index;
    EXPECT_FALSE(sheet.has("nope"));
    // Addresses are compared, so an undeclared name has to give idle's own entry and not an equal
    // copy.
    EXPECT_EQ(&sheet.anim("nope"), &sheet.anim("idle"));
    EXPECT_EQ(cell_of(sheet.pixmap("nope", 1)), std::make_pair(1, 0));
    EXPECT_EQ(&sheet.mask("nope", 4, true), &sheet.mask("idle", 1, true));
    // Cells beyond the image's right edge are not cut: the list holds the drawn columns.
    const SpriteSheet wide(files.png(grid_image(3, 2, 4, 2)),
                           files.json(table(4, 2, {{"idle", {{"row", 0}, {"frames", 5}}}})), 1);
    // Three columns exist where five frames are declared. The list is shorter, but the definition
    // keeps 5, so the timing of the animation follows the table and the lookup wraps over what was
    // cut.
    EXPECT_EQ(wide.frames("idle").size(), 3u);
    EXPECT_EQ(wide.anim("idle").frames, 5);
}

// --- Fallbacks -------------------------------------------------------------------------------

struct FallbackCase {
    // One table with undrawn animations, the pairs that missing() must report and the row whose
    // cells each name must show in the end.
    const char* what;
    Json animations; // over an image of 2 rows: idle row 0, walk row 1
    // Pairs of an undrawn name and the name whose frames it took, in the order of the table.
    std::vector<std::pair<std::string, std::string>> missing;
    std::map<std::string, int> shown_row; // name -> row whose frames it shows
};

TEST(SpriteSheetFallback, ResolutionTable) {
    const Json idle = {{"row", 0}, {"frames", 2}};
    const Json walk = {{"row", 1}, {"frames", 2}};
    // Row 7 lies below the two rows of the image, so the entry cannot be drawn and has to borrow.
    // A null fallback leaves the key out, which differs from an empty text.
    const auto undrawn = [](Json fallback) {
        Json e = {{"row", 7}, {"frames", 6}};
        if (!fallback.is_null())
            e["fallback"] = fallback;
        return e;
    };
    // Names are resolved in table order. When a comes before b, it passes through the undrawn b
    // and reports walk; when b comes first, it already has frames, so a stops there and reports b.
    // A chain that returns to a name it has passed ends at idle: with a to b, b to c and c to b,
    // both a and b get idle, and c then finds b.
    const FallbackCase cases[] = {
        {"direct",
         {{"idle", idle}, {"walk", walk}, {"walk_sad", undrawn("walk")}},
         {{"walk_sad", "walk"}},
         {{"walk_sad", 1}}},
        {"no fallback", {{"idle", idle}, {"sad", undrawn(nullptr)}}, {{"sad", "idle"}}, {{"sad", 0}}},
        {"empty fallback", {{"idle", idle}, {"sad", undrawn("")}}, {{"sad", "idle"}}, {{"sad", 0}}},
        {"undeclared fallback", {{"idle", idle}, {"sad", undrawn("ghost")}}, {{"sad", "idle"}}, {{"sad", 0}}},
        {"two naming each other",
         {{"idle", idle}, {"walk", walk}, {"a", undrawn("b")}, {"b", undrawn("a")}},
         {{"a", "idle"}, {"b", "a"}}, // b finds a already showing idle's frames
         {{"a", 0}, {"b", 0}}},
        {"itself", {{"idle", idle}, {"a", undrawn("a")}}, {{"a", "idle"}}, {{"a", 0}}},
        {"chain to a drawn row",
         {{"idle", idle}, {"walk", walk}, {"a", undrawn("b")}, {"b", undrawn("walk")}},
         {{"a", "walk"}, {"b", "walk"}},
         {{"a", 1}, {"b", 1}}},
        {"earlier resolution is the nearest name",
         {{"idle", idle}, {"walk", walk}, {"b", undrawn("walk")}, {"a", undrawn("b")}},
         {{"b", "walk"}, {"a", "b"}},
         {{"a", 1}, {"b", 1}}},
        {"cycle reached from a chain",
         {{"idle", idle}, {"a", undrawn("b")}, {"b", undrawn("c")}, {"c", undrawn("b")}},
         {{"a", "idle"}, {"b", "idle"}, {"c", "b"}},
         {{"a", 0}, {"c", 0}}},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.what);
        Files files;
        const SpriteSheet sheet(files.png(grid_image(2, 2, 4, 2)), files.json(table(4, 2, c.animations)), 1);
        EXPECT_EQ(sheet.missing(), c.missing);
        for (const auto& [name, row] : c.shown_row) {
            EXPECT_TRUE(sheet.has(name));
            // Frame 1 is read instead of frame 0, so a wrong column shows as well as a wrong row.
            EXPECT_EQ(cell_of(sheet.pixmap(name, 1)), std::make_pair(1, row)) << name;
            // The frame is mirrored back first, because cell_of needs the opaque half on the left.
            EXPECT_EQ(cell_of(sheet.pixmap(name, 0, true).transformed(QTransform().scale(-1, 1))).second,
                      row);
        }
    }
}

TEST(SpriteSheetFallback, BorrowedListsAreSharedNotCopied) {
    Files files;
    const Json meta = table(4, 2,
                            {{"idle", {{"row", 0}, {"frames", 2}}},
                             {"walk", {{"row", 1}, {"frames", 2}}},
                             {"walk_sad", {{"row", 5}, {"frames", 6}, {"fallback", "walk"}}}});
    const SpriteSheet sheet(files.png(grid_image(2, 2, 4, 2)), files.json(meta), 1);
    for (bool flipped : {false, true}) {
        // Equal addresses mean that both names lead to one list. Borrowing therefore costs no
        // second set of pixmaps, and the frames of the two names cannot drift apart.
        EXPECT_EQ(&sheet.frames("walk_sad", flipped), &sheet.frames("walk", flipped));
        EXPECT_EQ(&sheet.masks("walk_sad", flipped), &sheet.masks("walk", flipped));
    }
    EXPECT_EQ(sheet.anim("walk_sad").frames, 6); // plays on its own table entry
}

// --- Errors ----------------------------------------------------------------------------------

enum class Kind { File, Value, Key };

// The files to write and the error that loading them must raise. Cases with an empty message get
// their text from the system or the JSON parser, so less is asked of it.
struct ErrorCase {
    const char* what;
    std::string meta;    // the table's text; "" for no table file
    bool png = true;     // write a 2 x 1 grid of 4 x 4 cells
    std::string message; // exact; "{png}"/"{meta}" replaced by the paths; empty: only the kind
    Kind kind;
};

TEST(SpriteSheetErrors, MessagesAndKinds) {
    // A valid animations entry, added to tables whose fault lies elsewhere, so that the expected
    // error is the one that comes up.
    const std::string idle = R"("animations": {"idle": {"row": 0, "frames": 2}})";
    const ErrorCase cases[] = {
        {"no table", "", true, "", Kind::File},
        {"table not JSON", "{\"frame_w\": ", true, "", Kind::Value},
        {"table not an object", "[1, 2]", true, "{meta} debe contener un objeto JSON", Kind::Value},
        {"no frame_w", R"({"frame_h": 4, )" + idle + "}", true, "frame_w", Kind::Key},
        {"no frame_h", R"({"frame_w": 4, )" + idle + "}", true, "frame_h", Kind::Key},
        {"no animations", R"({"frame_w": 4, "frame_h": 4})", true, "animations", Kind::Key},
        {"no row", R"({"frame_w": 4, "frame_h": 4, "animations": {"idle": {"frames": 2}}})", true, "row",
         Kind::Key},
        {"no frames", R"({"frame_w": 4, "frame_h": 4, "animations": {"idle": {"row": 0}}})", true, "frames",
         Kind::Key},
        {"no image", R"({"frame_w": 4, "frame_h": 4, )" + idle + "}", false,
         "no se pudo cargar el sprite sheet: {png}", Kind::File},
        // The image is loaded before the animations are read.
        {"no image and no animations", R"({"frame_w": 4, "frame_h": 4})", false,
         "no se pudo cargar el sprite sheet: {png}", Kind::File},
        {"no idle", R"({"frame_w": 4, "frame_h": 4, "animations": {"walk": {"row": 0, "frames": 2}}})", true,
         "slime.json debe definir al menos la animacion 'idle'", Kind::Value},
        {"idle below the image",
         R"({"frame_w": 4, "frame_h": 4, "animations": {"idle": {"row": 1, "frames": 2}}})", true,
         "{png} no llega ni a la fila de 'idle' (4 px de alto, frames de 4)", Kind::Value},
        {"frame_h taller than the image", R"({"frame_w": 4, "frame_h": 5, )" + idle + "}", true,
         "{png} no llega ni a la fila de 'idle' (4 px de alto, frames de 5)", Kind::Value},
        {"frame_h 0", R"({"frame_w": 4, "frame_h": 0, )" + idle + "}", true,
         "'frame_w' y 'frame_h' deben ser mayores que 0", Kind::Value},
        {"frame_w not a number", R"({"frame_w": "4", "frame_h": 4, )" + idle + "}", true,
         "'frame_w' debe ser un número", Kind::Value},
        {"frames 0", R"({"frame_w": 4, "frame_h": 4, "animations": {"idle": {"row": 0, "frames": 0}}})", true,
         "la animación 'idle' debe tener al menos un frame", Kind::Value},
        {"negative row", R"({"frame_w": 4, "frame_h": 4, "animations": {"idle": {"row": -1, "frames": 1}}})",
         true, "la animación 'idle' tiene una fila negativa", Kind::Value},
        {"fps not a number",
         R"({"frame_w": 4, "frame_h": 4, "animations": {"idle": {"row": 0, "frames": 1, "fps": "fast"}}})",
         true, "'fps' debe ser un número", Kind::Value},
        {"huge display_h", R"({"frame_w": 4, "frame_h": 4, "display_h": 100000, )" + idle + "}", true,
         "los frames escalados superan 4096 px", Kind::Value},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        Files files;
        // Without an image the path is still built, since the message has to name it, but no file
        // is written there.
        const fs::path png = c.png ? files.png(grid_image(2, 1, 4, 4)) : files.path("sheet.png");
        const fs::path meta = c.meta.empty() ? files.path("sheet.json") : files.text(c.meta);
        std::string expected = c.message;
        // The folder's name differs in each run, so the table holds placeholders that are replaced
        // here. Just the first occurrence is replaced; the messages use each placeholder at most
        // once.
        for (const auto& [key, value] : {std::pair<std::string, fs::path>{"{png}", png}, {"{meta}", meta}})
            if (const auto at = expected.find(key); at != std::string::npos)
                expected.replace(at, key.size(), path_text(value));
        try {
            SpriteSheet sheet(png, meta, 2);
            // Reached when nothing was thrown. Without it a table that loads by mistake would pass
            // without a single check.
            ADD_FAILURE() << "loaded";
        } catch (const SheetKeyError& e) {
            EXPECT_EQ(c.kind, Kind::Key);
            // For a missing key the message is the key itself, without further words, so both ways
            // of reading it must agree.
            EXPECT_EQ(e.key(), e.what());
            if (!expected.empty()) {
                EXPECT_EQ(std::string(e.what()), expected);
            }
        } catch (const SheetFileError& e) {
            EXPECT_EQ(c.kind, Kind::File);
            if (!expected.empty()) {
                EXPECT_EQ(std::string(e.what()), expected);
            } else { // the system's message, naming the file
                // The one file error without a fixed text is the missing table, so the path to
                // look for is that of the table and not of the image.
                EXPECT_NE(std::string(e.what()).find(path_text(meta)), std::string::npos);
            }
        } catch (const SheetValueError& e) {
            EXPECT_EQ(c.kind, Kind::Value);
            if (!expected.empty()) {
                EXPECT_EQ(std::string(e.what()), expected);
            } else { // the parser's message
                EXPECT_NE(std::string(e.what()).find("parse error"), std::string::npos) << e.what();
            }
        }
    }
}

TEST(SpriteSheetErrors, ImageThatIsNotAPicture) {
    Files files;
    const fs::path png = files.text("not a png", "broken.png");
    const fs::path meta = files.json(table(4, 4, {{"idle", {{"row", 0}, {"frames", 1}}}}));
    try {
        // The file exists and can be read, yet gives the same message as a missing image: loading
        // does not tell the two apart.
        SpriteSheet sheet(png, meta);
        ADD_FAILURE() << "loaded";
    } catch (const SheetFileError& e) {
        EXPECT_EQ(std::string(e.what()), "no se pudo cargar el sprite sheet: " + path_text(png));
    }
}

// A sheet cut later is sized and animated from its table alone, shows nothing until cut, and
// then holds exactly the frames of a sheet cut at once.
TEST(SpriteSheetCutting, LaterKnowsTheTableAtOnceAndCutsTheSameFrames) {
    Files files;
    // idle drawn on row 0; walk declared beyond the image, so it borrows idle's frames.
    const Json meta =
        table(4, 2, {{"idle", {{"row", 0}, {"frames", 3}}}, {"walk", {{"row", 5}, {"frames", 2}}}});
    const fs::path png = files.png(grid_image(3, 1, 4, 2));
    const fs::path json = files.json(meta);
    const SpriteSheet now(png, json, 2, "#80ff80");
    // Not const, because cut_frames changes the sheet after it was built.
    SpriteSheet later(png, json, 2, "#80ff80", SpriteSheet::Cutting::Later);

    EXPECT_FALSE(later.has_frames());
    EXPECT_EQ(later.size(), now.size());
    EXPECT_EQ(later.draw_scale(), now.draw_scale());
    EXPECT_EQ(later.animations(), now.animations());
    EXPECT_EQ(later.anim("walk"), now.anim("walk"));
    // Before cutting, a lookup still returns something usable, a null pixmap or an empty region,
    // so a window can ask for frames without checking has_frames first.
    EXPECT_TRUE(later.pixmap("idle", 1).isNull());
    EXPECT_TRUE(later.pixmap("walk", 0, true).isNull());
    EXPECT_TRUE(later.mask("idle", 0).isEmpty());
    EXPECT_TRUE(later.frames("idle").empty());
    // Empty although walk has no row of its own: borrowing is settled when the frames are cut, not
    // when the table is read.
    EXPECT_TRUE(later.missing().empty());

    later.cut_frames();
    ASSERT_TRUE(later.has_frames());
    EXPECT_EQ(later.missing(), now.missing());
    for (const char* name : {"idle", "walk"}) {
        for (bool flipped : {false, true}) {
            ASSERT_EQ(later.frames(name, flipped).size(), now.frames(name, flipped).size()) << name;
            // walk declares 2 frames but borrows a list of 3, so index 2 is a real frame there
            // too.
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(later.pixmap(name, i, flipped).toImage(), now.pixmap(name, i, flipped).toImage())
                    << name << " " << i << " " << flipped;
                EXPECT_EQ(later.mask(name, i, flipped), now.mask(name, i, flipped)) << name << " " << i;
            }
        }
    }
    // Once cut, a second call changes nothing.
    const QPixmap* first = &later.pixmap("idle", 0);
    later.cut_frames();
    EXPECT_EQ(&later.pixmap("idle", 0), first);
}

// The size a PNG's header states, read from its first 24 bytes; anything else at the start
// of the file is no PNG.
TEST(PngHeader, StatesTheSizeOrNothing) {
    Files files;
    const fs::path png = files.png(grid_image(3, 2, 5, 7));
    std::ifstream in(png, std::ios::binary);
    const std::string real((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The signature and the whole header chunk take 33 bytes. The size is checked first because
    // the edits below replace bytes inside that part.
    ASSERT_GT(real.size(), 33u);
    EXPECT_EQ(png_header_size(png), QSize(15, 14));
    // 24 bytes reach exactly to the end of the height: 8 of signature, 4 of length, 4 of type, 4
    // of width and 4 of height. One byte less is among the failing cases.
    EXPECT_EQ(png_header_size(std::string_view(real).substr(0, 24)), QSize(15, 14));

    // Overwrites as many bytes as it is given, so the file keeps its length and differs from the
    // real one in that field alone.
    const auto with = [&](std::size_t at, std::string_view bytes) {
        std::string copy = real;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Texts with zero bytes carry their length explicitly, since a plain literal would end at its
    // first zero. The checksum is not corrected after an edit, so each case rests on the changed
    // field.
    const Case none[] = {
        {"empty", ""},
        {"the signature alone", real.substr(0, 8)},
        {"cut inside the height", real.substr(0, 23)},
        {"another signature", with(1, "JPG")},
        {"another first chunk", with(12, "IDAT")},
        {"a header of another length", with(8, std::string_view("\0\0\0\x0e", 4))},
        {"no width", with(16, std::string_view("\0\0\0\0", 4))},
        {"no height", with(20, std::string_view("\0\0\0\0", 4))},
        {"a width beyond 2^31 - 1", with(16, std::string_view("\x80\0\0\0", 4))},
    };
    for (const Case& c : none)
        EXPECT_EQ(png_header_size(std::string_view(c.bytes)), std::nullopt) << c.what;
    // The largest width that is accepted, one below the failing case above. The conversion to
    // string_view picks the overload that takes the bytes, not the one that takes a file's path.
    EXPECT_EQ(png_header_size(std::string_view(with(16, "\x7f\xff\xff\xff"))), QSize(0x7fffffff, 14));
    // A file that cannot be opened gives no size and no exception, like a file that is no PNG.
    EXPECT_EQ(png_header_size(files.path("none.png")), std::nullopt);
}

// Which errors a sheet cut later gives at once, and which only when it is cut: everything
// the image's header and the table can tell comes at once (a missing image still before a
// broken table, as when cutting at once); only pixels that cannot be decoded wait.
TEST(SpriteSheetCutting, LaterReportsAMissingImageAtOnceAndABrokenOneWhenCut) {
    Files files;
    const Json meta = table(4, 4, {{"idle", {{"row", 0}, {"frames", 1}}}});
    const std::string failure = "no se pudo cargar el sprite sheet: ";
    const auto later = [](const fs::path& png, const fs::path& json) {
        return SpriteSheet(png, json, 2, {}, SpriteSheet::Cutting::Later);
    };

    const fs::path none = files.path("none.png");
    try {
        // Both files are at fault, as the table has no animations. The error must be the image's,
        // which fixes the order of the checks.
        later(none, files.text(R"({"frame_w": 4, "frame_h": 4})", "no-animations.json"));
        ADD_FAILURE() << "a missing image was accepted";
    } catch (const SheetFileError& e) {
        EXPECT_EQ(std::string(e.what()), failure + path_text(none));
    }
    // The first text has no signature at all; the second is the bare signature with no header
    // behind it. Neither states a size, so both fail when the sheet is built.
    for (const char* bytes : {"not a png", "\x89PNG\r\n\x1a\n"}) {
        const fs::path broken = files.text(bytes, "header.png");
        try {
            later(broken, files.json(meta));
            ADD_FAILURE() << "an image without a PNG header was accepted: " << bytes;
        } catch (const SheetFileError& e) {
            EXPECT_EQ(std::string(e.what()), failure + path_text(broken));
        }
    }
    // The image's header says it ends above idle's row (2 px high, frames of 4).
    const fs::path shallow = files.png(grid_image(1, 1, 4, 2), "shallow.png");
    try {
        later(shallow, files.json(meta));
        ADD_FAILURE() << "an image too short for idle was accepted";
    } catch (const SheetValueError& e) {
        EXPECT_EQ(std::string(e.what()),
                  path_text(shallow) + " no llega ni a la fila de 'idle' (2 px de alto, frames de 4)");
    }
    // The same words as when cutting at once.
    try {
        SpriteSheet(shallow, files.json(meta));
        ADD_FAILURE() << "an image too short for idle was cut";
    } catch (const SheetValueError& e) {
        EXPECT_EQ(std::string(e.what()),
                  path_text(shallow) + " no llega ni a la fila de 'idle' (2 px de alto, frames de 4)");
    }

    // A whole header, tall enough, and no pixels after it: found only by cutting.
    std::ifstream in(files.png(grid_image(1, 2, 4, 4), "tall.png"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The signature and header chunk alone: size 4 x 8 and no pixel data. That is enough for the
    // checks made at once, so the sheet can be built.
    const fs::path cut_short = files.text(whole.substr(0, 33), "short.png");
    SpriteSheet sheet = later(cut_short, files.json(meta));
    // Known without any pixels: 4 px cells at scale 2.
    EXPECT_EQ(sheet.size(), QSize(8, 8));
    // Tried twice, because a failed cut must leave the sheet as it was: still without frames,
    // still answering lookups with null pixmaps and failing in the same way when asked again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            sheet.cut_frames();
            ADD_FAILURE() << "a broken image was cut";
        } catch (const SheetFileError& e) {
            EXPECT_EQ(std::string(e.what()), failure + path_text(cut_short));
        }
        EXPECT_FALSE(sheet.has_frames());
        EXPECT_TRUE(sheet.pixmap("idle", 0).isNull());
    }
}

// --- Animator --------------------------------------------------------------------------------

// A sheet of declared animations whose frames are numbered pixmaps (width = frame number + 1).
class FakeSheet : public AnimSheet {
public:
    // The definitions must include idle, since anim falls back to it without checking. drawn is
    // the number of pixmaps, shared by all animations of the sheet.
    explicit FakeSheet(std::vector<AnimDef> defs, int drawn = 64) : defs_(std::move(defs)) {
        for (int i = 0; i < drawn; ++i)
            pixmaps_.emplace_back(i + 1, 1);
    }
    bool has(std::string_view name) const override { return find(name) != nullptr; }
    const AnimDef& anim(std::string_view name) const override {
        const AnimDef* def = find(name);
        return def ? *def : *find("idle");
    }
    const QPixmap& pixmap(std::string_view name, int index, bool) const override {
        // The list that is wrapped over is the shorter of the declared frames and the pixmaps, as
        // with a real sheet whose image has fewer columns. Adding n before the second remainder
        // brings negatives into range: -1 over 3 gives 2.
        const int n = std::min<int>(anim(name).frames, static_cast<int>(pixmaps_.size()));
        return pixmaps_[((index % n) + n) % n];
    }

private:
    // The pointer leads into defs_, which is not changed after construction, so references handed
    // out by anim stay valid as long as the sheet does.
    const AnimDef* find(std::string_view name) const {
        for (const AnimDef& d : defs_)
            if (d.name == name)
                return &d;
        return nullptr;
    }
    std::vector<AnimDef> defs_;
    std::vector<QPixmap> pixmaps_;
};

// idle and walk loop, slow has no usable speed, once stops at its end, react hands over to once,
// and lost names a successor that is not declared.
FakeSheet make_fake() {
    return FakeSheet({
        def("idle", 3, 8.0, true),
        def("slow", 4, 0.0, true),
        def("once", 3, 10.0, false),
        def("react", 2, 8.0, false, "once"),
        def("lost", 2, 8.0, false, "ghost"),
        def("walk", 6, 8.0, true),
    });
}

// Time to advance by, then what advance must return and the state it must leave.
struct Step {
    double dt;
    bool changed;
    std::string name;
    int index;
    bool finished;
};

// The steps run one after another on the same animator, so each one starts from the time and frame
// that the last one left.
struct AdvanceCase {
    const char* what;
    const char* start;
    std::vector<Step> steps;
};

TEST(AnimatorAdvance, Table) {
    // At 8 fps a frame lasts 0.125 s, which binary numbers hold exactly, so sums land right on the
    // frame limits. 10 s are 80 frames, and 80 mod 3 = 2. react ends after 0.25 s with 0.0625 s to
    // spare; if that were kept, the next 0.0625 s would pass once's 0.1 s and show frame 1.
    const AdvanceCase cases[] = {
        {"small steps add up", "idle", {{0.0625, false, "idle", 0, false}, {0.0625, true, "idle", 1, false}}},
        {"0.5 s at 8 fps over 3 frames lands on 1",
         "idle",
         {{0.5, true, "idle", 1, false}, {0.0625, false, "idle", 1, false}}},
        {"frames are skipped and wrap",
         "idle",
         {{0.25, true, "idle", 2, false}, {0.25, true, "idle", 1, false}}},
        {"wrapping onto the same frame is no change", "idle", {{0.375, false, "idle", 0, false}}},
        {"a long pause", "idle", {{10.0, true, "idle", 2, false}}},
        {"fps 0 shows a frame for a second",
         "slow",
         {{0.5, false, "slow", 0, false}, {0.5, true, "slow", 1, false}}},
        {"negative or bad time counts as none",
         "idle",
         {{-1.0, false, "idle", 0, false},
          {std::nan(""), false, "idle", 0, false},
          {0.125, true, "idle", 1, false}}},
        {"one-shot stops on its last frame",
         "once",
         {{0.1, true, "once", 1, false}, {5.0, true, "once", 2, true}, {1.0, false, "once", 2, true}}},
        {"one-shot reaching the end exactly",
         "once",
         {{0.2, true, "once", 2, false}, {0.1, false, "once", 2, true}}},
        {"one-shot with next switches at frame 0, time dropped",
         "react",
         {{0.25 + 0.0625, true, "once", 0, false}, {0.0625, false, "once", 0, false}}},
        {"undeclared next plays idle", "lost", {{0.25, true, "idle", 0, false}}},
        {"undeclared start plays idle's table",
         "nope",
         {{0.125, true, "nope", 1, false}, {0.25, true, "nope", 0, false}}},
    };
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const FakeSheet sheet = make_fake();
        // The animator works on the sheet it is given and does not copy it, so the sheet is
        // declared first and destroyed last.
        Animator animator(sheet, c.start);
        for (const Step& s : c.steps) {
            // changed tells whether another picture has to be shown, not whether time has passed:
            // three frames of idle lead back to frame 0 and return false.
            EXPECT_EQ(animator.advance(s.dt), s.changed) << "dt " << s.dt;
            EXPECT_EQ(animator.name(), s.name);
            EXPECT_EQ(animator.index(), s.index);
            EXPECT_EQ(animator.finished(), s.finished);
        }
    }
}

TEST(AnimatorAdvance, RemainderIsKept) {
    const FakeSheet sheet = make_fake();
    Animator animator(sheet);
    // 0.5625 s are four frames of 0.125 s with 0.0625 s left over. The same amount again completes
    // the next frame, so index 1 becomes 2 with nothing left.
    EXPECT_TRUE(animator.advance(0.5 + 0.0625));
    EXPECT_DOUBLE_EQ(animator.elapsed(), 0.0625);
    EXPECT_TRUE(animator.advance(0.0625));
    EXPECT_EQ(animator.index(), 2);
    EXPECT_DOUBLE_EQ(animator.elapsed(), 0.0);
}

TEST(AnimatorPlay, RestartRules) {
    const FakeSheet sheet = make_fake();
    Animator animator(sheet, "idle");
    animator.advance(0.125 + 0.0625);
    ASSERT_EQ(animator.index(), 1);

    // Asking for the animation that is already running must not disturb it, so a caller may repeat
    // play at each tick. Starting over has to be asked for with the second argument.
    animator.play("idle");
    EXPECT_EQ(animator.index(), 1);
    EXPECT_DOUBLE_EQ(animator.elapsed(), 0.0625); // goes on where it is
    animator.play("idle", true);
    EXPECT_EQ(animator.index(), 0);
    EXPECT_DOUBLE_EQ(animator.elapsed(), 0.0);

    animator.play("once");
    animator.advance(1.0);
    ASSERT_TRUE(animator.finished());
    // The same rule holds after the end: a finished one-shot stays on its last frame until it is
    // restarted explicitly.
    animator.play("once");
    EXPECT_TRUE(animator.finished());
    EXPECT_EQ(animator.index(), 2);
    EXPECT_FALSE(animator.advance(1.0));
    animator.play("once", true);
    EXPECT_FALSE(animator.finished());
    EXPECT_EQ(animator.index(), 0);

    // play turns an undeclared name into idle, whereas the constructor keeps the name it was
    // given, as the last case of the table above shows.
    animator.play("nope");
    EXPECT_EQ(animator.name(), "idle");
    animator.advance(0.125);
    animator.play("nope"); // is idle already: goes on
    EXPECT_EQ(animator.index(), 1);
    animator.play("walk");
    EXPECT_EQ(animator.name(), "walk");
    EXPECT_EQ(animator.index(), 0);
}

TEST(AnimatorPlay, BorrowedFramesAreIndexedModuloTheirOwnLength) {
    Files files;
    // walk is drawn with 4 frames; walk_sad runs on 6 over them.
    const Json meta = table(4, 2,
                            {{"idle", {{"row", 0}, {"frames", 1}}},
                             {"walk", {{"row", 1}, {"frames", 4}}},
                             {"walk_sad", {{"row", 9}, {"frames", 6}, {"fps", 4}, {"fallback", "walk"}}}});
    const SpriteSheet sheet(files.png(grid_image(4, 2, 4, 2)), files.json(meta), 1);
    // At 4 fps each step of 0.25 s moves on by one frame.
    Animator animator(sheet, "walk_sad");
    std::vector<int> shown;
    for (int i = 0; i < 7; ++i) {
        shown.push_back(cell_of(animator.current_pixmap()).first);
        // The mask must be walk's own object for the same column, so the clickable shape follows
        // the borrowed picture.
        EXPECT_EQ(&animator.current_mask(true), &sheet.mask("walk", shown.back(), true));
        animator.advance(0.25);
    }
    // The index runs from 0 to 5 over 4 pictures, so 4 and 5 show columns 0 and 1; after that the
    // animation itself wraps to 0. Wrapping over the borrowed length instead would show 2 at the
    // end.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 0, 1, 0}));
}

TEST(AnimatorPlay, SheetReplacementKeepsThePlace) {
    Files files;
    const Json meta =
        table(4, 2, {{"idle", {{"row", 0}, {"frames", 3}}}, {"walk", {{"row", 1}, {"frames", 3}}}});
    const fs::path png = files.png(grid_image(3, 2, 4, 2)), json = files.json(meta);
    // Both sheets are declared before the animator that refers to them, and the first has to stay
    // alive until set_sheet has replaced it.
    const SpriteSheet small(png, json, 1), big(png, json, 3);
    Animator animator(small, "walk");
    // One and a half frames, so that both the index and the time already spent in the frame can be
    // seen to survive the change.
    animator.advance(0.125 + 0.0625);
    animator.set_sheet(big);
    EXPECT_EQ(&animator.sheet(), &big);
    EXPECT_EQ(animator.name(), "walk");
    EXPECT_EQ(animator.index(), 1);
    EXPECT_DOUBLE_EQ(animator.elapsed(), 0.0625);
    // 4 x 2 cells at scale 3, whatever size the pixmaps themselves are kept at.
    EXPECT_EQ(animator.current_pixmap().size() * big.draw_scale(), QSize(12, 6));
    EXPECT_EQ(&animator.current_pixmap(true), &big.pixmap("walk", 1, true));
}

} // namespace
} // namespace wobblet
