#pragma once
// A date-time written as the files write it, for tables of test cases.

#include <stdexcept>
#include <string_view>

#include "core/base/time.h"

namespace wobblet {

inline LocalDateTime at(const char* iso) {
    auto t = parse_iso(std::string_view{iso});
    if (!t)
        throw std::invalid_argument(iso);
    return *t;
}

} // namespace wobblet
