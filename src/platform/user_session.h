#pragma once
// Names of this user's own in this logon session. Windows has one namespace of named pipes
// for the whole machine: a pipe under a plain name belongs to whichever user made it first,
// and another user can neither take that name nor reach the pipe (it is the owner's only).

#include <string>
#include <string_view>

namespace wobblet {

// Windows only: `base`, the user's SID and the logon session's id, joined by dots
// ("Wobblet.singleton.v1.S-1-5-21-…-1001.1"). A part that cannot be read is left out.
std::string user_session_name(std::string_view base);

} // namespace wobblet
