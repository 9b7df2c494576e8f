/*
 * Shows the reminders of a store in a dialog, with a filter, a one-line quick add, a table and a
 * row of buttons. The table reads the store through a model that rebuilds its rows when the store
 * changes, while handlers here report each current or selected row to the model so it stays on its
 * reminder. Actions find the chosen reminder by id, change the store and then emit changed().
 * Calendar and sync controls are built the first time their hooks are given. The store's
 * exceptions are caught here, so a failed write does not end an action halfway.
 */
#include "ui/reminders_panel.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

#include "core/reminders/quick_add.h"
#include "ui/file_dialogs.h"
#include "ui/prompts.h"
#include "ui/reminder_editor.h"

namespace wobblet {

using namespace std::chrono;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

RemindersPanel::RemindersPanel(ReminderStore& store, QWidget* parent, Clock clock)
    : QDialog(parent), store_(store), clock_(clock ? std::move(clock) : Clock(system_now)) {
    setWindowTitle(QStringLiteral("Recordatorios del slime"));
    resize(620, 380);

    // The entries must stand in the order of RemindersModel::Filter, because the handler below
    // casts the index straight to it. They are added before that handler is connected: the first
    // addItem already changes the current index, and the model does not exist yet.
    filter = new QComboBox(this);
    for (const char* f : FILTERS)
        filter->addItem(QString::fromUtf8(f));
    hint = new QLabel(QStringLiteral("Archivo: %1").arg(qs(path_text(store_.path()))), this);
    hint->setStyleSheet(QStringLiteral("color: palette(mid); font-size: 10px;"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Mostrar"), this));
    top->addWidget(filter);
    top->addStretch(1);
    top->addWidget(hint);

    quick = new QLineEdit(this);
    quick->setPlaceholderText(QStringLiteral("Añadir rápido: mañana 9:00 llamar a Ana"));
    quick->setClearButtonEnabled(true);
    quick->installEventFilter(this);
    quick_reading = new QLabel(this);
    quick_reading->setStyleSheet(QStringLiteral("font-size: 10px;"));
    // The reading is made from what the user types, so markup in it appears as typed instead of
    // being rendered.
    quick_reading->setTextFormat(Qt::PlainText);
    connect(quick, &QLineEdit::textChanged, this, &RemindersPanel::show_reading);
    connect(quick, &QLineEdit::returnPressed, this, &RemindersPanel::add_quick);

    model = new RemindersModel(store_, clock_, this);
    table = new QTableView(this);
    // setModel gives the table a new selection model, so the connections to selectionModel()
    // further down have to come after it.
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the buttons instead of from cell to cell.
    table->setTabKeyNavigation(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(RemindersModel::TEXT, QHeaderView::Stretch);
    table->installEventFilter(this);
    connect(table, &QTableView::doubleClicked, this, [this] { edit_selected(); });
    // The rows the view holds on to follow their reminders through the store's changes.
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { model->hold(current.row()); });
    // Selection and current row can differ in Qt, so both are reported. Selecting a row yields an
    // index per column; the model keys held rows by row number, so the repeats just write the same
    // entry again.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                for (const QModelIndex& index : selected.indexes())
                    model->hold(index.row());
            });
    // The chosen row in sight stays in sight however far it moves; one the user scrolled
    // away from is left where it is.
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
        // Measured before the rows move, while visualRect still describes the old layout. The flag
        // is or-ed, not assigned, so a request already made by the filter handler survives even if
        // the row was out of sight.
        const QModelIndex current = table->currentIndex();
        follow_current_ =
            follow_current_ ||
            (current.isValid() && table->viewport()->rect().intersects(table->visualRect(current)));
    });
    // The model emits this after layoutChanged, when the current index already points at the
    // reminder's new row. The exchange comes first in the condition, so the request is spent even
    // when no row is current any more.
    connect(model, &RemindersModel::rows_changed, this, [this] {
        fit_columns();
        if (std::exchange(follow_current_, false) && table->currentIndex().isValid()) {
            table->doItemsLayout(); // the scroll range of the new rows
            table->scrollTo(table->currentIndex());
        }
    });

    auto* row = new QHBoxLayout;
    // Kept so that the calendar and sync buttons can be inserted into this row later.
    buttons_ = row;
    const std::array<std::pair<const char*, void (RemindersPanel::*)()>, 4> actions = {
        {{"Nuevo", &RemindersPanel::create},
         {"Editar", &RemindersPanel::edit_selected},
         {"Completar", &RemindersPanel::complete_selected},
         {"Borrar", &RemindersPanel::delete_selected}}};
    for (const auto& [label, action] : actions) {
        auto* b = new QPushButton(QString::fromUtf8(label), this);
        // Push buttons in a QDialog are auto-default unless told otherwise; Enter in the quick-add
        // line would then also click one of them.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        row->addWidget(b);
    }
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &RemindersPanel::accept);
    row->addWidget(close);

    calendar_result = new QLabel(this);
    calendar_result->setWordWrap(true);
    calendar_result->hide();
    // Held in a member so that the way of choosing a file can be replaced. True asks for a file to
    // open, false for one to save, and an empty result means nothing was chosen.
    choose_calendar_file = [this](bool open) {
        const QString filter = QStringLiteral("Calendarios (*.ics);;Todos los archivos (*)");
        return open ? choose_file_to_open(this, QStringLiteral("Importar calendario"), QString(), filter)
                    : choose_file_to_save(this, QStringLiteral("Exportar calendario"),
                                          QStringLiteral("recordatorios.ics"), filter);
    };

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(quick);
    layout->addWidget(quick_reading);
    layout->addWidget(table, 1);
    layout->addWidget(calendar_result);
    layout->addLayout(row);

    connect(filter, &QComboBox::currentIndexChanged, this, [this](int f) {
        // Other rows altogether: the chosen one is shown wherever it now is.
        follow_current_ = true;
        // A combo box without a current entry reports -1, which is shown as PENDING.
        model->set_filter(RemindersModel::Filter(std::max(0, f)));
    });
    // The model made its first rows in its constructor, before rows_changed was connected, so the
    // first fit is asked for here.
    fit_columns();
    show_reading();
    quick->setFocus();
}

bool RemindersPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    // The cast holds because only KeyPress events get past the check above.
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Escape empties the quick-add line; on an empty line it closes the panel as before.
    if (watched == quick && key == Qt::Key_Escape && !quick->text().isEmpty()) {
        quick->clear();
        return true;
    }
    // On a row, Enter opens it and Delete offers to delete it, as its buttons do.
    if (watched == table && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        edit_selected();
        return true;
    }
    if (watched == table && key == Qt::Key_Delete) {
        delete_selected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Runs on each edit of the line and shows how it would be understood, without adding anything.
// Each branch sets the style too, since the previous one may have left the label grey or red.
void RemindersPanel::show_reading() {
    const QString line = quick->text().trimmed();
    if (line.isEmpty()) {
        quick_reading->setText(QStringLiteral("Escribe cuándo y qué, y pulsa Intro."));
        quick_reading->setStyleSheet(QStringLiteral("font-size: 10px; color: palette(mid);"));
        return;
    }
    const LocalDateTime now = clock_();
    const auto reading = read_quick_line(line.toStdString(), now);
    if (const auto* q = std::get_if<QuickReminder>(&reading)) {
        quick_reading->setText(qs(describe_quick_reminder(*q, now)));
        quick_reading->setStyleSheet(QStringLiteral("font-size: 10px;"));
    } else {
        quick_reading->setText(qs(std::get<QuickLineError>(reading).message));
        quick_reading->setStyleSheet(QStringLiteral("font-size: 10px; color: #b03030;"));
    }
}

void RemindersPanel::add_quick() {
    const QString line = quick->text().trimmed();
    if (line.isEmpty())
        return;
    const LocalDateTime now = clock_();
    // Read again with a fresh now instead of reusing the shown reading, so a time relative to now
    // counts from Enter and not from the last keystroke.
    auto reading = read_quick_line(line.toStdString(), now);
    auto* q = std::get_if<QuickReminder>(&reading);
    if (!q) {
        show_reading();
        return;
    }
    add_new(Reminder(q->text, q->due, now, q->repeat));
    // Clearing emits textChanged, which brings the hint back through show_reading().
    quick->clear();
}

void RemindersPanel::add_new(Reminder reminder) {
    try {
        store_.add(std::move(reminder));
    } catch (const std::exception&) {
        // Appended in memory; the file keeps its previous contents.
    }
    emit changed();
}

// Later calls only replace the hooks: the buttons stay, and their slots look at calendar_ when
// clicked.
void RemindersPanel::set_calendar_hooks(CalendarHooks hooks) {
    calendar_ = std::move(hooks);
    if (import_button)
        return;
    import_button = new QPushButton(QStringLiteral("Importar calendario…"), this);
    export_button = new QPushButton(QStringLiteral("Exportar calendario…"), this);
    // Nuevo to Borrar hold indexes 0 to 3, so import lands at 4 and export at 5, and the stretch
    // moves from 4 to 6.
    int at = 4; // after the reminder's own buttons
    for (QPushButton* b : {import_button, export_button}) {
        b->setAutoDefault(false);
        buttons_->insertWidget(at++, b);
    }
    order_buttons();
    connect(import_button, &QPushButton::clicked, this, &RemindersPanel::import_calendar);
    connect(export_button, &QPushButton::clicked, this, &RemindersPanel::export_calendar);
}

void RemindersPanel::set_sync_hooks(SyncHooks hooks) {
    sync_ = std::move(hooks);
    if (!sync_button) {
        sync_button = new QPushButton(QStringLiteral("Sincronizar ahora"), this);
        sync_button->setAutoDefault(false);
        // The last item is Cerrar, so this goes just before it, after the stretch. With no
        // calendar buttons the row has 6 items and the new one takes index 5.
        buttons_->insertWidget(buttons_->count() - 1, sync_button);
        connect(sync_button, &QPushButton::clicked, this, [this] {
            if (sync_.sync_now)
                sync_.sync_now();
            // The state is read as soon as sync_now returns; whatever changes later shows at the
            // next refresh().
            refresh_sync_state();
        });
        sync_state = new QLabel(this);
        sync_state->setTextFormat(Qt::PlainText);
        sync_state->setStyleSheet(QStringLiteral("font-size: 10px;"));
        // The last item of the dialog's layout is the button row, so the state line sits right
        // above it.
        if (auto* box = qobject_cast<QBoxLayout*>(layout()))
            box->insertWidget(box->count() - 1, sync_state);
        order_buttons();
    }
    refresh_sync_state();
}

void RemindersPanel::order_buttons() {
    // Tab walks the buttons as they stand, left to right, those added later included.
    QWidget* before = table;
    // The stretch has no widget and is skipped. The whole chain is made again after each
    // insertion, because a new button is otherwise last in the tab order wherever it stands in the
    // row.
    for (int i = 0; i < buttons_->count(); ++i)
        if (QWidget* b = buttons_->itemAt(i)->widget()) {
            setTabOrder(before, b);
            before = b;
        }
}

void RemindersPanel::import_calendar() {
    if (!calendar_.import_file)
        return;
    const QString path = choose_calendar_file ? choose_calendar_file(true) : QString();
    if (path.isEmpty())
        return;
    calendar_result->setText(calendar_.import_file(path));
    calendar_result->show();
    // Emitted whatever the import reported, as the returned text is only shown, not examined.
    // Exporting emits nothing.
    emit changed();
}

void RemindersPanel::export_calendar() {
    if (!calendar_.export_file)
        return;
    const QString path = choose_calendar_file ? choose_calendar_file(false) : QString();
    if (path.isEmpty())
        return;
    calendar_result->setText(calendar_.export_file(path));
    calendar_result->show();
}

void RemindersPanel::refresh_sync_state() {
    // Does nothing until both the label and the hook exist, so refresh() may call it on a panel
    // without sync.
    if (sync_state && sync_.state)
        sync_state->setText(sync_.state());
}

void RemindersPanel::refresh() {
    refresh_sync_state();
    model->refresh();
}

void RemindersPanel::stop_following() {
    // Ends only the store's notifications; refresh() or a change of filter still rebuilds the
    // rows.
    model->stop_following();
}

void RemindersPanel::fit_columns() {
    // What resizeColumnToContents does, over the same rows (the header's precision about the
    // view), but with the delegate asked once for each different text: a long list repeats
    // its "Repite" and "Estado", and with figures of one width every "Cuando" is as wide as
    // the first. The text's column takes the room left.
    table->ensurePolished();
    const int rows = model->rowCount();
    const int precision = table->horizontalHeader()->resizeContentsPrecision();
    int first = 0;
    int last = rows;
    // A negative precision measures every row. Otherwise a window of that many rows starts at the
    // top visible one and is pulled back at the end of the list: with 5000 rows, precision 1000
    // and row 4800 on top, last is 5000 and first becomes 4000.
    if (precision >= 0) {
        const int span = std::max(precision, 1);
        first = table->isVisible() ? std::max(0, table->rowAt(0)) : 0;
        last = std::min(rows, first + span);
        first = std::max(0, last - span);
    }
    const QFontMetrics metrics(table->font());
    // Dates differ only in their digits, so one date can stand for the column only if the font
    // gives 1 to 9 the width of 0.
    bool even_figures = true;
    for (char d = '1'; d <= '9'; ++d)
        even_figures =
            even_figures && metrics.horizontalAdvance(QChar(d)) == metrics.horizontalAdvance(QChar('0'));
    for (int column : {RemindersModel::WHEN, RemindersModel::REPEATS, RemindersModel::STATUS}) {
        int width = 0;
        QSet<QString> seen;
        const int end = column == RemindersModel::WHEN && even_figures ? std::min(last, first + 1) : last;
        for (int row = first; row < end; ++row) {
            const QModelIndex index = model->index(row, column);
            const QString text = index.data().toString();
            if (seen.contains(text))
                continue;
            seen.insert(text);
            width = std::max(width, table->sizeHintForIndex(index).width());
        }
        // The size hint covers the cell's contents; the grid line needs one pixel more.
        if (table->showGrid())
            ++width;
        table->setColumnWidth(column, std::max(width, table->horizontalHeader()->sectionSizeHint(column)));
    }
}

// Goes through the id, not the row's position, since the list may have changed since the rows were
// made. The pointer is into the store and may not outlast a change of it, so callers that open a
// dialog keep the id and look it up again.
Reminder* RemindersPanel::selected() {
    const QModelIndex current = table->currentIndex();
    if (!current.isValid())
        return nullptr;
    return store_.get(model->id_at(current.row()));
}

void RemindersPanel::save_store() {
    // A failed write leaves the previous file whole; the change stays in memory.
    try {
        store_.save();
    } catch (const std::exception&) {
    }
}

void RemindersPanel::create() {
    ReminderEditor editor(this, std::nullopt, clock_);
    if (editor.exec() != QDialog::Accepted)
        return;
    add_new(editor.build());
}

void RemindersPanel::edit_selected() {
    const Reminder* chosen = selected();
    if (!chosen)
        return;
    // Copied out because exec() runs an event loop, during which the store can change and leave
    // the pointer dangling. The editor works on its own copy of the reminder for the same reason.
    const std::string id = chosen->id;
    ReminderEditor editor(this, *chosen, clock_);
    if (editor.exec() != QDialog::Accepted)
        return;
    // The file may have been reloaded while the editor ran: edit the record the store
    // holds now, not the one the editor was opened on.
    Reminder* current = store_.get(id);
    if (!current) {
        prompts::warn(
            this, QStringLiteral("Recordatorio borrado"),
            QStringLiteral("Este recordatorio ya no está en reminders.json; el cambio no se ha guardado."));
        return;
    }
    editor.apply_to(*current);
    save_store();
    emit changed();
}

void RemindersPanel::complete_selected() {
    Reminder* r = selected();
    // A reminder already done is left as it is, without a changed().
    if (!r || r->is_done())
        return;
    try {
        // No dialog runs between the lookup and this call, so the pointer can be used directly.
        store_.complete(*r, clock_());
    } catch (const std::exception&) {
    }
    emit changed();
}

void RemindersPanel::delete_selected() {
    const Reminder* r = selected();
    if (!r)
        return;
    // The id and the question's text are both taken before the prompt opens; r is not used after
    // it.
    const std::string id = r->id;
    const QString question = QStringLiteral("¿Borrar «%1»?").arg(qs(r->text));
    if (!prompts::ask(this, QStringLiteral("Borrar recordatorio"), question))
        return;
    // The file may have been reloaded while the question was open: a reminder gone by now
    // is left alone, and so is the file.
    if (!store_.get(id))
        return;
    try {
        store_.remove(id);
    } catch (const std::exception&) {
    }
    emit changed();
}

} // namespace wobblet
