#pragma once
// Where the program's files live, how they are written and read, and the user's settings.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace wobblet {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

inline constexpr const char* APP_NAME = "Wobblet";

// The per-user data folder, made with its parents at every call. Throws
// std::filesystem::filesystem_error when it cannot be made.
fs::path data_dir();
fs::path settings_path();
fs::path state_path();
fs::path reminders_path();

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

// The file text of a JSON value: UTF-8 unescaped, two-blank indentation, the
// platform's line ends, no final line end.
std::string json_text(const Json& value);

// Writes text atomically: an exclusive temporary beside the target (mode 0600), flushed to
// the device, then renamed over it. On failure the temporary is removed and the error
// rethrown (std::system_error / std::filesystem::filesystem_error); the target is untouched.
void write_text_atomic(const fs::path& path, const std::string& text);

// write_text_atomic of json_text(value).
void write_json_atomic(const fs::path& path, const Json& value);

// An integral JSON number that fits an int, else nullopt.
std::optional<int> json_int(const Json& value);

// A record field from a JSON object: the value under key when it has the field's JSON type
// (any number for a decimal, an integer that fits for an int); otherwise the field keeps
// its default.
void read_field(const Json& obj, const char* key, double& field);
void read_field(const Json& obj, const char* key, int& field);
void read_field(const Json& obj, const char* key, bool& field);
void read_field(const Json& obj, const char* key, std::string& field);

// The members of a JSON object whose keys are not among `known`, in the object's order: the
// keys a record keeps untouched for the next save. Anything but an object gives {}.
Json unknown_members(const Json& obj, std::span<const char* const> known);

enum class ReadStatus { Ok, Missing, Unreadable };

struct JsonRead {
    ReadStatus status = ReadStatus::Missing;
    Json value; // valid only when status is Ok
};

// Reads and parses a whole file. Unreadable means the file exists but could not be
// read, is not UTF-8 or is not JSON.
JsonRead read_json_file(const fs::path& path);

// The parsed value, or fallback when the file is missing, unreadable or not JSON.
Json read_json(const fs::path& path, const Json& fallback);

// Copies a data file the program could not read to "<name>.unreadable-YYYYMMDD-HHMMSS"
// beside it, so a later save never destroys what the user had. Returns the copy's path,
// or nullopt when the copy failed. An existing copy of the same name is not overwritten.
std::optional<fs::path> keep_unreadable_copy(const fs::path& path);

struct Settings {
    std::string mode = "taskbar";
    int scale = 2;
    double anchor_x = 0.5;
    std::string screen_name;
    std::string hud_mode = "always";
    double opacity = 1.0;
    bool wander = true;
    bool sound = true;
    bool dnd_enabled = false;
    std::string dnd_start = "23:00";
    std::string dnd_end = "08:00";
    bool hide_on_fullscreen = true;
    bool autostart = false;
    double hunger_decay_per_hour = 4.0;
    double energy_decay_per_hour = 6.0;
    bool ask_to_play = false;
    std::string tint;
    Json extra = Json::object(); // unknown keys, in file order

    // A known key holding a value of the wrong JSON type keeps the field's default.
    static Settings from_json(const Json& value);
    Json to_json() const;

    // settings.json in the data folder; a file that cannot be read is copied aside first.
    static Settings load();
    void save() const;
};

} // namespace wobblet
