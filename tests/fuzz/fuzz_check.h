#pragma once
// What a fuzz target asserts: a broken property stops the run like a crash, so libFuzzer
// keeps the input.

#include <cstdlib>

inline void check(bool ok) {
    if (!ok)
        std::abort();
}
