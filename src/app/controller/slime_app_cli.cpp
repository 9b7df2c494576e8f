// A command line's request, run by the pet on its own store: the HUD, the panel, the nag and
// the rewards follow at once, as they do for the pet's own buttons.
#include <algorithm>

#include "app/cli/cli.h"
#include "app/controller/slime_app.h"

namespace wobblet {

void SlimeApp::reminders_changed() {
    after_change(); // the open panel follows the store by itself
}

void SlimeApp::run_request(const std::vector<std::string>& args, std::function<void(std::string)> reply) {
    // A calendar is read off the event loop: the answer comes when it has been read.
    if (auto file = import_request_file(args)) {
        import_calendar_async(fs::path(*file), [this, reply = std::move(reply)](CalendarImported imported) {
            reply(encode_reply(!imported.read   ? import_failure_reply(imported.text)
                               : imported.saved ? import_summary_reply(imported.text)
                                                : import_unsaved_reply(imported.text, last_save_failure_)));
        });
        return;
    }
    reply(run_request(args));
}

std::string SlimeApp::run_request(const std::vector<std::string>& args) {
    if (import_request_file(args))
        return encode_reply(import_failure_reply("el calendario se lee aparte; la respuesta llega después"));
    // The store's changes as the pet's own buttons make them. A write that fails keeps the
    // change for the next save, as there: the command did what it was asked, and the command
    // line hears that it is not in the file yet (a failure would only have it repeated).
    class PetActions : public ReminderActions {
    public:
        explicit PetActions(SlimeApp& app) : app_(app) {}
        const ReminderStore& store() const override { return *app_.store; }
        LocalDateTime now() const override { return app_.now(); }
        void add(Reminder reminder) override {
            app_.write_reminders([&] { app_.store->add(std::move(reminder)); });
            app_.reminders_changed();
        }
        void complete(const std::string& id) override {
            const Reminder* r = app_.store->get(id);
            if (!r)
                return;
            if (r->is_due(app_.now())) {
                // What "Hecho" does, rewards included.
                app_.complete(id);
            } else {
                // Ahead of time, as the panel's "Completar": nothing to reward yet.
                app_.write_reminders([&] { app_.store->complete(*app_.store->get(id), app_.now()); });
                app_.reminders_changed();
            }
        }
        void snooze(const std::string& id, int minutes) override {
            app_.snooze(id, minutes);
        }
        void remove(const std::string& id) override {
            app_.write_reminders([&] { app_.store->remove(id); });
            app_.reminders_changed();
        }

    private:
        SlimeApp& app_;
    };

    PetActions actions(*this);
    Reply reply = run_command(args, actions);
    const auto commands = cli_commands();
    const bool changes =
        !args.empty() && std::any_of(commands.begin(), commands.end(), [&](const CliCommand& c) {
            return c.changes && args.front() == c.name;
        });
    if (reply.status == EXIT_OK && changes && store->unsaved())
        reply.err += not_saved_yet(args.front(), last_save_failure_);
    return encode_reply(reply);
}

} // namespace wobblet
