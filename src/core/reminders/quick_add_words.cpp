// The words of a line: splitting and folding, weekday, month and number words, a time
// written as one word, and the reader's tokens and counts.
#include "core/reminders/quick_add_reader.h"

#include <array>
#include <string>
#include <vector>

#include "core/base/text.h"

namespace wobblet::quick_add_detail {

namespace {

// ---- text -------------------------------------------------------------------------------

char32_t decode(std::string_view s, std::size_t len) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (len == 1)
        return c;
    // The mask keeps the payload bits of the lead byte, and each following byte adds six more. "ñ"
    // is C3 B1: C3 & 1F is 3, and 3 << 6 with 31 gives F1. `len` must be the character's real
    // length, as `s` is not checked here.
    char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    return cp;
}

// The length of the Unicode white space `s` starts with, or 0.
std::size_t space_length(std::string_view s) {
    // A length of 0 counts as no space, so bytes that are not a character stay inside the word
    // around them.
    const std::size_t len = utf8_char_length(s);
    if (len == 0)
        return 0;
    const char32_t c = decode(s, len);
    // The no-break spaces (A0, 202F) are here too, so "20 minutos" splits in two even when such a
    // space joins the words.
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
        // A length of 0 becomes 1 so that the loop moves on; such a byte is then copied as it is.
        std::size_t len = utf8_char_length(w);
        if (len == 0)
            len = 1;
        const auto c = static_cast<unsigned char>(w[0]);
        if (len == 1) {
            out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
        } else if (len == 2 && c == 0xC3 && static_cast<unsigned char>(w[1]) != 0x9F) {
            // After the lead byte C3, capitals and small letters differ by the bit 0x20 alone: "Ñ"
            // is C3 91, and 91 | 20 is B1, the second byte of "ñ", which gives 'n'.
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
            // Without a base letter ("ø", "×") the character is copied as typed, not from `d`, so
            // its case stays.
            if (base)
                out += base;
            else
                out.append(w.substr(0, len));
        } else {
            // Other characters pass through whole. The "º" of "1º" has the lead byte C2 and comes
            // this way, and ordinal_word() compares against it.
            out.append(w.substr(0, len));
        }
        w.remove_prefix(len);
    }
    return out;
}

// The opening marks a word starts with: ( [ " ' ¿ ¡ « “.
std::size_t opening_length(std::string_view w) {
    // These marks take two or three bytes in UTF-8, so they are compared as strings and not looked
    // up by character.
    static constexpr std::array<std::string_view, 4> marks{"¿", "¡", "«", "“"};
    std::size_t n = 0;
    // Every mark found starts the search again, so mixed marks count in any order: "(¿" is 1 + 2 =
    // 3 bytes. A word made of marks alone gives its whole size.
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
    // Works inwards from the end one mark at a time: "hoy?»." loses ".", then "»", then "?". Marks
    // between other characters stay, so "9.30." keeps its inner dot. A word of nothing but marks
    // ends up empty.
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

} // namespace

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
        // Lowering the second byte by 0x20 gives the capital in the same two bytes, so the string
        // keeps its length. B7 is "÷", which would turn into "×", and BF is "ÿ", which would turn
        // into "ß"; both are left alone.
        if (d >= 0xA0 && d <= 0xBE && d != 0xB7)
            s[i + 1] = char(d - 0x20);
    }
}

// ---- words ------------------------------------------------------------------------------

namespace {

// Spelled as fold() leaves them, without accents. The position is the weekday number and also the
// index into Repeat::days, so the order must stay.
constexpr std::array<std::string_view, 7> WEEKDAY_WORDS = {"lunes",   "martes", "miercoles", "jueves",
                                                           "viernes", "sabado", "domingo"};

} // namespace

int weekday_word(std::string_view w) {
    for (std::size_t i = 0; i < WEEKDAY_WORDS.size(); ++i)
        if (w == WEEKDAY_WORDS[i])
            return int(i);
    // From lunes to viernes the plural is the same word; these two days need their own.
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

namespace {

int unit_word(std::string_view w) {
    // The position is the value, so the list must run from 0 without gaps. It stops at 29 because
    // from 30 on the numbers are several words, which number_at() joins.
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

} // namespace

// Up to nine decimal digits and nothing else.
std::optional<long long> digits_value(std::string_view w) {
    // Nine digits keep the value below 1,000,000,000, so it fits an int in clock_word() and the
    // callers can multiply it by 60 or 1440 without overflow. Leading zeros are fine: "09" is 9.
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

// Checks the shape and the number of digits but not the range: "25:70" comes back as hour 25,
// minute 70. Minutes need exactly two digits, so "9:5" and "9h5" are no clock words.
std::optional<ClockWord> clock_word(std::string_view w) {
    auto digits = [](std::string_view s, std::size_t min, std::size_t max) -> std::optional<int> {
        if (s.size() < min || s.size() > max)
            return std::nullopt;
        auto v = digits_value(s);
        return v ? std::optional<int>(int(*v)) : std::nullopt;
    };
    ClockWord out;
    // The first separator decides the form, so "18:30h" is split at the colon. With none, the
    // whole word must be the hour; a word that starts with one has an empty hour and is refused.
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
    // The "h" after the minutes is allowed in the colon form alone: "18:30h" is read, "18.30h" is
    // not.
    if (out.form == ClockWord::Colon && rest.size() == 3 && rest[2] == 'h')
        rest.remove_suffix(1);
    auto minute = digits(rest, 2, 2);
    if (!minute)
        return std::nullopt;
    out.minute = *minute;
    return out;
}

// ---- tokens ----------------------------------------------------------------------------

LineReader::LineReader(std::string_view line, LocalDateTime now) : now_(now) {
    // `raw` and `core` are views into `line`, so its characters must outlive the reader; `word` is
    // a copy of its own. Both branches remove at least one byte, which ends the loop.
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

// The text of tokens [first, last) as typed, without the punctuation at its ends.
std::string LineReader::piece(std::size_t first, std::size_t last) const {
    // Takes everything between the two cores out of the line itself, with its spacing and inner
    // punctuation: "(cada día)," gives "cada día". This works because the tokens all view one
    // buffer, and it needs first < last <= tokens_.size().
    const char* begin = tokens_[first].core.data();
    const Token& end_token = tokens_[last - 1];
    const char* end = end_token.core.data() + end_token.core.size();
    // Happens when the tokens are nothing but punctuation and their cores are empty; the raw word
    // still gives a message something to quote.
    if (end <= begin)
        return std::string(tokens_[first].raw);
    return std::string(begin, std::size_t(end - begin));
}

void LineReader::take(std::size_t first, std::size_t count) {
    for (std::size_t k = first; k < first + count && k < used_.size(); ++k)
        used_[k] = true;
}

// A number as digits or in words ("quince", "treinta y cinco", "una"): its value and
// how many tokens it took.
std::optional<std::pair<long long, std::size_t>> LineReader::number_at(std::size_t i) const {
    if (i >= tokens_.size())
        return std::nullopt;
    if (auto v = digits_value(word(i)))
        return std::pair{*v, std::size_t(1)};
    if (int u = unit_word(word(i)); u >= 0)
        return std::pair{(long long)u, std::size_t(1)};
    if (int t = tens_word(word(i)); t >= 0) {
        // "treinta y cinco" is 30 + 5 in three tokens. When no word from 1 to 9 follows the "y",
        // the tens stand alone as one token and the "y" is left for the caller.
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

// The results are views of literals, so a Quantity does not depend on the token it came from.
// Besides the four units named in the header there are "mo", "y" and "s". A new unit needs its own
// branch in the callers: the last `else` of span_at() takes it for weeks, that of repeat_at() for
// minutes.
std::string_view LineReader::unit_of(std::string_view w) {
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

std::optional<LineReader::Quantity> LineReader::quantity_at(std::size_t j) const {
    const std::string_view w = word(j);
    // A number with its unit attached: in "20min" the letters start at 2, giving 20 and "min".
    // Just "h" and "min" may be attached; "3d" or "2h30" is no quantity.
    const std::size_t letters = w.find_first_not_of("0123456789");
    if (letters != 0 && letters != std::string_view::npos) {
        const std::string_view unit = w.substr(letters);
        if (auto v = digits_value(w.substr(0, letters)); v && (unit == "h" || unit == "min"))
            return Quantity{*v, unit_of(unit), 1};
    }
    // The number may take several tokens, so the unit is looked up after them: "treinta y cinco
    // minutos" uses 3 + 1 = 4. Zero is let through here, and span_at() and repeat_at() refuse it
    // with a message.
    if (auto num = number_at(j)) {
        const std::string_view unit = unit_of(word(j + num->second));
        if (!unit.empty())
            return Quantity{num->first, unit, num->second + 1};
    }
    return std::nullopt;
}

// "hora y media", "2 horas y cuarto": the extra minutes after an hour count.
std::size_t LineReader::extra_minutes_at(std::size_t i, long long& minutes) const {
    // Adds to the caller's count in place and returns the tokens to add to its length: "2 horas y
    // cuarto" goes from 120 to 135 with 2 more tokens. With no match `minutes` is left as it was.
    if (is(i, "y") && is(i + 1, "media"))
        return minutes += 30, 2;
    if (is(i, "y") && is(i + 1, "cuarto"))
        return minutes += 15, 2;
    return 0;
}

} // namespace wobblet::quick_add_detail
