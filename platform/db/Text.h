#pragma once

// The layer's small text helpers. SQL words, column names, connection keys
// and type names are ASCII, so case folding is ASCII only: it does not
// depend on the process locale and leaves UTF-8 bytes alone.

#include <string>
#include <string_view>

namespace db {

// Inline: the text order of every indexed text column folds each character.
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upperAscii(char c);
std::string lower(std::string_view s);
std::string upper(std::string_view s);

bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view s, std::string_view prefix);
bool containsNoCase(std::string_view hay, std::string_view needle);

// Without leading and trailing blanks: spaces and control characters.
std::string trim(std::string_view s);

// Without leading and trailing white space (space, \t, \n, \v, \f, \r) only.
std::string_view trimSpace(std::string_view s);

} // namespace db
