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

ReminderStore::ReminderStore(fs::path path, NotLoaded) : path_(std::move(path)) {}

namespace {

// The stamp of a file whose text was read between the two: it describes that text only when
// the file did not change meanwhile and had settled (a write in place right after the read
// could leave the stamp as it was).
std::optional<FileStamp> steady(const std::optional<FileStamp>& before,
                                const std::optional<FileStamp>& after) {
    return before && after && *before == *after && settled(*after) ? after : std::nullopt;
}

} // namespace

bool ReminderStore::load(LocalDateTime now) {
    const auto before = file_stamp(path_);
    ++counters_.file_reads;
    auto bytes = read_bytes(path_);
    const auto stamp = steady(before, file_stamp(path_));
    if (!bytes) {
        items.clear();
        ++counters_.loads;
        hash_ = digest("[]");
        stamp_ = stamp;
        note_change();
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
    ++counters_.loads;
    hash_ = digest(text);
    stamp_ = stamp;
    // Elements it could not read would vanish at the next save: that save keeps the file.
    skipped_ = skipped;
    unsaved_ = false; // what was not written gives way to the file the user changed
    note_change();
    return true;
}

void ReminderStore::save() {
    // Any text on disk the store has not read or written itself (a file unreadable at
    // start, a hand edit not yet reloaded) is the user's: keep it before replacing it.
    try {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(path_, ec))) {
            ++counters_.file_reads;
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
        // Taken at once, so that the notice of this very write finds the file as it is now
        // and reads nothing. A writer replacing the file in between, or writing into it in
        // place within the same tick of the file system's clock, would go unnoticed until
        // the file changes again; the next save still compares the text before replacing it.
        stamp_ = file_stamp(path_);
        hash_ = digest(normalise_line_ends(std::move(text)));
        unsaved_ = false;
        skipped_ = false;
    } catch (...) {
        unsaved_ = true;
        note_change(); // the change is in items all the same
        throw;
    }
    note_change();
}

bool ReminderStore::changed_on_disk() const {
    const auto before = file_stamp(path_);
    ++counters_.file_reads;
    auto text = read_text(path_);
    const bool changed = text && digest(*text) != hash_;
    // Found as the store knows it (or unreadable, which is never a change): until the stamp
    // moves, there is nothing to read again.
    if (!changed)
        if (auto stamp = steady(before, file_stamp(path_)))
            stamp_ = stamp;
    return changed;
}

bool ReminderStore::maybe_changed_on_disk() const {
    const auto now = file_stamp(path_);
    return !now || !stamp_ || *now != *stamp_;
}

void ReminderStore::note_change() {
    ++revision_;
    // A copy: a listener may stop listening (or another start) while they are called.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        try {
            listener();
        } catch (...) {
        }
    }
}

ReminderStore::ListenerId ReminderStore::listen(std::function<void()> listener) {
    const ListenerId id = next_listener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void ReminderStore::unlisten(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void ReminderStore::check_summary() const {
    if (summary_shape_ == shape())
        return;
    pending_count_ = 0;
    next_due_ = items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Reminder& r = items[i];
        if (r.is_done())
            continue;
        ++pending_count_;
        if (next_due_ == items.size() || r.effective_due() < items[next_due_].effective_due())
            next_due_ = i;
    }
    counters_.records_visited += items.size();
    summary_shape_ = shape();
}

std::size_t ReminderStore::pending_count() const {
    check_summary();
    return pending_count_;
}

const Reminder* ReminderStore::next_due() const {
    check_summary();
    return next_due_ < items.size() ? &items[next_due_] : nullptr;
}

const std::vector<std::size_t>& ReminderStore::due_order() const {
    if (order_shape_ != shape()) {
        std::vector<std::pair<LocalDateTime, std::size_t>> keyed;
        keyed.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            keyed.emplace_back(items[i].effective_due(), i);
        std::sort(keyed.begin(), keyed.end()); // by position on equal times: file order
        order_.resize(keyed.size());
        for (std::size_t i = 0; i < keyed.size(); ++i)
            order_[i] = keyed[i].second;
        counters_.records_visited += items.size();
        order_shape_ = shape();
    }
    return order_;
}

void ReminderStore::check_index() const {
    if (index_shape_ == shape())
        return;
    index_.clear();
    index_.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        index_.try_emplace(items[i].id, i); // the first of equal ids wins
    counters_.records_visited += items.size();
    index_shape_ = shape();
}

Reminder* ReminderStore::get(std::string_view id) {
    check_index();
    auto found = index_.find(id);
    if (found == index_.end())
        return nullptr;
    // An id edited in place and not saved yet: the index is made again for it.
    if (items[found->second].id != id) {
        index_shape_ = {};
        check_index();
        found = index_.find(id);
        if (found == index_.end())
            return nullptr;
    }
    return &items[found->second];
}

const Reminder* ReminderStore::get(std::string_view id) const {
    return const_cast<ReminderStore*>(this)->get(id);
}

namespace {

template <typename Keep>
std::vector<Reminder> sorted_copies(const std::vector<Reminder>& items, Keep keep, std::uint64_t& visited) {
    visited += items.size();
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
    return sorted_copies(
        items, [](const Reminder& r) { return !r.is_done(); }, counters_.records_visited);
}

std::vector<Reminder> ReminderStore::due_now(LocalDateTime now) const {
    return sorted_copies(
        items, [now](const Reminder& r) { return r.is_due(now); }, counters_.records_visited);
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
