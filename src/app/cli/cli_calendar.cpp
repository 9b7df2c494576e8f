// The command line's calendar files: `wobblet import FILE.ics` and `wobblet export [FILE.ics]`.
#include <filesystem>

#include "app/cli/cli.h"
#include "core/reminders/calendar_setting.h"
#ifdef WOBBLET_CALENDAR
#include "core/reminders/calendar.h"
#endif

namespace wobblet {

namespace {

constexpr const char* NO_CALENDARS = "este Wobblet se construyó sin calendarios (libical)";

// The message stays bare: command_reply adds the prefix, and this status makes it add the usage
// line too.
Reply usage(std::string message) {
    return {EXIT_USAGE, {}, std::move(message)};
}

} // namespace

// The pet runs the command in its own folder: the file goes by its whole path.
std::vector<std::string> with_absolute_path(const std::vector<std::string>& args) {
    // Starts at 1 to leave the command's name alone. Run from /home/u, `import cal.ics` becomes
    // `import /home/u/cal.ics`; a path that is already absolute keeps its place.
    std::vector<std::string> out = args;
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (out[i] == "--")
            continue;
        if (out[i].starts_with("-") && out[i] != "-")
            continue;
        // The error_code form does not throw; if the path can't be resolved, the word goes out as
        // typed.
        std::error_code ec;
        fs::path whole = fs::absolute(fs::path(out[i]), ec);
        if (!ec)
            out[i] = path_text(whole);
    }
    return out;
}

std::string ReminderActions::import_calendar(const std::string&) {
    throw std::runtime_error(NO_CALENDARS);
}

std::string FileActions::import_calendar(const std::string& text) {
#ifdef WOBBLET_CALENDAR
    // The qualified name picks the free function; a bare import_calendar would find this member
    // instead.
    return wobblet::import_calendar(store_, text, clock_()).text();
#else
    (void)text;
    throw std::runtime_error(NO_CALENDARS);
#endif
}

Reply run_import(const ParsedArgs& args, ReminderActions& actions) {
    if (args.positional.size() != 1)
        return usage(args.positional.empty() ? "falta el archivo .ics" : "sobran argumentos");
#ifdef WOBBLET_CALENDAR
    // Only calendar errors are caught. A failed save passes through to run_command, which words it
    // as a problem with reminders.json.
    try {
        const std::string text = read_calendar_file(fs::path(args.positional.front()));
        return {EXIT_OK, actions.import_calendar(text) + "\n", {}};
    } catch (const CalendarError& e) {
        return {EXIT_FAILED, {}, e.what()};
    }
#else
    (void)actions;
    return {EXIT_FAILED, {}, NO_CALENDARS};
#endif
}

Reply run_export(const ParsedArgs& args, ReminderActions& actions) {
    if (args.positional.size() > 1)
        return usage("sobran argumentos");
#ifdef WOBBLET_CALENDAR
    const std::string text = write_calendar(actions.store().items, actions.now());
    // Without a file the calendar is the output itself, with nothing added, so it can be
    // redirected into one.
    if (args.positional.empty())
        return {EXIT_OK, text, {}};
    const fs::path file(args.positional.front());
    // A calendar over reminders.json would lose the done reminders for good.
    if (is_data_file(file))
        return {EXIT_FAILED, {}, export_refused_text(path_text(file))};
    // Caught here because run_command would otherwise blame reminders.json for a failure to write
    // the user's own file.
    try {
        write_text_atomic(file, text);
    } catch (const std::exception&) {
        return {EXIT_FAILED, {}, "no pude escribir " + path_text(file)};
    }
    return {EXIT_OK, exported_text(actions.store().pending().size(), path_text(file)) + "\n", {}};
#else
    (void)actions;
    return {EXIT_FAILED, {}, NO_CALENDARS};
#endif
}

} // namespace wobblet
