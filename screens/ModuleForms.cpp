#include "ModuleForms.h"

#include "TfrmKWP100.h"
#include "TfrmKWP200.h"
#include "TfrmKWP210.h"
#include "TfrmKWP220.h"
#include "TfrmKWP300.h"
#include "TfrmKWP400.h"

#include <QStringList>

namespace {
const QStringList& moduleCodes()
{
    static const QStringList codes = {QStringLiteral("KWP100"), QStringLiteral("KWP200"), QStringLiteral("KWP210"),
                                      QStringLiteral("KWP220"), QStringLiteral("KWP300"), QStringLiteral("KWP400")};
    return codes;
}
} // namespace

QString smdi_ModuleFormName(const QString& moduleCode)
{
    return moduleCodes().contains(moduleCode) ? QStringLiteral("frm") + moduleCode : QString();
}

TMdiChildForm* smdi_CreateModuleForm(const QString& moduleCode, const QString& title)
{
    if (!moduleCodes().contains(moduleCode))
        return nullptr;
    if (moduleCode == QLatin1String("KWP100"))
        return new TfrmKWP100;
    if (moduleCode == QLatin1String("KWP200"))
        return new TfrmKWP200;
    if (moduleCode == QLatin1String("KWP210"))
        return new TfrmKWP210;
    if (moduleCode == QLatin1String("KWP220"))
        return new TfrmKWP220;
    if (moduleCode == QLatin1String("KWP300"))
        return new TfrmKWP300;
    if (moduleCode == QLatin1String("KWP400"))
        return new TfrmKWP400;
    // Screens not built yet open as an empty window of their class.
    return new TMdiChildForm(moduleCode, title);
}
