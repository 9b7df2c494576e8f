/*
 * Tables of cases pin down how the command line's text is read: each test lists inputs with the
 * results due, and a loop runs the function under test over them. parse_args sorts arguments into
 * options, positionals and a help flag by a table of rules, and the smaller readers turn one piece
 * of text into a count, weekdays or a moment. Failure comes back as the other alternative of a
 * variant, so the loops assert which one is held before taking it out. The last two tests belong
 * together, because a prefix made by unique_id_prefixes has to be accepted by find_by_id_prefix.
 */
#include "core/command/cli_args.h"

#include <gtest/gtest.h>

namespace wobblet {
namespace {

using namespace std::chrono;
using Strings = std::vector<std::string>;

// --at and --dias need a value, while --json takes none: the tests below have "--json" accepted
// alone and "--json=1" refused.
constexpr OptionRule RULES[] = {{"--at", "FECHA"}, {"--dias", "DIAS"}, {"--json", ""}};

// Options keep the order in which they were given, and positionals keep theirs, however the two
// are mixed. "--" ends the options and is itself dropped, so {"--", "--at", "-x"} gives two
// positionals, while a lone "-" is an ordinary positional. -h and --help only set the flag and
// enter neither list.
TEST(CliArgs, OptionsAndPositionalsAreTold) {
    const struct {
        Strings args;
        Strings positional;
        std::vector<std::pair<std::string, std::string>> options;
        bool help;
    } cases[] = {
        {{}, {}, {}, false},
        {{"mañana", "9", "llamar"}, {"mañana", "9", "llamar"}, {}, false},
        {{"--at", "9:00", "Regar"}, {"Regar"}, {{"--at", "9:00"}}, false},
        {{"Regar", "--at=2026-01-02 10:00"}, {"Regar"}, {{"--at", "2026-01-02 10:00"}}, false},
        {{"--at="}, {}, {{"--at", ""}}, false},
        {{"--json", "--dias", "lun"}, {}, {{"--json", ""}, {"--dias", "lun"}}, false},
        // A value may start with a dash: it is taken as the option's.
        {{"--at", "--json"}, {}, {{"--at", "--json"}}, false},
        {{"--", "--at", "-x"}, {"--at", "-x"}, {}, false},
        {{"-", "a"}, {"-", "a"}, {}, false},
        {{"rm", "-h"}, {"rm"}, {}, true},
        {{"--help", "--json"}, {}, {{"--json", ""}}, true},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_args(c.args, RULES);
        // ASSERT leaves the test here, since the std::get below would throw on the wrong
        // alternative. The streamed message is evaluated only on failure, when the UsageError is
        // the one held.
        ASSERT_TRUE(std::holds_alternative<ParsedArgs>(parsed)) << std::get<UsageError>(parsed).message;
        const ParsedArgs& p = std::get<ParsedArgs>(parsed);
        EXPECT_EQ(p.positional, c.positional);
        EXPECT_EQ(p.options, c.options);
        EXPECT_EQ(p.help, c.help);
    }
}

// Four kinds of misuse: an unknown option, a value left out, a value given to an option that takes
// none, and an option given twice. The two spellings count as the same option, so "--at 9:00
// --at=10:00" is a repeat. "-at" is refused under its whole name and not split into single
// letters.
TEST(CliArgs, WrongUsesAreErrorsThatNameTheOption) {
    const struct {
        Strings args;
        const char* named;
    } cases[] = {
        {{"--todo"}, "--todo"},
        {{"--at"}, "--at"},
        {{"Regar", "--at"}, "--at"},
        {{"--json=1"}, "--json"},
        {{"--json", "--json"}, "--json"},
        {{"--at", "9:00", "--at=10:00"}, "--at"},
        {{"-x"}, "-x"},
        {{"-at", "9:00"}, "-at"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_args(c.args, RULES);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.named;
        // Only the option's name is looked for, so the rest of the message can be reworded without
        // touching this test.
        EXPECT_NE(std::get<UsageError>(parsed).message.find(c.named), std::string::npos)
            << std::get<UsageError>(parsed).message;
    }
}

// The last argument of parse_count is the highest count allowed, and the lowest is 1: with 999,
// "999" passes while "0" and "1000" do not. Blanks around the number are dropped, but the rest has
// to be digits to the end, so "+3", "3.5" and "12abc" fail. Twenty nines do not fit an int and
// must give an error, not a wrapped number.
TEST(CliArgs, CountsAreWholeNumbersInTheirRange) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"1", 1},
        {"999", 999},
        {" 15 ", 15},
        {"0", std::nullopt},
        {"1000", std::nullopt},
        {"-3", std::nullopt},
        {"+3", std::nullopt},
        {"3.5", std::nullopt},
        {"tres", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"12abc", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto n = parse_count(c.text, "N", 999);
        if (c.value) {
            ASSERT_TRUE(std::holds_alternative<int>(n)) << c.text;
            EXPECT_EQ(std::get<int>(n), *c.value);
        } else {
            ASSERT_TRUE(std::holds_alternative<UsageError>(n)) << c.text;
            EXPECT_NE(std::get<UsageError>(n).message.find(c.text), std::string::npos);
        }
    }
}

// Days are numbered from 0 for Monday to 6 for Sunday. A name is either the three-letter form or
// the full word, in any case, accented capitals included. The result follows the week and not the
// text: "jue,lun" gives {0, 3}, and "mié,sáb,SÁB,dom" gives {2, 5, 6} with Saturday once. One bad
// item, such as the nothing after the comma in "lun,", refuses the whole list.
TEST(CliArgs, WeekdayListsAreReadInWeekOrderEachOnce) {
    const struct {
        const char* text;
        std::optional<std::vector<int>> days;
    } cases[] = {
        {"lun,jue", std::vector<int>{0, 3}},
        {"jue,lun", std::vector<int>{0, 3}},
        {"Lunes, Miércoles , VIERNES", std::vector<int>{0, 2, 4}},
        {"mié,sáb,SÁB,dom", std::vector<int>{2, 5, 6}},
        {"mar", std::vector<int>{1}},
        {"lu", std::nullopt},
        {"lun,", std::nullopt},
        {"", std::nullopt},
        {"lunes martes", std::nullopt},
        {"monday", std::nullopt},
        {"lunesx", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto days = parse_weekday_list(c.text);
        if (c.days) {
            ASSERT_TRUE(std::holds_alternative<std::vector<int>>(days)) << c.text;
            EXPECT_EQ(std::get<std::vector<int>>(days), *c.days) << c.text;
        } else {
            EXPECT_TRUE(std::holds_alternative<UsageError>(days)) << c.text;
        }
    }
}

// A date with a time is taken as it stands, even in the past, as the 2020 row shows. A date alone
// means 9:00 that day. A time alone is resolved against now: "18:00" is still to come and stays on
// the 16th, while "9:15" has gone by and moves to the 17th. Seconds and zone offsets are refused,
// not ignored.
TEST(CliArgs, AtIsADateTimeADateAtNineOrTheNextSuchMinute) {
    // A fixed moment is passed in, so the results do not depend on the day the test runs. The 20
    // seconds matter: 10:30:00 is already behind now, whereas 10:31 is 40 seconds ahead and stays
    // today.
    const LocalDateTime now = make_datetime(2026, 12, 16, 10, 30, 20);
    const struct {
        const char* text;
        std::optional<LocalDateTime> at;
    } cases[] = {
        {"2026-12-17 09:30", make_datetime(2026, 12, 17, 9, 30)},
        {"2026-12-17T09:30", make_datetime(2026, 12, 17, 9, 30)},
        {"2020-01-01 00:00", make_datetime(2020, 1, 1, 0, 0)},
        {"2026-12-24", make_datetime(2026, 12, 24, 9, 0)},
        {"18:00", make_datetime(2026, 12, 16, 18, 0)},
        {"9:15", make_datetime(2026, 12, 17, 9, 15)},
        {"10:30", make_datetime(2026, 12, 17, 10, 30)}, // this minute has begun: tomorrow's
        {"10:31", make_datetime(2026, 12, 16, 10, 31)},
        {" 23:59 ", make_datetime(2026, 12, 16, 23, 59)},
        {"24:00", std::nullopt},
        {"9:60", std::nullopt},
        {"9", std::nullopt},
        {"2026-02-30 10:00", std::nullopt},
        {"2026-12-17 09:30:15", std::nullopt},
        {"2026-12-17 09:30+01:00", std::nullopt},
        {"17/12/2026", std::nullopt},
        {"mañana", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto at = parse_at(c.text, now);
        if (c.at) {
            ASSERT_TRUE(std::holds_alternative<LocalDateTime>(at)) << c.text;
            EXPECT_EQ(std::get<LocalDateTime>(at), *c.at) << c.text;
        } else {
            EXPECT_TRUE(std::holds_alternative<UsageError>(at)) << c.text;
        }
    }
}

// An option with an optional value takes the next argument only if it is a number; otherwise that
// argument keeps its own role. "--cada-mes 3 Caldera" consumes the 3, while "--cada-mes Caldera"
// leaves Caldera as a positional. "--" cuts the option off from what follows, so the 3 after it is
// a positional too.
TEST(CliArgs, AnOptionalValueIsANumberRightAfterItOrNone) {
    // The third field makes the value optional. --at leaves it out and still demands one, which
    // lets the fifth row show an option following directly on --cada-mes.
    constexpr OptionRule rules[] = {{"--cada-mes", "N", true}, {"--at", "FECHA"}};
    const struct {
        Strings args;
        Strings positional;
        std::vector<std::pair<std::string, std::string>> options;
    } cases[] = {
        {{"--cada-mes", "3", "Caldera"}, {"Caldera"}, {{"--cada-mes", "3"}}},
        {{"--cada-mes", "Caldera"}, {"Caldera"}, {{"--cada-mes", ""}}},
        {{"--cada-mes=12", "Seguro"}, {"Seguro"}, {{"--cada-mes", "12"}}},
        {{"Alquiler", "--cada-mes"}, {"Alquiler"}, {{"--cada-mes", ""}}},
        {{"--cada-mes", "--at", "9:00", "x"}, {"x"}, {{"--cada-mes", ""}, {"--at", "9:00"}}},
        {{"--cada-mes", "--", "3"}, {"3"}, {{"--cada-mes", ""}}},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_args(c.args, rules);
        ASSERT_TRUE(std::holds_alternative<ParsedArgs>(parsed)) << std::get<UsageError>(parsed).message;
        // The label calls front(), which needs at least one argument, so a row with empty args
        // would need another label.
        EXPECT_EQ(std::get<ParsedArgs>(parsed).positional, c.positional) << c.args.front();
        EXPECT_EQ(std::get<ParsedArgs>(parsed).options, c.options) << c.args.front();
    }
}

// Three readers share one table, and -1 stands for the last one: the last day of the month for
// parse_month_day, the last such week for parse_month_week. Days run from 1 to 31, weeks from 1 to
// 4 and weekdays from 0 to 6, with the same numbering as the weekday lists. "último" is accepted
// with or without its accent and in any case, and "-1" may be typed directly, but "-2" is refused.
TEST(CliArgs, DaysWeeksAndWeekdaysOfAMonth) {
    const struct {
        // A plain function pointer, so a reader can join this table only if it takes a string_view
        // and returns this very variant.
        std::variant<int, UsageError> (*read)(std::string_view);
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {parse_month_day, "1", 1},
        {parse_month_day, " 31 ", 31},
        {parse_month_day, "último", -1},
        {parse_month_day, "ÚLTIMO", -1},
        {parse_month_day, "ultimo", -1},
        {parse_month_day, "-1", -1},
        {parse_month_day, "0", std::nullopt},
        {parse_month_day, "32", std::nullopt},
        {parse_month_day, "-2", std::nullopt},
        {parse_month_day, "primero", std::nullopt},
        {parse_month_day, "", std::nullopt},
        {parse_month_week, "1", 1},
        {parse_month_week, "4", 4},
        {parse_month_week, "última", -1},
        {parse_month_week, "Ultima", -1},
        {parse_month_week, "-1", -1},
        {parse_month_week, "5", std::nullopt},
        {parse_month_week, "0", std::nullopt},
        {parse_weekday, "lun", 0},
        {parse_weekday, "Miércoles", 2},
        {parse_weekday, "dom", 6},
        {parse_weekday, "0", 0},
        {parse_weekday, "6", 6},
        {parse_weekday, "7", std::nullopt},
        {parse_weekday, "lun,mar", std::nullopt},
        {parse_weekday, "lu", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = c.read(c.text);
        if (c.value) {
            ASSERT_TRUE(std::holds_alternative<int>(got))
                << c.text << ": " << std::get<UsageError>(got).message;
            EXPECT_EQ(std::get<int>(got), *c.value) << c.text;
        } else {
            ASSERT_TRUE(std::holds_alternative<UsageError>(got)) << c.text;
            // The message has to quote the text that was refused.
            EXPECT_NE(std::get<UsageError>(got).message.find(c.text), std::string::npos) << c.text;
        }
    }
}

// A date alone runs to its last second, 23:59:59, so the whole day is still inside the limit; with
// a time, the seconds are 0. Unlike parse_at, parse_until is given no current moment, so "18:00"
// alone has no day to belong to and is an error.
TEST(CliArgs, UntilIsAWholeDayOrAMinute) {
    const struct {
        const char* text;
        std::optional<LocalDateTime> until;
    } cases[] = {
        {"2027-06-30", make_datetime(2027, 6, 30, 23, 59, 59)},
        {" 2027-06-30 ", make_datetime(2027, 6, 30, 23, 59, 59)},
        {"2027-06-30 18:00", make_datetime(2027, 6, 30, 18, 0)},
        {"2027-06-30T18:00", make_datetime(2027, 6, 30, 18, 0)},
        {"2027-02-30", std::nullopt},
        {"30/06/2027", std::nullopt},
        {"18:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto until = parse_until(c.text);
        if (c.until) {
            ASSERT_TRUE(std::holds_alternative<LocalDateTime>(until)) << c.text;
            EXPECT_EQ(std::get<LocalDateTime>(until), *c.until) << c.text;
        } else {
            EXPECT_TRUE(std::holds_alternative<UsageError>(until)) << c.text;
        }
    }
}

// The result is an index into the list or, on failure, the message itself as a string. Case is
// ignored, and a complete id is preferred to longer ids that begin with it: "ab" starts all five
// ids, yet gives index 3. An ambiguous start such as "a" is an error that lists the candidates by
// id and text.
TEST(CliArgs, AnIdOrAnUnambiguousStartOfOneNamesAReminder) {
    std::vector<Reminder> items(5);
    const char* ids[] = {"abc123", "abd456", "ABE789", "ab", "abc123"}; // the last repeats the first
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Items 0 and 4 get the same id but different texts, so the texts tell which of the two
        // was listed.
        items[i].id = ids[i];
        items[i].text = "texto " + std::to_string(i);
    }
    const struct {
        const char* prefix;
        std::optional<std::size_t> index;
        std::vector<const char*> listed; // in the error
    } cases[] = {
        {"abc", 0, {}}, // the same id twice is one reminder: the first
        {"abc123", 0, {}},
        {"abd4", 1, {}},
        {"abe", 2, {}}, // without case
        {"ABD", 1, {}},
        {"ab", 3, {}}, // a whole id wins over the longer ones it starts
        {"a", std::nullopt, {"abc123", "abd456", "ABE789", "texto 0"}},
        {"zz", std::nullopt, {"zz"}},
        {"", std::nullopt, {}},
        {"abc1234", std::nullopt, {"abc1234"}},
    };
    for (const auto& c : cases) {
        const auto found = find_by_id_prefix(items, c.prefix);
        if (c.index) {
            ASSERT_TRUE(std::holds_alternative<std::size_t>(found)) << c.prefix;
            EXPECT_EQ(std::get<std::size_t>(found), *c.index) << c.prefix;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::string>(found)) << c.prefix;
        const std::string& message = std::get<std::string>(found);
        for (const char* piece : c.listed)
            EXPECT_NE(message.find(piece), std::string::npos) << message;
        // This counts for the prefix "a", which matches every item: the repeated abc123 may appear
        // with "texto 0" but not again with "texto 4".
        EXPECT_EQ(message.find("texto 4"), std::string::npos) << "a repeated id is listed once";
    }
}

// A shown id has at least eight bytes, or all of a shorter id, and otherwise goes one past the
// longest start it shares with a different id. ed6a7dda91c2aa01 shares 12 characters with the
// other two and is shown with 13, while those two share 13 with each other and get 14. In the last
// row the eighth byte is the first half of ñ, so the cut moves on to nine bytes.
TEST(CliArgs, EachIdIsShownByTheShortestStartThatNamesItAlone) {
    const struct {
        const char* name;
        std::vector<std::string> ids;
        std::vector<std::string> shown;
    } cases[] = {
        {"alone: eight characters", {"0123456789abcdef"}, {"01234567"}},
        {"apart before eight: eight each", {"aaaaaaaa11", "bbbbbbbb22"}, {"aaaaaaaa", "bbbbbbbb"}},
        {"one calendar's start shared: one past it",
         {"ed6a7dda91c2aa01", "ed6a7dda91c2bb02", "ed6a7dda91c2bc03"},
         {"ed6a7dda91c2a", "ed6a7dda91c2bb", "ed6a7dda91c2bc"}},
        {"shorter than eight: whole", {"r1", "r2"}, {"r1", "r2"}},
        {"an id that starts another: whole", {"abcdefgh", "abcdefghij"}, {"abcdefgh", "abcdefghi"}},
        {"without case", {"ABCDEFGH1x", "abcdefgh2y"}, {"ABCDEFGH1", "abcdefgh2"}},
        {"the same id twice is one reminder", {"abcdefghij", "abcdefghij"}, {"abcdefgh", "abcdefgh"}},
        {"never half a character", {"abcdefg\xC3\xB1xyz"}, {"abcdefg\xC3\xB1"}},
    };
    for (const auto& c : cases) {
        std::vector<Reminder> items(c.ids.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i].id = c.ids[i];
        const std::vector<std::string> shown = unique_id_prefixes(items);
        // EXPECT goes on after a mismatch, so the loop below keeps to the shorter of the two
        // lists.
        EXPECT_EQ(shown, c.shown) << c.name;
        // What is shown names that reminder (or one with the same id) for the command line.
        for (std::size_t i = 0; i < shown.size() && i < items.size(); ++i) {
            const auto found = find_by_id_prefix(items, shown[i]);
            ASSERT_TRUE(std::holds_alternative<std::size_t>(found)) << c.name << ": " << shown[i];
            // Ids are compared and not positions, because the second of two equal ids is found at
            // the index of the first.
            EXPECT_EQ(items[std::get<std::size_t>(found)].id, items[i].id) << c.name;
        }
    }
}

} // namespace
} // namespace wobblet
