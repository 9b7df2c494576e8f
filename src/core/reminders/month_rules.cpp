// Monthly and yearly repeats: what their keys say, the dates they fall on and how they are
// described. Months are counted from due's month (years from due's year), so a rule never
// drifts: a day the month lacks is its last day, and the next month is back on the day.
#include "core/reminders/month_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/base/text.h"

namespace wobblet {

using namespace std::chrono;

namespace {

constexpr std::array<const char*, 7> WEEKDAY_WORDS = {"lunes",   "martes", "miércoles", "jueves",
                                                      "viernes", "sábado", "domingo"};
constexpr std::array<const char*, 12> MONTH_ABBREVIATIONS = {"ene", "feb", "mar", "abr", "may", "jun",
                                                             "jul", "ago", "sep", "oct", "nov", "dic"};

// A whole number as a hand-written file may hold it: an integer, a number (truncated toward
// zero) or a text holding an integer; nullopt for anything else.
std::optional<long long> whole_number(const Json& v) {
    constexpr long long big = 1'000'000;
    if (v.is_number_unsigned())
        return static_cast<long long>(std::min<std::uint64_t>(v.get<std::uint64_t>(), big));
    if (v.is_number_integer())
        return std::clamp<long long>(v.get<long long>(), -big, big);
    if (v.is_number_float()) {
        double d = std::trunc(v.get<double>());
        if (std::isnan(d))
            return std::nullopt;
        return static_cast<long long>(std::clamp(d, double(-big), double(big)));
    }
    if (v.is_string()) {
        auto number = signed_digits(v.get_ref<const std::string&>());
        if (!number || number->digits.size() > 7)
            return std::nullopt;
        long long n = 0;
        for (char c : number->digits)
            n = n * 10 + (c - '0');
        return number->negative ? -n : n;
    }
    return std::nullopt;
}

// The value of `key` when it is a whole number that `valid` accepts.
template <typename Valid> std::optional<int> key_number(const Json& repeat, const char* key, Valid valid) {
    auto it = repeat.find(key);
    if (it == repeat.end())
        return std::nullopt;
    auto n = whole_number(*it);
    if (!n || !valid(*n))
        return std::nullopt;
    return int(*n);
}

bool has_value(const Json& repeat, const char* key) {
    auto it = repeat.find(key);
    return it != repeat.end() && !it->is_null();
}

bool valid_day(long long d) {
    return (d >= 1 && d <= 31) || d == -1;
}

int weekday_number(LocalDate d) {
    return static_cast<int>(weekday{d}.iso_encoding()) - 1;
}

constexpr long long FIRST_MONTH = 12;            // January of the year 1
constexpr long long LAST_MONTH = 12 * 10000 - 1; // December of the year 9999

// The day a rule names in one month.
LocalDate day_in(const MonthRule& rule, year y, month m) {
    if (rule.week != 0) {
        const weekday wd{unsigned((rule.weekday + 1) % 7)}; // chrono counts from Sunday
        if (rule.week < 0)
            return local_days{year_month_weekday_last{y, m, weekday_last{wd}}};
        return local_days{year_month_weekday{y, m, weekday_indexed{wd, unsigned(rule.week)}}};
    }
    const day last = year_month_day_last{y, month_day_last{m}}.day();
    const day d = rule.day < 0 ? last : std::min(day{unsigned(rule.day)}, last);
    return local_days{year_month_day{y, m, d}};
}

// The occurrence in month (monthly) or year (yearly) number `index`.
std::optional<LocalDate> date_at(const MonthRule& rule, long long index) {
    if (rule.yearly) {
        if (index < 1 || index > 9999)
            return std::nullopt;
        return day_in(rule, year{int(index)}, month{unsigned(rule.month)});
    }
    if (index < FIRST_MONTH || index > LAST_MONTH)
        return std::nullopt;
    return day_in(rule, year{int(index / 12)}, month{unsigned(index % 12 + 1)});
}

long long index_of(const MonthRule& rule, LocalDate d) {
    const year_month_day ymd{d};
    if (rule.yearly)
        return int(ymd.year());
    return (long long)int(ymd.year()) * 12 + (unsigned(ymd.month()) - 1);
}

} // namespace

namespace month_rules {

std::optional<MonthRule> read(const Json& repeat, LocalDateTime due) {
    if (!repeat.is_object())
        return std::nullopt;
    auto kind = repeat.find("kind");
    if (kind == repeat.end() || !kind->is_string())
        return std::nullopt;
    MonthRule rule;
    const std::string& k = kind->get_ref<const std::string&>();
    if (k == "yearly")
        rule.yearly = true;
    else if (k != "monthly")
        return std::nullopt;
    auto every = repeat.find("every");
    rule.every = every == repeat.end() ? 1 : read_every(*every);
    const year_month_day d{date_of(due)};
    rule.day = key_number(repeat, "day", valid_day).value_or(int(unsigned(d.day())));
    if (rule.yearly) {
        rule.month = key_number(repeat, "month", [](long long m) {
                         return m >= 1 && m <= 12;
                     }).value_or(int(unsigned(d.month())));
    } else if (has_value(repeat, "week") || has_value(repeat, "weekday")) {
        // Due on the 29th to 31st is its month's last such weekday.
        int week_of_due = int(unsigned(d.day()) - 1) / 7 + 1;
        rule.week = key_number(repeat, "week", [](long long w) {
                        return (w >= 1 && w <= 4) || w == -1;
                    }).value_or(week_of_due > 4 ? -1 : week_of_due);
        rule.weekday = key_number(repeat, "weekday", [](long long w) {
                           return w >= 0 && w <= 6;
                       }).value_or(weekday_number(date_of(due)));
        rule.day = 0;
    }
    return rule;
}

std::optional<LocalDateTime> first_after(const MonthRule& rule, LocalDateTime due, LocalDateTime after) {
    const auto time_of_day = floor<seconds>(due - LocalDateTime(date_of(due)));
    const long long anchor = index_of(rule, date_of(due));
    const long long wanted = index_of(rule, date_of(after));
    // The first month of the series at or after after's month; its day may still be before
    // `after`, and then the next one is in a later month.
    long long k = wanted <= anchor ? 0 : (wanted - anchor + rule.every - 1) / rule.every;
    for (int step = 0; step < 2; ++step, ++k) {
        auto d = date_at(rule, anchor + k * rule.every);
        if (!d)
            return std::nullopt;
        const LocalDateTime t = LocalDateTime(*d) + time_of_day;
        if (t > after)
            return t;
    }
    return std::nullopt;
}

std::string describe(const MonthRule& rule) {
    std::string text;
    if (rule.every == 1)
        text = rule.yearly ? "Cada año" : "Cada mes";
    else
        text = "Cada " + std::to_string(rule.every) + (rule.yearly ? " años" : " meses");
    std::string on;
    if (rule.week != 0) {
        static constexpr std::array<const char*, 4> ordinals = {"primer", "segundo", "tercer", "cuarto"};
        on = std::string(rule.week < 0 ? "último" : ordinals[std::size_t(rule.week - 1)]) + " " +
             WEEKDAY_WORDS[std::size_t(rule.weekday)];
    } else if (rule.yearly) {
        const char* m = MONTH_ABBREVIATIONS[std::size_t(rule.month - 1)];
        on = rule.day < 0 ? std::string("último día de ") + m : std::to_string(rule.day) + " " + m;
    } else {
        on = rule.day < 0 ? std::string("último día") : "día " + std::to_string(rule.day);
    }
    return text + " (" + on + ")";
}

} // namespace month_rules

Json monthly_repeat(long long every, int day) {
    Json r = Json::object();
    r["kind"] = "monthly";
    r["every"] = every;
    r["day"] = day;
    return r;
}

Json monthly_weekday_repeat(long long every, int week, int weekday) {
    Json r = Json::object();
    r["kind"] = "monthly";
    r["every"] = every;
    r["week"] = week;
    r["weekday"] = weekday;
    return r;
}

Json yearly_repeat(long long every, int month, int day) {
    Json r = Json::object();
    r["kind"] = "yearly";
    r["every"] = every;
    r["month"] = month;
    r["day"] = day;
    return r;
}

void set_repeat_until(Json& repeat, std::optional<LocalDateTime> until) {
    if (!repeat.is_object())
        return;
    repeat.erase("until");
    if (until)
        repeat["until"] = to_iso(*until);
}

std::optional<MonthRule> Reminder::month_rule() const {
    if (!repeat)
        return std::nullopt;
    return month_rules::read(*repeat, due);
}

} // namespace wobblet
