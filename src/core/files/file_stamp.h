#pragma once
// What a file's metadata says about it without reading it: whether it is there, its size,
// its modification and change times and its identity. Two equal stamps of one path mean the
// file was neither replaced nor written in between (as far as the file system can tell).

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/files/data_folder.h"

namespace wobblet {

struct FileStamp {
    bool exists = false; // the rest is zero when not
    std::uint64_t size = 0;
    std::int64_t modified = 0; // file-system ticks, compared only with each other
    std::int64_t changed = 0;  // metadata change (a rename, a chmod, any write)
    std::uint64_t device = 0;  // device and inode; volume serial and file index on Windows
    std::uint64_t file = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of what is at `path` now (a link is followed); a missing file (or folder on the
// way) is a stamp with exists false. nullopt when the file system cannot tell (access
// refused, an I/O error): then nothing can be concluded.
std::optional<FileStamp> file_stamp(const fs::path& path);

// File-system times are coarse (a clock tick; two seconds on FAT), so a write in place soon
// after a stamp was taken may leave every field of it as it was. A stamp of a file modified
// less than this long before it was taken (by the system's clock) proves nothing.
inline constexpr std::chrono::seconds SETTLING_TIME{3};

// Whether the file was last modified at least SETTLING_TIME ago (a missing file always is).
bool settled(const FileStamp& stamp);

} // namespace wobblet
