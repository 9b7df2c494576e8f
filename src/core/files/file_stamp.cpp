/*
 * Turns a path's metadata into a FileStamp and tells whether its last write is long enough ago for
 * the stamp to be relied on, once with the Windows API and once with stat. Both forms of
 * file_stamp keep absence (exists false) apart from failure (nullopt). settled measures against
 * the clock at the moment of the call, so it belongs right after file_stamp: asked later, a stamp
 * taken too soon after a write would pass.
 */
#include "core/files/file_stamp.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#endif

namespace wobblet {

#ifdef _WIN32

namespace {

// High part 1 and low part 5 give 4294967301. The high part is widened first, since a 32-bit value
// cannot be shifted by 32.
std::int64_t ticks(FILETIME t) {
    return static_cast<std::int64_t>((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

} // namespace

std::optional<FileStamp> file_stamp(const fs::path& path) {
    // Attributes only, sharing everything: the stamp never stands in a writer's way.
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return FileStamp{};
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    // The first call does not report the change time, hence the second. If either fails there is
    // no stamp at all, rather than one with fields left unset.
    const bool ok = GetFileInformationByHandle(h, &info) &&
                    GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
    CloseHandle(h);
    if (!ok)
        return std::nullopt;
    FileStamp s;
    s.exists = true;
    s.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    s.modified = ticks(info.ftLastWriteTime);
    s.changed = basic.ChangeTime.QuadPart;
    s.device = info.dwVolumeSerialNumber;
    s.file = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return s;
}

bool settled(const FileStamp& stamp) {
    if (!stamp.exists)
        return true;
    FILETIME now;
    // SETTLING_TIME comes to 3,000,000,000 ns, which is 30,000,000 of these ticks.
    GetSystemTimePreciseAsFileTime(&now);
    // 100-ns ticks; a clock set back makes the file look recent, which only costs a read.
    return ticks(now) - stamp.modified >=
           std::chrono::duration_cast<std::chrono::nanoseconds>(SETTLING_TIME).count() / 100;
}

#else

std::optional<FileStamp> file_stamp(const fs::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR: something on the way is not a folder, so nothing can be at the path.
        if (errno == ENOENT || errno == ENOTDIR)
            return FileStamp{};
        return std::nullopt;
    }
    FileStamp s;
    s.exists = true;
    s.size = static_cast<std::uint64_t>(st.st_size);
    // Widened to 64 bits before multiplying; 2 s and 5 ns give 2,000,000,005.
    s.modified = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.changed = std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.file = static_cast<std::uint64_t>(st.st_ino);
    return s;
}

bool settled(const FileStamp& stamp) {
    if (!stamp.exists)
        return true;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // A clock set back makes the file look recent, which only costs a read.
    const std::int64_t now_ns = std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    return now_ns - stamp.modified >= std::chrono::nanoseconds(SETTLING_TIME).count();
}

#endif

} // namespace wobblet
