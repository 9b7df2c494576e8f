/*
 * Works out where the program's files are and recognises the paths that belong to them. The three
 * data paths are built on data_dir(), which picks the folder and creates it, so even asking for a
 * path can touch the disk or throw. The artwork folder is instead found from the place of the
 * running executable.
 */
#include "core/files/data_folder.h"

#include "core/base/env.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace wobblet {

namespace {

fs::path home_dir() {
#ifdef _WIN32
    if (auto p = env_path("USERPROFILE"))
        return *p;
#endif
    if (auto p = env_path("HOME"))
        return *p;
    // With no home folder in the environment, the working directory stands in for it.
    return fs::current_path();
}

} // namespace

fs::path data_dir() {
    fs::path dir;
    // The first variable that is set wins. WOBBLET_DATA_DIR is used as it is, while the others get
    // the program's name added: a HOME of /home/u gives /home/u/.config/Wobblet.
    if (auto d = env_path("WOBBLET_DATA_DIR"))
        dir = *d;
    else if (auto a = env_path("APPDATA"))
        dir = *a / APP_NAME;
    else
        dir = home_dir() / ".config" / APP_NAME;
    fs::create_directories(dir);
    return dir;
}

fs::path settings_path() {
    return data_dir() / "settings.json";
}
fs::path state_path() {
    return data_dir() / "state.json";
}
fs::path reminders_path() {
    return data_dir() / "reminders.json";
}

bool is_data_file(const fs::path& path) {
    std::error_code ec;
    fs::path dir;
    try {
        dir = data_dir();
    } catch (const fs::filesystem_error&) {
        return false; // no folder, no files of ours in it
    }
    // Links and "..", resolved as far as the path exists.
    fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
    // When the links cannot be resolved, ".." is folded in the text alone.
    if (ec)
        target = fs::absolute(path, ec).lexically_normal();
    // Asks the file system whether both are the same folder, so the spelling does not matter. A
    // parent that does not exist is an error, and so not ours.
    if (!fs::equivalent(target.parent_path(), dir, ec) || ec)
        return false;
    std::u16string name = target.filename().u16string();
#ifdef _WIN32
    // The folder's names are the same in any case.
    for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
#endif
    // A prefix is enough: "state.json.lock" matches, "mystate.json" does not.
    for (const char16_t* own : {u"settings.json", u"state.json", u"reminders.json"})
        if (name.starts_with(own))
            return true;
    return false;
}

fs::path executable_dir() {
#ifdef _WIN32
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return fs::current_path();
        // A path that does not fit fills the buffer and returns its full size, so only a smaller
        // count means a whole path. Otherwise the buffer doubles and the call is repeated.
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return fs::path(buf).parent_path();
#else
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fs::current_path();
    return exe.parent_path();
#endif
}

fs::path assets_dir_for(const fs::path& exe_dir) {
    const fs::path beside = exe_dir / "assets";
    // Passing an error code makes a folder that cannot be examined count as absent instead of
    // throwing.
    std::error_code ec;
    if (fs::is_directory(beside, ec))
        return beside;
    const fs::path installed = exe_dir.parent_path() / "share" / "wobblet" / "assets";
    if (fs::is_directory(installed, ec))
        return installed;
    return beside;
}

fs::path assets_dir() {
    return assets_dir_for(executable_dir());
}

std::string path_text(const fs::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace wobblet
