#pragma once
// The pet's artwork as ready-to-draw frames, and a player for its animations.
//
// Everything costly (cutting, scaling, tinting, mirroring, masking) happens once, when a sheet
// is loaded or a frame list is first asked for; afterwards drawing and hit-testing a frame
// are index lookups that allocate nothing. Pixel art at a whole-number scale is the one
// exception to "scaled once": it is kept at the cell's size and enlarged as it is drawn.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QSize>

#include <nlohmann/json.hpp>

class QPainter;

namespace wobblet {

// Loading errors. what() is the message shown to the user when start-up stops.
class SheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The table cannot be read (the system's message) or the image cannot be loaded.
class SheetFileError : public SheetError {
public:
    using SheetError::SheetError;
};
// Not JSON, a value of the wrong kind, no "idle", "idle" beyond the image.
class SheetValueError : public SheetError {
public:
    using SheetError::SheetError;
};
// A required key is missing; what() is the key itself.
class SheetKeyError : public SheetError {
public:
    explicit SheetKeyError(const std::string& key) : SheetError(key), key_(key) {}
    const std::string& key() const { return key_; }

private:
    std::string key_;
};

// One animation of a table.
struct AnimDef {
    std::string name;
    int row = 0;
    int frames = 1;
    double fps = 8.0;
    bool loop = true;
    std::optional<std::string> next;
    std::optional<std::string> fallback;

    // A non-positive rate shows each frame for one second.
    double frame_seconds() const { return fps > 0.0 ? 1.0 / fps : 1.0; }
    double duration() const { return frames * frame_seconds(); }

    bool operator==(const AnimDef&) const = default;
};

// A PNG file as an image; a null image when it cannot be read as PNG. Told the format and
// kept from guessing, Qt loads none of its image plugins (jpeg, gif, ...), which would cost
// memory and start-up time for nothing.
QImage read_png(const std::filesystem::path& path);
// The same from a PNG file's bytes already in memory.
QImage decode_png(const std::string& bytes);
// Whether the bytes start with PNG's signature.
bool png_signed(std::string_view bytes);
// The picture's width and height as a PNG's header states them: the signature, then an IHDR
// chunk with both sides from 1 to 2^31 - 1. Nothing when the bytes do not start that way.
std::optional<QSize> png_header_size(std::string_view bytes);
// The same from a file's first bytes; nothing beyond the header is read.
std::optional<QSize> png_header_size(const std::filesystem::path& path);

// Helpers shared by every sheet format (the pet's and the effects').
namespace sheet_table {
// Larger frames are a broken table, not artwork: refused before allocating gigabytes.
inline constexpr int MAX_FRAME_SIDE = 4096;
// The solid pixels of a prepared frame (alpha 128 or more); no alpha channel: an empty region.
QRegion solid_region(const QImage& frame);
// Rounds to the nearest integer, an exact .5 going to the even neighbour.
long long round_half_even(double value);
// Every prepared frame's size: each side frame side x factor, rounded half to even, at least 1.
QSize target_size(int frame_w, int frame_h, double factor);
// The table's value for key, required: SheetKeyError when absent; reals are truncated toward
// zero; SheetValueError when it is not a number or does not fit an int.
int required_int(const nlohmann::ordered_json& object, const char* key);
std::optional<int> optional_int(const nlohmann::ordered_json& object, const char* key);
std::optional<double> optional_number(const nlohmann::ordered_json& object, const char* key);
// Truthiness: false, 0, "", null, [] and {} are false.
bool truthy(const nlohmann::ordered_json& value);
// "next"/"fallback": a text as written; empty or null is absent.
std::optional<std::string> optional_name(const nlohmann::ordered_json& object, const char* key);
// Reads and parses a UTF-8 JSON file: SheetFileError with the system's message when it cannot be
// read, SheetValueError with the parser's message when it is not JSON.
nlohmann::ordered_json read_table(const std::filesystem::path& path);
// An entry of "animations"; defaults differ between the pet's sheet and the effects' sheet.
AnimDef anim_def(const std::string& name, const nlohmann::ordered_json& entry, double default_fps,
                 bool default_loop, bool with_fallback);
// "animations" of a table: SheetKeyError when absent, SheetValueError when not an object.
const nlohmann::ordered_json& declared_animations(const nlohmann::ordered_json& table);
// The index of the animation called name, or -1.
int find(const std::vector<AnimDef>& animations, std::string_view name);
// index modulo length, never negative (frame lists wrap both ways).
int wrap(int index, std::size_t length);

// The size fields every table has, checked, and what follows from them at a scale.
struct Geometry {
    int frame_w = 0;
    int frame_h = 0;
    int display_h = 0;
    int scale = 1;
    double factor = 1.0; // display_h / frame_h x scale
    QSize size;          // every prepared frame's size
    bool smooth = false; // smooth scaling (the table's "smooth", else only when shrinking)

    Qt::TransformationMode mode() const { return smooth ? Qt::SmoothTransformation : Qt::FastTransformation; }
    // Columns of frames an image holds, a partial last one included; at least 1.
    int columns(const QImage& image) const;
    // k when every frame is its cell scaled by the whole number k without smoothing, else 0.
    int whole_factor() const;
    // How much stored frames are enlarged when drawn: pixel art at a whole-number scale is
    // kept at the cell's size (a quarter of the memory at scale 2), anything else at size.
    int draw_scale() const { return std::max(1, whole_factor()); }
    // This geometry with size the stored frames' size.
    Geometry stored() const;
};

// A region with every rectangle multiplied by k: a stored frame's solid pixels as drawn.
QRegion enlarged(const QRegion& region, int k);
// Draws a stored frame k times enlarged with its top-left corner at origin, without smoothing
// (which would blur pixel art); the painter's hint is given back.
void draw_enlarged(QPainter& painter, QPoint origin, const QPixmap& frame, int k);

// Cuts the prepared frames out of a sheet's image: the cell at (column, row) scaled to the
// frame size, parts beyond the image clear. With a whole-number factor and no smoothing each
// cell's pixels are repeated straight into its frame: the same pixels as Qt's scaling, with no
// painter and no scaled copy of the whole sheet (fresh memory is slow to touch at start-up).
class CellCutter {
public:
    CellCutter(const Geometry& geometry, QImage image);
    QImage cell(int column, int row) const;

private:
    const Geometry& geometry_;
    QImage source_;
    QImage::Format format_ = QImage::Format_ARGB32_Premultiplied;
    std::vector<QRgb> palette_; // a palette source's colours as cut; empty otherwise
    int whole_factor_ = 0;
};
// table must be an object (SheetValueError naming meta otherwise); scale below 1 counts as 1.
Geometry read_geometry(const nlohmann::ordered_json& table, const std::filesystem::path& meta, int scale);

// The sheet's PNG (read_png), or SheetFileError with failure_text followed by the path.
QImage load_png(const std::filesystem::path& png, const std::string& failure_text);
} // namespace sheet_table

// What an Animator needs from a sheet. SpriteSheet implements it; so can an effects sheet.
class AnimSheet {
public:
    virtual ~AnimSheet() = default;
    // Whether the table declares name (drawn or borrowed).
    virtual bool has(std::string_view name) const = 0;
    // name's AnimDef, or the stand-in's ("idle" for the pet) when name is not declared.
    virtual const AnimDef& anim(std::string_view name) const = 0;
    // The prepared frame of anim(name) at index modulo the list's length. The pet's sheet keeps
    // pixel art at the cell's size: draw it with SpriteSheet::draw.
    virtual const QPixmap& pixmap(std::string_view name, int index, bool flipped = false) const = 0;
    // The matching hit region; sheets without masks answer an empty region.
    virtual const QRegion& mask(std::string_view name, int index, bool flipped = false) const;
};

// What the pet's sheet and an effect's have in common: a grid of cells, one animation per
// row, described by a JSON table.
class GridSheet : public AnimSheet {
public:
    int frame_w() const { return geometry_.frame_w; }
    int frame_h() const { return geometry_.frame_h; }
    int display_h() const { return geometry_.display_h; }
    int scale() const { return geometry_.scale; }
    double factor() const { return geometry_.factor; }
    QSize size() const { return geometry_.size; }
    bool smooth() const { return geometry_.smooth; }
    // How much a stored frame is enlarged when drawn: the whole-number factor when the frames
    // are kept at the cell's size (a quarter of the memory at scale 2), else 1.
    int draw_scale() const { return geometry_.draw_scale(); }
    // Draws a frame of this sheet at size() with its top-left corner at origin.
    void draw(QPainter& painter, QPoint origin, const QPixmap& frame) const;
    // Every declared animation, in the table's order.
    const std::vector<AnimDef>& animations() const { return animations_; }

    bool has(std::string_view name) const override;

protected:
    sheet_table::Geometry geometry_;
    std::vector<AnimDef> animations_;
};

// The pet's sprite sheet: a PNG grid with one animation per row, and its JSON table.
class SpriteSheet : public GridSheet {
public:
    // Whether the constructor cuts the frames, or leaves that to cut_frames().
    enum class Cutting { Now, Later };

    // Reads the table and, with Cutting::Now, the image and prepares every frame; throws a
    // SheetError, never partly loaded. With Cutting::Later only the table and the image's
    // header are read: the size, the animations and the drawing scale are known, every frame
    // and mask is empty (frames(), masks() and missing() too) until cut_frames(), so a window
    // can be sized and shown before the image is read. Every error the header and the table
    // can show comes at once (no PNG header, "idle" below the picture's stated height); only
    // pixels that cannot be decoded are left for cut_frames(). tint is "#RRGGBB" or empty for none; a text
    // that is not a colour draws untinted.
    SpriteSheet(const std::filesystem::path& png, const std::filesystem::path& meta, int scale = 2,
                std::string tint = {}, Cutting cutting = Cutting::Now);

    // Reads the image and prepares every frame, once: nothing when they are there. Throws a
    // SheetError as the constructor does, and the sheet stays without frames.
    void cut_frames();
    bool has_frames() const { return !sets_.empty(); }

    const std::string& tint() const { return tint_; }
    // (animation without frames of its own, the animation whose frames it shows), in table order.
    const std::vector<std::pair<std::string, std::string>>& missing() const { return missing_; }

    const AnimDef& anim(std::string_view name) const override;
    const QPixmap& pixmap(std::string_view name, int index, bool flipped = false) const override;
    const QRegion& mask(std::string_view name, int index, bool flipped = false) const override;

    // The whole prepared lists of anim(name) for one facing (borrowed lists are shared).
    // Never empty once the frames are cut. The masks are at size(), whatever the frames' own
    // size.
    const std::vector<QPixmap>& frames(std::string_view name, bool flipped = false) const;
    const std::vector<QRegion>& masks(std::string_view name, bool flipped = false) const;

private:
    struct FrameSet {
        // [flipped]. The facing-left pictures are made on first use: a pet that never turns
        // left, or never plays an animation facing left, keeps no copy of them. The hit masks,
        // both facings at once, are also made when first asked for.
        mutable std::vector<QPixmap> pixmaps[2];
        mutable std::vector<QRegion> regions[2];
    };

    // What a sheet's image that cannot be read stops start-up with, before its path.
    static constexpr const char* IMAGE_FAILURE = "no se pudo cargar el sprite sheet: ";
    // What a picture too short for "idle"'s row stops start-up with.
    SheetValueError idle_beyond(int image_height) const;

    void cut(QImage image);                 // tints the image and prepares every frame from it
    int entry(std::string_view name) const; // declared index, else idle's
    const FrameSet& set_of(std::string_view name) const;

    std::filesystem::path png_;
    std::string tint_;
    std::vector<int> set_index_; // per animation: its (own or borrowed) FrameSet
    std::vector<FrameSet> sets_;
    std::vector<std::pair<std::string, std::string>> missing_;
    int idle_ = 0;
};

// Plays animations over a sheet; the owner drives it with elapsed time.
class Animator {
public:
    // The sheet is borrowed: it must outlive the animator or be replaced before it goes.
    explicit Animator(const AnimSheet& sheet, std::string_view start = "idle");

    const AnimSheet& sheet() const { return *sheet_; }
    // The current animation, frame and clock survive the replacement.
    void set_sheet(const AnimSheet& sheet) { sheet_ = &sheet; }

    const std::string& name() const { return name_; }
    int index() const { return index_; }
    bool finished() const { return finished_; }
    double elapsed() const { return elapsed_; }

    // Switches animation; an undeclared name plays "idle". The current one goes on unless restart.
    void play(std::string_view name, bool restart = false);
    // Moves the clock by dt seconds (negative or non-finite counts as 0); true when the visible
    // frame changed.
    bool advance(double dt);
    // How many calls of advance(dt) from now until the first that returns true, counting
    // that one; `limit` when none of the first limit - 1 would. Changes nothing.
    int steps_to_change(double dt, int limit) const;

    const QPixmap& current_pixmap(bool flipped = false) const {
        return sheet_->pixmap(name_, index_, flipped);
    }
    const QRegion& current_mask(bool flipped = false) const { return sheet_->mask(name_, index_, flipped); }

private:
    const AnimSheet* sheet_;
    std::string name_;
    int index_ = 0;
    bool finished_ = false;
    double elapsed_ = 0.0;
};

} // namespace wobblet
