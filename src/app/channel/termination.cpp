/*
 * The signal handler only writes a byte to a pipe; a socket notifier in the event loop drains that
 * pipe and calls quit(), so the shutdown itself runs as ordinary code. On Windows the function
 * does nothing.
 */
#include "app/channel/termination.h"

#include <QCoreApplication>

#ifndef _WIN32
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace wobblet {

#ifndef _WIN32
namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
    // Only async-signal-safe work here: the event loop reads the byte.
    char byte = 1;
    [[maybe_unused]] auto n = ::write(signal_pipe[1], &byte, 1);
}

} // namespace

void quit_on_termination_signals(QCoreApplication& app) {
    // A second call finds the pipe open and returns, so there is one notifier. The pipe must exist
    // before the handlers are installed below.
    if (signal_pipe[0] >= 0 || ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char buffer[16];
        while (::read(signal_pipe[0], buffer, sizeof buffer) > 0) {
        }
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}
#else
void quit_on_termination_signals(QCoreApplication&) {}
#endif

} // namespace wobblet
