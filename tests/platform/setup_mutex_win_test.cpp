// The named mutex seen from a second process.
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/setup_mutex.h"
#include "platform/win32.h"
#include "win/win_test_support.h"

using namespace wobblet;

namespace {

// Runs the probe beside this executable: 0 when it finds the mutex, 1 when not.
DWORD probe(const std::string& name) {
    // The probe has to be in the same directory as the test executable; the working directory
    // plays no part.
    const std::filesystem::path exe =
        std::filesystem::path(win32::executable_path()).parent_path() / "wobblet_mutex_probe.exe";
    // The path is quoted because it may contain spaces. The name is not, so it must contain none.
    // CreateProcessW may write to the command line, which is why it is a modifiable string.
    std::wstring command = L"\"" + exe.wstring() + L"\" " + win32::wide(name);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        ADD_FAILURE() << "cannot start the probe, error " << GetLastError();
        // 99 is neither of the probe's two answers, so a failed start cannot pass for a result.
        return 99;
    }
    // If the probe is still running after 30 seconds, the exit code reads as STILL_ACTIVE (259),
    // which also matches no expectation.
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    // The caller owns both handles, and closing one does not close the other.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

} // namespace

TEST(SetupMutex, ExistsForOtherProcessesWhileHeldAndGoesWithRelease) {
    const std::string name = wintest::unique_name("Wobblet.setup.mutex");
    EXPECT_EQ(probe(name), 1u) << "not there before the claim";

    claim_setup_mutex(name);
    EXPECT_TRUE(setup_mutex_held());
    const DWORD seen = probe(name);
    wintest::answered("OpenMutexW from a second process while held: " +
                      std::string(seen == 0 ? "found" : "not found"));
    EXPECT_EQ(seen, 0u);
    claim_setup_mutex(name); // a second claim keeps the one handle
    EXPECT_TRUE(setup_mutex_held());

    // One release undoes both claims, so claims are not counted.
    release_setup_mutex();
    EXPECT_FALSE(setup_mutex_held());
    EXPECT_EQ(probe(name), 1u) << "gone once the only handle is closed";
    release_setup_mutex(); // a second release does nothing
    EXPECT_FALSE(setup_mutex_held());
}

TEST(SetupMutex, AnExistingMutexOfTheSameNameIsNoObstacle) {
    const std::string name = wintest::unique_name("Wobblet.setup.mutex");
    // Created directly, outside the module, to play another holder of the name.
    HANDLE other = CreateMutexW(nullptr, FALSE, win32::wide(name).c_str());
    ASSERT_TRUE(other);
    claim_setup_mutex(name);
    EXPECT_TRUE(setup_mutex_held());
    release_setup_mutex();
    // Windows keeps a named mutex until its last handle is closed, so the module's release alone
    // does not remove it.
    EXPECT_EQ(probe(name), 0u) << "the other holder keeps it alive";
    CloseHandle(other);
    EXPECT_EQ(probe(name), 1u);
}
