#pragma once
// All reminders, backed by reminders.json. The file may be edited by hand while the
// program runs; a digest of its text tells outside edits from the program's own writes.

#include <string>
#include <vector>

#include "core/base/time.h"
#include "core/files/data_folder.h"
#include "core/reminders/reminders.h"

namespace wobblet {

class ReminderStore {
public:
    // Loads the file once; a corrupt file leaves the store empty (its result is not reported).
    explicit ReminderStore(fs::path path = reminders_path(), LocalDateTime now = system_now());

    ReminderStore(const ReminderStore&) = delete;
    ReminderStore& operator=(const ReminderStore&) = delete;

    const fs::path& path() const { return path_; }

    // Every reminder, done ones included, in file order. Code that edits a record in
    // place calls save() afterwards.
    std::vector<Reminder> items;

    // Reads the file into items. A missing or unreadable file is an empty list and true.
    // A file that is not UTF-8, not JSON (empty, blanks, a leading byte-order mark) or
    // not an array gives false and changes nothing. Elements that are not objects and
    // invalid records are skipped. `now` fills missing creation times. Never writes.
    bool load(LocalDateTime now);

    // Writes items atomically and records the digest of what was written. If the file
    // on disk is not the text the store last read or wrote, a copy of it is kept beside
    // it first ("unreadable-…" when it is not a reminder list, "unseen-…" when it is one
    // the store never loaded), and so is a file whose load skipped elements that the save
    // would drop; when no copy can be made nothing is written. Throws on
    // failure (the file on disk stays whole; items keep the change and unsaved() is true).
    void save();

    // Whether items hold changes that the last save could not write. A successful save or
    // load clears it.
    bool unsaved() const { return unsaved_; }

    // Whether the file's text differs from what the store last read or wrote. A file
    // that is missing, cannot be read or is not UTF-8 never counts as changed; line
    // ends (CR LF, LF, CR) do not count.
    bool changed_on_disk() const;

    // The first record with this id, or nullptr. Valid until items change.
    Reminder* get(std::string_view id);
    const Reminder* get(std::string_view id) const;

    // Copies, ordered by effective_due, earliest first; ties keep file order.
    std::vector<Reminder> pending() const;                  // not done
    std::vector<Reminder> due_now(LocalDateTime now) const; // is_due(now)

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

    fs::path path_;
    std::string hash_; // digest of the text last read or written; empty before either
    bool unsaved_ = false;
    bool skipped_ = false; // the text last read held elements that are not valid records
};

} // namespace wobblet
