#pragma once
// The reminders panel's table as a model over the store: the visible reminders (pending,
// done or all), earliest effective_due first, ties in file order. It follows every change of
// the store as it happens, keeping the rows the view holds on to (current, selection) on
// their reminders. Only the cells the view asks for are formatted.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>

#include "core/base/time.h"
#include "core/reminders/reminder_store.h"

namespace wobblet {

class RemindersModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TEXT, WHEN, REPEATS, STATUS };
    static constexpr std::array<const char*, 4> HEADERS = {"Texto", "Cuando", "Repite", "Estado"};
    // The filter's entries, in order.
    enum Filter { PENDING, DONE, ALL };

    // The store must outlive the model, or stop_following() must come first.
    RemindersModel(ReminderStore& store, Clock clock, QObject* parent = nullptr);
    ~RemindersModel() override;

    void set_filter(Filter filter);
    Filter filter() const { return filter_; }
    // The rows again, with "Estado" as of now.
    void refresh();
    // No more changes of the store reach the model.
    void stop_following();
    // A row the view holds on to (its current row, its selection): after a change of the
    // store it stays on this row's reminder, found by id.
    void hold(int row);

    // The id of a row's reminder ("" outside the rows; a held row's as it was taken), and the
    // row of an id (-1 if none).
    std::string id_at(int row) const;
    int row_of(std::string_view id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After the rows were made again (a change of the store, the filter or refresh()).
    void rows_changed();

private:
    // The rows made again as one layout change: what the view holds on to follows its
    // reminder, or lets go when the reminder is no longer shown.
    void rebuild();
    // The row's reminder, or nullptr outside the rows.
    const Reminder* record(int row) const;

    ReminderStore& store_;
    Clock clock_;
    Filter filter_ = PENDING;
    ReminderStore::ListenerId listener_ = 0;
    LocalDateTime now_{};                // "Estado" is as of the last rebuild
    std::uint64_t built_at_ = 0;         // the store's revision the rows were made from
    std::vector<std::size_t> positions_; // row -> position in the store's items
    std::vector<int> rows_;              // position -> row, or -1
    // The ids of held rows, taken while the rows were current: after a change of the store
    // a position may hold another reminder. Not every row's id is kept: that would cost a
    // pass through every record's text at every opening.
    std::map<int, std::string> held_;
};

} // namespace wobblet
