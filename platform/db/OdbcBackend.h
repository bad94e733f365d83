#pragma once
// Helpers of the ODBC backend that do not need a server; the backend itself
// is made through makeOdbcBackend() in Backends.h.

#include <optional>
#include <string>
#include <string_view>

namespace db::odbc {

// The text with every ":name" token (outside string literals, quoted
// identifiers and comments; name compared without regard to case) replaced
// by "?". count receives the number of tokens replaced.
std::string replaceParamToken(std::string_view sql, std::string_view name, int* count = nullptr);

// A value as it may stand in an ODBC connection string: wrapped in {} (with
// "}" doubled) when it holds a character the string syntax would misread.
std::string quoteValue(std::string_view value);
// The same for the FreeTDS driver, which takes a {} value as it stands up to
// the first "};" (it knows no doubled "}"): nothing when the value holds
// "};", which it cannot carry.
std::optional<std::string> quoteValueFreeTds(std::string_view value);

// "yyyy-mm-dd hh:nn:ss.zzz"; fraction in nanoseconds as ODBC gives it.
std::string formatTimestamp(int year, int month, int day, int hour, int minute, int second,
                            unsigned long fractionNs);

// UTF-8 <-> UTF-16 as the wide ODBC calls take it; malformed input becomes
// U+FFFD instead of being dropped.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

} // namespace db::odbc
