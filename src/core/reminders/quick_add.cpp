// The one-line reader's public functions, and what a line says resolved into a text and a
// due time.
#include "core/reminders/quick_add.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/base/text.h"
#include "core/reminders/quick_add_reader.h"
#include "core/reminders/reminders.h"

namespace wobblet {

using namespace std::chrono;

namespace {

// Turns one line of Spanish into a reminder or a message saying why it can't be read. The reader
// first passes over the tokens, marking those that matchers take and storing what they say in
// shared optional fields; only then does it build the text from the unmarked tokens and work out
// the due time from the fields. That order matters, since a time may be said before or after its
// day. A refusal anywhere throws, and the public entry point turns it into a returned error.
// Weekdays are counted from Monday as 0.
constexpr std::array<std::string_view, 7> WEEKDAY_FULL = {"Lunes",   "Martes", "Miércoles", "Jueves",
                                                          "Viernes", "Sábado", "Domingo"};

} // namespace

namespace quick_add_detail {

// Leaves the reading from however deep the call is. Because it never returns, a function with a
// result may end in a call to it without a return statement.
[[noreturn]] void fail(std::string message) {
    throw LineError{std::move(message)};
}

std::string in_quotes(std::string_view piece) {
    return "«" + std::string(piece) + "»";
}

// Reads the tokens in one pass, then resolves what they say.
QuickReminder LineReader::read() {
    // Each matcher returns how many tokens it used from i, or 0 to let the next one try. A token
    // that none of them claims stays unmarked and becomes part of the text.
    for (std::size_t i = 0; i < tokens_.size();) {
        std::size_t n = 0;
        if ((n = request_at(i)) || (n = month_day_at(i)) || (n = repeat_at(i)) || (n = span_at(i)) ||
            (n = period_at(i)) || (n = time_at(i))) {
            take(i, n);
            i += n;
            continue;
        }
        // Remembered so that the test after day_at can tell whether this very phrase set the end.
        // An end found earlier in the line doesn't stop a later day from having its bare hour.
        const bool had_until = until_.has_value();
        if ((n = day_at(i))) {
            take(i, n);
            i += n;
            // "mañana 9 llamar a Ana": a bare hour right after a day (not after an end).
            if (!clock_ && i < tokens_.size() && had_until == until_.has_value()) {
                // Only one or two digits up to 23 count as an hour, so in "mañana 24 velas" the 24
                // stays in the text.
                if (auto v = digits_value(tokens_[i].word); v && tokens_[i].word.size() <= 2 && *v <= 23) {
                    // clock_tail also reads what follows the hour: in "mañana 9 y media" it starts
                    // at the 9, takes three tokens and stores 09:30.
                    std::size_t m = clock_tail(i, i + 1, int(*v), 0, false);
                    take(i, m);
                    i += m;
                }
            }
            continue;
        }
        ++i;
    }
    QuickReminder out;
    out.text = text();
    if (out.text.empty())
        fail("Falta el texto: escribe qué hay que recordar.");
    resolve(out);
    // These two checks cover every way resolve can set the due time, repeats included. The year
    // goes first because the second message writes the date out.
    if (!year_ok(date_of(out.due)))
        fail("Esa fecha queda demasiado lejos.");
    if (out.due <= now_)
        fail("El " + when_text(out.due) + " ya ha pasado.");
    return out;
}

// ---- the text

// "recuérdame", "avísame" and the like before anything else is said: the request, not its text.
std::size_t LineReader::request_at(std::size_t i) const {
    // Words already taken may stand before the request, as in "mañana recuérdame...", but one kept
    // word before it makes it ordinary text.
    for (std::size_t k = 0; k < i; ++k)
        if (!used_[k])
            return 0;
    const std::string_view w = word(i);
    if (w == "recuerdame" || w == "recordarme" || w == "avisame" || w == "acuerdate" || w == "recuerda")
        return 1;
    return 0;
}

std::string LineReader::text() const {
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < tokens_.size(); ++i)
        if (!used_[i])
            kept.push_back(i);
    // "recuérdame que mañana tengo dentista", "avísame de sacar la ropa": the joining word of
    // the request goes with it.
    std::size_t request = 0;
    // Finds the taken request word again. If there is none, the index ends at tokens_.size(),
    // which is never below kept.front(), so no joining word is dropped.
    while (request < tokens_.size() && !(used_[request] && request_at(request)))
        ++request;
    if (!kept.empty() && request < kept.front() &&
        (word(kept.front()) == "que" || word(kept.front()) == "de" || word(kept.front()) == "para"))
        kept.erase(kept.begin());
    // "mañana a las 9 y llamar a Ana": an "y" that only joined the taken words goes too.
    auto joins_taken = [&](std::size_t i) {
        // Only an "y" or "e" beside a taken token counts, and only the first and last kept words
        // are tested. The one in "comprar pan y leche mañana" therefore stays.
        return (word(i) == "y" || word(i) == "e") &&
               ((i > 0 && used_[i - 1]) || (i + 1 < used_.size() && used_[i + 1]));
    };
    if (!kept.empty() && joins_taken(kept.front()))
        kept.erase(kept.begin());
    // Emptiness is tested again because the step before may have removed the only word left.
    if (!kept.empty() && joins_taken(kept.back()))
        kept.pop_back();
    std::string out;
    for (std::size_t i : kept) {
        if (!out.empty())
            out += ' ';
        // The raw spelling is used here, while the comparisons above use word(). The original
        // spacing is replaced by single spaces.
        out += tokens_[i].raw;
    }
    // Joining commas and dashes left at either end by the words taken away.
    auto joiner = [](char c) { return c == ',' || c == ';' || c == ':' || c == '-' || c == ' '; };
    // Text made up only of joiners shrinks to nothing here, and read() then reports it as missing.
    std::size_t b = 0, e = out.size();
    while (b < e && joiner(out[b]))
        ++b;
    while (e > b && joiner(out[e - 1]))
        --e;
    out = out.substr(b, e - b);
    capitalise(out);
    return out;
}

// ---- when

std::string LineReader::two(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", v % 100);
    return buf;
}

std::string LineReader::date_text(LocalDate d) {
    const year_month_day ymd{d};
    return two(unsigned(ymd.day())) + "/" + two(unsigned(ymd.month())) + "/" +
           std::to_string(int(ymd.year()));
}

std::string LineReader::when_text(LocalDateTime t) {
    const LocalDate d = date_of(t);
    // The time since that day's midnight, with seconds dropped, gives the hour and minute.
    const hh_mm_ss hms{floor<minutes>(t - d)};
    return date_text(d) + " a las " + two(unsigned(hms.hours().count())) + ":" +
           two(unsigned(hms.minutes().count()));
}

bool LineReader::year_ok(LocalDate d) {
    const year y = year_month_day{d}.year();
    return y >= year{1} && y <= year{9999};
}

// The minutes after midnight that the line asks for, if it names a time.
std::optional<int> LineReader::time_of_day() const {
    if (clock_) {
        // A half of the day said with the hour itself wins over a separate period. With "por la
        // tarde a las 5" the 5 has no half, so it becomes 17 and the result is 1020.
        int h = clock_->hour;
        if (period_ && !clock_->has_half) {
            // "por la tarde a las 5" is five in the afternoon
            h = apply_half(h, period_->kind == Period::Afternoon ? Half::Afternoon
                              : period_->kind == Period::Night   ? Half::Night
                                                                 : Half::Morning);
        }
        return h * 60 + clock_->minute;
    }
    // A period without an hour stands for 09:00, 17:00 or 21:00.
    if (period_)
        return period_->kind == Period::Morning     ? 9 * 60
               : period_->kind == Period::Afternoon ? 17 * 60
                                                    : 21 * 60;
    // Kept apart from the 09:00 default that callers apply, because they decide differently when
    // no time was said: a span of days keeps the current time, and a weekday that is today moves
    // on a week.
    return std::nullopt;
}

// The calendar day of an explicit day; a weekday said with a date must be the date's.
LocalDate LineReader::day_date(const Day& d, std::optional<int> tod) const {
    const LocalDate date = calendar_day(d, tod);
    // A negative check_weekday means that no weekday was said together with the date.
    if (d.check_weekday >= 0 && weekday_number(date) != d.check_weekday) {
        std::string name(WEEKDAY_FULL[std::size_t(weekday_number(date))]);
        // Lower-cases the first byte, which works because each name in the table starts with a
        // plain ASCII capital.
        name[0] = char(name[0] - 'A' + 'a');
        fail(in_quotes(d.piece) + " no cuadra: el " + date_text(date) + " es " + name + ".");
    }
    return date;
}

// Gives the date without comparing it with a weekday said beside it; day_date adds that. The time
// matters only for a weekday that falls today.
LocalDate LineReader::calendar_day(const Day& d, std::optional<int> tod) const {
    const LocalDate t = today();
    switch (d.kind) {
    case Day::Offset:
        return t + days(d.offset);
    case Day::Weekday: {
        // Days ahead, from 0 to 6: on a Thursday (3), Monday (0) gives (0 - 3 + 7) % 7 = 4.
        int diff = (d.weekday - weekday_number(t) + 7) % 7;
        if (diff == 0) {
            // On a Monday at 10:00, "el lunes a las 18" is today. Without a time, with an hour
            // already gone, or with "próximo", it is seven days on.
            const bool later_today = tod && LocalDateTime(t) + minutes(*tod) > now_;
            if (d.strict || !later_today)
                diff = 7;
        }
        return t + days(diff);
    }
    case Day::Date: {
        auto bad = [&] { fail("La fecha " + in_quotes(d.piece) + " no existe."); };
        // The ranges are checked before the numbers are turned into unsigned calendar fields.
        if (d.m < 1 || d.m > 12 || d.d < 1 || d.d > 31)
            bad();
        // A year of 0 means that none was said.
        if (d.y) {
            const year_month_day ymd{year{d.y}, month(unsigned(d.m)), day(unsigned(d.d))};
            if (!ymd.ok())
                bad();
            return local_days{ymd};
        }
        // The next such date from today on; 29/02 waits for a leap year.
        if (!year_month_day{year{2000}, month(unsigned(d.m)), day(unsigned(d.d))}.ok())
            bad();
        const int y0 = int(year_month_day{t}.year());
        // Eight years on is enough even across a century that isn't leap: after 29/02/2096 the
        // next one is 29/02/2104, since 2100 has none.
        for (int y = y0; y <= y0 + 8; ++y) {
            const year_month_day ymd{year{y}, month(unsigned(d.m)), day(unsigned(d.d))};
            if (ymd.ok() && local_days{ymd} >= t)
                return local_days{ymd};
        }
        bad();
        break;
    }
    case Day::DayOfMonth:
        if (auto next = next_day_of_month(d.d))
            return *next;
        break;
    }
    fail("La fecha " + in_quotes(d.piece) + " no existe.");
}

// A one-time due from the day and time the line names.
LocalDateTime LineReader::due_once(std::optional<int> tod) const {
    // Whole minutes, so a due time counted from now carries no seconds.
    const LocalDateTime base = floor<minutes>(now_);
    if (!day_) {
        const LocalDate t = today();
        const int m = tod.value_or(9 * 60);
        LocalDateTime due = LocalDateTime(t) + minutes(m);
        // One day is always enough, since the time lies within a single day: "a las 9" said at
        // 10:15 gives tomorrow at 09:00.
        if (due <= now_) // a time already gone today means tomorrow
            due += days(1);
        return due;
    }
    // A span of days with no time keeps the present hour and minute: three days from 16:42 is
    // 16:42, not 09:00.
    if (day_->from_span && !tod)
        return checked(base + days(day_->offset), day_->piece);
    const LocalDate d = day_date(*day_, tod);
    if (!year_ok(d))
        fail(in_quotes(day_->piece) + " queda demasiado lejos.");
    const LocalDateTime due = LocalDateTime(d) + minutes(tod.value_or(9 * 60));
    // A named day is never moved forward, unlike a bare time. "Hoy" with no hour means 09:00, so
    // it is refused from 09:00 on.
    if (due <= now_)
        fail("El " + when_text(due) + " ya ha pasado.");
    return due;
}

LocalDateTime LineReader::checked(LocalDateTime t, const std::string& p) {
    if (!year_ok(date_of(t)))
        fail(in_quotes(p) + " queda demasiado lejos.");
    return t;
}

// A monthly or yearly repeat: where in the month (or year) it falls and its first time after
// now. The line's day, if any, says either the day of the month ("el día 5"), the date of the
// year ("el 3 de marzo") or where the series starts ("a partir de mañana").
Json LineReader::month_repeat(QuickReminder& out, std::optional<int> tod) const {
    const Repeat& r = *repeat_;
    const bool yearly = r.kind == Repeat::Yearly;
    // A day said inside the repeat phrase comes before one said elsewhere in the line. If neither
    // exists, the switch or the start date fills it in below.
    MonthDay on = r.on.said() ? r.on : month_day_.value_or(MonthDay{});
    auto two_days = [&] {
        fail("Hay dos días: " + in_quotes(on.piece) + " y " + in_quotes(day_->piece) + ".");
    };
    LocalDate start = today();
    // Zero means not yet known; a yearly repeat then takes the month of its start date.
    int month = 0;
    if (day_) {
        switch (day_->kind) {
        case Day::Weekday:
            if (!day_->starts && yearly)
                fail(in_quotes(day_->piece) +
                     " no dice qué día del año: escribe la fecha, como «el 3 de marzo».");
            if (!day_->starts) {
                std::string name(WEEKDAY_FULL[std::size_t(day_->weekday)]);
                name[0] = char(name[0] - 'A' + 'a');
                fail(in_quotes(day_->piece) + " no dice qué " + name +
                     " del mes: escribe, por ejemplo, «el primer " + name + " de cada mes».");
            }
            // Reached only for a weekday that starts the series, such as "a partir del lunes"; the
            // day of the month is then taken from that date.
            start = day_date(*day_, tod);
            break;
        case Day::DayOfMonth:
            if (on.said())
                two_days();
            // Without a starting phrase, a monthly "el día 5" sets only the day, and the search
            // still begins today.
            if (yearly || day_->starts)
                start = day_date(*day_, tod);
            else
                on.day = day_->d;
            break;
        case Day::Date:
            if (on.said())
                two_days();
            start = day_date(*day_, tod);
            if (yearly) {
                // The year's own date from today on: 29 February is the 28th in other years.
                month = day_->m;
                // day_date has moved a 29/02 without a year to the next leap year, which would
                // skip the years between. It is still called first, as it checks any weekday said
                // with the date.
                if (!day_->y)
                    start = today();
            }
            on.day = day_->d;
            break;
        case Day::Offset:
            start = today() + days(day_->offset);
            break;
        }
        if (!year_ok(start))
            fail(in_quotes(day_->piece) + " queda demasiado lejos.");
    } else if (!on.said()) {
        // With no day at all, due_once picks today or tomorrow, and that date sets the day: "cada
        // mes a las 9" said on the 15th at 10:00 repeats on the 16th.
        start = date_of(due_once(tod));
    }
    const year_month_day ymd{start};
    if (yearly && !month)
        month = int(unsigned(ymd.month()));
    if (!on.said())
        on.day = int(unsigned(ymd.day()));
    // Built twice from the same day and month: with a step of 1 to find the first time, and with
    // the real step for the rule that is returned.
    auto rule = [&](long long every) {
        return yearly    ? yearly_repeat(every, month, on.day)
               : on.week ? monthly_weekday_repeat(every, on.week, on.weekday)
                         : monthly_repeat(every, on.day);
    };
    // The first one comes from the next month (or year) on; every few count from it.
    Reminder first;
    first.repeat = rule(1);
    first.due = first_occurrence_from(first.repeat, LocalDateTime(start) + minutes(tod.value_or(9 * 60)));
    std::optional<LocalDateTime> due = first.due;
    // The start may be today with its hour already gone, so the search goes on from now. No result
    // means that no later time could be found.
    if (first.due <= now_)
        due = first.next_occurrence(now_);
    if (!due)
        fail(in_quotes(r.piece) + " queda demasiado lejos.");
    out.due = *due;
    return rule(r.every);
}

void LineReader::resolve(QuickReminder& out) {
    const std::optional<int> tod = time_of_day();
    const LocalDateTime base = floor<minutes>(now_);
    if (month_day_ && (!repeat_ || repeat_->kind != Repeat::Monthly))
        fail(in_quotes(month_day_->piece) + " solo se entiende con «cada mes».");
    if (until_ && !repeat_)
        fail(in_quotes(until_->piece) + " solo vale para lo que se repite, como «cada día a las 8 " +
             until_->piece + "».");
    if (span_minutes_) {
        // A span in minutes already fixes the whole due time, so it stands alone. The first other
        // piece found is the one named in the message. An end needn't be listed: without a repeat
        // it was refused above, and with one the repeat is found here.
        const std::string* other = day_      ? &day_->piece
                                   : clock_  ? &clock_->piece
                                   : period_ ? &period_->piece
                                   : repeat_ ? &repeat_->piece
                                             : nullptr;
        if (other)
            fail(in_quotes(span_piece_) + " no puede ir con " + in_quotes(*other) + ".");
        out.due = checked(base + minutes(*span_minutes_), span_piece_);
        return;
    }
    if (!repeat_) {
        if (!day_ && !tod)
            fail("Falta cuándo: escribe un día o una hora, como «mañana a las 9».");
        out.due = due_once(tod);
        return;
    }
    Json repeat = Json::object();
    switch (repeat_->kind) {
    case Repeat::Interval:
        // With no day or time, the first one comes a full interval from now: every 30 minutes,
        // said at 10:15, starts at 10:45.
        out.due = (day_ || tod) ? due_once(tod) : base + minutes(repeat_->every);
        repeat["kind"] = "interval";
        repeat["every"] = int(repeat_->every);
        break;
    case Repeat::Daily:
        out.due = due_once(tod);
        repeat["kind"] = "daily";
        repeat["every"] = int(repeat_->every);
        break;
    case Repeat::Weekly: {
        std::array<bool, 7> set = repeat_->days;
        bool any = false;
        for (bool b : set)
            any = any || b;
        const int m = tod.value_or(9 * 60);
        LocalDate start = today();
        if (day_ && day_->kind == Day::Weekday) {
            if (any)
                fail("Hay dos días: " + in_quotes(repeat_->piece) + " y " + in_quotes(day_->piece) + ".");
            set[std::size_t(day_->weekday)] = any = true; // "cada semana, el lunes"
        } else if (day_) {
            start = day_date(*day_, tod);
            // The search below looks up to seven days past the start, so the dates after it must
            // be within range too.
            if (!year_ok(start) || !year_ok(start + days(8)))
                fail(in_quotes(day_->piece) + " queda demasiado lejos.");
            if (start < today())
                fail("El " + date_text(start) + " ya ha pasado.");
        }
        // With no weekday said, the first due time decides it, and its weekday becomes the only
        // one in the set.
        if (!any) {
            out.due = due_once(tod);
            set[std::size_t(weekday_number(date_of(out.due)))] = true;
        } else {
            // Eight days are tried, not seven: for "cada lunes a las 9" said on a Monday at 10:00,
            // k = 0 is already past and k = 7 is the answer. As the set isn't empty and the start
            // isn't before today, a due time is always found.
            for (int k = 0; k <= 7; ++k) {
                const LocalDate d = start + days(k);
                const LocalDateTime due = LocalDateTime(d) + minutes(m);
                if (set[std::size_t(weekday_number(d))] && due > now_) {
                    out.due = due;
                    break;
                }
            }
        }
        Json list = Json::array();
        for (std::size_t d = 0; d < set.size(); ++d)
            if (set[d])
                list.push_back(int(d));
        repeat["kind"] = "weekly";
        repeat["every"] = 1;
        repeat["weekdays"] = std::move(list);
        break;
    }
    case Repeat::Monthly:
    case Repeat::Yearly:
        repeat = month_repeat(out, tod);
        break;
    }
    // Done before the end is checked, so that the end is compared with the first time the rule
    // really gives.
    out.due = first_occurrence_from(repeat, out.due);
    if (until_) {
        // The whole day named: "hasta el 30 de junio" includes the 30th.
        const LocalDate last = calendar_day(*until_, std::nullopt);
        if (!year_ok(last))
            fail(in_quotes(until_->piece) + " queda demasiado lejos.");
        const LocalDateTime until = LocalDateTime(last) + hours(23) + minutes(59) + seconds(59);
        // "Cada día a las 8 hasta hoy" said at 09:00 fails here: the first time is tomorrow at
        // 08:00, after today's 23:59:59.
        if (until < out.due)
            fail(in_quotes(until_->piece) + " llega antes de la primera vez, el " + when_text(out.due) + ".");
        set_repeat_until(repeat, until);
    }
    out.repeat = std::move(repeat);
}

} // namespace quick_add_detail

std::variant<QuickReminder, QuickLineError> read_quick_line(std::string_view line, LocalDateTime now) {
    // Checked before anything looks at the words, so the reader is only given valid UTF-8.
    if (!valid_utf8(line))
        return QuickLineError{"La línea tiene bytes que no son texto UTF-8."};
    if (trim_blanks(line).empty())
        return QuickLineError{"Escribe qué hay que recordar y cuándo, como «mañana a las 9 llamar a Ana»."};
    // Only LineError becomes a returned message; any other exception passes through to the caller.
    try {
        return quick_add_detail::LineReader(line, now).read();
    } catch (const quick_add_detail::LineError& e) {
        return QuickLineError{e.message};
    }
}

std::string describe_quick_reminder(const QuickReminder& reminder, LocalDateTime now) {
    const LocalDate d = date_of(reminder.due);
    const year_month_day ymd{d};
    const hh_mm_ss hms{floor<minutes>(reminder.due - d)};
    auto two = [](unsigned v) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02u", v % 100);
        return std::string(buf);
    };
    const std::string hh_mm = two(unsigned(hms.hours().count())) + ":" + two(unsigned(hms.minutes().count()));
    const std::string dd_mm = two(unsigned(ymd.day())) + "/" + two(unsigned(ymd.month()));
    // Counts calendar days, not spans of 24 hours: at 23:50, something due at 00:10 is already
    // "Mañana".
    const auto ahead = (d - date_of(now)).count();
    std::string when;
    // Weekday names stop at six days ahead, because the seventh has today's name. That day, later
    // ones and past ones show the full date with its year.
    if (ahead == 0)
        when = "Hoy, " + dd_mm + " " + hh_mm;
    else if (ahead == 1)
        when = "Mañana, " + dd_mm + " " + hh_mm;
    else if (ahead > 1 && ahead < 7)
        when = std::string(WEEKDAY_FULL[std::size_t(weekday{d}.iso_encoding() - 1)]) + ", " + dd_mm + " " +
               hh_mm;
    else
        when = dd_mm + "/" + std::to_string(int(ymd.year())) + " " + hh_mm;
    // A temporary Reminder, filled with just the due time and the repeat, lets describe_repeat
    // word the repetition.
    Reminder shown;
    shown.due = reminder.due;
    shown.repeat = reminder.repeat;
    return when + " · " + shown.describe_repeat() + " · «" + reminder.text + "»";
}

} // namespace wobblet
