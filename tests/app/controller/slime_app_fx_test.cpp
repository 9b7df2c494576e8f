// The controller's level-up aura: made on first need, retried while its art is missing,
// dropped for real.
#include <fstream>
#include <memory>

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <gtest/gtest.h>

#include "app/controller/controller_fixture.h"
#include "app/controller/slime_app.h"
#include "platform/sound.h"
#include "support/temp_dir.h"
#include "ui/bubble_queue.h"
#include "ui/fx.h"
#include "ui/slime_window.h"

namespace wobblet {

class SlimeAppFxProbe {
public:
    static FxOverlay* ensure(SlimeApp& app) { return app.ensure_fx(); }
    static void drop(SlimeApp& app) { app.drop_fx(); }
};

namespace {

using Probe = SlimeAppFxProbe;
using test::settle;

class ControllerFx : public test::Controller {
protected:
    // A started controller; assets empty: the shipped ones.
    SlimeApp& start(const fs::path& assets = {}) {
        SlimeApp& app = make(nullptr, assets);
        app.start();
        return app;
    }

    // An assets folder with the pet's sheet and, when asked, the aura's files.
    fs::path own_assets(bool with_fx) {
        const fs::path shipped = assets_dir();
        const fs::path dir = assets_.path() / "assets";
        fs::create_directories(dir);
        for (const char* name : {"slime.png", "slime.json"})
            fs::copy_file(shipped / name, dir / name, fs::copy_options::overwrite_existing);
        if (with_fx)
            add_fx(dir);
        return dir;
    }
    static void add_fx(const fs::path& dir) {
        fs::create_directories(fx_dir(dir));
        fs::copy_file(levelup_png(assets_dir()), levelup_png(dir), fs::copy_options::overwrite_existing);
        fs::copy_file(levelup_json(assets_dir()), levelup_json(dir), fs::copy_options::overwrite_existing);
    }

    TempDir assets_;
};

TEST_F(ControllerFx, TheFirstLevelUpMakesTheOverlayAndLaterOnesReuseIt) {
    SlimeApp& app = start();
    EXPECT_EQ(app.fx(), nullptr);
    app.level_up(0);
    EXPECT_EQ(app.fx(), nullptr);

    app.level_up(1);
    FxOverlay* fx = app.fx();
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(fx->isVisible());
    EXPECT_TRUE(fx->playing());
    EXPECT_EQ(fx->sheet().scale(), app.settings.scale);
    EXPECT_EQ(sound_->played.size(), 1u);

    QPointer<FxOverlay> first(fx);
    app.level_up(1);
    EXPECT_EQ(app.fx(), fx);
    EXPECT_EQ(Probe::ensure(app), fx);
    EXPECT_FALSE(first.isNull());
}

TEST_F(ControllerFx, AQuietLevelUpHasNoAura) {
    SlimeApp& app = start();
    app.set_dnd(true);
    app.level_up(1);
    EXPECT_EQ(app.fx(), nullptr);
    EXPECT_TRUE(sound_->played.empty());
    EXPECT_EQ(app.bubbles->active_message()->text.left(15), QStringLiteral("¡Subí a nivel 1"));

    // Already made: a quiet level-up leaves it alone.
    app.set_dnd(false);
    app.level_up(1);
    ASSERT_NE(app.fx(), nullptr);
    app.fx()->stop();
    app.set_dnd(true);
    app.level_up(1);
    EXPECT_FALSE(app.fx()->isVisible());
}

TEST_F(ControllerFx, MissingArtIsRetriedAtEveryLevelUp) {
    const fs::path assets = own_assets(false);
    SlimeApp& app = start(assets);
    app.level_up(1);
    EXPECT_EQ(app.fx(), nullptr);
    EXPECT_EQ(sound_->played.size(), 1u); // bubble and sound alone
    ASSERT_TRUE(app.bubbles->active_message());

    // Broken art is no better than none.
    add_fx(assets);
    std::ofstream(levelup_json(assets), std::ios::trunc)
        << R"({"frame_w": 72, "frame_h": 108, "animations": {}})";
    app.level_up(1);
    EXPECT_EQ(app.fx(), nullptr);

    add_fx(assets);
    app.level_up(1);
    ASSERT_NE(app.fx(), nullptr);
    EXPECT_TRUE(app.fx()->playing());
}

TEST_F(ControllerFx, DropClosesAndDestroysTheOverlay) {
    SlimeApp& app = start();
    Probe::drop(app); // nothing to drop
    app.level_up(1);
    QPointer<FxOverlay> old(app.fx());
    ASSERT_FALSE(old.isNull());

    Probe::drop(app);
    EXPECT_EQ(app.fx(), nullptr);
    ASSERT_FALSE(old.isNull()); // destroyed at the next event loop pass
    EXPECT_FALSE(old->isVisible());
    EXPECT_FALSE(old->playing());
    // It follows the pet no longer, not even before it is gone.
    const QPoint before = old->pos();
    app.window->move(app.window->x() - 40, app.window->y());
    emit app.window->moved();
    EXPECT_EQ(old->pos(), before);
    settle();
    EXPECT_TRUE(old.isNull());

    // The next level-up builds a new one at the current scale.
    app.settings.scale = 1;
    app.level_up(1);
    ASSERT_NE(app.fx(), nullptr);
    EXPECT_EQ(app.fx()->sheet().scale(), 1);
}

TEST_F(ControllerFx, HidingForAFullscreenProgramStopsTheAura) {
    SlimeApp& app = start();
    app.settings.hide_on_fullscreen = true;
    app.level_up(1);
    ASSERT_TRUE(app.fx()->playing());
    fullscreen_ = true;
    app.check_fullscreen();
    EXPECT_FALSE(app.window->isVisible());
    EXPECT_FALSE(app.fx()->isVisible());
    EXPECT_FALSE(app.fx()->playing());
}

} // namespace
} // namespace wobblet
