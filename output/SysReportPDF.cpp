#include "SysReportPDF.h"

#include <QFileInfo>

QString sg_SafePDFBaseName(const QString& baseName)
{
    QString out;
    out.reserve(baseName.size());
    for (const QChar c : baseName) {
        const bool bad = c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
                         c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
                         c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                         c == QLatin1Char('|');
        out += bad ? QLatin1Char('_') : c;
    }
    // Never a hidden file, "." or "..".
    if (out.startsWith(QLatin1Char('.')))
        out[0] = QLatin1Char('_');
    return out;
}

QString sg_PdfAttachmentProblem(const QString& path)
{
    const QFileInfo f(path.trimmed());
    if (!f.isFile())
        return QStringLiteral("The PDF to send is not there: ") + path.trimmed();
    if (f.size() == 0)
        return QStringLiteral("The PDF to send is empty: ") + path.trimmed();
    return {};
}
