#pragma once
// How data files are written and read: atomically, tolerantly, and never over what the user had.

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wobblet {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The file text of a JSON value: UTF-8 unescaped, two-blank indentation, the
// platform's line ends, no final line end.
std::string json_text(const Json& value);

// Writes text atomically: an exclusive temporary beside the target (mode 0600), flushed to
// the device, then renamed over it. On failure the temporary is removed and the error
// rethrown (std::system_error / std::filesystem::filesystem_error); the target is untouched.
// A target held back (hold_back_writes) is refused with std::runtime_error.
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

// Deeper nesting than any data file needs; copying and writing JSON recurse, so a file
// nested deeper is refused as unreadable instead of risking the stack.
inline constexpr int MAX_JSON_NESTING = 256;

// Whether no array or object in a JSON text lies deeper than MAX_JSON_NESTING.
bool json_nesting_within_limit(std::string_view text);

enum class ReadStatus { Ok, Missing, Unreadable };

struct JsonRead {
    ReadStatus status = ReadStatus::Missing;
    Json value; // valid only when status is Ok
};

// Reads and parses a whole file. Unreadable means something is at the path but it could
// not be read (a folder, no access), is not UTF-8, is not JSON or is nested too deep.
JsonRead read_json_file(const fs::path& path);

// The whole file as bytes; nullopt when it cannot be read or is not a regular file (a named
// pipe, a socket or a device is never opened in a way that could wait).
std::optional<std::string> read_all(const fs::path& path);
// The file's first `count` bytes, fewer when it is shorter; nullopt as for read_all.
std::optional<std::string> read_head(const fs::path& path, std::size_t count);

// The parsed value, or fallback when the file is missing, unreadable or not JSON.
Json read_json(const fs::path& path, const Json& fallback);

// Copies a data file to "<name>.<kind>-YYYYMMDD-HHMMSS" beside it (then "-2", "-3"...
// when that name holds other bytes), so a later save never destroys what the user had.
// Returns the copy's path (an existing copy with the same bytes counts), or nullopt when
// no copy could be made. `now` names the copy.
std::optional<fs::path> keep_copy_aside(const fs::path& path, std::string_view kind,
                                        std::chrono::local_time<std::chrono::microseconds> now);
std::optional<fs::path> keep_copy_aside(const fs::path& path, std::string_view kind);

// keep_copy_aside for a file the program could not read.
inline std::optional<fs::path> keep_unreadable_copy(const fs::path& path) {
    return keep_copy_aside(path, "unreadable");
}

// Files this run must never replace: their content could not be read nor kept aside.
// write_text_atomic refuses them (std::runtime_error) until the process ends.
void hold_back_writes(const fs::path& path);
bool writes_held_back(const fs::path& path);

// A data file holding one JSON object (settings.json, state.json): its object, or {} when
// it is missing, unreadable or holds anything else. Anything but a missing file is kept
// aside first; when that copy cannot be made the file is held back for the rest of the run.
Json read_data_object(const fs::path& path);

} // namespace wobblet
