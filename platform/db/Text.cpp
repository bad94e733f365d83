/*
 * Folds, compares and trims text byte by byte, changing only ASCII letters, with equalsNoCase as
 * the base of the prefix and substring tests.
 */
#include "Text.h"

namespace db {


char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lower(std::string_view s)
{
    std::string o(s);
    for (auto& c : o)
        c = lowerAscii(c);
    return o;
}

std::string upper(std::string_view s)
{
    std::string o(s);
    for (auto& c : o)
        c = upperAscii(c);
    return o;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

bool containsNoCase(std::string_view hay, std::string_view needle)
{
    if (needle.size() > hay.size())
        return false;
    // The sum on the left avoids an unsigned subtraction; an empty needle matches at once, even in
    // an empty hay.
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (equalsNoCase(hay.substr(i, needle.size()), needle))
            return true;
    return false;
}

std::string trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    // Compared as unsigned, since UTF-8 bytes are negative where char is signed and would be
    // trimmed as blanks.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

std::string_view trimSpace(std::string_view s)
{
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t b = 0, e = s.size();
    while (b < e && space(s[b]))
        ++b;
    while (e > b && space(s[e - 1]))
        --e;
    // A view into the caller's text, valid only while that text lives; all-blank input gives an
    // empty one.
    return s.substr(b, e - b);
}

} // namespace db
