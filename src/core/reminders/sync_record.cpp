/*
 * Turns the CalDAV bookkeeping into JSON and back and keeps it on disk. Loading runs from the file
 * through from_json, which bounds or drops bad values and ends by building the two lookup maps;
 * saving runs through to_json and an atomic write. The maps hold positions in tasks, so code that
 * adds, removes or reorders tasks has to call index() again before it looks anything up.
 */
#include "core/reminders/sync_record.h"

#include <algorithm>
#include <array>

namespace wobblet {

namespace {

// The keys to_json writes itself; unknown_members gets this list to tell them from the foreign
// ones kept in extra. A key written but not listed here would land in extra on load, and the last
// loop of to_json would then put its old value over the new one.
constexpr std::array<const char*, 9> KNOWN = {"server",
                                              "user",
                                              "collection",
                                              "collection_name",
                                              "sync_token",
                                              "interval_minutes",
                                              "pinned_certificate",
                                              "last_sync",
                                              "tasks"};

std::string text_at(const Json& obj, const char* key) {
    std::string out;
    read_field(obj, key, out);
    return out;
}

} // namespace

void SyncRecord::index() {
    by_id.clear();
    by_href.clear();
    by_id.reserve(tasks.size());
    by_href.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        // A task the pet leaves alone has an empty id and can be found by href alone. Of two tasks
        // with the same key, try_emplace keeps the first.
        if (!tasks[i].id.empty())
            by_id.try_emplace(tasks[i].id, i);
        by_href.try_emplace(tasks[i].href, i);
    }
}

SyncRecord SyncRecord::from_json(const Json& value, LocalDateTime now) {
    SyncRecord r;
    if (!value.is_object())
        return r;
    r.server = text_at(value, "server");
    r.user = text_at(value, "user");
    r.collection = text_at(value, "collection");
    r.collection_name = text_at(value, "collection_name");
    r.sync_token = text_at(value, "sync_token");
    read_field(value, "interval_minutes", r.interval_minutes);
    // A file saying 0 gives 1 minute, and one saying 5000 gives 1440, a day.
    r.interval_minutes = std::clamp(r.interval_minutes, 1, MAX_SYNC_MINUTES);
    r.pinned_certificate = text_at(value, "pinned_certificate");
    if (auto it = value.find("last_sync"); it != value.end())
        r.last_sync = parse_iso_json(*it);
    if (auto it = value.find("tasks"); it != value.end() && it->is_array()) {
        r.tasks.reserve(it->size());
        for (const Json& t : *it) {
            if (!t.is_object())
                continue;
            SyncedTask task;
            task.href = text_at(t, "href");
            if (task.href.empty())
                continue;
            task.id = text_at(t, "id");
            task.etag = text_at(t, "etag");
            if (auto base = t.find("base"); base != t.end() && !task.id.empty())
                task.base = Reminder::from_dict(*base, now);
            // Id and base come together or not at all: an id without a usable base is cleared, and
            // a base takes the task's id whatever its own dictionary said.
            if (task.base)
                task.base->id = task.id;
            else
                task.id.clear();
            r.tasks.push_back(std::move(task));
        }
    }
    r.extra = unknown_members(value, KNOWN);
    r.index();
    return r;
}

Json SyncRecord::to_json() const {
    Json j = Json::object();
    j["server"] = server;
    j["user"] = user;
    j["collection"] = collection;
    j["collection_name"] = collection_name;
    j["sync_token"] = sync_token;
    j["interval_minutes"] = interval_minutes;
    j["pinned_certificate"] = pinned_certificate;
    j["last_sync"] = iso_or_null(last_sync);
    Json list = Json::array();
    for (const SyncedTask& t : tasks) {
        Json e = Json::object();
        e["id"] = t.id;
        e["href"] = t.href;
        e["etag"] = t.etag;
        e["base"] = t.base ? t.base->to_dict() : Json(nullptr);
        list.push_back(std::move(e));
    }
    j["tasks"] = std::move(list);
    for (const auto& [key, v] : extra.items())
        j[key] = v;
    return j;
}

SyncRecord with_account(const std::optional<SyncRecord>& old, const std::string& server,
                        const std::string& user, const std::string& collection,
                        const std::string& collection_name) {
    SyncRecord r;
    // The server address is not compared: the same user and list under a new address keep the old
    // record, last sync and unknown keys included.
    if (old && old->user == user && old->collection == collection)
        r = *old;
    r.server = server;
    r.user = user;
    r.collection = collection;
    r.collection_name = collection_name;
    return r;
}

std::string normalised_fingerprint(std::string_view text) {
    std::string hex;
    for (char c : text) {
        if (c == ':' || c == ' ' || c == '\t')
            continue;
        if (c >= 'A' && c <= 'F')
            c = char(c - 'A' + 'a');
        // One foreign character rejects the whole text, so "SHA256:AB" fails at its S instead of
        // yielding a few stray digits.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return {};
        hex += c;
    }
    return hex.size() == 64 ? hex : std::string();
}

fs::path caldav_path() {
    return data_dir() / "caldav.json";
}

std::optional<SyncRecord> load_sync_record(const fs::path& path, LocalDateTime now) {
    JsonRead read = read_json_file(path);
    if (read.status == ReadStatus::Missing)
        return std::nullopt;
    // Broken JSON and valid JSON that is no object are treated alike. When the copy cannot be
    // made, writes to this path are held back, since the next save would replace the one copy
    // there is.
    if (read.status == ReadStatus::Unreadable || !read.value.is_object()) {
        // The user's file: a copy stays before anything replaces it.
        if (!keep_unreadable_copy(path))
            hold_back_writes(path);
        return std::nullopt;
    }
    return SyncRecord::from_json(read.value, now);
}

void save_sync_record(const fs::path& path, const SyncRecord& record) {
    write_json_atomic(path, record.to_json());
}

} // namespace wobblet
