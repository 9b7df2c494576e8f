// PlaySound behind the backend interface.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <windows.h>

#include <mmsystem.h>

#include "core/files/data_folder.h"
#include "platform/sound.h"
#include "support/temp_dir.h"
#include "win/win_test_support.h"

using namespace wobblet;
using namespace wobblet::sound;
namespace fs = std::filesystem;

TEST(PlaySoundBackend, StartsAssetsAndStopsWithoutComplaint) {
    auto backend = system_sound_backend();
    ASSERT_TRUE(backend) << "Windows has a sound backend";
    const fs::path wav = sounds_dir() / "eat.wav";
    ASSERT_TRUE(fs::is_regular_file(wav)) << path_text(wav);
    const PlayResult result = backend->play_file(wav);
    wintest::answered("PlaySoundW(eat.wav, SND_FILENAME|SND_ASYNC|SND_NODEFAULT): " +
                      std::string(result == PlayResult::Started ? "TRUE" : "FALSE"));
    EXPECT_EQ(result, PlayResult::Started);
    backend->stop();
    backend->stop(); // nothing playing: nothing reported
}

TEST(PlaySoundBackend, PlayFirstFallsBackThroughTheSystemBackend) {
    TempDir dir;
    fs::copy_file(sounds_dir() / "levelup.wav", dir.path() / "levelup.wav");
    SoundPlayer player(dir.path(), system_sound_backend());
    EXPECT_TRUE(player.play_first({"unlock", "levelup"})) << "unlock.wav is missing, levelup.wav plays";
    EXPECT_TRUE(player.broken().empty());
    player.stop();

    // For the record: what an asynchronous call answers for a file that is no WAV. (A FALSE
    // marks the name broken; that rule is tested with a scripted backend in sound_test.)
    std::ofstream(dir.path() / "unlock.wav", std::ios::binary) << "not a wave file";
    const PlayResult garbage = system_sound_backend()->play_file(dir.path() / "unlock.wav");
    wintest::answered(std::string("PlaySoundW of a file that is no WAV, asynchronously: ") +
                      (garbage == PlayResult::Started ? "TRUE" : "FALSE"));
    PlaySoundW(nullptr, nullptr, SND_PURGE);
}
