#include "SysNumToWords.h"

#include "platform/report/ReportEngine.h"

#include <cmath>


namespace {

const char* const kUnits[] = {"ZERO", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};
const char* const kTeens[] = {"TEN",     "ELEVEN",  "TWELVE",    "THIRTEEN", "FOURTEEN",
                              "FIFTEEN", "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
const char* const kTens[] = {"", "", "TWENTY", "THIRTY", "FORTY", "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};
// Groups of three digits; 64-bit values reach the sixth.
const char* const kGroups[] = {"", "THOUSAND", "MILLION", "BILLION", "TRILLION", "QUADRILLION", "QUINTILLION"};

} // namespace

QString NumberToWords(long long value)
{
    const QString s = QString::number(value);
    const int len = s.size();
    QString result;
    for (int i = len; i >= 1; --i) {
        const QChar ch = s[i - 1];
        if (!ch.isDigit())
            return {};
        const int d = ch.digitValue();
        const int e = len - i + 1;
        if (e % 3 == 0) {
            if (d > 0)
                result = QLatin1String(kUnits[d]) + QStringLiteral(" HUNDRED ") + result;
        } else if (e % 3 == 2) {
            if (d > 0)
                result = QLatin1String(kTens[d]) + QLatin1Char(' ') + result;
        } else {
            QString group;
            bool silent = false;
            if (i == 1)
                group = QLatin1String(kUnits[d]) + QLatin1Char(' ');
            else if (s[i - 2] == QLatin1Char('1'))
                group = QLatin1String(kTeens[d]) + QLatin1Char(' ');
            else if (d > 0)
                group = QLatin1String(kUnits[d]) + QLatin1Char(' ');
            else
                silent = s[i - 2] == QLatin1Char('0') && (i < 3 || s[i - 3] == QLatin1Char('0'));
            if (!silent && e > 1)
                group += QLatin1String(kGroups[e / 3]) + QLatin1Char(' ');
            result = group + result;
        }
    }
    return result;
}

QString AmountToWords(double amount)
{
    // Whole cents as the printed figure has them (decimal, halves away from
    // zero); past the exact digits the figure prints marks, and the words
    // are refused as a failed expression is.
    if (!std::isfinite(amount))
        return report::Engine::errorMarker();
    const QString digits = report::roundedDigits(amount, 2);
    if (digits.isEmpty() || digits.size() > report::kExactDigits)
        return report::Engine::errorMarker();
    const long long absCents = digits.toLongLong();
    const long long rands = amount < 0 ? -(absCents / 100) : absCents / 100; // toward zero
    const long long cents = absCents % 100;
    // Negative rands have no words: the word walk stops at the sign.
    const QString randWords = NumberToWords(rands);
    const QString centWords = NumberToWords(cents);
    if (centWords.trimmed() == QLatin1String("ZERO"))
        return randWords + QStringLiteral("RANDS ONLY ");
    return randWords + QStringLiteral("RANDS AND ") + centWords + QStringLiteral(" CENTS ");
}
