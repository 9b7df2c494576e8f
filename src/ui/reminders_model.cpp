#include "ui/reminders_model.h"

#include <algorithm>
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
    const std::vector<std::string> old_ids = std::move(ids_);

    now_ = clock_();
    const auto& items = store_.items;
    // Sorted by (effective_due, position): earliest first, ties in file order.
    std::vector<std::pair<LocalDateTime, std::size_t>> chosen;
    chosen.reserve(filter_ == ALL ? items.size() : store_.pending_count());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (filter_ == ALL || items[i].is_done() == (filter_ == DONE))
            chosen.emplace_back(items[i].effective_due(), i);
    std::sort(chosen.begin(), chosen.end());
    positions_.resize(chosen.size());
    ids_.resize(chosen.size());
    std::vector<int> row_of_position(items.size(), -1);
    for (std::size_t row = 0; row < chosen.size(); ++row) {
        positions_[row] = chosen[row].second;
        ids_[row] = items[chosen[row].second].id;
        row_of_position[chosen[row].second] = int(row);
    }

    // What the view holds on to (its current row, its selection) goes with its reminder.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        int row = -1;
        if (index.row() >= 0 && std::size_t(index.row()) < old_ids.size())
            if (const Reminder* r = store_.get(old_ids[std::size_t(index.row())]))
                row = row_of_position[std::size_t(r - items.data())];
        to << (row >= 0 ? createIndex(row, index.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged();
    emit rows_changed();
}

const Reminder* RemindersModel::record(int row) const {
    if (row < 0 || std::size_t(row) >= positions_.size())
        return nullptr;
    const auto& items = store_.items;
    const std::size_t at = positions_[std::size_t(row)];
    const std::string& id = ids_[std::size_t(row)];
    if (at < items.size() && items[at].id == id)
        return &items[at];
    return store_.get(id); // the list changed and the notice has not come yet
}

std::string RemindersModel::id_at(int row) const {
    return row >= 0 && std::size_t(row) < ids_.size() ? ids_[std::size_t(row)] : std::string();
}

int RemindersModel::row_of(std::string_view id) const {
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    return found == ids_.end() ? -1 : int(found - ids_.begin());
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
