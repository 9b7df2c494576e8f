/*
 * Turns a sound's name into a file and hands it to a backend, keeping the names whose files
 * failed. The free functions forward to one shared SoundPlayer, which is made by the first call
 * that needs it or by set_sound_backend. The slot and the failed names have no lock, so use them
 * from one thread.
 */
#include "platform/sound.h"

#include <algorithm>
#include <system_error>

#include "core/files/data_folder.h"

namespace wobblet::sound {

namespace fs = std::filesystem;

fs::path sounds_dir() {
    return assets_dir() / "sounds";
}

SoundPlayer::SoundPlayer(fs::path dir, std::shared_ptr<SoundBackend> backend)
    : dir_(std::move(dir)), backend_(std::move(backend)) {}

std::optional<fs::path> SoundPlayer::path_for(std::string_view name) const {
    if (std::find(NAMES.begin(), NAMES.end(), name) == NAMES.end())
        return std::nullopt;
    fs::path path = dir_ / (std::string(name) + ".wav");
    std::error_code ec;
    // With the error code, a folder that cannot be read counts as a missing file instead of
    // throwing.
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    return path;
}

bool SoundPlayer::play(std::string_view name) {
    if (!backend_ || broken_.contains(name))
        return false;
    auto path = path_for(name);
    if (!path)
        return false;
    switch (backend_->play_file(*path)) {
    case PlayResult::Started:
        return true;
    case PlayResult::Failed:
        // Only this answer is remembered; after a missing file or Unavailable the next call tries
        // again.
        broken_.emplace(name);
        return false;
    case PlayResult::Unavailable:
        return false;
    }
    return false;
}

bool SoundPlayer::play_first(std::span<const std::string_view> names) {
    // Stops at the first success: for {"unlock", "eat"} without unlock.wav, eat is tried. An empty
    // list gives false.
    return std::any_of(names.begin(), names.end(), [this](std::string_view n) { return play(n); });
}

void SoundPlayer::stop() {
    if (backend_)
        backend_->stop();
}

namespace {

std::unique_ptr<SoundPlayer>& program_player_slot() {
    static std::unique_ptr<SoundPlayer> player;
    return player;
}

SoundPlayer& program_player() {
    auto& player = program_player_slot();
    if (!player)
        player = std::make_unique<SoundPlayer>(sounds_dir(), system_sound_backend());
    return *player;
}

} // namespace

std::optional<fs::path> path_for(std::string_view name) {
    return program_player().path_for(name);
}
bool play(std::string_view name) {
    return program_player().play(name);
}
bool play_first(std::span<const std::string_view> names) {
    return program_player().play_first(names);
}
void stop() {
    program_player().stop();
}

void set_sound_backend(std::shared_ptr<SoundBackend> backend) {
    // Fills the slot directly, since program_player() could first create a system backend only to
    // discard it.
    program_player_slot() = std::make_unique<SoundPlayer>(sounds_dir(), std::move(backend));
}

} // namespace wobblet::sound
