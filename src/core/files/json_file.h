#pragma once
// How data files are written and read: atomically, tolerantly, and never over what the user had.

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wobblet {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The file text of a JSON value: UTF-8 unescaped, two-blank indentation, the
// platform's line ends, no final line end.
std::string json_text(const Json& value);

// A failure of the program's own, told in words the user reads (Spanish).
class FileProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Temporaries are "<target's name><TEMPORARY_RANDOM letters and digits>.tmp" beside it.
inline constexpr std::size_t TEMPORARY_RANDOM = 8;
inline constexpr const char* TEMPORARY_END = ".tmp";

// Writes text atomically: an exclusive temporary beside the target (mode 0600), flushed to
// the device, then renamed over it. On failure the temporary is removed and the error
// rethrown (std::system_error / std::filesystem::filesystem_error); the target is untouched.
// A target held back (hold_back_writes) is refused with FileProblem.
void write_text_atomic(const fs::path& path, const std::string& text);

// What a checked write found at its target.
struct CheckedReplace {
    bool written = false;    // the target now holds the text
    bool unexpected = false; // the target did not hold what the caller had read
    // When unexpected: the bytes found in its place (nullopt when that was no plain file).
    std::optional<std::string> found;
    // When a file that was not the expected one came out of the target (replaced by the text,
    // or, on Windows, taken out just before another writer's file took the place): that file,
    // moved at once to "<name>.unseen-YYYYMMDD-HHMMSS" beside the target (a temporary's name
    // when that failed), for the caller to take in and then remove. `found` holds its bytes.
    fs::path replaced;
};

// write_text_atomic that never replaces a file the caller did not read: `expected` is the
// bytes the caller read there (nullopt: no file). The old file is taken out in the same step
// as the new one goes in (renameat2 with RENAME_EXCHANGE; ReplaceFileW with a backup) and
// compared afterwards, so that even a write landing just before the replace is caught whole.
// Where the file system refuses the exchange, the file is compared just before a plain
// rename. Where no file was expected, the text goes in only if none has appeared. A target
// that vanished meanwhile counts as read. Throws as write_text_atomic.
CheckedReplace write_text_checked(const fs::path& path, const std::string& text,
                                  const std::optional<std::string>& expected);

// Whether `name` is one of the temporaries of a file named `target`.
bool is_temporary_name(const std::string& name, const std::string& target);

// Removes the temporaries of the files named `targets` from `folder` that were last written at
// least `age` ago: what a writer killed mid-write left. Nothing else is touched; errors are
// ignored. Returns how many went.
int remove_stale_temporaries(const fs::path& folder, std::span<const std::string> targets,
                             std::chrono::seconds age);
// Older than any write takes: what is left of a writer that was killed.
inline constexpr std::chrono::seconds STALE_TEMPORARY_AGE{60};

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
// keep_copy_aside of bytes read from `path` before (the copy is named after `path`).
std::optional<fs::path> keep_bytes_aside(const fs::path& path, std::string_view kind,
                                         const std::string& bytes,
                                         std::chrono::local_time<std::chrono::microseconds> now);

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
