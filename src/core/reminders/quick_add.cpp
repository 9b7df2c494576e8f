#include "core/reminders/quick_add.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/reminders/reminders.h"
#include "core/base/text.h"

namespace wobblet {

using namespace std::chrono;

namespace {

// The editor's "every" box goes from 1 to 999; a repeat the editor cannot show is refused
// rather than silently clamped the first time someone opens it there.
constexpr long long EDITOR_MAX_EVERY = 999;
// Spans beyond this many minutes (about 5700 years) are refused before any arithmetic.
constexpr long long MAX_SPAN_MINUTES = 3'000'000'000LL;

struct LineError {
    std::string message;
};

[[noreturn]] void fail(std::string message) {
    throw LineError{std::move(message)};
}

std::string in_quotes(std::string_view piece) {
    return "«" + std::string(piece) + "»";
}

// ---- text -------------------------------------------------------------------------------

char32_t decode(std::string_view s, std::size_t len) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (len == 1)
        return c;
    char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    return cp;
}

// The length of the Unicode white space `s` starts with, or 0.
std::size_t space_length(std::string_view s) {
    const std::size_t len = utf8_char_length(s);
    if (len == 0)
        return 0;
    const char32_t c = decode(s, len);
    const bool space = (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
                       c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
                       c == 0x202F || c == 0x205F || c == 0x3000;
    return space ? len : 0;
}

// A word as it is matched: ASCII in lower case, Latin letters without their accents or
// tilde ("MAÑANA", "Mañana" and "manana" are one word).
std::string fold(std::string_view w) {
    std::string out;
    while (!w.empty()) {
        std::size_t len = utf8_char_length(w);
        if (len == 0)
            len = 1;
        const auto c = static_cast<unsigned char>(w[0]);
        if (len == 1) {
            out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
        } else if (len == 2 && c == 0xC3 && static_cast<unsigned char>(w[1]) != 0x9F) {
            const unsigned d = static_cast<unsigned char>(w[1]) | 0x20; // upper to lower
            char base = 0;
            if (d >= 0xA0 && d <= 0xA5)
                base = 'a';
            else if (d == 0xA7)
                base = 'c';
            else if (d >= 0xA8 && d <= 0xAB)
                base = 'e';
            else if (d >= 0xAC && d <= 0xAF)
                base = 'i';
            else if (d == 0xB1)
                base = 'n';
            else if (d >= 0xB2 && d <= 0xB6)
                base = 'o';
            else if (d >= 0xB9 && d <= 0xBC)
                base = 'u';
            if (base)
                out += base;
            else
                out.append(w.substr(0, len));
        } else {
            out.append(w.substr(0, len));
        }
        w.remove_prefix(len);
    }
    return out;
}

// The opening marks a word starts with: ( [ " ' ¿ ¡ « “.
std::size_t opening_length(std::string_view w) {
    static constexpr std::array<std::string_view, 4> marks{"¿", "¡", "«", "“"};
    std::size_t n = 0;
    for (bool again = true; again && n < w.size();) {
        again = false;
        if (std::string_view("([\"'").find(w[n]) != std::string_view::npos) {
            ++n, again = true;
            continue;
        }
        for (auto m : marks)
            if (w.substr(n, m.size()) == m) {
                n += m.size(), again = true;
                break;
            }
    }
    return n;
}

// Punctuation around a word that is not part of it: "mañana," "(9:30)" "¿hoy?".
std::string_view strip_punctuation(std::string_view w) {
    static constexpr std::array<std::string_view, 3> marks{"»", "”", "…"};
    w.remove_prefix(opening_length(w));
    for (bool again = true; again && !w.empty();) {
        again = false;
        if (std::string_view(",;:.!?)]\"'").find(w.back()) != std::string_view::npos) {
            w.remove_suffix(1), again = true;
            continue;
        }
        for (auto m : marks)
            if (w.size() >= m.size() && w.substr(w.size() - m.size()) == m) {
                w.remove_suffix(m.size()), again = true;
                break;
            }
    }
    return w;
}

// The first letter in capitals (ASCII and the Latin-1 letters Spanish uses), after any
// opening marks: "¿llamar?" becomes "¿Llamar?".
void capitalise(std::string& s) {
    const std::size_t i = opening_length(s);
    if (i >= s.size())
        return;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 'a' && c <= 'z') {
        s[i] = char(c - 'a' + 'A');
    } else if (c == 0xC3 && i + 1 < s.size()) {
        const auto d = static_cast<unsigned char>(s[i + 1]);
        if (d >= 0xA0 && d <= 0xBE && d != 0xB7)
            s[i + 1] = char(d - 0x20);
    }
}

// ---- words ------------------------------------------------------------------------------

constexpr std::array<std::string_view, 7> WEEKDAY_WORDS = {"lunes",   "martes", "miercoles", "jueves",
                                                           "viernes", "sabado", "domingo"};
constexpr std::array<std::string_view, 7> WEEKDAY_FULL = {"Lunes",   "Martes", "Miércoles", "Jueves",
                                                          "Viernes", "Sábado", "Domingo"};

int weekday_word(std::string_view w) {
    for (std::size_t i = 0; i < WEEKDAY_WORDS.size(); ++i)
        if (w == WEEKDAY_WORDS[i])
            return int(i);
    if (w == "sabados")
        return 5;
    if (w == "domingos")
        return 6;
    return -1;
}

int month_word(std::string_view w) {
    static constexpr std::array<std::string_view, 12> names = {
        "enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
        "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (w == names[i])
            return int(i) + 1;
    return w == "setiembre" ? 9 : 0;
}

int unit_word(std::string_view w) {
    static constexpr std::array<std::string_view, 30> words = {
        "cero",         "uno",         "dos",        "tres",        "cuatro",     "cinco",
        "seis",         "siete",       "ocho",       "nueve",       "diez",       "once",
        "doce",         "trece",       "catorce",    "quince",      "dieciseis",  "diecisiete",
        "dieciocho",    "diecinueve",  "veinte",     "veintiuno",   "veintidos",  "veintitres",
        "veinticuatro", "veinticinco", "veintiseis", "veintisiete", "veintiocho", "veintinueve"};
    for (std::size_t i = 0; i < words.size(); ++i)
        if (w == words[i])
            return int(i);
    if (w == "un" || w == "una")
        return 1;
    if (w == "veintiun" || w == "veintiuna")
        return 21;
    return -1;
}

int tens_word(std::string_view w) {
    static constexpr std::array<std::string_view, 7> words = {"treinta", "cuarenta", "cincuenta", "sesenta",
                                                              "setenta", "ochenta",  "noventa"};
    for (std::size_t i = 0; i < words.size(); ++i)
        if (w == words[i])
            return 30 + 10 * int(i);
    return -1;
}

// Up to nine decimal digits and nothing else.
std::optional<long long> digits_value(std::string_view w) {
    if (w.empty() || w.size() > 9)
        return std::nullopt;
    long long v = 0;
    for (char c : w) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A time of day written as one word: 9, 09:30, 9.30, 18h, 18:30h, 9h30.
struct ClockWord {
    int hour = 0, minute = 0;
    enum Form { Plain, Colon, Dot, Suffix } form = Plain;
};

std::optional<ClockWord> clock_word(std::string_view w) {
    auto digits = [](std::string_view s, std::size_t min, std::size_t max) -> std::optional<int> {
        if (s.size() < min || s.size() > max)
            return std::nullopt;
        auto v = digits_value(s);
        return v ? std::optional<int>(int(*v)) : std::nullopt;
    };
    ClockWord out;
    std::size_t sep = w.find_first_of(":.h");
    auto hour = digits(w.substr(0, sep), 1, 2);
    if (!hour)
        return std::nullopt;
    out.hour = *hour;
    if (sep == std::string_view::npos)
        return out;
    std::string_view rest = w.substr(sep + 1);
    if (w[sep] == 'h') {
        out.form = ClockWord::Suffix;
        if (rest.empty())
            return out;
        auto minute = digits(rest, 2, 2);
        if (!minute)
            return std::nullopt;
        out.minute = *minute;
        return out;
    }
    out.form = w[sep] == ':' ? ClockWord::Colon : ClockWord::Dot;
    if (out.form == ClockWord::Colon && rest.size() == 3 && rest[2] == 'h')
        rest.remove_suffix(1);
    auto minute = digits(rest, 2, 2);
    if (!minute)
        return std::nullopt;
    out.minute = *minute;
    return out;
}

// ---- what a line says ---------------------------------------------------------------------

struct Token {
    std::string_view raw;  // as typed, with its punctuation
    std::string_view core; // without the punctuation around it
    std::string word;      // folded for matching
};

struct Day {
    enum Kind { Offset, Weekday, Date, DayOfMonth } kind = Offset;
    long long offset = 0;    // Offset: days from today
    bool from_span = false;  // "en 3 días": keeps the time of now when no time is given
    int weekday = 0;         // Weekday
    bool strict = false;     // "el próximo lunes": never today
    int d = 0, m = 0, y = 0; // Date (y = 0: the next one), DayOfMonth (d only)
    int check_weekday = -1;  // Date, DayOfMonth: the weekday said with it
    std::string piece;
};

struct ClockTime {
    int hour = 0, minute = 0;
    bool has_half = false; // "de la tarde" and the like were said with it
    std::string piece;
};

struct Period {
    enum Kind { Morning, Afternoon, Night } kind = Morning;
    std::string piece;
};

struct Repeat {
    enum Kind { Daily, Weekly, Interval } kind = Daily;
    long long every = 1;
    std::array<bool, 7> days{}; // Weekly; none = the weekday of the due date
    std::string piece;
};

enum class Half { None, Morning, Afternoon, Night, SmallHours };

// Reads the words from left to right; at each word it tries, in this order, a repeat, a
// span from now, a part of the day, a time and a day. The words of a phrase it knows are
// taken out and the rest, in its order and as typed, is the text. Each kind of phrase
// may be said once; two days or two times are an error rather than a guess.
class LineReader {
public:
    LineReader(std::string_view line, LocalDateTime now) : now_(now) {
        while (!line.empty()) {
            if (std::size_t n = space_length(line)) {
                line.remove_prefix(n);
                continue;
            }
            std::size_t end = 0;
            while (end < line.size() && space_length(line.substr(end)) == 0) {
                const std::size_t len = utf8_char_length(line.substr(end));
                end += len ? len : 1;
            }
            Token t;
            t.raw = line.substr(0, end);
            t.core = strip_punctuation(t.raw);
            t.word = fold(t.core);
            tokens_.push_back(std::move(t));
            line.remove_prefix(end);
        }
        used_.assign(tokens_.size(), false);
    }

    QuickReminder read() {
        for (std::size_t i = 0; i < tokens_.size();) {
            std::size_t n = 0;
            if ((n = repeat_at(i)) || (n = span_at(i)) || (n = period_at(i)) || (n = time_at(i))) {
                take(i, n);
                i += n;
                continue;
            }
            if ((n = day_at(i))) {
                take(i, n);
                i += n;
                // "mañana 9 llamar a Ana": a bare hour right after a day.
                if (!clock_ && i < tokens_.size()) {
                    if (auto v = digits_value(tokens_[i].word);
                        v && tokens_[i].word.size() <= 2 && *v <= 23) {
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
        if (!year_ok(date_of(out.due)))
            fail("Esa fecha queda demasiado lejos.");
        if (out.due <= now_)
            fail("El " + when_text(out.due) + " ya ha pasado.");
        return out;
    }

private:
    LocalDateTime now_;
    std::vector<Token> tokens_;
    std::vector<bool> used_;

    std::optional<Day> day_;
    std::optional<ClockTime> clock_;
    std::optional<Period> period_;
    std::optional<Repeat> repeat_;
    std::optional<long long> span_minutes_;
    std::string span_piece_;

    // ---- token helpers

    bool is(std::size_t i, std::string_view w) const { return i < tokens_.size() && tokens_[i].word == w; }
    std::string_view word(std::size_t i) const {
        return i < tokens_.size() ? std::string_view(tokens_[i].word) : std::string_view();
    }

    // The text of tokens [first, last) as typed, without the punctuation at its ends.
    std::string piece(std::size_t first, std::size_t last) const {
        const char* begin = tokens_[first].core.data();
        const Token& end_token = tokens_[last - 1];
        const char* end = end_token.core.data() + end_token.core.size();
        if (end <= begin)
            return std::string(tokens_[first].raw);
        return std::string(begin, std::size_t(end - begin));
    }

    void take(std::size_t first, std::size_t count) {
        for (std::size_t k = first; k < first + count && k < used_.size(); ++k)
            used_[k] = true;
    }

    // A number as digits or in words ("quince", "treinta y cinco", "una"): its value and
    // how many tokens it took.
    std::optional<std::pair<long long, std::size_t>> number_at(std::size_t i) const {
        if (i >= tokens_.size())
            return std::nullopt;
        if (auto v = digits_value(word(i)))
            return std::pair{*v, std::size_t(1)};
        if (int u = unit_word(word(i)); u >= 0)
            return std::pair{(long long)u, std::size_t(1)};
        if (int t = tens_word(word(i)); t >= 0) {
            if (is(i + 1, "y")) {
                int u = unit_word(word(i + 2));
                if (u >= 1 && u <= 9)
                    return std::pair{(long long)(t + u), std::size_t(3)};
            }
            return std::pair{(long long)t, std::size_t(1)};
        }
        if (word(i) == "cien")
            return std::pair{100LL, std::size_t(1)};
        return std::nullopt;
    }

    // A count and its unit: "20 minutos", "dos horas", "20min", "2h". The unit is one of
    // "min", "h", "d", "w" (weeks); `used` counts the tokens of both.
    struct Quantity {
        long long value;
        std::string_view unit;
        std::size_t used;
    };

    static std::string_view unit_of(std::string_view w) {
        if (w == "minutos" || w == "minuto" || w == "min" || w == "mins")
            return "min";
        if (w == "horas" || w == "hora" || w == "h" || w == "hrs" || w == "hs")
            return "h";
        if (w == "dias" || w == "dia")
            return "d";
        if (w == "semanas" || w == "semana")
            return "w";
        if (w == "meses" || w == "mes")
            return "mo";
        if (w == "anos" || w == "ano")
            return "y";
        if (w == "segundos" || w == "segundo" || w == "seg" || w == "segs")
            return "s";
        return {};
    }

    std::optional<Quantity> quantity_at(std::size_t j) const {
        const std::string_view w = word(j);
        const std::size_t letters = w.find_first_not_of("0123456789");
        if (letters != 0 && letters != std::string_view::npos) {
            const std::string_view unit = w.substr(letters);
            if (auto v = digits_value(w.substr(0, letters)); v && (unit == "h" || unit == "min"))
                return Quantity{*v, unit_of(unit), 1};
        }
        if (auto num = number_at(j)) {
            const std::string_view unit = unit_of(word(j + num->second));
            if (!unit.empty())
                return Quantity{num->first, unit, num->second + 1};
        }
        return std::nullopt;
    }

    // ---- repeats

    std::size_t weekday_list_at(std::size_t i, std::array<bool, 7>& days) const {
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
    std::size_t weekday_range_at(std::size_t i, std::array<bool, 7>& days) const {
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

    static std::array<bool, 7> workdays() { return {true, true, true, true, true, false, false}; }
    static std::array<bool, 7> weekend() { return {false, false, false, false, false, true, true}; }

    // "hora y media", "2 horas y cuarto": the extra minutes after an hour count.
    std::size_t extra_minutes_at(std::size_t i, long long& minutes) const {
        if (is(i, "y") && is(i + 1, "media"))
            return minutes += 30, 2;
        if (is(i, "y") && is(i + 1, "cuarto"))
            return minutes += 15, 2;
        return 0;
    }

    std::size_t repeat_at(std::size_t i) {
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
    [[noreturn]] static void refuse_unit(const std::string& p, std::string_view unit) {
        if (unit == "s")
            fail(in_quotes(p) + " no se puede: los recordatorios van al minuto.");
        fail(in_quotes(p) + " no se puede: se repite cada N días, cada semana o cada N minutos.");
    }

    void add_repeat(Repeat r) {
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

    // ---- spans from now

    std::size_t span_at(std::size_t i) {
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
        } else if ((is(j, "un") || is(j, "1")) && is(j + 1, "cuarto") && is(j + 2, "de") &&
                   is(j + 3, "hora")) {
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
    long long months_ahead(long long n, const std::string& p) const {
        if (n > 12 * 10000)
            fail(in_quotes(p) + " queda demasiado lejos.");
        const year_month_day t{today()};
        const year_month ym = year_month{t.year(), t.month()} + months(n);
        const year_month_day last{ym / std::chrono::last};
        const year_month_day target = ym / std::min(t.day(), last.day());
        return (local_days{target} - today()).count();
    }

    // ---- parts of the day

    static std::optional<Period::Kind> period_word(std::string_view w) {
        if (w == "manana")
            return Period::Morning;
        if (w == "tarde")
            return Period::Afternoon;
        if (w == "noche")
            return Period::Night;
        return std::nullopt;
    }

    void set_period(Period::Kind kind, std::string p) {
        if (period_)
            fail("Hay dos momentos del día: " + in_quotes(period_->piece) + " y " + in_quotes(p) + ".");
        period_ = Period{kind, std::move(p)};
    }

    std::size_t period_at(std::size_t i) {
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

    // After the hour: "y media", "y cuarto", "y 10", "menos cuarto", "en punto", "h",
    // "horas", then "de la tarde" and the like. Returns the tokens used from `first`.
    std::size_t clock_tail(std::size_t first, std::size_t j, int hour, int minute, bool has_minutes) {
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
        Half half = Half::None;
        if ((is(j, "de") && is(j + 1, "la")) || is(j, "del")) {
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
        hour = apply_half(hour, half);
        set_clock(ClockTime{hour, minute, half != Half::None, p});
        return j - first;
    }

    static int apply_half(int hour, Half half) {
        switch (half) {
        case Half::Afternoon:
            return hour >= 1 && hour <= 11 ? hour + 12 : hour;
        case Half::Night:
            if (hour == 12)
                return 0;
            return hour >= 5 && hour <= 11 ? hour + 12 : hour;
        case Half::SmallHours:
            return hour == 12 ? 0 : hour;
        case Half::Morning:
        case Half::None:
            break;
        }
        return hour;
    }

    void set_clock(ClockTime c) {
        if (clock_)
            fail("Hay dos horas: " + in_quotes(clock_->piece) + " y " + in_quotes(c.piece) + ".");
        clock_ = std::move(c);
    }

    std::size_t time_at(std::size_t i) {
        const bool at = is(i, "a") || is(i, "sobre") || is(i, "hacia") || is(i, "para");
        if (at && (is(i + 1, "las") || is(i + 1, "la"))) {
            const std::size_t j = i + 2;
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
        if (auto c = clock_word(word(i)); c && c->form != ClockWord::Plain) {
            // "9.30" may be a price: only a real time of day counts.
            if (c->form == ClockWord::Dot && (c->hour > 23 || c->minute > 59))
                return 0;
            return clock_tail(i, i + 1, c->hour, c->minute, c->form != ClockWord::Suffix || c->minute);
        }
        return 0;
    }

    // ---- days

    void set_day(Day d) {
        if (day_)
            fail("Hay dos días: " + in_quotes(day_->piece) + " y " + in_quotes(d.piece) + ".");
        day_ = std::move(d);
    }

    static bool next_word(std::string_view w) { return w == "proximo" || w == "proxima" || w == "siguiente"; }

    std::size_t day_at(std::size_t i) {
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
        if (until)
            fail(in_quotes(d.piece) + " no se puede: un recordatorio no tiene fecha de fin.");
        check_exists(d);
        set_day(std::move(d));
        return end - i;
    }

    // A date: 24/12, 24/12/2027, 24-12-2027, [día] 24 de diciembre [de 2027], and with
    // `bare` "24" or "día 24" alone (the next 24th). Returns the end, or 0.
    std::size_t date_phrase_at(std::size_t j, Day& d, bool bare) const {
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
    std::optional<LocalDate> next_day_of_month(int n) const {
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
    static void check_exists(const Day& d) {
        if (d.kind != Day::Date && d.kind != Day::DayOfMonth)
            return;
        bool ok = d.d >= 1 && d.d <= 31;
        if (ok && d.kind == Day::Date) {
            const int y = d.y ? d.y : 2000;
            ok =
                y >= 1 && y <= 9999 && year_month_day{year{y}, month(unsigned(d.m)), day(unsigned(d.d))}.ok();
        }
        if (!ok)
            fail("La fecha " + in_quotes(d.piece) + " no existe.");
    }

    std::size_t clock_after_from(std::size_t i, std::size_t j) {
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
    static std::optional<Day> date_word(std::string_view w) {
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

    // ---- the text

    std::string text() const {
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < tokens_.size(); ++i)
            if (!used_[i])
                kept.push_back(i);
        // "mañana a las 9 y llamar a Ana": an "y" that only joined the taken words goes too.
        auto joins_taken = [&](std::size_t i) {
            return (word(i) == "y" || word(i) == "e") &&
                   ((i > 0 && used_[i - 1]) || (i + 1 < used_.size() && used_[i + 1]));
        };
        if (!kept.empty() && joins_taken(kept.front()))
            kept.erase(kept.begin());
        if (!kept.empty() && joins_taken(kept.back()))
            kept.pop_back();
        std::string out;
        for (std::size_t i : kept) {
            if (!out.empty())
                out += ' ';
            out += tokens_[i].raw;
        }
        // Joining commas and dashes left at either end by the words taken away.
        auto joiner = [](char c) { return c == ',' || c == ';' || c == ':' || c == '-' || c == ' '; };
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

    LocalDate today() const { return date_of(now_); }
    static int weekday_number(LocalDate d) { return int(weekday{d}.iso_encoding()) - 1; }

    static std::string two(unsigned v) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02u", v % 100);
        return buf;
    }

    static std::string date_text(LocalDate d) {
        const year_month_day ymd{d};
        return two(unsigned(ymd.day())) + "/" + two(unsigned(ymd.month())) + "/" +
               std::to_string(int(ymd.year()));
    }

    static std::string when_text(LocalDateTime t) {
        const LocalDate d = date_of(t);
        const hh_mm_ss hms{floor<minutes>(t - d)};
        return date_text(d) + " a las " + two(unsigned(hms.hours().count())) + ":" +
               two(unsigned(hms.minutes().count()));
    }
    static bool year_ok(LocalDate d) {
        const year y = year_month_day{d}.year();
        return y >= year{1} && y <= year{9999};
    }

    // The minutes after midnight that the line asks for, if it names a time.
    std::optional<int> time_of_day() const {
        if (clock_) {
            int h = clock_->hour;
            if (period_ && !clock_->has_half) {
                // "por la tarde a las 5" is five in the afternoon
                h = apply_half(h, period_->kind == Period::Afternoon ? Half::Afternoon
                                  : period_->kind == Period::Night   ? Half::Night
                                                                     : Half::Morning);
            }
            return h * 60 + clock_->minute;
        }
        if (period_)
            return period_->kind == Period::Morning     ? 9 * 60
                   : period_->kind == Period::Afternoon ? 17 * 60
                                                        : 21 * 60;
        return std::nullopt;
    }

    // The calendar day of an explicit day; a weekday said with a date must be the date's.
    LocalDate day_date(const Day& d, std::optional<int> tod) const {
        const LocalDate date = calendar_day(d, tod);
        if (d.check_weekday >= 0 && weekday_number(date) != d.check_weekday) {
            std::string name(WEEKDAY_FULL[std::size_t(weekday_number(date))]);
            name[0] = char(name[0] - 'A' + 'a');
            fail(in_quotes(d.piece) + " no cuadra: el " + date_text(date) + " es " + name + ".");
        }
        return date;
    }

    LocalDate calendar_day(const Day& d, std::optional<int> tod) const {
        const LocalDate t = today();
        switch (d.kind) {
        case Day::Offset:
            return t + days(d.offset);
        case Day::Weekday: {
            int diff = (d.weekday - weekday_number(t) + 7) % 7;
            if (diff == 0) {
                const bool later_today = tod && LocalDateTime(t) + minutes(*tod) > now_;
                if (d.strict || !later_today)
                    diff = 7;
            }
            return t + days(diff);
        }
        case Day::Date: {
            auto bad = [&] { fail("La fecha " + in_quotes(d.piece) + " no existe."); };
            if (d.m < 1 || d.m > 12 || d.d < 1 || d.d > 31)
                bad();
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
    LocalDateTime due_once(std::optional<int> tod) const {
        const LocalDateTime base = floor<minutes>(now_);
        if (!day_) {
            const LocalDate t = today();
            const int m = tod.value_or(9 * 60);
            LocalDateTime due = LocalDateTime(t) + minutes(m);
            if (due <= now_) // a time already gone today means tomorrow
                due += days(1);
            return due;
        }
        if (day_->from_span && !tod)
            return checked(base + days(day_->offset), day_->piece);
        const LocalDate d = day_date(*day_, tod);
        if (!year_ok(d))
            fail(in_quotes(day_->piece) + " queda demasiado lejos.");
        const LocalDateTime due = LocalDateTime(d) + minutes(tod.value_or(9 * 60));
        if (due <= now_)
            fail("El " + when_text(due) + " ya ha pasado.");
        return due;
    }

    static LocalDateTime checked(LocalDateTime t, const std::string& p) {
        if (!year_ok(date_of(t)))
            fail(in_quotes(p) + " queda demasiado lejos.");
        return t;
    }

    void resolve(QuickReminder& out) {
        const std::optional<int> tod = time_of_day();
        const LocalDateTime base = floor<minutes>(now_);
        if (span_minutes_) {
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
                if (!year_ok(start) || !year_ok(start + days(8)))
                    fail(in_quotes(day_->piece) + " queda demasiado lejos.");
                if (start < today())
                    fail("El " + date_text(start) + " ya ha pasado.");
            }
            if (!any) {
                out.due = due_once(tod);
                set[std::size_t(weekday_number(date_of(out.due)))] = true;
            } else {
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
        }
        out.repeat = std::move(repeat);
    }
};

} // namespace

std::variant<QuickReminder, QuickLineError> read_quick_line(std::string_view line, LocalDateTime now) {
    if (!valid_utf8(line))
        return QuickLineError{"La línea tiene bytes que no son texto UTF-8."};
    if (trim_blanks(line).empty())
        return QuickLineError{"Escribe qué hay que recordar y cuándo, como «mañana a las 9 llamar a Ana»."};
    try {
        return LineReader(line, now).read();
    } catch (const LineError& e) {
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
    const auto ahead = (d - date_of(now)).count();
    std::string when;
    if (ahead == 0)
        when = "Hoy, " + dd_mm + " " + hh_mm;
    else if (ahead == 1)
        when = "Mañana, " + dd_mm + " " + hh_mm;
    else if (ahead > 1 && ahead < 7)
        when = std::string(WEEKDAY_FULL[std::size_t(weekday{d}.iso_encoding() - 1)]) + ", " + dd_mm + " " +
               hh_mm;
    else
        when = dd_mm + "/" + std::to_string(int(ymd.year())) + " " + hh_mm;
    Reminder shown;
    shown.due = reminder.due;
    shown.repeat = reminder.repeat;
    return when + " · " + shown.describe_repeat() + " · «" + reminder.text + "»";
}

} // namespace wobblet
