/*
 * Turns a PNG grid and its JSON table into frames and hit regions, and steps through them by
 * elapsed time. The table is read first and yields the geometry and the animation list; the image
 * is then tinted, cut cell by cell and stored in frame sets, which animations without a row of
 * their own share. Mirrored frames and hit regions are derived from those sets on first request
 * and kept in them. Until the image has been cut, frame and mask lookups answer with empty
 * objects. The animator holds only a name, an index and a clock, and asks its sheet for everything
 * else.
 */
#include "ui/sprite.h"

#include "core/files/data_folder.h"
#include "core/files/json_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <QBitmap>
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QString>

namespace wobblet {

using Json = nlohmann::ordered_json;

namespace {

// Goes through UTF-16, so names with accents do not depend on the system's narrow encoding.
QString qpath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// Multiplies every pixel by the colour, then gives each pixel its own alpha back.
QImage tinted(const QImage& image, const QColor& colour) {
    const QImage source = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                        : QImage::Format_RGB32);
    // The painter works on a deep copy because the untouched source is needed again below for its
    // alpha.
    QImage copy = source.copy();
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    // The fill is opaque, so it also colours the clear pixels; DestinationIn then scales
    // everything by the source's alpha, which clears them again.
    painter.fillRect(copy.rect(), QColor(colour.red(), colour.green(), colour.blue()));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, source);
    painter.end();
    return copy;
}

// The region of the mirrored picture, from the region's own rectangles: far cheaper than
// mirroring the picture and reading its pixels again.
QRegion mirrored(const QRegion& region, int width) {
    std::vector<QRect> rects;
    rects.reserve(region.rectCount());
    // Inclusive right edges give the new left edge: in a width of 32, columns 4 to 9 become 22 to
    // 27, since 32 - 1 - 9 = 22.
    for (const QRect& r : region)
        rects.emplace_back(width - 1 - r.right(), r.top(), r.width(), r.height());
    // Mirroring reverses each band's order; sorted back, the bands are valid as they are.
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    // setRects takes the rectangles as given and relies on them being in order, top first and then
    // left; hence the sort.
    QRegion out;
    out.setRects(rects.data(), static_cast<int>(rects.size()));
    return out;
}

} // namespace

namespace {

QImage read_png_from(QIODevice* device) {
    QImageReader reader(device, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

QImage read_png(const std::filesystem::path& path) {
    QFile file(qpath(path));
    return file.open(QIODevice::ReadOnly) ? read_png_from(&file) : QImage();
}

QImage decode_png(const std::string& bytes) {
    // fromRawData borrows the string's bytes instead of copying them. That holds here because
    // decoding ends before the function returns.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return read_png_from(&buffer);
}

bool png_signed(std::string_view bytes) {
    return bytes.starts_with("\x89PNG\r\n\x1a\n");
}

std::optional<QSize> png_header_size(std::string_view bytes) {
    // Signature (8 bytes), then the first chunk: its length (13), its type "IHDR", then the
    // width and the height, each four bytes, most significant first.
    constexpr std::size_t HEADER = 24;
    // The length test comes first, so every later read, up to byte 23, is in range. The chunk text
    // begins with zero bytes, so its length is given explicitly; taken as a plain C string it
    // would be empty.
    if (bytes.size() < HEADER || !png_signed(bytes) ||
        bytes.substr(8, 8) != std::string_view("\0\0\0\x0dIHDR", 8))
        return std::nullopt;
    const auto side = [&](std::size_t at) {
        std::uint32_t v = 0;
        // Bytes 00 00 01 40 give 0, 0, 1 and then 1 * 256 + 64 = 320. The cast to unsigned char
        // keeps bytes from 0x80 up from being sign-extended over the higher ones.
        for (std::size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    const std::uint32_t width = side(16);
    const std::uint32_t height = side(20);
    constexpr std::uint32_t LARGEST = std::numeric_limits<std::int32_t>::max();
    // The upper limit also makes the casts to int below lossless.
    if (width < 1 || height < 1 || width > LARGEST || height > LARGEST)
        return std::nullopt;
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

std::optional<QSize> png_header_size(const std::filesystem::path& path) {
    // Read directly: the first image reader also sets up Qt's image handlers, which can wait
    // until the picture itself is read.
    const auto head = read_head(path, 24);
    return head ? png_header_size(std::string_view(*head)) : std::nullopt;
}

namespace sheet_table {

// QPixmap::mask in Qt 6 would also count the faint edge pixels of smooth-scaled art.
QRegion solid_region(const QImage& frame) {
    if (!frame.hasAlphaChannel())
        return QRegion();
    return QRegion(QBitmap::fromImage(frame.createAlphaMask(Qt::ThresholdAlphaDither)));
}

// 2.5 has floor 2, which is even, and gives 2; 3.5 has floor 3, which is odd, and gives 4.
long long round_half_even(double value) {
    const double floor = std::floor(value);
    const double diff = value - floor;
    double result;
    if (diff < 0.5)
        result = floor;
    else if (diff > 0.5)
        result = floor + 1.0;
    else
        result = std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
    return static_cast<long long>(result);
}

QSize target_size(int frame_w, int frame_h, double factor) {
    const auto side = [factor](int image_px) {
        // The limit is tested before rounding, so a huge product never reaches the integer cast,
        // and the negated comparison catches NaN too. 4096.4 passes and rounds to 4096; 4096.6
        // passes as well but rounds to 4097, which read_geometry refuses.
        const double px = image_px * factor;
        if (!(px < MAX_FRAME_SIDE + 1.0))
            return MAX_FRAME_SIDE + 1; // rejected by the caller
        return static_cast<int>(std::max(1LL, round_half_even(px)));
    };
    return QSize(side(frame_w), side(frame_h));
}

namespace {
// Booleans count as 1 and 0. Numbers that do not fit an int drop out of their branch to the range
// error at the end; other kinds get the "not a number" error.
int to_int(const Json& value, const char* key) {
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) {
        // The parser stores non-negative integers as unsigned. They are compared as such, because
        // a very large one read as signed would turn negative.
        if (value.is_number_unsigned()) {
            const auto v = value.get<unsigned long long>();
            if (v <= static_cast<unsigned long long>(std::numeric_limits<int>::max()))
                return static_cast<int>(v);
        } else {
            const auto v = value.get<long long>();
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return static_cast<int>(v);
        }
    } else if (value.is_number_float()) {
        // Truncating before the range test lets 2147483647.9 through as 2147483647. NaN fails both
        // comparisons and ends as out of range.
        const double v = std::trunc(value.get<double>());
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return static_cast<int>(v);
    } else {
        throw SheetValueError(std::string("'") + key + "' debe ser un número");
    }
    throw SheetValueError(std::string("'") + key + "' está fuera de rango");
}
} // namespace

// A null under a required key is present but not a number, so it raises SheetValueError, not
// SheetKeyError.
int required_int(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        throw SheetKeyError(key);
    return to_int(*it, key);
}

// Unlike in required_int, null means the same as an absent key.
std::optional<int> optional_int(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return to_int(*it, key);
}

// Keeps fractions and checks no range; null is absent, and booleans count as 1 and 0.
std::optional<double> optional_number(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_boolean())
        return it->get<bool>() ? 1.0 : 0.0;
    if (!it->is_number())
        throw SheetValueError(std::string("'") + key + "' debe ser un número");
    return it->get<double>();
}

// Text is judged only by its length, so "loop": "false" is true.
bool truthy(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return false;
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return value.get<double>() != 0.0;
    case Json::value_t::string:
        return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return !value.empty();
    default:
        return true;
    }
}

std::optional<std::string> optional_name(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    // Values that are not text are taken as their JSON spelling: the number 3 names the animation
    // "3".
    std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    if (text.empty())
        return std::nullopt;
    return text;
}

Json read_table(const std::filesystem::path& path) {
    QFile file(qpath(path));
    if (!file.open(QIODevice::ReadOnly))
        throw SheetFileError(path_text(path) + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got, even after a failure. Without this test a partial read
    // would be reported as bad JSON instead of as the file error.
    if (file.error() != QFileDevice::NoError)
        throw SheetFileError(path_text(path) + ": " + file.errorString().toStdString());
    try {
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::parse_error& e) {
        // Rethrown as a sheet error, so callers need to catch only the SheetError family.
        throw SheetValueError(e.what());
    }
}

AnimDef anim_def(const std::string& name, const Json& entry, double default_fps, bool default_loop,
                 bool with_fallback) {
    if (!entry.is_object())
        throw SheetValueError("la animación '" + name + "' debe ser un objeto");
    AnimDef def;
    def.name = name;
    def.row = required_int(entry, "row");
    def.frames = required_int(entry, "frames");
    def.fps = optional_number(entry, "fps").value_or(default_fps);
    const auto loop = entry.find("loop");
    // An explicit null here means false, whereas a null "fps" above takes the default.
    def.loop = loop == entry.end() ? default_loop : truthy(*loop);
    def.next = optional_name(entry, "next");
    if (with_fallback)
        def.fallback = optional_name(entry, "fallback");
    // A negative row or an empty animation cannot be drawn or played.
    if (def.row < 0)
        throw SheetValueError("la animación '" + name + "' tiene una fila negativa");
    // With at least one frame declared, each set that SpriteSheet cuts holds at least one picture.
    if (def.frames < 1)
        throw SheetValueError("la animación '" + name + "' debe tener al menos un frame");
    return def;
}

// The result points into the table, which must stay alive while it is used.
const Json& declared_animations(const Json& table) {
    const auto declared = table.find("animations");
    if (declared == table.end())
        throw SheetKeyError("animations");
    if (!declared->is_object())
        throw SheetValueError("'animations' debe ser un objeto");
    return *declared;
}

int find(const std::vector<AnimDef>& animations, std::string_view name) {
    for (std::size_t i = 0; i < animations.size(); ++i)
        if (animations[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// wrap(5, 4) is 1; wrap(-1, 4) has remainder -1 and becomes 3. The length must not be zero, so
// callers test for an empty list first.
int wrap(int index, std::size_t length) {
    const int n = static_cast<int>(length);
    const int r = index % n;
    return r < 0 ? r + n : r;
}

int Geometry::columns(const QImage& image) const {
    // Rounds up: 70 px of 32 px cells give (70 + 31) / 32 = 3 columns, the last one 6 px wide.
    return std::max(1, (image.width() + frame_w - 1) / frame_w);
}

Geometry Geometry::stored() const {
    Geometry g = *this;
    // The division is exact, because draw_scale() exceeds 1 only when both sides are that multiple
    // of the cell. The result's own whole factor is then 1, so the cutter copies pixels one to
    // one.
    g.size /= draw_scale();
    return g;
}

// Multiplying keeps the rectangles' order, so no sorting is needed as it is in mirrored().
QRegion enlarged(const QRegion& region, int k) {
    if (k == 1)
        return region;
    std::vector<QRect> rects;
    rects.reserve(region.rectCount());
    for (const QRect& r : region)
        rects.emplace_back(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
    QRegion out;
    out.setRects(rects.data(), static_cast<int>(rects.size()));
    return out;
}

void draw_enlarged(QPainter& painter, QPoint origin, const QPixmap& frame, int k) {
    if (k == 1) {
        painter.drawPixmap(origin, frame);
        return;
    }
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawPixmap(QRect(origin, frame.size() * k), frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

// A 32x32 cell at 64x64 gives 2. At 48x48, k is 1 but 32 is not 48, so the answer is 0. Both sides
// are compared because each was rounded separately.
int Geometry::whole_factor() const {
    const int k = size.width() / frame_w;
    return !smooth && k >= 1 && size == QSize(frame_w * k, frame_h * k) ? k : 0;
}

// Only a reference to the geometry is kept, so it must outlive the cutter; a temporary must not be
// passed.
CellCutter::CellCutter(const Geometry& geometry, QImage image)
    : geometry_(geometry), whole_factor_(geometry.whole_factor()) {
    // Frames are premultiplied (drawing them converts nothing); cells partly beyond the image
    // are then cut with clear pixels, not black ones.
    format_ = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    source_ = std::move(image);
    if (whole_factor_ > 0 && source_.format() == QImage::Format_Indexed8) {
        // A palette sheet (the shipped art) is cut from its indices: converting the whole sheet
        // would first fill as much fresh memory again, which is slow at start-up. The colours
        // are Qt's own conversion's: premultiplied, grey levels for an empty table, opaque black
        // for indices beyond it.
        const QList<QRgb> table = source_.colorTable();
        // A full 256 entries, whatever the table's length, let cell() look up any index byte
        // without a bounds test.
        palette_.resize(256);
        for (int i = 0; i < 256; ++i) {
            const QRgb c = table.isEmpty() ? qRgb(i, i, i) : i < table.size() ? table[i] : qRgb(0, 0, 0);
            // An image without alpha gets its top byte forced to opaque; otherwise the colour is
            // premultiplied to match the format of the frames.
            palette_[i] = format_ == QImage::Format_RGB32 ? c | 0xff000000u : qPremultiply(c);
        }
        return;
    }
    // In place where it can be: the sheet is handed over.
    source_.convertTo(format_);
}

// Factor 0 leaves the cell to Qt's copy and scaling. Otherwise each source pixel becomes a k by k
// block: with k = 2, pixel (3, 1) fills columns 6 and 7 of rows 2 and 3.
QImage CellCutter::cell(int column, int row) const {
    const Geometry& g = geometry_;
    const int k = whole_factor_;
    if (k == 0)
        return source_.copy(column * g.frame_w, row * g.frame_h, g.frame_w, g.frame_h)
            .scaled(g.size, Qt::IgnoreAspectRatio, g.mode());
    const int x0 = column * g.frame_w;
    const int y0 = row * g.frame_h;
    // With a 70 px wide image and 32 px cells, column 2 starts at 64 and has 6 px to copy; column
    // 3 would start at 96, and -26 is clamped to 0.
    const int w = std::clamp(source_.width() - x0, 0, g.frame_w);
    const int h = std::clamp(source_.height() - y0, 0, g.frame_h);
    QImage out(g.size, format_);
    // A new QImage holds undefined pixels, so whatever the loops below do not write has to be
    // cleared first.
    if (w < g.frame_w || h < g.frame_h)
        out.fill(0); // clear where the cell lies beyond the image
    const auto row_bytes = static_cast<std::size_t>(g.size.width()) * sizeof(QRgb);
    for (int y = 0; y < h; ++y) {
        auto* first = reinterpret_cast<QRgb*>(out.scanLine(y * k));
        if (palette_.empty()) {
            // The column offset is added after the cast and so counts whole pixels; in the palette
            // branch below one pixel is one byte.
            const auto* in = reinterpret_cast<const QRgb*>(source_.constScanLine(y0 + y)) + x0;
            for (int x = 0; x < w; ++x)
                std::fill_n(first + static_cast<std::ptrdiff_t>(x) * k, k, in[x]);
        } else {
            const uchar* in = source_.constScanLine(y0 + y) + x0;
            for (int x = 0; x < w; ++x)
                std::fill_n(first + static_cast<std::ptrdiff_t>(x) * k, k, palette_[in[x]]);
        }
        // The first output row is complete by now, clear tail included, so the other k - 1 rows
        // are plain copies of it.
        for (int r = 1; r < k; ++r)
            std::memcpy(out.scanLine(y * k + r), first, row_bytes);
    }
    return out;
}

Geometry read_geometry(const Json& table, const std::filesystem::path& meta, int scale) {
    if (!table.is_object())
        throw SheetValueError(path_text(meta) + " debe contener un objeto JSON");
    Geometry g;
    g.frame_w = required_int(table, "frame_w");
    g.frame_h = required_int(table, "frame_h");
    // Checked before anything divides by these sides, here or in columns() and whole_factor().
    if (g.frame_w < 1 || g.frame_h < 1)
        throw SheetValueError("'frame_w' y 'frame_h' deben ser mayores que 0");
    g.display_h = optional_int(table, "display_h").value_or(g.frame_h);
    g.scale = std::max(1, scale);
    // With frame_h 32, display_h 48 and scale 2 the factor is 1.5 * 2 = 3, so a 32 px side becomes
    // 96. The cast keeps 48 / 32 from being cut to 1.
    g.factor = static_cast<double>(g.display_h) / g.frame_h * g.scale;
    g.size = target_size(g.frame_w, g.frame_h, g.factor);
    if (g.size.width() > MAX_FRAME_SIDE || g.size.height() > MAX_FRAME_SIDE)
        throw SheetValueError("los frames escalados superan " + std::to_string(MAX_FRAME_SIDE) + " px");
    const auto smooth = table.find("smooth");
    // An explicit null counts as false here, even when the sheet is being shrunk.
    g.smooth = smooth == table.end() ? g.factor < 1.0 : truthy(*smooth);
    return g;
}

QImage load_png(const std::filesystem::path& png, const std::string& failure_text) {
    QImage image = read_png(png);
    if (image.isNull())
        throw SheetFileError(failure_text + path_text(png));
    return image;
}

} // namespace sheet_table

// The shared empty region gives the returned reference something lasting to point at;
// SpriteSheet::mask falls back on it too.
const QRegion& AnimSheet::mask(std::string_view, int, bool) const {
    static const QRegion empty;
    return empty;
}

bool GridSheet::has(std::string_view name) const {
    return sheet_table::find(animations_, name) >= 0;
}

// The enlargement is this sheet's own, so a frame from a sheet with another draw_scale() would
// come out at the wrong size.
void GridSheet::draw(QPainter& painter, QPoint origin, const QPixmap& frame) const {
    sheet_table::draw_enlarged(painter, origin, frame, draw_scale());
}

SpriteSheet::SpriteSheet(const std::filesystem::path& png, const std::filesystem::path& meta, int scale,
                         std::string tint, Cutting cutting)
    : png_(png) {
    using namespace sheet_table;

    const Json table = read_table(meta);
    geometry_ = read_geometry(table, meta, scale);
    tint_ = std::move(tint);
    // The image is asked for before the animations are read, so a missing one is the error
    // even when the table is broken too; cutting later, only its header is read now.
    QImage image;
    std::optional<QSize> stated;
    if (cutting == Cutting::Now)
        image = load_png(png_, IMAGE_FAILURE);
    else if (stated = png_header_size(png_); !stated)
        throw SheetFileError(IMAGE_FAILURE + path_text(png_));
    // Where the table is silent, an animation runs at 8 frames per second and loops.
    for (const auto& [name, entry] : declared_animations(table).items())
        animations_.push_back(anim_def(name, entry, 8.0, true, true));

    idle_ = sheet_table::find(animations_, "idle");
    if (idle_ < 0)
        throw SheetValueError("slime.json debe definir al menos la animacion 'idle'");
    // Only whole rows count: a picture 100 px high with 32 px cells has rows 0 to 2, so "idle" in
    // row 3 is refused.
    if (cutting == Cutting::Now)
        cut(std::move(image));
    else if (animations_[idle_].row >= stated->height() / geometry_.frame_h)
        throw idle_beyond(stated->height()); // the decoded picture has the header's size
}

// Shared by the constructor, which knows the height from the header, and by cut(), which knows it
// from the decoded image, so both report the same message.
SheetValueError SpriteSheet::idle_beyond(int image_height) const {
    return SheetValueError(path_text(png_) + " no llega ni a la fila de 'idle' (" +
                           std::to_string(image_height) + " px de alto, frames de " +
                           std::to_string(geometry_.frame_h) + ")");
}

void SpriteSheet::cut_frames() {
    // If loading or cutting throws, no set has been stored, so a later call tries again from the
    // start.
    if (!has_frames())
        cut(sheet_table::load_png(png_, IMAGE_FAILURE));
}

void SpriteSheet::cut(QImage image) {
    using namespace sheet_table;
    if (!tint_.empty()) {
        const QColor colour = QColor::fromString(QString::fromStdString(tint_));
        if (colour.isValid())
            image = tinted(image, colour);
    }
    const int rows = image.height() / geometry_.frame_h;

    // Cut, scale, mirror and mask every drawn row. Cells lying wholly beyond the image's right
    // edge are not cut: the list then holds the drawn columns and is indexed modulo its length.
    const int columns = geometry_.columns(image);
    const sheet_table::Geometry stored = geometry_.stored();
    const int image_height = image.height();
    const CellCutter cutter(stored, std::move(image));
    std::vector<int> set_index(animations_.size(), -1);
    std::vector<FrameSet> sets;
    for (std::size_t i = 0; i < animations_.size(); ++i) {
        const AnimDef& def = animations_[i];
        // The row lies beyond the image; the index stays -1 and marks the animation for borrowing
        // below.
        if (def.row >= rows)
            continue;
        FrameSet set;
        // Six declared frames on an image of four columns leave four pictures; frame 5 then shows
        // picture 5 % 4 = 1.
        const int count = std::min(def.frames, columns);
        set.pixmaps[0].reserve(count);
        for (int c = 0; c < count; ++c)
            set.pixmaps[0].push_back(QPixmap::fromImage(cutter.cell(c, def.row)));
        set_index[i] = static_cast<int>(sets.size());
        sets.push_back(std::move(set));
    }

    // "idle" is the last resort of every fallback chain, so without its frames nothing could be
    // borrowed.
    if (set_index[idle_] < 0)
        throw idle_beyond(image_height);

    // Animations without a row of their own borrow the lists at the end of their fallback chain.
    std::vector<std::pair<std::string, std::string>> missing;
    for (std::size_t i = 0; i < animations_.size(); ++i) {
        if (set_index[i] >= 0)
            continue;
        // Follows the fallbacks until one has a set: if A names B, B has no row and names C, and C
        // has frames, A shows C's. A missing or undeclared fallback, or a loop such as A to B to
        // A, which the visited marks stop, ends at "idle".
        int resolved = idle_;
        std::vector<bool> visited(animations_.size(), false);
        for (int current = static_cast<int>(i); !visited[current];) {
            visited[current] = true;
            const auto& fallback = animations_[current].fallback;
            const int target = fallback ? sheet_table::find(animations_, *fallback) : -1;
            if (target < 0)
                break;
            if (set_index[target] >= 0) {
                resolved = target;
                break;
            }
            current = target;
        }
        missing.emplace_back(animations_[i].name, animations_[resolved].name);
        set_index[i] = set_index[resolved];
    }
    // The members change only here, after the last step that can throw, so a failure leaves the
    // sheet as it was.
    set_index_ = std::move(set_index);
    sets_ = std::move(sets);
    missing_ = std::move(missing);
}

int SpriteSheet::entry(std::string_view name) const {
    const int i = sheet_table::find(animations_, name);
    return i < 0 ? idle_ : i;
}

// Valid only once the frames are cut, since before that both lists are empty; frames() and masks()
// check has_frames() first.
const SpriteSheet::FrameSet& SpriteSheet::set_of(std::string_view name) const {
    return sets_[set_index_[entry(name)]];
}

const AnimDef& SpriteSheet::anim(std::string_view name) const {
    return animations_[entry(name)];
}

const std::vector<QPixmap>& SpriteSheet::frames(std::string_view name, bool flipped) const {
    static const std::vector<QPixmap> none;
    if (!has_frames())
        return none;
    const FrameSet& set = set_of(name);
    // An empty list means "not made yet", because the unflipped list always has a picture.
    // Animations that share a set share its mirrored pictures as well.
    if (flipped && set.pixmaps[1].empty()) {
        set.pixmaps[1].reserve(set.pixmaps[0].size());
        for (const QPixmap& p : set.pixmaps[0])
            set.pixmaps[1].push_back(QPixmap::fromImage(p.toImage().mirrored(true, false)));
    }
    return set.pixmaps[flipped ? 1 : 0];
}

const std::vector<QRegion>& SpriteSheet::masks(std::string_view name, bool flipped) const {
    static const std::vector<QRegion> none;
    if (!has_frames())
        return none;
    const FrameSet& set = set_of(name);
    if (set.regions[0].empty()) {
        const int width = geometry_.size.width();
        for (int f = 0; f < 2; ++f)
            set.regions[f].reserve(set.pixmaps[0].size());
        // Enlarging comes before mirroring because the width is that of the drawn frame. With 32
        // px cells drawn at 64, solid columns 4 to 9 become 8 to 19, and mirrored 44 to 55.
        for (const QPixmap& p : set.pixmaps[0]) {
            set.regions[0].push_back(
                sheet_table::enlarged(sheet_table::solid_region(p.toImage()), draw_scale()));
            set.regions[1].push_back(mirrored(set.regions[0].back(), width));
        }
    }
    return set.regions[flipped ? 1 : 0];
}

const QPixmap& SpriteSheet::pixmap(std::string_view name, int index, bool flipped) const {
    static const QPixmap none;
    const auto& list = frames(name, flipped);
    return list.empty() ? none : list[sheet_table::wrap(index, list.size())];
}

const QRegion& SpriteSheet::mask(std::string_view name, int index, bool flipped) const {
    const auto& list = masks(name, flipped);
    return list.empty() ? AnimSheet::mask(name, index, flipped) : list[sheet_table::wrap(index, list.size())];
}

// The starting name is not checked against the sheet; for an undeclared one SpriteSheet answers
// with "idle".
Animator::Animator(const AnimSheet& sheet, std::string_view start) : sheet_(&sheet), name_(start) {}

void Animator::play(std::string_view name, bool restart) {
    const std::string_view target = sheet_->has(name) ? name : std::string_view("idle");
    // An animation that has finished also stays on its last frame when asked for again without
    // restart.
    if (target == name_ && !restart)
        return;
    if (target != name_)
        name_.assign(target);
    index_ = 0;
    elapsed_ = 0.0;
    finished_ = false;
}

// Runs a copy forward, so the real clock stays put. The cost grows with the limit, and a limit of
// 1 or less is returned at once.
int Animator::steps_to_change(double dt, int limit) const {
    Animator probe = *this;
    for (int i = 1; i < limit; ++i)
        if (probe.advance(dt))
            return i;
    return limit;
}

bool Animator::advance(double dt) {
    const AnimDef& def = sheet_->anim(name_);
    // A finished animation stops its clock as well, so no time piles up for whatever is played
    // next.
    if (finished_)
        return false;
    if (!(dt > 0.0) || !std::isfinite(dt))
        dt = 0.0;
    elapsed_ += dt;
    const double step = def.frame_seconds();
    if (elapsed_ < step)
        return false;
    // At 8 frames per second a step is 0.125 s: 0.3 s make 2 steps and leave 0.05 s for the next
    // call. The count stays a double because a very long pause could exceed an int, and max()
    // absorbs a remainder rounded below zero.
    const double steps = std::floor(elapsed_ / step);
    elapsed_ = std::max(0.0, elapsed_ - steps * step);

    const int frames = std::max(1, def.frames);
    const int old = index_;
    if (index_ + steps >= frames) {
        if (def.loop) {
            // From frame 3 of 4, 6 steps reduce to 2, and 3 + 2 = 5 wraps to frame 1. Reducing the
            // steps first keeps the sum small and exact.
            index_ = static_cast<int>(std::fmod(index_ + std::fmod(steps, frames), frames));
        } else if (def.next) {
            // The next animation starts at frame 0 with a zero clock: leftover time is dropped,
            // and the change is reported even if the index was already 0.
            play(*def.next, true);
            return true;
        } else {
            // With neither a loop nor a successor, the last frame stays up.
            index_ = frames - 1;
            finished_ = true;
        }
    } else {
        index_ += static_cast<int>(steps);
    }
    // A loop that lands on the same frame reports no change, so a looping animation of one frame
    // never does.
    return index_ != old;
}

} // namespace wobblet
