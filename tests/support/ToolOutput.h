#pragma once
// The output of one of the tests' own tools (pdftotext, pdfinfo, python3 to
// read an XLSX). Bounded, but generously: on a loaded machine a tool can take
// many seconds to start; one that does not finish fails the test by name.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

inline QString toolOutput(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        ADD_FAILURE() << program.toStdString() << " did not finish within 120 s: " << p.errorString().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One entry of a zip file (an XLSX's sheet), as text.
inline QString unzipEntry(const QString& zip, const QString& entry)
{
    return toolOutput(QStringLiteral("python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))"),
                       zip, entry});
}

} // namespace testsupport
