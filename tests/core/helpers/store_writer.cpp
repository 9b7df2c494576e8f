// Writers of one reminders.json for the tests of several processes at once. Each acknowledges
// what it wrote by a line in its own file, after the write returned, as a command line's exit
// status does:
//   store_writer add FILE ACKS TAG COUNT      COUNT commands: each a fresh store, a locked
//                                            load-change-save adding "TAG-i"
//   store_writer live FILE ACKS TAG COUNT     one long-lived store adding COUNT reminders, as
//                                            the pet does, never reloading in between
//   store_writer edit FILE ACKS TAG COUNT [PAUSE_MS]
//                                            a hand editor that takes no lock: "TAG-i" added
//                                            by writing a new file and renaming it over, or in
//                                            place, in turn (on Windows in place only: without
//                                            an exchange of names an editor renaming its file
//                                            in cannot tell what it replaced); every third
//                                            without an id; up to PAUSE_MS between two edits
//   store_writer lock LOCKFILE READY          takes the lock, writes READY, waits to be killed
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/base/time.h"
#include "core/files/file_lock.h"
#include "core/reminders/reminder_store.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "core/base/wide_text.h"
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace wobblet;

const LocalDateTime DUE = *parse_iso(std::string_view{"2030-01-01T09:00:00"});

void acknowledge(const fs::path& acks, const std::string& text) {
    std::ofstream out(acks, std::ios::app | std::ios::binary);
    out << text << '\n';
}

std::string text_of(const std::string& tag, int i) {
    return tag + "-" + std::to_string(i);
}

// ---- the hand editor

// An edit that cannot be made within three minutes fails the run instead of hanging it (while
// other writers keep replacing the file, an edit may have to wait until they stop).
class Deadline {
public:
    void check() const {
        if (std::chrono::steady_clock::now() > until_)
            throw std::runtime_error("an edit did not get through in three minutes");
    }

private:
    std::chrono::steady_clock::time_point until_ = std::chrono::steady_clock::now() + std::chrono::minutes(3);
};

Json new_record(const std::string& text, bool with_id) {
    Json r = Json::object();
    if (with_id)
        r["id"] = "hand-" + text;
    r["text"] = text;
    r["due"] = "2030-01-01T09:00:00";
    return r;
}

// The list with the record added (when it is not there yet); nullopt when the text is no list
// (caught half-written: read again). Written into the text as a person would, before the
// closing bracket, without reading the rest: an edit in place is quick, as an editor's save
// is, so that a pet writing all the time does not keep coming between its read and its write.
std::optional<std::string> with_record(const std::string& bytes, const std::string& text, bool with_id) {
    const std::string blanks = " \t\r\n";
    const std::size_t first = bytes.find_first_not_of(blanks);
    const std::size_t last = bytes.find_last_not_of(blanks);
    if (bytes.empty())
        return "[\n" + new_record(text, with_id).dump(2, ' ', false) + "\n]";
    if (first == std::string::npos || bytes[first] != '[' || bytes[last] != ']')
        return std::nullopt;
    if (bytes.find(Json(text).dump()) != std::string::npos)
        return bytes; // there already (written, then taken in by another writer)
    const bool empty = bytes.find_first_not_of(blanks, first + 1) == last;
    return bytes.substr(0, last) + (empty ? "\n" : ",\n") + new_record(text, with_id).dump(2, ' ', false) +
           "\n]";
}

#ifndef _WIN32
// The writers of the tests give every record a text of its own: a record is known by it,
// whatever id a store gave one written without.
std::string key_of(const Json& r) {
    return r.is_object() ? r.value("text", "") : "";
}

// Every record of `more` that `list` lacks is added to it: this editor never deletes, so
// whatever another writer's file held, and this one's own writes, all stay.
void take_in(Json& list, const Json& more) {
    if (!more.is_array())
        return;
    for (const Json& r : more) {
        const std::string key = key_of(r);
        bool there = false;
        for (const Json& mine : list)
            there = there || key_of(mine) == key;
        if (!there)
            list.push_back(r);
    }
}

Json parsed_list(const std::string& bytes) {
    Json list = Json::parse(bytes, nullptr, false);
    return list.is_array() ? list : Json();
}

std::string random_name() {
    static std::mt19937 gen(std::random_device{}());
    return std::to_string(gen());
}

// Puts the new file in place and hands back what came out of the place (nullopt: nothing
// was there), in one step.
std::optional<std::string> swap_in(const fs::path& tmp, const fs::path& path) {
    const Deadline deadline;
    for (;;) {
        deadline.check();
        if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
            auto bytes = read_all(tmp);
            fs::remove(tmp);
            return bytes.value_or("");
        }
        if (errno != ENOENT)
            throw std::runtime_error("renameat2");
        if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            return std::nullopt;
        if (errno != EEXIST)
            throw std::runtime_error("renameat2");
    }
}

// A careful editor that saves by renaming a new file over the old one, without the lock:
// the swap hands back the file it replaced, and when that was not the one it had read
// (another writer came between), it writes again with that file's records taken in. Its own
// file went in meanwhile, without the other's newest records, and a writer reading then
// takes that for deletions: so everything this editor has seen is taken in again.
void edit_by_rename(const fs::path& path, const std::string& text, bool with_id) {
    std::optional<std::string> expected = read_all(path);
    Json seen = parsed_list(expected.value_or("[]"));
    while (seen.is_null()) { // half-written: read again
        expected = read_all(path);
        seen = parsed_list(expected.value_or("[]"));
    }
    take_in(seen, Json::array({new_record(text, with_id)}));
    const Deadline deadline;
    for (;;) {
        deadline.check();
        const std::string next = seen.dump(2, ' ', false);
        fs::path tmp = path;
        tmp += ".edit-" + random_name();
        std::ofstream(tmp, std::ios::binary) << next;
        const auto replaced = swap_in(tmp, path);
        if (replaced == expected)
            return;
        take_in(seen, parsed_list(replaced.value_or("[]")));
        expected = next;
        // As the store does, a moment for the other writer, so that the two do not keep meeting.
        static std::mt19937 gen(std::random_device{}());
        std::this_thread::sleep_for(std::chrono::microseconds(gen() % 3000));
    }
}

#endif

#ifdef _WIN32
struct FileId {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FileId&) const = default;
};
std::optional<FileId> id_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}
std::optional<FileId> id_of(const fs::path& path) {
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    auto id = id_of(h);
    CloseHandle(h);
    return id;
}

// As an editor that writes the file in place; tried again when the file it wrote had been
// replaced meanwhile (its write went to the replaced file).
void edit_in_place(const fs::path& path, const std::string& text, bool with_id) {
    const Deadline deadline;
    for (;;) {
        deadline.check();
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        std::string bytes;
        char chunk[65536];
        DWORD n = 0;
        while (ReadFile(h, chunk, sizeof chunk, &n, nullptr) && n > 0)
            bytes.append(chunk, n);
        auto next = with_record(bytes.empty() ? "[]" : bytes, text, with_id);
        const auto mine = id_of(h);
        if (!next || !mine || id_of(path) != mine) {
            CloseHandle(h);
            continue;
        }
        SetFilePointer(h, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(h);
        DWORD written = 0;
        WriteFile(h, next->data(), static_cast<DWORD>(next->size()), &written, nullptr);
        CloseHandle(h);
        if (id_of(path) == mine)
            return;
    }
}
#else
void edit_in_place(const fs::path& path, const std::string& text, bool with_id) {
    const Deadline deadline;
    for (;;) {
        deadline.check();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0)
            throw std::runtime_error("open");
        std::string bytes;
        char chunk[65536];
        ssize_t n = 0;
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, static_cast<std::size_t>(n));
        auto next = with_record(bytes.empty() ? "[]" : bytes, text, with_id);
        struct stat mine {
        }, there{};
        if (!next || ::fstat(fd, &mine) != 0 || ::stat(path.c_str(), &there) != 0 ||
            mine.st_ino != there.st_ino) {
            ::close(fd);
            continue;
        }
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, next->data(), next->size(), 0) != ssize_t(next->size()))
            throw std::runtime_error("write");
        ::close(fd);
        if (::stat(path.c_str(), &there) == 0 && there.st_ino == mine.st_ino)
            return;
    }
}
#endif

// A path from UTF-8 text.
fs::path path_of(const std::string& text) {
#ifdef _WIN32
    return fs::path(wide(text));
#else
    return fs::path(text);
#endif
}

int run(const std::vector<std::string>& argv) {
    const std::size_t argc = argv.size();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lock" && argc == 4) {
        FileLock lock(path_of(argv[2]), std::chrono::seconds(30));
        std::ofstream(path_of(argv[3])) << "locked\n";
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (argc != 6 && !(mode == "edit" && argc == 7))
        return 2;
    const fs::path file = path_of(argv[2]);
    const fs::path acks = path_of(argv[3]);
    const std::string tag = argv[4];
    const int count = std::stoi(argv[5]);
    if (mode == "add") {
        for (int i = 0; i < count; ++i) {
            ReminderStore store(file, system_now());
            store.set_lock_wait(std::chrono::seconds(30));
            store.update(system_now(), [&] { store.add(Reminder(text_of(tag, i), DUE, system_now())); });
            acknowledge(acks, text_of(tag, i));
        }
        return 0;
    }
    if (mode == "live") {
        ReminderStore store(file, system_now());
        store.set_lock_wait(std::chrono::seconds(30));
        for (int i = 0; i < count; ++i) {
            store.add(Reminder(text_of(tag, i), DUE, system_now()));
            acknowledge(acks, text_of(tag, i));
        }
        return 0;
    }
    if (mode == "edit") {
        std::mt19937 gen(std::random_device{}());
        std::uniform_int_distribution<int> pause(0, argc == 7 ? std::stoi(argv[6]) : 0);
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(gen)));
            const bool with_id = i % 3 != 2;
#ifdef _WIN32
            edit_in_place(file, text_of(tag, i), with_id);
#else
            if (i % 2 == 0)
                edit_by_rename(file, text_of(tag, i), with_id);
            else
                edit_in_place(file, text_of(tag, i), with_id);
#endif
            acknowledge(acks, text_of(tag, i));
        }
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // The arguments as UTF-8 (on Windows from the UTF-16 command line: paths with any letters).
    std::vector<std::string> args;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; i < count; ++i)
        args.push_back(wobblet::utf8(wide_args[i]));
    LocalFree(wide_args);
#else
    args.assign(argv, argv + argc);
#endif
    try {
        return run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store_writer: %s\n", e.what());
        return 1;
    }
}
