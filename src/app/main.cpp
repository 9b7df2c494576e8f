// Entry point: one pet per user, started without a console; with a command, the command line.
#include <cstdio>

#include <QApplication>
#include <QFont>
#include <QMessageBox>

#include "app/channel/console.h"
#include "app/channel/single_instance.h"
#include "app/channel/termination.h"
#include "app/cli/cli.h"
#include "app/controller/slime_app.h"
#include "app/debug_flags.h"
#include "core/files/config.h"
#include "platform/window_flags.h"
#include "ui/spanish.h"

namespace {

wobblet::Clock program_clock() {
    if (auto skew = wobblet::env_path("WOBBLET_CLOCK_SKEW_FILE"))
        return wobblet::skewed_clock(*skew);
    return wobblet::system_now;
}

// A command needs no windows: no GUI application is made for it.
int command_line(int argc, char** argv) {
    wobblet::attach_console();
    QCoreApplication app(argc, argv);
    std::vector<std::string> args;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        args.push_back(arguments[i].toStdString());
    return wobblet::cli_main(args, program_clock());
}

// Qt's Windows font engine cannot scale a font that holds only bitmaps, such as a colour emoji
// font made for other systems: it measures the glyphs with absurd advances at a 128-pixel
// strike, and a bubble laid out with them is too large to be drawn. Fallback then skips such
// fonts; Windows' own emoji font has outlines and is still used.
void outline_fonts_only() {
#ifdef Q_OS_WIN
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::ForceOutline);
    QApplication::setFont(font);
#endif
}

QtMessageHandler qt_handler = nullptr;

// Qt warns when the session gives no runtime folder and makes one of its own; the guard
// finds a private folder itself, so the warning only alarms.
void without_runtime_dir_warning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    qt_handler(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    using namespace wobblet;
    if (is_command_line(argc, argv))
        return command_line(argc, argv);
    set_dpi_awareness();
    qt_handler = qInstallMessageHandler(without_runtime_dir_warning);
    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setQuitOnLastWindowClosed(false);
    outline_fonts_only();
    // Before any widget: Qt's own buttons and dialogs speak Spanish too.
    speak_spanish(app);

    SingleInstance guard(&app);
    if (!guard.placed()) {
        // Two pets on one data folder would overwrite each other: better none.
        const char* why = "no encuentro ninguna carpeta solo tuya (XDG_RUNTIME_DIR, la carpeta temporal "
                          "o ~/.cache) en la que saber si ya hay un Wobblet en marcha; no arranco para "
                          "no pisar tus datos";
        std::fprintf(stderr, "wobblet: %s\n", why);
        QMessageBox::critical(nullptr, QString::fromUtf8(APP_NAME), QString::fromUtf8(why));
        return 1;
    }
    if (!guard.acquire())
        return 0;

    std::unique_ptr<SlimeApp> controller;
    try {
        SlimeApp::Options options;
        options.clock = program_clock();
        controller = std::make_unique<SlimeApp>(app, std::move(options));
        QObject::connect(&guard, &SingleInstance::activated, controller.get(),
                         absorbing([c = controller.get()] { c->on_second_launch(); }));
        guard.set_request_handler(SingleInstance::DeferredRequestHandler(
            [c = controller.get()](const std::vector<std::string>& args, SingleInstance::ReplyTo reply) {
                c->take_request(args, std::move(reply));
            }));
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &guard, &SingleInstance::release);
        quit_on_termination_signals(app);
        controller->start();
    } catch (const StartupError& e) {
        // A window shown before the picture was read goes before the message comes.
        controller.reset();
        std::fprintf(stderr, "wobblet: %s\n", e.what());
        QMessageBox::critical(nullptr, QString::fromUtf8(APP_NAME), QString::fromUtf8(e.what()));
        return 1;
    }
    return app.exec();
}
