#include "ui/reminders_model.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "ui/reminder_editor.h"

namespace wobblet {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

RemindersModel::RemindersModel(ReminderStore& store, Clock clock, QObject* parent)
    : QAbstractTableModel(parent), store_(store), clock_(clock ? std::move(clock) : Clock(system_now)) {
    listener_ = store_.listen([this] { rebuild(); });
    rebuild();
}

RemindersModel::~RemindersModel() {
    stop_following();
}

void RemindersModel::stop_following() {
    if (listener_)
        store_.unlisten(std::exchange(listener_, 0));
}

void RemindersModel::set_filter(Filter filter) {
    filter_ = filter;
    rebuild();
}

void RemindersModel::refresh() {
    rebuild();
}

void RemindersModel::rebuild() {
    emit layoutAboutToBeChanged();
    // The reminders the view holds on to (its current row, its selection), as they were.
    const QModelIndexList from = persistentIndexList();
    std::vector<std::optional<std::uint64_t>> held;
    held.reserve(std::size_t(from.size()));
    for (const QModelIndex& index : from)
        held.push_back(index.row() >= 0 && std::size_t(index.row()) < hashes_.size()
                           ? std::optional(hashes_[std::size_t(index.row())])
                           : std::nullopt);

    now_ = clock_();
    const auto& items = store_.items;
    // Sorted by (effective_due, position): earliest first, ties in file order. The ids are
    // hashed in file order, where their texts lie one after another.
    std::vector<std::pair<LocalDateTime, std::size_t>> chosen;
    chosen.reserve(filter_ == ALL ? items.size() : store_.pending_count());
    std::vector<std::uint64_t> hash_at(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (filter_ == ALL || items[i].is_done() == (filter_ == DONE)) {
            chosen.emplace_back(items[i].effective_due(), i);
            hash_at[i] = id_hash(items[i].id);
        }
    std::sort(chosen.begin(), chosen.end());
    positions_.resize(chosen.size());
    hashes_.resize(chosen.size());
    for (std::size_t row = 0; row < chosen.size(); ++row) {
        positions_[row] = chosen[row].second;
        hashes_[row] = hash_at[chosen[row].second];
    }

    // Each goes with its reminder, or lets go when it is no longer shown.
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
        int row = -1;
        if (const auto& h = held[std::size_t(i)]) {
            const auto found = std::find(hashes_.begin(), hashes_.end(), *h);
            if (found != hashes_.end())
                row = int(found - hashes_.begin());
        }
        to << (row >= 0 ? createIndex(row, from[i].column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged();
    emit rows_changed();
}

std::uint64_t RemindersModel::id_hash(std::string_view id) {
    return std::hash<std::string_view>{}(id);
}

const Reminder* RemindersModel::record(int row) const {
    if (row < 0 || std::size_t(row) >= positions_.size())
        return nullptr;
    const auto& items = store_.items;
    const std::size_t at = positions_[std::size_t(row)];
    // A list changed and not yet told (an edit before its save) shows nothing stale.
    if (at < items.size() && id_hash(items[at].id) == hashes_[std::size_t(row)])
        return &items[at];
    return nullptr;
}

std::string RemindersModel::id_at(int row) const {
    const Reminder* r = record(row);
    return r ? r->id : std::string();
}

int RemindersModel::row_of(std::string_view id) const {
    const std::uint64_t h = id_hash(id);
    for (std::size_t row = 0; row < hashes_.size(); ++row)
        if (hashes_[row] == h)
            if (const Reminder* r = record(int(row)); r && r->id == id)
                return int(row);
    return -1;
}

int RemindersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(positions_.size());
}

int RemindersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(HEADERS.size());
}

QVariant RemindersModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && !(role == Qt::UserRole && index.column() == TEXT))
        return {};
    const Reminder* r = record(index.row());
    if (!r)
        return {};
    if (role == Qt::UserRole)
        return qs(r->id);
    switch (index.column()) {
    case TEXT:
        return qs(r->text);
    case WHEN:
        return to_qdt(r->effective_due()).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    case REPEATS:
        return qs(r->describe_repeat());
    case STATUS:
        return qs(r->status(now_));
    default:
        return {};
    }
}

QVariant RemindersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < int(HEADERS.size()))
        return QString::fromUtf8(HEADERS[std::size_t(section)]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace wobblet
