#pragma once
// Exports the rows of one report dataset as an Excel workbook in the Temp
// folder of the program and opens it.

#include "platform/report/ReportEngine.h"

#include <QString>

// The workbook's path, or empty after reporting a failure. The name comes
// from the report definition: nothing in it may lead out of the folder.
QString rep_ExportDatasetToExcel(const report::Dataset& data, const QString& name, bool open = true);
