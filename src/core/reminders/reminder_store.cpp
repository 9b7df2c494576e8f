#include "core/reminders/reminder_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "core/base/crypto.h"
#include "core/base/text.h"

namespace wobblet {

namespace {

// The whole file as bytes, or nullopt when it is missing, not a regular file or unreadable.
std::optional<std::string> read_bytes(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    return read_all(path);
}

// CR LF and lone CR become LF.
std::string normalise_line_ends(std::string text) {
    std::size_t cr = text.find('\r');
    if (cr == std::string::npos)
        return text;
    std::size_t out = cr;
    for (std::size_t i = cr; i < text.size(); ++i) {
        if (text[i] == '\r') {
            text[out++] = '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            text[out++] = text[i];
        }
    }
    text.resize(out);
    return text;
}

// The file's text as the digest sees it: nullopt when unreadable or not UTF-8.
std::optional<std::string> read_text(const fs::path& path) {
    auto bytes = read_bytes(path);
    if (!bytes || !valid_utf8(*bytes))
        return std::nullopt;
    return normalise_line_ends(std::move(*bytes));
}

// SHA-1 of the text's bytes, 40 lowercase hex digits.
std::string digest(std::string_view text) {
    return sha1_hex(text);
}

// The top-level array of a reminders file, or nullopt when the text is not one. A
// leading byte-order mark is refused (the parser would skip it silently).
std::optional<Json> parse_list(const std::string& text) {
    if (text.starts_with("\xEF\xBB\xBF") || !json_nesting_within_limit(text))
        return std::nullopt;
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_array())
        return std::nullopt;
    return doc;
}

} // namespace

ReminderStore::ReminderStore(fs::path path, LocalDateTime now) : path_(std::move(path)) {
    load(now);
}

bool ReminderStore::load(LocalDateTime now) {
    auto bytes = read_bytes(path_);
    if (!bytes) {
        items.clear();
        hash_ = digest("[]");
        return true;
    }
    if (!valid_utf8(*bytes))
        return false;
    std::string text = normalise_line_ends(std::move(*bytes));
    auto doc = parse_list(text);
    if (!doc)
        return false;
    std::vector<Reminder> loaded;
    loaded.reserve(doc->size());
    bool skipped = false;
    for (const Json& element : *doc) {
        auto r = element.is_object() ? Reminder::from_dict(element, now) : std::nullopt;
        if (r)
            loaded.push_back(std::move(*r));
        else
            skipped = true;
    }
    items = std::move(loaded);
    hash_ = digest(text);
    // Elements it could not read would vanish at the next save: that save keeps the file.
    skipped_ = skipped;
    unsaved_ = false; // what was not written gives way to the file the user changed
    return true;
}

void ReminderStore::save() {
    // Any text on disk the store has not read or written itself (a file unreadable at
    // start, a hand edit not yet reloaded) is the user's: keep it before replacing it.
    try {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(path_, ec))) {
            auto text = read_text(path_);
            bool seen = text && digest(*text) == hash_;
            if (!seen || skipped_) {
                const char* kind = text && parse_list(*text) && !seen ? "unseen" : "unreadable";
                if (!keep_copy_aside(path_, kind))
                    throw std::runtime_error("cannot keep a copy of " + path_text(path_) +
                                             " before replacing it");
            }
        }
        Json list = Json::array();
        for (const Reminder& r : items)
            list.push_back(r.to_dict());
        std::string text = json_text(list);
        write_text_atomic(path_, text);
        hash_ = digest(normalise_line_ends(std::move(text)));
        unsaved_ = false;
        skipped_ = false;
    } catch (...) {
        unsaved_ = true;
        throw;
    }
}

bool ReminderStore::changed_on_disk() const {
    auto text = read_text(path_);
    return text && digest(*text) != hash_;
}

Reminder* ReminderStore::get(std::string_view id) {
    auto it = std::find_if(items.begin(), items.end(), [&](const Reminder& r) { return r.id == id; });
    return it == items.end() ? nullptr : &*it;
}

const Reminder* ReminderStore::get(std::string_view id) const {
    return const_cast<ReminderStore*>(this)->get(id);
}

namespace {

template <typename Keep> std::vector<Reminder> sorted_copies(const std::vector<Reminder>& items, Keep keep) {
    std::vector<const Reminder*> chosen;
    for (const Reminder& r : items)
        if (keep(r))
            chosen.push_back(&r);
    std::stable_sort(chosen.begin(), chosen.end(), [](const Reminder* a, const Reminder* b) {
        return a->effective_due() < b->effective_due();
    });
    std::vector<Reminder> out;
    out.reserve(chosen.size());
    for (const Reminder* r : chosen)
        out.push_back(*r);
    return out;
}

} // namespace

std::vector<Reminder> ReminderStore::pending() const {
    return sorted_copies(items, [](const Reminder& r) { return !r.is_done(); });
}

std::vector<Reminder> ReminderStore::due_now(LocalDateTime now) const {
    return sorted_copies(items, [now](const Reminder& r) { return r.is_due(now); });
}

Reminder& ReminderStore::add(Reminder reminder) {
    items.push_back(std::move(reminder));
    save();
    return items.back();
}

void ReminderStore::remove(std::string_view id) {
    std::erase_if(items, [&](const Reminder& r) { return r.id == id; });
    save();
}

void ReminderStore::check_owned(const Reminder& reminder) const {
    const Reminder* p = &reminder;
    std::less<const Reminder*> before;
    if (items.empty() || before(p, items.data()) || !before(p, items.data() + items.size()))
        throw std::invalid_argument("the reminder is not held by this store");
}

void ReminderStore::snooze(Reminder& reminder, int minutes, LocalDateTime now) {
    check_owned(reminder);
    reminder.snooze_until = now + std::chrono::minutes{minutes};
    save();
}

void ReminderStore::complete(Reminder& reminder, LocalDateTime now) {
    check_owned(reminder);
    reminder.snooze_until.reset();
    if (auto next = reminder.next_occurrence(now))
        reminder.due = *next;
    else
        reminder.done_at = now;
    save();
}

} // namespace wobblet
