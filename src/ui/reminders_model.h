#pragma once
// The reminders panel's table as a model over the store: the visible reminders (pending,
// done or all), earliest effective_due first, ties in file order. It follows every change of
// the store as it happens, keeping the rows the view holds on to (current, selection) on
// their reminders. Only the cells the view asks for are formatted.

#include <array>
#include <cstdint>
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

    // The id of a row's reminder ("" outside the rows), and the row of an id (-1 if none).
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
    // reminder by id, or lets go when the reminder is no longer shown.
    void rebuild();
    // The row's reminder, or nullptr when the store no longer holds it.
    const Reminder* record(int row) const;
    static std::uint64_t id_hash(std::string_view id);

    ReminderStore& store_;
    Clock clock_;
    Filter filter_ = PENDING;
    ReminderStore::ListenerId listener_ = 0;
    LocalDateTime now_{}; // "Estado" is as of the last rebuild
    // Row -> position in the store's items, and the hash of the id it showed when made: what
    // tells, after a change, which reminder a row was (its id is gone with it by then).
    // Copying the ids instead would cost a pass through every record's text in row order.
    std::vector<std::size_t> positions_;
    std::vector<std::uint64_t> hashes_;
};

} // namespace wobblet
