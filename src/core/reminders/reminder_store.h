#pragma once
// All reminders, backed by reminders.json. The file may be edited by hand while the
// program runs, and other processes (a command line, the sync) write it too: every writer
// holds the lock beside it while it changes it, and a save never replaces a file it has not
// read, but merges it (merge_reminders) and writes again. A digest of the text tells outside
// edits from the program's own writes, and the file's stamp tells, without reading it, when
// there is nothing to compare.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/time.h"
#include "core/files/data_folder.h"
#include "core/files/file_lock.h"
#include "core/files/file_stamp.h"
#include "core/reminders/reminders.h"

namespace wobblet {

class ReminderStore {
public:
    // Loads the file once; a corrupt file leaves the store empty (its result is not reported).
    explicit ReminderStore(fs::path path = reminders_path(), LocalDateTime now = system_now());
    // Reads nothing yet: for a caller that calls load() itself and wants its result.
    struct NotLoaded {};
    ReminderStore(fs::path path, NotLoaded);

    ReminderStore(const ReminderStore&) = delete;
    ReminderStore& operator=(const ReminderStore&) = delete;

    const fs::path& path() const { return path_; }
    // "<file>.lock" beside the file: the lock of every writer. It holds no data.
    fs::path lock_path() const;

    // Every reminder, done ones included, in file order. Code that edits a record in
    // place calls save() afterwards: that save is when the change counts (revision, the
    // listeners, the index and the counts below).
    std::vector<Reminder> items;

    // Reads the file into items. A missing or unreadable file is an empty list and true.
    // A file that is not UTF-8, not JSON (empty, blanks, a leading byte-order mark) or
    // not an array gives false and changes nothing. Elements that are not objects and
    // invalid records are skipped. A record without an id gets one made from its content,
    // the same at every reading. `now` fills missing creation times. Changes in items that
    // were not written yet are merged with the file's (they stay unsaved()). Never writes.
    bool load(LocalDateTime now);

    // Writes items, under the lock, over the file as the store last read or wrote it. A
    // file changed since (a hand edit, another process) is read and merged into items
    // first; one changed during the write itself is caught by the replace and merged in a
    // write more. A file that is not a reminder list is kept beside it first
    // ("unreadable-…"), and so is a list whose elements the save would drop; when no copy
    // can be made nothing is written. Throws on failure (the file on disk stays whole; items
    // keep the change and unsaved() is true); LockBusy when another writer held the lock
    // all the wait.
    void save();

    // Whether items hold changes that the last save could not write. A successful save, or
    // a load that finds them in the file already, clears it.
    bool unsaved() const { return unsaved_; }

    // Whether the file's text differs from what the store last read or wrote. A file
    // that is missing, cannot be read or is not UTF-8 never counts as changed; line
    // ends (CR LF, LF, CR) do not count.
    bool changed_on_disk() const;

    // Holds the file's lock while it lives; saves meanwhile take no lock of their own. A
    // load-change-save holds one around all three, so that no other writer comes between.
    class Hold {
    public:
        Hold(Hold&& other) noexcept : store_(other.store_) { other.store_ = nullptr; }
        Hold& operator=(Hold&&) = delete;
        ~Hold();

    private:
        friend class ReminderStore;
        explicit Hold(ReminderStore& store) : store_(&store) {}
        ReminderStore* store_;
    };
    // Waits for the lock as a save does; throws as a save does.
    [[nodiscard]] Hold hold();

    // The load-change-save of a writer: under the lock, the file's latest into items, then
    // `change` (which edits items, or calls the operations below), then a save of what
    // changed. Returns what load returned.
    bool update(LocalDateTime now, const std::function<void()>& change);

    // How long a save or hold waits for another writer's lock (default DEFAULT_LOCK_WAIT).
    static constexpr std::chrono::milliseconds DEFAULT_LOCK_WAIT{1000};
    void set_lock_wait(std::chrono::milliseconds wait) { lock_wait_ = wait; }

    // For tests of writers racing the store: called just before each replace of the file.
    void set_before_replace(std::function<void()> hook) { before_replace_ = std::move(hook); }

    // Whether the file may differ from what the store last read, wrote or found unchanged:
    // its size, times or identity differ from what they were then, or cannot be told. Reads
    // nothing, so it is cheap enough for every change in the data folder; when it is true,
    // changed_on_disk() tells.
    bool maybe_changed_on_disk() const;

    // The first record with this id, or nullptr. Valid until items change. Looked up in an
    // index by id, made again after each change.
    Reminder* get(std::string_view id);
    const Reminder* get(std::string_view id) const;

    // Copies, ordered by effective_due, earliest first; ties keep file order. Each is a
    // pass over every record.
    std::vector<Reminder> pending() const;                  // not done
    std::vector<Reminder> due_now(LocalDateTime now) const; // is_due(now)

    // Kept from the last change, so that asking visits no record: the number of pending
    // reminders, and the pending reminder whose effective_due comes first (the first in
    // file order among equals), which is the first of due_now whenever anything is due;
    // nullptr when nothing is pending. The pointer is valid until items change.
    std::size_t pending_count() const;
    const Reminder* next_due() const;

    // Every record's position in items, ordered by effective_due (earliest first, ties in
    // file order): the panel's order. Made when first asked after a change; valid until
    // items change.
    const std::vector<std::size_t>& due_order() const;

    // Counts the changes: every load that succeeds and every save, written or not.
    std::uint64_t revision() const { return revision_; }

    // Called after every change that revision() counts, with the store already showing it.
    // A listener must not change the store; what it throws is dropped. Returns the id that
    // unlisten takes.
    using ListenerId = std::uint64_t;
    ListenerId listen(std::function<void()> listener);
    void unlisten(ListenerId id);

    // What the store has done so far: records looked at by passes over the list, reads of
    // the file, and loads. For tests of what the pet's ticks cost, and for a sync to tell
    // that the list it was changing was replaced under it.
    struct Counters {
        std::uint64_t records_visited = 0;
        std::uint64_t file_reads = 0;
        // Loads that replaced items (a missing file included), and saves that merged another
        // writer's file into them.
        std::uint64_t loads = 0;
    };
    const Counters& counters() const { return counters_; }

    // Appends and saves; returns the stored record (valid until items change).
    Reminder& add(Reminder reminder);
    // Removes every record with this id and saves (also when none matched).
    void remove(std::string_view id);
    // `reminder` must be an element of items (std::invalid_argument otherwise).
    void snooze(Reminder& reminder, int minutes, LocalDateTime now);
    // Clears the snooze; a repeating reminder moves to its next occurrence after now,
    // anything else becomes done at now. Saves.
    void complete(Reminder& reminder, LocalDateTime now);

private:
    void check_owned(const Reminder& reminder) const;
    // Whether items differ from the file as last read or written.
    bool changed_here() const;
    // A list read from the file becomes the known file, with what items held beyond it.
    void take_in(std::vector<Reminder> theirs, std::string hash, bool skipped);
    void save_locked();
    // Merges into items what a file that came out of the replace holds (read_base: what its
    // writer is taken to have started from), deletions aside; what cannot be merged is kept
    // beside.
    void take_in_replaced(const CheckedReplace& put, const std::vector<Reminder>& read_base);
    // After every change: a new revision (the counts and the index follow when next asked),
    // then the listeners.
    void note_change();
    // The index and the counts, made again when items no longer are what they were made from.
    void check_summary() const;
    void check_index() const;

    fs::path path_;
    std::string hash_; // digest of the text last read or written; empty before either
    // The records of that text: the base of every merge.
    std::vector<Reminder> base_;
    bool unsaved_ = false;
    bool skipped_ = false;    // the text last read held elements that are not valid records
    bool file_known_ = false; // a file was there at the last read or write
    LocalDateTime now_{};     // the latest time given: fills creation times missing in a merge
    std::optional<FileLock> lock_;
    int holds_ = 0;
    std::chrono::milliseconds lock_wait_ = DEFAULT_LOCK_WAIT;
    std::function<void()> before_replace_;
    // The file as it was when its text was last read, written or found equal to hash_'s;
    // nullopt when that could not be told.
    mutable std::optional<FileStamp> stamp_;

    std::uint64_t revision_ = 0;
    std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
    ListenerId next_listener_ = 1;

    // What items were when the counts and the index were made: a list that has grown, shrunk
    // or moved since is looked at again.
    struct Shape {
        std::uint64_t revision = ~std::uint64_t{0};
        std::size_t size = 0;
        const Reminder* data = nullptr;
        bool operator==(const Shape&) const = default;
    };
    Shape shape() const { return {revision_, items.size(), items.data()}; }
    mutable Shape summary_shape_;
    mutable std::size_t pending_count_ = 0;
    mutable std::size_t next_due_ = 0; // a position in items; items.size() when none
    mutable Shape order_shape_;
    mutable std::vector<std::size_t> order_;
    mutable Shape index_shape_;
    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
    };
    mutable std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>>
        index_; // id -> first position
    mutable Counters counters_;
};

} // namespace wobblet
