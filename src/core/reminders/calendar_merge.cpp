// A calendar's entries brought into the reminders, and the summary of what changed.
#include "core/reminders/calendar.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/reminders/calendar_internal.h"

namespace wobblet {

using namespace std::chrono;

using namespace calendar_detail;

namespace {

// Whether `due` is one of the due times of an entry's repeat.
bool is_occurrence(LocalDateTime due, const CalendarEntry& entry) {
    // An entry without a repeat has no occurrences here, and nothing before the anchor counts, so
    // the spans below are never negative.
    if (!entry.repeat || due < entry.anchor)
        return false;
    Reminder r;
    r.due = entry.anchor;
    r.repeat = entry.repeat;
    auto kind = r.repeat_kind();
    auto span = due - entry.anchor;
    // Anchored Monday 09:00 and every 2 days, Wednesday 09:00 gives 48 h % 48 h = 0 and matches;
    // Tuesday 09:00 leaves 24 h and does not.
    if (kind == "daily")
        return span % days(r.every()) == microseconds(0);
    if (kind == "interval")
        return span % minutes(r.every()) == microseconds(0);
    if (kind == "weekly") {
        // This local hides the chrono `days` used above, but only inside this block.
        auto days = r.listed_weekdays();
        int wd = int(weekday{date_of(due)}.iso_encoding()) - 1;
        return due - LocalDateTime(date_of(due)) == entry.anchor - LocalDateTime(date_of(entry.anchor)) &&
               std::find(days.begin(), days.end(), wd) != days.end();
    }
    // Starting one microsecond early lets the search return `due` itself when it is an occurrence.
    // The anchor is accepted without asking the rule.
    if (r.month_rule())
        return due == entry.anchor || r.next_occurrence(due - microseconds(1)) == due;
    return false;
}

// "1 omitido", "2 omitidos": Spanish plurals of the summary's words.
std::string counted(int n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

} // namespace

std::string CalendarSummary::text() const {
    std::string s = (imported == 1 ? "Importado " : "Importados ") + counted(imported, "recordatorio") +
                    " (" + counted(updated, "actualizado") + ", " + counted(skipped, "omitido") + ")";
    if (approximated > 0)
        s += "\n" + std::to_string(approximated) +
             (approximated == 1 ? " se repite de una forma que no sé seguir: solo su próxima vez"
                                : " se repiten de una forma que no sé seguir: solo su próxima vez");
    if (removed > 0)
        s += "\n" + counted(removed, "quitado") + ": su evento se canceló o ya no está";
    return s;
}

// Entries are matched to reminders by id. Removal comes last because it shifts positions, which
// would make `index` point at the wrong items.
CalendarSummary merge_calendar(std::vector<Reminder>& items, const CalendarRead& read, LocalDateTime now,
                               CalendarSource source, bool remove_missing) {
    CalendarSummary summary;
    summary.skipped = read.skipped;
    std::unordered_map<std::string, std::size_t> index;
    // With duplicate ids the first reminder keeps the slot, and later ones are never updated.
    for (std::size_t i = 0; i < items.size(); ++i)
        index.try_emplace(items[i].id, i);

    for (const CalendarEntry& entry : read.entries) {
        ++summary.imported;
        if (entry.approximated)
            ++summary.approximated;
        auto found = index.find(entry.id);
        if (found == index.end()) {
            Reminder r(entry.text, entry.due, now, entry.repeat);
            r.id = entry.id;
            // The size before push_back is the new item's position. Indexing it makes a second
            // entry with this id update the item instead of adding another.
            index.emplace(entry.id, items.size());
            items.push_back(std::move(r));
            summary.changed = true;
            continue;
        }
        // Counts every match, even one that alters nothing; `changed` alone tells whether there is
        // something to save.
        ++summary.updated;
        Reminder& r = items[found->second];
        bool keep;
        // A repeating reminder may already have moved on: with a daily entry anchored on Monday,
        // one now due Thursday at the same time keeps its date and snooze, whatever `entry.due`
        // says.
        if (entry.repeat)
            keep = r.repeat == entry.repeat && is_occurrence(r.due, entry);
        else
            keep =
                !r.is_recurring() &&
                (r.due == entry.due || (entry.previous_due && !r.is_done() && r.due == *entry.previous_due));
        // A new time or repeat makes the reminder pending again, so the old snooze and done mark
        // go.
        if (!keep) {
            r.due = entry.due;
            r.repeat = entry.repeat;
            r.snooze_until.reset();
            r.done_at.reset();
            summary.changed = true;
        }
        if (r.text != entry.text) {
            r.text = entry.text;
            summary.changed = true;
        }
    }
    // Runs after the entries, so a done mark cleared above can be set again. A reminder already
    // done keeps its original `done_at`.
    for (const std::string& id : read.completed_ids) {
        if (auto found = index.find(id); found != index.end() && !items[found->second].is_done()) {
            Reminder& r = items[found->second];
            r.done_at = now;
            r.snooze_until.reset();
            summary.changed = true;
        }
    }

    std::unordered_set<std::string> gone(read.cancelled_ids.begin(), read.cancelled_ids.end());
    std::unordered_set<std::string> present;
    // Past and completed ids count as present, or their reminders would be removed as missing.
    if (remove_missing) {
        for (const auto& e : read.entries)
            present.insert(e.id);
        present.insert(read.past_ids.begin(), read.past_ids.end());
        present.insert(read.completed_ids.begin(), read.completed_ids.end());
    }
    const std::string prefix = source_prefix(source);
    auto removed = std::remove_if(items.begin(), items.end(), [&](const Reminder& r) {
        if (gone.contains(r.id))
            return true;
        // The prefix limits this to reminders from the same source; a cancelled id is removed
        // without that check.
        return remove_missing && r.id.starts_with(prefix) && !present.contains(r.id);
    });
    // Counted before erase, which invalidates `removed`.
    summary.removed = int(items.end() - removed);
    if (summary.removed > 0) {
        items.erase(removed, items.end());
        summary.changed = true;
    }
    return summary;
}

CalendarSummary import_calendar(ReminderStore& store, std::string_view text, LocalDateTime now,
                                CalendarSource source, const CalendarLimits& limits,
                                const CalendarWork& work) {
    // Reading finishes before the merge begins, so an exception here leaves the store untouched.
    CalendarRead read = read_calendar(text, now, source, limits, work);
    CalendarSummary summary =
        merge_calendar(store.items, read, now, source, source == CalendarSource::Watched);
    if (summary.changed)
        store.save();
    return summary;
}

} // namespace wobblet
