// Construction, start, the stats tick, saving, quitting and the second launch.
#include "app/controller/slime_app.h"

#include <QApplication>
#include <QFileSystemWatcher>
#include <QRect>

#include "app/debug_flags.h"
#include "core/games/play.h"
#include "core/pet/unlocks.h"
#include "platform/fullscreen.h"
#include "platform/sound.h"
#include "platform/window_flags.h"
#include "ui/bubble_queue.h"
#include "ui/hud.h"
#include "ui/reminders_panel.h"
#include "ui/slime_window.h"
#include "ui/sprite.h"
#include "ui/tray.h"

namespace wobblet {

namespace {

// Loads settings.json, turning a data folder that cannot be made into a start-up error.
Settings load_settings() {
    try {
        return Settings::load();
    } catch (const fs::filesystem_error& e) {
        throw StartupError("no se pudo crear la carpeta de datos: " + path_text(e.path1()));
    }
}

} // namespace

SlimeApp::SlimeApp(QApplication& app, Options options)
    : QObject(nullptr), settings(load_settings()), app_(app), options_(std::move(options)) {
    if (!options_.clock)
        options_.clock = system_now;
    if (!options_.blocking_fullscreen)
        options_.blocking_fullscreen = wobblet::blocking_fullscreen;
    if (options_.assets.empty())
        options_.assets = assets_dir();

    state = PetState::load(state_path());
    catch_up();
    store = std::make_unique<ReminderStore>(reminders_path(), now());
    nag_session.reset();
    dnd_manual = false;
    bored_after_hours_ = parse_bored_seconds(env_text("WOBBLET_BORED_SECONDS").value_or("").c_str())
                             .value_or(play::BORED_AFTER_HOURS);

    // The window needs only the table's sizes; the image is read once it is mapping.
    sheet = load_sheet(SpriteSheet::Cutting::Later);
    window = new SlimeWindow(*sheet, settings, options_.rng);
    hud = std::make_unique<Hud>();
    hud->visible = settings.hud_mode != "hidden";
    window->set_hud(hud.get());
    window->mood_provider = [this] { return state.mood(); };

    bubbles = new BubbleQueue(
        [this] {
            return BubbleAnchor{window->anchor_point(), window->anchor_below()};
        },
        &app_, options_.bubble_timings);
    connect(window, &SlimeWindow::moved, bubbles, &BubbleQueue::reanchor);
    connect(window, &SlimeWindow::petted, this, absorbing([this] { on_petted(); }));
    connect(window, &SlimeWindow::emote_clicked, this,
            absorbing([this](const QString& key) { on_emote_clicked(key); }));
    connect(window, &SlimeWindow::feed_requested, this, absorbing([this] { open_food_menu(); }));
    connect(window, &SlimeWindow::settings_requested, this, absorbing([this] { open_settings(); }));
    connect(window, &SlimeWindow::reminders_requested, this, absorbing([this] { open_reminders(); }));
    connect(window, &SlimeWindow::quit_requested, this, absorbing([this] { quit(); }));
    make_menus();

    watcher = new QFileSystemWatcher(&app_);
    watcher->addPath(QString::fromStdU16String(store->path().parent_path().u16string()));
    if (std::error_code ec; fs::exists(store->path(), ec))
        watcher->addPath(QString::fromStdU16String(store->path().u16string()));
    connect(watcher, &QFileSystemWatcher::fileChanged, this, absorbing([this] { on_file_changed(); }));
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, absorbing([this] { on_file_changed(); }));

    hidden_by_fullscreen_ = false;
    fullscreen_timer_ = timer(FULLSCREEN_POLL_MS, [this] { check_fullscreen(); });
    stats_timer_ = timer(STATS_TICK_MS, [this] { tick_stats(); });
    reminder_timer_ = timer(REMINDER_TICK_MS, [this] { tick_reminders(); });
    ambient_timer_ =
        timer(debug_flag("invite") ? AMBIENT_TICK_DEBUG_MS : AMBIENT_TICK_MS, [this] { tick_ambient(); });
    autosave_timer_ = timer(AUTOSAVE_MS, [this] { save(); });
    connect(&app_, &QCoreApplication::aboutToQuit, this, absorbing([this] { save(); }));
    watch_calendar();
    refresh_hud();
}

SlimeApp::~SlimeApp() {
    // A calendar's reading first: its thread must not hand anything to what goes below.
    stop_reading_calendars();
    // The application outlives the controller (always in tests): what is parented to it
    // but points back here goes with the controller. The queue first, since a closing
    // bubble asks the window for its anchor; the window before the sheet and HUD it draws.
    delete bubbles;
    delete tray;
    delete watcher;
    for (QTimer* t : {fullscreen_timer_, stats_timer_, reminder_timer_, ambient_timer_, autosave_timer_,
                      levelup_debug_, calendar_timer_, sync_timer_, sync_soon_, sync_change_retry_})
        delete t;
    delete window;
}

std::unique_ptr<SpriteSheet> SlimeApp::load_sheet(SpriteSheet::Cutting cutting) const {
    try {
        return std::make_unique<SpriteSheet>(options_.assets / "slime.png", options_.assets / "slime.json",
                                             settings.scale, wanted_tint(), cutting);
    } catch (const SheetError& e) {
        throw StartupError(e.what());
    }
}

QTimer* SlimeApp::timer(int interval_ms, std::function<void()> handler) {
    auto* t = new QTimer(&app_);
    t->setInterval(interval_ms);
    connect(t, &QTimer::timeout, this, absorbing(std::move(handler)));
    return t;
}

void SlimeApp::start() {
    window->show();
    // The map request goes out now: the window manager maps the pet while its frames are cut
    // and the timers start. The first paint comes later, from the event loop.
    flush_requests();
    try {
        sheet->cut_frames();
    } catch (const SheetError& e) {
        throw StartupError(e.what());
    }
    window->set_sheet(*sheet);
    for (QTimer* t : {fullscreen_timer_, stats_timer_, reminder_timer_, ambient_timer_, autosave_timer_})
        t->start();
    // The tray icon docking into the panel and the audio device opening would keep the server,
    // the panel and the other core busy while the window manager takes the pet's window: both
    // wait until the pet is on screen, and so does making the tray's menu and icon. Besides
    // silencing, stop() opens the audio device early, since a first sound can take a while.
    // A pet that never paints (hidden for a fullscreen program at once) still gets its tray,
    // the only way left to its menu, a moment later.
    const auto settle_in = [this] {
        if (tray)
            return;
        make_tray();
        tray->show();
        sound::stop();
    };
    connect(window, &SlimeWindow::painted, this, absorbing(settle_in),
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(TRAY_LATEST_MS, this, absorbing(settle_in));
    QTimer::singleShot(GREET_OVERDUE_DELAY_MS, this, absorbing([this] { greet_overdue(); }));
    start_sync();
    if (debug_flag("play"))
        QTimer::singleShot(DEBUG_PLAY_DELAY_MS, this, absorbing([this] { on_play(rps::EASY); }));
    if (debug_flag("levelup")) {
        levelup_debug_ = timer(LEVELUP_DEBUG_MS, [this] { level_up(1); });
        levelup_debug_->start();
    }
}

void SlimeApp::save() {
    // A failed write leaves the previous file whole; the next save tries again.
    try {
        state.save(state_path());
    } catch (const std::exception&) {
    }
    try {
        settings.save();
    } catch (const std::exception&) {
    }
    if (store->unsaved())
        write_reminders([this] { store->save(); });
}

void SlimeApp::write_reminders(const std::function<void()>& operation) {
    try {
        operation();
        schedule_sync();
        told_reminders_unsaved_ = false;
        unsaved_notice_waiting_ = false; // written after all: nothing left to tell
    } catch (const std::exception&) {
        if (!told_reminders_unsaved_) {
            unsaved_notice_waiting_ = true;
            tell_reminders_unsaved();
        }
        told_reminders_unsaved_ = true;
    }
}

void SlimeApp::tell_reminders_unsaved() {
    // Like every other bubble, it keeps quiet while the pet must; it waits until then.
    if (!unsaved_notice_waiting_ || quiet())
        return;
    unsaved_notice_waiting_ = false;
    say(QStringLiteral("No pude guardar los recordatorios 😟"), 6000);
}

void SlimeApp::quit() {
    save();
    app_.quit();
}

void SlimeApp::catch_up() {
    state.catch_up(now(), settings.hunger_decay_per_hour, settings.energy_decay_per_hour);
}

void SlimeApp::tick_stats() {
    catch_up();
    if (auto found = state.forage(now()); found && !quiet()) {
        if (auto food = foods::get(*found))
            say(QString::fromStdString("Encontré " + food->label() + " por ahí 👀"), 5000);
    }
    refresh_hud();
    // "Sincronizado hace 3 min" goes on counting while the panel is open.
    if (panel_)
        panel_->refresh_sync_state();
}

void SlimeApp::walk_to_middle() {
    window->walk_to(window->baseline_rect().center().x() - window->width() / 2);
}

void SlimeApp::on_petted() {
    bool was_asleep = state.asleep;
    int levels = state.pet(now());
    window->react(was_asleep && levels == 0 ? "idle" : "happy");
    if (levels > 0)
        level_up(levels);
    else
        sound({"pet"});
    after_change();
}

void SlimeApp::on_second_launch() {
    if (!window->isVisible()) {
        hidden_by_fullscreen_ = false;
        window->show();
    }
    raise_topmost(window->winId());
    walk_to_middle();
    window->react("happy");
    say(QStringLiteral("¡Aquí estoy! 👋"), 3000);
}

} // namespace wobblet
