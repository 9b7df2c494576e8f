#pragma once
// Ending the program from outside (a session that logs out, kill, Ctrl+C in a terminal)
// goes through the normal quit, so the pet state and the settings are saved.

class QCoreApplication;

namespace wobblet {

// Turns SIGTERM, SIGINT and SIGHUP into QCoreApplication::quit() (POSIX; nothing elsewhere).
void quit_on_termination_signals(QCoreApplication& app);

} // namespace wobblet
