#include "core/files/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/files/data_folder.h"

namespace wobblet {

namespace {

int open_lock_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    int e = errno;
    // flock needs no write access: a lock file made by someone else still serves.
    if (fd < 0 && (e == EACCES || e == EROFS)) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno != ENOENT)
            e = errno;
    }
    if (fd < 0)
        throw std::system_error(e, std::generic_category(), "lock " + path_text(path));
    return fd;
}

} // namespace

FileLock::FileLock(const fs::path& path, std::chrono::milliseconds wait) {
    const int fd = open_lock_file(path);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Polled rather than waited for, so that the wait has a bound; short sleeps at first,
    // since holders keep it for a few milliseconds.
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        const int e = errno;
        if (e == EINTR)
            continue;
        if (e != EWOULDBLOCK) {
            ::close(fd);
            throw std::system_error(e, std::generic_category(), "lock " + path_text(path));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            throw LockBusy("busy: " + path_text(path));
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    handle_ = fd;
}

FileLock::~FileLock() {
    if (handle_ != NONE)
        ::close(static_cast<int>(handle_)); // closing the descriptor lets go of the lock
}

} // namespace wobblet
