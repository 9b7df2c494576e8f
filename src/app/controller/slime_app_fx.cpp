// The level-up aura's window.
#include "app/controller/slime_app.h"

#include "ui/fx.h"
#include "ui/slime_window.h"
#include "ui/sprite.h"

namespace wobblet {

void SlimeApp::FxDeleter::operator()(FxOverlay* overlay) const {
    delete overlay;
}

FxOverlay* SlimeApp::ensure_fx() {
    if (!fx_) {
        try {
            fx_.reset(new FxOverlay(levelup_png(options_.assets), levelup_json(options_.assets),
                                    settings.scale, *window));
        } catch (const SheetError&) {
            // The art is optional: this level-up goes without it and the next one tries again.
        }
    }
    return fx_.get();
}

void SlimeApp::drop_fx() {
    if (!fx_)
        return;
    FxOverlay* overlay = fx_.release();
    // From now on it must not follow the pet, even before the deferred delete runs.
    disconnect(window, nullptr, overlay, nullptr);
    overlay->close();
    overlay->deleteLater();
}

} // namespace wobblet
