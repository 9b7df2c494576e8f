#pragma once
// What went wrong with a file, in the user's words (Spanish): the system's own messages are
// in the system's language and name its calls.

#include <exception>
#include <string>

namespace wobblet {

// "no queda espacio en el disco", "no hay permiso para escribir ahí"... for the failures of
// file operations (std::system_error, std::filesystem::filesystem_error, LockBusy); the
// message itself for FileProblem; a general phrase for anything else.
std::string failure_text(const std::exception& error);

} // namespace wobblet
