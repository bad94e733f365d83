#pragma once
// The customer's own screens (statement, statement report and account
// details) on the demo: the shared demo session with the helpers these
// tests use to describe what was shown and to compare the SQL sent.

#include "tests/support/CorpusText.h"
#include "tests/support/DemoSession.h"

#include <QString>
#include <QStringList>

#include <ostream>

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace accounttests {

using testsupport::corpusText;
using testsupport::DialogRecorder;
using testsupport::TempDir;
using AccountScreensFixture = testsupport::DemoSession;


// What a recorded form showed, in one line.
inline QString describe(const testsupport::ShownForm& s)
{
    if (s.code == QLatin1String("CMN001"))
        return "CMN001 " + s.fields.value("xErrorNo").toString() + " " + s.fields.value("xMessage").toString().trimmed();
    if (s.code == QLatin1String("CMN002") || s.code == QLatin1String("CMN003"))
        return s.code + " " + s.fields.value("xMessage").toString();
    return s.code;
}

inline QStringList described(const DialogRecorder& rec, std::size_t from = 0)
{
    QStringList out;
    for (std::size_t i = from; i < rec.shown.size(); ++i)
        out << describe(rec.shown[i]);
    return out;
}

// The text without trailing blanks (the corpus keeps none).
inline QString rtrim(QString s)
{
    while (s.endsWith(' '))
        s.chop(1);
    return s;
}

// A query's SQL lines as the corpus keeps a query: joined by line feeds.
inline QString queryText(const QStringList& lines)
{
    return rtrim(lines.join('\n'));
}

} // namespace accounttests
