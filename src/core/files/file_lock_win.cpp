/*
 * Opens the lock file, then tries again and again for an exclusive lock on one byte of it until
 * that succeeds or the deadline passes. The open handle carries the lock: it reaches handle_ only
 * on success, and the destructor gives it back by closing it.
 */
#include "core/files/file_lock.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include <windows.h>

#include "core/files/data_folder.h"

namespace wobblet {

namespace {

HANDLE open_lock_file(const fs::path& path) {
    // Holders and waiters have the file open together, so everything is shared; otherwise a second
    // process would fail in the open instead of waiting its turn at LockFileEx.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // A lock needs no write access: a lock file that is read-only still serves.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        h = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "lock " + path_text(path));
    return h;
}

} // namespace

FileLock::FileLock(const fs::path& path, std::chrono::milliseconds wait) {
    HANDLE h = open_lock_file(path);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        OVERLAPPED at{}; // the first byte; a lock past the end of a file is allowed
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            break;
        const DWORD e = GetLastError();
        // These two codes mean that another holder has the byte. The code was saved before
        // CloseHandle, which may change the last error.
        if (e != ERROR_LOCK_VIOLATION && e != ERROR_IO_PENDING) {
            // A constructor that throws never gets its destructor run, so each failing way out
            // closes the handle itself.
            CloseHandle(h);
            throw std::system_error(static_cast<int>(e), std::system_category(), "lock " + path_text(path));
        }
        // Looked at only after a failed try, so a wait of zero still makes one attempt.
        if (std::chrono::steady_clock::now() >= deadline) {
            CloseHandle(h);
            throw LockBusy("busy: " + path_text(path));
        }
        std::this_thread::sleep_for(pause);
        // Sleeps run 200, 400, 800, 1600, 3200, then 5000 microseconds.
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

FileLock::~FileLock() {
    if (handle_ != NONE)
        CloseHandle(reinterpret_cast<HANDLE>(handle_)); // closing the handle lets go of the lock
}

} // namespace wobblet
