/*
 * Checks the rules by which a sound name becomes a file and reaches a backend, and what is
 * remembered when that fails. Most tests build a SoundPlayer over a temporary folder and a
 * scripted backend; the fixture shares that backend with the player, so a test can change its
 * answers and read its call log between plays. The SoundModule tests then go through the
 * program-wide functions and, outside Windows, through libcanberra itself. Those last tests set
 * environment variables before they create the backend, since the driver is chosen from them.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "core/files/data_folder.h"
#include "platform/sound.h"
#include "support/captured_stderr.h"

using namespace wobblet;
using namespace wobblet::sound;
namespace fs = std::filesystem;

namespace {

// Records every call; answers per file name as told (Started by default).
class FakeBackend : public SoundBackend {
public:
    // Logged before the answer is looked up, so attempts that fail are in the list too. A name
    // missing from `played` was therefore turned away before the backend.
    PlayResult play_file(const fs::path& path) override {
        played.push_back(path.filename().string());
        auto it = answers.find(path.filename().string());
        return it == answers.end() ? PlayResult::Started : it->second;
    }
    void stop() override { ++stops; }

    std::vector<std::string> played;
    // Keyed by file name with its extension, "eat.wav", while the player's own names have none.
    std::map<std::string, PlayResult> answers;
    int stops = 0;
};

class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        // Seed and test name keep the tests of one run apart. A later run can get the same path,
        // hence the remove_all() before the folder is created.
        dir = fs::temp_directory_path() /
              ("wobblet-sound-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        backend = std::make_shared<FakeBackend>();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Four bytes are no playable sound, but the scripted backend never opens the file; it only has
    // to exist. The temporary stream is closed at the end of the statement, so the file is on disk
    // on return.
    void add(const std::string& file) { std::ofstream(dir / file) << "RIFF"; }

    // A fresh player each time, with no broken names yet, over the fixture's shared backend.
    SoundPlayer player() { return SoundPlayer(dir, backend); }

    fs::path dir;
    std::shared_ptr<FakeBackend> backend;
};

} // namespace

TEST_F(Sound, PathForKnowsOnlyTheNamedFilesThatExist) {
    add("eat.wav");
    add("meow.wav");
    fs::create_directories(dir / "pet.wav"); // a folder is not a sound
    auto p = player();
    EXPECT_EQ(p.path_for("eat"), dir / "eat.wav");
    EXPECT_EQ(p.path_for("meow"), std::nullopt) << "not in NAMES";
    EXPECT_EQ(p.path_for("pet"), std::nullopt);
    EXPECT_EQ(p.path_for("levelup"), std::nullopt) << "missing";
    // Names match exactly: another case, or a path leading out of the folder, is not a known name.
    EXPECT_EQ(p.path_for("EAT"), std::nullopt);
    EXPECT_EQ(p.path_for("../eat"), std::nullopt);
}

TEST_F(Sound, PlaysKnownNamesThroughTheBackend) {
    add("reminder.wav");
    add("meow.wav");
    auto p = player();
    EXPECT_TRUE(p.play("reminder"));
    EXPECT_FALSE(p.play("meow")) << "a file outside NAMES never plays";
    EXPECT_FALSE(p.play("eat")) << "missing file";
    // One entry for three calls: the other two were refused before the backend was asked.
    EXPECT_EQ(backend->played, std::vector<std::string>{"reminder.wav"});
    EXPECT_TRUE(p.broken().empty()) << "unknown names and missing files are not broken";
}

TEST_F(Sound, PlayFirstFallsBackToTheFirstThatPlays) {
    add("levelup.wav");
    auto p = player();
    // "unlock" has no file yet, so it costs no backend call and the log holds only the fallback.
    EXPECT_TRUE(p.play_first({"unlock", "levelup"}));
    EXPECT_EQ(backend->played, std::vector<std::string>{"levelup.wav"});

    add("unlock.wav");
    // Emptied so that the next comparison sees the second round alone.
    backend->played.clear();
    EXPECT_TRUE(p.play_first({"unlock", "levelup"}));
    EXPECT_EQ(backend->played, std::vector<std::string>{"unlock.wav"}) << "stops at the first that plays";
}

TEST_F(Sound, PlayFirstWithNothingToPlay) {
    auto p = player();
    EXPECT_FALSE(p.play_first({"unlock", "levelup"}));
    EXPECT_FALSE(p.play_first(std::initializer_list<std::string_view>{}));
    EXPECT_TRUE(backend->played.empty());
}

// Failed is remembered by name for the life of the player, unlike Unavailable and unlike a missing
// file.
TEST_F(Sound, AFileThatFailsIsNeverTriedAgain) {
    add("eat.wav");
    add("levelup.wav");
    backend->answers["eat.wav"] = PlayResult::Failed;
    auto p = player();
    EXPECT_FALSE(p.play("eat"));
    EXPECT_EQ(p.broken().count("eat"), 1u);

    backend->answers.clear(); // even a replaced file stays silent
    EXPECT_FALSE(p.play("eat"));
    EXPECT_EQ(backend->played.size(), 1u) << "the broken name did not reach the backend again";

    // play_first passes over it to the fallback.
    backend->answers["unlock.wav"] = PlayResult::Failed;
    add("unlock.wav");
    EXPECT_TRUE(p.play_first({"unlock", "levelup"}));
    EXPECT_TRUE(p.play_first({"eat", "levelup"}));
    // The whole log in order: "eat" once from the first play, "unlock" tried and failed, "levelup"
    // in its place, then "levelup" alone because "eat" is already broken and is skipped.
    EXPECT_EQ(backend->played,
              (std::vector<std::string>{"eat.wav", "unlock.wav", "levelup.wav", "levelup.wav"}));
}

TEST_F(Sound, NoDeviceIsSilenceAndNothingIsRemembered) {
    add("pet.wav");
    // Unavailable blames the device, not the file. Marking the name broken here would keep it
    // silent after the device returned.
    backend->answers["pet.wav"] = PlayResult::Unavailable;
    auto p = player();
    EXPECT_FALSE(p.play("pet"));
    EXPECT_TRUE(p.broken().empty());
    backend->answers.clear(); // the device is back
    EXPECT_TRUE(p.play("pet"));
}

// The folder is looked at on each play, so a missing file is not held against its name.
TEST_F(Sound, AFileAddedLaterPlays) {
    auto p = player();
    EXPECT_FALSE(p.play("eat"));
    add("eat.wav");
    EXPECT_TRUE(p.play("eat"));
}

TEST_F(Sound, StopReachesTheBackend) {
    auto p = player();
    p.stop();
    // Passed on even with nothing playing: the player keeps no state that would swallow the second
    // call.
    p.stop();
    EXPECT_EQ(backend->stops, 2);
}

TEST_F(Sound, WithoutSoundSupportNothingPlaysOrFails) {
    add("eat.wav");
    // A null backend is allowed: plays answer false, stop() does nothing and no name becomes
    // broken, while path_for() still finds files.
    SoundPlayer p(dir, nullptr);
    EXPECT_FALSE(p.play("eat"));
    EXPECT_FALSE(p.play_first({"eat"}));
    p.stop();
    EXPECT_TRUE(p.broken().empty());
    EXPECT_EQ(p.path_for("eat"), dir / "eat.wav");
}

TEST(SoundModule, TheProgramsPlayerReadsAssetsSoundsThroughTheReplaceableBackend) {
    EXPECT_EQ(sounds_dir(), assets_dir() / "sounds");
    auto backend = std::make_shared<FakeBackend>();
    // Replaces the backend behind the free functions stop(), play() and path_for() used below.
    set_sound_backend(backend);
    stop();
    EXPECT_EQ(backend->stops, 1);
    EXPECT_FALSE(play("no-such-sound"));
    // Holds whichever assets are present: the scripted backend starts everything, so play() may be
    // false only for a name without a file.
    for (std::string_view name : NAMES)
        EXPECT_EQ(play(name), path_for(name).has_value()) << name;
    // The backend was reached once for each name that has a file, and not for "no-such-sound".
    EXPECT_EQ(backend->played.size(),
              static_cast<std::size_t>(std::count_if(
                  NAMES.begin(), NAMES.end(), [](std::string_view n) { return path_for(n).has_value(); })));
    set_sound_backend(nullptr);
    EXPECT_FALSE(play("eat"));
}

#ifndef _WIN32 // libcanberra's driver choice
TEST(SoundModule, TheSystemBackendWithoutAnyDriverIsSilentAndNeverBreaksAName) {
    // Silence below must come from libcanberra itself, not from a library that failed to open.
    ASSERT_TRUE(system_player_loads());
    // libcanberra reads its driver from the environment (on its opening thread, so it stays
    // set); one that does not exist means no sound system at all.
    ::setenv("CANBERRA_DRIVER", "wobblet-no-such-driver", 1);
    auto backend = system_sound_backend();
    ASSERT_NE(backend, nullptr);
    const fs::path dir = fs::temp_directory_path() / "wobblet-sound-nodriver";
    fs::create_directories(dir);
    std::ofstream(dir / "eat.wav") << "RIFF";
    SoundPlayer p(dir, backend);
    p.stop();
    // Played twice because a first failure that marked the name broken would also answer false the
    // second time; the empty broken() below tells the two apart.
    EXPECT_FALSE(p.play("eat"));
    EXPECT_FALSE(p.play("eat"));
    EXPECT_TRUE(p.broken().empty());
    fs::remove_all(dir);
}

TEST(SoundModule, ASystemWithoutASoundCardIsSilenceWithoutALineOnTheTerminal) {
    ASSERT_TRUE(system_player_loads());
    // ALSA with a configuration that names no device at all, as on a machine without a sound
    // card or server.
    const fs::path dir = fs::temp_directory_path() / ("wobblet-sound-nocard-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "asound.conf") << "\n";
    ::setenv("CANBERRA_DRIVER", "alsa", 1);
    ::setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
    // Starts before the backend exists, as the libraries may print while they open the device.
    CapturedStderr captured;
    {
        // The inner scope destroys the player and the backend before the captured text is read, so
        // lines printed on closing count as well.
        auto backend = system_sound_backend();
        ASSERT_NE(backend, nullptr);
        SoundPlayer p(sounds_dir(), backend);
        ASSERT_TRUE(p.path_for("pet")) << "a real sound, so that only the device can fail";
        // Opening goes on beside the caller. Without the wait, play() could answer before the
        // device had been tried, and the test would pass without proving anything.
        wait_until_opened(*backend);
        EXPECT_FALSE(p.play("pet")) << "no device, no sound";
    }
    const std::string said = captured.text();
    ::unsetenv("CANBERRA_DRIVER");
    ::unsetenv("ALSA_CONFIG_PATH");
    fs::remove_all(dir);
    EXPECT_EQ(said, "");
}
#endif
