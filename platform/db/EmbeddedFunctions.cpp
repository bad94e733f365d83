#include "EmbeddedFunctions.h"
#include "Decimal.h"
#include "EmbeddedSchema.h"
#include "TsqlLexer.h"
#include "Text.h"

#include "Value.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <random>
#include <vector>
#include <string>
#include <string_view>

namespace db::embedded {

namespace {

// ---- text helpers -------------------------------------------------------

std::string text(sqlite3_value* v)
{
    if (dec::Dec d; sqlite3_value_type(v) == SQLITE_BLOB && sqlite3_value_bytes(v) == dec::kBlobSize &&
                    dec::decode(sqlite3_value_blob(v), dec::kBlobSize, d))
        return dec::toString(d);
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string();
}

std::string_view textView(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

void resultText(sqlite3_context* ctx, const std::string& s)
{
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Byte offsets of UTF-8 characters.
std::size_t utf8Count(const std::string& s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

std::size_t utf8Offset(const std::string& s, std::size_t chars)
{
    std::size_t i = 0, n = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == chars)
                return i;
            ++n;
        }
        ++i;
    }
    return s.size();
}

bool anyNull(int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

// Numeric view of a text; false when it does not read as a number.
bool numericText(std::string s, bool& isInt, long long& i, double& d)
{
    {
        s = std::string(trimSpace(s));
        if (s.empty()) { // SQL Server reads '' as 0
            isInt = true;
            i = 0;
            return true;
        }
        char* end = nullptr;
        errno = 0;
        long long li = std::strtoll(s.c_str(), &end, 10);
        if (*end == 0 && errno == 0) {
            isInt = true;
            i = li;
            return true;
        }
        double dd = std::strtod(s.c_str(), &end);
        if (*end == 0) {
            isInt = false;
            d = dd;
            return true;
        }
        return false;
    }
}

long long binaryNumber(const unsigned char* p, int n)
{
    unsigned long long u = 0;
    for (int k = std::max(0, n - 8); k < n; ++k)
        u = (u << 8) | p[k];
    return static_cast<long long>(u);
}

// Numeric view of a value; false when text does not read as a number.
// Binary reads as a big-endian whole number of its last eight bytes.
bool numeric(sqlite3_value* v, bool& isInt, long long& i, double& d)
{
    int t = sqlite3_value_type(v);
    if (dec::Dec x; t == SQLITE_BLOB && sqlite3_value_bytes(v) == dec::kBlobSize &&
                    dec::decode(sqlite3_value_blob(v), dec::kBlobSize, x)) {
        isInt = false;
        d = dec::toDouble(x);
        return true;
    }
    if (t == SQLITE_BLOB) {
        isInt = true;
        i = binaryNumber(static_cast<const unsigned char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
        return true;
    }
    if (t == SQLITE_TEXT)
        return numericText(text(v), isInt, i, d);
    if (t == SQLITE_INTEGER) {
        isInt = true;
        i = sqlite3_value_int64(v);
        return true;
    }
    isInt = false;
    d = sqlite3_value_double(v);
    return true;
}

void conversionErrorText(sqlite3_context* ctx, const std::string& v, const char* type)
{
    std::string m = "Conversion failed when converting the nvarchar value '" + v + "' to data type " + type + ".";
    sqlite3_result_error(ctx, m.c_str(), -1);
}

void conversionError(sqlite3_context* ctx, sqlite3_value* v, const char* type)
{
    conversionErrorText(ctx, text(v), type);
}

// ---- dates ------------------------------------------------------------------

struct DateTime {
    int y = 1900, mo = 1, d = 1, h = 0, mi = 0, s = 0, ms = 0;
};

long long daysFromCivil(int y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

int daysInMonth(int y, int m);

const char* const kMonthShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthLong[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

constexpr const char* kNotADate = "Conversion failed when converting date and/or time from character string.";
constexpr const char* kDateOutOfRange =
    "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value.";

// The styles CONVERT knows for dates (Hijri, 130 and 131, is not kept).
bool dateStyle(int style)
{
    return (style >= 0 && style <= 14) || (style >= 20 && style <= 23) || style == 25 ||
           (style >= 100 && style <= 114) || style == 120 || style == 121 || style == 126 || style == 127;
}

int monthOf(std::string_view w)
{
    for (int m = 0; m < 12; ++m)
        if (equalsNoCase(w, kMonthLong[m]) || equalsNoCase(w, kMonthShort[m]))
            return m + 1;
    return 0;
}

int centuryOf(int yy) { return yy < 50 ? 2000 + yy : 1900 + yy; } // SQL Server's two-digit year cutoff, 2049

// Text read into a date as SQL Server reads it under a CONVERT style (0:
// the default, month first): ISO forms (yyyy-mm-dd, yyyymmdd, with T or a
// blank before the time) in any style; d/m/y numbers in the order of the
// style; month names; a time alone is on 1900-01-01; '' is 1900-01-01.
// Answers 0, 241 (no date) or 242 (a date or time out of range).
int readDate(std::string_view s, int style, DateTime& out)
{
    s = trimSpace(s);
    DateTime r;
    if (s.empty()) {
        out = r;
        return 0;
    }
    std::size_t i = 0;
    auto peek = [&] { return i < s.size() ? s[i] : '\0'; };
    auto num = [&](int& v) {
        int n = 0;
        v = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++n)
            if (n < 9)
                v = v * 10 + (s[i] - '0');
        return n;
    };
    auto word = [&] {
        const std::size_t b = i;
        while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])))
            ++i;
        return s.substr(b, i - b);
    };
    auto blanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
    };
    const int st = style % 100;
    const bool dmy = st == 3 || st == 4 || st == 5 || st == 6 || st == 13;
    const bool ymd = st == 2 || st == 11;
    int a = 0;
    const int na = num(a);
    bool date = true;
    if (na > 0 && peek() == ':') { // a time alone
        i = 0;
        date = false;
    } else if (na == 8 && (i == s.size() || peek() == ' ' || peek() == 'T')) {
        r.y = a / 10000, r.mo = a / 100 % 100, r.d = a % 100;
    } else if (na == 6 && st == 12 && (i == s.size() || peek() == ' ')) {
        r.y = centuryOf(a / 10000), r.mo = a / 100 % 100, r.d = a % 100;
    } else if (na > 0 && (peek() == '-' || peek() == '/' || peek() == '.')) {
        const char sep = s[i++];
        int b = 0, c = 0;
        const int nb = num(b);
        if (nb == 0 || nb > 2 || peek() != sep)
            return 241;
        ++i;
        const int nc = num(c);
        if (na == 4 && nc >= 1 && nc <= 2) {
            r.y = a, r.mo = b, r.d = c;
        } else if (na <= 2 && (nc == 2 || nc == 4)) {
            const int year = nc == 2 ? centuryOf(c) : c;
            if (ymd && nc == 2)
                r.y = centuryOf(a), r.mo = b, r.d = c;
            else if (dmy)
                r.d = a, r.mo = b, r.y = year;
            else
                r.mo = a, r.d = b, r.y = year;
        } else {
            return 241;
        }
    } else if (na == 0) { // Mon dd[,] yyyy
        r.mo = monthOf(word());
        blanks();
        int yy = 0;
        if (r.mo == 0 || num(r.d) == 0)
            return 241;
        if (peek() == ',')
            ++i;
        blanks();
        const int ny = num(yy);
        if (ny != 2 && ny != 4)
            return 241;
        r.y = ny == 2 ? centuryOf(yy) : yy;
    } else if (na <= 2 && (peek() == ' ' || peek() == '-')) { // dd Mon yyyy
        ++i;
        blanks();
        r.d = a;
        r.mo = monthOf(word());
        if (peek() == ' ' || peek() == '-' || peek() == ',')
            ++i;
        blanks();
        int yy = 0;
        const int ny = num(yy);
        if (r.mo == 0 || (ny != 2 && ny != 4))
            return 241;
        r.y = ny == 2 ? centuryOf(yy) : yy;
    } else {
        return 241;
    }
    blanks();
    if (date && peek() == 'T')
        ++i;
    if (i < s.size()) {
        int h = 0, mi = 0, sec = 0, ms = 0;
        const int nh = num(h);
        if (nh == 0 || nh > 2)
            return 241;
        bool clock = false;
        if (peek() == ':') {
            ++i;
            if (num(mi) == 0)
                return 241;
            clock = true;
            if (peek() == ':') {
                ++i;
                if (num(sec) == 0)
                    return 241;
                if (peek() == '.' || peek() == ':') {
                    ++i;
                    int frac = 0;
                    const int nf = num(frac);
                    if (nf == 0)
                        return 241;
                    for (int k = nf; k < 3; ++k)
                        frac *= 10;
                    for (int k = std::min(nf, 9); k > 3; --k)
                        frac /= 10;
                    ms = frac;
                }
            }
        }
        blanks();
        const std::string_view half = word();
        if (equalsNoCase(half, "AM") || equalsNoCase(half, "PM")) {
            if (h > 12)
                return 242;
            h = h % 12 + (equalsNoCase(half, "PM") ? 12 : 0);
        } else if (!half.empty() || !clock) {
            return 241;
        }
        blanks();
        if (i < s.size())
            return 241;
        if (h > 23 || mi > 59 || sec > 59)
            return 242;
        r.h = h, r.mi = mi, r.s = sec, r.ms = ms;
    }
    if (r.mo < 1 || r.mo > 12 || r.d < 1 || r.y < 1753 || r.y > 9999 || r.d > daysInMonth(r.y, r.mo))
        return 242;
    out = r;
    return 0;
}

bool parseDate(const std::string& s, DateTime& dt)
{
    return !trimSpace(s).empty() && readDate(s, 0, dt) == 0;
}

// A date as CONVERT writes it in a style; false for a style it does not know.
bool formatDateStyle(const DateTime& t, int style, bool dateOnly, std::string& out)
{
    if (!dateStyle(style))
        return false;
    char buf[64];
    const int yy = t.y % 100;
    const bool century = style >= 100 || style == 0 || style == 9 || style == 13 || style >= 20;
    const int y = century ? t.y : yy;
    const char* yf = century ? "%04d" : "%02d";
    const int h12 = t.h % 12 == 0 ? 12 : t.h % 12;
    const char* ap = t.h < 12 ? "AM" : "PM";
    const char* mon = kMonthShort[t.mo - 1];
    std::string f;
    switch (style % 100) {
    case 0: std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d%s", mon, t.d, t.y, h12, t.mi, ap); break;
    case 1: f = std::string("%02d/%02d/") + yf, std::snprintf(buf, sizeof buf, f.c_str(), t.mo, t.d, y); break;
    case 2: f = std::string(yf) + ".%02d.%02d", std::snprintf(buf, sizeof buf, f.c_str(), y, t.mo, t.d); break;
    case 3: f = std::string("%02d/%02d/") + yf, std::snprintf(buf, sizeof buf, f.c_str(), t.d, t.mo, y); break;
    case 4: f = std::string("%02d.%02d.") + yf, std::snprintf(buf, sizeof buf, f.c_str(), t.d, t.mo, y); break;
    case 5: f = std::string("%02d-%02d-") + yf, std::snprintf(buf, sizeof buf, f.c_str(), t.d, t.mo, y); break;
    case 6: f = std::string("%02d %s ") + yf, std::snprintf(buf, sizeof buf, f.c_str(), t.d, mon, y); break;
    case 7: f = std::string("%s %02d, ") + yf, std::snprintf(buf, sizeof buf, f.c_str(), mon, t.d, y); break;
    case 8:
    case 24: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.h, t.mi, t.s); break;
    case 9: std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d:%02d:%03d%s", mon, t.d, t.y, h12, t.mi, t.s, t.ms, ap); break;
    case 10: f = std::string("%02d-%02d-") + yf, std::snprintf(buf, sizeof buf, f.c_str(), t.mo, t.d, y); break;
    case 11: f = std::string(yf) + "/%02d/%02d", std::snprintf(buf, sizeof buf, f.c_str(), y, t.mo, t.d); break;
    case 12: f = std::string(yf) + "%02d%02d", std::snprintf(buf, sizeof buf, f.c_str(), y, t.mo, t.d); break;
    case 13: std::snprintf(buf, sizeof buf, "%02d %s %04d %02d:%02d:%02d:%03d", t.d, mon, t.y, t.h, t.mi, t.s, t.ms); break;
    case 14: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%03d", t.h, t.mi, t.s, t.ms); break;
    case 20: std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.y, t.mo, t.d, t.h, t.mi, t.s); break;
    case 21:
    case 25: std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.y, t.mo, t.d, t.h, t.mi, t.s, t.ms); break;
    case 22:
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %2d:%02d:%02d %s", t.mo, t.d, yy, h12, t.mi, t.s, ap);
        break;
    case 23: std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.y, t.mo, t.d); break;
    case 26:
    case 27:
        if (t.ms)
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.y, t.mo, t.d, t.h, t.mi, t.s, t.ms);
        else
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.y, t.mo, t.d, t.h, t.mi, t.s);
        break;
    default: return false;
    }
    // A date alone shows no time: its default is ISO.
    if (dateOnly && style == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.y, t.mo, t.d);
    out = buf;
    return true;
}

// A value of a date type carries one of these subtypes (SQLite keeps dates
// as text): CONVERT writes such a value in its styles; other text is text.
constexpr unsigned kDateTimeSubtype = 't';
constexpr unsigned kDateSubtype = 'T';

// The stored form of a datetime ("yyyy-mm-dd hh:mi:ss.mmm").
bool storedDateShape(std::string_view s)
{
    if (s.size() != 23)
        return false;
    for (std::size_t k = 0; k < 23; ++k) {
        const char c = s[k];
        const bool digit = c >= '0' && c <= '9';
        if ((k == 4 || k == 7) ? c != '-' : k == 10 ? c != ' ' : (k == 13 || k == 16) ? c != ':' : k == 19 ? c != '.' : !digit)
            return false;
    }
    return true;
}

long long toMillis(const DateTime& t)
{
    return ((daysFromCivil(t.y, static_cast<unsigned>(t.mo), static_cast<unsigned>(t.d)) * 24 + t.h) * 60 + t.mi) * 60000LL +
           t.s * 1000LL + t.ms;
}

DateTime fromMillis(long long ms)
{
    DateTime t;
    long long days = ms >= 0 ? ms / 86400000LL : (ms - 86399999LL) / 86400000LL;
    long long rem = ms - days * 86400000LL;
    civilFromDays(days, t.y, t.mo, t.d);
    t.h = static_cast<int>(rem / 3600000);
    t.mi = static_cast<int>(rem / 60000 % 60);
    t.s = static_cast<int>(rem / 1000 % 60);
    t.ms = static_cast<int>(rem % 1000);
    return t;
}

std::string formatDateTime(const DateTime& t)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.y, t.mo, t.d, t.h, t.mi, t.s, t.ms);
    return buf;
}

int daysInMonth(int y, int m)
{
    static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : dm[m - 1];
}

std::string normPart(std::string p)
{
    p = lower(p);
    if (p == "yy" || p == "yyyy" || p == "year") return "year";
    if (p == "qq" || p == "q" || p == "quarter") return "quarter";
    if (p == "mm" || p == "m" || p == "month") return "month";
    if (p == "dy" || p == "y" || p == "dayofyear") return "dayofyear";
    if (p == "dd" || p == "d" || p == "day") return "day";
    if (p == "wk" || p == "ww" || p == "week") return "week";
    if (p == "dw" || p == "w" || p == "weekday") return "weekday";
    if (p == "hh" || p == "hour") return "hour";
    if (p == "mi" || p == "n" || p == "minute") return "minute";
    if (p == "ss" || p == "s" || p == "second") return "second";
    if (p == "ms" || p == "millisecond") return "millisecond";
    return p;
}

bool dateArg(sqlite3_context* ctx, sqlite3_value* v, DateTime& dt)
{
    if (parseDate(text(v), dt))
        return true;
    sqlite3_result_error(ctx, "Conversion failed when converting date and/or time from character string.", -1);
    return false;
}

// ---- functions --------------------------------------------------------------

// A value made an int by CAST or CONVERT carries this subtype: whole-number
// arithmetic on it stays within int, as SQL Server's does (SQLite has only
// 64-bit integers). A column's or literal's value carries none.
constexpr unsigned kIntSubtype = 'i';

bool isIntTyped(sqlite3_value* v) { return sqlite3_value_subtype(v) == kIntSubtype; }

bool inIntRange(long long v) { return v >= -2147483648LL && v <= 2147483647LL; }

// Both operands ints: the result must be an int too.
bool intArithmetic(sqlite3_value* a, sqlite3_value* b) { return isIntTyped(a) && isIntTyped(b); }

// tsql_lit(x): a whole-number literal of the text within int's range is an
// int, as SQL Server types it; a larger one (numeric) or text stays as it is.
void fnLit(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_result_value(ctx, argv[0]);
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && inIntRange(sqlite3_value_int64(argv[0])))
        sqlite3_result_subtype(ctx, kIntSubtype);
}

constexpr const char* kIntOverflow = "Arithmetic overflow error converting expression to data type int.";

// ---- exact decimals -----------------------------------------------------------
// A decimal or money value travels between these functions as a marked blob
// (dec::encode) that carries its precision and scale; the translator hands
// such a value only to functions of this file, and tsql_num gives what
// SQLite's own operators see: a number.

bool decValue(sqlite3_value* v, dec::Dec& d)
{
    if (sqlite3_value_type(v) != SQLITE_BLOB)
        return false;
    const void* b = sqlite3_value_blob(v);
    return sqlite3_value_bytes(v) == dec::kBlobSize && dec::decode(b, dec::kBlobSize, d);
}

void resultDec(sqlite3_context* ctx, const dec::Dec& d)
{
    unsigned char b[dec::kBlobSize];
    dec::encode(d, b);
    sqlite3_result_blob(ctx, b, dec::kBlobSize, SQLITE_TRANSIENT);
}

bool anyDec(int argc, sqlite3_value** argv)
{
    dec::Dec d;
    for (int i = 0; i < argc; ++i)
        if (decValue(argv[i], d))
            return true;
    return false;
}

constexpr const char* kVarcharToNumeric = "Error converting data type varchar to numeric.";

void decFault(sqlite3_context* ctx, dec::Fault f, const char* type)
{
    if (f == dec::Fault::DivideByZero) {
        sqlite3_result_error(ctx, kDivideByZero, -1);
        return;
    }
    const std::string m = std::string("Arithmetic overflow error converting expression to data type ") + type + ".";
    sqlite3_result_error(ctx, m.c_str(), -1);
}

// An operand of arithmetic where a decimal takes part.
struct Num {
    enum Kind { Int, Real, Dec, Text } k = Int;
    long long i = 0;
    double d = 0;
    dec::Dec x;
    std::string t;
};

void loadNum(sqlite3_value* v, Num& n)
{
    if (decValue(v, n.x)) {
        n.k = Num::Dec;
        return;
    }
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        n.k = Num::Int;
        n.i = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        n.k = Num::Real;
        n.d = sqlite3_value_double(v);
        break;
    case SQLITE_BLOB:
        n.k = Num::Int;
        n.i = binaryNumber(static_cast<const unsigned char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
        break;
    default:
        n.k = Num::Text;
        n.t = text(v);
        break;
    }
}

double asDouble(const Num& n) { return n.k == Num::Int ? static_cast<double>(n.i) : n.k == Num::Real ? n.d : dec::toDouble(n.x); }

// acc = acc op b, as SQL Server does it when a decimal or money takes part:
// text reads as a decimal, a float makes a float, else exact decimals with
// SQL Server's precision and scale. False after setting the error.
bool decStep(sqlite3_context* ctx, char op, Num& a, Num b)
{
    if (op == '+' && a.k == Num::Text && b.k == Num::Text) {
        a.t += b.t;
        return true;
    }
    for (Num* n : {&a, &b}) {
        if (n->k != Num::Text)
            continue;
        if (!dec::parse(n->t, n->x)) {
            sqlite3_result_error(ctx, kVarcharToNumeric, -1);
            return false;
        }
        n->k = Num::Dec;
    }
    if (a.k == Num::Real || b.k == Num::Real) {
        const double x = asDouble(a), y = asDouble(b);
        if ((op == '/' || op == '%') && y == 0) {
            sqlite3_result_error(ctx, kDivideByZero, -1);
            return false;
        }
        a.d = op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : op == '/' ? x / y : std::fmod(x, y);
        a.k = Num::Real;
        return true;
    }
    if (a.k == Num::Int)
        a.x = dec::fromInt(a.i);
    if (b.k == Num::Int)
        b.x = dec::fromInt(b.i);
    dec::Dec r;
    const dec::Fault f = op == '+'   ? dec::add(a.x, b.x, r)
                         : op == '-' ? dec::sub(a.x, b.x, r)
                         : op == '*' ? dec::mul(a.x, b.x, r)
                         : op == '/' ? dec::div(a.x, b.x, r)
                                     : dec::mod(a.x, b.x, r);
    if (f != dec::Fault::None) {
        const bool money = a.x.kind != dec::Kind::Decimal || b.x.kind != dec::Kind::Decimal;
        decFault(ctx, f, money ? "money" : "numeric");
        return false;
    }
    a.k = Num::Dec;
    a.x = r;
    return true;
}

void resultNum(sqlite3_context* ctx, const Num& n)
{
    switch (n.k) {
    case Num::Int: sqlite3_result_int64(ctx, n.i); break;
    case Num::Real: sqlite3_result_double(ctx, n.d); break;
    case Num::Dec: resultDec(ctx, n.x); break;
    case Num::Text: resultText(ctx, n.t); break;
    }
}

// The arithmetic of op over the arguments when one of them is a decimal;
// false (nothing done) when none is.
bool decArith(sqlite3_context* ctx, char op, int argc, sqlite3_value** argv)
{
    if (!anyDec(argc, argv))
        return false;
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return true;
    }
    Num acc;
    loadNum(argv[0], acc);
    for (int k = 1; k < argc; ++k) {
        Num b;
        loadNum(argv[k], b);
        if (!decStep(ctx, op, acc, std::move(b)))
            return true;
    }
    resultNum(ctx, acc);
    return true;
}

// tsql_dec(literal[, p, s]): a decimal literal of the text with the type it
// has written (12.50 is decimal(4,2)); lifted, it comes as a float with its
// precision and scale beside it.
void fnDecLiteral(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    dec::Dec d;
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_TEXT && dec::parse(textView(argv[0]), d)) {
        resultDec(ctx, d);
        return;
    }
    if (argc == 3 && (t == SQLITE_FLOAT || t == SQLITE_INTEGER) &&
        dec::fromDouble(sqlite3_value_double(argv[0]), sqlite3_value_int(argv[1]), sqlite3_value_int(argv[2]), d)) {
        resultDec(ctx, d);
        return;
    }
    sqlite3_result_value(ctx, argv[0]);
}

// tsql_num(x): what SQLite's own operators see of a value: a decimal as the
// nearest double; anything else as it is.
void fnNum(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    dec::Dec d;
    if (decValue(argv[0], d)) {
        sqlite3_result_double(ctx, dec::toDouble(d));
        return;
    }
    sqlite3_result_value(ctx, argv[0]);
    if (isIntTyped(argv[0]))
        sqlite3_result_subtype(ctx, kIntSubtype);
}

// SUM and AVG: exact over decimals and money (SUM of decimal(p,s) is
// decimal(38,s); AVG's scale at least 6), whole numbers as bigint (AVG of
// whole numbers is a whole number), floats as floats.
struct SumAcc {
    int kind; // 0 nothing yet, 1 whole, 2 float, 3 decimal
    long long i;
    double d;
    dec::Dec x;
    long long n;
};

// The accumulator in SQLite's memory, which is aligned for 8 bytes only.
SumAcc* sumAcc(sqlite3_context* ctx, int bytes)
{
    auto raw = reinterpret_cast<std::uintptr_t>(sqlite3_aggregate_context(ctx, bytes ? bytes + alignof(SumAcc) : 0));
    return raw ? reinterpret_cast<SumAcc*>((raw + alignof(SumAcc) - 1) & ~(std::uintptr_t{alignof(SumAcc)} - 1)) : nullptr;
}

void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* a = sumAcc(ctx, sizeof(SumAcc));
    if (!a)
        return;
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_NULL)
        return;
    Num v;
    loadNum(argv[0], v);
    if (v.k == Num::Text || (t == SQLITE_BLOB && v.k != Num::Dec)) {
        const std::string m = std::string("Operand data type ") + (t == SQLITE_BLOB ? "varbinary" : "nvarchar") +
                              " is invalid for sum operator.";
        sqlite3_result_error(ctx, m.c_str(), -1);
        return;
    }
    ++a->n;
    const int kind = v.k == Num::Int ? 1 : v.k == Num::Real ? 2 : 3;
    if (a->kind == 0) {
        a->kind = kind;
        a->i = v.i;
        a->d = v.d;
        if (kind == 3) {
            a->x = v.x;
            if (a->x.kind == dec::Kind::Decimal)
                a->x.p = dec::kMaxPrecision;
            else
                a->x.p = 19, a->x.kind = dec::Kind::Money;
        }
        return;
    }
    if (a->kind == 2 || kind == 2) {
        const double prev = a->kind == 1 ? static_cast<double>(a->i) : a->kind == 2 ? a->d : dec::toDouble(a->x);
        a->d = prev + asDouble(v);
        a->kind = 2;
        return;
    }
    if (a->kind == 1 && kind == 1) {
        if (__builtin_add_overflow(a->i, v.i, &a->i))
            sqlite3_result_error(ctx, kArithOverflow, -1);
        return;
    }
    if (a->kind == 1) {
        a->x = dec::fromInt(a->i);
        a->x.p = dec::kMaxPrecision;
        a->kind = 3;
    }
    dec::Dec r;
    const dec::Dec b = kind == 1 ? dec::fromInt(v.i) : v.x;
    const dec::Fault f = dec::add(a->x, b, r);
    if (f != dec::Fault::None) {
        decFault(ctx, f, a->x.kind == dec::Kind::Decimal ? "numeric" : "money");
        return;
    }
    r.p = a->x.kind == dec::Kind::Decimal ? dec::kMaxPrecision : 19;
    a->x = r;
}

// A value leaving the window of SUM(...) OVER or AVG(...) OVER.
void sumInverse(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* a = sumAcc(ctx, sizeof(SumAcc));
    if (!a || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    Num v;
    loadNum(argv[0], v);
    --a->n;
    if (a->kind == 1 && v.k == Num::Int) {
        a->i -= v.i;
    } else if (a->kind == 2) {
        a->d -= asDouble(v);
    } else if (a->kind == 3) {
        dec::Dec r;
        const int p = a->x.p;
        if (dec::sub(a->x, v.k == Num::Int ? dec::fromInt(v.i) : v.x, r) == dec::Fault::None) {
            r.p = p;
            a->x = r;
        }
    }
}

void sumFinal(sqlite3_context* ctx)
{
    auto* a = sumAcc(ctx, 0);
    if (!a || a->kind == 0)
        sqlite3_result_null(ctx);
    else if (a->kind == 1)
        sqlite3_result_int64(ctx, a->i);
    else if (a->kind == 2)
        sqlite3_result_double(ctx, a->d);
    else
        resultDec(ctx, a->x);
}

void avgFinal(sqlite3_context* ctx)
{
    auto* a = sumAcc(ctx, 0);
    if (!a || a->kind == 0 || a->n == 0) {
        sqlite3_result_null(ctx);
    } else if (a->kind == 1) {
        sqlite3_result_int64(ctx, a->i / a->n);
    } else if (a->kind == 2) {
        sqlite3_result_double(ctx, a->d / static_cast<double>(a->n));
    } else {
        dec::Dec r;
        const bool money = a->x.kind != dec::Kind::Decimal;
        const int s = money ? 4 : std::max(a->x.s, 6);
        if (!dec::rescale(a->x, dec::kMaxPrecision, s, r)) {
            decFault(ctx, dec::Fault::Overflow, "numeric");
            return;
        }
        r.v /= a->n;
        if (money) {
            r.p = 19;
            r.kind = a->x.kind;
        }
        resultDec(ctx, r);
    }
}

// a + b + c ...: folded from the left, each step as T-SQL's + does it
// (text joins text, anything else adds as numbers).
void fnAdd(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (decArith(ctx, '+', argc, argv))
        return;
    if (argc < 1 || anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    struct Acc {
        bool isText = false, isInt = false, isBlob = false;
        std::string t;
        long long i = 0;
        double d = 0;
    } acc;
    auto load = [](sqlite3_value* v, Acc& a) {
        int ty = sqlite3_value_type(v);
        a.isText = ty == SQLITE_TEXT || ty == SQLITE_BLOB;
        a.isBlob = ty == SQLITE_BLOB;
        a.isInt = ty == SQLITE_INTEGER;
        if (a.isText)
            a.t = text(v);
        else if (a.isInt)
            a.i = sqlite3_value_int64(v);
        else
            a.d = sqlite3_value_double(v);
    };
    load(argv[0], acc);
    bool accInt = false; // the sum so far is an int
    for (int k = 1; k < argc; ++k) {
        Acc b;
        load(argv[k], b);
        if (acc.isText && b.isText) {
            acc.t += b.t;
            acc.isBlob = acc.isBlob && b.isBlob; // binary + binary stays binary
            accInt = false;
            continue;
        }
        if (acc.isBlob) { // binary + number adds the binary's value
            acc.i = binaryNumber(reinterpret_cast<const unsigned char*>(acc.t.data()), static_cast<int>(acc.t.size()));
            acc.isText = acc.isBlob = false;
            acc.isInt = true;
        }
        if (b.isBlob) {
            numeric(argv[k], b.isInt, b.i, b.d);
            b.isText = b.isBlob = false;
        }
        bool ia = acc.isInt, ib = b.isInt;
        long long la = acc.i, lb = b.i;
        double da = acc.d, db_ = b.d;
        if (acc.isText && !numericText(acc.t, ia, la, da)) {
            conversionErrorText(ctx, acc.t, b.isInt ? "int" : "float");
            return;
        }
        if (b.isText && !numericText(b.t, ib, lb, db_)) {
            conversionErrorText(ctx, b.t, ia ? "int" : "float");
            return;
        }
        acc.isText = false;
        if (ia && ib) {
            accInt = (k == 1 ? isIntTyped(argv[0]) : accInt) && isIntTyped(argv[k]);
            if (__builtin_add_overflow(la, lb, &acc.i)) {
                sqlite3_result_error(ctx, kArithOverflow, -1);
                return;
            }
            if (accInt && !inIntRange(acc.i)) {
                sqlite3_result_error(ctx, kIntOverflow, -1);
                return;
            }
            acc.isInt = true;
        } else {
            acc.d = (ia ? static_cast<double>(la) : da) + (ib ? static_cast<double>(lb) : db_);
            acc.isInt = accInt = false;
        }
    }
    if (acc.isBlob)
        sqlite3_result_blob(ctx, acc.t.data(), static_cast<int>(acc.t.size()), SQLITE_TRANSIENT);
    else if (acc.isText)
        resultText(ctx, acc.t);
    else if (acc.isInt) {
        sqlite3_result_int64(ctx, acc.i);
        if (accInt || (argc == 1 && isIntTyped(argv[0])))
            sqlite3_result_subtype(ctx, kIntSubtype);
    } else {
        sqlite3_result_double(ctx, acc.d);
    }
}

// a * b and a - b: whole numbers as bigint, overflowing as SQL Server does
// (SQLite would hand back a float), as + does; anything else as floats.
template <class IntOp, class RealOp>
void checkedArith(sqlite3_context* ctx, int argc, sqlite3_value** argv, IntOp intOp, RealOp realOp)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    bool ia, ib;
    long long la = 0, lb = 0;
    double da = 0, db_ = 0;
    if (!numeric(argv[0], ia, la, da)) {
        conversionError(ctx, argv[0], sqlite3_value_type(argv[1]) == SQLITE_INTEGER ? "int" : "float");
        return;
    }
    if (!numeric(argv[1], ib, lb, db_)) {
        conversionError(ctx, argv[1], ia ? "int" : "float");
        return;
    }
    if (ia && ib) {
        long long r = 0;
        const bool asInt = intArithmetic(argv[0], argv[1]);
        if (intOp(la, lb, &r))
            sqlite3_result_error(ctx, kArithOverflow, -1);
        else if (asInt && !inIntRange(r))
            sqlite3_result_error(ctx, kIntOverflow, -1);
        else {
            sqlite3_result_int64(ctx, r);
            if (asInt)
                sqlite3_result_subtype(ctx, kIntSubtype);
        }
        return;
    }
    sqlite3_result_double(ctx, realOp(ia ? static_cast<double>(la) : da, ib ? static_cast<double>(lb) : db_));
}

// -x (as 0 - x) or ABS(x), of the type x has: the least bigint (or int) has
// no positive and overflows.
void negateOrAbs(sqlite3_context* ctx, sqlite3_value* v, bool abs)
{
    if (dec::Dec d; decValue(v, d)) {
        resultDec(ctx, !abs || d.v < 0 ? dec::neg(d) : d);
        return;
    }
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    bool isInt = false;
    long long i = 0;
    double d = 0;
    if (!numeric(v, isInt, i, d)) {
        conversionError(ctx, v, "float");
        return;
    }
    if (!isInt) {
        sqlite3_result_double(ctx, abs ? std::fabs(d) : -d);
        return;
    }
    const bool asInt = isIntTyped(v);
    if (i == std::numeric_limits<long long>::min() || (asInt && i == -2147483648LL)) {
        sqlite3_result_error(ctx, asInt ? kIntOverflow : kArithOverflow, -1);
        return;
    }
    sqlite3_result_int64(ctx, !abs || i < 0 ? -i : i);
    if (asInt)
        sqlite3_result_subtype(ctx, kIntSubtype);
}

void fnNeg(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    negateOrAbs(ctx, argv[0], false);
}

void fnAbs(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    negateOrAbs(ctx, argv[0], true);
}

void fnMul(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (decArith(ctx, '*', argc, argv))
        return;
    checkedArith(
        ctx, argc, argv, [](long long a, long long b, long long* r) { return __builtin_mul_overflow(a, b, r); },
        [](double a, double b) { return a * b; });
}

void fnSub(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (decArith(ctx, '-', argc, argv))
        return;
    checkedArith(
        ctx, argc, argv, [](long long a, long long b, long long* r) { return __builtin_sub_overflow(a, b, r); },
        [](double a, double b) { return a - b; });
}

// The operands of / and %: false when the result is already set (NULL for a
// NULL operand, or the conversion or divide-by-zero error).
bool divisionOperands(sqlite3_context* ctx, int argc, sqlite3_value** argv, const char* type, bool& ia, long long& la,
                      double& da, bool& ib, long long& lb, double& db_)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return false;
    }
    if (!numeric(argv[0], ia, la, da)) {
        conversionError(ctx, argv[0], type);
        return false;
    }
    if (!numeric(argv[1], ib, lb, db_)) {
        conversionError(ctx, argv[1], type);
        return false;
    }
    if ((ib && lb == 0) || (!ib && db_ == 0.0)) {
        sqlite3_result_error(ctx, kDivideByZero, -1);
        return false;
    }
    return true;
}

void fnDiv(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (decArith(ctx, '/', argc, argv))
        return;
    bool ia = false, ib = false;
    long long la = 0, lb = 0;
    double da = 0, db_ = 0;
    if (!divisionOperands(ctx, argc, argv, "float", ia, la, da, ib, lb, db_))
        return;
    if (ia && ib && la == std::numeric_limits<long long>::min() && lb == -1)
        sqlite3_result_error(ctx, kArithOverflow, -1);
    else if (ia && ib)
        sqlite3_result_int64(ctx, la / lb);
    else
        sqlite3_result_double(ctx, (ia ? static_cast<double>(la) : da) / (ib ? static_cast<double>(lb) : db_));
}

void fnMod(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (decArith(ctx, '%', argc, argv))
        return;
    bool ia = false, ib = false;
    long long la = 0, lb = 0;
    double da = 0, db_ = 0;
    if (!divisionOperands(ctx, argc, argv, "int", ia, la, da, ib, lb, db_))
        return;
    if (ia && ib)
        sqlite3_result_int64(ctx, lb == -1 ? 0 : la % lb); // the sign of the dividend, as in T-SQL
    else
        sqlite3_result_double(ctx, std::fmod(ia ? static_cast<double>(la) : da, ib ? static_cast<double>(lb) : db_));
}

// The row count of TOP: SQL Server refuses a negative one (SQLite would read
// it as "no limit").
void fnTop(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    bool isInt;
    long long i = 0;
    double d = 0;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || !numeric(argv[0], isInt, i, d) || (isInt ? i < 0 : !(d >= 0))) {
        sqlite3_result_error(ctx, "A TOP or FETCH clause contains an invalid value.", -1);
        return;
    }
    sqlite3_result_int64(ctx, isInt ? i : (d > 9.2e18 ? std::numeric_limits<long long>::max() : static_cast<long long>(d)));
}

void fnNow(sqlite3_context* ctx, int, sqlite3_value**)
{
    auto* clock = static_cast<const std::string*>(sqlite3_user_data(ctx));
    resultText(ctx, engineNow(clock ? *clock : std::string()));
    sqlite3_result_subtype(ctx, kDateTimeSubtype);
}

void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = text(argv[0]);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    sqlite3_result_int64(ctx, static_cast<long long>(utf8Count(s)));
}

// The bytes SQL Server keeps of a value of a declared type: varchar one a
// character (its code page), nvarchar two a UTF-16 unit, char(n) and
// nchar(n) their whole width; numbers and dates their fixed size. -1: a
// type whose size is not known here.
long long bytesOf(sqlite3_value* v, const std::string& base, int length, int precision)
{
    if (base == "varchar" || base == "char" || base == "text") {
        if (base == "char" && length > 0)
            return length;
        return static_cast<long long>(utf8Count(text(v)));
    }
    if (base == "nvarchar" || base == "nchar" || base == "ntext" || base == "sysname") {
        if (base == "nchar" && length > 0)
            return 2LL * length;
        long long units = 0;
        for (unsigned char c : textView(v))
            units += (c & 0xC0) != 0x80 ? ((c >= 0xF0) ? 2 : 1) : 0;
        return 2 * units;
    }
    if (base == "binary" || base == "varbinary" || base == "image")
        return base == "binary" && length > 0 ? length : sqlite3_value_bytes(v);
    static const std::unordered_map<std::string, int> fixed = {
        {"int", 4}, {"integer", 4}, {"bigint", 8}, {"smallint", 2}, {"tinyint", 1}, {"bit", 1},
        {"float", 8}, {"real", 4}, {"money", 8}, {"smallmoney", 4}, {"datetime", 8}, {"smalldatetime", 4},
        {"date", 3}, {"uniqueidentifier", 16},
    };
    if (auto it = fixed.find(base); it != fixed.end())
        return it->second;
    if (base == "decimal" || base == "numeric")
        return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
    return -1;
}

// DATALENGTH(x) of a value whose type is given: tsql_datalength(x, 'type')
// for a literal or a conversion, tsql_datalength(x, 'tables', 'column') for a
// column. Of any other expression the type is not known here: only binary
// is counted, anything else refused rather than guessed.
void fnDataLength(sqlite3_context* ctx, int argc, sqlite3_value** argv);

// The lower-case letter of a code point, for the letters of the scripts
// the suite's data is written in (Latin with its Western and Central
// European letters, Greek, Cyrillic); accents count, as in the server's
// default collation. Every mapping keeps the length of the UTF-8 form.
unsigned foldCase(unsigned cp)
{
    if (cp < 0x80)
        return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
        return cp + 32;
    if (cp >= 0x100 && cp <= 0x17E) {
        if (cp == 0x130 || cp == 0x131 || cp == 0x138 || cp == 0x149)
            return cp;
        if (cp == 0x178)
            return 0xFF;
        if ((cp >= 0x139 && cp <= 0x148) || cp >= 0x179)
            return cp % 2 ? cp + 1 : cp;
        return cp % 2 ? cp : cp + 1;
    }
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2)
        return cp + 32;
    if (cp >= 0x410 && cp <= 0x42F)
        return cp + 32;
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 80;
    return cp;
}

// One code point of UTF-8 at i (advancing i), as it is written.
unsigned decodeChar(std::string_view s, std::size_t& i)
{
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0xC0 || c >= 0xF8) // ASCII, or a byte that begins no character: itself
        return c;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    unsigned cp = c & (0x3F >> more);
    for (; more > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; --more)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

// Text with its letters folded (foldCase), byte for byte as long as it was:
// an offset found in the folded text is one in the text itself.
std::string foldText(std::string_view s)
{
    std::string out(s);
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const unsigned cp = decodeChar(s, i);
        const unsigned f = foldCase(cp);
        if (f == cp)
            continue;
        if (f < 0x80) {
            out[at] = static_cast<char>(f);
        } else if (i - at == 2) {
            out[at] = static_cast<char>(0xC0 | (f >> 6));
            out[at + 1] = static_cast<char>(0x80 | (f & 0x3F));
        }
    }
    return out;
}

void fnCharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string needle = foldText(text(argv[0])), hay = foldText(text(argv[1]));
    long long start = argc > 2 ? std::max<long long>(1, sqlite3_value_int64(argv[2])) : 1;
    std::size_t from = utf8Offset(hay, static_cast<std::size_t>(start - 1));
    if (needle.empty()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    std::size_t p = hay.find(needle, from);
    sqlite3_result_int64(ctx, p == std::string::npos ? 0 : static_cast<long long>(utf8Count(hay.substr(0, p)) + 1));
}

// REPLACE finds its pattern as the default collation compares: without
// regard to case (as CHARINDEX does).
void fnReplace(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string hay = text(argv[0]), needle = text(argv[1]), with = text(argv[2]);
    if (needle.empty()) {
        resultText(ctx, hay);
        return;
    }
    const std::string low = foldText(hay), lowNeedle = foldText(needle);
    std::string out;
    std::size_t from = 0;
    for (std::size_t p; (p = low.find(lowNeedle, from)) != std::string::npos; from = p + needle.size())
        out.append(hay, from, p - from).append(with);
    out.append(hay, from, std::string::npos);
    resultText(ctx, out);
}

void fnLeft(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    long long n = sqlite3_value_int64(argv[1]);
    if (n < 0) {
        sqlite3_result_error(ctx, "Invalid length parameter passed to the left function.", -1);
        return;
    }
    std::string s = text(argv[0]);
    resultText(ctx, s.substr(0, utf8Offset(s, static_cast<std::size_t>(n))));
}

void fnRight(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    long long n = sqlite3_value_int64(argv[1]);
    if (n < 0) {
        sqlite3_result_error(ctx, "Invalid length parameter passed to the right function.", -1);
        return;
    }
    std::string s = text(argv[0]);
    std::size_t count = utf8Count(s);
    std::size_t skip = count > static_cast<std::size_t>(n) ? count - static_cast<std::size_t>(n) : 0;
    resultText(ctx, s.substr(utf8Offset(s, skip)));
}

void fnIsNumeric(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    bool isInt;
    long long i;
    double d;
    std::string s = text(argv[0]);
    bool blank = s.find_first_not_of(" \t") == std::string::npos;
    sqlite3_result_int(ctx, !blank && numeric(argv[0], isInt, i, d) ? 1 : 0);
}

void fnReplicate(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = text(argv[0]), out;
    long long n = sqlite3_value_int64(argv[1]);
    if (n < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    for (long long i = 0; i < n && out.size() < 8000 && !s.empty(); ++i)
        out += s;
    resultText(ctx, out);
}

void fnSpace(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    long long n = sqlite3_value_int64(argv[0]);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || n < 0)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, std::string(static_cast<std::size_t>(std::min<long long>(n, 8000)), ' '));
}

void fnStr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    long long len = argc > 1 ? sqlite3_value_int64(argv[1]) : 10;
    if (len <= 0) {
        sqlite3_result_null(ctx);
        return;
    }
    len = std::min(len, 8000LL); // the longest text the function answers
    int dec = argc > 2 ? std::min(16, std::max(0, sqlite3_value_int(argv[2]))) : 0;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*f", dec, sqlite3_value_double(argv[0]));
    std::string s = buf;
    if (static_cast<long long>(s.size()) > len)
        s = std::string(static_cast<std::size_t>(len), '*');
    else
        s = std::string(static_cast<std::size_t>(len) - s.size(), ' ') + s;
    resultText(ctx, s);
}

double roundHalfAway(double x, int n)
{
    double f = std::pow(10.0, n);
    double v = x * f;
    // Nudge values like 2.675 that are stored just below the half.
    double r = std::round(v + (v >= 0 ? 1e-9 : -1e-9));
    return r / f;
}

void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (dec::Dec x; decValue(argv[0], x)) {
        dec::Dec r;
        const int places = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
        if (!dec::roundAt(x, places, argc > 2 && sqlite3_value_int(argv[2]) != 0, r))
            decFault(ctx, dec::Fault::Overflow, dec::typeName(x));
        else
            resultDec(ctx, r);
        return;
    }
    bool isInt;
    long long i = 0;
    double d = 0;
    if (!numeric(argv[0], isInt, i, d)) {
        conversionError(ctx, argv[0], "float");
        return;
    }
    int n = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    bool truncate = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    if (isInt && n >= 0) {
        sqlite3_result_int64(ctx, i);
        return;
    }
    double x = isInt ? static_cast<double>(i) : d;
    double f = std::pow(10.0, n);
    double r = truncate ? std::trunc(x * f) / f : roundHalfAway(x, n);
    if (isInt)
        sqlite3_result_int64(ctx, static_cast<long long>(r));
    else
        sqlite3_result_double(ctx, r);
}

void fnObjectId(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string name = text(argv[0]);
    // tempdb..#X, tempdb.dbo.#X, dbo.X, [dbo].[X]: the last part names it.
    std::string last;
    {
        std::string cur;
        bool inBracket = false;
        for (char c : name) {
            if (c == '[' && !inBracket) {
                inBracket = true;
                continue;
            }
            if (c == ']' && inBracket) {
                inBracket = false;
                continue;
            }
            if (c == '.' && !inBracket) {
                if (!cur.empty())
                    last = cur;
                cur.clear();
                continue;
            }
            cur += c;
        }
        if (!cur.empty())
            last = cur;
    }
    bool temp = !last.empty() && last[0] == '#';
    sqlite3* db = sqlite3_context_db_handle(ctx);
    const char* sql = temp ? "SELECT rowid FROM sqlite_temp_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE"
                           : "SELECT rowid FROM sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
        return;
    }
    sqlite3_bind_text(st, 1, last.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW)
        sqlite3_result_int64(ctx, sqlite3_column_int64(st, 0) + (temp ? 1000000 : 0));
    else
        sqlite3_result_null(ctx);
    sqlite3_finalize(st);
}

void fnFullText(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_int(ctx, 0); // no full-text search in the embedded engine
}

bool datePartValue(sqlite3_context* ctx, sqlite3_value* v, const std::string& part, long long& r)
{
    DateTime t;
    if (!dateArg(ctx, v, t))
        return false;
    if (part == "year") r = t.y;
    else if (part == "quarter") r = (t.mo - 1) / 3 + 1;
    else if (part == "month") r = t.mo;
    else if (part == "day") r = t.d;
    else if (part == "dayofyear") r = daysFromCivil(t.y, static_cast<unsigned>(t.mo), static_cast<unsigned>(t.d)) - daysFromCivil(t.y, 1, 1) + 1;
    else if (part == "weekday") r = (daysFromCivil(t.y, static_cast<unsigned>(t.mo), static_cast<unsigned>(t.d)) + 4) % 7 + 1; // Sunday = 1
    else if (part == "week") {
        long long jan1 = daysFromCivil(t.y, 1, 1);
        long long jan1wd = (jan1 + 4) % 7; // 0 = Sunday
        r = (daysFromCivil(t.y, static_cast<unsigned>(t.mo), static_cast<unsigned>(t.d)) - jan1 + jan1wd) / 7 + 1;
    } else if (part == "hour") r = t.h;
    else if (part == "minute") r = t.mi;
    else if (part == "second") r = t.s;
    else if (part == "millisecond") r = t.ms;
    else {
        std::string m = "'" + part + "' is not a recognized datepart option.";
        sqlite3_result_error(ctx, m.c_str(), -1);
        return false;
    }
    return true;
}

void fnDatePartOf(sqlite3_context* ctx, sqlite3_value* v, const std::string& part)
{
    if (long long r = 0; datePartValue(ctx, v, part, r))
        sqlite3_result_int64(ctx, r);
}

// ISDATE(x): 1 when the text reads as a datetime (not '', not a number).
void fnIsDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    DateTime t;
    const unsigned sub = sqlite3_value_subtype(argv[0]);
    const bool text = sqlite3_value_type(argv[0]) == SQLITE_TEXT;
    sqlite3_result_int(ctx, text && (sub == kDateTimeSubtype || sub == kDateSubtype || parseDate(std::string(textView(argv[0])), t)));
}

// DATENAME(part, d): the month's and the weekday's names; any other part as
// the text of its number.
void fnDateName(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string part = normPart(text(argv[0]));
    if (part == "month" || part == "weekday") {
        DateTime t;
        if (!dateArg(ctx, argv[1], t))
            return;
        const long long days = daysFromCivil(t.y, static_cast<unsigned>(t.mo), static_cast<unsigned>(t.d));
        resultText(ctx, part == "month" ? kMonthLong[t.mo - 1] : kWeekdays[(days + 4) % 7]);
        return;
    }
    if (long long r = 0; datePartValue(ctx, argv[1], part, r))
        resultText(ctx, std::to_string(r));
}

void fnDatePart(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    fnDatePartOf(ctx, argv[1], normPart(text(argv[0])));
}

void fnYear(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) sqlite3_result_null(ctx); else fnDatePartOf(ctx, argv[0], "year");
}
void fnMonth(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) sqlite3_result_null(ctx); else fnDatePartOf(ctx, argv[0], "month");
}
void fnDay(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) sqlite3_result_null(ctx); else fnDatePartOf(ctx, argv[0], "day");
}

void fnDateAdd(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string part = normPart(text(argv[0]));
    long long n = sqlite3_value_int64(argv[1]);
    DateTime t;
    if (!dateArg(ctx, argv[2], t))
        return;
    if (part == "year" || part == "quarter" || part == "month") {
        long long months = 0, total = 0;
        if (__builtin_mul_overflow(n, part == "year" ? 12 : part == "quarter" ? 3 : 1, &months) ||
            __builtin_add_overflow(t.y * 12LL + (t.mo - 1), months, &total) || total < 12 || total >= 10000 * 12LL) {
            sqlite3_result_error(ctx, "Adding a value to a 'datetime' column caused an overflow.", -1);
            return;
        }
        t.y = static_cast<int>(total / 12);
        t.mo = static_cast<int>(total % 12) + 1;
        t.d = std::min(t.d, daysInMonth(t.y, t.mo));
    } else {
        long long unit = part == "day" || part == "dayofyear" || part == "weekday" ? 86400000LL
                         : part == "week"                                           ? 7 * 86400000LL
                         : part == "hour"                                           ? 3600000LL
                         : part == "minute"                                         ? 60000LL
                         : part == "second"                                         ? 1000LL
                         : part == "millisecond"                                    ? 1LL
                                                                                    : 0;
        if (!unit) {
            std::string m = "'" + part + "' is not a recognized dateadd option.";
            sqlite3_result_error(ctx, m.c_str(), -1);
            return;
        }
        long long delta = 0, at = 0;
        // Far outside the years a date can hold: SQL Server's overflow error.
        if (__builtin_mul_overflow(n, unit, &delta) || __builtin_add_overflow(toMillis(t), delta, &at) ||
            at < -62135596800000LL || at > 253402300799999LL) {
            sqlite3_result_error(ctx, "Adding a value to a 'datetime' column caused an overflow.", -1);
            return;
        }
        t = fromMillis(at);
    }
    resultText(ctx, formatDateTime(t));
    sqlite3_result_subtype(ctx, kDateTimeSubtype);
}

void fnDateDiff(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string part = normPart(text(argv[0]));
    DateTime a, b;
    if (!dateArg(ctx, argv[1], a) || !dateArg(ctx, argv[2], b))
        return;
    long long r;
    // DATEDIFF counts boundaries crossed, not elapsed units.
    if (part == "year") r = b.y - a.y;
    else if (part == "quarter") r = (b.y * 4 + (b.mo - 1) / 3) - (a.y * 4 + (a.mo - 1) / 3);
    else if (part == "month") r = (b.y * 12 + b.mo) - (a.y * 12 + a.mo);
    else {
        long long da = daysFromCivil(a.y, static_cast<unsigned>(a.mo), static_cast<unsigned>(a.d));
        long long dbv = daysFromCivil(b.y, static_cast<unsigned>(b.mo), static_cast<unsigned>(b.d));
        if (part == "day" || part == "dayofyear" || part == "weekday") r = dbv - da;
        else if (part == "week") r = (dbv + 4) / 7 - (da + 4) / 7;
        else if (part == "hour") r = (dbv * 24 + b.h) - (da * 24 + a.h);
        else if (part == "minute") r = ((dbv * 24 + b.h) * 60 + b.mi) - ((da * 24 + a.h) * 60 + a.mi);
        else if (part == "second") r = (toMillis(b) / 1000) - (toMillis(a) / 1000);
        else if (part == "millisecond") r = toMillis(b) - toMillis(a);
        else {
            std::string m = "'" + part + "' is not a recognized datediff option.";
            sqlite3_result_error(ctx, m.c_str(), -1);
            return;
        }
    }
    sqlite3_result_int64(ctx, r);
}

std::string baseTypeOf(const std::string& type)
{
    std::string t = lower(type);
    auto p = t.find('(');
    return p == std::string::npos ? t : t.substr(0, p);
}

// The precision and scale of a decimal type ("decimal(10,2)", "numeric",
// "money"); scale -1 for a type kept as it comes (float, real).
struct DecimalSpec {
    int precision = 0, scale = -1;
    bool money = false, small = false;
};

DecimalSpec decimalSpec(const std::string& type)
{
    const std::string base = baseTypeOf(type);
    DecimalSpec s;
    if (base == "money" || base == "smallmoney") {
        s.money = true;
        s.small = base == "smallmoney";
        s.precision = s.small ? 10 : 19;
        s.scale = 4;
    } else if (base == "decimal" || base == "numeric" || base == "dec") {
        s.precision = 18;
        s.scale = 0;
        if (auto p = type.find('('); p != std::string::npos) {
            s.precision = std::atoi(type.c_str() + p + 1);
            auto comma = type.find(',', p);
            s.scale = comma == std::string::npos ? 0 : std::atoi(type.c_str() + comma + 1);
        }
        s.precision = std::clamp(s.precision, 1, 38);
        s.scale = std::clamp(s.scale, 0, s.precision);
    }
    return s;
}

// A number as a decimal type stores it: rounded half away from zero at the
// scale on its shortest decimal form (1.005 is 1.01, as written, not the
// binary 1.00499...), with no more whole digits than precision - scale
// (money: its range). False on overflow.
bool decimalAtScale(bool isInt, long long i, double d, const DecimalSpec& spec, bool& outInt, long long& oi, double& od)
{
    if (isInt) {
        unsigned long long u = i < 0 ? 0ULL - static_cast<unsigned long long>(i) : static_cast<unsigned long long>(i);
        int digits = 0;
        for (; u; u /= 10)
            ++digits;
        if (spec.money) {
            const long long limit = spec.small ? 214748LL : 922337203685477LL;
            if (i > limit || i < -limit)
                return false;
        } else if (digits > spec.precision - spec.scale) {
            return false;
        }
        outInt = true;
        oi = i;
        return true;
    }
    if (!std::isfinite(d))
        return false;
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (r.ec != std::errc())
        return false;
    std::string s(buf, r.ptr);
    const bool neg = !s.empty() && s[0] == '-';
    if (neg)
        s.erase(0, 1);
    std::string whole = s, frac;
    if (auto dot = s.find('.'); dot != std::string::npos) {
        whole = s.substr(0, dot);
        frac = s.substr(dot + 1);
    }
    const std::size_t scale = static_cast<std::size_t>(spec.scale);
    bool up = frac.size() > scale && frac[scale] >= '5';
    if (frac.size() > scale)
        frac.resize(scale);
    std::string digits = whole + frac;
    for (std::size_t k = digits.size(); up && k-- > 0;) {
        if (digits[k] == '9') {
            digits[k] = '0';
        } else {
            ++digits[k];
            up = false;
        }
    }
    if (up)
        digits.insert(digits.begin(), '1');
    whole = digits.substr(0, digits.size() - frac.size());
    frac = digits.substr(digits.size() - frac.size());
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    std::string text = (neg ? "-" : "") + (whole.empty() ? std::string("0") : whole) + (frac.empty() ? "" : "." + frac);
    od = std::strtod(text.c_str(), nullptr);
    if (od == 0)
        od = 0; // no negative zero
    if (spec.money) {
        const double limit = spec.small ? 214748.3648 : 922337203685477.5808;
        if (od >= limit || od < -limit)
            return false;
    } else if (static_cast<int>(whole.size()) > spec.precision - spec.scale) {
        return false;
    }
    outInt = false;
    if (frac.empty() && whole.size() <= 18) {
        outInt = true;
        oi = std::strtoll(text.c_str(), nullptr, 10);
    }
    return true;
}

// SQL Server's words for a number too big for a decimal type.
std::string decimalOverflow(bool fromInt, const DecimalSpec& spec)
{
    return std::string("Arithmetic overflow error converting ") + (fromInt ? "int" : "numeric") + " to data type " +
           (spec.money ? (spec.small ? "smallmoney" : "money") : "numeric") + ".";
}

int typeLength(const std::string& type)
{
    auto p = type.find('(');
    if (p == std::string::npos)
        return -1;
    std::string inner = lower(type.substr(p + 1));
    if (inner.rfind("max", 0) == 0)
        return -1;
    return std::atoi(inner.c_str());
}

// CONVERT(type, value[, style]) and CAST(value AS type).
void convert(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool tryOnly)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string type = text(argv[0]);
    std::string base = baseTypeOf(type);
    int style = argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL ? sqlite3_value_int(argv[2]) : -1;
    auto fail = [&](const char* to) {
        if (tryOnly)
            sqlite3_result_null(ctx);
        else
            conversionError(ctx, argv[1], to);
    };
    if (base == "int" || base == "bigint" || base == "smallint" || base == "tinyint" || base == "bit") {
        bool isInt;
        long long i = 0;
        double d = 0;
        int vt = sqlite3_value_type(argv[1]);
        if (!numeric(argv[1], isInt, i, d) || (vt == SQLITE_TEXT && !isInt)) {
            fail(base.c_str());
            return;
        }
        // Past the type's range: SQL Server's overflow error (bit takes any number).
        double lo = base == "int" ? -2147483648.0 : base == "smallint" ? -32768.0 : base == "tinyint" ? 0.0
                                                                                           : -9223372036854775808.0;
        double hi = base == "int" ? 2147483647.0 : base == "smallint" ? 32767.0 : base == "tinyint" ? 255.0
                                                                                          : 9223372036854775807.0;
        // A fraction goes toward zero; bigint's ends are no whole doubles apart.
        bool inRange = base == "bit" || (isInt ? (static_cast<double>(i) >= lo && static_cast<double>(i) <= hi)
                                         : base == "bigint" ? (d >= lo && d < -lo)
                                                            : (d > lo - 1 && d < hi + 1));
        if (!inRange) {
            if (tryOnly) {
                sqlite3_result_null(ctx);
            } else {
                std::string m = "Arithmetic overflow error converting expression to data type " + base + ".";
                sqlite3_result_error(ctx, m.c_str(), -1);
            }
            return;
        }
        long long r = isInt ? i : (base == "bit" ? (d != 0) : static_cast<long long>(d));
        if (base == "bit")
            r = r != 0;
        sqlite3_result_int64(ctx, r);
        if (base == "int")
            sqlite3_result_subtype(ctx, kIntSubtype);
        return;
    }
    dec::Dec fromDec;
    const bool isDec = decValue(argv[1], fromDec);
    if (const DecimalSpec spec = decimalSpec(type); spec.scale >= 0) {
        // Exact: text as written, a float at its shortest form, a decimal rounded.
        const int vt = sqlite3_value_type(argv[1]);
        dec::Dec in;
        bool read = true, fromInt = false;
        if (isDec) {
            in = fromDec;
        } else if (vt == SQLITE_INTEGER) {
            in = dec::fromInt(sqlite3_value_int64(argv[1]));
            fromInt = true;
        } else if (vt == SQLITE_FLOAT) {
            read = dec::fromDouble(sqlite3_value_double(argv[1]), spec.precision, spec.scale, in);
            if (!read && std::isfinite(sqlite3_value_double(argv[1]))) {
                if (tryOnly)
                    sqlite3_result_null(ctx);
                else
                    sqlite3_result_error(ctx, decimalOverflow(false, spec).c_str(), -1);
                return;
            }
        } else if (vt == SQLITE_BLOB) {
            in = dec::fromInt(binaryNumber(static_cast<const unsigned char*>(sqlite3_value_blob(argv[1])),
                                           sqlite3_value_bytes(argv[1])));
            fromInt = true;
        } else {
            const std::string_view t = trimSpace(textView(argv[1]));
            if (t.empty() && spec.money)
                in = dec::fromInt(0);
            else
                read = dec::parse(t, in);
        }
        dec::Dec out;
        if (!read) {
            if (tryOnly)
                sqlite3_result_null(ctx);
            else
                sqlite3_result_error(ctx, kConvertNumeric, -1);
        } else if (!dec::rescale(in, spec.precision, spec.scale, out)) {
            if (tryOnly)
                sqlite3_result_null(ctx);
            else
                sqlite3_result_error(ctx, decimalOverflow(fromInt, spec).c_str(), -1);
        } else {
            out.kind = !spec.money ? dec::Kind::Decimal : spec.small ? dec::Kind::SmallMoney : dec::Kind::Money;
            resultDec(ctx, out);
        }
        return;
    }
    if (base == "float" || base == "real" || base == "money" || base == "smallmoney" || base == "decimal" ||
        base == "numeric") {
        bool isInt;
        long long i = 0;
        double d = 0;
        const DecimalSpec spec = decimalSpec(type);
        const bool blankToDecimal = spec.scale >= 0 && !spec.money && sqlite3_value_type(argv[1]) == SQLITE_TEXT &&
                                    trimSpace(textView(argv[1])).empty();
        if (blankToDecimal || !numeric(argv[1], isInt, i, d)) {
            if (tryOnly)
                sqlite3_result_null(ctx);
            else
                sqlite3_result_error(ctx, "Error converting data type nvarchar to numeric.", -1);
            return;
        }
        bool outInt = false;
        long long oi = 0;
        double od = 0;
        if (spec.scale < 0) {
            sqlite3_result_double(ctx, isInt ? static_cast<double>(i) : d);
        } else if (decimalAtScale(isInt, i, d, spec, outInt, oi, od)) {
            sqlite3_result_double(ctx, outInt ? static_cast<double>(oi) : od);
        } else if (tryOnly) {
            sqlite3_result_null(ctx);
        } else {
            sqlite3_result_error(ctx, decimalOverflow(isInt, spec).c_str(), -1);
        }
        return;
    }
    if (base == "datetime" || base == "date" || base == "smalldatetime" || base == "datetime2") {
        DateTime t;
        const int vt = sqlite3_value_type(argv[1]);
        int failed = 0;
        if (style >= 0 && !dateStyle(style)) {
            const std::string m = std::to_string(style) + " is not a valid style number when converting to " + base + ".";
            sqlite3_result_error(ctx, m.c_str(), -1);
            return;
        }
        if (vt == SQLITE_INTEGER || vt == SQLITE_FLOAT || isDec) {
            // A number counts days from 1900-01-01.
            const double days = isDec ? dec::toDouble(fromDec) : sqlite3_value_double(argv[1]);
            const double ms = std::round(days * 86400000.0);
            if (!(ms > -53690.0 * 86400000.0 && ms < 2958463.0 * 86400000.0))
                failed = 242;
            else
                t = fromMillis(static_cast<long long>(ms) + toMillis(DateTime{}));
        } else {
            failed = readDate(textView(argv[1]), style < 0 ? 0 : style, t);
        }
        if (failed) {
            if (tryOnly)
                sqlite3_result_null(ctx);
            else
                sqlite3_result_error(ctx, failed == 242 ? kDateOutOfRange : kNotADate, -1);
            return;
        }
        if (base == "date") {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.y, t.mo, t.d);
            resultText(ctx, buf);
            sqlite3_result_subtype(ctx, kDateSubtype);
        } else {
            if (base == "datetime") { // to the 1/300 second the type keeps: .000, .003, .007
                const long long ticks = (t.ms * 300LL + 500) / 1000;
                t = fromMillis(toMillis(t) - t.ms + (ticks * 1000 + 150) / 300);
            } else if (base == "smalldatetime") { // to the minute, 29.999 s up
                const long long within = t.s * 1000LL + t.ms;
                t = fromMillis(toMillis(t) - within + (within >= 29999 ? 60000 : 0));
            }
            resultText(ctx, formatDateTime(t));
            sqlite3_result_subtype(ctx, kDateTimeSubtype);
        }
        return;
    }
    // Text types: a date in the style given; a number as it reads.
    std::string s;
    int vt = sqlite3_value_type(argv[1]);
    DateTime t;
    const unsigned sub = sqlite3_value_subtype(argv[1]);
    if (vt == SQLITE_TEXT && (sub == kDateTimeSubtype || sub == kDateSubtype || storedDateShape(textView(argv[1]))) &&
        parseDate(text(argv[1]), t)) {
        if (!formatDateStyle(t, style < 0 ? 0 : style, sub == kDateSubtype, s)) {
            if (tryOnly)
                sqlite3_result_null(ctx);
            else {
                const std::string m = std::to_string(style) + " is not a valid style number when converting from " +
                                      (sub == kDateSubtype ? "date" : "datetime") + " to a character string.";
                sqlite3_result_error(ctx, m.c_str(), -1);
            }
            return;
        }
    } else if (isDec) {
        // money: two decimals rounded (style 1 with separators), four with style 2
        dec::Dec shown = fromDec;
        if (fromDec.kind != dec::Kind::Decimal && style != 2 && style != 126)
            dec::rescale(fromDec, dec::kMaxPrecision, 2, shown);
        s = dec::toString(shown);
        if (fromDec.kind != dec::Kind::Decimal && style == 1)
            s = dec::withSeparators(s);
    } else if (vt == SQLITE_FLOAT) {
        s = formatNumber(sqlite3_value_double(argv[1]));
    } else {
        s = text(argv[1]);
    }
    int len = typeLength(type);
    if (len < 0 && type.find('(') == std::string::npos && (base == "nvarchar" || base == "varchar"))
        len = 30; // the default length of CAST/CONVERT to (n)varchar
    if (isDec && len >= 0 && s.size() > static_cast<std::size_t>(len)) {
        // A number is never cut short.
        if (tryOnly)
            sqlite3_result_null(ctx);
        else
            sqlite3_result_error(ctx, "Arithmetic overflow error converting numeric to data type varchar.", -1);
        return;
    }
    if (len >= 0 && utf8Count(s) > static_cast<std::size_t>(len))
        s = s.substr(0, utf8Offset(s, static_cast<std::size_t>(len)));
    resultText(ctx, s);
}

void fnConvert(sqlite3_context* ctx, int argc, sqlite3_value** argv) { convert(ctx, argc, argv, false); }
void fnTryConvert(sqlite3_context* ctx, int argc, sqlite3_value** argv) { convert(ctx, argc, argv, true); }

void fnFormat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string fmt = text(argv[1]);
    int vt = sqlite3_value_type(argv[0]);
    DateTime t;
    if (vt == SQLITE_TEXT && parseDate(text(argv[0]), t)) {
        // .NET date pattern letters that the program's reports use.
        std::string out;
        for (std::size_t i = 0; i < fmt.size();) {
            auto run = [&](char c) {
                std::size_t j = i;
                while (j < fmt.size() && fmt[j] == c)
                    ++j;
                return j - i;
            };
            char c = fmt[i];
            std::size_t n = run(c);
            char buf[16];
            if (c == 'y') std::snprintf(buf, sizeof buf, n <= 2 ? "%02d" : "%04d", n <= 2 ? t.y % 100 : t.y);
            else if (c == 'M') std::snprintf(buf, sizeof buf, n == 1 ? "%d" : "%02d", t.mo);
            else if (c == 'd') std::snprintf(buf, sizeof buf, n == 1 ? "%d" : "%02d", t.d);
            else if (c == 'H') std::snprintf(buf, sizeof buf, n == 1 ? "%d" : "%02d", t.h);
            else if (c == 'm') std::snprintf(buf, sizeof buf, n == 1 ? "%d" : "%02d", t.mi);
            else if (c == 's') std::snprintf(buf, sizeof buf, n == 1 ? "%d" : "%02d", t.s);
            else {
                out.append(n, c);
                i += n;
                continue;
            }
            out += buf;
            i += n;
        }
        resultText(ctx, out);
        return;
    }
    bool isInt;
    long long iv = 0;
    double dv = 0;
    if (!numeric(argv[0], isInt, iv, dv)) {
        resultText(ctx, text(argv[0]));
        return;
    }
    double v = isInt ? static_cast<double>(iv) : dv;
    int decimals = 0;
    bool group = false;
    if (!fmt.empty() && (fmt[0] == 'N' || fmt[0] == 'n' || fmt[0] == 'F' || fmt[0] == 'f')) {
        decimals = fmt.size() > 1 ? std::atoi(fmt.c_str() + 1) : 2;
        group = fmt[0] == 'N' || fmt[0] == 'n';
    } else {
        auto dot = fmt.find('.');
        decimals = dot == std::string::npos ? 0 : static_cast<int>(fmt.size() - dot - 1);
        group = fmt.find(',') != std::string::npos;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, roundHalfAway(v, decimals));
    std::string s = buf;
    if (group) {
        auto dot = s.find('.');
        std::size_t intEnd = dot == std::string::npos ? s.size() : dot;
        std::size_t intStart = s[0] == '-' ? 1 : 0;
        for (long long k = static_cast<long long>(intEnd) - 3; k > static_cast<long long>(intStart); k -= 3)
            s.insert(static_cast<std::size_t>(k), ",");
    }
    resultText(ctx, s);
}

void fnNewId(sqlite3_context* ctx, int, sqlite3_value**)
{
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    unsigned char b[16];
    for (int i = 0; i < 16; i += 8) {
        auto r = rng();
        std::memcpy(b + i, &r, 8);
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    resultText(ctx, buf);
}

constexpr const char* kInvalidFloat = "An invalid floating point operation occurred.";
double ceilD(double x);
double floorD(double x);

template <double (*F)(double)>
void fnMath(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    bool isInt;
    long long i = 0;
    double d = 0;
    if (!numeric(argv[0], isInt, i, d)) {
        conversionError(ctx, argv[0], "float");
        return;
    }
    double r = F(isInt ? static_cast<double>(i) : d);
    if (std::isnan(r) || std::isinf(r)) {
        sqlite3_result_error(ctx, kInvalidFloat, -1);
        return;
    }
    if (isInt && (F == ceilD || F == floorD))
        sqlite3_result_int64(ctx, i);
    else
        sqlite3_result_double(ctx, r);
}

double square(double x) { return x * x; }
double ceilD(double x) { return std::ceil(x); }
double floorD(double x) { return std::floor(x); }
double sqrtD(double x) { return x < 0 ? std::nan("") : std::sqrt(x); }

double log10D(double x) { return x > 0 ? std::log10(x) : std::nan(""); }
double expD(double x) { return std::exp(x); }

// POWER(x, y) has x's type: a whole number stays one (POWER(2, -1) is 0), a
// decimal keeps its scale.
void fnPower(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    dec::Dec base;
    const bool isDec = decValue(argv[0], base);
    bool ia = false, ib = false;
    long long la = 0, lb = 0;
    double da = 0, db_ = 0;
    if (!numeric(argv[0], ia, la, da) || !numeric(argv[1], ib, lb, db_)) {
        conversionError(ctx, argv[0], "float");
        return;
    }
    const double r = std::pow(ia ? static_cast<double>(la) : da, ib ? static_cast<double>(lb) : db_);
    if (std::isnan(r) || std::isinf(r)) {
        sqlite3_result_error(ctx, kInvalidFloat, -1);
        return;
    }
    if (isDec) {
        dec::Dec out;
        if (!dec::fromDouble(r, dec::kMaxPrecision, base.s, out)) {
            decFault(ctx, dec::Fault::Overflow, "numeric");
            return;
        }
        resultDec(ctx, out);
    } else if (ia) {
        if (!(r > -9223372036854775808.0 && r < 9223372036854775808.0)) {
            sqlite3_result_error(ctx, kArithOverflow, -1);
            return;
        }
        sqlite3_result_int64(ctx, static_cast<long long>(r));
    } else {
        sqlite3_result_double(ctx, r);
    }
}

// LOG(x[, base]): natural, or in the base given.
void fnLog(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    double v[2] = {0, 0};
    for (int k = 0; k < argc; ++k) {
        bool isInt = false;
        long long i = 0;
        if (!numeric(argv[k], isInt, i, v[k])) {
            conversionError(ctx, argv[k], "float");
            return;
        }
        if (isInt)
            v[k] = static_cast<double>(i);
    }
    double r = v[0] > 0 ? std::log(v[0]) : std::nan("");
    if (argc > 1)
        r = v[1] > 0 && v[1] != 1 ? r / std::log(v[1]) : std::nan("");
    if (std::isnan(r) || std::isinf(r))
        sqlite3_result_error(ctx, kInvalidFloat, -1);
    else
        sqlite3_result_double(ctx, r);
}

void fnPi(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_double(ctx, 3.14159265358979323846); }

// Code page 1252, which varchar holds, from 0x80 to 0x9F (the rest is Latin-1).
const unsigned kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160,
                                  0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                  0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};

std::string utf8Of(unsigned cp)
{
    std::string o;
    if (cp < 0x80) {
        o += static_cast<char>(cp);
    } else if (cp < 0x800) {
        o += static_cast<char>(0xC0 | (cp >> 6));
        o += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        o += static_cast<char>(0xE0 | (cp >> 12));
        o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        o += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        o += static_cast<char>(0xF0 | (cp >> 18));
        o += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        o += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return o;
}

// CHAR(n): the character n of code page 1252; NULL outside 0-255.
void fnChar(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const long long n = sqlite3_value_int64(argv[0]);
    if (n < 0 || n > 255) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, utf8Of(n >= 0x80 && n < 0xA0 ? kCp1252High[n - 0x80] : static_cast<unsigned>(n)));
}

// NCHAR(n): the UTF-16 character n; NULL outside it (and for a lone surrogate).
void fnNChar(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const long long n = sqlite3_value_int64(argv[0]);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || n < 0 || n > 0xFFFF || (n >= 0xD800 && n <= 0xDFFF)) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, utf8Of(static_cast<unsigned>(n)));
}

// The first character of a text; false (the answer NULL) for NULL or ''.
bool firstChar(sqlite3_context* ctx, sqlite3_value* v, unsigned& cp)
{
    const std::string s = text(v);
    if (sqlite3_value_type(v) == SQLITE_NULL || s.empty()) {
        sqlite3_result_null(ctx);
        return false;
    }
    std::size_t i = 0;
    cp = decodeChar(s, i);
    return true;
}

// ASCII(s): the code page 1252 code of the first character ('?' when it has none).
void fnAscii(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    unsigned cp = 0;
    if (!firstChar(ctx, argv[0], cp))
        return;
    long long code = cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF) ? cp : 63;
    for (unsigned k = 0; k < 32; ++k)
        if (kCp1252High[k] == cp)
            code = 0x80 + k;
    sqlite3_result_int64(ctx, code);
}

// UNICODE(s): the code of the first character.
void fnUnicode(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (unsigned cp = 0; firstChar(ctx, argv[0], cp))
        sqlite3_result_int64(ctx, cp);
}

// Upper and lower case of the Latin, Greek and Cyrillic letters (SQLite's
// own change ASCII only).
unsigned upperOf(unsigned c)
{
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c & ~1u;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c % 2 == 0) ? c - 1 : c;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return c - 0x20;
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    return c;
}

// LOWER folds as the collation does.
unsigned lowerOf(unsigned c)
{
    return foldCase(c);
}

template <unsigned (*F)(unsigned)>
void fnCase(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string s = text(argv[0]);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const unsigned cp = decodeChar(s, i);
        const unsigned to = F(cp);
        if (to == cp)
            out.append(s, at, i - at);
        else
            out += utf8Of(to);
    }
    resultText(ctx, out);
}

// SUBSTRING(x, start, length): characters of text, bytes of binary; the
// positions before 1 count in the length; a negative length fails (537).
void fnSubstring(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const long long start = sqlite3_value_int64(argv[1]), len = sqlite3_value_int64(argv[2]);
    if (len < 0) {
        sqlite3_result_error(ctx, "Invalid length parameter passed to the substring function.", -1);
        return;
    }
    const long long from = std::max(start, 1LL);
    long long to = 0;
    if (__builtin_add_overflow(start, len, &to))
        to = std::numeric_limits<long long>::max();
    const bool blob = sqlite3_value_type(argv[0]) == SQLITE_BLOB && !anyDec(1, argv);
    if (blob) {
        const auto* p = static_cast<const char*>(sqlite3_value_blob(argv[0]));
        const long long n = sqlite3_value_bytes(argv[0]);
        const long long b = std::min(from, n + 1), e = std::min(std::max(to, b), n + 1);
        sqlite3_result_blob(ctx, p ? p + b - 1 : "", static_cast<int>(e - b), SQLITE_TRANSIENT);
        return;
    }
    const std::string s = text(argv[0]);
    const long long n = static_cast<long long>(utf8Count(s));
    const long long b = std::min(from, n + 1), e = std::min(std::max(to, b), n + 1);
    const std::size_t ob = utf8Offset(s, static_cast<std::size_t>(b - 1)), oe = utf8Offset(s, static_cast<std::size_t>(e - 1));
    resultText(ctx, s.substr(ob, oe - ob));
}

void fnReverse(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = text(argv[0]), out;
    std::size_t n = utf8Count(s);
    for (std::size_t k = n; k > 0; --k) {
        std::size_t b = utf8Offset(s, k - 1), e = utf8Offset(s, k);
        out += s.substr(b, e - b);
    }
    resultText(ctx, out);
}

void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    std::string out;
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) != SQLITE_NULL)
            out += sqlite3_value_type(argv[i]) == SQLITE_FLOAT ? formatNumber(sqlite3_value_double(argv[i])) : text(argv[i]);
    resultText(ctx, out);
}

// ---- values meeting typed columns ---------------------------------------------

enum class ColClass { Unknown, Integer, Decimal, Other };

ColClass classOf(const std::string& base);

// A column's declared base type and its class; for a decimal type what a
// stored value is rounded to; whether it is the identity, and its table.
struct ColType {
    std::string base;
    ColClass cls = ColClass::Unknown;
    DecimalSpec dec;
    int length = -1; // char(n), binary(n): n
    bool identity = false;
    std::string table;
};

// The declared type of a column of one of the tables (a comma-separated list,
// the first that has the column).
ColType declaredType(sqlite3* db, const std::string& tables, const std::string& column)
{
    std::size_t b = 0;
    while (b <= tables.size()) {
        std::size_t e = tables.find(',', b);
        if (e == std::string::npos)
            e = tables.size();
        std::string table = tables.substr(b, e - b);
        const char* type = nullptr;
        int autoinc = 0;
        if (!table.empty() &&
            sqlite3_table_column_metadata(db, nullptr, table.c_str(), column.c_str(), &type, nullptr, nullptr,
                                          nullptr, &autoinc) == SQLITE_OK) {
            ColType c;
            const std::string full = lower(type ? type : "");
            c.base = baseTypeOf(full);
            c.cls = classOf(c.base);
            c.dec = decimalSpec(full);
            if (auto p = full.find('('); p != std::string::npos)
                c.length = std::atoi(full.c_str() + p + 1);
            c.identity = autoinc != 0; // only an identity column is made AUTOINCREMENT
            c.table = std::move(table);
            return c;
        }
        b = e + 1;
    }
    // A view's column that is a table's column has that column's type.
    for (b = 0; b <= tables.size();) {
        std::size_t e = tables.find(',', b);
        if (e == std::string::npos)
            e = tables.size();
        std::string table = tables.substr(b, e - b);
        sqlite3_stmt* st = nullptr;
        const std::string probe = "SELECT " + tsql::quoteIdent(column) + " FROM " + tsql::quoteIdent(table) + " LIMIT 0";
        if (!table.empty() && sqlite3_prepare_v2(db, probe.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_column_count(st) == 1 && sqlite3_column_decltype(st, 0)) {
            ColType c;
            const std::string full = lower(sqlite3_column_decltype(st, 0));
            c.base = baseTypeOf(full);
            c.cls = classOf(c.base);
            c.dec = decimalSpec(full);
            if (auto p = full.find('('); p != std::string::npos)
                c.length = std::atoi(full.c_str() + p + 1);
            c.table = std::move(table);
            sqlite3_finalize(st);
            return c;
        }
        sqlite3_finalize(st);
        b = e + 1;
    }
    return {};
}

ColClass classOf(const std::string& base)
{
    if (base == "int" || base == "integer" || base == "bigint" || base == "smallint" || base == "tinyint" || base == "bit")
        return ColClass::Integer;
    if (base == "float" || base == "real" || base == "money" || base == "smallmoney" || base == "decimal" ||
        base == "numeric")
        return ColClass::Decimal;
    return base.empty() ? ColClass::Unknown : ColClass::Other;
}

bool wholeRange(const std::string& base, long long v)
{
    if (base == "int" || base == "integer")
        return v >= -2147483648LL && v <= 2147483647LL;
    if (base == "smallint")
        return v >= -32768 && v <= 32767;
    if (base == "tinyint")
        return v >= 0 && v <= 255;
    return true;
}

// A value as a column of type `base` takes it, as SQL Server converts it:
// text must read as a number of that kind ('' is 0, blanks around it are
// allowed), a whole-number column takes no fraction from text and nothing
// past its range. Answers false after setting the error.
bool typedDec(sqlite3_context* ctx, const dec::Dec& x, const ColType& col, bool intoColumn);

bool isDateBase(const std::string& base)
{
    return base == "datetime" || base == "smalldatetime" || base == "date" || base == "datetime2";
}

// Text meeting a date column reads as SQL Server reads it ('' is
// 1900-01-01, text that is no date fails with 241, a date past the calendar
// with 242); a form other than ISO is written as the column keeps dates,
// ISO as it stands (as the program has always stored it). A number stored
// counts days from 1900-01-01.
bool typedDate(sqlite3_context* ctx, sqlite3_value* v, const ColType& col, bool intoColumn)
{
    DateTime t;
    const int vt = sqlite3_value_type(v);
    if (vt == SQLITE_INTEGER || vt == SQLITE_FLOAT) {
        if (!intoColumn) {
            sqlite3_result_value(ctx, v);
            return true;
        }
        const double ms = std::round(sqlite3_value_double(v) * 86400000.0);
        if (!(ms > -53690.0 * 86400000.0 && ms < 2958463.0 * 86400000.0)) {
            sqlite3_result_error(ctx, kDateOutOfRange, -1);
            return false;
        }
        t = fromMillis(static_cast<long long>(ms) + toMillis(DateTime{}));
    } else {
        const std::string_view sv = trimSpace(textView(v));
        if (const int failed = readDate(sv, 0, t)) {
            sqlite3_result_error(ctx, failed == 242 ? kDateOutOfRange : kNotADate, -1);
            return false;
        }
        if (sv.size() >= 10 && std::isdigit(static_cast<unsigned char>(sv[0])) && sv[4] == '-' && sv[7] == '-') {
            sqlite3_result_value(ctx, v);
            return true;
        }
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.y, t.mo, t.d);
    resultText(ctx, col.base == "date" ? std::string(buf) : formatDateTime(t));
    return true;
}

bool typedValue(sqlite3_context* ctx, sqlite3_value* v, const ColType& col, bool intoColumn)
{
    if (dec::Dec x; decValue(v, x))
        return typedDec(ctx, x, col, intoColumn);
    if (const int t = sqlite3_value_type(v); isDateBase(col.base) && t != SQLITE_NULL && t != SQLITE_BLOB)
        return typedDate(ctx, v, col, intoColumn);
    const std::string& base = col.base;
    const ColClass cls = col.cls;
    int t = sqlite3_value_type(v);
    if (cls == ColClass::Unknown || cls == ColClass::Other || t == SQLITE_NULL) {
        sqlite3_result_value(ctx, v);
        return true;
    }
    bool isInt = false;
    long long i = 0;
    double d = 0;
    if (t == SQLITE_TEXT) {
        std::string s = text(v);
        if (base == "bit") {
            std::string l = lower(trim(s));
            if (l == "true" || l == "false") {
                sqlite3_result_int(ctx, l == "true");
                return true;
            }
        }
        bool ok = numericText(s, isInt, i, d);
        // '' is 0 for whole numbers, float and money; decimal takes no ''.
        if (ok && col.dec.scale >= 0 && !col.dec.money && trimSpace(s).empty())
            ok = false;
        if (ok && !isInt && cls == ColClass::Integer) {
            ok = false;
        }
        // "1e3" reads as a float, never as a whole number or a decimal.
        if (ok && !isInt && cls == ColClass::Decimal && base != "float" && base != "real" &&
            s.find_first_of("eE") != std::string::npos)
            ok = false;
        if (!ok) {
            std::string m = cls == ColClass::Integer
                                ? "Conversion failed when converting the varchar value '" + s + "' to data type " + base + "."
                                : std::string(kConvertNumeric);
            sqlite3_result_error(ctx, m.c_str(), -1);
            return false;
        }
        if (cls == ColClass::Integer && !wholeRange(base, i)) {
            std::string m = "The conversion of the varchar value '" + s + "' overflowed an " + base + " column.";
            sqlite3_result_error(ctx, m.c_str(), -1);
            return false;
        }
    } else if (!numeric(v, isInt, i, d)) {
        sqlite3_result_value(ctx, v);
        return true;
    }
    if (cls == ColClass::Decimal) {
        if (intoColumn && col.dec.scale >= 0) {
            bool outInt = false;
            long long oi = 0;
            double od = 0;
            if (!decimalAtScale(isInt, i, d, col.dec, outInt, oi, od)) {
                sqlite3_result_error(ctx, decimalOverflow(isInt, col.dec).c_str(), -1);
                return false;
            }
            i = oi;
            d = od;
        }
        if (isInt)
            sqlite3_result_int64(ctx, i);
        else
            sqlite3_result_double(ctx, d);
        return true;
    }
    if (!isInt) {
        // A fraction goes (toward zero) when a number is stored; compared, it stays.
        if (!intoColumn) {
            sqlite3_result_double(ctx, d);
            return true;
        }
        if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) {
            std::string m = "Arithmetic overflow error converting expression to data type " + base + ".";
            sqlite3_result_error(ctx, m.c_str(), -1);
            return false;
        }
        i = static_cast<long long>(d);
    }
    if (base == "bit") {
        sqlite3_result_int(ctx, i != 0);
        return true;
    }
    if (intoColumn && !wholeRange(base, i)) {
        // A smallint or tinyint names the value (220), an int the type only (8115).
        std::string m = base == "smallint" || base == "tinyint"
                            ? "Arithmetic overflow error for data type " + base + ", value = " + std::to_string(i) + "."
                            : "Arithmetic overflow error converting expression to data type " + base + ".";
        sqlite3_result_error(ctx, m.c_str(), -1);
        return false;
    }
    sqlite3_result_int64(ctx, i);
    return true;
}

// An exact decimal meeting a column: rounded to a decimal column's scale and
// stored as a number that reads back as exactly that value (a whole one as
// an integer); into a whole-number column without its fraction; as its text
// into a text column.
bool typedDec(sqlite3_context* ctx, const dec::Dec& x, const ColType& col, bool intoColumn)
{
    if (col.cls == ColClass::Decimal && col.dec.scale >= 0) {
        dec::Dec r;
        bool ok = dec::rescale(x, col.dec.precision, col.dec.scale, r);
        if (ok && col.dec.money) {
            r.kind = col.dec.small ? dec::Kind::SmallMoney : dec::Kind::Money;
            ok = dec::fits(r);
        }
        if (!ok) {
            sqlite3_result_error(ctx, decimalOverflow(false, col.dec).c_str(), -1);
            return false;
        }
        if (!intoColumn) {
            sqlite3_result_double(ctx, dec::toDouble(r));
            return true;
        }
        __int128 unit = 1;
        for (int k = 0; k < r.s; ++k)
            unit *= 10;
        if (r.v % unit == 0 && r.v / unit >= std::numeric_limits<long long>::min() &&
            r.v / unit <= std::numeric_limits<long long>::max()) {
            sqlite3_result_int64(ctx, static_cast<long long>(r.v / unit));
            return true;
        }
        const double d = dec::toDouble(r);
        dec::Dec back;
        if (!dec::fromDouble(d, r.p, r.s, back) || back.v != r.v) {
            // More digits than the stored number holds: refused, never rounded away.
            sqlite3_result_error(ctx, "Arithmetic overflow error converting numeric to data type numeric.", -1);
            return false;
        }
        sqlite3_result_double(ctx, d);
        return true;
    }
    if (col.cls == ColClass::Decimal || col.cls == ColClass::Unknown) { // float, real
        sqlite3_result_double(ctx, dec::toDouble(x));
        return true;
    }
    if (col.cls == ColClass::Integer) {
        dec::Dec w;
        if (!dec::rescale(x, dec::kMaxPrecision, 0, w, true) || w.v < std::numeric_limits<long long>::min() ||
            w.v > std::numeric_limits<long long>::max() || (intoColumn && !wholeRange(col.base, static_cast<long long>(w.v)))) {
            const std::string m = "Arithmetic overflow error converting numeric to data type " + col.base + ".";
            sqlite3_result_error(ctx, m.c_str(), -1);
            return false;
        }
        sqlite3_result_int64(ctx, col.base == "bit" ? w.v != 0 : static_cast<long long>(w.v));
        return true;
    }
    resultText(ctx, dec::toString(x));
    return true;
}

// Declared types already looked up, per connection. They stay while the
// file's data version stands (another connection's commit may have changed
// the schema) and until this connection's own DDL (forgetColumnTypes).
struct TypeCache {
    std::unordered_map<std::string, ColType> types;
    unsigned dataVersion = 0;
    std::string key; // the look-up's key, kept to spare an allocation a call
    // Recent look-ups by where their names lie: a prepared statement's names
    // stay in place while it lives, so a statement run once per row finds
    // its columns without hashing. A hit is checked against the names.
    struct Memo {
        const char* tables = nullptr;
        const char* column = nullptr;
        const std::pair<const std::string, ColType>* entry = nullptr;
    };
    std::array<Memo, 1024> memo{};

    void clear()
    {
        types.clear();
        memo.fill(Memo{});
    }
    SessionState session;
};

std::mutex gTypeCachesMutex;
std::unordered_map<sqlite3*, TypeCache*> gTypeCaches;

const ColType& columnType(sqlite3_context* ctx, sqlite3_value** argv)
{
    auto* cache = static_cast<TypeCache*>(sqlite3_user_data(ctx));
    sqlite3* db = sqlite3_context_db_handle(ctx);
    // Once a statement run: no other connection commits while one runs.
    if (!cache->session.typesFresh) {
        unsigned version = 0;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
        if (version != cache->dataVersion) {
            cache->clear();
            cache->dataVersion = version;
        }
        cache->session.typesFresh = true;
    }
    const std::string_view tables = textView(argv[1]), column = textView(argv[2]);
    // Two places a pair of names may be memoised in.
    const std::uint64_t at = (reinterpret_cast<std::uintptr_t>(tables.data()) * 0x9E3779B97F4A7C15ULL) ^
                             (reinterpret_cast<std::uintptr_t>(column.data()) * 0xC2B2AE3D27D4EB4FULL);
    const std::size_t slot = static_cast<std::size_t>(at >> 54) & ~std::size_t{1};
    auto hit = [&](const TypeCache::Memo& m) {
        if (!m.entry || m.tables != tables.data() || m.column != column.data())
            return false;
        const std::string& k = m.entry->first;
        return k.size() == tables.size() + 1 + column.size() && k.compare(0, tables.size(), tables) == 0 &&
               k.compare(tables.size() + 1, column.size(), column) == 0;
    };
    for (std::size_t i = slot; i < slot + 2; ++i)
        if (hit(cache->memo[i]))
            return cache->memo[i].entry->second;
    std::string& key = cache->key;
    key.assign(tables);
    key += '\x1f';
    key += column;
    auto it = cache->types.find(key);
    if (it == cache->types.end()) {
        std::string k = key;
        it = cache->types.emplace(std::move(k), declaredType(db, std::string(tables), std::string(column))).first;
    }
    TypeCache::Memo* m = &cache->memo[slot];
    if (m->entry) {
        m = &cache->memo[slot + 1];
        if (m->entry)
            cache->memo[slot] = *m; // the older of the two goes
    }
    *m = {tables.data(), column.data(), &*it};
    return it->second;
}

// tsql_col(value, 'tables', 'column'): a column's value as arithmetic,
// SUM, AVG, ROUND and CAST take it: a decimal or money column's as the exact
// value of its type; any other as it is.
void fnColumn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        const ColType& col = columnType(ctx, argv);
        if (col.cls == ColClass::Decimal && col.dec.scale >= 0) {
            dec::Dec d;
            bool ok = t == SQLITE_INTEGER
                          ? dec::rescale(dec::fromInt(sqlite3_value_int64(argv[0])), col.dec.precision, col.dec.scale, d)
                          : dec::fromDouble(sqlite3_value_double(argv[0]), col.dec.precision, col.dec.scale, d);
            if (ok) {
                d.kind = !col.dec.money ? dec::Kind::Decimal : col.dec.small ? dec::Kind::SmallMoney : dec::Kind::Money;
                resultDec(ctx, d);
                return;
            }
        }
    }
    sqlite3_result_value(ctx, argv[0]);
    if (t == SQLITE_TEXT) {
        const ColType& col = columnType(ctx, argv);
        if (isDateBase(col.base))
            sqlite3_result_subtype(ctx, col.base == "date" ? kDateSubtype : kDateTimeSubtype);
    }
}

void fnDataLength(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    long long n = -1;
    if (argc == 3) {
        const ColType& col = columnType(ctx, argv);
        n = bytesOf(argv[0], col.base, col.length, col.dec.precision);
    } else if (argc == 2) {
        const std::string type = lower(textView(argv[1]));
        int length = -1;
        if (auto p = type.find('('); p != std::string::npos)
            length = std::atoi(type.c_str() + p + 1);
        n = bytesOf(argv[0], baseTypeOf(type), length, decimalSpec(type).precision);
    } else if (t == SQLITE_BLOB) {
        n = sqlite3_value_bytes(argv[0]);
    }
    if (n < 0) {
        sqlite3_result_error(ctx, "DATALENGTH is counted here of a column, a literal or a CAST or CONVERT only.", -1);
        return;
    }
    sqlite3_result_int64(ctx, n);
}

// tsql_put(value, 'table', 'column'): a value an INSERT stores into a
// column. The identity takes one only under SET IDENTITY_INSERT ... ON.
void fnPut(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const ColType& col = columnType(ctx, argv);
    if (col.identity && !equalsNoCase(static_cast<TypeCache*>(sqlite3_user_data(ctx))->session.identityInsert, col.table)) {
        const std::string m = "Cannot insert explicit value for identity column in table '" + col.table +
                              "' when IDENTITY_INSERT is set to OFF.";
        sqlite3_result_error(ctx, m.c_str(), -1);
        return;
    }
    typedValue(ctx, argv[0], col, true);
}

// tsql_set(value, 'table', 'column'): a value an UPDATE stores; the identity
// takes none.
void fnSet(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const ColType& col = columnType(ctx, argv);
    if (col.identity) {
        const std::string m = "Cannot update identity column '" + std::string(textView(argv[2])) + "'.";
        sqlite3_result_error(ctx, m.c_str(), -1);
        return;
    }
    typedValue(ctx, argv[0], col, true);
}

// SCOPE_IDENTITY(): the identity of the batch's last row put into a table
// that has one; NULL before.
void fnScopeIdentity(sqlite3_context* ctx, int, sqlite3_value**)
{
    const SessionState& s = static_cast<TypeCache*>(sqlite3_user_data(ctx))->session;
    if (s.hasScopeIdentity)
        sqlite3_result_int64(ctx, s.scopeIdentity);
    else
        sqlite3_result_null(ctx);
}

// tsql_cmpv(value, 'tables', 'column'): a value compared with a column of one
// of the tables; the column's type decides how text reads.
void fnCompareValue(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    typedValue(ctx, argv[0], columnType(ctx, argv), false);
}

// tsql_cmpl(literal, 'tables', 'column'): a literal of the text compared with
// a column, lifted into a parameter. Text reads as the column's type does
// (tsql_cmpv); a number stays as it is, as one written into the text does.
// So one plan serves '5' and 5 alike.
void fnCompareLiteral(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (dec::Dec d; decValue(argv[0], d)) {
        sqlite3_result_double(ctx, dec::toDouble(d));
        return;
    }
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    typedValue(ctx, argv[0], columnType(ctx, argv), false);
}

// ---- LIKE --------------------------------------------------------------------

// One code point of UTF-8 at i (advancing i), its letters folded to lower case.
unsigned nextChar(std::string_view s, std::size_t& i) { return foldCase(decodeChar(s, i)); }

// A LIKE pattern as SQL Server reads it: % any run, _ one character,
// [abc] [a-f] [^a] a set (so [%] and [_] are the characters themselves), and
// the ESCAPE character taking what follows literally.
struct LikePattern {
    enum Kind { Any, One, Set, Char };
    struct Part {
        Kind kind;
        unsigned c = 0;                                // Char
        bool negated = false;                          // Set
        std::vector<std::pair<unsigned, unsigned>> ranges; // Set
    };
    std::vector<Part> parts;

    LikePattern(const std::string& p, long long escape)
    {
        std::size_t i = 0;
        while (i < p.size()) {
            unsigned c = nextChar(p, i);
            if (escape >= 0 && c == static_cast<unsigned>(escape)) {
                if (i < p.size())
                    parts.push_back({Char, nextChar(p, i), false, {}});
                else
                    parts.push_back({Char, c, false, {}});
            } else if (c == '%') {
                if (parts.empty() || parts.back().kind != Any)
                    parts.push_back({Any, 0, false, {}});
            } else if (c == '_') {
                parts.push_back({One, 0, false, {}});
            } else if (c == '[' && p.find(']', i + (i < p.size() && p[i] == '^' ? 2 : 1)) != std::string::npos) {
                Part set{Set, 0, false, {}};
                if (p[i] == '^') {
                    set.negated = true;
                    ++i;
                }
                bool first = true;
                while (i < p.size() && (first || p[i] != ']')) {
                    first = false;
                    unsigned a = nextChar(p, i);
                    unsigned b = a;
                    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
                        ++i;
                        b = nextChar(p, i);
                    }
                    set.ranges.emplace_back(std::min(a, b), std::max(a, b));
                }
                ++i; // ]
                parts.push_back(std::move(set));
            } else {
                parts.push_back({Char, c, false, {}});
            }
        }
    }

    bool one(const Part& part, unsigned c) const
    {
        if (part.kind == One)
            return true;
        if (part.kind == Char)
            return part.c == c;
        bool in = false;
        for (auto [a, b] : part.ranges)
            if (c >= a && c <= b) {
                in = true;
                break;
            }
        return in != part.negated;
    }

    // Greedy with one back-track point per %: linear in practice, never exponential.
    bool matches(std::string_view s) const
    {
        std::size_t si = 0, pi = 0, starP = std::string::npos, starS = 0;
        while (si < s.size()) {
            if (pi < parts.size() && parts[pi].kind == Any) {
                starP = ++pi;
                starS = si;
                continue;
            }
            std::size_t next = si;
            unsigned c = nextChar(s, next);
            if (pi < parts.size() && one(parts[pi], c)) {
                ++pi;
                si = next;
            } else if (starP != std::string::npos) {
                pi = starP;
                nextChar(s, starS);
                si = starS;
            } else {
                return false;
            }
        }
        while (pi < parts.size() && parts[pi].kind == Any)
            ++pi;
        return pi == parts.size();
    }
};

// like(pattern, text[, escape]), which SQLite calls for "text LIKE pattern".
void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    long long escape = -1;
    if (argc > 2) {
        std::string e = text(argv[2]);
        std::size_t k = 0;
        if (!e.empty())
            escape = nextChar(e, k);
        if (e.empty() || k != e.size()) {
            std::string m = "The invalid escape character \"" + e + "\" was specified in a LIKE predicate.";
            sqlite3_result_error(ctx, m.c_str(), -1);
            return;
        }
    }
    // The pattern is read once per statement, not once per row.
    struct Cached {
        long long escape;
        LikePattern pattern;
    };
    auto* c = static_cast<Cached*>(sqlite3_get_auxdata(ctx, 0));
    if (!c || c->escape != escape) {
        auto fresh = std::make_unique<Cached>(Cached{escape, LikePattern(text(argv[0]), escape)});
        bool r = fresh->pattern.matches(textView(argv[1]));
        sqlite3_set_auxdata(ctx, 0, fresh.release(), [](void* p) { delete static_cast<Cached*>(p); });
        sqlite3_result_int(ctx, r ? 1 : 0);
        return;
    }
    sqlite3_result_int(ctx, c->pattern.matches(textView(argv[1])) ? 1 : 0);
}

// Text order of the engine's text columns, under the name their definitions
// carry (NOCASE): letters without regard to case (foldCase) and, as SQL
// Server compares, trailing blanks ignored. A file's indexes are put in this
// order once (settleTextOrder).
int compareText(void*, int n1, const void* p1, int n2, const void* p2)
{
    const auto* a = static_cast<const unsigned char*>(p1);
    const auto* b = static_cast<const unsigned char*>(p2);
    while (n1 > 0 && a[n1 - 1] == ' ')
        --n1;
    while (n2 > 0 && b[n2 - 1] == ' ')
        --n2;
    const std::string_view x(reinterpret_cast<const char*>(a), static_cast<std::size_t>(n1));
    const std::string_view y(reinterpret_cast<const char*>(b), static_cast<std::size_t>(n2));
    std::size_t i = 0, k = 0;
    while (i < x.size() && k < y.size()) {
        // ASCII on both sides (nearly every key) without decoding.
        const unsigned char ca = a[i], cb = b[k];
        if (ca < 0x80 && cb < 0x80) {
            if (ca != cb) {
                const int fa = ca >= 'A' && ca <= 'Z' ? ca + 32 : ca, fb = cb >= 'A' && cb <= 'Z' ? cb + 32 : cb;
                if (fa != fb)
                    return fa - fb;
            }
            ++i;
            ++k;
            continue;
        }
        const unsigned fa = foldCase(decodeChar(x, i)), fb = foldCase(decodeChar(y, k));
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    return (i < x.size()) - (k < y.size());
}

// The order of files whose indexes were built before letters outside ASCII
// were folded (see settleTextOrder): ASCII letters only, which is also the
// order SQLite's own NOCASE gives without trailing blanks.
int compareTextAscii(void*, int n1, const void* p1, int n2, const void* p2)
{
    const auto* a = static_cast<const unsigned char*>(p1);
    const auto* b = static_cast<const unsigned char*>(p2);
    while (n1 > 0 && a[n1 - 1] == ' ')
        --n1;
    while (n2 > 0 && b[n2 - 1] == ' ')
        --n2;
    int n = std::min(n1, n2);
    // ASCII only, whatever the process locale: SQLite's own NOCASE order.
    // Written out here: every key of a NOCASE index is compared through it.
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : int(c); };
    for (int i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        int ca = fold(a[i]), cb = fold(b[i]);
        if (ca != cb)
            return ca - cb;
    }
    return n1 - n2;
}

} // namespace

void forgetColumnTypes(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(gTypeCachesMutex);
    auto it = gTypeCaches.find(db);
    if (it != gTypeCaches.end())
        it->second->clear();
}

std::string engineNow(const std::string& pinnedClock)
{
    DateTime t;
    if (!pinnedClock.empty() && parseDate(pinnedClock, t))
        return formatDateTime(t);
    auto now = std::chrono::system_clock::now();
    std::time_t tt = std::chrono::system_clock::to_time_t(now);
    std::tm lt{};
    localtime_r(&tt, &lt);
    t.y = lt.tm_year + 1900;
    t.mo = lt.tm_mon + 1;
    t.d = lt.tm_mday;
    t.h = lt.tm_hour;
    t.mi = lt.tm_min;
    t.s = lt.tm_sec;
    t.ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return formatDateTime(t);
}

void registerFunctions(sqlite3* db, const std::string* pinnedClock)
{
    struct Fn {
        const char* name;
        int nArg;
        void (*f)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    static const Fn fns[] = {
        {"tsql_add", -1, fnAdd, true},
        {"tsql_mul", 2, fnMul, true},
        {"tsql_sub", 2, fnSub, true},
        {"tsql_neg", 1, fnNeg, true},
        {"tsql_abs", 1, fnAbs, true},
        {"tsql_lit", 1, fnLit, true},
        {"tsql_div", 2, fnDiv, true},
        {"tsql_mod", 2, fnMod, true},
        {"tsql_top", 1, fnTop, true},
        {"tsql_len", 1, fnLen, true},
        {"tsql_datalength", 1, fnDataLength, true},
        {"tsql_datalength", 2, fnDataLength, true},
        {"tsql_charindex", 2, fnCharIndex, true},
        {"tsql_charindex", 3, fnCharIndex, true},
        {"tsql_left", 2, fnLeft, true},
        {"tsql_replace", 3, fnReplace, true},
        {"tsql_right", 2, fnRight, true},
        {"tsql_isnumeric", 1, fnIsNumeric, true},
        {"tsql_replicate", 2, fnReplicate, true},
        {"tsql_space", 1, fnSpace, true},
        {"tsql_str", 1, fnStr, true},
        {"tsql_str", 2, fnStr, true},
        {"tsql_str", 3, fnStr, true},
        {"tsql_round", 2, fnRound, true},
        {"tsql_round", 3, fnRound, true},
        {"tsql_object_id", 1, fnObjectId, false},
        {"tsql_object_id", 2, fnObjectId, false},
        {"tsql_fulltextserviceproperty", 1, fnFullText, true},
        {"tsql_year", 1, fnYear, true},
        {"tsql_month", 1, fnMonth, true},
        {"tsql_day", 1, fnDay, true},
        {"tsql_datepart", 2, fnDatePart, true},
        {"tsql_dateadd", 3, fnDateAdd, true},
        {"tsql_datediff", 3, fnDateDiff, true},
        {"tsql_convert", 2, fnConvert, true},
        {"tsql_convert", 3, fnConvert, true},
        {"tsql_try_convert", 2, fnTryConvert, true},
        {"tsql_try_convert", 3, fnTryConvert, true},
        {"tsql_format", 2, fnFormat, true},
        {"tsql_newid", 0, fnNewId, false},
        {"tsql_ceiling", 1, fnMath<ceilD>, true},
        {"tsql_floor", 1, fnMath<floorD>, true},
        {"tsql_square", 1, fnMath<square>, true},
        {"tsql_sqrt", 1, fnMath<sqrtD>, true},
        {"tsql_power", 2, fnPower, true},
        {"tsql_log", 1, fnLog, true},
        {"tsql_log", 2, fnLog, true},
        {"tsql_log10", 1, fnMath<log10D>, true},
        {"tsql_exp", 1, fnMath<expD>, true},
        {"tsql_pi", 0, fnPi, true},
        {"tsql_char", 1, fnChar, true},
        {"tsql_nchar", 1, fnNChar, true},
        {"tsql_ascii", 1, fnAscii, true},
        {"tsql_unicode", 1, fnUnicode, true},
        {"tsql_isdate", 1, fnIsDate, true},
        {"tsql_upper", 1, fnCase<upperOf>, true},
        {"tsql_lower", 1, fnCase<lowerOf>, true},
        {"tsql_substring", 3, fnSubstring, true},
        {"tsql_reverse", 1, fnReverse, true},
        {"tsql_concat", -1, fnConcat, true},
    };
    for (const Fn& f : fns)
        sqlite3_create_function_v2(db, f.name, f.nArg, SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0),
                                   nullptr, f.f, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_now", 0, SQLITE_UTF8, const_cast<std::string*>(pinnedClock), fnNow, nullptr,
                               nullptr, nullptr);
    auto* types = new TypeCache;
    {
        std::lock_guard<std::mutex> lock(gTypeCachesMutex);
        gTypeCaches[db] = types;
    }
    sqlite3_create_function_v2(db, "tsql_cmpv", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, types, fnCompareValue, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_cmpl", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, types, fnCompareLiteral, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_put", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, types, fnPut, nullptr, nullptr,
                               [](void* p) {
                                   auto* cache = static_cast<TypeCache*>(p);
                                   std::lock_guard<std::mutex> lock(gTypeCachesMutex);
                                   for (auto it = gTypeCaches.begin(); it != gTypeCaches.end(); ++it)
                                       if (it->second == cache) {
                                           gTypeCaches.erase(it);
                                           break;
                                       }
                                   delete cache;
                               });
    sqlite3_create_function_v2(db, "tsql_set", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, types, fnSet, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "tsql_datalength", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, types, fnDataLength,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_col", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, types, fnColumn, nullptr, nullptr,
                               nullptr);
    for (int n : {1, 3})
        sqlite3_create_function_v2(db, "tsql_dec", n, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnDecLiteral, nullptr,
                                   nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_num", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnNum, nullptr, nullptr,
                               nullptr);
    sqlite3_create_window_function(db, "tsql_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sumStep, sumFinal,
                                   sumFinal, sumInverse, nullptr);
    sqlite3_create_window_function(db, "tsql_avg", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sumStep, avgFinal,
                                   avgFinal, sumInverse, nullptr);
    sqlite3_create_function_v2(db, "tsql_scope_identity", 0, SQLITE_UTF8, types, fnScopeIdentity, nullptr, nullptr,
                               nullptr);
    for (int n : {2, 3})
        sqlite3_create_function_v2(db, "like", n, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnLike, nullptr,
                                   nullptr, nullptr);
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, compareText, nullptr);
    sqlite3_create_function_v2(db, "tsql_datename", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnDateName,
                               nullptr, nullptr, nullptr);
}

namespace {

// The unique indexes of a file made before each had its index of NULL keys
// (nullKeyIndexSql) get one, where their rows hold no NULL key twice (rows
// that do keep SQLite's rule for that index).
void nullKeysOnce(sqlite3* db)
{
    std::vector<std::pair<std::string, std::string>> indexes;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT m.name, m.tbl_name FROM main.sqlite_master m WHERE m.type = 'index' AND m.sql LIKE "
                           "'CREATE UNIQUE INDEX %' AND substr(m.name, 1, 6) <> '_tsql_' AND NOT EXISTS (SELECT 1 FROM "
                           "main.sqlite_master n WHERE n.name = '_tsql_nulls:' || m.name)",
                           -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                 reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    for (const auto& [index, table] : indexes) {
        std::vector<std::string> columns;
        bool plain = true;
        st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno", -1, &st, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(st, 1, index.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* name = sqlite3_column_text(st, 0);
                plain = plain && name;
                if (name)
                    columns.push_back(tsql::quoteIdent(reinterpret_cast<const char*>(name)));
            }
        }
        sqlite3_finalize(st);
        if (!plain || columns.empty())
            continue;
        const std::string sql = "SAVEPOINT tsql_nulls;" + nullKeyIndexSql("main", index, table, columns, "") + ";RELEASE tsql_nulls";
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(db, "ROLLBACK TO tsql_nulls; RELEASE tsql_nulls", nullptr, nullptr, nullptr);
    }
}

} // namespace

bool settleTextOrder(sqlite3* db, std::string& err)
{
    auto version = [&] {
        sqlite3_stmt* st = nullptr;
        long long v = -1;
        if (sqlite3_prepare_v2(db, "PRAGMA main.user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    };
    auto ascii = [&] { return sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, compareTextAscii, nullptr) == SQLITE_OK; };
    long long v = version();
    if (v == kTextOrderFolded)
        return true;
    if (v == kTextOrderAscii)
        return ascii();
    if (v != 0) { // a version this engine does not know: its order as it was
        err = "The database file's text order (" + std::to_string(v) + ") is not one this program knows.";
        return false;
    }
    // Every index over text built again in the folded order, once. Keys
    // that only differ in the case of such a letter would now be one key of
    // a unique index: the file keeps the order it has.
    char* msg = nullptr;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, &msg) != SQLITE_OK) {
        err = msg ? msg : "the database is busy";
        sqlite3_free(msg);
        return false;
    }
    v = version();
    int rc = SQLITE_OK;
    if (v == 0) {
        rc = sqlite3_exec(db, ("REINDEX NOCASE; PRAGMA main.user_version = " + std::to_string(kTextOrderFolded)).c_str(),
                          nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            nullKeysOnce(db);
        if (rc != SQLITE_OK) {
            sqlite3_exec(db, "ROLLBACK; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            ascii();
            rc = sqlite3_exec(db, ("PRAGMA main.user_version = " + std::to_string(kTextOrderAscii)).c_str(), nullptr,
                              nullptr, nullptr);
            v = kTextOrderAscii;
        }
    }
    if (rc != SQLITE_OK || sqlite3_exec(db, "COMMIT", nullptr, nullptr, &msg) != SQLITE_OK) {
        err = msg ? msg : sqlite3_errmsg(db);
        sqlite3_free(msg);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return v != kTextOrderAscii || ascii();
}

SessionState* sessionState(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(gTypeCachesMutex);
    auto it = gTypeCaches.find(db);
    return it == gTypeCaches.end() ? nullptr : &it->second->session;
}

} // namespace db::embedded
