// Menus, the tray, feeding, tricks and the play flow.
#include "app/slime_app.h"

namespace wobblet {

void SlimeApp::refresh_tray_icon() {}

} // namespace wobblet
