// Repeats: "cada día", "cada 2 horas", "todos los lunes", "de lunes a viernes", "cada mes",
// "el día 5 de cada mes", "el último viernes de cada mes", "todos los años el 12 de octubre".
#include "core/reminders/quick_add_reader.h"

#include <array>
#include <string>

namespace wobblet::quick_add_detail {

namespace {

// The editor's "every" box goes from 1 to 999; a repeat the editor cannot show is refused
// rather than silently clamped the first time someone opens it there.
constexpr long long EDITOR_MAX_EVERY = 999;

// 1 to 4 for "primer" to "cuarto" (and their plurals), -1 for "último"; 0 for other words.
int ordinal_word(std::string_view w) {
    if (w.ends_with("s"))
        w.remove_suffix(1); // "los primeros lunes", "los últimos viernes"
    if (w == "primer" || w == "primero" || w == "1er" || w == "1º" || w == "1o")
        return 1;
    if (w == "segundo" || w == "2º" || w == "2o")
        return 2;
    if (w == "tercer" || w == "tercero" || w == "3er" || w == "3º" || w == "3o")
        return 3;
    if (w == "cuarto" || w == "4º" || w == "4o")
        return 4;
    if (w == "ultimo")
        return -1;
    return 0;
}

} // namespace

// ---- repeats

std::size_t LineReader::weekday_list_at(std::size_t i, std::array<bool, 7>& days) const {
    std::size_t j = i;
    int w = weekday_word(word(j));
    if (w < 0)
        return 0;
    days[std::size_t(w)] = true;
    ++j;
    for (;;) {
        std::size_t k = j;
        // "lunes, miércoles y viernes", "los lunes y los jueves"; "los lunes el martes"
        // is two different things
        if (is(k, "y") || is(k, "e")) {
            ++k;
            if (is(k, "los") || is(k, "el"))
                ++k;
        }
        int next = weekday_word(word(k));
        if (next < 0)
            break;
        days[std::size_t(next)] = true;
        j = k + 1;
    }
    return j - i;
}

// "de lunes a viernes", wrapping past Sunday.
std::size_t LineReader::weekday_range_at(std::size_t i, std::array<bool, 7>& days) const {
    if (!is(i, "de"))
        return 0;
    int from = weekday_word(word(i + 1));
    int to = weekday_word(word(i + 3));
    if (from < 0 || to < 0 || !is(i + 2, "a"))
        return 0;
    for (int d = from;; d = (d + 1) % 7) {
        days[std::size_t(d)] = true;
        if (d == to)
            break;
    }
    return 4;
}

std::array<bool, 7> LineReader::workdays() {
    return {true, true, true, true, true, false, false};
}

std::array<bool, 7> LineReader::weekend() {
    return {false, false, false, false, false, true, true};
}

// "de cada mes", "de todos los meses": the tokens they take, or 0.
std::size_t LineReader::of_every_month_at(std::size_t i) const {
    if (!is(i, "de"))
        return 0;
    if (is(i + 1, "cada") && is(i + 2, "mes"))
        return 3;
    if (is(i + 1, "todos") && is(i + 2, "los") && is(i + 3, "meses"))
        return 4;
    return 0;
}

// Where in the month: "el primer lunes", "el último viernes de cada mes", "cada primer lunes",
// "los últimos días de mes", "el primer día de cada mes". With "cada" (or "de cada mes") it is
// a monthly repeat; without, it waits for one ("cada mes, el primer lunes").
std::size_t LineReader::month_day_at(std::size_t i) {
    std::size_t j = i;
    bool every = false, lead = true;
    if (is(j, "cada"))
        every = true, j += 1;
    else if ((is(j, "todos") && is(j + 1, "los")) || (is(j, "todas") && is(j + 1, "las")))
        every = true, j += 2;
    else if (is(j, "los")) // "los primeros lunes de mes", as "los lunes" is every week
        every = true, j += 1;
    else if (is(j, "el"))
        j += 1;
    else
        lead = false;
    const int ordinal = ordinal_word(word(j));
    if (!ordinal)
        return 0;
    MonthDay on;
    if (int w = weekday_word(word(j + 1)); w >= 0)
        on.week = ordinal, on.weekday = w;
    else if (is(j + 1, "dia") || is(j + 1, "dias"))
        on.day = ordinal;
    else
        return 0;
    std::size_t end = j + 2;
    if (std::size_t n = of_every_month_at(end)) {
        every = true, end += n;
    } else if ((is(end, "de") || is(end, "del")) && is(end + 1, "mes")) {
        end += 2;
    } else if (!lead || (!every && on.day != 0)) {
        // "primer lunes" inside a text, "el primer día" of something else
        return 0;
    }
    on.piece = piece(i, end);
    if (every) {
        Repeat r;
        r.kind = Repeat::Monthly, r.on = on, r.piece = on.piece;
        add_repeat(std::move(r));
    } else {
        if (month_day_)
            fail("Hay dos días: " + in_quotes(month_day_->piece) + " y " + in_quotes(on.piece) + ".");
        month_day_ = std::move(on);
    }
    return end - i;
}

// "cada 12 de octubre", "todos los 3 de marzo": a yearly repeat on that date.
std::size_t LineReader::yearly_date_at(std::size_t j, Repeat& r) {
    Day d;
    const std::size_t end = date_phrase_at(j, d, false);
    if (!end || d.kind != Day::Date || d.y != 0)
        return 0;
    d.piece = piece(j, end);
    check_exists(d);
    set_day(std::move(d));
    r.kind = Repeat::Yearly;
    return end - j;
}

std::size_t LineReader::repeat_at(std::size_t i) {
    Repeat r;
    std::size_t n = 0;
    if (is(i, "cada")) {
        const std::size_t j = i + 1;
        auto day_number = digits_value(word(j + 1));
        const std::size_t of_month = of_every_month_at(j + 2) ? of_every_month_at(j + 2)
                                     : (is(j + 2, "de") || is(j + 2, "del")) && is(j + 3, "mes") ? 2
                                                                                                 : 0;
        if (is(j, "dia") && day_number && *day_number >= 1 && *day_number <= 31 && of_month) {
            // "cada día 15 de mes"; "cada día 2 pastillas" stays every day
            r.kind = Repeat::Monthly, r.on.day = int(*day_number), n = 3 + of_month;
        } else if (is(j, "dia")) {
            n = 2;
        } else if (is(j, "semana")) {
            r.kind = Repeat::Weekly, n = 2;
        } else if (is(j, "hora")) {
            r.kind = Repeat::Interval, r.every = 60, n = 2;
            n += extra_minutes_at(j + 1, r.every);
        } else if (is(j, "minuto")) {
            r.kind = Repeat::Interval, r.every = 1, n = 2;
        } else if (is(j, "media") && is(j + 1, "hora")) {
            r.kind = Repeat::Interval, r.every = 30, n = 3;
        } else if (is(j, "cuarto") && is(j + 1, "de") && is(j + 2, "hora")) {
            r.kind = Repeat::Interval, r.every = 15, n = 4;
        } else if (is(j, "fin") && is(j + 1, "de") && is(j + 2, "semana")) {
            r.kind = Repeat::Weekly, r.days = weekend(), n = 4;
        } else if (std::size_t k = weekday_list_at(j, r.days)) {
            r.kind = Repeat::Weekly, n = 1 + k;
        } else if (is(j, "mes")) {
            r.kind = Repeat::Monthly, n = 2;
        } else if (is(j, "ano")) {
            r.kind = Repeat::Yearly, n = 2;
        } else if (is(j, "fin") && is(j + 1, "de") && is(j + 2, "mes")) {
            r.kind = Repeat::Monthly, r.on.day = -1, n = 4;
        } else if (is(j, "segundo")) {
            refuse_seconds(piece(i, i + 2));
        } else if (std::size_t k = yearly_date_at(j, r)) {
            n = 1 + k;
        } else if (auto q = quantity_at(j)) {
            const std::size_t u = j + q->used;
            n = 1 + q->used;
            if (q->unit == "s") {
                refuse_seconds(piece(i, i + n));
            } else if (q->unit == "mo" || q->unit == "y") {
                r.kind = q->unit == "y" ? Repeat::Yearly : Repeat::Monthly;
                r.every = q->value;
            } else if (q->unit == "d") {
                r.every = q->value;
            } else if (q->unit == "w") {
                // Every few weeks is every 7n days, as the editor would have to say it.
                if (q->value == 1)
                    r.kind = Repeat::Weekly;
                else
                    r.every = q->value * 7;
            } else if (q->unit == "h") {
                r.kind = Repeat::Interval, r.every = q->value * 60;
                n += extra_minutes_at(u, r.every);
            } else {
                r.kind = Repeat::Interval, r.every = q->value;
            }
            const std::string p = piece(i, i + n);
            if (q->value == 0)
                fail(in_quotes(p) + " no es posible: el número tiene que ser al menos 1.");
            if (r.every > EDITOR_MAX_EVERY)
                fail(in_quotes(p) + " es demasiado: como mucho cada 999 " +
                     (r.kind == Repeat::Interval  ? "minutos."
                      : r.kind == Repeat::Monthly ? "meses."
                      : r.kind == Repeat::Yearly  ? "años."
                                                  : "días."));
        }
    } else if ((is(i, "todos") && is(i + 1, "los")) || (is(i, "todas") && is(i + 1, "las"))) {
        const std::size_t j = i + 2;
        const std::size_t dia = is(j, "dias") ? 1 : 0;
        auto day_number = digits_value(word(j + dia));
        if (day_number && *day_number >= 1 && *day_number <= 31 && of_every_month_at(j + dia + 1)) {
            // "todos los días 15 de cada mes", "todos los 15 de cada mes"
            r.kind = Repeat::Monthly, r.on.day = int(*day_number);
            n = 2 + dia + 1 + of_every_month_at(j + dia + 1);
        } else if (is(j, "dias") && is(j + 1, "laborables")) {
            r.kind = Repeat::Weekly, r.days = workdays(), n = 4;
        } else if (is(j, "dias")) {
            n = 3;
        } else if (is(j, "semanas")) {
            r.kind = Repeat::Weekly, n = 3;
        } else if (is(j, "meses")) {
            r.kind = Repeat::Monthly, n = 3;
        } else if (is(j, "anos")) {
            r.kind = Repeat::Yearly, n = 3;
        } else if (std::size_t k = yearly_date_at(j, r)) {
            n = 2 + k;
        } else if (is(j, "fines") && is(j + 1, "de") && is(j + 2, "semana")) {
            r.kind = Repeat::Weekly, r.days = weekend(), n = 5;
        } else if (std::size_t k = weekday_list_at(j, r.days)) {
            r.kind = Repeat::Weekly, n = 2 + k;
        }
    } else if (is(i, "los")) {
        const std::size_t j = i + 1;
        const std::size_t dia = is(j, "dias") ? 1 : 0;
        auto day_number = digits_value(word(j + dia));
        if (day_number && *day_number >= 1 && *day_number <= 31 && of_every_month_at(j + dia + 1)) {
            // "los días 15 de cada mes", "los 15 de cada mes"
            r.kind = Repeat::Monthly, r.on.day = int(*day_number);
            n = 1 + dia + 1 + of_every_month_at(j + dia + 1);
        } else if (is(j, "fines") && is(j + 1, "de") && is(j + 2, "semana")) {
            r.kind = Repeat::Weekly, r.days = weekend(), n = 4;
        } else if (is(j, "findes")) {
            r.kind = Repeat::Weekly, r.days = weekend(), n = 2;
        } else if (is(j, "dias") && is(j + 1, "laborables")) {
            r.kind = Repeat::Weekly, r.days = workdays(), n = 3;
        } else if (is(j, "laborables")) {
            r.kind = Repeat::Weekly, r.days = workdays(), n = 2;
        } else if (std::size_t k = weekday_list_at(j, r.days)) {
            r.kind = Repeat::Weekly, n = 1 + k;
        }
    } else if (is(i, "entre") && is(i + 1, "semana")) {
        r.kind = Repeat::Weekly, r.days = workdays(), n = 2;
    } else if (std::size_t k = weekday_range_at(i, r.days)) {
        r.kind = Repeat::Weekly, n = k;
    } else if (is(i, "diario") || is(i, "diariamente")) {
        n = 1;
    } else if (is(i, "a") && is(i + 1, "diario")) {
        n = 2;
    } else if (is(i, "semanalmente")) {
        r.kind = Repeat::Weekly, n = 1;
    } else if (is(i, "mensualmente")) {
        r.kind = Repeat::Monthly, n = 1;
    } else if (is(i, "anualmente")) {
        r.kind = Repeat::Yearly, n = 1;
    } else if (std::size_t k = of_every_month_at(i)) {
        // "el día 5 de cada mes": the day was read before
        r.kind = Repeat::Monthly, n = k;
    } else if (is(i, "de") && ((is(i + 1, "cada") && is(i + 2, "ano")) ||
                               (is(i + 1, "todos") && is(i + 2, "los") && is(i + 3, "anos")))) {
        // "el 3 de marzo de cada año"
        r.kind = Repeat::Yearly, n = is(i + 1, "cada") ? 3 : 4;
    }
    if (!n)
        return 0;
    r.piece = piece(i, i + n);
    add_repeat(std::move(r));
    return n;
}

// What the reminders cannot do, said plainly instead of leaving the words in the text.
void LineReader::refuse_seconds(const std::string& p) {
    fail(in_quotes(p) + " no se puede: los recordatorios van al minuto.");
}

void LineReader::add_repeat(Repeat r) {
    if (!repeat_) {
        repeat_ = std::move(r);
        return;
    }
    // "todos los días de lunes a viernes": the days narrow "every day".
    auto any_day = [](const Repeat& x) {
        for (bool d : x.days)
            if (d)
                return true;
        return false;
    };
    const bool old_every_day = repeat_->kind == Repeat::Daily && repeat_->every == 1;
    const bool new_every_day = r.kind == Repeat::Daily && r.every == 1;
    if (old_every_day && r.kind == Repeat::Weekly && any_day(r)) {
        r.piece = repeat_->piece + " " + r.piece;
        repeat_ = std::move(r);
        return;
    }
    if (new_every_day && repeat_->kind == Repeat::Weekly && any_day(*repeat_)) {
        repeat_->piece += " " + r.piece;
        return;
    }
    fail("Hay dos repeticiones: " + in_quotes(repeat_->piece) + " y " + in_quotes(r.piece) + ".");
}

} // namespace wobblet::quick_add_detail
