// No installer looks for the program here: the single-instance socket is enough.
#include "platform/setup_mutex.h"

namespace wobblet {

void claim_setup_mutex(std::string_view) {}
void release_setup_mutex() {}
bool setup_mutex_held() {
    return false;
}

} // namespace wobblet
