#include "ui/reminders_model.h"

#include <algorithm>
#include <cstdint>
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

void RemindersModel::hold(int row) {
    if (const Reminder* r = record(row))
        held_[row] = r->id;
}

void RemindersModel::rebuild() {
    emit layoutAboutToBeChanged();
    const auto& items = store_.items;
    const bool store_changed = store_.revision() != built_at_;
    // What the view holds on to, by the reminder each index showed: while the store stayed
    // as it was, a position still names its reminder; after a change, a held row's id does
    // (and any other index is let go).
    const QModelIndexList from = persistentIndexList();
    std::vector<std::size_t> was_at(std::size_t(from.size()), SIZE_MAX);
    std::vector<std::string> was_id(std::size_t(from.size()));
    for (qsizetype i = 0; i < from.size(); ++i) {
        const int row = from[i].row();
        if (!store_changed && row >= 0 && std::size_t(row) < positions_.size())
            was_at[std::size_t(i)] = positions_[std::size_t(row)];
        else if (auto h = held_.find(row); h != held_.end())
            was_id[std::size_t(i)] = h->second;
    }
    if (store_changed && !from.isEmpty()) {
        // One pass in file order for all of them: the first record with each id.
        for (std::size_t p = 0; p < items.size(); ++p)
            for (std::size_t i = 0; i < was_id.size(); ++i)
                if (was_at[i] == SIZE_MAX && !was_id[i].empty() && items[p].id == was_id[i])
                    was_at[i] = p;
    }

    now_ = clock_();
    built_at_ = store_.revision();
    // The store's order (earliest effective_due first, ties in file order), filtered.
    positions_.clear();
    positions_.reserve(filter_ == ALL       ? items.size()
                       : filter_ == PENDING ? store_.pending_count()
                                            : items.size() - std::min(items.size(), store_.pending_count()));
    for (std::size_t p : store_.due_order())
        if (filter_ == ALL || items[p].is_done() == (filter_ == DONE))
            positions_.push_back(p);
    rows_.assign(items.size(), -1);
    for (std::size_t row = 0; row < positions_.size(); ++row)
        rows_[positions_[row]] = int(row);

    // Each goes with its reminder, or lets go when it is no longer shown.
    std::map<int, std::string> held;
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
        const std::size_t at = was_at[std::size_t(i)];
        const int row = at < rows_.size() ? rows_[at] : -1;
        to << (row >= 0 ? createIndex(row, from[i].column()) : QModelIndex());
        if (row >= 0 && held_.count(from[i].row()))
            held[row] = items[at].id;
    }
    held_ = std::move(held);
    changePersistentIndexList(from, to);
    emit layoutChanged();
    emit rows_changed();
}

const Reminder* RemindersModel::record(int row) const {
    if (row < 0 || std::size_t(row) >= positions_.size() ||
        positions_[std::size_t(row)] >= store_.items.size())
        return nullptr;
    return &store_.items[positions_[std::size_t(row)]];
}

std::string RemindersModel::id_at(int row) const {
    // A held row's id as it was taken: the list may have changed and not been saved yet.
    if (auto h = held_.find(row); h != held_.end())
        return h->second;
    const Reminder* r = record(row);
    return r ? r->id : std::string();
}

int RemindersModel::row_of(std::string_view id) const {
    for (std::size_t row = 0; row < positions_.size(); ++row)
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
