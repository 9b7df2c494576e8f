#pragma once
// One sync of the reminders with a CalDAV task list: what changed on the server since the
// last one (by sync-collection with the change token, or by comparing every ETag), what
// changed here since the form both sides last agreed on, a three-way merge of each task, and
// the writes each side needs (If-Match / If-None-Match, fetched again and merged on 412, a
// bounded number of times). reminders.json is written only through the store's own save, and
// caldav.json afterwards, so a sync cut off anywhere loses nothing and makes no duplicate:
// the next one finds where it stopped.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "core/base/time.h"
#include "core/reminders/reminder_store.h"
#include "core/reminders/sync_record.h"
#include "sync/dav_client.h"
#include "sync/dav_xml.h"

class QLockFile;
class QNetworkAccessManager;

namespace wobblet {

struct SyncOutcome {
    QString error;        // Spanish; empty when the sync went through
    QString fingerprint;  // the untrusted certificate, when that was the failure
    int received = 0;     // reminders made or changed here
    int removed = 0;      // reminders gone here
    int sent = 0;         // tasks written to the server
    int deleted = 0;      // tasks deleted on the server
    QStringList restored; // texts of reminders deleted on the server but kept: changed here
    bool ok() const { return error.isEmpty(); }
    // "Sincronizado: 2 recibidos, 1 enviado"
    QString summary() const;
};

struct SyncOptions {
    dav::ClientOptions client;
    int multiget_batch = 200;
    int max_retries = 3; // of one write answered 412
    // A piece of work over this many tasks (reading a listing's meaning, writing caldav.json)
    // waits for a later turn of the event loop: at 10 000 tasks each takes tens of ms.
    std::size_t yield_above = 1000;
};

// The lock beside caldav.json that every writer of it holds: one sync at a time, and no
// change of the account in the middle of one. The system's own lock on the file keeps it
// while its holder lives, however long a sync takes; a killed holder's is taken over.
QString sync_lock_path(const fs::path& record_path);

class SyncEngine : public QObject {
    Q_OBJECT
public:
    // `save_store` writes reminders.json through the store (the controller's writer, or the
    // store's own save); `record_path` is caldav.json.
    SyncEngine(QNetworkAccessManager& network, ReminderStore& store, fs::path record_path, Clock clock,
               std::function<void()> save_store, SyncOptions options = {}, QObject* parent = nullptr);
    ~SyncEngine() override;

    using Done = std::function<void(const SyncOutcome&)>;
    // Starts a sync with this password; false (and nothing done) while one runs, here or in
    // another process (a lock file beside caldav.json), or when no account is set.
    bool start(const QString& password, Done done);
    bool running() const { return running_; }

    // The record as of the last sync (read again when the file changed); during a sync, the
    // one it works on.
    const SyncRecord* record();
    // caldav.json was just written by another hand: record() reads it again (not during a sync).
    void reread() {
        if (!running_)
            record_.reset();
    }

private:
    struct Fetched {
        QString href;
        QByteArray etag;
        std::optional<std::string> ics; // absent: gone from the server
        int attempt = 0;
    };
    struct Write {
        std::string id;
        QString href;
        QByteArray etag;                // empty for a new task
        std::optional<std::string> ics; // absent: a DELETE
        std::optional<Reminder> agreed;
        int attempt = 0;
        bool fresh = false; // a new task: its text is made from `agreed` when it is sent
    };

    void begin();
    void list_changes();
    void full_listing();
    void take_listing(const std::vector<std::pair<QString, QByteArray>>& present, bool complete,
                      const QStringList& removed, const QString& token);
    void fetch_next();
    void process(const Fetched& f);
    void local_changes();
    void write_next();
    void refetch(const Write& w);
    void finish(const QString& error = {}, const QString& fingerprint = {});
    bool save_reminders();
    void save_record();
    void end();
    // Runs `work` on a later turn of the event loop, once it has drawn and taken input, when it
    // is about `size` tasks, at least options_.yield_above; at once otherwise.
    void later(std::size_t size, std::function<void()> work);
    void fail_reply(const dav::Reply& r, const char* what);
    // The reply's multistatus; one that cannot be read ends the sync, and gives nothing.
    std::optional<dav::Multistatus> multistatus_or_finish(const dav::Reply& r);

    QUrl url_of(const QString& href) const;
    QString key_of(const QUrl& url) const;
    Reminder* ours(const std::string& id);
    void put_local(const std::string& id, const std::optional<Reminder>& r);
    void agree(const std::string& id, const QString& href, const QByteArray& etag,
               const std::optional<Reminder>& base);

    QNetworkAccessManager& network_;
    ReminderStore& store_;
    fs::path record_path_;
    Clock clock_;
    std::function<void()> save_store_;
    SyncOptions options_;

    std::optional<SyncRecord> record_;
    fs::file_time_type record_time_{};
    std::uintmax_t record_size_ = 0;

    std::unique_ptr<dav::Client> client_;
    std::unique_ptr<QLockFile> lock_;
    bool running_ = false;
    // The store's loads when this sync began: one more, and what it changed there is gone.
    std::uint64_t loads_at_start_ = 0;
    int attempt_ = 0;         // of this sync, begun again after such a load
    bool finishing_ = false;  // the sync's writes under way
    bool record_due_ = false; // caldav.json still to be written
    Done done_;
    SyncOutcome outcome_;
    QUrl collection_;
    QString new_token_;
    std::deque<QString> to_fetch_;
    std::set<QString> fetched_; // hrefs seen in this sync
    std::vector<QString> gone_; // hrefs removed on the server
    std::deque<Write> writes_;
    bool store_changed_ = false;
    bool record_changed_ = false;
    std::unordered_map<std::string, std::size_t> index_; // of the store's items by id
    std::uint64_t indexed_revision_ = 0;                 // the store's revision it was made at
    void reindex();
};

} // namespace wobblet
