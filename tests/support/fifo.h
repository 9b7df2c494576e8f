#pragma once
// A named pipe standing where a data file belongs, watched so a test on it always ends.
// Whoever opens it to read would wait for a writer for ever; the watch keeps trying to be
// that writer, without waiting itself, which succeeds only while someone has the pipe open
// to read. So a program that opens it is let go at once (it reads nothing) and the test
// learns that it was opened.
#ifndef _WIN32

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class WatchedFifo {
public:
    explicit WatchedFifo(std::filesystem::path path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0)
            throw std::system_error(errno, std::generic_category(), "mkfifo " + path_.string());
        watch_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    opened_ = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~WatchedFifo() {
        stop_ = true;
        watch_.join();
    }
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;

    // Whether anyone opened the pipe to read.
    bool opened() const { return opened_; }
    // Whether the pipe is still there, itself (not replaced nor moved).
    bool still_there() const {
        struct stat st;
        return ::lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

private:
    std::filesystem::path path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread watch_;
};

#endif
