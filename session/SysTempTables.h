#pragma once
// Session temp tables ("#" tables on the company connection): built one at a
// time as a pending CREATE statement, then created and later dropped through
// the company data module's batch.
//
// Column type letters (exact, upper case): "C" nvarchar(size), "X"
// nvarchar(max), "F" float, "M" money, "I" int, "P" Image.

#include <QString>

// Drops "#" + TableName if it exists and starts the pending statement for it.
void CreateTempTable(const QString& TableName);
// Appends a column to the pending statement; Size is used only for "C".
void AddTempTableField(const QString& ColumnName, const QString& TypeLetter, int Size);
// Closes the pending statement and creates the table.
bool ExecCreateTempTable();
// Drops "#" + TableName if it exists; dropping a missing table succeeds.
bool DropTempTable(const QString& TableName);
