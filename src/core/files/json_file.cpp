#include "core/files/json_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "core/base/time.h"
#include "core/files/data_folder.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "core/base/wide_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace wobblet {

namespace {

std::string random_suffix() {
    // Drawn fresh each time: a forked process must not repeat its parent's names.
    std::random_device device;
    static const char* digits = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (std::size_t i = 0; i < TEMPORARY_RANDOM; ++i)
        s += digits[device() % 36];
    return s;
}

[[noreturn]] void throw_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

#ifdef _WIN32
void write_exclusive(const fs::path& tmp, const std::string& text) {
    int fd = _wopen(tmp.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        throw_errno("create " + path_text(tmp));
    std::size_t done = 0;
    while (done < text.size()) {
        int n = _write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
        if (n <= 0) {
            int e = errno;
            _close(fd);
            throw std::system_error(e, std::generic_category(), "write " + path_text(tmp));
        }
        done += static_cast<std::size_t>(n);
    }
    if (_commit(fd) != 0) {
        int e = errno;
        _close(fd);
        throw std::system_error(e, std::generic_category(), "flush " + path_text(tmp));
    }
    if (_close(fd) != 0)
        throw_errno("close " + path_text(tmp));
}

void replace_file(const fs::path& from, const fs::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "replace " + path_text(to));
}

[[noreturn]] void throw_last_error(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// Puts `from` at `to` only when nothing is there; false when something is.
bool move_if_free(const fs::path& from, const fs::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)
        return false;
    throw_last_error("move " + path_text(to));
}

// Done: the new file is in place and the old one came out under `out`. Changed: the file in
// place changed while it was being taken; nothing was written.
enum class Swap { Done, NoTarget, Unsupported, Changed };

std::optional<std::pair<std::uint64_t, DWORD>> file_id(const fs::path& path) {
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok)
        return std::nullopt;
    return std::pair((std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                     info.dwVolumeSerialNumber);
}

// Windows has no exchange of two names. ReplaceFileW with a backup is two renames, and a
// program ended between them leaves no file in the place at all. So the file in place is
// held under a second name first (a hard link: the same file, so that an edit written into
// it in place lands in what is held), then the new one replaces it in one step.
Swap swap_in(const fs::path& tmp, const fs::path& path, const fs::path& out) {
    if (!CreateHardLinkW(out.c_str(), path.c_str(), nullptr)) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
            return Swap::NoTarget;
        return Swap::Unsupported; // a volume without links (FAT), or no plain file there
    }
    // Another writer renaming its file into the place between the link and the replace would
    // not be held: looked for just before the replace.
    const auto held = file_id(out);
    if (!held || held != file_id(path)) {
        remove_quietly(out);
        return Swap::Changed;
    }
    // A program reading the file without sharing its deletion (an editor, an indexer) holds
    // it for a moment: tried again for a while.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        if (MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return Swap::Done;
        const DWORD e = GetLastError();
        const bool busy =
            e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED || e == ERROR_LOCK_VIOLATION;
        if (!busy || std::chrono::steady_clock::now() >= until) {
            remove_quietly(out);
            SetLastError(e);
            throw_last_error("replace " + path_text(path));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Puts the file back where the swap took it from (it was not a plain file).
void swap_back(const fs::path& tmp, const fs::path& path, const fs::path& out) {
    MoveFileExW(path.c_str(), tmp.c_str(), MOVEFILE_WRITE_THROUGH);
    MoveFileExW(out.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
}
#else
void write_exclusive(const fs::path& tmp, const std::string& text) {
    int fd = ::open(tmp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw_errno("create " + path_text(tmp));
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            throw std::system_error(e, std::generic_category(), "write " + path_text(tmp));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        throw std::system_error(e, std::generic_category(), "fsync " + path_text(tmp));
    }
    if (::close(fd) != 0)
        throw_errno("close " + path_text(tmp));
}

void replace_file(const fs::path& from, const fs::path& to) {
    fs::rename(from, to);
}

bool refused_flags(int e) {
    // A file system without the call's flags (some network and FUSE ones), or a kernel
    // without the call.
    return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP;
}

// Puts `from` at `to` only when nothing is there; false when something is.
bool move_if_free(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (!refused_flags(errno))
        throw_errno("move " + path_text(to));
    // A hard link is made only where no name is, in one step, on nearly every file system.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        throw_errno("move " + path_text(to));
    }
    ::unlink(from.c_str());
    return true;
}

enum class Swap { Done, NoTarget, Unsupported, Changed };

// The new file and the old one trade names in one step: the replaced file comes out under
// `out`, which is the temporary's own name here.
Swap swap_in(const fs::path& tmp, const fs::path& path, const fs::path& out) {
    (void)out;
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0)
        return Swap::Done;
    if (errno == ENOENT)
        return Swap::NoTarget;
    if (refused_flags(errno))
        return Swap::Unsupported;
    throw_errno("replace " + path_text(path));
}

// Puts the file back where the swap took it from (it was not a plain file).
void swap_back(const fs::path& tmp, const fs::path& path, const fs::path&) {
    ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
}
#endif

} // namespace

std::string json_text(const Json& value) {
    std::string text = value.dump(2, ' ', false, Json::error_handler_t::strict);
#ifdef _WIN32
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
#else
    return text;
#endif
}

void write_json_atomic(const fs::path& path, const Json& value) {
    write_text_atomic(path, json_text(value));
}

namespace {

std::set<fs::path>& held_back() {
    static std::set<fs::path> paths;
    return paths;
}

fs::path held_back_key(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

} // namespace

void hold_back_writes(const fs::path& path) {
    held_back().insert(held_back_key(path));
}

bool writes_held_back(const fs::path& path) {
    return held_back().count(held_back_key(path)) > 0;
}

namespace {

fs::path temporary_name(const fs::path& path) {
    fs::path tmp = path;
    tmp += random_suffix() + TEMPORARY_END;
    return tmp;
}

// A new temporary beside `path` holding the text, flushed to the device.
fs::path write_temporary(const fs::path& path, const std::string& text) {
    if (writes_held_back(path))
        throw FileProblem("no se reemplaza " + path_text(path) +
                          ": no se pudo guardar una copia de lo que tenía");
    fs::path folder = path.parent_path();
    if (!folder.empty())
        fs::create_directories(folder);
    for (int attempt = 0;; ++attempt) {
        fs::path tmp = temporary_name(path);
        try {
            write_exclusive(tmp, text);
            return tmp;
        } catch (const std::system_error& e) {
            std::error_code ignored;
            if (e.code() == std::errc::file_exists && attempt < 16)
                continue;
            if (e.code() != std::errc::file_exists)
                fs::remove(tmp, ignored);
            throw;
        }
    }
}

} // namespace

void write_text_atomic(const fs::path& path, const std::string& text) {
    const fs::path tmp = write_temporary(path, text);
    try {
        replace_file(tmp, path);
    } catch (...) {
        remove_quietly(tmp);
        throw;
    }
}

namespace {

// "<name>.<kind>-YYYYMMDD-HHMMSS", then "-2", "-3"... for the n-th try.
fs::path aside_name(const fs::path& path, std::string_view kind, LocalDateTime now, int n) {
    std::string compact;
    for (char c : to_iso(now)) // YYYY-MM-DDTHH:MM:SS
        if (c != '-' && c != ':')
            compact += c == 'T' ? '-' : c;
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) inside its own code for a
    // chain of string concatenations here.
    std::string suffix = ".";
    suffix.append(kind).append("-").append(compact);
    if (n > 1)
        suffix.append("-").append(std::to_string(n));
    fs::path copy = path;
    copy += suffix;
    return copy;
}

// Renames `file` to the first free aside name of `path`; nullopt when it cannot.
std::optional<fs::path> move_aside(const fs::path& file, const fs::path& path, std::string_view kind,
                                   LocalDateTime now) {
    for (int n = 1; n <= 100; ++n) {
        const fs::path copy = aside_name(path, kind, now, n);
        try {
            if (move_if_free(file, copy))
                return copy;
        } catch (const std::system_error&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

CheckedReplace write_text_checked(const fs::path& path, const std::string& text,
                                  const std::optional<std::string>& expected) {
    const fs::path tmp = write_temporary(path, text);
    CheckedReplace result;
    try {
        bool placed = false;
        if (expected) {
            const fs::path out = temporary_name(path);
            const Swap swap = swap_in(tmp, path, out);
            if (swap == Swap::Done) {
#ifdef _WIN32
                const fs::path replaced = out;
#else
                const fs::path replaced = tmp; // the names were traded
#endif
                auto bytes = read_all(replaced);
                if (!bytes) {
                    // Not a plain file (a folder put there meanwhile): it goes back untouched.
                    swap_back(tmp, path, out);
                    remove_quietly(tmp);
                    throw std::system_error(std::make_error_code(std::errc::is_a_directory),
                                            "replace " + path_text(path));
                }
                result.written = true;
                if (*bytes == *expected) {
                    remove_quietly(replaced);
                } else {
                    // Another writer's file: under a name of its own at once, so that not
                    // even a kill now could lose it with the temporaries.
                    result.unexpected = true;
                    result.found = std::move(*bytes);
                    result.replaced = move_aside(replaced, path, "unseen", system_now()).value_or(replaced);
                }
                return result;
            }
            if (swap == Swap::Changed) {
                remove_quietly(tmp);
                result.unexpected = true;
                result.found = read_all(path);
                return result;
            }
            if (swap == Swap::Unsupported) {
                // Compared just before a plain rename: the best a file system without the
                // exchange allows.
                std::error_code ec;
                const bool there = fs::exists(fs::symlink_status(path, ec));
                auto now = there ? read_all(path) : std::nullopt;
                if (there && now != expected) {
                    remove_quietly(tmp);
                    result.unexpected = true;
                    result.found = std::move(now);
                    return result;
                }
                if (there) {
                    replace_file(tmp, path);
                    placed = true;
                }
            }
            // Swap::NoTarget, or gone meanwhile: a file that vanished counts as read.
        }
        if (!placed && !move_if_free(tmp, path)) {
            remove_quietly(tmp);
            result.unexpected = true;
            result.found = read_all(path);
            return result;
        }
        result.written = true;
        return result;
    } catch (...) {
        remove_quietly(tmp);
        throw;
    }
}

bool is_temporary_name(const std::string& name, const std::string& target) {
    const std::size_t end = std::string_view(TEMPORARY_END).size();
    if (name.size() != target.size() + TEMPORARY_RANDOM + end || !name.starts_with(target) ||
        !name.ends_with(TEMPORARY_END))
        return false;
    for (std::size_t i = target.size(); i < target.size() + TEMPORARY_RANDOM; ++i)
        if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9')))
            return false;
    return true;
}

int remove_stale_temporaries(const fs::path& folder, std::span<const std::string> targets,
                             std::chrono::seconds age) {
    int removed = 0;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_text(it->path().filename());
        if (std::none_of(targets.begin(), targets.end(),
                         [&](const std::string& t) { return is_temporary_name(name, t); }))
            continue;
        std::error_code e;
        if (!it->is_regular_file(e) || it->is_symlink(e))
            continue;
        const auto written = fs::last_write_time(it->path(), e);
        if (e || now - written < age)
            continue;
        if (fs::remove(it->path(), e))
            ++removed;
    }
    return removed;
}

bool json_nesting_within_limit(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_JSON_NESTING)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

namespace {

// Only regular files are read. A named pipe, a socket or a device at a data file's path would
// block the open or the read for ever: it reads as unreadable, as a folder does.
#ifdef _WIN32
int open_for_reading(const fs::path& path) {
    // Sharing everything, deletion included: a read never stands in the way of a writer
    // replacing the file.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return -1;
    }
    struct _stat64 st;
    if (fd >= 0 && (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)) {
        _close(fd);
        return -1;
    }
    return fd;
}
long read_some(int fd, char* into, std::size_t count) {
    return _read(fd, into, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
}
void close_file(int fd) {
    _close(fd);
}
#else
int open_for_reading(const fs::path& path) {
    // Looked at first, so nothing else is even opened; then opened without waiting for a
    // writer and looked at again, in case something else took the file's place meanwhile.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}
long read_some(int fd, char* into, std::size_t count) {
    return static_cast<long>(::read(fd, into, count));
}
void close_file(int fd) {
    ::close(fd);
}
#endif

// Plain system calls, in small pieces: the first file stream of a process sets up the C++
// locale machinery, and a large buffer costs fresh pages; either is a good part of a
// millisecond at start-up for files of a few hundred bytes. Anything but a regular file at
// the path fails in the open.
std::optional<std::string> read_up_to(const fs::path& path, std::size_t limit) {
    const int fd = open_for_reading(path);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char chunk[4096];
    while (bytes.size() < limit) {
        const long n = read_some(fd, chunk, std::min(sizeof chunk, limit - bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close_file(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    close_file(fd);
    return bytes;
}

} // namespace

std::optional<std::string> read_all(const fs::path& path) {
    return read_up_to(path, std::numeric_limits<std::size_t>::max());
}

std::optional<std::string> read_head(const fs::path& path, std::size_t count) {
    return read_up_to(path, count);
}

JsonRead read_json_file(const fs::path& path) {
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status))
        return {ReadStatus::Missing, {}};
    if (!fs::is_regular_file(path, ec))
        return {ReadStatus::Unreadable, {}};
    auto text = read_all(path);
    if (!text || !json_nesting_within_limit(*text))
        return {ReadStatus::Unreadable, {}};
    // The parser rejects invalid UTF-8 inside strings; outside strings only JSON's own
    // characters are valid anyway.
    Json value = Json::parse(*text, nullptr, false);
    if (value.is_discarded())
        return {ReadStatus::Unreadable, {}};
    return {ReadStatus::Ok, std::move(value)};
}

Json read_json(const fs::path& path, const Json& fallback) {
    auto r = read_json_file(path);
    return r.status == ReadStatus::Ok ? std::move(r.value) : fallback;
}

std::optional<fs::path> keep_copy_aside(const fs::path& path, std::string_view kind) {
    return keep_copy_aside(path, kind, system_now());
}

std::optional<fs::path> keep_copy_aside(const fs::path& path, std::string_view kind, LocalDateTime now) {
    auto bytes = read_all(path);
    if (!bytes)
        return std::nullopt;
    return keep_bytes_aside(path, kind, *bytes, now);
}

std::optional<fs::path> keep_bytes_aside(const fs::path& path, std::string_view kind,
                                         const std::string& bytes, LocalDateTime now) {
    for (int n = 1; n <= 100; ++n) {
        const fs::path copy = aside_name(path, kind, now, n);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(copy, ec))) {
            if (read_all(copy) == bytes)
                return copy;
            continue;
        }
        // Written from the bytes read, so the copy is exactly what was judged unreadable.
        try {
            write_exclusive(copy, bytes);
            return copy;
        } catch (const std::system_error& e) {
            if (e.code() == std::errc::file_exists)
                continue;
            remove_quietly(copy); // a copy cut short is no copy
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Json read_data_object(const fs::path& path) {
    auto r = read_json_file(path);
    if (r.status == ReadStatus::Ok && r.value.is_object())
        return std::move(r.value);
    if (r.status != ReadStatus::Missing && !keep_unreadable_copy(path))
        hold_back_writes(path);
    return Json::object();
}

Json unknown_members(const Json& obj, std::span<const char* const> known) {
    Json out = Json::object();
    if (!obj.is_object())
        return out;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; }))
            out[it.key()] = it.value();
    return out;
}

std::optional<int> json_int(const Json& v) {
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return static_cast<int>(u);
    } else if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
            return static_cast<int>(i);
    }
    return std::nullopt;
}

void read_field(const Json& obj, const char* key, double& field) {
    auto it = obj.find(key);
    if (it != obj.end() && it->is_number())
        field = it->get<double>();
}

void read_field(const Json& obj, const char* key, int& field) {
    auto it = obj.find(key);
    if (it == obj.end())
        return;
    if (auto i = json_int(*it))
        field = *i;
}

void read_field(const Json& obj, const char* key, bool& field) {
    auto it = obj.find(key);
    if (it != obj.end() && it->is_boolean())
        field = it->get<bool>();
}

void read_field(const Json& obj, const char* key, std::string& field) {
    auto it = obj.find(key);
    if (it != obj.end() && it->is_string())
        field = it->get<std::string>();
}

} // namespace wobblet
