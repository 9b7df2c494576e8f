#pragma once
// One three-way merge of reminders, by id and field by field, for every place where two
// writers meet: the pet and a hand edit of reminders.json, two processes, the pet and a
// calendar server. `base` is the form both sides last agreed on, `ours` what this side holds
// now, `theirs` what the other side (the file on disk, the server) holds now.

#include <optional>
#include <string>
#include <vector>

#include "core/reminders/reminders.h"

namespace wobblet {

struct RecordMerge {
    std::optional<Reminder> result; // absent: the reminder is gone
    bool restored = false;          // deleted on one side but changed on the other: kept
    bool conflict = false;          // a field changed on both sides to different values: theirs taken
};

// A field changed on one side only takes that side's value; changed on both, theirs. A
// reminder completed on either side is completed. Absent base: new on both sides; absent
// ours or theirs: deleted there.
RecordMerge merge_reminder(const std::optional<Reminder>& base, const std::optional<Reminder>& ours,
                           const std::optional<Reminder>& theirs);

struct ListMerge {
    std::vector<Reminder> items;        // theirs' order, then what only ours holds, in ours' order
    std::vector<std::string> restored;  // ids kept because one side changed what the other deleted
    std::vector<std::string> conflicts; // ids with a field both sides changed differently
};

// merge_reminder for every id of the three lists. A list holding one id twice has its first
// record merged; later records with that id in theirs are kept as they are.
ListMerge merge_reminders(const std::vector<Reminder>& base, const std::vector<Reminder>& ours,
                          const std::vector<Reminder>& theirs);

// Whether two records hold the same values in every field, id included.
bool same_record(const Reminder& a, const Reminder& b);

} // namespace wobblet
