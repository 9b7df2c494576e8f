// Spans from now: "en 20 minutos", "dentro de hora y media", "en 3 días".
#include "core/reminders/quick_add_reader.h"

#include <algorithm>
#include <string>

namespace wobblet::quick_add_detail {

using namespace std::chrono;

namespace {

// Spans beyond this many minutes (about 5700 years) are refused before any arithmetic.
constexpr long long MAX_SPAN_MINUTES = 3'000'000'000LL;

} // namespace

// ---- spans from now

std::size_t LineReader::span_at(std::size_t i) {
    std::size_t j;
    if (is(i, "en"))
        j = i + 1;
    else if (is(i, "dentro") && is(i + 1, "de"))
        j = i + 2;
    else
        return 0;
    long long minutes = -1, days = -1;
    std::size_t end = 0;
    if (is(j, "media") && is(j + 1, "hora")) {
        minutes = 30, end = j + 2;
    } else if (is(j, "cuarto") && is(j + 1, "de") && is(j + 2, "hora")) {
        minutes = 15, end = j + 3;
    } else if ((is(j, "un") || is(j, "1")) && is(j + 1, "cuarto") && is(j + 2, "de") && is(j + 3, "hora")) {
        minutes = 15, end = j + 4;
    } else if ((is(j, "tres") || is(j, "3")) && is(j + 1, "cuartos") && is(j + 2, "de") &&
               is(j + 3, "hora")) {
        minutes = 45, end = j + 4;
    } else if (is(j, "hora")) { // "en hora y media" is rare, "dentro de hora y media" is not
        minutes = 60, end = j + 1;
        end += extra_minutes_at(end, minutes);
    } else if (auto q = quantity_at(j)) {
        end = j + q->used;
        if (q->unit == "min") {
            minutes = q->value;
        } else if (q->unit == "h") {
            minutes = q->value * 60;
            end += extra_minutes_at(end, minutes);
        } else if (q->unit == "s") {
            fail(in_quotes(piece(i, end)) + " no se puede: los recordatorios van al minuto.");
        } else if (q->unit == "mo" || q->unit == "y") {
            days = months_ahead(q->unit == "y" ? q->value * 12 : q->value, piece(i, end));
        } else {
            days = q->unit == "d" ? q->value : q->value * 7;
        }
        if (q->value == 0)
            fail(in_quotes(piece(i, end)) + " no es posible: el número tiene que ser al menos 1.");
    }
    if (!end)
        return 0;
    const std::string p = piece(i, end);
    if (minutes > MAX_SPAN_MINUTES || days > MAX_SPAN_MINUTES / 1440)
        fail(in_quotes(p) + " queda demasiado lejos.");
    if (days >= 0) {
        Day d;
        d.kind = Day::Offset, d.offset = days, d.from_span = true, d.piece = p;
        set_day(std::move(d));
    } else {
        if (span_minutes_)
            fail("Hay dos plazos: " + in_quotes(span_piece_) + " y " + in_quotes(p) + ".");
        span_minutes_ = minutes;
        span_piece_ = p;
    }
    return end - i;
}

// Days from today to the same day `n` months on; the 31st becomes the month's last day.
long long LineReader::months_ahead(long long n, const std::string& p) const {
    if (n > 12 * 10000)
        fail(in_quotes(p) + " queda demasiado lejos.");
    const year_month_day t{today()};
    const year_month ym = year_month{t.year(), t.month()} + months(n);
    const year_month_day last{ym / std::chrono::last};
    const year_month_day target = ym / std::min(t.day(), last.day());
    return (local_days{target} - today()).count();
}

} // namespace wobblet::quick_add_detail
