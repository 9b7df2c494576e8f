#pragma once
// The command line's console: on Windows a windowed program writes to the console it was
// started from only once it attaches to it; a password read from it is not shown.

#include <string>

namespace wobblet {

void attach_console();

// One line of standard input, without its line end, as UTF-8: a password. A terminal does not
// show it as it is typed (`prompt` goes to standard error first). On Windows, text that is not
// UTF-8 is taken in the console's code page, as cmd's echo and pipes write it. Empty at the end
// of the input.
std::string read_secret_line(const char* prompt);

} // namespace wobblet
