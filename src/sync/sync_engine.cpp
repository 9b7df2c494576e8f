#include "sync/sync_engine.h"

#include <QLockFile>
#include <QNetworkAccessManager>
#include <QTimer>

#include "core/reminders/calendar.h"
#include "core/reminders/merge.h"
#include "core/reminders/vtodo.h"
#include "sync/dav_xml.h"

namespace wobblet {

namespace {

using dav::Client;
const Client::Header XML{"Content-Type", "application/xml; charset=utf-8"};
const Client::Header ICS{"Content-Type", "text/calendar; charset=utf-8"};

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

std::optional<Reminder> form_of(const Reminder* r) {
    return r ? std::optional<Reminder>(task_form(*r)) : std::nullopt;
}

QString counted(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

// Long enough that the event loop draws and answers clicks before the next piece of work.
constexpr int YIELD_MS = 10;

} // namespace

QString SyncOutcome::summary() const {
    if (!ok())
        return error;
    QStringList parts;
    if (received)
        parts << counted(received, "recibido", "recibidos");
    if (removed)
        parts << counted(removed, "quitado aquí", "quitados aquí");
    if (sent)
        parts << counted(sent, "enviado", "enviados");
    if (deleted)
        parts << counted(deleted, "borrado en el servidor", "borrados en el servidor");
    return parts.isEmpty() ? QStringLiteral("Sincronizado: sin cambios")
                           : QStringLiteral("Sincronizado: ") + parts.join(QStringLiteral(", "));
}

QString sync_lock_path(const fs::path& record_path) {
    return QString::fromStdU16String(record_path.u16string()) + QStringLiteral(".lock");
}

SyncEngine::SyncEngine(QNetworkAccessManager& network, ReminderStore& store, fs::path record_path,
                       Clock clock, std::function<void()> save_store, SyncOptions options, QObject* parent)
    : QObject(parent), network_(network), store_(store), record_path_(std::move(record_path)),
      clock_(std::move(clock)), save_store_(std::move(save_store)), options_(options) {}

SyncEngine::~SyncEngine() {
    // Gone between the two writes of a sync's end (the program quitting): the second one now.
    if (record_due_)
        save_record();
}

const SyncRecord* SyncEngine::record() {
    // A sync under way works on its own copy to its end, whatever happens to the file.
    if (running_)
        return &*record_;
    std::error_code ec;
    const auto time = fs::last_write_time(record_path_, ec);
    const auto size = ec ? 0 : fs::file_size(record_path_, ec);
    if (ec) {
        record_.reset();
        return nullptr;
    }
    // Read again only when the file changed (another process, a hand edit).
    if (!record_ || time != record_time_ || size != record_size_) {
        record_ = load_sync_record(record_path_, clock_());
        record_time_ = time;
        record_size_ = size;
    }
    return record_ ? &*record_ : nullptr;
}

bool SyncEngine::start(const QString& password, Done done) {
    if (running_)
        return false;
    const SyncRecord* rec = record();
    if (!rec || !rec->configured())
        return false;
    // One sync at a time, whichever process runs it; a lock left by a killed one is taken over.
    lock_ = std::make_unique<QLockFile>(sync_lock_path(record_path_));
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    running_ = true;
    done_ = std::move(done);
    attempt_ = 0;
    collection_ = QUrl(qs(rec->collection));
    if (!collection_.path().endsWith(QLatin1Char('/')))
        collection_.setPath(collection_.path() + QLatin1Char('/'));
    QUrl origin = collection_;
    origin.setPath(QString());
    client_ = std::make_unique<Client>(
        network_, dav::Account{origin, qs(rec->user), password, qs(rec->pinned_certificate)},
        options_.client);
    begin();
    return true;
}

void SyncEngine::begin() {
    outcome_ = {};
    new_token_.clear();
    to_fetch_.clear();
    fetched_.clear();
    gone_.clear();
    writes_.clear();
    store_changed_ = record_changed_ = false;
    loads_at_start_ = store_.counters().loads;
    reindex();
    list_changes();
}

void SyncEngine::reindex() {
    index_.clear();
    for (std::size_t i = 0; i < store_.items.size(); ++i)
        index_.try_emplace(store_.items[i].id, i);
    indexed_revision_ = store_.revision();
}

QUrl SyncEngine::url_of(const QString& href) const {
    QUrl url = collection_;
    url.setPath(href, QUrl::DecodedMode);
    return url;
}

QString SyncEngine::key_of(const QUrl& url) const {
    return url.path(QUrl::FullyDecoded);
}

Reminder* SyncEngine::ours(const std::string& id) {
    // The list changed under the sync (a reminder removed, added or read in here): every
    // position may have moved.
    if (store_.revision() != indexed_revision_)
        reindex();
    auto it = index_.find(id);
    if (it == index_.end() || it->second >= store_.items.size() || store_.items[it->second].id != id)
        return nullptr;
    return &store_.items[it->second];
}

void SyncEngine::put_local(const std::string& id, const std::optional<Reminder>& r) {
    Reminder* here = ours(id);
    if (r && here) {
        *here = *r;
    } else if (r) {
        index_[id] = store_.items.size();
        store_.items.push_back(*r);
    } else if (here) {
        store_.items.erase(store_.items.begin() + (here - store_.items.data()));
        reindex();
    }
    store_changed_ = true;
}

void SyncEngine::agree(const std::string& id, const QString& href, const QByteArray& etag,
                       const std::optional<Reminder>& base) {
    SyncRecord& rec = *record_;
    const std::string key = href.toStdString();
    auto it = rec.by_href.find(key);
    SyncedTask task{base ? id : std::string(), key, etag.toStdString(), base};
    if (it != rec.by_href.end()) {
        SyncedTask& old = rec.tasks[it->second];
        if (!old.id.empty() && old.id != task.id)
            rec.by_id.erase(old.id);
        old = std::move(task);
        if (!old.id.empty())
            rec.by_id[old.id] = it->second;
    } else {
        rec.tasks.push_back(std::move(task));
        rec.by_href[key] = rec.tasks.size() - 1;
        if (base)
            rec.by_id[id] = rec.tasks.size() - 1;
    }
    record_changed_ = true;
}

void SyncEngine::list_changes() {
    const QString token = qs(record_->sync_token);
    client_->send("REPORT", collection_, dav::sync_collection_body(token), {XML, {"Depth", "0"}},
                  [this, token](const dav::Reply& r) {
                      if (!r.error.isEmpty())
                          return fail_reply(r, "");
                      if (r.status != 207) {
                          // A token the server no longer knows: everything again. No
                          // sync-collection at all: every ETag compared.
                          if (!token.isEmpty()) {
                              record_->sync_token.clear();
                              record_changed_ = true;
                              return list_changes();
                          }
                          return full_listing();
                      }
                      auto ms = multistatus_or_finish(r);
                      if (!ms)
                          return;
                      std::vector<std::pair<QString, QByteArray>> present;
                      QStringList removed;
                      for (const dav::Response& res : ms->responses) {
                          const QUrl url =
                              dav::resolve_href(r.url, res.hrefs.front(), client_->account().origin);
                          if (url.isEmpty())
                              continue;
                          if (res.status == 404)
                              removed << key_of(url);
                          else if (const dav::Property* etag = res.prop(dav::DAV_NS, "getetag"))
                              present.emplace_back(key_of(url), etag->text.trimmed().toUtf8());
                      }
                      // The listing of a large list is read in one go; what it means is
                      // worked out on a later turn of the event loop.
                      const std::size_t size = present.size();
                      later(size, [this, present = std::move(present), complete = token.isEmpty(),
                                   removed = std::move(removed), new_token = ms->sync_token] {
                          take_listing(present, complete, removed, new_token);
                      });
                  });
}

std::optional<dav::Multistatus> SyncEngine::multistatus_or_finish(const dav::Reply& r) {
    QString error;
    auto ms = dav::read_multistatus(r.body, &error);
    if (!ms)
        finish(QStringLiteral("respuesta ilegible (%1)").arg(error));
    return ms;
}

void SyncEngine::full_listing() {
    client_->send(
        "REPORT", collection_, dav::calendar_query_body(), {XML, {"Depth", "1"}},
        [this](const dav::Reply& r) {
            if (r.status != 207)
                return fail_reply(r, "");
            auto ms = multistatus_or_finish(r);
            if (!ms)
                return;
            std::vector<std::pair<QString, QByteArray>> present;
            for (const dav::Response& res : ms->responses) {
                const QUrl url = dav::resolve_href(r.url, res.hrefs.front(), client_->account().origin);
                if (const dav::Property* etag = res.prop(dav::DAV_NS, "getetag"); etag && !url.isEmpty())
                    present.emplace_back(key_of(url), etag->text.trimmed().toUtf8());
            }
            const std::size_t size = present.size();
            later(size, [this, present = std::move(present)] { take_listing(present, true, {}, {}); });
        });
}

void SyncEngine::take_listing(const std::vector<std::pair<QString, QByteArray>>& present, bool complete,
                              const QStringList& removed, const QString& token) {
    new_token_ = token;
    const QString home = key_of(collection_);
    std::set<QString> listed;
    for (const auto& [href, etag] : present) {
        // Only members of the task list.
        if (!href.startsWith(home) || href == home)
            continue;
        listed.insert(href);
        auto it = record_->by_href.find(href.toStdString());
        if (it == record_->by_href.end() || record_->tasks[it->second].etag != etag.toStdString())
            to_fetch_.push_back(href);
    }
    std::set<QString> leaving(to_fetch_.begin(), to_fetch_.end());
    for (const QString& href : removed)
        if (record_->by_href.count(href.toStdString()) && leaving.insert(href).second)
            gone_.push_back(href);
    if (complete)
        for (const SyncedTask& t : record_->tasks) {
            const QString href = qs(t.href);
            if (!listed.count(href) && leaving.insert(href).second)
                gone_.push_back(href);
        }
    // What changed here since the agreed form: fetched first, to be merged with the server's text.
    for (const SyncedTask& t : record_->tasks) {
        if (t.id.empty() || !t.base)
            continue;
        const QString href = qs(t.href);
        if (leaving.count(href))
            continue;
        const Reminder* here = ours(t.id);
        if (!here) {
            Write w{t.id, href, QByteArray::fromStdString(t.etag), std::nullopt, std::nullopt, 0};
            writes_.push_back(std::move(w));
        } else if (!same_task_fields(*here, *t.base)) {
            to_fetch_.push_back(href);
            leaving.insert(href);
        }
    }
    fetch_next();
}

void SyncEngine::fetch_next() {
    if (to_fetch_.empty()) {
        for (const QString& href : gone_)
            process({href, {}, std::nullopt, 0});
        gone_.clear();
        return local_changes();
    }
    QStringList batch;
    while (!to_fetch_.empty() && batch.size() < options_.multiget_batch) {
        batch << url_of(to_fetch_.front()).path(QUrl::FullyEncoded);
        to_fetch_.pop_front();
    }
    client_->send(
        "REPORT", collection_, dav::multiget_body(batch), {XML, {"Depth", "1"}}, [this](const dav::Reply& r) {
            if (r.status != 207)
                return fail_reply(r, "");
            auto ms = multistatus_or_finish(r);
            if (!ms)
                return;
            for (const dav::Response& res : ms->responses) {
                const QUrl url = dav::resolve_href(r.url, res.hrefs.front(), client_->account().origin);
                if (url.isEmpty())
                    continue;
                const QString href = key_of(url);
                if (res.status == 404) {
                    process({href, {}, std::nullopt, 0});
                    continue;
                }
                const dav::Property* data = res.prop(dav::CALDAV_NS, "calendar-data");
                const dav::Property* etag = res.prop(dav::DAV_NS, "getetag");
                if (data && etag)
                    process({href, etag->text.trimmed().toUtf8(), data->text.toStdString(), 0});
            }
            fetch_next();
        });
}

void SyncEngine::process(const Fetched& f) {
    if (!fetched_.insert(f.href).second && f.attempt == 0)
        return;
    const std::string key = f.href.toStdString();
    auto entry_at = record_->by_href.find(key);
    const SyncedTask* entry =
        entry_at == record_->by_href.end() ? nullptr : &record_->tasks[entry_at->second];

    TaskRead read;
    if (f.ics) {
        try {
            read = read_task(*f.ics);
        } catch (const CalendarError&) {
            // Broken on the server: left as it is, and read again next time.
            return;
        }
    }
    std::optional<Reminder> theirs = read.reminder;
    std::string id = entry && !entry->id.empty() ? entry->id : theirs ? theirs->id : std::string();
    if (id.empty()) {
        // Not a reminder (no time): remembered so it is not fetched again, never touched.
        if (f.ics)
            agree({}, f.href, f.etag, std::nullopt);
        else if (entry)
            record_->tasks[entry_at->second].etag.clear();
        return;
    }
    if (theirs)
        theirs->id = id;
    const std::optional<Reminder> base = entry ? entry->base : std::nullopt;
    Reminder* here = ours(id);
    const std::optional<Reminder> mine = form_of(here);
    RecordMerge m = merge_reminder(base, mine, theirs);
    // The object the write starts from: the server's, or its series moved on.
    std::optional<std::string> server_text = f.ics;
    if (read.foreign_rule && theirs && !theirs->done_at && m.result && m.result->done_at) {
        // Done here, but the series is another device's and its rule is not ours: only this
        // time is done, and the series goes on to its next time, as a repeat of ours does.
        const SeriesStep step = next_in_series(*f.ics, *m.result->done_at, clock_());
        std::optional<Reminder> moved;
        if (step.kind == SeriesStep::Moved) {
            try {
                moved = read_task(step.ics).reminder;
            } catch (const CalendarError&) {
            }
        }
        if (moved) {
            m.result->done_at.reset();
            m.result->snooze_until.reset();
            m.result->due = moved->due;
            server_text = step.ics;
        } else if (step.kind != SeriesStep::Ended) {
            // Its next time cannot be told: the series stays on the server as it is, and the
            // completion stays here.
            if (!mine || !same_task_fields(*m.result, *mine)) {
                put_local(id, m.result);
                ++outcome_.received;
            }
            agree(id, f.href, f.etag, m.result);
            return;
        }
    }

    if (m.result && (!mine || !same_task_fields(*m.result, *mine))) {
        put_local(id, m.result);
        ++outcome_.received;
    } else if (!m.result && mine) {
        put_local(id, std::nullopt);
        ++outcome_.removed;
    }
    if (m.restored && mine && !theirs && m.result)
        outcome_.restored << qs(m.result->text);

    if (m.result) {
        if (theirs && same_task_fields(*m.result, *theirs)) {
            agree(id, f.href, f.etag, m.result);
            return;
        }
        Write w;
        w.id = id;
        w.href = f.href;
        w.etag = f.ics ? f.etag : QByteArray();
        try {
            w.ics = write_task(server_text, *m.result, clock_());
        } catch (const CalendarError&) {
            return;
        }
        w.agreed = m.result;
        w.attempt = f.attempt;
        writes_.push_back(std::move(w));
    } else if (f.ics && theirs) {
        writes_.push_back({id, f.href, f.etag, std::nullopt, std::nullopt, f.attempt});
    } else if (f.ics) {
        agree({}, f.href, f.etag, std::nullopt);
    } else if (entry) {
        // Gone on both sides.
        const std::size_t at = entry_at->second;
        record_->tasks.erase(record_->tasks.begin() + std::ptrdiff_t(at));
        record_->index();
        record_changed_ = true;
    }
}

void SyncEngine::local_changes() {
    const QString home = key_of(collection_);
    std::set<std::string> pending;
    for (const Write& w : writes_)
        pending.insert(w.id);
    for (const Reminder& r : store_.items) {
        if (record_->by_id.count(r.id) || !pending.insert(r.id).second)
            continue;
        // Its text is made when it is sent: thousands of them at once would hold the pet still.
        Write w;
        w.id = r.id;
        w.href = home + QString::fromLatin1(QUrl::toPercentEncoding(qs(r.id))) + QStringLiteral(".ics");
        w.agreed = task_form(r);
        w.fresh = true;
        writes_.push_back(std::move(w));
    }
    write_next();
}

void SyncEngine::write_next() {
    Write w;
    for (;;) {
        if (writes_.empty())
            return finish();
        w = std::move(writes_.front());
        writes_.pop_front();
        if (!w.fresh)
            break;
        try {
            w.ics = write_task(std::nullopt, *w.agreed, clock_());
            break;
        } catch (const CalendarError&) {
            // Not a task the calendar can write: it stays here only.
        }
    }
    const QUrl url = url_of(w.href);
    if (!w.ics) {
        client_->send("DELETE", url, {}, {{"If-Match", w.etag}}, [this, w](const dav::Reply& r) {
            if (r.status == 412)
                return refetch(w);
            if (!r.ok() && r.status != 404)
                return fail_reply(r, "");
            if (auto it = record_->by_href.find(w.href.toStdString()); it != record_->by_href.end()) {
                record_->tasks.erase(record_->tasks.begin() + std::ptrdiff_t(it->second));
                record_->index();
                record_changed_ = true;
            }
            ++outcome_.deleted;
            write_next();
        });
        return;
    }
    std::vector<Client::Header> headers{ICS};
    if (w.etag.isEmpty())
        headers.push_back({"If-None-Match", "*"});
    else
        headers.push_back({"If-Match", w.etag});
    client_->send("PUT", url, QByteArray::fromStdString(*w.ics), headers, [this, w](const dav::Reply& r) {
        if (r.status == 412)
            return refetch(w);
        if (!r.ok())
            return fail_reply(r, "");
        // Without an ETag (the server changed what it stored) the next sync reads it back.
        agree(w.id, w.href, r.etag, w.agreed);
        ++outcome_.sent;
        write_next();
    });
}

void SyncEngine::refetch(const Write& w) {
    if (w.attempt + 1 > options_.max_retries)
        return finish(QStringLiteral("la tarea «%1» cambia en el servidor a cada intento")
                          .arg(w.agreed ? qs(w.agreed->text) : w.href));
    client_->send("GET", url_of(w.href), {}, {}, [this, w](const dav::Reply& r) {
        if (r.status == 404) {
            process({w.href, {}, std::nullopt, w.attempt + 1});
        } else if (r.ok()) {
            process({w.href, r.etag, r.body.toStdString(), w.attempt + 1});
        } else {
            return fail_reply(r, "");
        }
        write_next();
    });
}

void SyncEngine::fail_reply(const dav::Reply& r, const char*) {
    QString error = r.error;
    if (error.isEmpty())
        error = QStringLiteral("contestó %1").arg(r.status);
    finish(error, r.fingerprint);
}

bool SyncEngine::save_reminders() {
    if (!store_changed_)
        return true;
    try {
        save_store_();
    } catch (const std::exception&) {
        // What the store holds is agreed with the server only once it is written.
        if (outcome_.ok())
            outcome_.error = QStringLiteral("no pude guardar los recordatorios");
        return false;
    }
    store_changed_ = false;
    return true;
}

void SyncEngine::save_record() {
    record_due_ = false;
    if (!record_changed_)
        return;
    try {
        save_sync_record(record_path_, *record_);
        std::error_code ec;
        record_time_ = fs::last_write_time(record_path_, ec);
        record_size_ = fs::file_size(record_path_, ec);
        record_changed_ = false;
    } catch (const std::exception&) {
        if (outcome_.ok())
            outcome_.error = QStringLiteral("no pude guardar caldav.json");
    }
}

void SyncEngine::finish(const QString& error, const QString& fingerprint) {
    if (!running_ || finishing_)
        return;
    finishing_ = true;
    outcome_.error = error;
    outcome_.fingerprint = fingerprint;
    if (error.isEmpty()) {
        if (record_->sync_token != new_token_.toStdString()) {
            record_->sync_token = new_token_.toStdString();
            record_changed_ = true;
        }
        record_->last_sync = clock_();
    }
    to_fetch_.clear();
    writes_.clear();
    // reminders.json first, caldav.json on the next turn of the event loop: with thousands of
    // tasks each write is a stall of its own, and the pet draws and answers clicks between the
    // two. Cut off between them, the next sync finds the tasks again by their UIDs.
    if (!save_reminders())
        return end();
    if (store_.counters().loads != loads_at_start_) {
        // The list was read again from the file while this sync changed it (a hand edit):
        // what it took in may be gone there, and caldav.json must not say it is agreed. The
        // record on disk stays as it was, and the sync begins again from it, once.
        record_ = load_sync_record(record_path_, clock_());
        record_changed_ = false;
        if (!record_ || !record_->configured() || !outcome_.ok() || ++attempt_ > 1) {
            if (outcome_.ok())
                outcome_.error = QStringLiteral("reminders.json cambió durante la sincronización");
            record_.reset(); // read again at the next look
            return end();
        }
        collection_ = QUrl(qs(record_->collection));
        if (!collection_.path().endsWith(QLatin1Char('/')))
            collection_.setPath(collection_.path() + QLatin1Char('/'));
        finishing_ = false;
        return later(options_.yield_above, [this] { begin(); });
    }
    record_due_ = record_changed_;
    if (!record_due_)
        return end();
    later(record_->tasks.size(), [this] {
        save_record();
        end();
    });
}

void SyncEngine::later(std::size_t size, std::function<void()> work) {
    if (size < options_.yield_above)
        return work();
    QTimer::singleShot(YIELD_MS, this, std::move(work));
}

void SyncEngine::end() {
    lock_.reset();
    running_ = false;
    finishing_ = false;
    Done done = std::move(done_);
    done_ = {};
    // The client goes once its own callback has returned.
    if (client_)
        client_.release()->deleteLater();
    if (done)
        done(outcome_);
}

} // namespace wobblet
