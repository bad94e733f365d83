#pragma once
// Slip bytes as readable text for golden files: CR LF ends a line, the
// ESC/POS commands of the slips become tokens such as <ESC @> or
// <GS k EAN13 "600000000123">, a raster image a token with its size, other
// control bytes <0xNN>, and text bytes Windows-1252 characters.

#include <QByteArray>
#include <QString>

namespace testsupport {

inline QString decodeSlip(const QByteArray& b)
{
    static const char16_t cp1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                        0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    auto at = [&](qsizetype i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0x100u; };
    auto arg = [](unsigned v) {
        // Arguments sent as digits ('1', '0') read as such; others in hex.
        return v >= 0x30 && v <= 0x39 ? QStringLiteral("'%1'").arg(QChar(v)) : QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
    };
    const QByteArray drawer = QByteArray::fromHex("1b70311b70311b70301b70301b701b32fa0f");
    QString out;
    qsizetype i = 0;
    while (i < b.size()) {
        const unsigned c = at(i);
        if (c == 0x0D && at(i + 1) == 0x0A) {
            out += QLatin1Char('\n');
            i += 2;
        } else if (b.mid(i, drawer.size()) == drawer) {
            out += QStringLiteral("<DRAWER PULSE>");
            i += drawer.size();
        } else if (c == 0x1B && at(i + 1) == 0x40) {
            out += QStringLiteral("<ESC @>");
            i += 2;
        } else if (c == 0x1B && at(i + 1) == 0x6D) {
            out += QStringLiteral("<ESC m>");
            i += 2;
        } else if (c == 0x1B && at(i + 1) == 0x30) {
            out += QStringLiteral("<ESC 0>");
            i += 2;
        } else if (c == 0x1D && at(i + 1) == 0x2F) {
            out += QStringLiteral("<GS />");
            i += 2;
        } else if (c == 0x1B && QByteArray("!EaP-p").contains(static_cast<char>(at(i + 1))) && at(i + 2) < 0x100) {
            out += QStringLiteral("<ESC %1 %2>").arg(QChar(at(i + 1))).arg(arg(at(i + 2)));
            i += 3;
        } else if (c == 0x1D && QByteArray("BhwHf").contains(static_cast<char>(at(i + 1))) && at(i + 2) < 0x100) {
            out += QStringLiteral("<GS %1 %2>").arg(QChar(at(i + 1))).arg(arg(at(i + 2)));
            i += 3;
        } else if (c == 0x1D && at(i + 1) == 0x6B && at(i + 2) < 0x100) {
            const unsigned m = at(i + 2);
            qsizetype end = b.indexOf('\0', i + 3);
            if (end < 0)
                end = b.size();
            out += QStringLiteral("<GS k %1 \"%2\">")
                       .arg(m == 2 ? QStringLiteral("EAN13") : m == 4 ? QStringLiteral("CODE39") : QString::number(m))
                       .arg(QString::fromLatin1(b.mid(i + 3, end - i - 3)));
            i = end + 1;
        } else if (c == 0x1D && at(i + 1) == 0x76 && at(i + 2) == 0x30 && at(i + 7) < 0x100) {
            const unsigned rowBytes = at(i + 4) + 256 * at(i + 5), rows = at(i + 6) + 256 * at(i + 7);
            const qsizetype n = static_cast<qsizetype>(rowBytes) * rows;
            const QByteArray data = b.mid(i + 8, n);
            int ones = 0;
            for (char d : data)
                for (int k = 0; k < 8; ++k)
                    ones += (static_cast<unsigned char>(d) >> k) & 1;
            out += QStringLiteral("<GS v 0 %1 bytes x %2 rows, %3 data bytes, %4 set bits>").arg(rowBytes).arg(rows).arg(data.size()).arg(ones);
            i += 8 + n;
        } else if (c < 0x20 || c == 0x7F) {
            out += QStringLiteral("<0x%1>").arg(c, 2, 16, QLatin1Char('0'));
            ++i;
        } else if (c >= 0x80 && c < 0xA0) {
            out += QChar(cp1252[c - 0x80]);
            ++i;
        } else {
            out += QChar(c);
            ++i;
        }
    }
    return out;
}

} // namespace testsupport
