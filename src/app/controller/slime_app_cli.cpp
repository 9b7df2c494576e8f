// A command line's request, run by the pet on its own store: the HUD, the panel, the nag and
// the rewards follow at once, as they do for the pet's own buttons.
#include "app/cli/cli.h"
#include "app/controller/slime_app.h"

namespace wobblet {

void SlimeApp::reminders_changed() {
    after_change(); // the open panel follows the store by itself
}

void SlimeApp::run_request(const std::vector<std::string>& args, std::function<void(std::string)> reply) {
    // A calendar is read off the event loop: the answer comes when it has been read.
    if (auto file = import_request_file(args)) {
        import_calendar_async(fs::path(*file), [reply = std::move(reply)](CalendarImported imported) {
            reply(encode_reply(!imported.read   ? import_failure_reply(imported.text)
                               : imported.saved ? import_summary_reply(imported.text)
                                                : import_unsaved_reply()));
        });
        return;
    }
    reply(run_request(args));
}

std::string SlimeApp::run_request(const std::vector<std::string>& args) {
    if (import_request_file(args))
        return encode_reply(import_failure_reply("el calendario se lee aparte; la respuesta llega después"));
    // The store's changes as the pet's own buttons make them. A write that fails keeps the
    // change for the next save, as there; the command line hears of it.
    class PetActions : public ReminderActions {
    public:
        explicit PetActions(SlimeApp& app) : app_(app) {}
        const ReminderStore& store() const override { return *app_.store; }
        LocalDateTime now() const override { return app_.now(); }
        void add(Reminder reminder) override {
            app_.write_reminders([&] { app_.store->add(std::move(reminder)); });
            app_.reminders_changed();
            check_written();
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
            check_written();
        }
        void snooze(const std::string& id, int minutes) override {
            app_.snooze(id, minutes);
            check_written();
        }
        void remove(const std::string& id) override {
            app_.write_reminders([&] { app_.store->remove(id); });
            app_.reminders_changed();
            check_written();
        }

    private:
        void check_written() const {
            if (app_.store->unsaved())
                throw std::runtime_error("el slime lo guardará en cuanto pueda");
        }
        SlimeApp& app_;
    };

    PetActions actions(*this);
    return encode_reply(run_command(args, actions));
}

} // namespace wobblet
