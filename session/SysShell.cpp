#include "session/SysShell.h"

#include "session/SysFuncGlobal.h"

#include <QDir>

#include <QDesktopServices>
#include <QUrl>

namespace {
ShellOpener& opener()
{
    static ShellOpener o;
    return o;
}
} // namespace

void sg_SetShellOpener(ShellOpener o)
{
    opener() = std::move(o);
}

bool sg_ShellOpen(const QString& path)
{
    if (opener())
        return opener()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool sg_ShellOpenWritten(const QString& path)
{
    if (sg_ShellOpen(path))
        return true;
    sg_MessageBox(QStringLiteral("No program could open the file. It was written to:\r") + QDir::toNativeSeparators(path),
                  false);
    return false;
}

bool sg_ShellOpenFolder(const QString& folder)
{
    if (sg_ShellOpen(folder))
        return true;
    sg_MessageBox(QStringLiteral("No program could open the folder. It is:\r") + QDir::toNativeSeparators(folder), false);
    return false;
}
