#include "core/reminders/reminder_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/base/crypto.h"
#include "core/base/text.h"
#include "core/reminders/merge.h"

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

// How long a file that looks cut off (empty, or JSON that stops short) is given to be
// written whole: a program writing it in place may be half-way.
constexpr auto SETTLE_TIME = std::chrono::milliseconds(200);
constexpr auto SETTLE_STEP = std::chrono::milliseconds(10);
// Rounds of read, merge and write before a save gives up on a file that keeps changing.
constexpr int MAX_ROUNDS = 16;

// Reads JSON without building anything, to learn where it stops being JSON.
struct ErrorAt : nlohmann::json_sax<Json> {
    std::size_t at = std::string::npos;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        at = position;
        return false;
    }
};

// Whether a text that is not a reminder list may be one still being written: blank, or
// JSON that runs out before it ends.
bool looks_cut_off(const std::string& text) {
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    if (last == std::string::npos)
        return true;
    if (text[last] == ']')
        return false; // ends as a list does: not worth reading through
    ErrorAt sax;
    Json::sax_parse(text, &sax);
    return sax.at != std::string::npos && sax.at >= text.size();
}

// The file's bytes, waiting a moment while they look cut off.
std::optional<std::string> read_settled(const fs::path& path) {
    auto bytes = read_bytes(path);
    const auto until = std::chrono::steady_clock::now() + SETTLE_TIME;
    while (bytes && looks_cut_off(*bytes) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(SETTLE_STEP);
        bytes = read_bytes(path);
    }
    return bytes;
}

// What stands at the file's path.
struct OnDisk {
    enum Kind { Missing, Unreadable, List } kind = Missing;
    std::optional<std::string> bytes; // as read; nullopt when no plain file could be read
    std::string text;                 // List: the bytes with LF line ends
    Json list;                        // List: the top-level array
};

OnDisk classify(std::optional<std::string> bytes) {
    OnDisk d;
    d.kind = OnDisk::Unreadable;
    d.bytes = std::move(bytes);
    if (!d.bytes || !valid_utf8(*d.bytes))
        return d;
    std::string text = normalise_line_ends(*d.bytes);
    auto list = parse_list(text);
    if (!list)
        return d;
    d.kind = OnDisk::List;
    d.text = std::move(text);
    d.list = std::move(*list);
    return d;
}

bool there(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A file that was there and is gone may be in the middle of being replaced (on Windows the
// place is empty for a moment; some editors delete before they write): whether it comes back.
bool comes_back(const fs::path& path) {
    const auto until = std::chrono::steady_clock::now() + SETTLE_TIME;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(SETTLE_STEP);
        if (there(path))
            return true;
    }
    return false;
}

// `settle`: for a save, which must not mistake a moment of another writer's for the file;
// `was_there`: the file was there at the store's last read or write.
OnDisk read_disk(const fs::path& path, bool settle, bool was_there = false) {
    if (!there(path) && !(settle && was_there && comes_back(path)))
        return {};
    auto bytes = settle ? read_settled(path) : read_bytes(path);
    // Gone between the look and the read (replaced, on Windows, in more than one step), or
    // held for a moment by a program that shares nothing: looked at again.
    const auto until = std::chrono::steady_clock::now() + SETTLE_TIME;
    while (settle && !bytes && std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        if (!there(path))
            return {};
        if (!fs::is_regular_file(path, ec))
            break;
        std::this_thread::sleep_for(SETTLE_STEP);
        bytes = read_settled(path);
    }
    if (!bytes && !there(path))
        return {};
    return classify(std::move(bytes));
}

// An id for a record written without one, made from what it holds: every reading of the
// file, in this process or another, gives it the same id, so that a merge finds it again
// and a command can name it. Records alike are told apart by their order among themselves.
// The form of a name-based (version 5) UUID, 32 hex digits as every id.
std::string id_from_content(const Json& element, int nth) {
    Json content = element;
    content.erase("id");
    std::string id =
        sha1_hex(content.dump(-1, ' ', false, Json::error_handler_t::replace) + "#" + std::to_string(nth))
            .substr(0, 32);
    static const char* hex = "0123456789abcdef";
    id[12] = '5';
    id[16] = hex[8 | (std::string_view(hex).find(id[16]) & 3)];
    return id;
}

// The records of a reminders list; `skipped` tells whether any element was not one.
std::vector<Reminder> read_records(const Json& list, LocalDateTime now, bool& skipped) {
    std::vector<Reminder> out;
    out.reserve(list.size());
    skipped = false;
    std::unordered_map<std::string, int> alike;
    for (const Json& element : list) {
        std::optional<Reminder> r;
        if (element.is_object()) {
            auto id = element.find("id");
            if (id == element.end() || is_empty_value(*id)) {
                Json named = element;
                const std::string key = element.dump(-1, ' ', false, Json::error_handler_t::replace);
                named["id"] = id_from_content(element, alike[key]++);
                r = Reminder::from_dict(named, now);
            } else {
                r = Reminder::from_dict(element, now);
            }
        }
        if (r)
            out.push_back(std::move(*r));
        else
            skipped = true;
    }
    return out;
}

bool same_list(const std::vector<Reminder>& a, const std::vector<Reminder>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_record);
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

} // namespace

ReminderStore::ReminderStore(fs::path path, LocalDateTime now) : path_(std::move(path)), now_(now) {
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

fs::path ReminderStore::lock_path() const {
    fs::path lock = path_;
    lock += ".lock";
    return lock;
}

bool ReminderStore::changed_here() const {
    return !same_list(items, base_);
}

void ReminderStore::take_in(std::vector<Reminder> theirs, std::string hash, bool skipped) {
    if (changed_here())
        items = merge_reminders(base_, items, theirs).items;
    else
        items = theirs;
    base_ = std::move(theirs);
    hash_ = std::move(hash);
    // Elements it could not read would vanish at the next save: that save keeps the file.
    skipped_ = skipped;
}

bool ReminderStore::load(LocalDateTime now) {
    now_ = std::max(now_, now);
    const auto before = file_stamp(path_);
    ++counters_.file_reads;
    OnDisk disk = read_disk(path_, false);
    const auto stamp = steady(before, file_stamp(path_));
    if (disk.kind == OnDisk::Unreadable && disk.bytes)
        return false;
    stamp_ = stamp;
    file_known_ = disk.kind != OnDisk::Missing;
    if (disk.kind != OnDisk::List) {
        take_in({}, digest("[]"), false);
    } else {
        bool skipped = false;
        auto records = read_records(disk.list, now, skipped);
        take_in(std::move(records), digest(disk.text), skipped);
    }
    // What was not written is still not, unless the file had it already.
    unsaved_ = unsaved_ && changed_here();
    ++counters_.loads;
    note_change();
    return true;
}

ReminderStore::Hold::~Hold() {
    if (store_ && --store_->holds_ == 0)
        store_->lock_.reset();
}

ReminderStore::Hold ReminderStore::hold() {
    if (holds_ == 0) {
        std::error_code ignored;
        if (!path_.parent_path().empty())
            fs::create_directories(path_.parent_path(), ignored);
        lock_.emplace(lock_path(), lock_wait_);
    }
    ++holds_;
    return Hold(*this);
}

bool ReminderStore::update(LocalDateTime now, const std::function<void()>& change) {
    Hold held = hold();
    const bool loaded = load(now);
    change();
    if (changed_here() || unsaved_)
        save();
    return loaded;
}

void ReminderStore::save() {
    try {
        Hold held = hold();
        save_locked();
        unsaved_ = false;
    } catch (...) {
        unsaved_ = true;
        note_change(); // the change is in items all the same
        throw;
    }
    note_change();
}

void ReminderStore::take_in_replaced(const CheckedReplace& put, const std::vector<Reminder>& read_base) {
    auto found = put.found;
    // A program writing it in place may still be at it: what it writes goes into that file.
    if (found && looks_cut_off(*found))
        found = read_settled(put.replaced);
    OnDisk theirs = classify(found);
    if (theirs.kind != OnDisk::List) {
        // Nothing to merge: it stays beside the file as it is.
        if (!found || !keep_bytes_aside(path_, "unreadable", *found, system_now()))
            throw FileProblem("no se pudo guardar una copia de " + path_text(path_));
        return;
    }
    bool skipped = false;
    auto records = read_records(theirs.list, now_, skipped);
    if (skipped && !keep_bytes_aside(path_, "unreadable", *found, system_now()))
        throw FileProblem("no se pudo guardar una copia de " + path_text(path_));
    // A file written in the very moment of this store's own write was made from an earlier
    // read: a record of the file this store read that it lacks was more likely never seen by
    // its writer than deleted, and its writer puts it back in its next file while this one
    // would have taken the lack for a deletion. Such a record is kept; a deletion made by hand
    // in that instant comes back and can be made again, but nothing is lost.
    std::unordered_set<std::string_view> theirs_ids;
    for (const Reminder& r : records)
        theirs_ids.insert(r.id);
    std::vector<Reminder> unseen;
    for (const Reminder& r : read_base)
        if (!theirs_ids.count(r.id))
            unseen.push_back(r);
    records.insert(records.end(), std::make_move_iterator(unseen.begin()),
                   std::make_move_iterator(unseen.end()));
    items = merge_reminders(read_base, items, records).items;
    ++counters_.loads;
}

void ReminderStore::save_locked() {
    // Files that other writers put in place while this one wrote, taken out by the replace
    // and kept beside the file: removed once what they hold is written.
    std::vector<fs::path> replaced;
    std::minstd_rand pauses(std::random_device{}());
    try {
        for (int round = 0; round < MAX_ROUNDS; ++round) {
            if (round > 1) {
                // Another writer came between twice: it is given a moment, longer each time
                // and different in each process, so that two writers do not keep meeting. (The
                // first time the merge is written at once: until then what the other wrote is
                // only in the copy beside the file.)
                const int most = 1 << std::min(round - 1, 5);
                std::this_thread::sleep_for(std::chrono::microseconds(pauses() % (most * 1000)));
            }
            ++counters_.file_reads;
            OnDisk disk = read_disk(path_, true, file_known_);
            if (disk.kind == OnDisk::List && digest(disk.text) != hash_) {
                // Changed since the store last read or wrote it: what it changed is kept.
                bool skipped = false;
                auto theirs = read_records(disk.list, now_, skipped);
                take_in(std::move(theirs), digest(disk.text), skipped);
                ++counters_.loads;
            } else if (disk.kind == OnDisk::Unreadable) {
                skipped_ = true; // not a list at all: nothing of it can be merged
            }
            if (disk.kind != OnDisk::Missing && skipped_) {
                // What the save would drop is kept beside the file; nothing is replaced
                // that could not be kept.
                if (!disk.bytes || !keep_bytes_aside(path_, "unreadable", *disk.bytes, system_now()))
                    throw FileProblem("no se pudo guardar una copia de " + path_text(path_) +
                                      " antes de reemplazarlo");
            }
            Json list = Json::array();
            for (const Reminder& r : items)
                list.push_back(r.to_dict());
            std::string text = json_text(list);
            if (before_replace_)
                before_replace_();
            CheckedReplace put =
                write_text_checked(path_, text, disk.kind == OnDisk::Missing ? std::nullopt : disk.bytes);
            std::vector<Reminder> read_base; // the file this save read, once base_ is the written one
            if (put.written) {
                // Taken at once, so that the notice of this very write finds the file as it is
                // now and reads nothing. A writer replacing the file in between, or writing into
                // it in place within the same tick of the file system's clock, would go
                // unnoticed until the file changes again; the next save still compares the text
                // before replacing it.
                stamp_ = file_stamp(path_);
                file_known_ = true;
                read_base = std::exchange(base_, items);
                hash_ = digest(normalise_line_ends(std::move(text)));
                skipped_ = false;
                if (!put.unexpected)
                    break;
            }
            if (!put.replaced.empty()) {
                // What another writer's file that came out holds goes into items, over what
                // that writer started from: the file this save read.
                replaced.push_back(put.replaced);
                take_in_replaced(put, put.written ? read_base : base_);
            }
            if (put.written && !changed_here())
                break; // what came out held nothing that this write lacks
            // Otherwise another round: read what is there now, merge, write.
        }
        if (changed_here())
            throw FileProblem(path_text(path_) + " no deja de cambiar; se guardará en el próximo intento");
    } catch (...) {
        // Whatever they hold stays beside the file, under a name no clean-up takes.
        for (const fs::path& file : replaced)
            if (is_temporary_name(path_text(file.filename()), path_text(path_.filename())))
                if (auto bytes = read_all(file);
                    bytes && keep_bytes_aside(path_, "unseen", *bytes, system_now()))
                    remove_quietly(file);
        throw;
    }
    for (const fs::path& file : replaced)
        remove_quietly(file);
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
    now_ = std::max(now_, now);
    reminder.snooze_until = now + std::chrono::minutes{minutes};
    save();
}

void ReminderStore::complete(Reminder& reminder, LocalDateTime now) {
    check_owned(reminder);
    now_ = std::max(now_, now);
    reminder.snooze_until.reset();
    if (auto next = reminder.next_occurrence(now))
        reminder.due = *next;
    else
        reminder.done_at = now;
    save();
}

} // namespace wobblet
