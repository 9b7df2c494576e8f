// No installer looks for the program here: the single-instance socket is enough. Nothing is
// created; the claim is only remembered, so that claims and releases pair up as on Windows.
#include "platform/setup_mutex.h"

namespace wobblet {

namespace {

bool claimed = false;

} // namespace

void claim_setup_mutex(std::string_view) {
    claimed = true;
}

void release_setup_mutex() {
    claimed = false;
}

bool setup_mutex_held() {
    return claimed;
}

} // namespace wobblet
