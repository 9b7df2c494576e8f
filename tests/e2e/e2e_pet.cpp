// A pet window alone, for end-to-end tests in a real X desktop. It reads settings.json from
// WOBBLET_DATA_DIR and the artwork from the assets folder beside it, shows the window and
// reports on stdout, one line each:
//   window <id> <x> <y> <w> <h>   once shown
//   body <x> <y>                  a window point on the pet's solid pixels
//   clear <x> <y>                 twice: window points that let clicks through
//   petted | feed | reminders | settings | emote <key> | moved <x> <y>
//   input on | input off          whenever the window starts or stops taking the mouse
//   routing shape | routing poll  once shown: by the X input shape, or by the cursor poll
//
// With "--catcher X Y W H" it shows a plain window there instead and reports
//   catcher <id>, then "caught <global x> <global y>" for every mouse press.
// With "--floor [MS]" it shows the cheapest possible pet instead: a bare translucent 144 x 168
// tool window repainted every MS milliseconds, 40 by default (the reference of
// scripts/measure-pet).
//
// With "--frames NAME" the pet plays animation NAME on a stopped clock and moves one step of
// STEP_SECONDS for every "step" line read on stdin, as its own frame timer would; after each
// it reports
//   frame <index> <x> <y> ...   the frame now shown and up to 8 window points of its solid
//                               pixels that the frame before left empty
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <fstream>

#include <QSocketNotifier>

#include <unistd.h>

#include "core/files/config.h"
#include "ui/hud.h"
#include "ui/slime_window.h"

namespace wobblet {
// Steps the window as its frame timer does.
class SlimeWindowProbe {
public:
    static void step(SlimeWindow& w, double seconds) { w.run_step(seconds); }
};
} // namespace wobblet

using namespace wobblet;

namespace {

// One resting step of the frame timer.
constexpr double STEP_SECONDS = SlimeWindow::RESTING_INTERVAL_MS / 1000.0;

void say(const QString& line) {
    std::fputs(qPrintable(line + '\n'), stdout);
    std::fflush(stdout);
}

class Catcher : public QWidget {
protected:
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint g = e->globalPosition().toPoint();
        say(QStringLiteral("caught %1 %2").arg(g.x()).arg(g.y()));
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(230, 225, 200)); }
};

// A plain sheet for machines without the artwork: a green dome in a 36 x 36 cell.
std::filesystem::path fallback_sheet(const QTemporaryDir& dir) {
    QImage img(36 * 2, 36, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QColor(27, 67, 50));
    p.setBrush(QColor(82, 183, 136));
    for (int c = 0; c < 2; ++c)
        p.drawChord(QRect(c * 36 + 4, 14, 28, 44), 0, 180 * 16);
    p.end();
    const std::filesystem::path base = dir.path().toStdString();
    img.save(QString::fromStdString((base / "slime.png").string()));
    std::ofstream(base / "slime.json")
        << R"({"frame_w": 36, "frame_h": 36, "animations": {"idle": {"row": 0, "frames": 2, "fps": 2}}})";
    return base;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QStringList args = app.arguments();

    if (args.size() == 6 && args[1] == "--catcher") {
        Catcher catcher;
        catcher.setWindowTitle("catcher");
        catcher.setGeometry(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt());
        catcher.show();
        say(QStringLiteral("catcher %1").arg(catcher.winId()));
        return app.exec();
    }

    if ((args.size() == 2 || args.size() == 3) && args[1] == "--floor") {
        const int interval = args.size() == 3 ? args[2].toInt() : 40;
        QWidget floor;
        floor.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        floor.setAttribute(Qt::WA_TranslucentBackground);
        floor.resize(144, 168);
        floor.show();
        QTimer repaint;
        QObject::connect(&repaint, &QTimer::timeout, &floor, qOverload<>(&QWidget::update));
        repaint.start(interval);
        say(QStringLiteral("floor %1").arg(floor.winId()));
        return app.exec();
    }

    Settings settings = Settings::load();
    // Made only when needed: tests end this program with a signal, which leaves it behind.
    std::optional<QTemporaryDir> tmp;
    std::filesystem::path art = assets_dir();
    if (!std::filesystem::exists(art / "slime.png"))
        art = fallback_sheet(tmp.emplace());
    SpriteSheet sheet(art / "slime.png", art / "slime.json", settings.scale, settings.tint);
    Hud hud;
    hud.level = 3;
    hud.hp_ratio = 0.8;
    hud.hunger_ratio = 0.6;
    hud.exp_ratio = 0.4;
    hud.pending = 2;
    hud.food = 3;
    const bool frames = args.size() == 3 && args[1] == "--frames";
    // Stopped: the window's own timer finds no time gone by and changes nothing.
    SlimeWindow window(sheet, settings, nullptr,
                       frames ? SlimeWindow::ElapsedSource([] { return 0; }) : nullptr);
    window.set_hud(&hud);
    window.emote().set("hungry");
    std::unique_ptr<QSocketNotifier> steps;
    if (frames) {
        window.play_sequence({{args[2].toStdString(), 1e6}});
        steps = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(steps.get(), &QSocketNotifier::activated, [&window] {
            char buffer[64];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                QCoreApplication::quit();
                return;
            }
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] != '\n')
                    continue;
                const QRegion before = window.animator().current_mask();
                const int index = window.animator().index();
                for (int n = 0; n < 1000 && window.animator().index() == index; ++n)
                    SlimeWindowProbe::step(window, STEP_SECONDS);
                const QRegion grown = window.animator().current_mask() - before;
                QString line = QStringLiteral("frame %1").arg(window.animator().index());
                int listed = 0;
                for (const QRect& r : grown) {
                    if (listed++ == 8)
                        break;
                    const QPoint p = r.center() + window.sprite_origin();
                    line += QStringLiteral(" %1 %2").arg(p.x()).arg(p.y());
                }
                say(line);
            }
        });
    }

    QObject::connect(&window, &SlimeWindow::petted, [] { say("petted"); });
    QObject::connect(&window, &SlimeWindow::feed_requested, [] { say("feed"); });
    QObject::connect(&window, &SlimeWindow::reminders_requested, [] { say("reminders"); });
    QObject::connect(&window, &SlimeWindow::settings_requested, [] { say("settings"); });
    QObject::connect(&window, &SlimeWindow::emote_clicked, [](const QString& k) { say("emote " + k); });
    QObject::connect(&window, &SlimeWindow::quit_requested, &app, &QApplication::quit);
    QObject::connect(&window, &SlimeWindow::moved,
                     [&window] { say(QStringLiteral("moved %1 %2").arg(window.x()).arg(window.y())); });

    // Tests wait for the hit test's answer instead of guessing how long it takes.
    QTimer input_watch;
    std::optional<bool> input_shown;
    QObject::connect(&input_watch, &QTimer::timeout, [&] {
        if (input_shown != window.interactive()) {
            input_shown = window.interactive();
            say(*input_shown ? "input on" : "input off");
        }
    });
    input_watch.start(10);

    window.show();
    QTimer::singleShot(0, [&window] {
        say(QStringLiteral("window %1 %2 %3 %4 %5")
                .arg(window.winId())
                .arg(window.x())
                .arg(window.y())
                .arg(window.width())
                .arg(window.height()));
        say(window.input_shaped() ? "routing shape" : "routing poll");
        // The centre of the frame's solid pixels, and the sprite cell's top-left corner.
        const QRegion solid = window.animator().current_mask().translated(window.sprite_origin());
        QPoint body = solid.boundingRect().center();
        if (!solid.contains(body) && !solid.isEmpty())
            body = solid.begin()->center();
        say(QStringLiteral("body %1 %2").arg(body.x()).arg(body.y()));
        // Two points of the sprite's cell that the art leaves empty: near its top-left and
        // its bottom-left corners.
        const QRect cell = window.sprite_area();
        for (QPoint clear : {cell.topLeft() + QPoint(2, 2), cell.bottomLeft() + QPoint(2, -2)})
            say(QStringLiteral("clear %1 %2").arg(clear.x()).arg(clear.y()));
    });
    return app.exec();
}
