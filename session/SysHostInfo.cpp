#include "session/SysHostInfo.h"

#include "session/SysFuncGlobal.h"

#include <QHostInfo>
#include <QStringList>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

QString GetPCName()
{
    return QHostInfo::localHostName().left(20);
}

QString sg_FormatFileVersion(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return {};
    bool ok1, ok2, ok3;
    int major = parts[0].toInt(&ok1), minor = parts[1].toInt(&ok2), release = parts[2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || major < 0 || minor < 0 || release < 0)
        return {};
    return QString::number(major) + QLatin1Char('.') + QString::number(minor).rightJustified(2, QLatin1Char('0')) +
           QLatin1Char('.') + QString::number(release).rightJustified(2, QLatin1Char('0'));
}

QString GetEXEVersion()
{
    // The build's project version stands in for the file's version resource.
    QString v = sg_FormatFileVersion(QStringLiteral(VTX_VERSION));
    if (v.isEmpty()) {
        sg_MessageBox(QStringLiteral("Get Program Version FAILED"));
        return QStringLiteral("0.0.0");
    }
    return v;
}

bool sg_DisableCoreDumps()
{
    // Both: a core pattern that pipes to a collector ignores the size limit,
    // the dumpable flag it does not.
    const rlimit none{0, 0};
    const bool limited = setrlimit(RLIMIT_CORE, &none) == 0;
    const bool undumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return limited && undumpable;
}

void sg_KeepFilesPrivate()
{
    // The process's mask covers every writer, SQLite's own files included.
    ::umask(077);
}
