// Entry point: one pet per user, started without a console.
#include <cstdio>

#include <QApplication>
#include <QMessageBox>

#include "app/debug_flags.h"
#include "app/single_instance.h"
#include "app/slime_app.h"
#include "app/termination.h"
#include "core/config.h"
#include "platform/window_flags.h"

int main(int argc, char** argv) {
    using namespace wobblet;
    set_dpi_awareness();
    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance guard(&app);
    if (!guard.acquire())
        return 0;

    std::unique_ptr<SlimeApp> controller;
    try {
        SlimeApp::Options options;
        if (auto skew = env_path("WOBBLET_CLOCK_SKEW_FILE"))
            options.clock = skewed_clock(*skew);
        controller = std::make_unique<SlimeApp>(app, std::move(options));
        QObject::connect(&guard, &SingleInstance::activated, controller.get(),
                         absorbing([c = controller.get()] { c->on_second_launch(); }));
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
