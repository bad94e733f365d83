#pragma once
// A text written n times over: long and deeply nested statements for tests.

#include <cstddef>
#include <string>

namespace testsupport {

inline std::string repeat(const std::string& s, std::size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace testsupport
