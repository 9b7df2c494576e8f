// The lock between writers: one holder at a time, in this process or another, and never held
// by a process that has ended however it ended.
#include "core/files/file_lock.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_dir.h"

namespace wobblet {
namespace {

using namespace std::chrono;

bool exists_within(const fs::path& p, milliseconds bound) {
    const auto until = steady_clock::now() + bound;
    while (!fs::exists(p)) {
        if (steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

TEST(FileLock, OneHolderAtATimeAndTheWaitIsBounded) {
    TempDir tmp;
    const fs::path lock = tmp.path() / "reminders.json.lock";
    {
        FileLock first(lock, milliseconds(0));
        const auto before = steady_clock::now();
        EXPECT_THROW(FileLock(lock, milliseconds(150)), LockBusy);
        const auto waited = steady_clock::now() - before;
        EXPECT_GE(waited, milliseconds(150));
        EXPECT_LT(waited, seconds(5));
    }
    EXPECT_NO_THROW(FileLock(lock, milliseconds(0))) << "free again once the holder goes";
    EXPECT_TRUE(fs::exists(lock)) << "the lock file stays, empty";
    EXPECT_EQ(fs::file_size(lock), 0u);
}

TEST(FileLock, AWaiterGetsItWhenTheHolderLetsGo) {
    TempDir tmp;
    const fs::path lock = tmp.path() / "l.lock";
    auto holder = std::make_unique<FileLock>(lock, milliseconds(0));
    std::thread release([&] {
        std::this_thread::sleep_for(milliseconds(100));
        holder.reset();
    });
    EXPECT_NO_THROW(FileLock(lock, seconds(10)));
    release.join();
}

TEST(FileLock, AFolderThatIsNotThereIsASystemError) {
    TempDir tmp;
    EXPECT_THROW(FileLock(tmp.path() / "no" / "l.lock", milliseconds(0)), std::system_error);
}

// Held by another process, then that process is killed: the next writer is not blocked.
TEST(FileLock, AnotherProcessHoldsItUntilItIsKilled) {
    TempDir tmp;
    const fs::path lock = tmp.path() / "reminders.json.lock";
    const fs::path ready = tmp.path() / "ready";
    testproc::Child holder(testproc::beside_test("wobblet_store_writer"),
                           {"lock", lock.string(), ready.string()});
    ASSERT_TRUE(exists_within(ready, seconds(30)));
    EXPECT_THROW(FileLock(lock, milliseconds(100)), LockBusy);
    holder.kill();
    holder.wait();
    EXPECT_NO_THROW(FileLock(lock, seconds(5)));
}

} // namespace
} // namespace wobblet
