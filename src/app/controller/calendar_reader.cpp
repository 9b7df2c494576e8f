#include "app/controller/calendar_reader.h"

#ifdef WOBBLET_CALENDAR

#include <QMetaObject>

#include "core/base/crypto.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace wobblet {

CalendarReader::CalendarReader(CalendarLimits limits, CalendarWork work, QObject* parent)
    : QObject(parent), limits_(limits), work_(std::move(work)) {
    work_.cancelled = &stop_;
#ifdef __GLIBC__
    // A calendar's text is one large buffer: kept apart from the heap, it goes back to the
    // system when freed. glibc would otherwise raise this bound after the first large free
    // and keep the next ones in the heap for the rest of the pet's life.
    static const bool once = [] { return ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024) == 1; }();
    (void)once;
#endif
}

CalendarReader::~CalendarReader() {
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
}

bool CalendarReader::start(Job job, Done done) {
    if (busy_)
        return false;
    if (worker_.joinable())
        worker_.join(); // over already: its result was handed over
    busy_ = true;
    worker_ = std::thread([this, job = std::move(job), done = std::move(done)]() mutable {
        Result result = read(job);
        // Handed over on this object's thread; a result for an object gone is dropped with it.
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result), done = std::move(done)]() mutable {
                busy_ = false;
                done(std::move(result));
            },
            Qt::QueuedConnection);
    });
    return true;
}

CalendarReader::Result CalendarReader::read(const Job& job) const {
    // However it ends: a large file's text and libical's trees were this thread's own, and
    // their memory goes back to the system instead of staying with the pet while it runs.
    struct GiveBack {
        ~GiveBack() {
#ifdef __GLIBC__
            ::malloc_trim(0);
#endif
        }
    } give_back;
    Result result;
    std::string text;
    try {
        text = read_calendar_file(job.path, limits_);
    } catch (const CalendarFileUnreadable& e) {
        result.missing = true;
        result.error = e.what();
        return result;
    } catch (const CalendarError& e) {
        result.error = e.what();
        return result;
    }
    result.digest = sha1_hex(text);
    if (job.unless_digest && *job.unless_digest == result.digest) {
        result.unchanged = true;
        return result;
    }
    try {
        result.read = read_calendar(text, job.now, job.source, limits_, work_);
    } catch (const CalendarError& e) {
        result.error = e.what();
    } catch (const std::exception&) {
        result.error = "No pude leer el calendario";
    }
    return result;
}

} // namespace wobblet

#endif
