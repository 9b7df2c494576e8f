/*
 * Keeps one process-wide handle open from claim to release, so the named mutex exists at least as
 * long as it is held.
 */
#include "platform/setup_mutex.h"

#include "platform/win32.h"

namespace wobblet {

namespace {

HANDLE held = nullptr;

} // namespace

void claim_setup_mutex(std::string_view name) {
    if (held)
        return;
    held = CreateMutexW(nullptr, FALSE, win32::wide(name).c_str());
}

void release_setup_mutex() {
    if (!held)
        return;
    CloseHandle(held);
    held = nullptr;
}

bool setup_mutex_held() {
    return held != nullptr;
}

} // namespace wobblet
