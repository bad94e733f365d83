#pragma once
// Loads the parameters and VAT rates of a company and branch at sign-in.

#include <QString>

// Definitions and defaults, then the company, branch, user-group and module
// values, then the VAT rates. A step that fails is reported and the load
// goes on with the next one.
void par_LoadParams(const QString& CO, const QString& Branch);
