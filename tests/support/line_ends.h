#pragma once
// Expected file text in the platform's line ends: written with LF, CR LF on Windows.

#include <string>

inline std::string platform_lines(const std::string& lf_text) {
#ifdef _WIN32
    std::string out;
    for (char c : lf_text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
#else
    return lf_text;
#endif
}
