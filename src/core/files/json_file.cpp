/*
 * Moves JSON between memory and disk. A save turns the value into text, writes it to a new
 * temporary and renames that over the target; a load checks the kind of file, reads its bytes,
 * checks the nesting and only then parses. The two meet in the set of held-back paths:
 * read_data_object adds a file whose content it could neither use nor copy aside, and
 * write_text_atomic consults the set before touching the disk. So a file has to be loaded before
 * it is saved for that protection to work.
 */
#include "core/files/json_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <system_error>

#include "core/base/time.h"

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
    for (int i = 0; i < 8; ++i)
        s += digits[device() % 36];
    return s;
}

[[noreturn]] void throw_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

#ifdef _WIN32
// Creates the file and fails with file_exists if the name is taken, so it never writes into
// someone else's file. A failure later on leaves the partial file in place; write_text_atomic
// removes it. Binary mode matters because json_text has already made the line ends CRLF, and text
// mode would add a second '\r'.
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
    // Flushed before the caller renames it, so that the target's name does not come to stand for
    // content still waiting in a cache.
    if (_commit(fd) != 0) {
        int e = errno;
        _close(fd);
        throw std::system_error(e, std::generic_category(), "flush " + path_text(tmp));
    }
    if (_close(fd) != 0)
        throw_errno("close " + path_text(tmp));
}

// Without MOVEFILE_REPLACE_EXISTING the move would fail on each save after the first, when the
// target already exists.
void replace_file(const fs::path& from, const fs::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "replace " + path_text(to));
}
#else
void write_exclusive(const fs::path& tmp, const std::string& text) {
    int fd = ::open(tmp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw_errno("create " + path_text(tmp));
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop goes on from what was accepted.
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
#endif

} // namespace

std::string json_text(const Json& value) {
    // The strict handler throws on invalid UTF-8. write_json_atomic builds the text before
    // anything is written, so such a value leaves the disk as it was.
    std::string text = value.dump(2, ' ', false, Json::error_handler_t::strict);
#ifdef _WIN32
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    // Line breaks inside strings are escaped in the dump, so each '\n' met here is layout and the
    // values stay unchanged.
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

// Gives different spellings of a path one key: "a/../x.json" and "x.json" match when the current
// folder is the same. Links are not resolved. Adding and looking up must both go through here.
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

void write_text_atomic(const fs::path& path, const std::string& text) {
    if (writes_held_back(path))
        throw std::runtime_error("not replacing " + path_text(path) + ": its content could not be kept");
    fs::path folder = path.parent_path();
    if (!folder.empty())
        fs::create_directories(folder);
    fs::path tmp;
    for (int attempt = 0;; ++attempt) {
        // Beside the target, so the rename stays within one file system.
        tmp = path;
        tmp += random_suffix() + ".tmp";
        try {
            write_exclusive(tmp, text);
            break;
        } catch (const std::system_error& e) {
            std::error_code ignored;
            // A taken name gets a new suffix, up to 17 tries in all (attempts 0 to 16). A file
            // that already existed belongs to someone else and is not removed.
            if (e.code() == std::errc::file_exists && attempt < 16)
                continue;
            if (e.code() != std::errc::file_exists)
                fs::remove(tmp, ignored);
            throw;
        }
    }
    try {
        replace_file(tmp, path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw;
    }
}

// Counts open brackets without parsing: 256 levels pass, the 257th fails. A stray closing bracket
// only lowers the count; such text is not JSON and the parser refuses it afterwards.
bool json_nesting_within_limit(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // The character after a backslash is skipped, so \" does not end the string and
            // brackets within strings stay uncounted.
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
    const int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
    struct _stat64 st;
    if (fd >= 0 && (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)) {
        _close(fd);
        return -1;
    }
    return fd;
}
long read_some(int fd, char* into, std::size_t count) {
    // _read takes no count above INT_MAX.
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
        // Never asks for more than is still wanted: with a limit of 10000 and full reads, the
        // requests are 4096, 4096 and 1808 bytes.
        const long n = read_some(fd, chunk, std::min(sizeof chunk, limit - bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        // What was read so far is dropped, so a part of a file is not mistaken for the whole.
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
    // Asks about the entry itself, so a link whose target is gone counts as present. The next
    // check follows the link and makes it Unreadable, not Missing.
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
    // With exceptions turned off, a failed parse comes back as a discarded value; an empty file
    // ends here too.
    if (value.is_discarded())
        return {ReadStatus::Unreadable, {}};
    return {ReadStatus::Ok, std::move(value)};
}

// Keeps no copy and holds nothing back, unlike read_data_object: a caller that goes on to save
// over the file gets no protection from this.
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
    std::string stamp = to_iso(now); // YYYY-MM-DDTHH:MM:SS
    std::string compact;
    // Drops the separators and turns 'T' into '-': "T07:08:09" becomes "-070809".
    for (char c : stamp)
        if (c != '-' && c != ':')
            compact += c == 'T' ? '-' : c;
    for (int n = 1; n <= 100; ++n) {
        // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) inside its own code for a
        // chain of string concatenations here.
        std::string suffix = ".";
        suffix.append(kind).append("-").append(compact);
        if (n > 1)
            suffix.append("-").append(std::to_string(n));
        fs::path copy = path;
        copy += suffix;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(copy, ec))) {
            // The same bytes are already kept, so repeated calls within one second add no more
            // copies. A copy that cannot be read compares unequal, and the next number is tried.
            if (read_all(copy) == bytes)
                return copy;
            continue;
        }
        // Written from the bytes read, so the copy is exactly what was judged unreadable.
        try {
            write_exclusive(copy, *bytes);
            return copy;
        } catch (const std::system_error& e) {
            // Someone took the name after the check above; go on to the next number.
            if (e.code() == std::errc::file_exists)
                continue;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Json read_data_object(const fs::path& path) {
    auto r = read_json_file(path);
    if (r.status == ReadStatus::Ok && r.value.is_object())
        return std::move(r.value);
    // An array such as [1, 2] parses with status Ok but still lands here and is copied. A folder
    // at the path cannot be read for a copy, so it is held back.
    if (r.status != ReadStatus::Missing && !keep_unreadable_copy(path))
        hold_back_writes(path);
    return Json::object();
}

Json unknown_members(const Json& obj, std::span<const char* const> known) {
    Json out = Json::object();
    if (!obj.is_object())
        return out;
    // With "a" and "b" known, {"a":1,"x":2,"b":3} gives {"x":2}. Keys are compared by content, and
    // the values are copied.
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; }))
            out[it.key()] = it.value();
    return out;
}

std::optional<int> json_int(const Json& v) {
    // Unsigned comes first because is_number_integer is true for it as well: 18446744073709551615
    // read as a signed number would become -1 and pass the range check. A number written 3.0 is a
    // decimal and gives nullopt.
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

// The type of the field picks the overload. In each of them find gives end() when obj is not an
// object, so the field then keeps its value.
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

// Only true and false count; 0 and 1 leave the field alone.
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
