#include "app/channel/console.h"

#include <cstdio>
#include <iostream>

#include <termios.h>
#include <unistd.h>

namespace wobblet {

// Standard output and error are the terminal's already.
void attach_console() {}

std::string read_secret_line(const char* prompt) {
    termios shown{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &shown) == 0;
    if (terminal) {
        // Hidden before it is asked for: nothing typed after the prompt shows.
        termios hidden = shown;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
        std::fputs(prompt, stderr);
        std::fflush(stderr);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &shown);
        // The line end typed was not shown either.
        std::fputc('\n', stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace wobblet
