/*
 * Checks the stamp used to notice that a file has changed: two stamps of one path are compared
 * before and after some action. The result has three forms: a stamp with exists set, a default
 * stamp when nothing is there, and no value when the path cannot be examined. A separate check
 * tells whether a file's last change is old enough to count as settled.
 */
#include "core/files/file_stamp.h"

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#ifndef _WIN32
#include "support/permissions_enforced.h"
#endif

namespace wobblet {
namespace {

void spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

class FileStampTest : public ::testing::Test {
protected:
    TempDir tmp_;
    // Built from tmp_, so it must stay declared after it.
    fs::path file_ = tmp_.path() / "reminders.json";
};

TEST_F(FileStampTest, AnyReplaceOrWriteMovesTheStampAndNothingElseDoes) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool moves;
    } cases[] = {
        {"left alone", [](const fs::path&) {}, false},
        {"read", [](const fs::path& p) { (void)slurp(p); }, false},
        {"replaced by a file of the same size and time",
         [](const fs::path& p) {
             // The new file has the same three-byte size and a copied time, so neither gives the
             // swap away; the stamp must also depend on which file it is.
             fs::path other = p;
             other += ".tmp";
             spit(other, "[2]");
             fs::last_write_time(other, fs::last_write_time(p));
             fs::rename(other, p);
         },
         true},
        {"grown in place", [](const fs::path& p) { std::ofstream(p, std::ios::app) << " "; }, true},
        {"its time moved",
         [](const fs::path& p) { fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(1)); },
         true},
        {"removed", [](const fs::path& p) { fs::remove(p); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the file afresh for each case.
        spit(file_, "[1]");
        const auto before = file_stamp(file_);
        ASSERT_TRUE(before);
        EXPECT_TRUE(before->exists);
        EXPECT_EQ(before->size, 3u);
        c.change(file_);
        const auto after = file_stamp(file_);
        ASSERT_TRUE(after);
        EXPECT_EQ(*after != *before, c.moves);
    }
}

TEST_F(FileStampTest, NothingAtThePathIsAStampOfItsOwn) {
    // A regular file used as a folder: the path below it cannot exist, which counts as absence and
    // not as an error.
    spit(tmp_.path() / "a file", "x");
    for (const fs::path& p :
         {file_, tmp_.path() / "no folder" / "reminders.json", tmp_.path() / "a file" / "inside"}) {
        SCOPED_TRACE(p.string());
        const auto s = file_stamp(p);
        ASSERT_TRUE(s);
        EXPECT_EQ(*s, FileStamp{});
        EXPECT_TRUE(settled(*s));
    }
}

TEST_F(FileStampTest, AFileJustWrittenHasNotSettled) {
    spit(file_, "[]");
    EXPECT_FALSE(settled(*file_stamp(file_)));
    // Moves the time back past the settling period, with a second to spare.
    fs::last_write_time(file_, fs::last_write_time(file_) - SETTLING_TIME - std::chrono::seconds(1));
    EXPECT_TRUE(settled(*file_stamp(file_)));
}

#ifndef _WIN32 // folder permissions
TEST_F(FileStampTest, AFolderThatCannotBeLookedIntoTellsNothing) {
    fs::create_directories(tmp_.path() / "closed");
    spit(tmp_.path() / "closed" / "reminders.json", "[]");
    fs::permissions(tmp_.path() / "closed", fs::perms::none);
    PermissionsEnforced enforced;
    // No value, rather than the stamp of a missing file: the file is there, and reporting it as
    // gone would be wrong.
    EXPECT_FALSE(file_stamp(tmp_.path() / "closed" / "reminders.json"));
}
#endif

} // namespace
} // namespace wobblet
