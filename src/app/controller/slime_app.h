#pragma once
// The application controller: owns every long-lived object and the timers, reads the
// clock, and joins the pet, the reminders and the bubbles.

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "core/base/random.h"
#include "core/base/time.h"
#include "core/files/config.h"
#include "core/games/rps.h"
#include "core/pet/stats.h"
#include "core/reminders/nag.h"
#include "core/reminders/reminder_store.h"
#include "core/reminders/sync_record.h"
#include "platform/window_flags.h"
#include "ui/bubble.h"
#include "ui/menus.h"
#include "ui/sprite.h"
#ifdef WOBBLET_CALENDAR
#include "core/reminders/calendar.h"
#endif

class QApplication;
class QNetworkAccessManager;
class QFileSystemWatcher;
class QMenu;
class QWidget;

namespace wobblet {

class BubbleQueue;
class CalendarReader;
class FxOverlay;
class Hud;
class RemindersPanel;
class SettingsDialog;
class SyncEngine;
struct SyncAccountForm;
struct SyncListEntry;
struct SyncOutcome;
struct SyncProbeResult;
class SlimeWindow;
class Tray;

inline constexpr int FULLSCREEN_POLL_MS = 2000;
inline constexpr int STATS_TICK_MS = 10000;
inline constexpr int REMINDER_TICK_MS = 1000;
inline constexpr int AMBIENT_TICK_MS = 90000;
inline constexpr int AMBIENT_TICK_DEBUG_MS = 3000;
inline constexpr int AUTOSAVE_MS = 60000;
inline constexpr int SNOOZE_MINUTES = 10;
inline constexpr int MAX_OVERDUE_BUBBLES = 3;
inline constexpr int MAX_PRIZES_ANNOUNCED = 3;
inline constexpr int LEVELUP_DEBUG_MS = 6000;
inline constexpr int PUNCTUAL_MINUTES = 5;
inline constexpr int CALENDAR_RESYNC_MS = 3600000;
inline constexpr int GREET_OVERDUE_DELAY_MS = 1500;
inline constexpr int SYNC_AFTER_CHANGE_MS = 2000;
inline constexpr int SYNC_MAX_BACKOFF_MINUTES = 30;
inline constexpr int DEBUG_PLAY_DELAY_MS = 2500;
// The tray comes with the pet's first paint, and this long after start() at the latest.
inline constexpr int TRAY_LATEST_MS = 500;
inline constexpr const char* PLAY_KEY = "__play__";
inline constexpr const char* INVITE_KEY = "__invite__";
inline constexpr std::array<const char*, 4> AMBIENT_LINES = {
    "¡Hola! Aqui sigo.", "¿Todo bien por ahi?", "Recuerda estirar un poco 🙆", "Bebe agua, que lo se todo 💧"};

// Start-up cannot go on (no data folder, no usable sprite sheet); what() is the user's message.
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What tests replace: the clock, the generator, the fullscreen probe, the assets folder
// and the bubbles' animation lengths.
struct SlimeAppOptions {
    Clock clock = system_now;
    Random* rng = nullptr;
    std::function<bool(NativeWindow)> blocking_fullscreen;
    fs::path assets; // empty: assets_dir()
    BubbleTimings bubble_timings;
#ifdef WOBBLET_CALENDAR
    // What a calendar may be and cost, and the clock its reading runs on.
    CalendarLimits calendar_limits;
    CalendarWork calendar_work;
#endif
};

class SlimeApp : public QObject {
    Q_OBJECT
public:
    using Options = SlimeAppOptions;

    // Throws StartupError when start-up must end. The pet's picture is read in start().
    explicit SlimeApp(QApplication& app, Options options = {});
    ~SlimeApp() override;

    // Shows the pet, then reads its picture while the window system maps the window, then
    // starts the timers; the tray comes with the first paint, or after TRAY_LATEST_MS when
    // the pet has not painted by then. Throws StartupError when the picture cannot be read.
    void start();
    // Writes state.json, then settings.json, then reminders.json when a change to it could
    // not be written before; a failed write is not shown and the next save retries.
    void save();
    void quit();
    void on_second_launch();
    void on_petted();

    // The reminders panel and the settings dialog (one of each at a time).
    void open_reminders();
    void open_settings();

    // -- public members of the effects overlay
    // The level-up aura's window, or nullptr until a level-up needs it (and while its art is missing).
    FxOverlay* fx() const { return fx_.get(); }
    // -- end effects overlay

    // -- public members of the panel and settings
    // The open reminders panel, or nullptr.
    RemindersPanel* panel() const { return panel_.get(); }
    // -- end panel and settings

    // -- public members of the calendar
    // Whether this build reads and writes calendar files (it has libical).
    static bool has_calendar();
    // A calendar file imported into the reminders, read off the event loop: the text to show
    // now ("Leyendo el calendario…", or why it cannot be read now). The summary, or what went
    // wrong, replaces it in the open panel when the reading is over.
    QString import_calendar_file(const fs::path& path);
    // The same for the command line: `done` gets what it gave once the reading is over (at
    // once when it cannot start). One import at a time: another one meanwhile is refused.
    struct CalendarImported {
        bool read = false; // the text is the summary; else it says what went wrong
        bool saved = true; // false: the reminders changed but reminders.json is not written yet
        std::string text;
    };
    void import_calendar_async(const fs::path& path, std::function<void(CalendarImported)> done);
    // Whether a calendar is being read or waits to be (an import or the watched file).
    bool reading_calendar() const;
    // The pending reminders exported to a calendar file: the text to show.
    QString export_calendar_file(const fs::path& path);
    // Follows the "Calendario (.ics)" setting: watches that file (or stops) and reads it.
    void watch_calendar();
    // Reads the watched calendar when its text changed (always with `again`) and keeps its
    // events as reminders. A bad file changes nothing and is told once.
    void sync_calendar(bool again = false);
    QFileSystemWatcher* calendar_watcher() const { return calendar_watcher_; }
    // -- end calendar

    // -- public members of the CalDAV sync
    // Whether a task list is being synced (caldav.json names one), and this build can.
    bool sync_configured();
    // Syncs now, or once the sync under way ends. Also at start, at the interval, and
    // SYNC_AFTER_CHANGE_MS after a change here (not `by_user`: a password the user would not
    // give is not asked for again then).
    void sync_now(bool by_user = true);
    // "Sincronizado hace 3 min", "Sincronizando…", or what went wrong.
    QString sync_state();
    QTimer* sync_timer() const { return sync_timer_; }
    QTimer* sync_soon_timer() const { return sync_soon_; }
    bool syncing() const;
    // Follows caldav.json as the command line or a hand edit leaves it: the timers run while
    // an account is set, and nothing is kept for an account that is gone. Also at start, and
    // when the data folder changes.
    void follow_sync_account();
    // A command line's request, answered once through `reply`: at once, or, for `wobblet
    // sync`, when the sync it asked for has ended (the pet's store takes what came).
    void take_request(const std::vector<std::string>& args, std::function<void(const std::string&)> reply);
    // -- end CalDAV sync

    // -- public members of menus, tray, interactions and play
    // A trick: animation steps played in turn, hops HOP_SPACING_MS apart, its energy cost.
    struct Trick {
        std::vector<std::pair<std::string, double>> steps;
        int hops = 0;
        double energy = 0.0;
    };
    static const std::map<std::string, Trick, std::less<>> TRICKS;
    static constexpr int HOP_SPACING_MS = 420;

    void on_feed(const std::string& food_id = "");
    void on_trick(const std::string& key);
    void on_play(const std::string& key = rps::EASY);
    void on_emote_clicked(const QString& key);
    // The food menu alone, under the HUD's plate button.
    void open_food_menu();

    MenuCallbacks menu_callbacks;
    Tray* tray = nullptr; // parented to the application; none before the first paint (or TRAY_LATEST_MS)
    std::optional<rps::Match> match;
    // -- end menus, tray, interactions and play

    Settings settings;
    PetState state;
    std::unique_ptr<ReminderStore> store;
    std::optional<NagSession> nag_session;
    bool dnd_manual = false;
    std::unique_ptr<SpriteSheet> sheet;
    std::unique_ptr<Hud> hud;
    SlimeWindow* window = nullptr;  // owned
    BubbleQueue* bubbles = nullptr; // parented to the application
    QFileSystemWatcher* watcher = nullptr;

    double bored_after_hours() const { return bored_after_hours_; }
    bool hidden_by_fullscreen() const { return hidden_by_fullscreen_; }
    QTimer* fullscreen_timer() const { return fullscreen_timer_; }
    QTimer* stats_timer() const { return stats_timer_; }
    QTimer* reminder_timer() const { return reminder_timer_; }
    QTimer* ambient_timer() const { return ambient_timer_; }
    QTimer* autosave_timer() const { return autosave_timer_; }

    // Shared services of the flows.
    bool quiet() const;
    void set_dnd(bool on);
    void say(const QString& text, int ttl_ms = 4000);
    void sound(std::initializer_list<std::string_view> names);
    void refresh_hud();
    std::string current_emote() const;
    void after_change();
    void level_up(int levels);

    // Timer handlers, public so tests can drive them with a fake clock.
    void check_fullscreen();
    void tick_stats();
    void tick_reminders();
    void tick_ambient();
    void greet_overdue();
    void on_file_changed();
    void on_reminder_action(const QString& key, const std::string& reminder_id);

    // A command line's request (`wobblet done ID`...) run on this pet's own reminders; `reply`
    // gets the encoded reply: at once, but for "import", whose calendar is read off the event
    // loop. "done" on a reminder that is due rewards as the bubble's "Hecho" does.
    void run_request(const std::vector<std::string>& args, std::function<void(std::string)> reply);
    // The same for a request that is answered at once: every command but "import" (which is
    // answered here with an error).
    std::string run_request(const std::vector<std::string>& args);

signals:
    // A sync began, and one ended (`ok` when it went through).
    void sync_started();
    void sync_finished(bool ok);

private:
    LocalDateTime now() const { return options_.clock(); }
    Random& rng() const { return pick(options_.rng); }
    void catch_up();
    std::unique_ptr<SpriteSheet> load_sheet(SpriteSheet::Cutting cutting = SpriteSheet::Cutting::Now) const;
    QTimer* timer(int interval_ms, std::function<void()> handler);
    void fire(const Reminder& reminder, LocalDateTime now);
    void present(const Reminder& reminder, bool urgent = false);
    void complete(const std::string& reminder_id);
    void snooze(const std::string& reminder_id, int minutes = SNOOZE_MINUTES);
    // After a change to the reminders made outside the panel: the panel and the HUD follow.
    void reminders_changed();
    QString grant_food(int rations);
    void walk_to_middle();
    // Going quiet: every bubble goes, the sound stops, and a match ends with its question.
    void hush();
    // Runs a store operation that writes reminders.json; a failed write leaves the change in
    // memory for the next save and the pet says so, once until a write succeeds again.
    void write_reminders(const std::function<void()>& operation);
    // Says that reminders.json could not be written, when that is still waiting to be told
    // and the pet is not quiet; called again by the reminder tick until it is told.
    void tell_reminders_unsaved();

    // The aura's window: made at the first level-up that needs it, dropped when settings change.
    FxOverlay* ensure_fx();
    void drop_fx();
    // The tray's icon follows the sheet (scale and tint); nothing while there is no tray.
    void refresh_tray_icon();

    // -- private members of the effects overlay
    friend class SlimeAppFxProbe; // tests create and drop the overlay directly
    struct FxDeleter {
        void operator()(FxOverlay* overlay) const;
    };
    std::unique_ptr<FxOverlay, FxDeleter> fx_;
    // -- end effects overlay

    // -- private members of the panel and settings
    // The panel has no parent (a top-level window): the controller deletes it.
    struct PanelDeleter {
        void operator()(RemindersPanel* panel) const;
    };
    void close_panel();
    // Makes accepted settings take effect: opacity, HUD, sound, sheet, pet placement.
    void apply_settings();
    std::string wanted_tint() const;
    std::unique_ptr<RemindersPanel, PanelDeleter> panel_;
    // -- end panel and settings

    // -- private members of the calendar
    void offer_calendar(RemindersPanel& panel);
    void offer_calendar(SettingsDialog& dialog);
    QFileSystemWatcher* calendar_watcher_ = nullptr; // a child of the controller
    QTimer* calendar_timer_ = nullptr;
    std::string calendar_watched_; // the file being watched; empty when none
    std::string calendar_digest_;  // of the text last read
    bool told_calendar_bad_ = false;
    // Calendars are read one at a time, off the event loop; the others wait their turn.
    struct CalendarTurn;
    CalendarReader* calendar_reader_ = nullptr; // a child of the controller, made at first use
    std::vector<std::shared_ptr<CalendarTurn>> calendar_turns_;
    void take_calendar_turn(std::shared_ptr<CalendarTurn> turn);
    void next_calendar_turn();
    void stop_reading_calendars();
    // -- end calendar

    // -- private members of the CalDAV sync
    void start_sync();
    void sync_with(const QString& password);
    void sync_done(const SyncOutcome& outcome);
    void schedule_sync();
    QNetworkAccessManager& network();
    // The settings dialog's "Sincronizar (CalDAV)" section (slime_app_sync_setup.cpp).
    void offer_sync(SettingsDialog& dialog);
    void probe_sync(const SyncAccountForm& form, std::function<void(const SyncProbeResult&)> done);
    void create_sync_list(const SyncAccountForm& form, const QString& home,
                          std::function<void(const SyncListEntry&, const QString&)> done);
    QString accept_sync_setup(const std::optional<SyncAccountForm>& form);
    // The password to try for an account: the one typed, the one in memory, or the store's.
    void password_for(const SyncAccountForm& form, std::function<void(const QString&)> done);
    // Writes the account chosen (or its absence) into caldav.json once no sync runs, then
    // keeps the password and syncs.
    void apply_sync_change();
    // Answers the command lines waiting for a sync: those the sync that ended was started
    // for, or (with an error) those no sync was started for.
    void answer_sync_waiters(const std::function<std::string()>& reply, bool started);
    void answer_sync_waiters(const std::string& error);
    // What the dialog chose, applied to caldav.json as it is then (a sync may have changed it).
    struct SyncChange {
        bool forget = false; // "Desactivar"
        std::string server, user, collection, collection_name, pinned_certificate;
        int interval_minutes = DEFAULT_SYNC_MINUTES;
        QString password;   // typed in the dialog; empty: the kept one stays
        QString forget_key; // a password no longer wanted
    };
    struct SyncPassword {
        QString key; // whose it is (secrets::key_for)
        QString password;
    };
    struct SyncWaiter {
        std::function<void(const std::string&)> reply;
        bool started = false; // a sync began after it asked
    };
    QNetworkAccessManager* network_ = nullptr; // made at the first sync
    SyncEngine* sync_ = nullptr;
    QTimer* sync_timer_ = nullptr;
    QTimer* sync_soon_ = nullptr;
    QTimer* sync_change_retry_ = nullptr;
    std::optional<SyncPassword> sync_password_; // in memory only, for this run
    std::optional<SyncChange> sync_change_;
    std::vector<SyncWaiter> sync_waiters_;
    QString sync_account_; // the account followed: user, server and list
    bool sync_asking_ = false;
    bool sync_password_declined_ = false;
    bool sync_again_ = false;
    bool sync_again_by_user_ = false;
    QString sync_error_;
    bool sync_told_error_ = false;
    int sync_backoff_minutes_ = 0;
    // -- end CalDAV sync

    // -- private members of menus, tray, interactions and play
    void make_menus();
    // The tray icon, with the first frame of "idle": made at the pet's first paint.
    void make_tray();
    QMenu* menu_for(QWidget* parent);
    void refresh_menu(QMenu& menu);
    bool offer_to_play();
    void on_invite_answer(const QString& key);
    std::string best_game() const;
    void ask_throw();
    void on_throw(const QString& key);

    QPointer<QMenu> food_menu_; // held while its modal loop runs
    // -- end menus, tray, interactions and play

    QApplication& app_;
    Options options_;
    double bored_after_hours_ = 3.0;
    bool hidden_by_fullscreen_ = false;
    QTimer* fullscreen_timer_ = nullptr;
    QTimer* stats_timer_ = nullptr;
    QTimer* reminder_timer_ = nullptr;
    QTimer* ambient_timer_ = nullptr;
    QTimer* autosave_timer_ = nullptr;
    QTimer* levelup_debug_ = nullptr;
    bool told_reminders_unsaved_ = false;
    bool unsaved_notice_waiting_ = false; // not told yet: the pet was quiet
};

// Wraps a handler that Qt calls (timer, signal, watcher): a failure ends that run of the
// handler, never the program; the next call runs as usual.
template <typename Handler> auto absorbing(Handler handler) {
    // Signals may carry more than the handler takes (a private-signal tag, a path).
    return [handler = std::move(handler)](const auto&... args) {
        try {
            if constexpr (std::is_invocable_v<const Handler&, decltype(args)...>)
                handler(args...);
            else
                handler();
        } catch (...) {
        }
    };
}

} // namespace wobblet
