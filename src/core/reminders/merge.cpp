/*
 * Merges two changed copies of a reminder list against the form they last shared. The list merge
 * indexes base and ours by id, walks theirs and then what only ours holds, and passes each id to
 * the record merge, which decides between keeping, dropping and merging field by field. Flags
 * raised for a record end up as ids in the list result. Inputs are only read, and the indexes
 * point into them.
 */
#include "core/reminders/merge.h"

#include <unordered_map>
#include <unordered_set>

namespace wobblet {

namespace {

// One field of the three: one side's change is taken, both sides' changes give theirs.
template <class T> T pick(const T* base, const T& ours, const T& theirs, bool& conflict) {
    // Comes first so that the same change made on both sides is no conflict, even without a base.
    if (ours == theirs)
        return theirs;
    if (base && ours == *base)
        return theirs;
    if (base && theirs == *base)
        return ours;
    // Reached when both sides moved away from base (base 1, ours 2, theirs 3 gives 3), or when
    // they differ and there is no base.
    conflict = true;
    return theirs;
}

// Only ever raises `conflict`, so one flag can gather the outcome of several fields.
template <class Field>
void merge_field(Field Reminder::*field, const Reminder* base, const Reminder& ours, const Reminder& theirs,
                 Reminder& out, bool& conflict) {
    out.*field = pick(base ? &(base->*field) : nullptr, ours.*field, theirs.*field, conflict);
}

Reminder merge_fields(const Reminder* base, const Reminder& ours, const Reminder& theirs, bool& conflict) {
    // The id comes from theirs, as does any field not merged below; a new field needs a line here
    // and in same_record().
    Reminder out = theirs;
    merge_field(&Reminder::text, base, ours, theirs, out, conflict);
    merge_field(&Reminder::due, base, ours, theirs, out, conflict);
    merge_field(&Reminder::repeat, base, ours, theirs, out, conflict);
    merge_field(&Reminder::snooze_until, base, ours, theirs, out, conflict);
    merge_field(&Reminder::created_at, base, ours, theirs, out, conflict);
    merge_field(&Reminder::priority, base, ours, theirs, out, conflict);
    // Completion wins: whichever side finished it, it stays finished.
    bool done_conflict = false;
    // Has its own flag, so differing completion times are not reported as a conflict. Reopening on
    // one side alone still passes: base and ours done, theirs empty gives empty.
    out.done_at = pick(base ? &base->done_at : nullptr, ours.done_at, theirs.done_at, done_conflict);
    if (done_conflict && !out.done_at)
        out.done_at = ours.done_at;
    return out;
}

// Keys and pointers refer into `list`, which must outlive the index unchanged. For a repeated id
// try_emplace keeps the first record.
template <class List> std::unordered_map<std::string_view, const Reminder*> first_by_id(const List& list) {
    std::unordered_map<std::string_view, const Reminder*> index;
    index.reserve(list.size());
    for (const Reminder& r : list)
        index.try_emplace(r.id, &r);
    return index;
}

std::optional<Reminder> copy_of(const Reminder* r) {
    return r ? std::optional<Reminder>(*r) : std::nullopt;
}

} // namespace

// Decides whether a deletion stands in merge_reminder(), so a field left out here would let a
// change to it be lost.
bool same_record(const Reminder& a, const Reminder& b) {
    return a.id == b.id && a.text == b.text && a.due == b.due && a.repeat == b.repeat &&
           a.snooze_until == b.snooze_until && a.done_at == b.done_at && a.created_at == b.created_at &&
           a.priority == b.priority;
}

RecordMerge merge_reminder(const std::optional<Reminder>& base, const std::optional<Reminder>& ours,
                           const std::optional<Reminder>& theirs) {
    RecordMerge m;
    if (ours && theirs) {
        m.result = merge_fields(base ? &*base : nullptr, *ours, *theirs, m.conflict);
    } else if (ours || theirs) {
        // One side lacks the record. If the kept copy still equals base, no branch below applies
        // and the empty result lets the deletion stand.
        const Reminder& kept = ours ? *ours : *theirs;
        if (!base) {
            m.result = kept; // new on one side
        } else if (!same_record(*base, kept)) {
            m.result = kept; // the other side deleted what this side changed
            m.restored = true;
        }
    }
    return m;
}

ListMerge merge_reminders(const std::vector<Reminder>& base, const std::vector<Reminder>& ours,
                          const std::vector<Reminder>& theirs) {
    const auto base_of = first_by_id(base);
    const auto ours_of = first_by_id(ours);
    auto find = [](const auto& index, std::string_view id) -> const Reminder* {
        auto it = index.find(id);
        return it == index.end() ? nullptr : it->second;
    };
    ListMerge out;
    out.items.reserve(theirs.size() + ours.size() / 8);
    auto take = [&](const std::string& id, RecordMerge m) {
        if (m.restored)
            out.restored.push_back(id);
        if (m.conflict)
            out.conflicts.push_back(id);
        if (m.result)
            out.items.push_back(std::move(*m.result));
    };
    std::unordered_set<std::string_view> theirs_ids;
    theirs_ids.reserve(theirs.size());
    for (const Reminder& t : theirs) {
        // Only the first record of an id is merged; merging a repeat too would bring in ours a
        // second time.
        if (!theirs_ids.insert(t.id).second) {
            out.items.push_back(t); // a second record with a known id: the other side's own
            continue;
        }
        take(t.id, merge_reminder(copy_of(find(base_of, t.id)), copy_of(find(ours_of, t.id)), t));
    }
    std::unordered_set<std::string_view> ours_seen;
    for (const Reminder& o : ours) {
        // Ids in theirs were merged above, and repeats within ours are dropped: ours A, B, A with
        // theirs B adds A at most once.
        if (theirs_ids.count(o.id) || !ours_seen.insert(o.id).second)
            continue;
        take(o.id, merge_reminder(copy_of(find(base_of, o.id)), o, std::nullopt));
    }
    return out;
}

} // namespace wobblet
