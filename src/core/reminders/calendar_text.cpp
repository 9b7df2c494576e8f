// A calendar's text before libical reads any of it: its size, how deep its components nest,
// how many there are, and where each event and to-do starts and ends. libical reads one
// component at a time from here, so what it holds in memory is one component, and it never
// meets a file whose structure it would complain about on the terminal or recurse into.
#include <algorithm>
#include <cctype>
#include <string>

#include "core/base/text.h"
#include "core/reminders/calendar_internal.h"

namespace wobblet::calendar_detail {

namespace {

// Enough of a line to hold any property name and component name a calendar uses.
constexpr std::size_t LINE_HEAD = 256;
// What libical may hold as one tree: no real event, to-do or set of zones comes near these.
// An event or to-do past them is left out; zones past them are read from the system's.
constexpr std::size_t BLOCK_LINES = 10'000;
constexpr std::size_t BLOCK_COMPONENTS = 1'000;
constexpr std::size_t HEAD_BYTES = 4 * 1024 * 1024;

bool same_word(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// One content line: its first physical line and the folded ones after it.
struct Line {
    std::size_t begin = 0, end = 0; // [begin, end): every physical line, line ends included
    std::string head;               // the start of the unfolded line, at most LINE_HEAD bytes
    std::string_view name;          // in head: the property's name, before ':' or ';'
    std::string_view value;         // in head: after the first ':' (a component's name)
    bool property = false;          // a name, then ':' or ';'
};

class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    bool next(Line& line) {
        if (pos_ >= text_.size())
            return false;
        line.begin = pos_;
        line.head.clear();
        bool first = true;
        do {
            std::size_t nl = text_.find('\n', pos_);
            const std::size_t stop = nl == std::string_view::npos ? text_.size() : nl + 1;
            std::string_view physical = text_.substr(pos_, stop - pos_);
            while (!physical.empty() && (physical.back() == '\n' || physical.back() == '\r'))
                physical.remove_suffix(1);
            if (!first)
                physical.remove_prefix(1); // the fold's blank
            if (line.head.size() < LINE_HEAD)
                line.head.append(physical.substr(0, LINE_HEAD - line.head.size()));
            pos_ = stop;
            first = false;
        } while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'));
        line.end = pos_;
        const std::string_view head = line.head;
        const std::size_t name_end = std::min(head.find(':'), head.find(';'));
        line.property = name_end != std::string_view::npos && name_end > 0 &&
                        std::all_of(head.begin(), head.begin() + std::ptrdiff_t(name_end), name_char);
        line.name = line.property ? head.substr(0, name_end) : std::string_view();
        const std::size_t colon = head.find(':');
        line.value =
            colon == std::string_view::npos ? std::string_view() : trim_blanks(head.substr(colon + 1));
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits.size() > 4)
            out += ' ';
        out += digits[i];
    }
    return out;
}

enum class Kind { Calendar, Event, Todo, Zone, Other };

Kind kind_of(std::string_view name, int depth) {
    if (depth == 0)
        return same_word(name, "VCALENDAR") ? Kind::Calendar : Kind::Other;
    if (depth != 1)
        return Kind::Other;
    if (same_word(name, "VEVENT"))
        return Kind::Event;
    if (same_word(name, "VTODO"))
        return Kind::Todo;
    if (same_word(name, "VTIMEZONE"))
        return Kind::Zone;
    return Kind::Other;
}

// Zones change once or twice a year: an observance that repeats more often is no zone's, and
// libical would spend its time and memory listing every change of it.
bool yearly_rule(std::string_view value) {
    std::string upper(value);
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper.find("FREQ=YEARLY") != std::string::npos;
}

} // namespace

std::string block_text(std::string_view block) {
    std::string out;
    out.reserve(block.size() + 2);
    Lines lines(block);
    for (Line line; lines.next(line);) {
        if (!line.property)
            continue;
        out.append(block.substr(line.begin, line.end - line.begin));
        if (out.back() != '\n')
            out += "\r\n";
    }
    return out;
}

std::vector<CalendarBlocks> split_calendar(std::string_view text, const CalendarLimits& limits) {
    if (text.size() > limits.max_bytes)
        throw CalendarError(too_big_text(limits));
    std::vector<CalendarBlocks> calendars;
    // What each open component is, and where the one being kept started.
    std::vector<Kind> open;
    std::size_t kept_begin = 0, kept_lines = 0, kept_components = 0;
    bool kept_moved = false, zone_ok = true;
    std::size_t components = 0;
    Lines lines(text);
    for (Line line; lines.next(line);) {
        const int depth = int(open.size());
        ++kept_lines;
        if (line.property && same_word(line.name, "BEGIN")) {
            if (line.value.empty())
                throw CalendarError(NOT_A_CALENDAR);
            if (depth >= limits.max_nesting)
                throw CalendarError("El calendario mete unos componentes dentro de otros más de " +
                                    std::to_string(limits.max_nesting) +
                                    " niveles; no es un calendario que pueda leer");
            if (++components > limits.max_components)
                throw CalendarError("El calendario tiene más de " + grouped(limits.max_components) +
                                    " componentes; no leo calendarios tan grandes");
            const Kind kind = kind_of(line.value, depth);
            open.push_back(kind);
            if (kind == Kind::Calendar) {
                calendars.emplace_back();
                calendars.back().head = "BEGIN:VCALENDAR\r\n";
            } else if (depth == 1) {
                kept_begin = line.begin;
                kept_lines = 1;
                kept_components = 0;
                kept_moved = false;
                zone_ok = true;
            }
            ++kept_components;
            continue;
        }
        if (line.property && same_word(line.name, "END")) {
            if (open.empty())
                throw CalendarError(NOT_A_CALENDAR);
            const Kind kind = open.back();
            open.pop_back();
            if (depth == 1 && kind == Kind::Calendar) {
                calendars.back().head += "END:VCALENDAR\r\n";
            } else if (depth == 2 && !calendars.empty() && open.front() == Kind::Calendar) {
                const std::string_view block = text.substr(kept_begin, line.end - kept_begin);
                CalendarBlocks& cal = calendars.back();
                const bool fits = kept_lines <= BLOCK_LINES && kept_components <= BLOCK_COMPONENTS;
                if (kind == Kind::Event)
                    cal.events.push_back({block, kept_moved, fits});
                else if (kind == Kind::Todo)
                    cal.todos.push_back({block, false, fits});
                else if (kind == Kind::Zone && zone_ok && fits &&
                         cal.head.size() + block.size() <= HEAD_BYTES)
                    cal.head += block_text(block);
            }
            continue;
        }
        if (!line.property || open.empty() || open.front() != Kind::Calendar)
            continue;
        if (depth == 1) {
            // The calendar's own properties (its name, its zone): kept with its zones.
            std::string& head = calendars.back().head;
            if (head.size() + (line.end - line.begin) > HEAD_BYTES)
                continue;
            head.append(text.substr(line.begin, line.end - line.begin));
            if (head.back() != '\n')
                head += "\r\n";
        } else if (depth == 2 && open.back() == Kind::Event && same_word(line.name, "RECURRENCE-ID")) {
            kept_moved = true;
        } else if (depth == 3 && open[1] == Kind::Zone && same_word(line.name, "RRULE") &&
                   !yearly_rule(line.value)) {
            zone_ok = false;
        }
    }
    if (!open.empty() || calendars.empty())
        throw CalendarError(NOT_A_CALENDAR);
    return calendars;
}

std::string too_big_text(const CalendarLimits& limits) {
    const std::size_t b = limits.max_bytes;
    const std::string size = b >= 1024 * 1024 ? std::to_string(b / (1024 * 1024)) + " MB"
                             : b >= 1024      ? std::to_string(b / 1024) + " KB"
                                              : std::to_string(b) + " bytes";
    return "El calendario pesa más de " + size + "; no leo archivos tan grandes";
}

std::string grouped_number(std::size_t n) {
    return grouped(n);
}

} // namespace wobblet::calendar_detail
