#pragma once
// Loads the signed-in user's access options and report access levels.

#include <QString>

// Every access definition of the suite starts denied; the user group's
// options and then the user's own options for the branch are laid over
// them, module by module. Then the report access levels. Failures are
// reported and the load goes on.
void acc_LoadAllAccess(const QString& CO, const QString& Branch, const QString& UserCode);
