#include "Decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace db::dec {

namespace {

using u128 = unsigned __int128;

constexpr unsigned char kMarker[3] = {0xD3, 0xEC, 0x1A};

u128 pow10u(int n)
{
    static const auto table = [] {
        struct T {
            u128 v[39];
        } t{};
        t.v[0] = 1;
        for (int i = 1; i <= 38; ++i)
            t.v[i] = t.v[i - 1] * 10;
        return t;
    }();
    return table.v[n];
}

u128 mag(__int128 v) { return v < 0 ? u128(0) - static_cast<u128>(v) : static_cast<u128>(v); }

// 256-bit magnitudes for the exact intermediate of * and /.
struct U256 {
    u128 hi = 0, lo = 0;
};

U256 mul128(u128 a, u128 b)
{
    const u128 m64 = (u128(1) << 64) - 1;
    const u128 a0 = a & m64, a1 = a >> 64, b0 = b & m64, b1 = b >> 64;
    const u128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const u128 mid = (p00 >> 64) + (p01 & m64) + (p10 & m64);
    U256 r;
    r.lo = (p00 & m64) | (mid << 64);
    r.hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
    return r;
}

bool mulSmall(const U256& x, u128 m, U256& out)
{
    U256 low = mul128(x.lo, m);
    u128 high = 0;
    if (__builtin_mul_overflow(x.hi, m, &high) || __builtin_add_overflow(low.hi, high, &low.hi))
        return false;
    out = low;
    return true;
}

int cmp(const U256& a, const U256& b)
{
    if (a.hi != b.hi)
        return a.hi < b.hi ? -1 : 1;
    return a.lo == b.lo ? 0 : (a.lo < b.lo ? -1 : 1);
}

U256 add256(const U256& a, const U256& b)
{
    U256 r;
    r.lo = a.lo + b.lo;
    r.hi = a.hi + b.hi + (r.lo < a.lo ? 1 : 0);
    return r;
}

U256 sub256(const U256& a, const U256& b) // a >= b
{
    U256 r;
    r.lo = a.lo - b.lo;
    r.hi = a.hi - b.hi - (a.lo < b.lo ? 1 : 0);
    return r;
}

// n / d, d below 2^127.
U256 divmod(const U256& n, u128 d, u128& rem)
{
    U256 q;
    if (n.hi == 0) {
        q.lo = n.lo / d;
        rem = n.lo % d;
        return q;
    }
    u128 r = 0;
    for (int i = 255; i >= 0; --i) {
        const u128 bit = i >= 128 ? (n.hi >> (i - 128)) & 1 : (n.lo >> i) & 1;
        r = (r << 1) | bit;
        if (r >= d) {
            r -= d;
            if (i >= 128)
                q.hi |= u128(1) << (i - 128);
            else
                q.lo |= u128(1) << i;
        }
    }
    rem = r;
    return q;
}

// m (at some scale) divided by 10^k, rounded half away from zero or truncated.
U256 shrink(U256 m, int k, bool truncate)
{
    bool up = false;
    while (k > 0) {
        const int step = k > 38 ? 38 : k;
        u128 r = 0;
        m = divmod(m, pow10u(step), r);
        k -= step;
        if (k == 0) // the last step's remainder decides (see the note in the header of rescale)
            up = !truncate && r >= 5 * pow10u(step - 1);
    }
    if (up)
        m = add256(m, U256{0, 1});
    return m;
}

// The magnitude at scale s into out with precision p; false past it.
bool settle(bool negative, const U256& m, int p, int s, Kind kind, Dec& out)
{
    if (m.hi != 0 || m.lo >= pow10u(p))
        return false;
    out.v = negative ? -static_cast<__int128>(m.lo) : static_cast<__int128>(m.lo);
    out.p = p;
    out.s = s;
    out.kind = kind;
    return fits(out);
}

void reduce(int& p, int& s)
{
    if (p <= kMaxPrecision)
        return;
    const int whole = p - s;
    if (whole < 32)
        s = std::min(s, kMaxPrecision - whole);
    else if (s > 6)
        s = 6;
    p = kMaxPrecision;
}

bool isMoney(const Dec& d) { return d.kind == Kind::Money || d.kind == Kind::SmallMoney; }

// The type of a result of a and b when one is money: money (smallmoney when
// neither is money), else none.
bool moneyResult(const Dec& a, const Dec& b, Kind& kind)
{
    if (!isMoney(a) && !isMoney(b))
        return false;
    // A decimal (not a whole number) with money makes a decimal.
    auto decimalOther = [](const Dec& x) { return !isMoney(x) && x.s > 0; };
    if (decimalOther(a) || decimalOther(b))
        return false;
    kind = (a.kind == Kind::Money || b.kind == Kind::Money) ? Kind::Money : Kind::SmallMoney;
    return true;
}

Fault finish(bool negative, const U256& m, int scale, int p, int s, Kind kind, bool truncate, Dec& out)
{
    U256 r = scale > s ? shrink(m, scale - s, truncate) : m;
    if (scale < s && !mulSmall(r, pow10u(s - scale), r))
        return Fault::Overflow;
    return settle(negative, r, p, s, kind, out) ? Fault::None : Fault::Overflow;
}

Fault addSigned(const Dec& a, const Dec& b, bool subtract, Dec& out)
{
    Kind mk;
    const bool money = moneyResult(a, b, mk);
    int s = std::max(a.s, b.s);
    const int whole = std::max(a.p - a.s, b.p - b.s);
    int p = whole + s + 1;
    if (p > kMaxPrecision) {
        s = std::max(0, std::min(s, kMaxPrecision - whole));
        p = kMaxPrecision;
    }
    const int at = std::max(a.s, b.s);
    U256 ma{0, mag(a.v)}, mb{0, mag(b.v)};
    mulSmall(ma, pow10u(at - a.s), ma);
    mulSmall(mb, pow10u(at - b.s), mb);
    bool na = a.v < 0, nb = (b.v < 0) != subtract;
    U256 m;
    bool neg;
    if (na == nb) {
        m = add256(ma, mb);
        neg = na;
    } else if (cmp(ma, mb) >= 0) {
        m = sub256(ma, mb);
        neg = na;
    } else {
        m = sub256(mb, ma);
        neg = nb;
    }
    if (money)
        return finish(neg, m, at, 19, 4, mk, false, out);
    return finish(neg, m, at, p, s, Kind::Decimal, false, out);
}

} // namespace

bool parse(std::string_view t, Dec& out)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r'))
        t.remove_suffix(1);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    u128 v = 0;
    int whole = 0, scale = 0, digits = 0;
    bool point = false, any = false, leading = true;
    for (char c : t) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        any = true;
        if (point)
            ++scale;
        else if (!(leading && c == '0'))
            ++whole;
        if (c != '0')
            leading = false;
        if (!leading || point)
            ++digits;
        if (whole + scale > kMaxPrecision)
            return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (!any)
        return false;
    (void)digits;
    out.v = negative ? -static_cast<__int128>(v) : static_cast<__int128>(v);
    out.s = scale;
    out.p = std::max(1, whole + scale);
    out.kind = Kind::Decimal;
    return true;
}

Dec fromInt(long long v)
{
    Dec d;
    d.v = v;
    d.s = 0;
    if (v >= -2147483648LL && v <= 2147483647LL) {
        d.p = 10;
    } else {
        int n = 0;
        for (u128 m = mag(v); m; m /= 10)
            ++n;
        d.p = n;
    }
    return d;
}

bool fromDouble(double x, int p, int s, Dec& out)
{
    if (!std::isfinite(x))
        return false;
    out.p = p;
    out.s = s;
    out.kind = Kind::Decimal;
    // A value stored at its scale comes back within a hair of a whole number of units.
    if (s <= 22) {
        const double scaled = x * std::pow(10.0, s);
        const double r = std::round(scaled);
        if (std::fabs(scaled) < 1e14 && std::fabs(scaled - r) < 1e-3) {
            out.v = static_cast<long long>(r);
            return fits(out) && mag(out.v) < pow10u(p);
        }
    }
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    if (res.ec != std::errc())
        return false;
    std::string_view t(buf, static_cast<std::size_t>(res.ptr - buf));
    const bool negative = !t.empty() && t[0] == '-';
    if (negative)
        t.remove_prefix(1);
    const std::size_t dot = t.find('.');
    std::string_view whole = t.substr(0, dot), frac = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    while (whole.size() > 1 && whole[0] == '0')
        whole.remove_prefix(1);
    if (whole == "0")
        whole = {};
    if (static_cast<int>(whole.size()) > p - s)
        return false;
    u128 v = 0;
    for (char c : whole)
        v = v * 10 + static_cast<unsigned>(c - '0');
    for (int i = 0; i < s; ++i)
        v = v * 10 + (static_cast<std::size_t>(i) < frac.size() ? static_cast<unsigned>(frac[i] - '0') : 0u);
    if (static_cast<std::size_t>(s) < frac.size() && frac[s] >= '5')
        ++v;
    out.v = negative ? -static_cast<__int128>(v) : static_cast<__int128>(v);
    return v < pow10u(p) && fits(out);
}

double toDouble(const Dec& d)
{
    const u128 m = mag(d.v);
    if (m < (u128(1) << 53) && d.s <= 22) {
        const double r = static_cast<double>(static_cast<long long>(m)) / std::pow(10.0, d.s);
        return d.v < 0 ? -r : r;
    }
    return std::strtod(toString(d).c_str(), nullptr);
}

std::string toString(const Dec& d)
{
    u128 m = mag(d.v);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    if (digits.size() < static_cast<std::size_t>(d.s) + 1)
        digits.insert(0, static_cast<std::size_t>(d.s) + 1 - digits.size(), '0');
    if (d.s > 0)
        digits.insert(digits.size() - static_cast<std::size_t>(d.s), 1, '.');
    return d.v < 0 ? "-" + digits : digits;
}

std::string withSeparators(const std::string& plain)
{
    std::size_t start = !plain.empty() && plain[0] == '-' ? 1 : 0;
    std::size_t end = plain.find('.');
    if (end == std::string::npos)
        end = plain.size();
    std::string out = plain.substr(0, start);
    for (std::size_t i = start; i < end; ++i) {
        out += plain[i];
        const std::size_t left = end - i - 1;
        if (left > 0 && left % 3 == 0)
            out += ',';
    }
    return out + plain.substr(end);
}

bool fits(const Dec& d)
{
    if (d.kind == Kind::Money)
        return d.v >= -static_cast<__int128>(9223372036854775807LL) - 1 && d.v <= 9223372036854775807LL;
    if (d.kind == Kind::SmallMoney)
        return d.v >= -2147483648LL && d.v <= 2147483647LL;
    return mag(d.v) < pow10u(d.p);
}

bool rescale(const Dec& in, int p, int s, Dec& out, bool truncate)
{
    return finish(in.v < 0, U256{0, mag(in.v)}, in.s, p, s, Kind::Decimal, truncate, out) == Fault::None;
}

Fault add(const Dec& a, const Dec& b, Dec& out) { return addSigned(a, b, false, out); }
Fault sub(const Dec& a, const Dec& b, Dec& out) { return addSigned(a, b, true, out); }

Fault mul(const Dec& a, const Dec& b, Dec& out)
{
    Kind mk;
    const U256 m = mul128(mag(a.v), mag(b.v));
    const bool neg = (a.v < 0) != (b.v < 0) && a.v != 0 && b.v != 0;
    if (moneyResult(a, b, mk))
        return finish(neg, m, a.s + b.s, 19, 4, mk, false, out);
    int p = a.p + b.p + 1, s = a.s + b.s;
    reduce(p, s);
    return finish(neg, m, a.s + b.s, p, s, Kind::Decimal, false, out);
}

Fault div(const Dec& a, const Dec& b, Dec& out)
{
    if (b.v == 0)
        return Fault::DivideByZero;
    Kind mk;
    const bool money = moneyResult(a, b, mk);
    int s = std::max(6, a.s + b.p + 1);
    int p = a.p - a.s + b.s + s;
    reduce(p, s);
    if (money) {
        p = 19;
        s = 4;
    }
    // a / b at scale s: |a| * 10^(s - a.s + b.s) / |b|, truncated; money
    // is rounded at its four decimals, as a value converted to money is.
    const int e = s + (money ? 1 : 0) - a.s + b.s;
    U256 n{0, mag(a.v)};
    if (e >= 0) {
        for (int k = e; k > 0; k -= 38)
            if (!mulSmall(n, pow10u(k > 38 ? 38 : k), n))
                return Fault::Overflow;
    } else {
        n = shrink(n, -e, true);
    }
    u128 rem = 0;
    U256 q = divmod(n, mag(b.v), rem);
    if (money)
        q = shrink(q, 1, false);
    const bool neg = (a.v < 0) != (b.v < 0) && (q.lo != 0 || q.hi != 0);
    return settle(neg, q, p, s, money ? mk : Kind::Decimal, out) ? Fault::None : Fault::Overflow;
}

Fault mod(const Dec& a, const Dec& b, Dec& out)
{
    if (b.v == 0)
        return Fault::DivideByZero;
    Kind mk;
    const bool money = moneyResult(a, b, mk);
    const int s = std::max(a.s, b.s);
    const int p = std::max(1, std::min(a.p - a.s, b.p - b.s) + s);
    U256 ma{0, mag(a.v)}, mb{0, mag(b.v)};
    mulSmall(ma, pow10u(s - a.s), ma);
    mulSmall(mb, pow10u(s - b.s), mb);
    // Both below 10^76: the remainder by shift and subtract.
    U256 r;
    if (mb.hi == 0) {
        u128 rem = 0;
        divmod(ma, mb.lo, rem);
        r = U256{0, rem};
    } else {
        for (int i = 255; i >= 0; --i) {
            const u128 bit = i >= 128 ? (ma.hi >> (i - 128)) & 1 : (ma.lo >> i) & 1;
            r.hi = (r.hi << 1) | (r.lo >> 127);
            r.lo = (r.lo << 1) | bit;
            if (cmp(r, mb) >= 0)
                r = sub256(r, mb);
        }
    }
    return settle(a.v < 0 && (r.lo != 0 || r.hi != 0), r, money ? 19 : p, s, money ? mk : Kind::Decimal, out)
               ? Fault::None
               : Fault::Overflow;
}

Dec neg(const Dec& a)
{
    Dec r = a;
    r.v = -a.v;
    return r;
}

int sign(const Dec& a) { return a.v < 0 ? -1 : a.v > 0 ? 1 : 0; }

const char* typeName(const Dec& d)
{
    return d.kind == Kind::Money ? "money" : d.kind == Kind::SmallMoney ? "smallmoney" : "numeric";
}

void encode(const Dec& d, unsigned char out[kBlobSize])
{
    std::memcpy(out, kMarker, 3);
    out[3] = static_cast<unsigned char>(d.kind);
    out[4] = static_cast<unsigned char>(d.p);
    out[5] = static_cast<unsigned char>(d.s);
    u128 u = static_cast<u128>(d.v) ^ (u128(1) << 127);
    for (int i = 21; i >= 6; --i) {
        out[i] = static_cast<unsigned char>(u & 0xFF);
        u >>= 8;
    }
}

bool decode(const void* blob, int bytes, Dec& out)
{
    const auto* b = static_cast<const unsigned char*>(blob);
    if (bytes != kBlobSize || !b || std::memcmp(b, kMarker, 3) != 0 || b[3] > 2 || b[4] < 1 || b[4] > 38 || b[5] > b[4])
        return false;
    out.kind = static_cast<Kind>(b[3]);
    out.p = b[4];
    out.s = b[5];
    u128 u = 0;
    for (int i = 6; i < 22; ++i)
        u = (u << 8) | b[i];
    out.v = static_cast<__int128>(u ^ (u128(1) << 127));
    return true;
}

} // namespace db::dec

namespace db::dec {

bool roundAt(const Dec& x, int n, bool truncate, Dec& out)
{
    out = x;
    if (n >= x.s)
        return true;
    const int k = x.s - n; // digits dropped
    if (k > 38) {
        out.v = 0;
        return true;
    }
    U256 m{0, mag(x.v)};
    U256 q = shrink(m, k, truncate);
    if (!mulSmall(q, pow10u(k), q))
        return false;
    Kind kind = x.kind;
    return settle(x.v < 0, q, x.p, x.s, kind, out);
}

} // namespace db::dec
