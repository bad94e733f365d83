#pragma once
// Exact decimal and money values of the embedded engine: a whole number of
// units of 10^-scale in 128 bits (SQL Server's 38 digits), with SQL Server's
// precision, scale and result-type rules for + - * / %. Between the engine's
// functions such a value travels as a blob marked as one (see encode).

#include <string>
#include <string_view>

namespace db::dec {

enum class Kind : unsigned char { Decimal = 0, Money = 1, SmallMoney = 2 };

struct Dec {
    __int128 v = 0; // the value times 10^s
    int p = 18, s = 0;
    Kind kind = Kind::Decimal;
};

// Why an operation gave no value.
enum class Fault { None, Overflow, DivideByZero };

constexpr int kMaxPrecision = 38;
constexpr int kBlobSize = 22;

// Text as SQL Server reads a decimal literal or converts text to numeric:
// blanks around, a sign, digits with one point; no exponent. Its precision
// and scale are the digits written (12.50 is decimal(4,2)).
bool parse(std::string_view text, Dec& out);
// A whole number: an int (10,0) within int's range, else its digits.
Dec fromInt(long long v);
// A double rounded half away from zero at scale s on its shortest decimal
// form (1.005 is 1.01); false when it has more whole digits than p - s.
bool fromDouble(double d, int p, int s, Dec& out);
double toDouble(const Dec& d);
// "-12.50", "0.50": all of the scale's digits.
std::string toString(const Dec& d);
// With thousands separators every three whole digits ("1,234.56").
std::string withSeparators(const std::string& plain);

// The value at another precision and scale: rounded half away from zero
// (truncated when truncate), false on overflow of p.
bool rescale(const Dec& in, int p, int s, Dec& out, bool truncate = false);
bool fits(const Dec& d);

Fault add(const Dec& a, const Dec& b, Dec& out);
Fault sub(const Dec& a, const Dec& b, Dec& out);
Fault mul(const Dec& a, const Dec& b, Dec& out);
Fault div(const Dec& a, const Dec& b, Dec& out);
Fault mod(const Dec& a, const Dec& b, Dec& out);
Dec neg(const Dec& a);
int sign(const Dec& a);

// The type's name as SQL Server's messages give it.
const char* typeName(const Dec& d);

// Blob form: a marker, kind, p, s and the value, big-endian with the sign
// bit flipped, so two values of one type order as their bytes do.
void encode(const Dec& d, unsigned char out[kBlobSize]);
bool decode(const void* blob, int bytes, Dec& out);

} // namespace db::dec

namespace db::dec {
// ROUND(x, n[, truncate]): at n digits after the point (n < 0: before it),
// keeping x's type; false when the rounded value outgrows it.
bool roundAt(const Dec& x, int n, bool truncate, Dec& out);
} // namespace db::dec
