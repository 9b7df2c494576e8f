#include "core/reminders/reminders.h"

#include "core/base/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/base/crypto.h"
#include "core/reminders/month_rules.h"

namespace wobblet {

using namespace std::chrono;

namespace {

// Decodes one UTF-8 code point starting at s[i]; returns its length, or 0 when the
// bytes there are not a valid sequence.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t len;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// White space as Unicode defines it (the set a user may type around a text).
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string trim_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        char32_t cp;
        std::size_t len = decode_utf8(s, begin, cp);
        if (len == 0 || !is_space(cp))
            break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        char32_t cp;
        std::size_t len = decode_utf8(s, start, cp);
        if (len != end - start || !is_space(cp))
            break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

// How a value that is not a JSON string becomes text: null is empty, anything else its
// compact JSON text, so a hand-typed number or list still shows up and can be fixed.
std::string text_of(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return {};
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const Json* member(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

const Json& member_or_null(const Json& obj, const char* key) {
    static const Json null_value;
    const Json* v = member(obj, key);
    return v ? *v : null_value;
}

// An integer in a string: optional blanks, an optional sign, digits, optional blanks.
// Saturates far beyond MAX_EVERY instead of overflowing.
std::optional<long long> integer_in_text(std::string_view s) {
    auto number = signed_digits(s);
    if (!number)
        return std::nullopt;
    long long v = 0;
    for (char c : number->digits)
        v = std::min<long long>(v * 10 + (c - '0'), 10 * MAX_EVERY);
    return number->negative ? -v : v;
}

bool is_integer(const Json& v) {
    return v.is_number_integer();
} // signed or unsigned, never bool

// Weekday number of a JSON integer, modulo 7 with a non-negative remainder.
int weekday_of_entry(const Json& v) {
    if (v.is_number_unsigned())
        return static_cast<int>(v.get<std::uint64_t>() % 7);
    long long r = v.get<long long>() % 7;
    return static_cast<int>(r < 0 ? r + 7 : r);
}

int weekday_number(LocalDate d) {
    return static_cast<int>(weekday{d}.iso_encoding()) - 1;
}

bool within_file_years(LocalDateTime t) {
    auto y = year_month_day{floor<days>(t)}.year();
    return y >= year{1} && y <= year{9999};
}

// More days than lie between the first and the last date of the file's years: a step this
// long always lands past them (and in microseconds it could overflow).
constexpr long long DAYS_PAST_FILE_YEARS = 3'700'000;

// A date-time of the file; the reader keeps it within the years the text form holds.
std::optional<LocalDateTime> read_time(const Json& value) {
    return parse_iso_json(value);
}

// The weekdays a weekly repeat falls on: each integer entry modulo 7, or due's weekday.
std::array<bool, 7> weekday_set(const Json& repeat, LocalDateTime due) {
    std::array<bool, 7> wanted{};
    bool any = false;
    const Json* list = member(repeat, "weekdays");
    if (list && list->is_array()) {
        for (const Json& v : *list) {
            if (is_integer(v)) {
                wanted[std::size_t(weekday_of_entry(v))] = true;
                any = true;
            }
        }
    }
    if (!any)
        wanted[std::size_t(weekday_number(date_of(due)))] = true;
    return wanted;
}

// dd/mm/yyyy, as the panel shows a day.
std::string date_text(LocalDate d) {
    const year_month_day ymd{d};
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d", unsigned(ymd.day()), unsigned(ymd.month()),
                  int(ymd.year()));
    return text;
}

} // namespace

std::string new_reminder_id() {
    unsigned char b[16];
    random_bytes(b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    return hex_text(b);
}

bool is_empty_value(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null:
        return true;
    case Json::value_t::boolean:
        return !v.get<bool>();
    case Json::value_t::number_integer:
        return v.get<long long>() == 0;
    case Json::value_t::number_unsigned:
        return v.get<std::uint64_t>() == 0;
    case Json::value_t::number_float:
        return v.get<double>() == 0.0;
    case Json::value_t::string:
        return v.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return v.empty();
    default:
        return false;
    }
}

long long read_every(const Json& v) {
    long long n = 1;
    if (v.is_number_unsigned()) {
        n = static_cast<long long>(std::min<std::uint64_t>(v.get<std::uint64_t>(), MAX_EVERY));
    } else if (v.is_number_integer()) {
        n = v.get<long long>();
    } else if (v.is_number_float()) {
        double d = std::trunc(v.get<double>());
        if (std::isnan(d))
            n = 1;
        else
            n = static_cast<long long>(std::clamp(d, -1.0, static_cast<double>(MAX_EVERY)));
    } else if (v.is_string()) {
        n = integer_in_text(v.get_ref<const std::string&>()).value_or(1);
    }
    return std::clamp<long long>(n, 1, MAX_EVERY);
}

Reminder::Reminder(std::string text_, LocalDateTime due_, LocalDateTime now, std::optional<Json> repeat_)
    : id(new_reminder_id()), text(std::move(text_)), due(due_), repeat(std::move(repeat_)), created_at(now) {}

std::optional<std::string> Reminder::repeat_kind() const {
    if (!repeat || !repeat->is_object())
        return std::nullopt;
    const Json* kind = member(*repeat, "kind");
    if (!kind || !kind->is_string())
        return std::nullopt;
    return kind->get<std::string>();
}

long long Reminder::every() const {
    if (!repeat || !repeat->is_object())
        return 1;
    return read_every(member_or_null(*repeat, "every"));
}

std::vector<int> Reminder::listed_weekdays() const {
    std::vector<int> days;
    if (!repeat || !repeat->is_object())
        return days;
    const Json* list = member(*repeat, "weekdays");
    if (!list || !list->is_array())
        return days;
    for (const Json& v : *list) {
        if (!is_integer(v))
            continue;
        if (v.is_number_unsigned() ? v.get<std::uint64_t>() <= 6
                                   : (v.get<long long>() >= 0 && v.get<long long>() <= 6))
            days.push_back(static_cast<int>(v.get<long long>()));
    }
    return days;
}

std::string Reminder::status(LocalDateTime now) const {
    if (is_done())
        return "Hecho";
    if (snooze_until)
        return "Pospuesto";
    if (effective_due() <= now)
        return "Vencido";
    return "Pendiente";
}

std::optional<LocalDateTime> Reminder::repeat_until() const {
    if (!repeat || !repeat->is_object())
        return std::nullopt;
    return read_time(member_or_null(*repeat, "until"));
}

std::string Reminder::describe_repeat() const {
    if (!is_recurring())
        return "Una vez";
    auto kind = repeat_kind();
    if (!kind)
        return "Una vez";
    long long n = every();
    std::string text;
    if (*kind == "daily") {
        text = n == 1 ? "Cada dia" : "Cada " + std::to_string(n) + " dias";
    } else if (*kind == "interval") {
        text = "Cada " + std::to_string(n) + " min";
    } else if (*kind == "weekly") {
        auto days = listed_weekdays();
        if (days.empty()) {
            text = "Cada semana";
        } else {
            std::stable_sort(days.begin(), days.end());
            std::string names;
            for (int d : days) {
                if (!names.empty())
                    names += ", ";
                names += WEEKDAY_NAMES[static_cast<std::size_t>(d)];
            }
            text = "Semanal (" + names + ")";
        }
    } else if (auto rule = month_rule()) {
        text = month_rules::describe(*rule);
    } else {
        return "Una vez";
    }
    if (auto until = repeat_until())
        text += " hasta " + date_text(date_of(*until));
    return text;
}

std::optional<LocalDateTime> Reminder::next_occurrence(LocalDateTime after) const {
    if (!is_recurring())
        return std::nullopt;
    auto kind = repeat_kind();
    if (!kind)
        return std::nullopt;
    long long n = every();
    std::optional<LocalDateTime> result;
    if (*kind == "interval" || *kind == "daily") {
        if (due > after) {
            result = due;
        } else {
            if (*kind == "daily" && n > DAYS_PAST_FILE_YEARS)
                return std::nullopt;
            microseconds step = *kind == "interval" ? microseconds{minutes{n}} : microseconds{days{n}};
            auto k = (after - due) / step;
            result = due + (k + 1) * step;
        }
    } else if (*kind == "weekly") {
        const auto wanted = weekday_set(*repeat, due);
        auto time_of_day = floor<seconds>(due - date_of(due));
        LocalDate start = date_of(after);
        for (int k = 1; k <= 7; ++k) {
            LocalDate d = start + days{k};
            if (wanted[std::size_t(weekday_number(d))]) {
                result = LocalDateTime{d} + time_of_day;
                break;
            }
        }
    } else if (auto rule = month_rule()) {
        result = due > after ? std::optional(due) : month_rules::first_after(*rule, due, after);
    } else {
        return std::nullopt;
    }
    if (result && !within_file_years(*result))
        return std::nullopt;
    if (auto until = repeat_until(); result && until && *result > *until)
        return std::nullopt;
    return result;
}

LocalDateTime first_occurrence_from(const std::optional<Json>& repeat, LocalDateTime due) {
    if (!repeat || !repeat->is_object() || is_empty_value(*repeat))
        return due;
    const Json* kind = member(*repeat, "kind");
    if (kind && *kind == "weekly") {
        const auto wanted = weekday_set(*repeat, due);
        const LocalDate d = date_of(due);
        for (int k = 0; k < 7; ++k)
            if (wanted[std::size_t(weekday_number(d + days{k}))])
                return due + days{k};
        return due;
    }
    if (auto rule = month_rules::read(*repeat, due)) {
        const LocalDateTime second = floor<seconds>(due);
        auto first = month_rules::first_after(*rule, due, second - microseconds{1});
        if (!first || *first == second)
            return due;
        return *first;
    }
    return due;
}

Json Reminder::to_dict() const {
    Json j = Json::object();
    j["id"] = id;
    j["text"] = text;
    j["due"] = to_iso(due);
    j["repeat"] = is_recurring() ? *repeat : Json(nullptr);
    j["snooze_until"] = iso_or_null(snooze_until);
    j["done_at"] = iso_or_null(done_at);
    j["created_at"] = to_iso(created_at);
    j["priority"] = priority;
    return j;
}

std::optional<Reminder> Reminder::from_dict(const Json& raw, LocalDateTime now) {
    if (!raw.is_object())
        return std::nullopt;
    auto due = read_time(member_or_null(raw, "due"));
    if (!due)
        return std::nullopt;
    std::string text = trim_space(text_of(member_or_null(raw, "text")));
    if (text.empty())
        return std::nullopt;

    Reminder r;
    r.text = std::move(text);
    r.due = *due;
    const Json& id = member_or_null(raw, "id");
    r.id = is_empty_value(id) ? new_reminder_id() : text_of(id);
    const Json& repeat = member_or_null(raw, "repeat");
    if (!is_empty_value(repeat))
        r.repeat = repeat;
    r.snooze_until = read_time(member_or_null(raw, "snooze_until"));
    r.done_at = read_time(member_or_null(raw, "done_at"));
    r.created_at = read_time(member_or_null(raw, "created_at")).value_or(now);
    const Json& priority = member_or_null(raw, "priority");
    r.priority = priority.is_null() ? "normal" : text_of(priority);
    return r;
}

} // namespace wobblet
