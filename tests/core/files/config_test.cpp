/*
 * Checks how the data and artwork folders are chosen, how JSON files are written, read and copied
 * aside, and how settings cope with a file that is partial, mistyped or unusable. Tests that touch
 * the disk work in a temporary folder of their own, and those that depend on environment variables
 * use a fixture that puts the variables back. The usual path is to write raw bytes, call the
 * reader or writer, then check both its result and the names left in the folder, because a stray
 * temporary or an extra copy shows only there. Tests that need fork, file-size limits or named
 * pipes are compiled only off Windows.
 */
#include "core/files/config.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "support/line_ends.h"

#include <csignal>
#include <random>
#include <set>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "core/base/time.h"
#include "core/pet/stats.h"
#include "support/env.h"
#include "support/fifo.h"
#include "support/temp_dir.h"
#ifndef _WIN32
#include "support/writes_refused.h"
#endif

namespace wobblet {
namespace {

// Binary mode keeps the bytes as given, so Windows does not turn LF into CR LF and broken
// encodings reach the reader untouched. The stream closes on return, so a caller can read the file
// at once. The parent folder must already exist.
void spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Sorted because directory iteration has no set order, and the tests compare with literal lists.
// It does not descend: a folder counts as one name.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The environment belongs to the whole process, so a value left behind would change later tests.
// Each variable is held as an optional, which keeps "unset" apart from "set but empty" when it is
// put back.
class DataDirEnv : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {get("WOBBLET_DATA_DIR"), get("APPDATA"), get("HOME"), get("USERPROFILE")};
    }
    void TearDown() override {
        put("WOBBLET_DATA_DIR", saved_[0]);
        put("APPDATA", saved_[1]);
        put("HOME", saved_[2]);
        put("USERPROFILE", saved_[3]);
    }
    static std::optional<std::string> get(const char* n) { return testenv::get(n); }
    static void put(const char* n, const std::optional<std::string>& v) { testenv::put(n, v); }
    TempDir tmp_;
    // Filled by position in SetUp and restored by index in TearDown, so the two lists must keep
    // the same order.
    std::array<std::optional<std::string>, 4> saved_;
};

// Takes the sources away one at a time, so that each step shows the next one being chosen. None of
// the folders exist beforehand, so finding them afterwards shows that asking for a path creates
// its folder.
TEST_F(DataDirEnv, ChoosesOverrideThenAppdataThenHomeAndMakesParents) {
    testenv::put("HOME", path_text(tmp_.path() / "home"));
    testenv::put("USERPROFILE", path_text(tmp_.path() / "home")); // Windows' home comes first
    testenv::put("APPDATA", path_text(tmp_.path() / "appdata"));
    testenv::put("WOBBLET_DATA_DIR", path_text(tmp_.path() / "a" / "b" / "c"));
    EXPECT_EQ(data_dir(), tmp_.path() / "a" / "b" / "c");
    EXPECT_TRUE(fs::is_directory(tmp_.path() / "a" / "b" / "c"));
    EXPECT_EQ(settings_path(), tmp_.path() / "a" / "b" / "c" / "settings.json");

    testenv::put("WOBBLET_DATA_DIR", ""); // empty counts as not set
    // The override is used as it stands, while APPDATA gets a "Wobblet" folder added below it.
    EXPECT_EQ(state_path(), tmp_.path() / "appdata" / "Wobblet" / "state.json");

    testenv::put("WOBBLET_DATA_DIR", std::nullopt);
    testenv::put("APPDATA", std::nullopt);
    EXPECT_EQ(reminders_path(), tmp_.path() / "home" / ".config" / "Wobblet" / "reminders.json");
    EXPECT_TRUE(fs::is_directory(tmp_.path() / "home" / ".config" / "Wobblet"));
}

TEST_F(DataDirEnv, FolderThatCannotBeMadeThrows) {
    // A regular file where a parent folder is needed makes creation fail for any user, root
    // included, which permission bits would not.
    spit(tmp_.path() / "file", "x");
    testenv::put("WOBBLET_DATA_DIR", path_text(tmp_.path() / "file" / "sub"));
    EXPECT_THROW(data_dir(), fs::filesystem_error);
}

// A build tree or a Windows folder keeps the artwork beside the program; an installed
// prefix keeps it under share/wobblet.
TEST(AssetsDir, BesideTheProgramFirstThenTheInstalledPrefix) {
    TempDir tmp;
    const fs::path bin = tmp.path() / "usr" / "bin";
    const fs::path beside = bin / "assets";
    const fs::path installed = tmp.path() / "usr" / "share" / "wobblet" / "assets";
    fs::create_directories(bin);

    EXPECT_EQ(assets_dir_for(bin), beside) << "neither exists: the one beside, for the error";
    // With only the installed folder present, the answer moves there; once both exist, the one
    // beside the program wins again.
    fs::create_directories(installed);
    EXPECT_EQ(assets_dir_for(bin), installed);
    fs::create_directories(beside);
    EXPECT_EQ(assets_dir_for(bin), beside);
    fs::remove(beside);
    // A plain file with the right name must not count: the choice asks for a folder, not just for
    // something at that path.
    spit(beside, "not a folder");
    EXPECT_EQ(assets_dir_for(bin), installed);
}

TEST(JsonText, LayoutMatchesTheFiles) {
    Json j = Json::object();
    // A whole-valued decimal keeps its ".0" in the text, so it stays distinct from the integer 3
    // below.
    j["a"] = 1.0;
    j["b"] = 0.5;
    // As doubles this sum is not 0.3, and the text needs all 17 digits to read back as the same
    // value. Rounding it to "0.3" would change the number on each load and save.
    j["c"] = 0.1 + 0.2;
    j["d"] = 1e-05;
    j["e"] = 3;
    j["f"] = "ñandú 🍓 \"q\"";
    j["g"] = Json::array();
    j["h"] = Json::object();
    j["i"] = Json::array({true, nullptr});
    // Indentation is two spaces, empty containers stay on one line, non-ASCII text is written as
    // it is rather than escaped, and no line end follows the last brace.
    EXPECT_EQ(json_text(j), platform_lines("{\n"
                                           "  \"a\": 1.0,\n"
                                           "  \"b\": 0.5,\n"
                                           "  \"c\": 0.30000000000000004,\n"
                                           "  \"d\": 1e-05,\n"
                                           "  \"e\": 3,\n"
                                           "  \"f\": \"ñandú 🍓 \\\"q\\\"\",\n"
                                           "  \"g\": [],\n"
                                           "  \"h\": {},\n"
                                           "  \"i\": [\n"
                                           "    true,\n"
                                           "    null\n"
                                           "  ]\n"
                                           "}"));
}

TEST(WriteJsonAtomic, ReplacesTargetAndLeavesNoTemporary) {
    TempDir tmp;
    auto target = tmp.path() / "sub" / "state.json";
    // The folder "sub" does not exist yet, so this first write also has to create it; the second
    // one replaces an existing file.
    write_json_atomic(target, Json{{"v", 1}});
    write_json_atomic(target, Json{{"v", 2}});
    EXPECT_EQ(slurp(target), platform_lines("{\n  \"v\": 2\n}"));
    EXPECT_EQ(names_in(tmp.path() / "sub"), std::vector<std::string>{"state.json"});
}

TEST(WriteJsonAtomic, FailureKeepsTargetAndRemovesTemporary) {
    TempDir tmp;
    // A folder holding a file in the target's place makes the final rename fail, after the
    // temporary was written in full.
    auto target = tmp.path() / "state.json";
    fs::create_directory(target);
    spit(target / "inner", "old");
    EXPECT_ANY_THROW(write_json_atomic(target, Json::array()));
    // One name left means the temporary is gone; the next two checks show that the folder in the
    // way was not touched.
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"state.json"});
    EXPECT_EQ(names_in(target), std::vector<std::string>{"inner"});
    EXPECT_EQ(slurp(target / "inner"), "old");
}

#ifndef _WIN32 // file-size limits and fork
// Going over the file-size limit raises SIGXFSZ, which by default ends the process. With the
// signal ignored, the write fails with an error instead, and that is what the writer has to turn
// into an exception.
TEST(WriteJsonAtomic, FailedWriteKeepsTargetByteIdentical) {
    TempDir tmp;
    auto target = tmp.path() / "state.json";
    write_json_atomic(target, Json{{"version", 1}});
    std::string before = slurp(target);
    // A file-size limit below the new text makes the write itself fail (root included).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    rlimit small = old;
    // Eight bytes are fewer than the new text, whose payload alone has 64, so the write cannot
    // complete.
    small.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(write_json_atomic(target, Json{{"version", 2}, {"payload", std::string(64, 'x')}}),
                 std::system_error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The default action returns only after the limit is back up; in the other order, a write in
    // between could end the test process.
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(slurp(target), before);
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"state.json"});
}
#endif

#ifndef _WIN32 // file-size limits and fork
// SIGKILL gives the child no chance to clean up, so whatever the target holds at that moment is
// what a reader would find after a crash. Each round then asks for a file that parses, has its
// whole payload and is no older than the last one seen. Leftover temporaries are not checked,
// since a killed writer cannot remove its own.
TEST(WriteJsonAtomic, KilledWriterNeverLeavesAHalfFile) {
    TempDir tmp;
    auto target = tmp.path() / "state.json";
    const std::string payload(20000, 'w'); // several pages, so a kill can land mid-write
    // Version 0 is in place before the first fork, so a child killed before it replaces anything
    // still leaves a whole file to read.
    write_json_atomic(target, Json{{"version", 0}, {"payload", payload}});
    // The fixed seed repeats the same delays on each run, though where the kill lands still
    // depends on scheduling.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> delay_us(0, 3000);
    int last_version = 0;
    for (int round = 0; round < 40; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Versions continue from the last one read, so a number that goes down would mean that
            // an older file had come back. The loop has no end condition; the parent's kill stops
            // it.
            for (int v = last_version + 1;; ++v)
                write_json_atomic(target, Json{{"version", v}, {"payload", payload}});
        }
        ::usleep(static_cast<useconds_t>(delay_us(gen))); // a random moment of the writer's loop
        ::kill(child, SIGKILL);
        // Waiting for the child before reading makes sure that it has ended, so no late
        // replacement can slip in between the kill and the checks. It also reaps the process.
        int status = 0;
        ::waitpid(child, &status, 0);
        auto r = read_json_file(target);
        ASSERT_EQ(r.status, ReadStatus::Ok) << "round " << round;
        ASSERT_EQ(r.value["payload"], payload) << "round " << round;
        int v = r.value["version"].get<int>();
        // Equal is allowed: the child may die before its first replacement, which leaves the
        // previous version in place.
        ASSERT_GE(v, last_version);
        last_version = v;
    }
}
#endif

TEST(WriteJsonAtomic, FolderThatCannotBeMadeThrows) {
    TempDir tmp;
    // The target's parent is a regular file, so the failure comes from making the folder and not
    // from writing the text.
    spit(tmp.path() / "file", "x");
    EXPECT_THROW(write_json_atomic(tmp.path() / "file" / "x.json", Json::object()), fs::filesystem_error);
}

// read_json folds both kinds of failure into the fallback, while read_json_file tells a missing
// file from one that is there but cannot be used.
TEST(ReadJson, FallsBackOnMissingBrokenOrNonUtf8) {
    TempDir tmp;
    Json fallback = {{"default", true}};
    EXPECT_EQ(read_json(tmp.path() / "none.json", fallback), fallback);
    EXPECT_EQ(read_json_file(tmp.path() / "none.json").status, ReadStatus::Missing);
    spit(tmp.path() / "broken.json", "{\"a\": ");
    EXPECT_EQ(read_json(tmp.path() / "broken.json", fallback), fallback);
    EXPECT_EQ(read_json_file(tmp.path() / "broken.json").status, ReadStatus::Unreadable);
    // The byte F1 is "ñ" in Latin-1. In UTF-8 it opens a four-byte sequence, and the quote after
    // it cannot continue one, so the text is invalid.
    spit(tmp.path() / "latin1.json", "{\"a\": \"\xf1\"}");
    EXPECT_EQ(read_json_file(tmp.path() / "latin1.json").status, ReadStatus::Unreadable);
    spit(tmp.path() / "ok.json", "{\"a\": \"ñ\"}");
    EXPECT_EQ(read_json(tmp.path() / "ok.json", fallback)["a"], "ñ");
}

TEST(KeepUnreadableCopy, CopiesBesideTheFileAndLeavesItAlone) {
    TempDir tmp;
    auto file = tmp.path() / "settings.json";
    spit(file, "{oops");
    auto copy = keep_unreadable_copy(file);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->parent_path(), tmp.path());
    // rfind with position 0 matches only at the start, so this is a prefix test. The rest of the
    // name is not compared because it depends on when the copy is made.
    EXPECT_EQ(copy->filename().string().rfind("settings.json.unreadable-", 0), 0u);
    EXPECT_EQ(slurp(*copy), "{oops");
    EXPECT_EQ(slurp(file), "{oops");
}

#ifndef _WIN32 // file-size limits
TEST(KeepUnreadableCopy, ACopyThatCannotBeWrittenWholeLeavesNothing) {
    TempDir tmp;
    auto file = tmp.path() / "reminders.json";
    spit(file, std::string(4096, 'x'));
    {
        WritesRefused refused(16);
        // No path comes back when the copy fails, so a caller can tell that the contents were not
        // preserved.
        EXPECT_FALSE(keep_unreadable_copy(file));
    }
    // Collects whatever stands beside the original, so a partial copy is noticed under any name.
    std::vector<fs::path> beside;
    for (auto& e : fs::directory_iterator(tmp.path()))
        if (e.path() != file)
            beside.push_back(e.path());
    EXPECT_TRUE(beside.empty()) << "a copy cut short would pass for the user's file";
}
#endif

TEST(KeepUnreadableCopy, DifferentFilesInOneSecondGetTheirOwnCopies) {
    TempDir tmp;
    auto file = tmp.path() / "settings.json";
    // The time is passed in rather than read from the clock, so all three copies are sure to fall
    // in the same second and their names can be spelled out.
    const auto second = make_datetime(2026, 12, 15, 9, 30, 5);
    std::vector<fs::path> copies;
    for (const char* text : {"{uno", "{dos", "{tres"}) {
        spit(file, text);
        auto copy = keep_copy_aside(file, "unreadable", second);
        ASSERT_TRUE(copy);
        copies.push_back(*copy);
    }
    // The first copy takes the plain name for that second, and different contents that find it
    // taken get "-2" and then "-3".
    EXPECT_EQ(names_in(tmp.path()),
              (std::vector<std::string>{"settings.json", "settings.json.unreadable-20261215-093005",
                                        "settings.json.unreadable-20261215-093005-2",
                                        "settings.json.unreadable-20261215-093005-3"}));
    EXPECT_EQ(slurp(copies[0]), "{uno");
    EXPECT_EQ(slurp(copies[1]), "{dos");
    EXPECT_EQ(slurp(copies[2]), "{tres");
    // The same bytes again within that second reuse their copy.
    spit(file, "{dos");
    // Contents decide, not the order of names: "{dos" differs from the first copy but equals the
    // second, so that path is returned and no "-4" appears.
    EXPECT_EQ(keep_copy_aside(file, "unreadable", second), copies[1]);
    // The file itself and its three copies.
    EXPECT_EQ(names_in(tmp.path()).size(), 4u);
}

TEST(ReadJson, AFolderOrDeepNestingIsUnreadableNotAnError) {
    TempDir tmp;
    fs::create_directories(tmp.path() / "folder.json" / "x");
    EXPECT_EQ(read_json_file(tmp.path() / "folder.json").status, ReadStatus::Unreadable);
    // The text is well-formed, so depth alone makes it unreadable. A recursive parser could run
    // out of stack on input like this, which would end the program instead of giving a status.
    spit(tmp.path() / "deep.json", "{\"k\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
    EXPECT_EQ(read_json_file(tmp.path() / "deep.json").status, ReadStatus::Unreadable);
    // Two hundred levels must still load, so the depth limit has to lie above this.
    std::string fine = "{\"k\": " + std::string(200, '[') + std::string(200, ']') + "}";
    spit(tmp.path() / "fine.json", fine);
    EXPECT_EQ(read_json_file(tmp.path() / "fine.json").status, ReadStatus::Ok);
}

// Sizes around the read's piece of 4 KiB, where a lost or doubled piece would show.
TEST(ReadAll, GivesEveryByteOrNothingAndAHeadStopsEarly) {
    TempDir tmp;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                             std::size_t{4097}, std::size_t{200000}}) {
        std::string bytes(size, '\0');
        // The i / 251 term keeps blocks of 4096 bytes from being alike. With i * 7 alone the
        // pattern repeats every 256 bytes, so a doubled piece could match. Here byte 0 is 0, while
        // byte 4096 is 0 + 16 = 16.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        const fs::path file = tmp.path() / ("f" + std::to_string(size));
        spit(file, bytes);
        // Size 0 must give an empty string, not nullopt, which is kept for files that cannot be
        // read.
        EXPECT_EQ(read_all(file), bytes) << size;
        // A limit of 4097 ends one byte into the second piece. For shorter files substr stops at
        // the end, so the head is then the whole file.
        EXPECT_EQ(read_head(file, 4097), bytes.substr(0, 4097)) << size;
        EXPECT_EQ(read_head(file, 8), bytes.substr(0, 8)) << size;
    }
    fs::create_directories(tmp.path() / "folder");
    for (const fs::path& unreadable : {tmp.path() / "missing", tmp.path() / "folder"}) {
        EXPECT_EQ(read_all(unreadable), std::nullopt) << unreadable;
        EXPECT_EQ(read_head(unreadable, 8), std::nullopt) << unreadable;
    }
#ifndef _WIN32
    // A named pipe is not waited on: it is not even opened.
    WatchedFifo pipe(tmp.path() / "pipe");
    // Opening a pipe to read normally blocks until a writer appears, so a reader that did not
    // check the kind of file first could hang here.
    EXPECT_EQ(read_all(tmp.path() / "pipe"), std::nullopt);
    EXPECT_EQ(read_head(tmp.path() / "pipe", 8), std::nullopt);
    EXPECT_FALSE(pipe.opened());
#endif
}

// Points the override straight at the temporary folder, so settings_path() lies directly in it and
// the tests can count the files there. The base SetUp must run first: it saves the old value that
// the inherited TearDown puts back.
class SettingsFile : public DataDirEnv {
protected:
    void SetUp() override {
        DataDirEnv::SetUp();
        testenv::put("WOBBLET_DATA_DIR", path_text(tmp_.path()));
    }
};

TEST_F(SettingsFile, DefaultsWriteTheDocumentedFile) {
    // No file exists yet, so load returns the defaults, and save writes all 17 known keys, not
    // just changed ones.
    Settings::load().save();
    EXPECT_EQ(slurp(settings_path()), platform_lines("{\n"
                                                     "  \"mode\": \"taskbar\",\n"
                                                     "  \"scale\": 2,\n"
                                                     "  \"anchor_x\": 0.5,\n"
                                                     "  \"screen_name\": \"\",\n"
                                                     "  \"hud_mode\": \"always\",\n"
                                                     "  \"opacity\": 1.0,\n"
                                                     "  \"wander\": true,\n"
                                                     "  \"sound\": true,\n"
                                                     "  \"dnd_enabled\": false,\n"
                                                     "  \"dnd_start\": \"23:00\",\n"
                                                     "  \"dnd_end\": \"08:00\",\n"
                                                     "  \"hide_on_fullscreen\": true,\n"
                                                     "  \"autostart\": false,\n"
                                                     "  \"hunger_decay_per_hour\": 4.0,\n"
                                                     "  \"energy_decay_per_hour\": 6.0,\n"
                                                     "  \"ask_to_play\": false,\n"
                                                     "  \"tint\": \"\"\n"
                                                     "}"));
}

TEST_F(SettingsFile, PartialFileKeepsUnknownKeysInOrderAfterTint) {
    spit(settings_path(),
         R"({"zeta": [1, {"b": 2, "a": 1}], "ask_to_play": true, "alpha": "ñ", "scale": 3})");
    // The file names two known keys, out of their usual order, and two unknown ones; known keys
    // that are absent, such as mode, take their defaults.
    Settings s = Settings::load();
    EXPECT_TRUE(s.ask_to_play);
    EXPECT_EQ(s.scale, 3);
    EXPECT_EQ(s.mode, "taskbar");
    s.save();
    Json back = read_json(settings_path(), Json());
    std::vector<std::string> keys;
    for (auto it = back.begin(); it != back.end(); ++it)
        keys.push_back(it.key());
    // The 17 known keys come first in their fixed order, with tint last at index 16, and then the
    // two unknown ones as they stood in the file.
    ASSERT_EQ(keys.size(), 19u);
    EXPECT_EQ(keys[16], "tint");
    EXPECT_EQ(keys[17], "zeta");
    EXPECT_EQ(keys[18], "alpha");
    // "b" stays ahead of "a", so order is also kept inside an unknown value and not sorted.
    EXPECT_EQ(back["zeta"].dump(), R"([1,{"b":2,"a":1}])");
    EXPECT_NE(slurp(settings_path()).find("\"alpha\": \"ñ\""), std::string::npos);
}

TEST_F(SettingsFile, WrongTypesKeepDefaults) {
    // Each key is judged by itself: the bad scale falls back to 2 without losing the good anchor_x
    // beside it.
    spit(settings_path(), R"({"scale": "big", "wander": 1, "anchor_x": 1, "tint": null, "opacity": true})");
    Settings s = Settings::load();
    EXPECT_EQ(s.scale, 2);
    EXPECT_TRUE(s.wander);
    EXPECT_DOUBLE_EQ(s.anchor_x, 1.0); // an integer is a fine decimal
    EXPECT_EQ(s.tint, "");
    EXPECT_DOUBLE_EQ(s.opacity, 1.0);
    // A known key with a wrong type is dropped, not carried along as if it were unknown.
    EXPECT_TRUE(s.extra.empty());
}

TEST_F(SettingsFile, UnreadableFileGivesDefaultsAndIsKeptAside) {
    // An empty file, an object cut short, and valid JSON that is not an object: all three count as
    // unreadable.
    for (const char* text : {"", "{\"mode\": \"free\"", "[1, 2]"}) {
        // The folder is emptied for each text, so the count below is one saved settings.json plus
        // one copy from this round.
        for (auto& e : fs::directory_iterator(tmp_.path()))
            fs::remove_all(e.path());
        spit(settings_path(), text);
        Settings s = Settings::load();
        EXPECT_EQ(s.mode, "taskbar") << text;
        EXPECT_TRUE(s.extra.empty());
        s.save();
        EXPECT_EQ(names_in(tmp_.path()).size(), 2u) << "an aside copy of: " << text;
    }
}

TEST_F(SettingsFile, AFolderAtTheFilesPathGivesDefaultsAndIsNeverReplaced) {
    fs::create_directories(settings_path() / "mine");
    spit(settings_path() / "mine" / "notes.txt", "del usuario");
    // Declared outside the macro so that the value loaded inside it can be checked afterwards.
    Settings s;
    ASSERT_NO_THROW(s = Settings::load());
    EXPECT_EQ(s.mode, "taskbar");
    // It cannot be copied aside, so this run never writes that path.
    EXPECT_TRUE(writes_held_back(settings_path()));
    EXPECT_ANY_THROW(s.save());
    // Even with the obstacle gone, save still refuses: the hold is remembered from the load and
    // not worked out again from what is on disk.
    fs::remove_all(settings_path());
    EXPECT_ANY_THROW(s.save()) << "held back for the rest of the run";
    EXPECT_FALSE(fs::exists(settings_path()));
}

#ifndef _WIN32
// A named pipe at settings.json or state.json (a socket or a device alike) is treated as a
// folder is: defaults, never opened nor copied, never replaced in this run.
TEST_F(SettingsFile, APipeAtADataFilesPathGivesDefaultsAndIsLeftAlone) {
    // Settings and PetState are loaded and saved differently, so each case brings its own function
    // and the loop does the shared checks. The paths are computed after SetUp and therefore lie in
    // the temporary folder.
    const std::pair<fs::path, std::function<void()>> cases[] = {
        {settings_path(),
         [] {
             Settings s = Settings::load();
             EXPECT_EQ(s.mode, "taskbar");
             EXPECT_ANY_THROW(s.save());
         }},
        {state_path(),
         [] {
             PetState s = PetState::load(state_path());
             EXPECT_EQ(s.level, 1);
             EXPECT_DOUBLE_EQ(s.hunger, 100.0);
             EXPECT_ANY_THROW(s.save(state_path()));
         }},
    };
    for (const auto& [path, load_and_save] : cases) {
        SCOPED_TRACE(path_text(path));
        {
            WatchedFifo pipe(path);
            load_and_save();
            EXPECT_FALSE(pipe.opened());
            EXPECT_TRUE(pipe.still_there());
        }
        EXPECT_TRUE(writes_held_back(path));
        // The pipe's own name must be the only one: neither a copy nor a leftover temporary stands
        // beside it.
        EXPECT_EQ(names_in(tmp_.path()), std::vector<std::string>{path.filename().string()})
            << "no copy aside";
        // Clears the folder, so the listing for the next case holds only its own pipe.
        fs::remove(path);
    }
}
#endif

// The readable "mode" comes before the deep part, yet the default is expected: nothing is taken
// from a file that fails as a whole. The copy is made by load itself, since save is not called
// here.
TEST_F(SettingsFile, DeepNestingInAnUnknownKeyIsUnreadable) {
    spit(settings_path(),
         "{\"mode\": \"free\", \"x\": " + std::string(50000, '[') + std::string(50000, ']') + "}");
    Settings s = Settings::load();
    EXPECT_EQ(s.mode, "taskbar");
    EXPECT_TRUE(s.extra.empty());
    EXPECT_EQ(names_in(tmp_.path()).size(), 2u) << "kept aside";
}

} // namespace
} // namespace wobblet
