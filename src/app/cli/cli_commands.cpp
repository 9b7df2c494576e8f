// The command line's commands, the same whether this process or the running pet runs them.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/cli/cli.h"
#include "core/reminders/quick_add.h"

namespace wobblet {

using namespace std::chrono;

namespace {

// The longest snooze the command line takes: a year.
constexpr int MAX_SNOOZE_MINUTES = 525600;
// The editor's bounds for "cada".
constexpr int MAX_EVERY_DAYS = 999;
// Upper bound that parse_count gets for --cada-minutos; the other limits of this group serve their
// own options the same way.
constexpr int MAX_EVERY_MINUTES = 999;
constexpr int MAX_EVERY_MONTHS = 999;
constexpr int MAX_EVERY_YEARS = 999;
// The editor's default when only a repeat is given.
constexpr int DEFAULT_DUE_MINUTES = 10;
// Used when run_snooze gets an ID and no MINUTOS.
constexpr int DEFAULT_SNOOZE_MINUTES = 10;

// For a command line that is wrong in itself, such as a missing ID or options that clash. The
// commands return it before they change the store.
Reply usage(std::string message) {
    return {EXIT_USAGE, {}, std::move(message)};
}
// For a well-formed command that cannot be carried out, such as an ID that names no reminder. It
// differs from usage() only in the exit code, so a script can tell the two apart.
Reply failure(std::string message) {
    return {EXIT_FAILED, {}, std::move(message)};
}

// Puts the words the shell split back together with one space between them. An empty word in the
// middle still brings its space: "a", "", "b" gives two spaces between a and b.
std::string join(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "" : " ") + w;
    return line;
}

// Narrows the view from both ends and copies once; blanks inside stay. Text of blanks alone comes
// out empty, which the callers report as missing.
std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// dd/MM/yyyy HH:mm, as the panel's "Cuando".
std::string when(LocalDateTime t) {
    // Taking the day away from the time leaves the time of day, and the floor below drops the
    // seconds: 09:05:59 is shown as 09:05.
    const LocalDate day = date_of(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{floor<minutes>(t - day)};
    char text[32];
    // Four-digit years give 16 characters, the width run_list sets for its "Cuando" column.
    std::snprintf(text, sizeof text, "%02u/%02u/%04d %02d:%02d", unsigned(ymd.day()), unsigned(ymd.month()),
                  int(ymd.year()), int(hms.hours().count()), int(hms.minutes().count()));
    return text;
}

// The start of the id that names this reminder alone among the store's.
std::string short_id(const std::vector<Reminder>& items, const std::string& id) {
    // The prefixes follow the order of the items, so one index serves both. An id that is not
    // among the items falls back to its first SHORT_ID characters.
    const std::vector<std::string> prefixes = unique_id_prefixes(items);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id)
            return prefixes[i];
    return id.substr(0, SHORT_ID);
}

std::string quoted(const std::string& text) {
    return "«" + text + "»";
}

// Turns a parser's error into the reply to return. Callers test this before std::get, which would
// throw while the variant holds the error; on success the reply is left as it was.
template <typename T> bool failed_with(const std::variant<T, UsageError>& v, Reply& reply) {
    if (auto* e = std::get_if<UsageError>(&v)) {
        reply = usage(e->message);
        return true;
    }
    return false;
}

// The reminder an id (or its start) names, or the reply that says why none.
const Reminder* named(const ParsedArgs& args, std::size_t most, ReminderActions& actions, Reply& reply) {
    // The ID itself counts towards `most`: 1 for commands that take only the ID, 2 for snooze,
    // which also takes MINUTOS.
    if (args.positional.empty() || args.positional.size() > most) {
        reply = usage(args.positional.empty() ? "falta el ID" : "sobran argumentos");
        return nullptr;
    }
    const auto found = find_by_id_prefix(actions.store().items, args.positional.front());
    if (const auto* message = std::get_if<std::string>(&found)) {
        reply = failure(*message);
        return nullptr;
    }
    // Points into the store's own list, so it is good only until the store changes. The commands
    // copy the id and text they need before they act.
    return &actions.store().items[std::get<std::size_t>(found)];
}

// The count of --cada-mes or --cada-año: none given is 1.
std::variant<int, UsageError> optional_count(const std::string& value, std::string_view what, int max) {
    // An option given without a number has an empty value here, which means every 1 month or year;
    // other values must pass parse_count.
    return value.empty() ? std::variant<int, UsageError>(1) : parse_count(value, what, max);
}

// Puts the end of --hasta on a repeat whose first time is `due`.
bool apply_until(const ParsedArgs& args, QuickReminder& q, Reply& reply) {
    // No --hasta is a success with nothing to do. The date is parsed before the repeat is looked
    // at, so an unreadable date is reported first.
    auto text = args.value("--hasta");
    if (!text)
        return true;
    auto until = parse_until(*text);
    if (failed_with(until, reply))
        return false;
    if (!q.repeat) {
        reply = usage(
            "--hasta va con una repetición: --cada-dias, --dias, --cada-minutos, --cada-mes o --cada-año");
        return false;
    }
    // A quick line can carry its own end; two ends are refused rather than letting one replace the
    // other.
    if (q.repeat->contains("until")) {
        reply = usage("la línea ya dice hasta cuándo; sobra --hasta");
        return false;
    }
    const LocalDateTime end = std::get<LocalDateTime>(until);
    // An end equal to the first time is accepted. With a first time of 10/03 09:00, an end of
    // 10/03 08:59 is refused.
    if (end < q.due) {
        reply = usage("--hasta " + *text + " llega antes de la primera vez, el " + when(q.due));
        return false;
    }
    set_repeat_until(*q.repeat, end);
    return true;
}

// The reminder the explicit options describe, or the reply that says why none.
std::optional<QuickReminder> from_options(const ParsedArgs& args, LocalDateTime now, Reply& reply) {
    QuickReminder q;
    q.text = trimmed(join(args.positional));
    if (q.text.empty()) {
        reply = usage("falta el texto del recordatorio");
        return std::nullopt;
    }
    // Either spelling asks for a yearly repeat. Each is counted apart below, so giving both makes
    // repeats 2 and is refused like any other pair.
    const bool yearly = args.has("--cada-año") || args.has("--cada-ano");
    const int repeats = int(args.has("--cada-dias")) + int(args.has("--dias")) +
                        int(args.has("--cada-minutos")) + int(args.has("--cada-mes")) +
                        int(args.has("--cada-año")) + int(args.has("--cada-ano"));
    if (repeats > 1) {
        reply = usage("usa solo una de --cada-dias, --dias, --cada-minutos, --cada-mes y --cada-año");
        return std::nullopt;
    }
    const bool on_day = args.has("--dia"), on_week = args.has("--semana"),
               on_weekday = args.has("--dia-semana");
    if ((on_day || on_week || on_weekday) && !args.has("--cada-mes")) {
        reply = usage("--dia, --semana y --dia-semana van con --cada-mes");
        return std::nullopt;
    }
    if (on_day && (on_week || on_weekday)) {
        reply = usage("usa --dia o --semana con --dia-semana, no las dos");
        return std::nullopt;
    }
    // Past this check on_week alone tells that both options were given, which the monthly branch
    // relies on.
    if (on_week != on_weekday) {
        reply = usage("--semana y --dia-semana van juntas: --semana 1 --dia-semana lun es el primer lunes");
        return std::nullopt;
    }
    // The seconds go first so that due falls on a whole minute: at 14:03:40 the default is 14:13.
    // A valid --at replaces it.
    q.due = floor<minutes>(now) + minutes(DEFAULT_DUE_MINUTES);
    if (auto at = args.value("--at")) {
        auto due = parse_at(*at, now);
        if (failed_with(due, reply))
            return std::nullopt;
        q.due = std::get<LocalDateTime>(due);
    }
    // The same forms the editor writes.
    if (auto n = args.value("--cada-dias")) {
        auto every = parse_count(*n, "--cada-dias", MAX_EVERY_DAYS);
        if (failed_with(every, reply))
            return std::nullopt;
        q.repeat = Json{{"kind", "daily"}, {"every", std::get<int>(every)}};
    } else if (auto n = args.value("--cada-minutos")) {
        auto every = parse_count(*n, "--cada-minutos", MAX_EVERY_MINUTES);
        if (failed_with(every, reply))
            return std::nullopt;
        q.repeat = Json{{"kind", "interval"}, {"every", std::get<int>(every)}};
    } else if (auto list = args.value("--dias")) {
        auto days = parse_weekday_list(*list);
        if (failed_with(days, reply))
            return std::nullopt;
        Json weekdays = Json::array();
        for (int d : std::get<std::vector<int>>(days))
            weekdays.push_back(d);
        q.repeat = Json{{"kind", "weekly"}, {"every", 1}, {"weekdays", std::move(weekdays)}};
    } else if (auto n = args.value("--cada-mes")) {
        auto every = optional_count(*n, "--cada-mes", MAX_EVERY_MONTHS);
        if (failed_with(every, reply))
            return std::nullopt;
        const int count = std::get<int>(every);
        if (on_week) {
            // Both values can be dereferenced because on_week and on_weekday were checked to be
            // equal. If both are wrong, only the error of --semana is reported.
            auto week = parse_month_week(*args.value("--semana"));
            auto weekday = parse_weekday(*args.value("--dia-semana"));
            if (failed_with(week, reply) || failed_with(weekday, reply))
                return std::nullopt;
            q.repeat = monthly_weekday_repeat(count, std::get<int>(week), std::get<int>(weekday));
        } else {
            // Without --dia the day of the month comes from due, so --at has to be applied before:
            // an --at on the 15th repeats on day 15.
            int day = int(unsigned(year_month_day{date_of(q.due)}.day()));
            if (on_day) {
                auto d = parse_month_day(*args.value("--dia"));
                if (failed_with(d, reply))
                    return std::nullopt;
                day = std::get<int>(d);
            }
            q.repeat = monthly_repeat(count, day);
        }
    } else if (yearly) {
        // The spelling that was typed, so that its value is found and an error names the option as
        // the user wrote it.
        const std::string name = args.has("--cada-año") ? "--cada-año" : "--cada-ano";
        auto every = optional_count(*args.value(name), name, MAX_EVERY_YEARS);
        if (failed_with(every, reply))
            return std::nullopt;
        // Month and day come from due too: an --at on 5 March repeats every 5 March.
        const year_month_day ymd{date_of(q.due)};
        q.repeat = yearly_repeat(std::get<int>(every), int(unsigned(ymd.month())), int(unsigned(ymd.day())));
    }
    // Never due on a day the repeat does not name.
    q.due = first_occurrence_from(q.repeat, q.due);
    // Comes after due has moved to a day of the repeat, since the end is compared with the real
    // first time. With a first time moved from Monday to Wednesday, an end on Tuesday is refused.
    if (!apply_until(args, q, reply))
        return std::nullopt;
    return q;
}

} // namespace

Reply run_add(const ParsedArgs& args, ReminderActions& actions) {
    // One reading of the clock serves the parsing, the new reminder and its description, so they
    // agree even if a minute passes meanwhile.
    const LocalDateTime now = actions.now();
    Reply reply;
    std::optional<QuickReminder> q;
    // Options other than --hasta turn the words into plain text that from_options takes as it is.
    // With --hasta alone the words are still read as a quick line, which may hold the repeat it
    // ends.
    const bool explicit_options = std::any_of(args.options.begin(), args.options.end(),
                                              [](const auto& option) { return option.first != "--hasta"; });
    if (explicit_options) {
        q = from_options(args, now, reply);
    } else {
        const std::string line = trimmed(join(args.positional));
        if (line.empty())
            return usage("falta el recordatorio, por ejemplo: wobblet add \"mañana 9 llamar a Ana\"");
        auto read = read_quick_line(line, now);
        if (auto* error = std::get_if<QuickLineError>(&read))
            return usage(error->message);
        q = std::get<QuickReminder>(std::move(read));
        if (!apply_until(args, *q, reply))
            return reply;
    }
    if (!q)
        return reply;
    Reminder reminder(q->text, q->due, now, q->repeat);
    // Copied before the reminder is moved into the store. The short id is worked out after the
    // add, so that it is unique with the new reminder counted in.
    const std::string id = reminder.id;
    actions.add(std::move(reminder));
    return {EXIT_OK,
            "Añadido " + short_id(actions.store().items, id) + ": " + describe_quick_reminder(*q, now) + "\n",
            {}};
}

Reply run_list(const ParsedArgs& args, ReminderActions& actions) {
    if (!args.positional.empty())
        return usage("sobran argumentos");
    if (args.has("--todos") && args.has("--hechos"))
        return usage("usa --todos o --hechos, no las dos");
    const bool all = args.has("--todos");
    const bool done = args.has("--hechos");
    const std::vector<Reminder>& items = actions.store().items;
    // Each id as short as it can be and still name its reminder alone, among all of them.
    const std::vector<std::string> prefixes = unique_id_prefixes(items);
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (all || items[i].is_done() == done)
            chosen.push_back(i);
    // Works on indices so that items and prefixes still match. Reminders due at the same time keep
    // the order of the store.
    std::stable_sort(chosen.begin(), chosen.end(), [&items](std::size_t a, std::size_t b) {
        return items[a].effective_due() < items[b].effective_due();
    });
    if (args.has("--json")) {
        Json list = Json::array();
        for (std::size_t i : chosen)
            list.push_back(items[i].to_dict());
        // Accents are written as they are, and bytes that are not valid UTF-8 are replaced, since
        // dump would otherwise throw on them. With nothing chosen this prints an empty array and
        // not the sentence below.
        return {EXIT_OK, list.dump(2, ' ', false, Json::error_handler_t::replace) + "\n", {}};
    }
    if (chosen.empty())
        return {EXIT_OK,
                done  ? "No hay recordatorios hechos.\n"
                : all ? "No hay recordatorios.\n"
                      : "No hay recordatorios pendientes.\n",
                {}};
    const LocalDateTime now = actions.now();
    // Columns by characters, not bytes: "Cada mes (último día)" is as wide as it reads.
    const auto width = [](std::string_view text) {
        // Skips UTF-8 continuation bytes, those of the form 10xxxxxx: "ú" is two bytes and counts
        // once.
        return std::size_t(
            std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    };
    // Starts from the heading's width, so the column is never narrower than its title.
    std::size_t repeat_width = width("Repite");
    std::size_t id_width = SHORT_ID;
    for (std::size_t i : chosen) {
        repeat_width = std::max(repeat_width, width(items[i].describe_repeat()));
        id_width = std::max(id_width, width(prefixes[i]));
    }
    const auto pad = [&](std::string text, std::size_t columns) {
        // The min keeps the unsigned subtraction from wrapping when the text is wider than the
        // column; such text is left whole, not cut.
        text.append(columns - std::min(columns, width(text)), ' ');
        return text;
    };
    std::string out = pad("ID", id_width) + "  " + pad("Cuando", 16) + "  " + pad("Repite", repeat_width) +
                      "  " + pad("Estado", 9) + "  Texto\n";
    for (std::size_t i : chosen) {
        const Reminder& r = items[i];
        out += pad(prefixes[i], id_width) + "  " + when(r.effective_due()) + "  " +
               pad(r.describe_repeat(), repeat_width) + "  " + pad(r.status(now), 9) + "  " + r.text + "\n";
    }
    return {EXIT_OK, out, {}};
}

Reply run_done(const ParsedArgs& args, ReminderActions& actions) {
    Reply reply;
    const Reminder* r = named(args, 1, actions, reply);
    if (!r)
        return reply;
    if (r->is_done())
        return failure(quoted(r->text) + " ya estaba hecho");
    // Copies, because completing the reminder may change or move what r points to.
    const std::string id = r->id;
    const std::string text = r->text;
    actions.complete(id);
    // Looked up again to tell the two outcomes apart: a reminder that is still not done has a next
    // time to show, otherwise the plain line is enough.
    const Reminder* after = actions.store().get(id);
    if (after && !after->is_done())
        return {EXIT_OK,
                "Hecho: " + quoted(text) + ". La próxima vez: " + when(after->effective_due()) + "\n",
                {}};
    return {EXIT_OK, "Hecho: " + quoted(text) + "\n", {}};
}

Reply run_snooze(const ParsedArgs& args, ReminderActions& actions) {
    Reply reply;
    const Reminder* r = named(args, 2, actions, reply);
    if (!r)
        return reply;
    int minutes = DEFAULT_SNOOZE_MINUTES;
    if (args.positional.size() == 2) {
        // Checked before the state of the reminder, so a bad number is a usage error even when the
        // reminder is done.
        auto n = parse_count(args.positional[1], "MINUTOS", MAX_SNOOZE_MINUTES);
        if (failed_with(n, reply))
            return reply;
        minutes = std::get<int>(n);
    }
    if (r->is_done())
        return failure(quoted(r->text) + " ya está hecho");
    const std::string id = r->id;
    const std::string text = r->text;
    actions.snooze(id, minutes);
    // The new time is read back from the store rather than computed here; if the reminder is no
    // longer there, the current time stands in.
    const Reminder* after = actions.store().get(id);
    return {EXIT_OK,
            "Pospuesto hasta " + when(after ? after->effective_due() : actions.now()) + ": " + quoted(text) +
                "\n",
            {}};
}

Reply run_remove(const ParsedArgs& args, ReminderActions& actions) {
    Reply reply;
    const Reminder* r = named(args, 1, actions, reply);
    if (!r)
        return reply;
    const std::string id = r->id;
    const std::string text = r->text;
    actions.remove(id);
    return {EXIT_OK, "Borrado: " + quoted(text) + "\n", {}};
}

// ---- reminders.json without the pet --------------------------------------------------------

void FileActions::add(Reminder reminder) {
    store_.add(std::move(reminder));
}

// An id the store does not have is ignored, here and in snooze.
void FileActions::complete(const std::string& id) {
    if (Reminder* r = store_.get(id))
        store_.complete(*r, clock_());
}

void FileActions::snooze(const std::string& id, int minutes) {
    if (Reminder* r = store_.get(id))
        store_.snooze(*r, minutes, clock_());
}

void FileActions::remove(const std::string& id) {
    store_.remove(id);
}

} // namespace wobblet
