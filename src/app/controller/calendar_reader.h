#pragma once
// Calendar files read on a thread of their own, one at a time, so the pet keeps animating and
// answering while a large or hostile file is read; what was read comes back on the thread
// that asked, where it goes into the reminders. Built only with the calendar (libical).

#ifdef WOBBLET_CALENDAR

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <QObject>

#include "core/reminders/calendar.h"

namespace wobblet {

class CalendarReader : public QObject {
    Q_OBJECT

public:
    struct Job {
        fs::path path;
        LocalDateTime now{};
        CalendarSource source = CalendarSource::Import;
        // The digest of the text read last time: the same text again is not read again.
        std::optional<std::string> unless_digest;
    };
    struct Result {
        bool missing = false;   // the file could not be read at all (gone, being replaced)
        bool unchanged = false; // its text is the one of unless_digest
        std::string digest;     // of the text read
        std::optional<CalendarRead> read;
        std::string error; // why there is no read: the user's message (Spanish)
    };
    using Done = std::function<void(Result)>;

    // `work`: the clock the readings run on (a steady one when empty); tests give their own.
    explicit CalendarReader(CalendarLimits limits = {}, CalendarWork work = {}, QObject* parent = nullptr);
    // Stops the reading under way and waits for it (a step of libical at most).
    ~CalendarReader() override;
    CalendarReader(const CalendarReader&) = delete;
    CalendarReader& operator=(const CalendarReader&) = delete;

    // From the start of a reading until its result has been handed over.
    bool busy() const { return busy_; }
    // Starts reading; false (and nothing done) while another reading is busy. `done` runs on
    // this object's thread, from its event loop.
    bool start(Job job, Done done);

    const CalendarLimits& limits() const { return limits_; }

private:
    Result read(const Job& job) const;

    CalendarLimits limits_;
    CalendarWork work_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
    bool busy_ = false;
};

} // namespace wobblet

#endif
