#pragma once
// An exclusive lock between processes, held on a file of its own that nothing else reads or
// writes (reminders.json.lock beside reminders.json): flock on Linux, LockFileEx on Windows.
// The system lets go of it however its holder ends, so a killed writer never blocks the next.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace wobblet {

namespace fs = std::filesystem;

// Another process held the lock for the whole wait.
class LockBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileLock {
public:
    // Takes the lock on `path` (made if missing, never removed), waiting at most `wait`.
    // Throws LockBusy when it stays taken, std::system_error when the file cannot be opened.
    FileLock(const fs::path& path, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = NONE; }
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    static constexpr std::intptr_t NONE = -1;
    std::intptr_t handle_ = NONE; // a descriptor on Linux, a HANDLE on Windows
};

} // namespace wobblet
