#pragma once
// DDL of the embedded engine with SQL Server's rules: typed columns whose
// limits are enforced by triggers, ALTER COLUMN / DROP COLUMN by rebuilding
// the table, named primary keys, and the catalogue views the program reads
// (INFORMATION_SCHEMA.TABLES, INFORMATION_SCHEMA.COLUMNS, SysIndexes).

#include "Error.h"
#include "TsqlTranslator.h"

#include <string>

struct sqlite3;

namespace db::embedded {

// Pragmas, catalogue views and the key register of a fresh connection.
bool setupConnection(sqlite3* db, Error& err);

// Carries out one DDL step inside a savepoint: all of it or nothing.
bool runDdl(sqlite3* db, const tsql::Step& step, Error& err);

// The catalogue views' snapshot: whole, or one (non-temp) table after DDL on it.
bool refreshCatalog(sqlite3* db, Error& err);
bool refreshCatalogTable(sqlite3* db, const std::string& table, Error& err);

// Runs native SQL; on failure fills err with the SQL Server form of the error.
bool execNative(sqlite3* db, const std::string& sql, Error& err);

// SQL Server's number, text and SQLSTATE for an SQLite failure.
Error mapError(sqlite3* db, int rc);
Error mapMessage(const std::string& sqliteMessage, int rc);

} // namespace db::embedded
