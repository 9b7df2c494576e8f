#include "app/channel/console.h"

namespace wobblet {

// Standard output and error are the terminal's already.
void attach_console() {}

} // namespace wobblet
