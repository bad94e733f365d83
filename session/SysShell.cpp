#include "session/SysShell.h"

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
