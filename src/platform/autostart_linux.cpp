#include <fstream>
#include <sstream>
#include <system_error>

#include "core/config.h"
#include "platform/autostart.h"

namespace wobblet {

std::string launch_command() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        exe = executable_dir() / "wobblet";
    return desktop_exec_quote(exe.string());
}

bool is_enabled() {
    std::ifstream in(autostart_entry_path(), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return false;
    return desktop_entry_enabled(text.str());
}

void set_enabled(bool enabled) {
    const fs::path path = autostart_entry_path();
    if (enabled) {
        write_text_atomic(path, desktop_entry_text(launch_command()));
        return;
    }
    // remove() reports a missing file as false, not as an error.
    fs::remove(path);
}

// No registry here: the desktop entry is the only start-up entry.
bool is_enabled(const RunValue&) {
    return false;
}

void set_enabled(const RunValue&, bool) {}

} // namespace wobblet
