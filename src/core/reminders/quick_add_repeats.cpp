// Repeats: "cada día", "cada 2 horas", "todos los lunes", "de lunes a viernes".
#include "core/reminders/quick_add_reader.h"

#include <array>
#include <string>

namespace wobblet::quick_add_detail {

namespace {

// The editor's "every" box goes from 1 to 999; a repeat the editor cannot show is refused
// rather than silently clamped the first time someone opens it there.
constexpr long long EDITOR_MAX_EVERY = 999;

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

std::size_t LineReader::repeat_at(std::size_t i) {
    Repeat r;
    std::size_t n = 0;
    if (is(i, "cada")) {
        const std::size_t j = i + 1;
        if (is(j, "dia")) {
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
        } else if (is(j, "mes") || is(j, "ano") || is(j, "segundo")) {
            refuse_unit(piece(i, i + 2), word(j) == "segundo" ? "s" : "mo");
        } else if (auto q = quantity_at(j)) {
            const std::size_t u = j + q->used;
            n = 1 + q->used;
            if (q->unit == "mo" || q->unit == "y" || q->unit == "s") {
                refuse_unit(piece(i, i + n), q->unit);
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
                     (r.kind == Repeat::Interval ? "minutos." : "días."));
        }
    } else if ((is(i, "todos") && is(i + 1, "los")) || (is(i, "todas") && is(i + 1, "las"))) {
        const std::size_t j = i + 2;
        if (is(j, "dias") && is(j + 1, "laborables")) {
            r.kind = Repeat::Weekly, r.days = workdays(), n = 4;
        } else if (is(j, "dias")) {
            n = 3;
        } else if (is(j, "semanas")) {
            r.kind = Repeat::Weekly, n = 3;
        } else if (is(j, "meses") || is(j, "anos")) {
            refuse_unit(piece(i, i + 3), "mo");
        } else if (is(j, "fines") && is(j + 1, "de") && is(j + 2, "semana")) {
            r.kind = Repeat::Weekly, r.days = weekend(), n = 5;
        } else if (std::size_t k = weekday_list_at(j, r.days)) {
            r.kind = Repeat::Weekly, n = 2 + k;
        }
    } else if (is(i, "los")) {
        const std::size_t j = i + 1;
        if (is(j, "fines") && is(j + 1, "de") && is(j + 2, "semana")) {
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
    } else if (is(i, "mensualmente") || is(i, "anualmente")) {
        refuse_unit(piece(i, i + 1), "mo");
    }
    if (!n)
        return 0;
    r.piece = piece(i, i + n);
    add_repeat(std::move(r));
    return n;
}

// What the reminders cannot do, said plainly instead of leaving the words in the text.
void LineReader::refuse_unit(const std::string& p, std::string_view unit) {
    if (unit == "s")
        fail(in_quotes(p) + " no se puede: los recordatorios van al minuto.");
    fail(in_quotes(p) + " no se puede: se repite cada N días, cada semana o cada N minutos.");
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
