// The switch behind is_enabled() and set_enabled(bool): the system's own entry unless replaced.
#include "platform/autostart.h"

#include <utility>

namespace wobblet {

namespace {

AutostartBackend& replaced() {
    // Built on first use, so it is ready however early a caller comes; empty until replaced.
    static AutostartBackend backend;
    return backend;
}

AutostartBackend current() {
    AutostartBackend backend = replaced();
    // One missing function sends both to the system's backend, so reading and switching never work
    // on different entries. The check is on a copy; the stored backend stays as set.
    if (!backend.is_enabled || !backend.set_enabled)
        backend = system_autostart_backend();
    return backend;
}

} // namespace

AutostartBackend run_value_backend(RunValue value) {
    return {[value] { return is_enabled(value); }, [value](bool enabled) { set_enabled(value, enabled); }};
}

void set_autostart_backend(AutostartBackend backend) {
    replaced() = std::move(backend);
}

bool is_enabled() {
    return current().is_enabled();
}

void set_enabled(bool enabled) {
    current().set_enabled(enabled);
}

} // namespace wobblet
