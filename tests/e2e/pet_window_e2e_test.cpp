// The pet window in a real X desktop (Xvfb, openbox, tint2 and optionally xcompmgr, started by
// scripts/test-desktop): where it stands, what the mouse reaches, dragging, focus.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "core/files/json_file.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto BOUND = std::chrono::seconds(15);

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    // Mapped, its frame too: until then a window manager may still move it into a frame.
    bool viewable = false;
};

QString run(const QString& display, const QString& program, const QStringList& args, int* status = nullptr) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(15000);
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Polls until cond holds or the bound passes.
template <class F> bool eventually(F cond, std::chrono::milliseconds bound = BOUND) {
    const auto deadline = Clock::now() + bound;
    while (!cond()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A test desktop for one test; stopped (every process by its PID) when the test ends.
class Desktop {
public:
    explicit Desktop(QStringList options) {
        QProcess p;
        p.start(QStringLiteral(WOBBLET_SOURCE_DIR "/scripts/test-desktop"), QStringList{"start"} + options);
        p.waitForFinished(60000);
        // "export DISPLAY=:N"
        const auto m =
            QRegularExpression(R"(DISPLAY=(:\d+))").match(QString::fromUtf8(p.readAllStandardOutput()));
        display_ = m.hasMatch() ? m.captured(1) : QString();
        error_ = QString::fromUtf8(p.readAllStandardError());
    }
    ~Desktop() {
        if (display_.startsWith(':'))
            QProcess::execute(QStringLiteral(WOBBLET_SOURCE_DIR "/scripts/test-desktop"), {"stop", display_});
    }
    bool ok() const { return display_.startsWith(':'); }
    const QString& display() const { return display_; }
    const QString& error() const { return error_; }

    std::optional<Geometry> window_geometry(const QString& id) const {
        const QString out = run(display_, "xwininfo", {"-id", id});
        auto field = [&](const char* name) -> std::optional<int> {
            auto m = QRegularExpression(QString(name) + R"(:\s*(-?\d+))").match(out);
            return m.hasMatch() ? std::optional<int>(m.captured(1).toInt()) : std::nullopt;
        };
        auto x = field("Absolute upper-left X"), y = field("Absolute upper-left Y"), w = field("Width"),
             h = field("Height");
        if (!x || !y || !w || !h)
            return std::nullopt;
        return Geometry{*x, *y, *w, *h, out.contains("Map State: IsViewable")};
    }
    // Where the window stands once mapped and settled: two reads in a row agree.
    std::optional<Geometry> settled_geometry(const QString& id) const {
        std::optional<Geometry> g, before;
        if (!eventually([&] {
                g = window_geometry(id);
                const bool settled = g && g->viewable && before && g->x == before->x && g->y == before->y &&
                                     g->w == before->w && g->h == before->h;
                before = g;
                return settled;
            }))
            return std::nullopt;
        return g;
    }
    // tint2's panel: "WxH+x+y  +absx+absy" in the root's tree.
    std::optional<Geometry> panel() const {
        const QString out = run(display_, "xwininfo", {"-root", "-tree"});
        auto m = QRegularExpression(R"re("tint2".*?(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))re")
                     .match(out);
        if (!m.hasMatch())
            return std::nullopt;
        return Geometry{m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                        m.captured(2).toInt()};
    }
    QString active_window() const {
        const QString out = run(display_, "xprop", {"-root", "_NET_ACTIVE_WINDOW"});
        auto m = QRegularExpression(R"(window id # (0x[0-9a-f]+))").match(out);
        return m.hasMatch() ? m.captured(1) : QString();
    }
    void xdotool(const QStringList& args) const { run(display_, "xdotool", args); }
    // The colour on the screen at (x, y), as "#RRGGBB".
    QString pixel(int x, int y) const {
        const QString out = run(
            display_, "import",
            {"-window", "root", "-crop", QStringLiteral("1x1+%1+%2").arg(x).arg(y), "-depth", "8", "txt:-"});
        auto m = QRegularExpression(R"((#[0-9A-Fa-f]{6}))").match(out);
        return m.hasMatch() ? m.captured(1).toUpper() : QString();
    }
    void screenshot(const QString& path) const {
        QDir().mkpath(QFileInfo(path).path());
        run(display_, "import", {"-window", "root", path});
    }

private:
    QString display_;
    QString error_;
};

// A child process whose stdout is read line by line.
class Child {
public:
    Child(const QString& display, const std::filesystem::path& data, const QStringList& args) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("WOBBLET_DATA_DIR", QString::fromStdString(data.string()));
        const auto runtime = data / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        // Its own temporary folder: whatever the program leaves there shows.
        tmp_ = data / "tmp";
        std::filesystem::create_directories(tmp_);
        env.insert("TMPDIR", QString::fromStdString(tmp_.string()));
        p_.setProcessEnvironment(env);
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p_.start(QStringLiteral(E2E_PET), args);
    }
    ~Child() {
        p_.terminate();
        if (!p_.waitForFinished(5000)) {
            p_.kill();
            p_.waitForFinished(5000);
        }
        // Ended by a signal, as every test ends it: nothing of it stays behind.
        std::error_code ec;
        if (!std::filesystem::is_empty(tmp_, ec) || ec)
            ADD_FAILURE() << "the program left files in " << tmp_;
    }
    // The first unread line starting with prefix, waiting up to the bound; other lines stay.
    std::optional<QString> expect(const QString& prefix, std::chrono::milliseconds bound = BOUND) {
        const auto deadline = Clock::now() + bound;
        for (;;) {
            for (int i = 0; i < lines_.size(); ++i)
                if (lines_[i].startsWith(prefix))
                    return lines_.takeAt(i);
            if (!read_until(deadline))
                return std::nullopt;
        }
    }
    // Waits until the window's last reported input state is `on`.
    bool wait_input(bool on, std::chrono::milliseconds bound = BOUND) {
        const auto deadline = Clock::now() + bound;
        while (input_ != on)
            if (!read_until(deadline))
                return false;
        return true;
    }
    void send(const QByteArray& line) {
        p_.write(line);
        p_.waitForBytesWritten(1000);
    }
    // Every line that arrived so far.
    QStringList drain() {
        read_until(Clock::now() + std::chrono::milliseconds(50));
        QStringList out = lines_;
        lines_.clear();
        return out;
    }

private:
    // Reads what arrives within 200 ms; false once the deadline has passed.
    bool read_until(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        p_.waitForReadyRead(static_cast<int>(std::min<long long>(left.count(), 200)));
        while (p_.canReadLine()) {
            const QString line = QString::fromUtf8(p_.readLine()).trimmed();
            if (line.startsWith("input "))
                input_ = line == "input on";
            else
                lines_ << line;
        }
        return true;
    }

    QProcess p_;
    std::filesystem::path tmp_;
    QStringList lines_;
    std::optional<bool> input_;
};

QStringList words(const std::optional<QString>& line) {
    return line ? line->split(' ') : QStringList();
}

void write_settings(const std::filesystem::path& data, const std::string& extra = {}) {
    std::ofstream(data / "settings.json") << R"({"wander": false, "anchor_x": 0.5)" << extra << "}";
}

std::optional<double> saved_anchor(const std::filesystem::path& data) {
    std::ifstream in(data / "settings.json");
    auto j = wobblet::Json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.contains("anchor_x"))
        return std::nullopt;
    return j["anchor_x"].get<double>();
}

// Moves the pointer and waits until the pet's hit test has given its answer there.
bool point_at(const Desktop& d, Child& pet, int x, int y, bool over_pet) {
    d.xdotool({"mousemove", QString::number(x), QString::number(y)});
    return pet.wait_input(over_pet);
}

struct Shown {
    QString id;
    Geometry asked; // where the window placed itself
    Geometry geo;   // where it is on the screen
    QPoint body;
    std::vector<QPoint> clear;
};

std::optional<Shown> wait_shown(const Desktop& d, Child& pet) {
    auto w = words(pet.expect("window"));
    auto b = words(pet.expect("body"));
    auto c1 = words(pet.expect("clear"));
    auto c2 = words(pet.expect("clear"));
    if (w.size() != 6 || b.size() != 3 || c1.size() != 3 || c2.size() != 3)
        return std::nullopt;
    Shown s;
    s.id = QStringLiteral("0x%1").arg(w[1].toULongLong(), 0, 16);
    s.asked = {w[2].toInt(), w[3].toInt(), w[4].toInt(), w[5].toInt()};
    s.body = {b[1].toInt(), b[2].toInt()};
    s.clear = {{c1[1].toInt(), c1[2].toInt()}, {c2[1].toInt(), c2[2].toInt()}};
    // Mapped at its size.
    const auto g = d.settled_geometry(s.id);
    if (!g || g->w != s.asked.w || g->h != s.asked.h)
        return std::nullopt;
    s.geo = *g;
    return s;
}

struct Layout {
    const char* name;
    QStringList options;
};

void PrintTo(const Layout& l, std::ostream* os) {
    *os << l.name;
}

class PetOnPanel : public ::testing::TestWithParam<Layout> {};

TEST_P(PetOnPanel, StandsOnThePanelWithoutButtonOrFocus) {
    Desktop d(GetParam().options);
    ASSERT_TRUE(d.ok()) << d.error().toStdString();
    TempDir data;
    write_settings(data.path());
    Child pet(d.display(), data.path(), {});
    auto shown = wait_shown(d, pet);
    ASSERT_TRUE(shown);
    auto panel = d.panel();
    ASSERT_TRUE(panel);

    // The window places its bottom row on a bottom panel's bottom row; taller than a top
    // panel, it hangs from the screen's top edge, whole on the screen. In the middle of the band.
    if (panel->y > 0)
        EXPECT_EQ(shown->asked.y + shown->asked.h, panel->y + panel->h);
    else
        EXPECT_EQ(shown->asked.y, 0);
    EXPECT_EQ(shown->asked.x, (1280 - shown->asked.w) / 2);
    EXPECT_EQ(shown->geo.x, shown->asked.x);
    EXPECT_EQ(shown->geo.y, shown->asked.y);

    const QString state = run(d.display(), "xprop", {"-id", shown->id, "_NET_WM_STATE"});
    EXPECT_TRUE(state.contains("_NET_WM_STATE_SKIP_TASKBAR")) << state.toStdString();
    EXPECT_TRUE(state.contains("_NET_WM_STATE_SKIP_PAGER")) << state.toStdString();
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << state.toStdString();
    EXPECT_NE(d.active_window(), shown->id);

    // No black box, with or without a compositor: the window's empty pixels show what lies
    // beneath (the same colour as just left of the window), its body does not.
    const QPoint at(shown->geo.x, shown->geo.y);
    for (QPoint c : shown->clear) {
        const QPoint p = at + c;
        if (p.y() < panel->y + panel->h && p.y() >= panel->y)
            continue; // over the panel, whose look varies along it
        QString seen, beside;
        EXPECT_TRUE(eventually([&] {
            seen = d.pixel(p.x(), p.y());
            beside = d.pixel(shown->geo.x - 20, p.y());
            return !seen.isEmpty() && seen == beside;
        })) << seen.toStdString()
            << " vs " << beside.toStdString() << " at " << p.x() << "," << p.y();
    }
    const QPoint body = at + shown->body;
    EXPECT_NE(d.pixel(body.x(), body.y()), d.pixel(shown->geo.x - 20, body.y()));

    // Screenshots to look at, under the build folder.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    d.screenshot(QStringLiteral(E2E_SCREENSHOTS "/pet-%1.png").arg(GetParam().name));
}

TEST_P(PetOnPanel, ClicksReachThePetOnlyOnItsSolidPixels) {
    Desktop d(GetParam().options);
    ASSERT_TRUE(d.ok()) << d.error().toStdString();
    TempDir data;
    write_settings(data.path());
    Child pet(d.display(), data.path(), {});
    auto shown = wait_shown(d, pet);
    ASSERT_TRUE(shown);

    // A plain window under the pet, in the work area.
    const bool top = GetParam().options.contains("--top");
    const int catcher_y = top ? 30 : 600;
    Child catcher(
        d.display(), data.path(),
        {"--catcher", QString::number(shown->geo.x - 100), QString::number(catcher_y), "400", "160"});
    auto caught_id = words(catcher.expect("catcher"));
    ASSERT_EQ(caught_id.size(), 2);
    const QString catcher_id = QStringLiteral("0x%1").arg(caught_id[1].toULongLong(), 0, 16);
    // Announced before the window manager has mapped it into its frame, which moves it.
    const auto cg = d.settled_geometry(catcher_id);
    ASSERT_TRUE(cg);
    d.xdotool({"windowraise", shown->id});

    // A transparent pixel over the catcher: the click falls through to it.
    const QRect catcher_rect(cg->x, cg->y, cg->w, cg->h);
    std::optional<QPoint> clear;
    for (QPoint c : shown->clear)
        if (catcher_rect.contains(QPoint(shown->geo.x, shown->geo.y) + c))
            clear = QPoint(shown->geo.x, shown->geo.y) + c;
    ASSERT_TRUE(clear) << "catcher " << cg->x << "," << cg->y << " " << cg->w << "x" << cg->h;
    ASSERT_TRUE(point_at(d, pet, clear->x(), clear->y(), false));
    d.xdotool({"click", "1"});
    EXPECT_TRUE(catcher.expect("caught"));
    EXPECT_FALSE(pet.drain().contains("petted"));

    // The pet's body takes the click; the pet never becomes the active window.
    const QPoint body = QPoint(shown->geo.x, shown->geo.y) + shown->body;
    ASSERT_TRUE(point_at(d, pet, body.x(), body.y(), true));
    d.xdotool({"click", "1"});
    EXPECT_TRUE(pet.expect("petted"));
    EXPECT_TRUE(catcher.drain().filter("caught").isEmpty());
    EXPECT_NE(d.active_window(), shown->id);

    // The status strip's buttons, on a top panel too.
    const struct {
        int x;
        const char* said;
    } buttons[] = {{80, "feed"}, {98, "reminders"}, {116, "settings"}};
    for (const auto& b : buttons) {
        ASSERT_TRUE(point_at(d, pet, shown->geo.x + b.x, shown->geo.y + 10, true)) << b.said;
        d.xdotool({"click", "1"});
        EXPECT_TRUE(pet.expect(b.said)) << b.said;
        EXPECT_NE(d.active_window(), shown->id);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PetOnPanel,
                         ::testing::Values(Layout{"bottom", {}}, Layout{"top", {"--top"}},
                                           Layout{"bottom-no-compositor", {"--no-compositor"}},
                                           Layout{"top-no-compositor", {"--top", "--no-compositor"}}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

TEST(PetWithoutCompositor, EachFrameShowsItsOwnPixelsWhereTheOneBeforeHadNone) {
    // Without a compositor the window's outline follows the frame; where a frame reaches beyond
    // the one before (the hop cycle's stretch after its squash), its pixels show, not black.
    Desktop d({"--no-compositor"});
    ASSERT_TRUE(d.ok()) << d.error().toStdString();
    TempDir data;
    write_settings(data.path());
    Child pet(d.display(), data.path(), {"--frames", "walk"});
    auto shown = wait_shown(d, pet);
    ASSERT_TRUE(shown);
    int checked = 0;
    // Two rounds of the six frames.
    for (int i = 0; i < 12; ++i) {
        pet.send("step\n");
        const QStringList frame = words(pet.expect("frame"));
        ASSERT_GE(frame.size(), 2);
        std::vector<QPoint> grown;
        for (int k = 2; k + 1 < frame.size(); k += 2)
            grown.emplace_back(shown->geo.x + frame[k].toInt(), shown->geo.y + frame[k + 1].toInt());
        QString wrong;
        EXPECT_TRUE(eventually(
            [&] {
                wrong.clear();
                for (QPoint p : grown) {
                    const QString seen = d.pixel(p.x(), p.y());
                    const QString beside = d.pixel(shown->geo.x - 20, p.y());
                    if (seen.isEmpty() || seen == "#000000" || seen == beside)
                        wrong +=
                            QStringLiteral(" %1,%2 %3 (beside %4)").arg(p.x()).arg(p.y()).arg(seen, beside);
                }
                return wrong.isEmpty();
            },
            std::chrono::seconds(3)))
            << "frame " << frame[1].toStdString() << ":" << wrong.toStdString();
        checked += static_cast<int>(grown.size());
    }
    EXPECT_GT(checked, 0) << "no frame reached beyond the one before";
    d.screenshot(QStringLiteral(E2E_SCREENSHOTS "/pet-frames-no-compositor.png"));
}

TEST(PetInput, RoutedByTheInputShapeWithoutPollingThePointer) {
    Desktop d({});
    ASSERT_TRUE(d.ok()) << d.error().toStdString();
    TempDir data;
    write_settings(data.path());
    Child pet(d.display(), data.path(), {});
    EXPECT_TRUE(pet.expect("routing shape")) << "Xvfb has the shape extension";
}

TEST(PetDrag, SlidesAlongTheBandAndRemembersWhereItWasLeft) {
    Desktop d({});
    ASSERT_TRUE(d.ok()) << d.error().toStdString();
    TempDir data;
    write_settings(data.path());
    Child pet(d.display(), data.path(), {});
    auto shown = wait_shown(d, pet);
    ASSERT_TRUE(shown);

    const QPoint body = QPoint(shown->geo.x, shown->geo.y) + shown->body;
    ASSERT_TRUE(point_at(d, pet, body.x(), body.y(), true));
    d.xdotool({"mousedown", "1"});
    for (int i = 1; i <= 10; ++i)
        d.xdotool({"mousemove", QString::number(body.x() - 30 * i), QString::number(body.y() - 8 * i)});
    d.xdotool({"mouseup", "1"});

    // A busy pet may take the events late and save the anchor more than once on the way:
    // wait for where the drag left it, in the file and on the screen.
    const int left_at = shown->geo.x - 300;
    std::optional<Geometry> g;
    std::optional<double> anchor;
    EXPECT_TRUE(eventually([&] {
        g = d.window_geometry(shown->id);
        anchor = saved_anchor(data.path());
        return g && anchor && g->x == left_at && *anchor == double(left_at) / double(1280 - g->w);
    })) << "x "
        << (g ? g->x : -1) << " (" << left_at << " wanted), anchor " << anchor.value_or(-1);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->y, shown->geo.y); // slid along the band, not lifted
    EXPECT_FALSE(pet.drain().contains("petted"));
    EXPECT_NE(d.active_window(), shown->id);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
