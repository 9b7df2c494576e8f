#pragma once
// The command line's output: on Windows a windowed program writes to the console it was
// started from only once it attaches to it.

namespace wobblet {

void attach_console();

} // namespace wobblet
