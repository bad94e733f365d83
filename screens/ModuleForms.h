#pragma once
// The window class of each module code of the main window's buttons.

#include "session/SysKWPMDI.h"

#include <QString>

// A new window of the module, or nullptr for a code that has none.
TMdiChildForm* smdi_CreateModuleForm(const QString& moduleCode, const QString& title);
// The object name of the module's window ("frmKWP100"), empty for other codes.
QString smdi_ModuleFormName(const QString& moduleCode);
