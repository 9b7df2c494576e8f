#include <fstream>
#include <sstream>
#include <system_error>

#include "core/files/data_folder.h"
#include "core/files/json_file.h"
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

namespace {

[[noreturn]] void fail(std::error_code code, const std::string& failed) {
    // strerror's text, in the language of the user's locale.
    throw AutostartError(code, failed, code.message());
}

} // namespace

void set_enabled(bool enabled) {
    const fs::path path = autostart_entry_path();
    std::error_code ec;
    if (enabled) {
        const fs::path folder = path.parent_path();
        if (fs::create_directories(folder, ec); ec)
            fail(ec, "no se pudo crear la carpeta " + path_text(folder));
        try {
            write_text_atomic(path, desktop_entry_text(launch_command()));
        } catch (const std::system_error& e) {
            fail(e.code(), "no se pudo escribir " + path_text(path));
        }
        return;
    }
    // A missing file is no error: remove() then answers false.
    if (fs::remove(path, ec); ec)
        fail(ec, "no se pudo borrar " + path_text(path));
}

// No registry here: the desktop entry is the only start-up entry.
bool is_enabled(const RunValue&) {
    return false;
}

void set_enabled(const RunValue&, bool) {}

} // namespace wobblet
