// Times of day ("a las 9 y media", "18:30h", "a mediodía", "a las 9 pm") and parts of the day
// ("por la tarde", "esta noche").
#include "core/reminders/quick_add_reader.h"

#include <string>

namespace wobblet::quick_add_detail {

// ---- parts of the day

std::optional<Period::Kind> LineReader::period_word(std::string_view w) {
    if (w == "manana")
        return Period::Morning;
    if (w == "tarde")
        return Period::Afternoon;
    if (w == "noche")
        return Period::Night;
    return std::nullopt;
}

void LineReader::set_period(Period::Kind kind, std::string p) {
    if (period_)
        fail("Hay dos momentos del día: " + in_quotes(period_->piece) + " y " + in_quotes(p) + ".");
    period_ = Period{kind, std::move(p)};
}

std::size_t LineReader::period_at(std::size_t i) {
    if (is(i, "por") && is(i + 1, "la")) {
        if (auto kind = period_word(word(i + 2))) {
            set_period(*kind, piece(i, i + 3));
            return 3;
        }
    }
    if (is(i, "a") && is(i + 1, "la")) { // "a la tarde", as in much of America
        if (auto kind = period_word(word(i + 2))) {
            set_period(*kind, piece(i, i + 3));
            return 3;
        }
    }
    if (is(i, "esta")) {
        if (auto kind = period_word(word(i + 1))) {
            // "esta tarde" is today's afternoon.
            Day d;
            d.piece = piece(i, i + 2);
            set_day(d);
            set_period(*kind, d.piece);
            return 2;
        }
    }
    return 0;
}

// ---- times of day

// "am", "pm", "a.m.", "p.m." and "a. m.", "p. m." (as the Academy writes them) after an hour:
// the tokens they take, and the half of the day in `half`.
std::size_t LineReader::meridiem_at(std::size_t j, Half& half) const {
    const std::string_view w = word(j);
    if (w == "am" || w == "a.m") {
        half = Half::Am;
        return 1;
    }
    if (w == "pm" || w == "p.m") {
        half = Half::Pm;
        return 1;
    }
    // Two letters apart only with their dots: a lone "a" is a preposition.
    auto dotted = [&](std::size_t k, std::string_view letter) {
        const std::string_view raw = tokens_[k].raw;
        return word(k) == letter && raw.size() >= 2 && raw[1] == '.';
    };
    if (j + 1 < tokens_.size() && (dotted(j, "a") || dotted(j, "p")) && dotted(j + 1, "m")) {
        half = word(j) == "a" ? Half::Am : Half::Pm;
        return 2;
    }
    return 0;
}

// "9pm", "9:30am", "11p.m.": the hour written before the letters, and the half.
std::optional<std::pair<std::string_view, Half>> LineReader::meridiem_suffix(std::string_view w) {
    for (auto [suffix, half] : {std::pair<std::string_view, Half>{"a.m", Half::Am},
                                {"p.m", Half::Pm},
                                {"am", Half::Am},
                                {"pm", Half::Pm}}) {
        if (w.size() > suffix.size() && w.ends_with(suffix) && w[0] >= '0' && w[0] <= '9')
            return std::pair{w.substr(0, w.size() - suffix.size()), half};
    }
    return std::nullopt;
}

// After the hour: "y media", "y cuarto", "y 10", "menos cuarto", "en punto", "h",
// "horas", then "de la tarde" and the like. Returns the tokens used from `first`.
std::size_t LineReader::clock_tail(std::size_t first, std::size_t j, int hour, int minute, bool has_minutes,
                                   Half said) {
    if (!has_minutes) {
        if (is(j, "y") && is(j + 1, "media")) {
            minute = 30, j += 2;
        } else if (is(j, "y") && is(j + 1, "cuarto")) {
            minute = 15, j += 2;
        } else if (is(j, "menos") && is(j + 1, "cuarto")) {
            hour -= 1, minute = 45, j += 2;
        } else if (is(j, "y") || is(j, "menos")) {
            if (auto num = number_at(j + 1); num && num->first >= 1 && num->first <= 59) {
                const bool minus = is(j, "menos");
                const std::size_t after = j + 1 + num->second;
                // "y 10", "y diez minutos"; a plain "y" joining words is left alone
                if (is(after, "minutos") || is(after, "min") || (!is(j + 1, "un") && !is(j + 1, "una"))) {
                    minute = minus ? 60 - int(num->first) : int(num->first);
                    hour -= minus ? 1 : 0;
                    j = after + ((is(after, "minutos") || is(after, "min")) ? 1 : 0);
                }
            }
        } else if (is(j, "horas") || is(j, "h") || is(j, "hrs") || is(j, "hs")) {
            j += 1;
        }
        if (is(j, "en") && is(j + 1, "punto"))
            j += 2;
    }
    Half half = said;
    if (half != Half::None) {
        // the letters were written with the hour
    } else if (std::size_t n = meridiem_at(j, half)) {
        j += n;
    } else if ((is(j, "de") && is(j + 1, "la")) || is(j, "del")) {
        const std::size_t k = is(j, "del") ? j + 1 : j + 2;
        const std::string_view w = word(k);
        if (w == "manana" && !is(j, "del"))
            half = Half::Morning;
        else if (w == "tarde" && !is(j, "del"))
            half = Half::Afternoon;
        else if (w == "noche" && !is(j, "del"))
            half = Half::Night;
        else if (w == "madrugada" && !is(j, "del"))
            half = Half::SmallHours;
        else if (w == "mediodia" && is(j, "del"))
            half = Half::Afternoon;
        if (half != Half::None)
            j = k + 1;
    }
    const std::string p = piece(first, j);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        fail("La hora " + in_quotes(p) + " no existe.");
    if (half != Half::None && hour > 12 && half != Half::Afternoon && half != Half::Night)
        fail("La hora " + in_quotes(p) + " no existe.");
    if ((half == Half::Am || half == Half::Pm) && hour < 1)
        fail("La hora " + in_quotes(p) + " no existe.");
    hour = apply_half(hour, half);
    set_clock(ClockTime{hour, minute, half != Half::None, p});
    return j - first;
}

int LineReader::apply_half(int hour, Half half) {
    switch (half) {
    case Half::Afternoon:
        return hour >= 1 && hour <= 11 ? hour + 12 : hour;
    case Half::Night:
        if (hour == 12)
            return 0;
        return hour >= 5 && hour <= 11 ? hour + 12 : hour;
    case Half::SmallHours:
    case Half::Am:
        return hour == 12 ? 0 : hour;
    case Half::Pm:
        return hour < 12 ? hour + 12 : hour;
    case Half::Morning:
    case Half::None:
        break;
    }
    return hour;
}

void LineReader::set_clock(ClockTime c) {
    if (clock_)
        fail("Hay dos horas: " + in_quotes(clock_->piece) + " y " + in_quotes(c.piece) + ".");
    clock_ = std::move(c);
}

std::size_t LineReader::time_at(std::size_t i) {
    const bool at = is(i, "a") || is(i, "sobre") || is(i, "hacia") || is(i, "para");
    if (at && (is(i + 1, "las") || is(i + 1, "la"))) {
        const std::size_t j = i + 2;
        if (auto m = meridiem_suffix(word(j))) {
            if (auto c = clock_word(m->first); c && c->form != ClockWord::Suffix)
                return clock_tail(i, j + 1, c->hour, c->minute, true, m->second);
            return 0;
        }
        if (auto c = clock_word(word(j))) {
            if (c->form == ClockWord::Plain)
                return clock_tail(i, j + 1, c->hour, 0, false);
            return clock_tail(i, j + 1, c->hour, c->minute, c->form != ClockWord::Suffix || c->minute);
        }
        if (auto num = number_at(j); num && num->first <= 99)
            return clock_tail(i, j + num->second, int(num->first), 0, false);
        if (is(j, "medianoche")) {
            set_clock(ClockTime{0, 0, false, piece(i, j + 1)});
            return 3;
        }
        return 0;
    }
    if ((is(i, "a") || is(i, "al")) && (is(i + 1, "mediodia") || is(i + 1, "medianoche"))) {
        set_clock(ClockTime{is(i + 1, "mediodia") ? 12 : 0, 0, false, piece(i, i + 2)});
        return 2;
    }
    if (auto m = meridiem_suffix(word(i))) {
        if (auto c = clock_word(m->first); c && c->form != ClockWord::Suffix)
            return clock_tail(i, i + 1, c->hour, c->minute, true, m->second);
        return 0;
    }
    if (auto c = clock_word(word(i)); c && c->form == ClockWord::Plain) {
        // "9 pm": a bare hour with the half of the day after it
        Half half = Half::None;
        if (meridiem_at(i + 1, half))
            return clock_tail(i, i + 1, c->hour, 0, false);
        return 0;
    }
    if (auto c = clock_word(word(i)); c && c->form != ClockWord::Plain) {
        // "9.30" may be a price: only a real time of day counts.
        if (c->form == ClockWord::Dot && (c->hour > 23 || c->minute > 59))
            return 0;
        return clock_tail(i, i + 1, c->hour, c->minute, c->form != ClockWord::Suffix || c->minute);
    }
    return 0;
}

} // namespace wobblet::quick_add_detail
