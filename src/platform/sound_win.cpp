// PlaySound: asynchronous, one sound per process, never the system's default sound instead.
#include "platform/sound.h"

#include <windows.h>

#include <mmsystem.h>

namespace wobblet::sound {

namespace {

class PlaySoundBackend final : public SoundBackend {
public:
    PlayResult play_file(const std::filesystem::path& path) override {
        return PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT)
                   ? PlayResult::Started
                   : PlayResult::Failed;
    }

    void stop() override { PlaySoundW(nullptr, nullptr, SND_PURGE); }
};

} // namespace

std::shared_ptr<SoundBackend> system_sound_backend() {
    return std::make_shared<PlaySoundBackend>();
}

// PlaySound opens nothing ahead.
void wait_until_opened(SoundBackend&) {}

// PlaySound is linked: it is there whenever the program runs.
bool system_player_loads() {
    return true;
}

} // namespace wobblet::sound
