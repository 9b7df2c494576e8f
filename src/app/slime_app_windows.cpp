// The reminders panel and the settings dialog, hosted by the controller.
#include "app/slime_app.h"

namespace wobblet {

void SlimeApp::open_reminders() {}

void SlimeApp::open_settings() {}

} // namespace wobblet
