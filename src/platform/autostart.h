#pragma once
// Start with the system. Windows: the value "Wobblet" under the current user's Run key.
// Linux: the freedesktop autostart entry Wobblet.desktop in $XDG_CONFIG_HOME/autostart
// (default ~/.config/autostart), written atomically.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace wobblet {

// The command that starts the program from where it is installed now: the executable's
// absolute path, quoted (Windows: in double quotes; Linux: by the Desktop Entry rules).
std::string launch_command();

// True when the entry exists and starts something: on Linux a readable entry with a
// non-empty Exec that is neither Hidden=true nor switched off by the desktop
// (X-GNOME-Autostart-enabled=false). Every failure reads as false. This and set_enabled(bool)
// go through the replaceable backend below.
bool is_enabled();

// Start with the system could not be switched. what() is for the user, in Spanish: what
// failed, a colon, then the system's own short reason (its message for code(), in the
// system's language); never a library's English sentence.
class AutostartError : public std::system_error {
public:
    AutostartError(std::error_code code, const std::string& failed, const std::string& reason)
        : std::system_error(code), message_(failed + ": " + reason) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Writes (replacing any earlier entry, so a moved program stores its new path) or removes
// the entry; removing one that does not exist is no error. Throws AutostartError on any
// other failure.
void set_enabled(bool enabled);

// Windows pieces: the value is open to tests, which use names of their own.
inline constexpr const char* RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* RUN_VALUE_NAME = "Wobblet";

struct RunValue {
    std::string key = RUN_KEY; // under HKEY_CURRENT_USER
    std::string name = RUN_VALUE_NAME;
};

// is_enabled and set_enabled for a value of one's choice (Windows; elsewhere false and a
// no-op).
bool is_enabled(const RunValue& value);
void set_enabled(const RunValue& value, bool enabled);

// What is_enabled() and set_enabled(bool) switch, replaceable for the whole program: tests put
// a Run value of their own in place of the user's, which every test in a wine prefix shares.
struct AutostartBackend {
    std::function<bool()> is_enabled;
    std::function<void(bool)> set_enabled; // throws AutostartError
};

// The program's own entry: the Run value "Wobblet" on Windows, the desktop entry on Linux.
AutostartBackend system_autostart_backend();
// A Run value of one's choice (Windows; elsewhere never enabled, and switching does nothing).
AutostartBackend run_value_backend(RunValue value);
// From now on is_enabled() and set_enabled(bool) go to `backend`; an empty one (either
// function missing) puts the system's back.
void set_autostart_backend(AutostartBackend backend);

// Linux pieces, pure so they are tested without touching the desktop.

// $XDG_CONFIG_HOME/autostart/Wobblet.desktop; an unset or relative XDG_CONFIG_HOME means
// ~/.config.
std::filesystem::path autostart_entry_path();

// One Exec argument by the Desktop Entry rules: in double quotes with ", `, $ and \ escaped
// by a backslash, and % doubled (field codes).
std::string desktop_exec_quote(std::string_view argument);

// A value as the desktop file stores it: \ doubled, line end, tab and carriage return as
// \n, \t, \r.
std::string desktop_escape_value(std::string_view value);

// The whole entry that starts `exec` (an Exec value before desktop_escape_value).
std::string desktop_entry_text(std::string_view exec);

// Whether entry text starts a program (see is_enabled).
bool desktop_entry_enabled(std::string_view text);

} // namespace wobblet
