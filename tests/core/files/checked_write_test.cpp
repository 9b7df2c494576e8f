// The replace that never goes over a file its writer did not read, and the clean-up of what
// killed writers leave behind.
#include <fstream>

#include <gtest/gtest.h>

#include "core/files/json_file.h"
#include "support/temp_dir.h"

namespace wobblet {
namespace {

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before the caller goes on. Binary mode keeps line ends as given on Windows too.
void spit(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Everything in the folder but the target.
std::vector<std::string> others(const fs::path& dir, const fs::path& target) {
    // A folder is walked in no fixed order, so the tests compare this list only when it should
    // hold one name or none.
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path() != target)
            out.push_back(e.path().filename().string());
    return out;
}

// Each test gets its own fixture, and file_ is only a path at first: a test that wants a file
// there writes it. tmp_ has to stay declared before file_, which is built from it.
class CheckedWrite : public ::testing::Test {
protected:
    TempDir tmp_;
    fs::path file_ = tmp_.path() / "reminders.json";
};

TEST_F(CheckedWrite, TheFileItReadIsReplacedAndNothingIsLeftBeside) {
    spit(file_, "[1]");
    // The last argument is the text the caller read earlier. The file still holds "[1]", so this
    // is a plain replace with nothing to report and no copy kept.
    const CheckedReplace r = write_text_checked(file_, "[2]", std::string("[1]"));
    EXPECT_TRUE(r.written);
    EXPECT_FALSE(r.unexpected);
    EXPECT_TRUE(r.replaced.empty());
    EXPECT_EQ(slurp(file_), "[2]");
    EXPECT_TRUE(others(tmp_.path(), file_).empty());
}

// When the caller had read a file and finds another text in its place, the write still goes
// through, but the other writer's text is kept: in found, and as a file under an "unseen-" name
// whose path is in replaced.
TEST_F(CheckedWrite, AFileWrittenSinceTheReadComesOutWholeBesideTheNewOne) {
    spit(file_, "[\"otro\"]"); // another writer's, after the caller read "[1]"
    const CheckedReplace r = write_text_checked(file_, "[2]", std::string("[1]"));
    EXPECT_TRUE(r.written);
    EXPECT_TRUE(r.unexpected);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(*r.found, "[\"otro\"]");
    EXPECT_EQ(slurp(file_), "[2]");
    ASSERT_FALSE(r.replaced.empty());
    EXPECT_EQ(slurp(r.replaced), "[\"otro\"]") << "the replaced file, for the caller to take in";
    EXPECT_TRUE(r.replaced.filename().string().starts_with("reminders.json.unseen-")) << r.replaced;
    // The kept copy is the only extra file, so the temporary used for writing is gone as well.
    EXPECT_EQ(others(tmp_.path(), file_), std::vector<std::string>{r.replaced.filename().string()});
}

// nullopt says that there was no file when the caller looked. One that has turned up since blocks
// the write, unlike in the test above where a file was expected: it stays in place, its text comes
// back in found, and no copy is made.
TEST_F(CheckedWrite, AFileThatAppearedWhereNoneWasIsNotReplaced) {
    spit(file_, "[\"nuevo\"]");
    const CheckedReplace r = write_text_checked(file_, "[2]", std::nullopt);
    EXPECT_FALSE(r.written);
    EXPECT_TRUE(r.unexpected);
    EXPECT_EQ(r.found, std::optional<std::string>("[\"nuevo\"]"));
    EXPECT_EQ(slurp(file_), "[\"nuevo\"]");
    EXPECT_TRUE(others(tmp_.path(), file_).empty());
}

TEST_F(CheckedWrite, NoFileBeforeNoFileNowAndAFileThatVanishedAreWritten) {
    EXPECT_TRUE(write_text_checked(file_, "[1]", std::nullopt).written);
    EXPECT_EQ(slurp(file_), "[1]");
    fs::remove(file_);
    // The caller still expects "[1]", but the file was removed just above. There is no text that
    // could be lost, so the write goes ahead as usual.
    const CheckedReplace r = write_text_checked(file_, "[2]", std::string("[1]"));
    EXPECT_TRUE(r.written);
    EXPECT_FALSE(r.unexpected) << "a file that vanished counts as read";
    EXPECT_EQ(slurp(file_), "[2]");
    EXPECT_TRUE(others(tmp_.path(), file_).empty());
}

TEST_F(CheckedWrite, AFolderPutInThePlaceIsLeftAsItWas) {
    fs::create_directories(file_ / "mis cosas");
    spit(file_ / "mis cosas" / "nota.txt", "del usuario");
    // Both forms of the last argument are tried because they differ when a file is in the way: one
    // replaces it and keeps a copy, the other refuses.
    for (const auto& expected : {std::optional<std::string>("[1]"), std::optional<std::string>()}) {
        // Refused, or not written and told: either way nothing goes over it.
        try {
            // Throwing is allowed as well: filesystem_error derives from std::system_error, so the
            // catch below takes it too. Any other exception fails the test.
            const CheckedReplace r = write_text_checked(file_, "[2]", expected);
            EXPECT_FALSE(r.written);
            EXPECT_TRUE(r.unexpected);
            EXPECT_FALSE(r.found) << "no plain file";
        } catch (const std::system_error&) {
        }
    }
    EXPECT_EQ(slurp(file_ / "mis cosas" / "nota.txt"), "del usuario");
    EXPECT_TRUE(others(tmp_.path(), file_).empty()) << "no temporary left";
}

// To be removed, an entry must be a plain file directly in the folder, be old enough, and be named
// as a data file, then exactly eight digits or small letters, then ".tmp". So
// "reminders.jsonabcd1234.tmp" goes, while three or nine characters, capitals or the unlisted
// "notas.json" stay.
TEST(StaleTemporaries, OnlyOldTemporariesOfTheDataFilesGo) {
    TempDir tmp;
    // The two ages lie on either side of STALE_TEMPORARY_AGE, so the table holds only while that
    // limit is between five seconds and two minutes.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    const auto fresh = fs::file_time_type::clock::now() - std::chrono::seconds(5);
    struct Case {
        const char* name;
        bool old;
        bool goes;
    } cases[] = {
        {"reminders.jsonabcd1234.tmp", true, true},
        {"state.jsonzzzzzzzz.tmp", true, true},
        {"settings.json01234567.tmp", true, true},
        {"reminders.jsonabcd5678.tmp", false, false}, // a writer may be at it
        {"reminders.json.lock", true, false},         // the writers' lock
        {"reminders.json.unreadable-20250101-000000", true, false},
        {"reminders.jsonQQQQ9999.tmp", true, false}, // not a name we make
        {"reminders.jsonabc.tmp", true, false},
        {"reminders.jsonabcd12345.tmp", true, false},
        {"notas.json12345678.tmp", true, false},
        {"reminders.json", true, false},
        {"reminders.json.edit-12.tmp", true, false},
    };
    for (const Case& c : cases) {
        spit(tmp.path() / c.name, "x");
        // The time is set after the text is written, since writing would make the file new again.
        fs::last_write_time(tmp.path() / c.name, c.old ? old : fresh);
    }
    fs::create_directories(tmp.path() / "sub");
    spit(tmp.path() / "sub" / "reminders.jsonabcd1234.tmp", "x");
    fs::last_write_time(tmp.path() / "sub" / "reminders.jsonabcd1234.tmp", old);
    // The name fits the pattern in full, so being a folder has to be enough to keep it.
    fs::create_directories(tmp.path() / "reminders.jsonqqqqqqqq.tmp");
#ifndef _WIN32 // a folder's times cannot be set there
    fs::last_write_time(tmp.path() / "reminders.jsonqqqqqqqq.tmp", old);
#endif

    const std::string names[] = {"settings.json", "state.json", "reminders.json"};
    // The return value is the number of files removed, here the three rows marked as going.
    EXPECT_EQ(remove_stale_temporaries(tmp.path(), names, STALE_TEMPORARY_AGE), 3);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(tmp.path() / c.name), !c.goes) << c.name;
    EXPECT_TRUE(fs::exists(tmp.path() / "sub" / "reminders.jsonabcd1234.tmp")) << "the data folder only";
    EXPECT_TRUE(fs::is_directory(tmp.path() / "reminders.jsonqqqqqqqq.tmp")) << "a folder is never one";
    // A folder that does not exist gives 0 and no exception.
    EXPECT_EQ(remove_stale_temporaries(tmp.path() / "none", names, STALE_TEMPORARY_AGE), 0);
}

} // namespace
} // namespace wobblet
