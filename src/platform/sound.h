#pragma once
// The pet's short sound effects: WAV files in assets/sounds, one at a time (a new sound cuts
// off the one playing). All files are optional; nothing here raises an error to its caller.

#include <array>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace wobblet::sound {

// The only names that can play, in this order; name n is the file n.wav.
inline constexpr std::array<std::string_view, 5> NAMES = {"levelup", "unlock", "eat", "pet", "reminder"};

// assets/sounds beside the executable.
std::filesystem::path sounds_dir();

// What the system's player answered for one file.
enum class PlayResult {
    Started,     // playing in the background
    Failed,      // this file cannot be played: its name is not tried again
    Unavailable, // no sound server or device right now: silence, nothing remembered
};

// The replaceable playing hook. The system's backend plays asynchronously on one channel.
class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    virtual PlayResult play_file(const std::filesystem::path& path) = 0;
    // Stops whatever this process is playing; also opens the device early. Never fails.
    virtual void stop() = 0;
};

// The system's backend (libcanberra on Linux, PlaySound on Windows), or null when the
// platform has none.
std::shared_ptr<SoundBackend> system_sound_backend();
// Waits until the system's backend has tried to reach the sound server or device (the program
// never waits: until then it is silent). Does nothing for other backends.
void wait_until_opened(SoundBackend& backend);
// Whether the system's player can be reached: on Linux libcanberra is opened at run time, and
// without it there is no sound. Opens it when it is not yet open.
bool system_player_loads();

// Plays names from one folder through one backend; remembers the names that failed.
class SoundPlayer {
public:
    // A null backend means no sound support: nothing plays and nothing fails.
    SoundPlayer(std::filesystem::path dir, std::shared_ptr<SoundBackend> backend);

    // The file of a name in NAMES that exists as a regular file now; nullopt otherwise.
    std::optional<std::filesystem::path> path_for(std::string_view name) const;

    // True only if the sound was started. A name whose file failed once stays silent.
    bool play(std::string_view name);

    // Plays the first name that starts; true when one did.
    bool play_first(std::span<const std::string_view> names);
    bool play_first(std::initializer_list<std::string_view> names) {
        return play_first(std::span<const std::string_view>(names.begin(), names.size()));
    }

    void stop();

    const std::set<std::string, std::less<>>& broken() const { return broken_; }

private:
    std::filesystem::path dir_;
    std::shared_ptr<SoundBackend> backend_;
    std::set<std::string, std::less<>> broken_;
};

// The program's player: sounds_dir() and the system's backend, made at first use.
std::optional<std::filesystem::path> path_for(std::string_view name);
bool play(std::string_view name);
bool play_first(std::span<const std::string_view> names);
inline bool play_first(std::initializer_list<std::string_view> names) {
    return play_first(std::span<const std::string_view>(names.begin(), names.size()));
}
void stop();

// Replaces the program player's backend (tests); null means no sound support. The names
// remembered as broken are forgotten with the old backend.
void set_sound_backend(std::shared_ptr<SoundBackend> backend);

} // namespace wobblet::sound
