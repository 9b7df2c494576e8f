#pragma once
// While alive, every write of this process beyond a few bytes fails with EFBIG: a real
// failing write (root included), as a full disk or a refusing folder gives.

#include <csignal>

#include <sys/resource.h>

class WritesRefused {
public:
    explicit WritesRefused(rlim_t bytes = 0) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_limit_);
        rlimit small = old_limit_;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~WritesRefused() {
        ::setrlimit(RLIMIT_FSIZE, &old_limit_);
        std::signal(SIGXFSZ, old_handler_);
    }
    WritesRefused(const WritesRefused&) = delete;
    WritesRefused& operator=(const WritesRefused&) = delete;

private:
    rlimit old_limit_{};
    void (*old_handler_)(int) = nullptr;
};
