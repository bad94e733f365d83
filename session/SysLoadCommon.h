#pragma once
// Look-ups in the Common database.

#include <QString>

// The display name of a program file from vcMainMenu; empty when none.
QString slc_GetEXETitle(const QString& exeName);
