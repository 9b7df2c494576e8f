#pragma once
// The named mutex an installer tests to learn that the program runs. Windows creates it;
// elsewhere nothing is needed: a claim is only remembered until its release.

#include <string_view>

namespace wobblet {

inline constexpr std::string_view SETUP_MUTEX_NAME = "Wobblet.setup.mutex";

// Creates the named mutex (default security, not owned) and holds its handle until
// release_setup_mutex. Whether it existed before is not examined; a failure leaves no handle
// and nothing else happens. A second claim while one is held does nothing.
void claim_setup_mutex(std::string_view name = SETUP_MUTEX_NAME);

// Closes the held handle, if any; a second call does nothing.
void release_setup_mutex();

// Whether this process holds the handle (elsewhere: a claim not yet released).
bool setup_mutex_held();

} // namespace wobblet
