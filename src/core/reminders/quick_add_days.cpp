// Days: "hoy", "pasado mañana", "el próximo lunes", "24/12", "el 3 de marzo de 2027"; the
// end of a repeat ("hasta el 30 de junio"); and the days gone by, which are refused.
#include "core/reminders/quick_add_reader.h"

#include <algorithm>
#include <string>

namespace wobblet::quick_add_detail {

using namespace std::chrono;

// ---- days

void LineReader::set_day(Day d) {
    if (day_)
        fail("Hay dos días: " + in_quotes(day_->piece) + " y " + in_quotes(d.piece) + ".");
    day_ = std::move(d);
}

bool LineReader::next_word(std::string_view w) {
    return w == "proximo" || w == "proxima" || w == "siguiente";
}

// "ayer", "anteayer", "el lunes pasado", "la semana pasada", "hace 3 días": a reminder for a
// time gone by is refused rather than read as words of its text.
std::size_t LineReader::past_day_at(std::size_t i) const {
    std::size_t end = 0;
    if (is(i, "ayer") || is(i, "anteayer") || is(i, "antier"))
        end = i + 1;
    else if (is(i, "antes") && is(i + 1, "de") && is(i + 2, "ayer"))
        end = i + 3;
    else if (is(i, "el") && weekday_word(word(i + 1)) >= 0 && is(i + 2, "pasado"))
        end = i + 3;
    else if (is(i, "el") && is(i + 1, "pasado") && weekday_word(word(i + 2)) >= 0)
        end = i + 3;
    else if ((is(i, "la") && is(i + 1, "semana") && is(i + 2, "pasada")) ||
             (is(i, "el") && (is(i + 1, "mes") || is(i + 1, "ano")) && is(i + 2, "pasado")))
        end = i + 3;
    else if (is(i, "hace"))
        if (auto q = quantity_at(i + 1))
            end = i + 1 + q->used;
    if (end)
        fail(in_quotes(piece(i, end)) + " ya ha pasado.");
    return 0;
}

std::size_t LineReader::day_at(std::size_t i) {
    past_day_at(i);
    std::size_t j = i;
    bool from = false;
    const bool until = is(j, "hasta");
    if (until)
        j += 1;
    else if (is(j, "a") && is(j + 1, "partir") && (is(j + 2, "de") || is(j + 2, "del")))
        from = true, j += 3;
    else if (is(j, "desde"))
        from = true, j += 1;
    if (from && is(j - 1, "del")) {
        // "a partir del lunes": the article is already said
    } else if (is(j, "el") || is(j, "este")) {
        ++j;
    }
    if (from && (is(j, "las") || is(j, "la"))) {
        // "a partir de las 9": a time, read as one
        if (std::size_t n = clock_after_from(i, j))
            return n;
        return 0;
    }
    const bool article = j > i && (is(j - 1, "el") || is(j - 1, "del"));
    Day d;
    std::size_t end = 0;
    if (is(j, "hoy")) {
        end = j + 1;
    } else if (is(j, "pasado") && is(j + 1, "manana")) {
        d.offset = 2, end = j + 2;
    } else if (is(j, "manana")) {
        d.offset = 1, end = j + 1;
    } else if (int w = weekday_word(word(next_word(word(j)) ? j + 1 : j)); w >= 0) {
        d.kind = Day::Weekday, d.weekday = w, d.strict = next_word(word(j)), end = j + (d.strict ? 2 : 1);
        if (next_word(word(end)))
            d.strict = true, end += 1;
        else if (is(end, "que") && is(end + 1, "viene"))
            d.strict = true, end += 2;
        // "el lunes 3 de marzo", "el martes 22": the date, which must fall on that day
        Day dated;
        if (std::size_t e = date_phrase_at(end, dated, false)) {
            d = dated, d.check_weekday = w, end = e;
        } else if (auto n = digits_value(word(end)); n && word(end).size() <= 2) {
            dated.kind = Day::DayOfMonth, dated.d = int(*n);
            // "el lunes 9" is nine o'clock unless the next 9th is a Monday
            const auto next = next_day_of_month(dated.d);
            if ((next && weekday_number(*next) == w) || *n > 23)
                d = dated, d.check_weekday = w, end += 1;
        }
    } else {
        end = date_phrase_at(j, d, article);
    }
    if (!end)
        return 0;
    d.piece = piece(i, end);
    d.starts = from;
    check_exists(d);
    if (until) {
        if (until_)
            fail("Hay dos finales: " + in_quotes(until_->piece) + " y " + in_quotes(d.piece) + ".");
        until_ = std::move(d);
    } else {
        set_day(std::move(d));
    }
    return end - i;
}

// A date: 24/12, 24/12/2027, 24-12-2027, [día] 24 de diciembre [de 2027], and with
// `bare` "24" or "día 24" alone (the next 24th). Returns the end, or 0.
std::size_t LineReader::date_phrase_at(std::size_t j, Day& d, bool bare) const {
    if (auto date = date_word(word(j))) {
        d = *date;
        return j + 1;
    }
    std::size_t k = j;
    const bool dia = is(k, "dia");
    if (dia)
        ++k;
    auto num = number_at(k);
    if (!num)
        return 0;
    const std::size_t m = k + num->second;
    if (is(m, "de") && month_word(word(m + 1))) {
        d.kind = Day::Date, d.d = int(std::min(num->first, 99LL)), d.m = month_word(word(m + 1));
        std::size_t end = m + 2;
        if (is(end, "de") || is(end, "del")) {
            if (auto y = digits_value(word(end + 1)); y && word(end + 1).size() == 4)
                d.y = int(*y), end += 2;
        }
        return end;
    }
    const bool digits = digits_value(word(k)).has_value() && word(k).size() <= 2;
    if (bare && (dia || digits)) {
        d.kind = Day::DayOfMonth, d.d = int(std::min(num->first, 99LL));
        return m;
    }
    return 0;
}

// The next date from today on whose day of the month is `n`.
std::optional<LocalDate> LineReader::next_day_of_month(int n) const {
    if (n < 1 || n > 31)
        return std::nullopt;
    const LocalDate t = today();
    year_month ym = year_month_day{t}.year() / year_month_day{t}.month();
    for (int k = 0; k < 13; ++k, ym += months(1)) {
        const year_month_day ymd{ym / day(unsigned(n))};
        if (ymd.ok() && local_days{ymd} >= t)
            return local_days{ymd};
    }
    return std::nullopt;
}

// 31/02 never exists, 29/02 does in some year; a date with its year must be real.
void LineReader::check_exists(const Day& d) {
    if (d.kind != Day::Date && d.kind != Day::DayOfMonth)
        return;
    bool ok = d.d >= 1 && d.d <= 31;
    if (ok && d.kind == Day::Date) {
        const int y = d.y ? d.y : 2000;
        ok = y >= 1 && y <= 9999 && year_month_day{year{y}, month(unsigned(d.m)), day(unsigned(d.d))}.ok();
    }
    if (!ok)
        fail("La fecha " + in_quotes(d.piece) + " no existe.");
}

std::size_t LineReader::clock_after_from(std::size_t i, std::size_t j) {
    if (auto c = clock_word(word(j + 1))) {
        if (c->form == ClockWord::Plain)
            return clock_tail(i, j + 2, c->hour, 0, false);
        return clock_tail(i, j + 2, c->hour, c->minute, c->form != ClockWord::Suffix || c->minute);
    }
    if (auto num = number_at(j + 1); num && num->first <= 99)
        return clock_tail(i, j + 1 + num->second, int(num->first), 0, false);
    return 0;
}

// 24/12, 24/12/2027, 24-12-27.
std::optional<Day> LineReader::date_word(std::string_view w) {
    const std::size_t a = w.find_first_of("/-");
    if (a == std::string_view::npos)
        return std::nullopt;
    const char sep = w[a];
    const std::size_t b = w.find(sep, a + 1);
    const std::string_view d = w.substr(0, a);
    const std::string_view m =
        w.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1);
    const std::string_view y = b == std::string_view::npos ? std::string_view() : w.substr(b + 1);
    if (d.empty() || d.size() > 2 || m.empty() || m.size() > 2)
        return std::nullopt;
    if (b != std::string_view::npos && y.size() != 2 && y.size() != 4)
        return std::nullopt;
    if (sep == '-' && b == std::string_view::npos)
        return std::nullopt; // "2-1" is a score more often than the 2nd of January
    auto dv = digits_value(d), mv = digits_value(m);
    std::optional<long long> yv = y.empty() ? std::optional<long long>(0) : digits_value(y);
    if (!dv || !mv || !yv)
        return std::nullopt;
    Day out;
    out.kind = Day::Date, out.d = int(*dv), out.m = int(*mv), out.y = int(*yv);
    if (y.size() == 2)
        out.y += 2000;
    return out;
}

} // namespace wobblet::quick_add_detail
