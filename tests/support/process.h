/*
 * Starts a program in the constructor, which throws when the start fails, and then owns it: a
 * Child destroyed while its program still runs kills it and collects it, so a failing test leaves
 * none behind. On POSIX wait() and ends_within() share one stored status, because the system hands
 * out an exit status once; on Windows the open process handle answers as often as asked.
 */
#pragma once
// Helper programs started from a test, on both systems: started with arguments, waited for,
// or ended at once (SIGKILL; TerminateProcess), as a crash or a kill -9 would end them.

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "core/base/wide_text.h"
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "core/files/data_folder.h"

namespace testproc {

// A program built beside the running test (every executable lands in bin/).
inline std::filesystem::path beside_test(const std::string& name) {
#ifdef _WIN32
    return wobblet::executable_dir() / (name + ".exe");
#else
    return wobblet::executable_dir() / name;
#endif
}

class Child {
public:
    Child(const std::filesystem::path& program, const std::vector<std::string>& args) {
#ifdef _WIN32
        // Every argument quoted, with its quotes and the backslashes before them escaped.
        std::wstring line = quote(program.wstring());
        for (const std::string& a : args)
            line += L" " + quote(wobblet::wide(a));
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into the command line, hence the mutable line.data() rather
        // than a constant string.
        if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                            &pi))
            throw std::runtime_error("cannot start " + program.string());
        CloseHandle(pi.hThread);
        process_ = pi.hProcess;
#else
        std::vector<std::string> all = {program.string()};
        all.insert(all.end(), args.begin(), args.end());
        // argv points into the strings of `all`, so it is filled only once `all` is complete: a
        // later insertion could move the strings and leave the pointers dangling.
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + program.string());
#endif
    }
    // Swapping with the defaults leaves the source with no process, so its destructor neither
    // kills nor closes what now belongs here.
    Child(Child&& other) noexcept {
#ifdef _WIN32
        std::swap(process_, other.process_);
#else
        std::swap(pid_, other.pid_);
        std::swap(status_, other.status_);
        std::swap(reaped_, other.reaped_);
#endif
        std::swap(done_, other.done_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (!done_ && started()) {
            kill();
            wait();
        }
#ifdef _WIN32
        if (process_)
            CloseHandle(process_);
#endif
    }

    // Ends it at once, wherever it is.
    void kill() {
#ifdef _WIN32
        // 137 becomes the exit code that wait() returns here, where the POSIX branch gives -1 for
        // a killed program.
        TerminateProcess(process_, 137);
#else
        ::kill(pid_, SIGKILL);
#endif
    }

    // Its exit status (-1 when it was ended by a signal).
    int wait() {
        done_ = true;
#ifdef _WIN32
        WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
#else
        if (reaped_)
            return status_;
        int status = 0;
        // A signal handled by the test can interrupt the wait before the program ends; only that
        // error repeats the call.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
#endif
    }

    // Whether it ended within `bound` (then wait() returns at once).
    bool ends_within(std::chrono::milliseconds bound) {
        const auto until = std::chrono::steady_clock::now() + bound;
        for (;;) {
#ifdef _WIN32
            if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0)
                return true;
#else
            int status = 0;
            if (reaped_)
                return true;
            // WNOHANG gives 0 while the program runs. Once it gives the pid the program is
            // collected, so the status is kept here for a later wait().
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                reaped_ = true;
                return true;
            }
#endif
            // Checked after the poll, so even a bound of 0 looks once.
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    bool started() const {
#ifdef _WIN32
        return process_ != nullptr;
#else
        // A collected pid may already belong to another process, so the destructor must not signal
        // it.
        return pid_ > 0 && !reaped_;
#endif
    }
#ifdef _WIN32
    static std::wstring quote(const std::wstring& arg) {
        std::wstring out = L"\"";
        std::size_t slashes = 0;
        for (wchar_t c : arg) {
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            // Backslashes count as escapes only before a quote: one backslash and a quote become
            // three backslashes and the quote, while the one in a\b stays single.
            out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
            slashes = 0;
            out += c;
        }
        // Trailing backslashes are doubled, or the last would escape the closing quote.
        out.append(slashes * 2, L'\\');
        return out + L"\"";
    }
    HANDLE process_ = nullptr;
#else
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
#endif
    bool done_ = false;
};

} // namespace testproc
