// The engine's exact decimals at their limits: 38 digits, scale reduction,
// rounding, signs, money's range and the blob form's order.

#include "platform/db/Decimal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using namespace db::dec;

namespace {

Dec num(const std::string& t)
{
    Dec d;
    EXPECT_TRUE(parse(t, d)) << t;
    return d;
}

std::string show(Fault f, const Dec& d)
{
    if (f == Fault::Overflow)
        return "overflow";
    if (f == Fault::DivideByZero)
        return "divide by zero";
    return toString(d) + " (" + std::to_string(d.p) + "," + std::to_string(d.s) + ")";
}

TEST(Decimal, OperatorsFollowSqlServersPrecisionAndScale)
{
    struct Case {
        const char *a, *op, *b, *want;
    };
    const Case cases[] = {
        {"10.00", "/", "3", "3.333333 (8,6)"}, // 3 read as text is decimal(1,0); an int is (10,0)
        {"0.30", "-", "0.10", "0.20 (3,2)"},
        {"-0.05", "*", "3", "-0.15 (4,2)"},
        {"12.50", "*", "12.50", "156.2500 (9,4)"},
        {"-7.5", "%", "2", "-1.5 (2,1)"},
        {"7.5", "%", "-2", "1.5 (2,1)"},
        {"1", "/", "0", "divide by zero"},
        {"99999999999999999999999999999999999999", "+", "1", "overflow"},
        {"-99999999999999999999999999999999999999", "-", "1", "overflow"},
        {"0.00000000000000000000000000000000000001", "*", "0.1", "0.0000000000000000000000000000000000000 (38,37)"},
        {"1234567890123456789012345678.1234567890", "*", "2", "2469135780246913578024691356.24691358 (38,8)"},
        {"1", "/", "3.0000000000000000000000000000000000", "0.333333 (38,6)"},
        {"-2", "/", "3", "-0.666666 (7,6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        const Dec a = num(c.a), b = num(c.b);
        Dec r;
        const Fault f = c.op[0] == '+'   ? add(a, b, r)
                        : c.op[0] == '-' ? sub(a, b, r)
                        : c.op[0] == '*' ? mul(a, b, r)
                        : c.op[0] == '/' ? div(a, b, r)
                                         : mod(a, b, r);
        EXPECT_EQ(show(f, r), c.want);
    }
}

TEST(Decimal, RoundingAndConversions)
{
    Dec r;
    ASSERT_TRUE(roundAt(num("2.675"), 2, false, r));
    EXPECT_EQ(toString(r), "2.680");
    ASSERT_TRUE(roundAt(num("-2.675"), 2, true, r));
    EXPECT_EQ(toString(r), "-2.670");
    ASSERT_TRUE(roundAt(num("1250.5"), -2, false, r));
    EXPECT_EQ(toString(r), "1300.0");
    EXPECT_FALSE(roundAt(num("9.99"), 1, false, r)); // 10.0 does not fit decimal(3,2)
    ASSERT_TRUE(fromDouble(1.005, 10, 2, r));
    EXPECT_EQ(toString(r), "1.01");
    ASSERT_TRUE(fromDouble(-0.1, 10, 2, r));
    EXPECT_EQ(toString(r), "-0.10");
    EXPECT_FALSE(fromDouble(123456789.0, 10, 2, r));
    EXPECT_EQ(toDouble(num("3.3333333333333")), 3.3333333333333);
    EXPECT_EQ(withSeparators("-1234567.50"), "-1,234,567.50");
    Dec m = num("922337203685477.5807");
    m.kind = Kind::Money;
    m.p = 19;
    EXPECT_TRUE(fits(m));
    Dec sum;
    Dec tiny = num("0.0001");
    tiny.kind = Kind::Money;
    EXPECT_EQ(add(m, tiny, sum), Fault::Overflow);
    EXPECT_FALSE(parse("1e5", r));
    EXPECT_FALSE(parse("", r));
    EXPECT_FALSE(parse("1.2.3", r));
    EXPECT_FALSE(parse(std::string(39, '9'), r));
}

// The blob form of two values of one type orders as the values do, so
// SQLite's MIN, MAX and DISTINCT over it give the right answers.
TEST(Decimal, BlobsOrderAsTheirValues)
{
    std::mt19937_64 gen(20261218);
    for (int i = 0; i < 2000; ++i) {
        Dec a, b;
        a.p = b.p = 20;
        a.s = b.s = 4;
        a.v = static_cast<long long>(gen() % 2000000000001ULL) - 1000000000000LL;
        b.v = static_cast<long long>(gen() % 2000000000001ULL) - 1000000000000LL;
        unsigned char ea[kBlobSize], eb[kBlobSize];
        encode(a, ea);
        encode(b, eb);
        const int c = std::memcmp(ea, eb, kBlobSize);
        EXPECT_EQ(c < 0, a.v < b.v);
        EXPECT_EQ(c == 0, a.v == b.v);
        Dec back;
        ASSERT_TRUE(decode(ea, kBlobSize, back));
        EXPECT_TRUE(back.v == a.v && back.p == a.p && back.s == a.s);
    }
    unsigned char junk[kBlobSize] = {1, 2, 3};
    Dec d;
    EXPECT_FALSE(decode(junk, kBlobSize, d));
}

} // namespace
