#pragma once
// The command line: `wobblet COMMAND ...` does one job on the reminders and ends. Commands
// that change reminders ask the running pet, whose own store makes the change; without a
// pet they use reminders.json directly. Both run the same commands (run_command).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/time.h"
#include "core/command/cli_args.h"
#include "core/command/control_request.h"
#include "core/reminders/reminder_store.h"

namespace wobblet {

// Exit statuses.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// How long the command line waits for the running pet's answer; for an import, as long as the
// pet may take to read the calendar (CalendarLimits::read_time) and a margin.
inline constexpr int ANSWER_MS = 5000;
inline constexpr int IMPORT_ANSWER_MS = 30000;
// A sync through the pet: its requests are bounded one by one, the whole is not.
inline constexpr int SYNC_ANSWER_MS = 10 * 60 * 1000;

// What a command works on: the running pet's reminders, or the file's.
class ReminderActions {
public:
    virtual ~ReminderActions() = default;
    virtual const ReminderStore& store() const = 0;
    virtual LocalDateTime now() const = 0;
    // Each writes reminders.json; a failed write throws.
    virtual void add(Reminder reminder) = 0;
    virtual void complete(const std::string& id) = 0;
    virtual void snooze(const std::string& id, int minutes) = 0;
    virtual void remove(const std::string& id) = 0;
    // A calendar's events brought in, as the panel's "Importar calendario…": the summary.
    // Throws CalendarError for a text that is not a calendar (and std::runtime_error in a
    // build without calendars); a failed write throws too.
    virtual std::string import_calendar(const std::string& text);
};

// reminders.json through a store of this process's own.
class FileActions : public ReminderActions {
public:
    FileActions(ReminderStore& store, Clock clock) : store_(store), clock_(std::move(clock)) {}
    const ReminderStore& store() const override { return store_; }
    LocalDateTime now() const override { return clock_(); }
    void add(Reminder reminder) override;
    void complete(const std::string& id) override;
    void snooze(const std::string& id, int minutes) override;
    void remove(const std::string& id) override;
    std::string import_calendar(const std::string& text) override;

private:
    ReminderStore& store_;
    Clock clock_;
};

struct CliCommand {
    const char* name;
    const char* usage;   // after "wobblet NAME"
    const char* summary; // one line for the general help
    const char* help;    // the rest of `wobblet NAME --help`
    std::span<const OptionRule> options;
    bool changes; // goes through the running pet when there is one
    Reply (*run)(const ParsedArgs& args, ReminderActions& actions);
    // The arguments as the running pet must see them (a file named from this folder), when
    // they differ.
    std::vector<std::string> (*for_pet)(const std::vector<std::string>& args) = nullptr;
    // Goes through the running pet with these arguments too, though it is no change of its
    // own (a sync: the pet's store takes what the server sent, and no other writer holds an
    // older list meanwhile).
    bool (*asks_pet)(const ParsedArgs& args) = nullptr;
    int answer_ms = ANSWER_MS;
};

struct SyncOutcome;
// What `wobblet sync` prints for a sync that ended, run here or by the pet; `host` names the
// server.
Reply sync_reply(const SyncOutcome& outcome, const std::string& host);
// A command's reply as the command line prints it: its error behind "wobblet NAME: ".
Reply command_reply(std::string_view name, Reply reply);

// Every command, in the order the help lists them.
std::span<const CliCommand> cli_commands();

std::string general_help();
std::string command_help(const CliCommand& command);

// Runs `args` (the command and its arguments, without the program's name) on `actions`.
// Never throws: a failure is a reply with EXIT_FAILED.
Reply run_command(const std::vector<std::string>& args, ReminderActions& actions);

// A well-formed `import FILE` request (no help asked, one file): the file as given; none for
// any other request. The pet reads that calendar apart and answers with these replies, the
// ones run_command would give.
std::optional<std::string> import_request_file(const std::vector<std::string>& args);
Reply import_summary_reply(const std::string& summary);
Reply import_failure_reply(const std::string& why);
Reply import_unsaved_reply();

// Whether this start is a command rather than the pet: any argument but Qt's own
// single-dash options (-platform, -style...) that the pet has always taken.
bool is_command_line(int argc, char** argv);

// The command line's whole run: prints the output and returns the exit status.
int cli_main(const std::vector<std::string>& args, Clock clock);

} // namespace wobblet
