// The command line's table of commands, its help and its dispatch: straight to
// reminders.json, or to the running pet over the single-instance channel.
#include "app/cli/cli.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "app/channel/local_server.h"
#include "app/channel/single_instance.h"

namespace wobblet {

// These sit in the wobblet namespace rather than the unnamed one below, so that definitions in
// other source files link to them. COMMANDS holds pointers to them and therefore needs them
// declared first.
Reply run_add(const ParsedArgs& args, ReminderActions& actions);
Reply run_list(const ParsedArgs& args, ReminderActions& actions);
Reply run_done(const ParsedArgs& args, ReminderActions& actions);
Reply run_snooze(const ParsedArgs& args, ReminderActions& actions);
Reply run_remove(const ParsedArgs& args, ReminderActions& actions);
Reply run_import(const ParsedArgs& args, ReminderActions& actions);
Reply run_export(const ParsedArgs& args, ReminderActions& actions);
Reply run_sync(const ParsedArgs& args, ReminderActions& actions);
std::vector<std::string> with_absolute_path(const std::vector<std::string>& args);
bool sync_asks_pet(const ParsedArgs& args);

namespace {

// An empty second field marks an option that takes no value, and a trailing `true` one whose value
// may be left out, as in `--cada-mes` against `--cada-mes 3`. The COMMANDS entries keep spans over
// these arrays, so the arrays must live as long as the table does.
constexpr std::array<OptionRule, 11> ADD_OPTIONS = {{{"--at", "FECHA"},
                                                     {"--cada-dias", "N"},
                                                     {"--dias", "DIAS"},
                                                     {"--cada-minutos", "N"},
                                                     {"--cada-mes", "N", true},
                                                     {"--cada-año", "N", true},
                                                     {"--cada-ano", "N", true},
                                                     {"--dia", "D"},
                                                     {"--semana", "S"},
                                                     {"--dia-semana", "DIA"},
                                                     {"--hasta", "FECHA"}}};
constexpr std::array<OptionRule, 5> SYNC_OPTIONS = {{{"--estado", ""},
                                                     {"--configurar", ""},
                                                     {"--lista", "NOMBRE"},
                                                     {"--confiar", "SHA256"},
                                                     {"--desactivar", ""}}};
constexpr std::array<OptionRule, 3> LIST_OPTIONS = {{{"--todos", ""}, {"--hechos", ""}, {"--json", ""}}};

// Entries follow the field order of CliCommand. Those that stop after the run function get no
// hooks and the default wait, ANSWER_MS. Import passes a null asks_pet just to reach answer_ms
// behind it. The array's size must equal the number of entries: one too few does not compile, but
// one too many leaves an entry with a null name, which find_command would then compare.
const std::array<CliCommand, 8> COMMANDS = {{
    {"add",
     "[--at FECHA] [--cada-dias N | --dias DIAS | --cada-minutos N |\n"
     "                   --cada-mes [N] [--dia D | --semana S --dia-semana DIA] | --cada-año [N]]\n"
     "                   [--hasta FECHA] TEXTO...",
     "añade un recordatorio",
     "Añade un recordatorio escrito en una línea, como en el panel:\n"
     "  wobblet add \"mañana 9 llamar a Ana\"\n"
     "  wobblet add \"cada lunes a las 8 sacar la basura\"\n"
     "  wobblet add \"el día 1 de cada mes pagar el alquiler\"\n"
     "Con opciones, el texto se guarda tal cual y la fecha la dan ellas:\n"
     "  --at FECHA          AAAA-MM-DD HH:MM, AAAA-MM-DD (a las 9:00) o HH:MM\n"
     "                      (sin --at: dentro de 10 minutos)\n"
     "  --cada-dias N       se repite cada N días\n"
     "  --dias DIAS         se repite esos días de la semana: lun,mar,mie,jue,vie,sab,dom\n"
     "  --cada-minutos N    se repite cada N minutos\n"
     "  --cada-mes [N]      se repite cada mes, o cada N meses, el día de la fecha o:\n"
     "    --dia D           el día D (1 a 31; «último» o -1, el último día del mes)\n"
     "    --semana S --dia-semana DIA\n"
     "                      el S-ésimo (1 a 4; «última» o -1) DIA del mes: --semana 1\n"
     "                      --dia-semana lun es el primer lunes\n"
     "  --cada-año [N]      se repite cada año, o cada N años, el día y el mes de la fecha\n"
     "                      (también --cada-ano)\n"
     "  --hasta FECHA       ninguna vez después: AAAA-MM-DD (todo ese día) o AAAA-MM-DD HH:MM\n"
     "Un número justo después de --cada-mes o --cada-año es su N. La primera vez es el primer\n"
     "día que la repetición nombra desde la fecha.\n",
     ADD_OPTIONS, true, run_add},
    {"list", "[--todos | --hechos] [--json]", "muestra los recordatorios",
     "Muestra los recordatorios pendientes, como el panel: id, cuándo, repetición, estado y texto.\n"
     "  --todos    también los hechos\n"
     "  --hechos   solo los hechos\n"
     "  --json     los registros de reminders.json, para programas\n",
     LIST_OPTIONS, false, run_list},
    {"done",
     "ID",
     "marca un recordatorio como hecho",
     "Marca el recordatorio como hecho (uno que se repite pasa a la siguiente vez). Si el\n"
     "slime está en marcha y el recordatorio ya tocaba, lo celebra como con «Hecho».\n"
     "Basta el principio del id, si no hay otro que empiece igual.\n",
     {},
     true,
     run_done},
    {"snooze",
     "ID [MINUTOS]",
     "pospone un recordatorio",
     "Pospone el recordatorio MINUTOS minutos desde ahora (10 si no se dice).\n"
     "Basta el principio del id, si no hay otro que empiece igual.\n",
     {},
     true,
     run_snooze},
    {"rm",
     "ID",
     "borra un recordatorio",
     "Borra el recordatorio.\n"
     "Basta el principio del id, si no hay otro que empiece igual.\n",
     {},
     true,
     run_remove},
    {"import",
     "ARCHIVO.ics",
     "trae los eventos de un calendario",
     "Trae los eventos y tareas de un calendario iCalendar como recordatorios, como\n"
     "«Importar calendario…» del panel. Repetirlo con el mismo archivo actualiza los que trajo.\n",
     {},
     true,
     run_import,
     with_absolute_path,
     nullptr,
     IMPORT_ANSWER_MS},
    {"export",
     "[ARCHIVO.ics]",
     "guarda los pendientes como calendario",
     "Escribe los recordatorios pendientes como calendario iCalendar en ARCHIVO.ics, o en la\n"
     "salida si no se da, para abrirlos en cualquier programa de calendario.\n",
     {},
     false,
     run_export},
    {"sync",
     "[--estado | --configurar URL USUARIO [--lista NOMBRE] [--confiar SHA256] | --confiar SHA256 |\n"
     "                   --desactivar]",
     "sincroniza con un servidor CalDAV",
     "Sincroniza los recordatorios con una lista de tareas de un servidor CalDAV (Nextcloud,\n"
     "Radicale, Fastmail...) y dice qué cambió. Si el slime está en marcha, sincroniza él.\n"
     "  --estado              cuenta, lista y última sincronización\n"
     "  --configurar URL USUARIO [--lista NOMBRE]\n"
     "                        usa esa cuenta; la contraseña se lee de la entrada estándar y se\n"
     "                        guarda en el almacén de contraseñas del sistema. Con una sola\n"
     "                        lista en la cuenta, usa esa; si hay más, --lista la nombra\n"
     "  --confiar SHA256      confía en ese certificado del servidor (su huella SHA-256, como\n"
     "                        la da el error) aunque el sistema no lo acepte; solo en ese\n"
     "  --desactivar          olvida la cuenta y su contraseña; los recordatorios se quedan\n",
     SYNC_OPTIONS, false, run_sync, nullptr, sync_asks_pet, SYNC_ANSWER_MS},
}};

// Takes exact names, with no prefixes or aliases. The pointer refers to the static table, so
// callers may keep it; null means an unknown command.
const CliCommand* find_command(std::string_view name) {
    for (const CliCommand& c : COMMANDS)
        if (name == c.name)
            return &c;
    return nullptr;
}

std::string usage_line(const CliCommand& command) {
    return std::string("Uso: wobblet ") + command.name + " " + command.usage + "\n";
}

// What the arguments ask for before any reminder is read: a command and its arguments, or
// a reply already (help, a wrong usage).
struct Prepared {
    // Null means that `reply` is already the whole outcome; callers test this and nothing else.
    const CliCommand* command = nullptr;
    ParsedArgs args;
    Reply reply;
};

// Settles all that can be decided without touching a reminder. Each early return leaves `command`
// null with a reply filled in, and `command` is set only at the very end, so a non-null one
// guarantees parsed arguments. For example, `done --help` yields the help text with EXIT_OK, while
// `dnoe` yields EXIT_USAGE.
Prepared prepare(const std::vector<std::string>& args) {
    Prepared p;
    if (args.empty()) {
        p.reply = {EXIT_USAGE, {}, "wobblet: falta la orden\n" + general_help()};
        return p;
    }
    // Checked before the table, so a command named "help" could never be reached.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        p.reply = {EXIT_OK, general_help(), {}};
        return p;
    }
    const CliCommand* command = find_command(args[0]);
    if (!command) {
        p.reply = {
            EXIT_USAGE, {}, "wobblet: orden desconocida «" + args[0] + "»\nPrueba «wobblet --help».\n"};
        return p;
    }
    // The command's own name is dropped first, so positional[0] is the first plain word after it:
    // the id in `done ID`.
    auto parsed = parse_args(std::span(args).subspan(1), command->options);
    if (auto* error = std::get_if<UsageError>(&parsed)) {
        p.reply = {EXIT_USAGE,
                   {},
                   std::string("wobblet ") + command->name + ": " + error->message + "\n" +
                       usage_line(*command)};
        return p;
    }
    p.args = std::move(std::get<ParsedArgs>(parsed));
    if (p.args.help) {
        p.reply = {EXIT_OK, command_help(*command), {}};
        return p;
    }
    p.command = command;
    return p;
}

// Writes by length, not through a format, so a percent sign in a reminder's text is harmless.
// Standard output is flushed before the error text goes out, which keeps the two in order when
// both reach the same terminal.
void print(const Reply& reply) {
    std::fwrite(reply.out.data(), 1, reply.out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(reply.err.data(), 1, reply.err.size(), stderr);
    std::fflush(stderr);
}

// For failures that carry no command's name. The text is finished, prefix and newline included, so
// it must not go through command_reply, which would add both again.
Reply failed(const std::string& message) {
    return {EXIT_FAILED, {}, "wobblet: " + message + "\n"};
}

} // namespace

std::span<const CliCommand> cli_commands() {
    return COMMANDS;
}

std::string general_help() {
    std::string text = "Uso: wobblet [ORDEN [ARGUMENTOS]]\n"
                       "Sin orden, arranca el slime. Con una orden, la hace y termina:\n";
    for (const CliCommand& c : COMMANDS) {
        // Pads to eight columns: "add" gets five spaces, "snooze" two. The max keeps a longer name
        // whole, where a plain resize to 8 would cut it.
        std::string name = c.name;
        name.resize(std::max<std::size_t>(name.size(), 8), ' ');
        text += "  " + name + c.summary + "\n";
    }
    text += "«wobblet ORDEN --help» explica cada una. Termina con 0 si todo fue bien, 1 si falló\n"
            "y 2 si la orden estaba mal escrita.\n";
    return text;
}

std::string command_help(const CliCommand& command) {
    return usage_line(command) + command.help;
}

// Command functions return their error bare, without prefix or newline, and this adds both.
// `export a b` returns "sobran argumentos", which becomes "wobblet export: sobran argumentos" and,
// because its status is EXIT_USAGE, is followed by the usage line. A reply without error text
// passes through untouched, whatever its status.
Reply command_reply(std::string_view name, Reply reply) {
    if (!reply.err.empty()) {
        reply.err = "wobblet " + std::string(name) + ": " + reply.err + "\n";
        if (const CliCommand* command = find_command(name); command && reply.status == EXIT_USAGE)
            reply.err += usage_line(*command);
    }
    return reply;
}

// Takes the raw words and parses them itself, so the same call serves a request sent to the pet
// and a local run. An exception that gets out of a command is reported as a failed save, since the
// writes in ReminderActions throw; a command whose other errors need different words has to catch
// them itself, as run_import does with CalendarError.
Reply run_command(const std::vector<std::string>& args, ReminderActions& actions) {
    Prepared p = prepare(args);
    if (!p.command)
        return p.reply;
    try {
        return command_reply(p.command->name, p.command->run(p.args, actions));
    } catch (const std::exception& e) {
        return failed(std::string("no se pudo guardar reminders.json: ") + e.what());
    }
}

// Uses prepare, so it reads the words just as run_command does. A wrong number of files gives none
// here; the usage error for that case is run_import's.
std::optional<std::string> import_request_file(const std::vector<std::string>& args) {
    Prepared p = prepare(args);
    if (!p.command || std::string_view(p.command->name) != "import" || p.args.positional.size() != 1)
        return std::nullopt;
    return p.args.positional.front();
}

// Has to match run_import's success reply, which also adds a single newline to the summary.
Reply import_summary_reply(const std::string& summary) {
    return {EXIT_OK, summary + "\n", {}};
}

// Builds by hand what command_reply makes of an EXIT_FAILED error from import, so a change to that
// prefix has to be made here too. `why` comes without a newline.
Reply import_failure_reply(const std::string& why) {
    return {EXIT_FAILED, {}, "wobblet import: " + why + "\n"};
}

// Starts like run_command's save failure, but instead of the exception's text it tells the user
// that the pet will save later. The status is still EXIT_FAILED.
Reply import_unsaved_reply() {
    return failed("no se pudo guardar reminders.json: el slime lo guardará en cuanto pueda");
}

bool is_command_line(int argc, char** argv) {
    if (argc < 2)
        return false;
    const char* first = argv[1];
    // Only the first argument decides. `-platform` and a lone `-` start the pet, while `add`,
    // `--help` and `-h` are commands, and so is a mistyped word, which then gets the
    // unknown-command error instead of a pet.
    const bool qt_option = first[0] == '-' && first[1] != '-' && std::strcmp(first, "-h") != 0;
    return !qt_option;
}

// Tries three stages in turn: a reply that needs no reminders, the running pet, then the file.
// Once a pet has been reached, each outcome returns from its own branch, because writing the file
// beside a pet that may still be working could make the change twice or clash with the list it
// holds.
int cli_main(const std::vector<std::string>& args, Clock clock) {
    Prepared p = prepare(args);
    if (!p.command) {
        print(p.reply);
        return p.reply.status;
    }
    // `list` and `export` skip this and read the file even while a pet runs. For `sync` the
    // arguments decide, through its asks_pet hook.
    if (p.command->changes || (p.command->asks_pet && p.command->asks_pet(p.args))) {
        const QString server = SingleInstance::program_server_path();
        // The words travel as typed, command name first, and not in parsed form. Only import
        // rewrites them, to name its file by its whole path.
        const std::string request = encode_request(p.command->for_pet ? p.command->for_pet(args) : args);
        // Tested before looking for a server, so an oversized command is refused alike with or
        // without a pet. A request of exactly REQUEST_LIMIT bytes still passes.
        if (request.size() > REQUEST_LIMIT) {
            const Reply r = failed("la orden es demasiado larga");
            print(r);
            return r.status;
        }
        if (!server.isEmpty()) {
            // Connecting has its own time limit; this one covers the wait for the answer: 5 s by
            // default, 30 s for import and 10 minutes for sync.
            const int answer_ms = p.command->answer_ms;
            const auto answer = LocalServer::ask(server, QByteArray::fromStdString(request),
                                                 SingleInstance::CONNECT_TIMEOUT_MS, answer_ms);
            if (answer.status == LocalServer::Answer::Answered) {
                // The pet's reply is printed and its status returned as if the command had run
                // here. An unreadable answer is a failure and not a reason to try the file, since
                // the pet may already have made the change.
                auto reply = read_reply(answer.bytes.toStdString());
                const Reply r = std::holds_alternative<Reply>(reply)
                                    ? std::get<Reply>(reply)
                                    : failed("el slime en marcha contestó algo ilegible: " +
                                             std::get<RequestError>(reply).message);
                print(r);
                return r.status;
            }
            // A sync may still be on its way (or waiting for its password); an older pet takes
            // the request for a word it does not know and drops it without an answer.
            if (answer.status == LocalServer::Answer::Late && p.command->asks_pet) {
                const Reply r =
                    failed("el slime en marcha no ha terminado de sincronizar; mira «wobblet sync "
                           "--estado» dentro de un rato");
                print(r);
                return r.status;
            }
            // Sync has returned above with its own words, so this is for the other commands. The
            // limit is shown in whole seconds: 30000 gives "30 s". The user is sent to `list`
            // first because repeating an `add` that did go through would leave two reminders.
            if (answer.status == LocalServer::Answer::Late) {
                const Reply r =
                    failed("el slime en marcha no ha contestado en " + std::to_string(answer_ms / 1000) +
                           " s; puede que aún esté en ello: mira «wobblet list» antes de repetir la orden");
                print(r);
                return r.status;
            }
            // Ends here like a late answer. Any status not handled in this block falls through to
            // the file below.
            if (answer.status == LocalServer::Answer::Silent) {
                const Reply r =
                    p.command->asks_pet
                        ? failed("el slime en marcha no ha terminado de sincronizar; mira «wobblet sync "
                                 "--estado» dentro de un rato")
                        : failed("el slime en marcha no ha contestado; si es de una versión anterior, "
                                 "ciérralo y repite la orden");
                print(r);
                return r.status;
            }
        }
    }
    // No pet: this process's own store, with the same writes and copies the pet's makes.
    try {
        // This reading of the clock is only for loading; FileActions asks the clock again whenever
        // it needs the time.
        const LocalDateTime start = clock();
        ReminderStore store(reminders_path(), ReminderStore::NotLoaded{});
        // With a malformed file, commands that only read stop here, and so does sync, whose
        // `changes` is false. Commands that change reminders go on after a warning, which goes to
        // standard error so that standard output holds just the command's own result.
        if (!store.load(start)) {
            if (!p.command->changes) {
                const Reply r = failed(path_text(store.path()) + " tiene un error de formato");
                print(r);
                return r.status;
            }
            std::fputs("wobblet: aviso: reminders.json tiene un error de formato; se guarda una copia "
                       "antes de reemplazarlo\n",
                       stderr);
        }
        // Holds a reference to `store`, so the store must outlive it. run_command parses `args` a
        // second time, which is harmless because prepare changes nothing.
        FileActions actions(store, clock);
        const Reply r = run_command(args, actions);
        print(r);
        return r.status;
    } catch (const std::exception& e) {
        // Reached when finding or loading the file throws; exceptions from the command itself have
        // already become replies inside run_command.
        const Reply r = failed(std::string("no se pueden leer los recordatorios: ") + e.what());
        print(r);
        return r.status;
    }
}

} // namespace wobblet
