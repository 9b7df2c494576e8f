#pragma once
// Where the program's files live: the per-user data folder and the artwork beside the program.

#include <filesystem>
#include <string>

namespace wobblet {

namespace fs = std::filesystem;

inline constexpr const char* APP_NAME = "Wobblet";

// The per-user data folder, made with its parents at every call. Throws
// std::filesystem::filesystem_error when it cannot be made.
fs::path data_dir();
fs::path settings_path();
fs::path state_path();
fs::path reminders_path();

// Whether `path` names one of the program's own files in the data folder: settings.json,
// state.json, reminders.json, or a file beside them whose name starts with one of theirs (a
// copy set aside, a lock, a temporary), also when reached through a link or another
// spelling of the folder. Nothing else may be written there under those names.
bool is_data_file(const fs::path& path);

// The folder of the running executable.
fs::path executable_dir();

// The artwork folder of a program in exe_dir: "assets" beside it (a build tree, a Windows
// folder) or, when there is none, "../share/wobblet/assets" (an installed prefix). When
// neither exists it is the one beside the executable, so that errors name that one.
fs::path assets_dir_for(const fs::path& exe_dir);
// assets_dir_for(executable_dir()).
fs::path assets_dir();

// A path as UTF-8 text, for messages.
std::string path_text(const fs::path& path);

} // namespace wobblet
