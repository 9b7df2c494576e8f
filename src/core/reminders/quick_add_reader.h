#pragma once
// The one-line reader's insides, shared by its files: the tokens, what a line says, and the
// reader itself. Each subject's member functions live in a file of their own:
//   quick_add_words.cpp    text, folding, number and clock words, tokens and quantities
//   quick_add_clock.cpp    times of day and parts of the day
//   quick_add_days.cpp     days and dates
//   quick_add_spans.cpp    spans from now ("en 20 minutos")
//   quick_add_repeats.cpp  repeats ("cada día", "los lunes", "el primer lunes de cada mes")
//   quick_add.cpp          the text, the due time and the public functions

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/time.h"
#include "core/reminders/quick_add.h"

namespace wobblet::quick_add_detail {

// A line that cannot be read; the message is the user's.
struct LineError {
    std::string message;
};

[[noreturn]] void fail(std::string message);
std::string in_quotes(std::string_view piece);

// The first letter in capitals, after any opening marks.
void capitalise(std::string& s);
// 0 = Monday; -1 when `w` (folded) is no weekday.
int weekday_word(std::string_view w);
// 1 = January; 0 when `w` (folded) is no month.
int month_word(std::string_view w);
std::optional<long long> digits_value(std::string_view w);

// A time of day written as one word: 9, 09:30, 9.30, 18h, 18:30h, 9h30.
struct ClockWord {
    int hour = 0, minute = 0;
    enum Form { Plain, Colon, Dot, Suffix } form = Plain;
};

std::optional<ClockWord> clock_word(std::string_view w);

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
    bool starts = false;     // "a partir del lunes", "desde el 1/1": where a repeat starts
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

// Where in the month a monthly repeat falls: a day (1-31, -1 the last) or the week-th (1-4,
// -1 the last) weekday. All zero: not said.
struct MonthDay {
    int day = 0;
    int week = 0, weekday = 0;
    std::string piece;
    bool said() const { return day != 0 || week != 0; }
};

struct Repeat {
    enum Kind { Daily, Weekly, Interval, Monthly, Yearly } kind = Daily;
    long long every = 1;
    std::array<bool, 7> days{}; // Weekly; none = the weekday of the due date
    MonthDay on;                // Monthly, when the phrase said it ("el primer lunes de cada mes")
    std::string piece;
};

enum class Half { None, Morning, Afternoon, Night, SmallHours, Am, Pm };

// Reads the words from left to right; at each word it tries, in this order, a repeat, a
// span from now, a part of the day, a time and a day. The words of a phrase it knows are
// taken out and the rest, in its order and as typed, is the text. Each kind of phrase
// may be said once; two days or two times are an error rather than a guess.
class LineReader {
public:
    LineReader(std::string_view line, LocalDateTime now);
    QuickReminder read();

private:
    LocalDateTime now_;
    std::vector<Token> tokens_;
    std::vector<bool> used_;

    std::optional<Day> day_;
    std::optional<ClockTime> clock_;
    std::optional<Period> period_;
    std::optional<Repeat> repeat_;
    std::optional<MonthDay> month_day_; // "el primer lunes", "el último día": needs "cada mes"
    std::optional<Day> until_;          // "hasta el 30 de junio"
    std::optional<long long> span_minutes_;
    std::string span_piece_;

    // ---- tokens and numbers (quick_add_words.cpp)

    bool is(std::size_t i, std::string_view w) const { return i < tokens_.size() && tokens_[i].word == w; }
    std::string_view word(std::size_t i) const {
        return i < tokens_.size() ? std::string_view(tokens_[i].word) : std::string_view();
    }
    std::string piece(std::size_t first, std::size_t last) const;
    void take(std::size_t first, std::size_t count);
    std::optional<std::pair<long long, std::size_t>> number_at(std::size_t i) const;

    // A count and its unit: "20 minutos", "dos horas", "20min", "2h". The unit is one of
    // "min", "h", "d", "w" (weeks); `used` counts the tokens of both.
    struct Quantity {
        long long value;
        std::string_view unit;
        std::size_t used;
    };
    static std::string_view unit_of(std::string_view w);
    std::optional<Quantity> quantity_at(std::size_t j) const;
    std::size_t extra_minutes_at(std::size_t i, long long& minutes) const;

    // ---- repeats (quick_add_repeats.cpp)

    std::size_t weekday_list_at(std::size_t i, std::array<bool, 7>& days) const;
    std::size_t weekday_range_at(std::size_t i, std::array<bool, 7>& days) const;
    static std::array<bool, 7> workdays();
    static std::array<bool, 7> weekend();
    std::size_t repeat_at(std::size_t i);
    std::size_t month_day_at(std::size_t i);
    std::size_t of_every_month_at(std::size_t i) const;
    std::size_t yearly_date_at(std::size_t j, Repeat& r);
    [[noreturn]] static void refuse_seconds(const std::string& p);
    void add_repeat(Repeat r);

    // ---- spans from now (quick_add_spans.cpp)

    std::size_t span_at(std::size_t i);
    long long months_ahead(long long n, const std::string& p) const;

    // ---- parts of the day and times of day (quick_add_clock.cpp)

    static std::optional<Period::Kind> period_word(std::string_view w);
    std::size_t meridiem_at(std::size_t j, Half& half) const;
    static std::optional<std::pair<std::string_view, Half>> meridiem_suffix(std::string_view w);
    void set_period(Period::Kind kind, std::string p);
    std::size_t period_at(std::size_t i);
    std::size_t clock_tail(std::size_t first, std::size_t j, int hour, int minute, bool has_minutes,
                           Half said = Half::None);
    static int apply_half(int hour, Half half);
    void set_clock(ClockTime c);
    std::size_t time_at(std::size_t i);

    // ---- days (quick_add_days.cpp)

    void set_day(Day d);
    static bool next_word(std::string_view w);
    std::size_t past_day_at(std::size_t i) const;
    std::size_t day_at(std::size_t i);
    std::size_t date_phrase_at(std::size_t j, Day& d, bool bare) const;
    std::optional<LocalDate> next_day_of_month(int n) const;
    static void check_exists(const Day& d);
    std::size_t clock_after_from(std::size_t i, std::size_t j);
    static std::optional<Day> date_word(std::string_view w);

    // ---- the text and when (quick_add.cpp)

    std::size_t request_at(std::size_t i) const;
    std::string text() const;
    LocalDate today() const { return date_of(now_); }
    static int weekday_number(LocalDate d) { return int(std::chrono::weekday{d}.iso_encoding()) - 1; }
    static std::string two(unsigned v);
    static std::string date_text(LocalDate d);
    static std::string when_text(LocalDateTime t);
    static bool year_ok(LocalDate d);
    std::optional<int> time_of_day() const;
    LocalDate day_date(const Day& d, std::optional<int> tod) const;
    LocalDate calendar_day(const Day& d, std::optional<int> tod) const;
    LocalDateTime due_once(std::optional<int> tod) const;
    static LocalDateTime checked(LocalDateTime t, const std::string& p);
    Json month_repeat(QuickReminder& out, std::optional<int> tod) const;
    void resolve(QuickReminder& out);
};

} // namespace wobblet::quick_add_detail
