/*
 * Splits command-line arguments into positional ones and options checked against a rule table,
 * then offers readers for the values: counts, weekdays, days and weeks of the month, dates and
 * reminder ids. parse_args keeps option values as raw text, and it is the separate readers that
 * give them a meaning. Failures come back as the other side of a variant, with a Spanish message
 * that usually quotes the text as typed. Words are folded to unaccented lower case before they are
 * compared.
 */
#include "core/command/cli_args.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <set>

namespace wobblet {

using namespace std::chrono;

namespace {

// Changes A-Z only, so the bytes of multi-byte UTF-8 characters pass through and the length in
// bytes stays the same; unique_id_prefixes relies on that.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Lower case, without the accents weekday names and "último" may carry (and their capitals).
std::string fold(std::string_view text) {
    static constexpr std::pair<std::string_view, char> accented[] = {
        {"\xC3\xA1", 'a'}, {"\xC3\x81", 'a'}, {"\xC3\xA9", 'e'}, {"\xC3\x89", 'e'}, {"\xC3\xAD", 'i'},
        {"\xC3\x8D", 'i'}, {"\xC3\xB3", 'o'}, {"\xC3\x93", 'o'}, {"\xC3\xBA", 'u'}, {"\xC3\x9A", 'u'}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        char plain = 0;
        for (const auto& [letter, base] : accented)
            if (rest.starts_with(letter))
                plain = base;
        if (plain) {
            out += plain;
            // Each accented letter is two bytes: this skips one and the loop's own step the other.
            // "MIÉ" becomes "MIe" here and "mie" on return.
            ++i;
        } else {
            out += text[i];
        }
    }
    return lower_ascii(out);
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The position is the weekday's number, 0 for lunes to 6 for domingo. The words are spelled as
// fold() leaves them, without accents.
constexpr std::array<std::string_view, 7> WEEKDAY_WORDS = {"lunes",   "martes", "miercoles", "jueves",
                                                           "viernes", "sabado", "domingo"};

// Digits only, over the whole text: "12a" stops before the end, an overflow sets ec, and a minus
// sign, which from_chars would take, is refused by hand.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || text.front() == '-' ||
        text.front() == '+')
        return std::nullopt;
    return value;
}

// "9:30", "09:30", "18:00" as minutes since midnight.
std::optional<int> clock_time(std::string_view text) {
    const std::size_t colon = text.find(':');
    // One or two digits before the colon and exactly two after: "9:30" has its colon at 1 and size
    // 4, and gives 570, while "9:5" is refused.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    auto h = number(text.substr(0, colon));
    auto m = number(text.substr(colon + 1));
    if (!h || !m || *h > 23 || *m > 59)
        return std::nullopt;
    return *h * 60 + *m;
}

} // namespace

bool ParsedArgs::has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

// An empty string means the option was given without a value; nullopt means it was not given.
std::optional<std::string> ParsedArgs::value(std::string_view name) const {
    for (const auto& [n, v] : options)
        if (n == name)
            return v;
    return std::nullopt;
}

std::variant<ParsedArgs, UsageError> parse_args(std::span<const std::string> args,
                                                std::span<const OptionRule> options) {
    ParsedArgs parsed;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument, a lone "-" and everything after "--" are positional.
        if (options_end || arg.size() < 2 || arg.front() != '-') {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        // Parsing goes on after a help flag, so a later mistake still returns a UsageError instead
        // of the parsed result.
        if (arg == "-h" || arg == "--help") {
            parsed.help = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        // Only the first "=" splits, so "--x=a=b" has the value "a=b". Without one, equals is npos
        // and the name is the whole argument.
        const std::string name = arg.substr(0, equals);
        const auto option =
            std::find_if(options.begin(), options.end(), [&](const OptionRule& s) { return s.name == name; });
        if (option == options.end() || !arg.starts_with("--"))
            return UsageError{"opción desconocida: " + name};
        // Refusing repeats keeps one entry per name, so value() has a single answer.
        if (parsed.has(name))
            return UsageError{"la opción " + name + " se ha dado dos veces"};
        if (option->value_name.empty()) {
            if (equals != std::string::npos)
                return UsageError{"la opción " + name + " no lleva valor"};
            parsed.options.emplace_back(name, "");
            continue;
        }
        const auto digits = [](const std::string& a) {
            return !a.empty() && std::all_of(a.begin(), a.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (equals != std::string::npos) {
            parsed.options.emplace_back(name, arg.substr(equals + 1));
        } else if (option->value_optional) {
            // An optional value is taken from the next argument only if that is all digits.
            // Anything else stays for the next round, where it may be a positional or another
            // option; the "=" form accepts any text.
            const bool counted = !options_end && i + 1 < args.size() && digits(args[i + 1]);
            parsed.options.emplace_back(name, counted ? args[++i] : std::string());
        } else if (i + 1 < args.size()) {
            // A required value takes the next argument whatever it looks like, so "-1" can be
            // given as a value although it would be an unknown option on its own.
            parsed.options.emplace_back(name, args[++i]);
        } else {
            return UsageError{"falta el valor de " + name + " (" + std::string(option->value_name) + ")"};
        }
    }
    return parsed;
}

std::variant<int, UsageError> parse_count(std::string_view text, std::string_view what, int max) {
    // Blanks are trimmed for reading only; the message quotes the text untrimmed.
    auto n = number(trim(text));
    if (!n || *n < 1 || *n > max)
        return UsageError{std::string(what) + " debe ser un número entero de 1 a " + std::to_string(max) +
                          ", no «" + std::string(text) + "»"};
    return *n;
}

std::variant<std::vector<int>, UsageError> parse_weekday_list(std::string_view text) {
    // The set sorts the days and drops repeats: "vie,lun,vie" gives 0, 4.
    std::set<int> days;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece =
            trim(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        const std::string word = fold(piece);
        int found = -1;
        // Three bytes are enough, since the seven words differ in their first three letters and at
        // most one can match. An empty piece, as in "lun,,mar" or after a final comma, finds none
        // and fails the whole list.
        for (std::size_t d = 0; word.size() >= 3 && d < WEEKDAY_WORDS.size(); ++d)
            if (WEEKDAY_WORDS[d].starts_with(word))
                found = int(d);
        if (found < 0)
            return UsageError{"«" + std::string(piece) +
                              "» no es un día de la semana (lun, mar, mie, jue, vie, sab, dom)"};
        days.insert(found);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return std::vector<int>(days.begin(), days.end());
}

std::variant<int, UsageError> parse_month_day(std::string_view text) {
    const std::string word = fold(trim(text));
    // -1 stands for the last day of the month. It is compared as text because number() refuses a
    // sign.
    if (word == "ultimo" || word == "-1")
        return -1;
    if (auto n = number(word); n && *n >= 1 && *n <= 31)
        return *n;
    return UsageError{"el día del mes es un número de 1 a 31 o «último», no «" + std::string(text) + "»"};
}

std::variant<int, UsageError> parse_month_week(std::string_view text) {
    const std::string word = fold(trim(text));
    if (word == "ultima" || word == "ultimo" || word == "-1")
        return -1;
    // 5 is refused; the last week is asked for by word or as -1.
    if (auto n = number(word); n && *n >= 1 && *n <= 4)
        return *n;
    return UsageError{"la semana del mes es 1, 2, 3, 4 o «última», no «" + std::string(text) + "»"};
}

std::variant<int, UsageError> parse_weekday(std::string_view text) {
    // A bare digit uses the numbering of WEEKDAY_WORDS, 0 for Monday. Other text goes through the
    // list reader.
    if (auto n = number(trim(text)); n && *n >= 0 && *n <= 6)
        return *n;
    auto days = parse_weekday_list(text);
    // The comma test is needed besides the size: "lun,lun" collapses to one day in the set but is
    // still a list.
    if (auto* list = std::get_if<std::vector<int>>(&days);
        list && list->size() == 1 && text.find(',') == std::string_view::npos)
        return list->front();
    return UsageError{"«" + std::string(text) +
                      "» no es un día de la semana (lun, mar, mie, jue, vie, sab, dom)"};
}

namespace {

// "AAAA-MM-DD" or "AAAA-MM-DD HH:MM" (or with a T): no zone, no seconds. A date alone is
// given at midnight, its caller says when in the day it means.
struct CommandDate {
    LocalDateTime at;
    bool date_alone;
};
std::optional<CommandDate> command_date(std::string_view t) {
    // The length is settled first, so the fixed positions 4, 7 and 10 are read only when they
    // exist.
    const bool date_alone = t.size() == 10;
    const bool date_and_minute = t.size() == 16 && (t[10] == ' ' || t[10] == 'T');
    if (!(date_alone || date_and_minute) || t[4] != '-' || t[7] != '-')
        return std::nullopt;
    std::string iso(t);
    if (date_and_minute)
        iso[10] = 'T';
    // The shape check alone would let a zone through: "2025-03-07T09+02" also has 16 characters,
    // and Zones::Refuse turns it down.
    if (auto at = parse_iso(iso, Zones::Refuse))
        return CommandDate{*at, date_alone};
    return std::nullopt;
}

} // namespace

std::variant<LocalDateTime, UsageError> parse_until(std::string_view text) {
    // A date alone runs to 23:59:59, so the named day is included.
    if (auto d = command_date(trim(text)))
        return d->date_alone ? d->at + hours(23) + minutes(59) + seconds(59) : d->at;
    return UsageError{"«" + std::string(text) + "» no es una fecha: escribe AAAA-MM-DD o AAAA-MM-DD HH:MM"};
}

std::variant<LocalDateTime, UsageError> parse_at(std::string_view text, LocalDateTime now) {
    const std::string_view t = trim(text);
    if (auto minute = clock_time(t)) {
        LocalDateTime at = LocalDateTime(date_of(now)) + minutes(*minute);
        // A time that is not after the current minute means tomorrow: at 09:30:20, "9:30" is
        // tomorrow and "9:31" is today.
        if (at <= floor<minutes>(now))
            at += days(1);
        return at;
    }
    // A full date is not compared with now, so one in the past is returned as it is. A date alone
    // means 09:00.
    if (auto d = command_date(t))
        return d->date_alone ? d->at + hours(9) : d->at;
    return UsageError{"«" + std::string(text) +
                      "» no es una fecha: escribe AAAA-MM-DD HH:MM, AAAA-MM-DD o HH:MM"};
}

std::variant<std::size_t, std::string> find_by_id_prefix(const std::vector<Reminder>& items,
                                                         std::string_view prefix) {
    const std::string wanted = lower_ascii(trim(prefix));
    // An empty prefix would match every id.
    if (wanted.empty())
        return std::string("falta el id del recordatorio");
    // A whole id is that reminder even when a longer one starts with it.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (lower_ascii(items[i].id) == wanted)
            return i;
    std::vector<std::size_t> matches;
    // Items with the same id count as one match, represented by the first, so a repeated id is not
    // reported as ambiguous with itself.
    std::set<std::string> ids;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (lower_ascii(items[i].id).starts_with(wanted) && ids.insert(items[i].id).second)
            matches.push_back(i);
    if (matches.size() == 1)
        return matches.front();
    if (matches.empty())
        return "ningún recordatorio tiene el id «" + std::string(prefix) + "»";
    std::string message = "el id «" + std::string(prefix) + "» es ambiguo; puede ser:";
    for (std::size_t i : matches)
        message += "\n  " + items[i].id + "  " + items[i].text;
    return message;
}

std::vector<std::string> unique_id_prefixes(const std::vector<Reminder>& items) {
    // Ids as find_by_id_prefix compares them, each once, sorted: the longest start an id
    // shares with any other is the one it shares with a neighbour.
    std::vector<std::string> sorted;
    sorted.reserve(items.size());
    for (const Reminder& r : items)
        sorted.push_back(lower_ascii(r.id));
    std::sort(sorted.begin(), sorted.end());
    // Without this a repeated id would have itself as neighbour and share its full length.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Length in bytes of the common start; the four-iterator mismatch stops at the end of the
    // shorter string.
    const auto shared = [](const std::string& a, const std::string& b) {
        return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                        a.begin());
    };
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const Reminder& r : items) {
        const std::string id = lower_ascii(r.id);
        // Every id is in sorted, so this finds the id itself, with its neighbours on either side.
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), id);
        std::size_t common = 0;
        if (at != sorted.begin())
            common = std::max(common, shared(id, *std::prev(at)));
        if (at != sorted.end() && std::next(at) != sorted.end())
            common = std::max(common, shared(id, *std::next(at)));
        // One byte past the longest shared start tells the id apart: "abc1" beside "abd2" shares 2
        // and needs 3, or SHORT_ID if that is more. An id that begins a longer one is kept whole,
        // and find_by_id_prefix settles it by its exact match.
        std::size_t length = std::min(std::max(common + 1, SHORT_ID), r.id.size());
        // Never half of a UTF-8 character.
        while (length < r.id.size() && (static_cast<unsigned char>(r.id[length]) & 0xC0) == 0x80)
            ++length;
        // Cut from the id as stored, so its capitals are kept.
        out.push_back(r.id.substr(0, length));
    }
    return out;
}

} // namespace wobblet
