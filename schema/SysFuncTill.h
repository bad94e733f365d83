#pragma once
// The schema upgrade of the workstation's local database: the DDL operations
// every step is made of, the two passes over many tables, the index rule and
// the driver that brings the database to the schema of this build. The
// tables themselves come from the schema catalogue (schema/catalogue/).
//
// Every statement runs alone on tData's local connection; a failing statement
// is reported there, undone alone, and the upgrade goes on. The whole upgrade
// is one transaction of the embedded engine (a group of batches), each
// single operation run outside it its own.

#include <QString>

#include <filesystem>
#include <functional>

// --- existence tests (on tData->tLoadQuery1, which stays open) ---------------
bool dbg_QueryHasRows(const QString& sql);
bool dbg_TableExists(const QString& table);
// The found row stays readable in tData->tLoadQuery1.
bool dbg_ColumnExists(const QString& table, const QString& column);

// --- DDL operations ----------------------------------------------------------
bool dbg_CreateTable(const QString& table, const QString& createText);
bool dbg_DropTable(const QString& table);
bool dbg_AddColumn(const QString& table, const QString& column, const QString& type, const QString& size,
                   const QString& defaultValue);
bool dbg_AlterColumn(const QString& table, const QString& column, const QString& type, const QString& size);
bool dbg_DropColumn(const QString& table, const QString& column);
bool dbg_CreateIndex(const QString& table, const QString& index, const QString& columns);

// --- passes and the driver ---------------------------------------------------
void dbg_WidenCompanyBranchColumns();
void dbg_FixDescriptionColumns();
bool dbg_CreateIndexes();
// False when the catalogue could not be read (reported): nothing was done;
// or when the upgrade's transaction could not be committed (reported):
// nothing was kept. A failing statement is reported where it fails and does
// not stop the rest.
bool dbg_UpgradeDatabase();
// Reads the catalogue from folder instead (empty: the installed one).
void dbg_SetCatalogueFolder(const std::filesystem::path& folder);

// Runs one statement as the whole SQL batch of the local database; its result.
bool dbg_RunStatement(const QString& statement);

// Called after every statement run through dbg_RunStatement, with the
// statement and its result. For tests and measurements; empty by default.
using TDbgStatementObserver = std::function<void(const QString& statement, bool ok)>;
void dbg_SetStatementObserver(TDbgStatementObserver observer);
