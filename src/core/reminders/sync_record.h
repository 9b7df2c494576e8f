#pragma once
// caldav.json: the CalDAV account the reminders are kept in step with, and the sync's
// bookkeeping: the server's change token, and for every task the pet has agreed on with the
// server its address, its version (ETag) and the form both sides last agreed on (the base of
// the three-way merge). The password is never here: the system's credential store keeps it.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/time.h"
#include "core/files/config.h"
#include "core/reminders/reminders.h"

namespace wobblet {

inline constexpr int DEFAULT_SYNC_MINUTES = 5;
inline constexpr int MAX_SYNC_MINUTES = 24 * 60;

struct SyncedTask {
    std::string id;   // the reminder's id; empty for a task the pet leaves alone (no time)
    std::string href; // its path on the server
    std::string etag;
    std::optional<Reminder> base; // absent for a task the pet leaves alone
};

struct SyncRecord {
    std::string server; // the address the user gave
    std::string user;
    std::string collection;      // the task list's URL; empty until one is chosen
    std::string collection_name; // its display name
    std::string sync_token;
    int interval_minutes = DEFAULT_SYNC_MINUTES;
    // SHA-256 of a certificate the user chose to trust (lowercase hex); empty: the system's.
    std::string pinned_certificate;
    std::optional<LocalDateTime> last_sync; // the last sync that went through
    std::vector<SyncedTask> tasks;
    Json extra = Json::object(); // unknown keys, in file order

    bool configured() const { return !server.empty() && !user.empty() && !collection.empty(); }

    // By reminder id and by href, over tasks; rebuilt by index().
    std::unordered_map<std::string, std::size_t> by_id, by_href;
    void index();

    // Unknown or ill-typed keys keep their defaults; a task without href is dropped.
    static SyncRecord from_json(const Json& value, LocalDateTime now);
    Json to_json() const;
};

// The account the user chose. The same user and task list as before keep what was agreed
// with it (the tasks, the change token, the interval, the trusted certificate); anything else
// starts afresh, since nothing is agreed with another list yet.
SyncRecord with_account(const std::optional<SyncRecord>& old, const std::string& server,
                        const std::string& user, const std::string& collection,
                        const std::string& collection_name);

// A SHA-256 fingerprint as caldav.json keeps it (64 lowercase hex digits) from the forms people
// copy ("AB:CD:…", blanks or colons between the digits); empty when the text is no fingerprint.
std::string normalised_fingerprint(std::string_view text);

// caldav.json in the data folder.
fs::path caldav_path();

// The record in the file; absent when there is none. A file that cannot be read is kept
// aside and reads as absent.
std::optional<SyncRecord> load_sync_record(const fs::path& path, LocalDateTime now);
// Written atomically; throws on failure (the file on disk stays whole).
void save_sync_record(const fs::path& path, const SyncRecord& record);

} // namespace wobblet
