// The level-up aura's window.
#include "app/slime_app.h"

namespace wobblet {

void SlimeApp::ensure_fx() {}

void SlimeApp::drop_fx() {}

} // namespace wobblet
