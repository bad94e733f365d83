#pragma once
// DDL of the embedded engine with SQL Server's rules: typed columns whose
// limits are CHECK constraints (triggers on tables of older versions), ALTER COLUMN / DROP COLUMN by rebuilding
// the table, named primary keys, and the catalogue views the program reads
// (INFORMATION_SCHEMA.TABLES, INFORMATION_SCHEMA.COLUMNS, SysIndexes).

#include "Error.h"
#include "TsqlTranslator.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db::embedded {

// Pragmas, catalogue views and the key register of a fresh connection.
bool setupConnection(sqlite3* db, Error& err);

class CatalogCache;

// The catalogue views' snapshot of one connection, kept in step with the
// engine's own DDL: no scan of the schema, and statements that only touch
// the snapshot, prepared once. A table's columns are read again when next
// asked for.
class CatalogSnapshot {
public:
    explicit CatalogSnapshot(sqlite3* db) : db_(db) {}
    ~CatalogSnapshot();
    CatalogSnapshot(const CatalogSnapshot&) = delete;
    CatalogSnapshot& operator=(const CatalogSnapshot&) = delete;

    // Tables by their stored names; tables outside the snapshot are passed over.
    bool tableMade(const std::string& table, Error& err);
    bool columnsChanged(const std::string& table);
    bool tableDropped(const std::string& table, Error& err);
    // key: a primary key on the identity column (SysIndexes indid 1).
    bool indexAdded(const std::string& name, const std::string& table, bool key, Error& err);
    bool indexDropped(const std::string& name, const std::string& table, Error& err);

private:
    sqlite3_stmt* prepared(int which, Error& err);
    bool run(int which, std::initializer_list<const std::string*> params, Error& err);
    CatalogCache* columns();
    sqlite3* db_;
    CatalogCache* columns_ = nullptr; // the connection's, found once
    std::vector<sqlite3_stmt*> stmts_;
};

// What DDL keeps beside the schema: the catalogue snapshot, when it is in
// step with the schema (its rows then follow the step); and, inside a group
// of batches, the tables (lower-case name -> name) whose column-rule
// triggers are made later, by applyColumnRules, before rows are written.
struct DdlContext {
    CatalogSnapshot* catalog = nullptr;
    std::map<std::string, std::string>* deferredRules = nullptr;
};

// Carries out one DDL step inside a savepoint: all of it or nothing.
bool runDdl(sqlite3* db, const tsql::Step& step, Error& err, const DdlContext& ctx = {});

// The triggers that give a table SQL Server's column rules, made again from
// its columns (nothing for a table that is gone).
bool applyColumnRules(sqlite3* db, const std::string& table, Error& err);

// The catalogue views' snapshot made again whole.
bool refreshCatalog(sqlite3* db, Error& err);

// The hidden index that lets a unique index's key hold NULL once (columns
// quoted, as a step's names; filter: the index's WHERE, or "").
std::string nullKeyIndexSql(const std::string& schema, const std::string& index, const std::string& table,
                            const std::vector<std::string>& columns, const std::string& filter);

// Runs native SQL; on failure fills err with the SQL Server form of the error.
bool execNative(sqlite3* db, const std::string& sql, Error& err);

// SQL Server's number, text and SQLSTATE for an SQLite failure.
Error mapError(sqlite3* db, int rc);
Error mapMessage(const std::string& sqliteMessage, int rc);

} // namespace db::embedded
