#include "EmbeddedSchema.h"
#include "Text.h"

#include "EmbeddedFunctions.h"
#include "TsqlLexer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace db::embedded {

using tsql::ColumnDef;
using tsql::quoteIdent;
using tsql::quoteString;
using tsql::Step;

namespace {

// Register of named primary keys (SQLite has no named constraints). A key on
// the identity column is the rowid itself; any other key is a unique index.
constexpr const char* kKeysTable = "_tsql_keys";
// Register of default constraints: SQL Server names every default (by its
// CONSTRAINT, else it makes a name up), and a column cannot be dropped while
// its default is there. One per schema: a #temp table's is in temp. A
// default the register does not know (a table made outside this engine) has
// no name and keeps nobody from dropping its column.
constexpr const char* kDefaultsTable = "_tsql_defaults";

std::string schemaOf(const std::string& table) { return !table.empty() && table[0] == '#' ? "temp" : "main"; }

std::string qualified(const std::string& table) { return schemaOf(table) + "." + quoteIdent(table); }

Error sqlError(int code, std::string msg, std::string state)
{
    return Error{std::move(msg), code, std::move(state)};
}

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

// Rows of a small native query, as text.
bool queryText(sqlite3* db, const std::string& sql, const std::vector<std::string>& params,
               std::vector<std::vector<std::optional<std::string>>>& rows, Error& err)
{
    Stmt st;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st.s, nullptr);
    if (rc != SQLITE_OK) {
        err = mapError(db, rc);
        return false;
    }
    for (std::size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(st.s, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        std::vector<std::optional<std::string>> row;
        for (int c = 0; c < sqlite3_column_count(st.s); ++c) {
            if (sqlite3_column_type(st.s, c) == SQLITE_NULL)
                row.emplace_back();
            else
                row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.s, c)));
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        err = mapError(db, rc);
        return false;
    }
    return true;
}

// A name as the engine's NOCASE compares it: ASCII letters in lower case,
// trailing blanks left off (see compareText).
std::string foldName(std::string_view name)
{
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// One row of INFORMATION_SCHEMA.COLUMNS.
struct CatColumn {
    std::string name, key; // key: the name folded
    int pos = 0;
    std::optional<std::string> dflt;
    bool nullable = true;
    std::string dataType;
    std::optional<long long> maxLength;
    std::optional<int> precision;
};
using CatColumns = std::vector<CatColumn>;

bool readColumnRows(sqlite3* db, const std::string& table, CatColumns& out, Error& err);
bool parseColumnRows(std::string_view sql, CatColumns& out);

} // namespace

// What a connection's snapshot holds in memory: every table (and view) of
// it by its folded name, in the order of the engine's NOCASE, with its
// column rows once a query has asked for them; the names of its indexes; and
// whether the schema has triggers the engine did not make. A table the
// engine's DDL changes only forgets its rows: making them anew row by row
// after every step, and the whole of them at every refresh, cost more than
// reading those asked for.
class CatalogCache {
public:
    struct Table {
        std::string name; // as stored
        bool view = false;
        std::shared_ptr<const CatColumns> columns; // null until asked for
        std::string sql; // its CREATE text as the refresh read it; "" once changed since
    };

    void reset(std::map<std::string, Table> tables, std::map<std::string, std::string> indexes, bool foreignTriggers)
    {
        tables_ = std::move(tables);
        indexes_ = std::move(indexes);
        foreignTriggers_ = foreignTriggers;
    }
    void tableMade(const std::string& table) { tables_[foldName(table)] = Table{table, false, nullptr, {}}; }
    void tableDropped(const std::string& table)
    {
        const std::string key = foldName(table);
        tables_.erase(key);
        for (auto it = indexes_.begin(); it != indexes_.end();)
            it = it->second == key ? indexes_.erase(it) : std::next(it);
    }
    void columnsChanged(const std::string& table)
    {
        auto it = tables_.find(foldName(table));
        if (it != tables_.end()) {
            it->second.columns.reset();
            it->second.sql.clear();
        }
    }
    void indexAdded(const std::string& name, const std::string& table) { indexes_[foldName(name)] = foldName(table); }
    void indexDropped(const std::string& name) { indexes_.erase(foldName(name)); }

    const Table* table(const std::string& name) const
    {
        auto it = tables_.find(foldName(name));
        return it == tables_.end() ? nullptr : &it->second;
    }
    bool hasIndex(const std::string& name) const { return indexes_.count(foldName(name)) != 0; }
    bool foreignTriggers() const { return foreignTriggers_; }

    // The table's entry with its rows read; nullptr with err unset when the
    // snapshot has no such table.
    const Table* columnsOf(sqlite3* db, std::map<std::string, Table>::iterator it, Error& err)
    {
        if (it == tables_.end())
            return nullptr;
        if (!it->second.columns) {
            auto cols = std::make_shared<CatColumns>();
            // The CREATE text in the form the engine writes tells the columns
            // at a fraction of what SQLite's pragma costs; any other is asked.
            if (it->second.sql.empty() || !parseColumnRows(it->second.sql, *cols)) {
                cols->clear();
                if (!readColumnRows(db, it->second.name, *cols, err))
                    return nullptr;
            }
            it->second.columns = std::move(cols);
        }
        return &it->second;
    }
    std::map<std::string, Table>& tables() { return tables_; }

private:
    std::map<std::string, Table> tables_; // std::string orders bytes as unsigned, as compareText does
    std::map<std::string, std::string> indexes_; // folded index name -> folded table name
    bool foreignTriggers_ = true;
};

namespace {

std::mutex gCatalogCachesMutex;
std::unordered_map<sqlite3*, CatalogCache*> gCatalogCaches;

CatalogCache* catalogCacheOf(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(gCatalogCachesMutex);
    auto it = gCatalogCaches.find(db);
    return it == gCatalogCaches.end() ? nullptr : it->second;
}

// The snapshot of the connection whose DDL step runs on this thread, while
// the engine holds it in step with the schema: name look-ups of the step
// are answered from it (see runDdl).
thread_local CatalogCache* t_inStep = nullptr;
thread_local sqlite3* t_inStepDb = nullptr;

CatalogCache* inStepCache(sqlite3* db) { return t_inStepDb == db ? t_inStep : nullptr; }

bool inCatalog(const std::string& table);

// The stored name of a table (or view), or nothing.
std::optional<std::string> findTable(sqlite3* db, const std::string& table, bool viewsToo, Error& err)
{
    // A snapshot in step knows every table and view of its kind by the
    // engine's NOCASE, as the look-ups below do.
    if (const CatalogCache* c = inStepCache(db); c && inCatalog(table)) {
        const CatalogCache::Table* t = c->table(table);
        if (t && (viewsToo || !t->view))
            return t->name;
        return std::nullopt;
    }
    std::vector<std::vector<std::optional<std::string>>> rows;
    // The schema's own look-up by name first: no read through sqlite_master,
    // which holds every trigger's text. Only a name it does not know is
    // looked for there, with the engine's NOCASE (trailing blanks too).
    {
        Error ignored;
        if (queryText(db, "PRAGMA " + schemaOf(table) + ".table_list(" + quoteString(table) + ")", {}, rows, ignored))
            for (const auto& r : rows) // schema, name, type, ...
                if (r.size() > 2 && r[1] && r[2] &&
                    (*r[2] == "table" || *r[2] == "virtual" || *r[2] == "shadow" || (viewsToo && *r[2] == "view")))
                    return r[1];
        rows.clear();
    }
    std::string sql = "SELECT name, type FROM " + schemaOf(table) +
                      ".sqlite_master WHERE name = ?1 COLLATE NOCASE AND type IN ('table'" +
                      (viewsToo ? ",'view'" : "") + ")";
    if (!queryText(db, sql, {table}, rows, err) || rows.empty())
        return std::nullopt;
    return rows[0][0];
}

bool isView(sqlite3* db, const std::string& table)
{
    Error e;
    std::vector<std::vector<std::optional<std::string>>> rows;
    queryText(db, "SELECT 1 FROM " + schemaOf(table) + ".sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE",
              {table}, rows, e);
    return !rows.empty();
}

Error cannotFind(const std::string& table)
{
    return sqlError(4902, "Cannot find the object \"" + table +
                              "\" because it does not exist or you do not have permissions.",
                    "42S02");
}

// The stored name of a table the statement needs; "cannot find" when missing.
std::optional<std::string> existingTable(sqlite3* db, const std::string& table, Error& err)
{
    auto stored = findTable(db, table, false, err);
    if (!stored && !err.isSet())
        err = cannotFind(table);
    return stored;
}

std::vector<ColumnDef> readColumns(sqlite3* db, const std::string& table, Error& err)
{
    std::vector<std::vector<std::optional<std::string>>> rows;
    std::vector<ColumnDef> cols;
    // The pragma itself: through its table-valued form every column read is
    // a copy, and tables here have up to a hundred and more columns.
    if (!queryText(db, "PRAGMA " + schemaOf(table) + ".table_info(" + quoteString(table) + ")", {}, rows, err))
        return cols;
    for (auto& r : rows) { // cid, name, type, notnull, dflt_value, pk
        ColumnDef c;
        c.name = r[1].value_or("");
        c.type = lower(r[2].value_or(""));
        if (auto p = c.type.find("(-1)"); p != std::string::npos)
            c.type.replace(p, 4, "(max)");
        c.notNull = r[3].value_or("0") == "1";
        if (r[4])
            c.defaultExpr = "(" + *r[4] + ")";
        c.identity = r[5].value_or("0") == "1" && c.type == "integer";
        if (c.type == "integer")
            c.type = "int";
        cols.push_back(std::move(c));
    }
    return cols;
}

// What SQLite's own schema says of a column it knows by that name (ASCII
// case aside), read without a statement: nothing for a name it does not
// know, for the rowid's own names, and for a view's columns.
struct ColumnMeta {
    std::string type; // as readColumns gives it
    bool notNull = false, pk = false, autoinc = false;
};

std::optional<ColumnMeta> columnMeta(sqlite3* db, const std::string& table, const std::string& column)
{
    const std::string l = lower(column);
    if (l == "rowid" || l == "oid" || l == "_rowid_")
        return std::nullopt;
    const char* type = nullptr;
    int notNull = 0, pk = 0, autoinc = 0;
    if (sqlite3_table_column_metadata(db, schemaOf(table).c_str(), table.c_str(), column.c_str(), &type, nullptr, &notNull,
                                      &pk, &autoinc) != SQLITE_OK)
        return std::nullopt;
    ColumnMeta m{lower(type ? type : ""), notNull != 0, pk != 0, autoinc != 0};
    if (auto p = m.type.find("(-1)"); p != std::string::npos)
        m.type.replace(p, 4, "(max)");
    if (m.type == "integer")
        m.type = "int";
    return m;
}

// A column of the table by name, as stored.
std::vector<ColumnDef>::iterator findColumn(std::vector<ColumnDef>& cols, const std::string& name)
{
    return std::find_if(cols.begin(), cols.end(), [&](const ColumnDef& c) { return lower(c.name) == lower(name); });
}

// A table's column rules are CHECK constraints of its columns (see
// tsql::columnRules). A column of a table made by an older version has
// none: triggers give it the rules instead: text longer than its declared
// length and non-numeric text in a numeric column are refused; '' (or
// blanks) in a numeric column is stored as 0, a fraction in an integer
// column loses its fraction.
bool refreshTriggers(sqlite3* db, const std::string& table, Error& err)
{
    std::string schema = schemaOf(table);
    std::string base = "_tsql_" + table;
    std::string drop;
    for (const char* suffix : {"_bi", "_bu", "_ai", "_au"})
        drop += "DROP TRIGGER IF EXISTS " + schema + "." + quoteIdent(base + suffix) + ";";
    if (!execNative(db, drop, err))
        return false;

    auto cols = readColumns(db, table, err);
    if (err.isSet())
        return false;
    std::vector<std::vector<std::optional<std::string>>> made;
    if (!queryText(db, "SELECT sql FROM " + schema + ".sqlite_master WHERE type = 'table' AND name = ?1", {table}, made,
                   err))
        return false;
    const std::string tableSql = made.empty() || made[0].empty() ? std::string() : made[0][0].value_or("");
    std::string tooLong, notNumber, needsFix, fix;
    for (const auto& c : cols) {
        if (c.identity || tableSql.find(tsql::columnRuleName("len", c.name)) != std::string::npos ||
            tableSql.find(tsql::columnRuleName("num", c.name)) != std::string::npos)
            continue;
        std::string q = quoteIdent(c.name);
        int len = tsql::textLength(c.type);
        if (len >= 0) {
            if (!tooLong.empty())
                tooLong += " OR ";
            tooLong += "length(NEW." + q + ") > " + std::to_string(len);
        } else if (tsql::isNumericType(c.type)) {
            if (!notNumber.empty()) {
                notNumber += " OR ";
                needsFix += " OR ";
                fix += ", ";
            }
            notNumber += "(typeof(NEW." + q + ") = 'text' AND trim(NEW." + q + ") <> '')";
            if (tsql::isIntegerType(c.type)) {
                needsFix += "typeof(NEW." + q + ") IN ('text','real')";
                fix += q + " = CASE typeof(" + q + ") WHEN 'text' THEN 0 WHEN 'real' THEN CAST(" + q +
                       " AS INTEGER) ELSE " + q + " END";
            } else {
                needsFix += "typeof(NEW." + q + ") = 'text'";
                fix += q + " = CASE typeof(" + q + ") WHEN 'text' THEN 0 ELSE " + q + " END";
            }
        }
    }
    if (tooLong.empty() && notNumber.empty())
        return true;
    std::string on = " ON " + quoteIdent(table);
    std::string checks;
    if (!tooLong.empty())
        checks += "SELECT RAISE(ABORT, " + quoteString(kTruncated) + ") WHERE " + tooLong + ";";
    if (!notNumber.empty())
        checks += "SELECT RAISE(ABORT, " + quoteString(kConvertNumeric) + ") WHERE " + notNumber + ";";
    std::string sql;
    sql += "CREATE TRIGGER " + schema + "." + quoteIdent(base + "_bi") + " BEFORE INSERT" + on + " BEGIN " + checks + " END;";
    sql += "CREATE TRIGGER " + schema + "." + quoteIdent(base + "_bu") + " BEFORE UPDATE" + on + " BEGIN " + checks + " END;";
    if (!fix.empty()) {
        std::string body = " BEGIN UPDATE " + quoteIdent(table) + " SET " + fix + " WHERE rowid = NEW.rowid; END;";
        sql += "CREATE TRIGGER " + schema + "." + quoteIdent(base + "_ai") + " AFTER INSERT" + on + " WHEN " + needsFix + body;
        sql += "CREATE TRIGGER " + schema + "." + quoteIdent(base + "_au") + " AFTER UPDATE" + on + " WHEN " + needsFix + body;
    }
    return execNative(db, sql, err);
}

// A table's column rules, now or (inside a group of batches) when the group
// next writes rows or ends: a table whose columns change several times in a
// row gets its triggers once.
bool columnRules(sqlite3* db, const std::string& table, Error& err, const DdlContext& ctx)
{
    if (ctx.deferredRules && schemaOf(table) == "main") {
        ctx.deferredRules->emplace(lower(table), table);
        return true;
    }
    return refreshTriggers(db, table, err);
}

bool hasSequenceTable(sqlite3* db, const std::string& schema)
{
    Error e;
    std::vector<std::vector<std::optional<std::string>>> rows;
    queryText(db, "SELECT 1 FROM " + schema + ".sqlite_master WHERE name = 'sqlite_sequence'", {}, rows, e);
    return !rows.empty();
}

std::optional<std::string> keyOf(sqlite3* db, const std::string& table)
{
    if (schemaOf(table) == "temp")
        return std::nullopt;
    Error e;
    std::vector<std::vector<std::optional<std::string>>> rows;
    queryText(db, std::string("SELECT name FROM main.") + kKeysTable + " WHERE tbl = ?1 AND kind <> 'unique'", {table}, rows, e);
    if (rows.empty())
        return std::nullopt;
    return rows[0][0];
}

// The register of a table's default constraints: its schema's.
std::string defaultsOf(const std::string& table) { return schemaOf(table) + "." + kDefaultsTable; }

// A constraint's name in use by a key or a default of the schema.
bool constraintNamed(sqlite3* db, const std::string& name, const std::string& schema)
{
    Error e;
    std::vector<std::vector<std::optional<std::string>>> rows;
    queryText(db, "SELECT 1 FROM " + schema + "." + kDefaultsTable + " WHERE name = ?1", {name}, rows, e);
    if (rows.empty() && schema == "main")
        queryText(db, std::string("SELECT 1 FROM main.") + kKeysTable + " WHERE name = ?1", {name}, rows, e);
    return !rows.empty();
}

bool nameInUse(sqlite3* db, const std::string& name, const std::string& schema)
{
    // The snapshot in step knows every table, view and index of its kind;
    // triggers the engine did not make it does not.
    if (const CatalogCache* c = inStepCache(db); c && schema == "main" && inCatalog(name) && !c->foreignTriggers())
        return c->table(name) || c->hasIndex(name) || constraintNamed(db, name, schema);
    Error e;
    std::vector<std::vector<std::optional<std::string>>> rows;
    queryText(db, "SELECT 1 FROM " + schema + ".sqlite_master WHERE name = ?1 COLLATE NOCASE", {name}, rows, e);
    return !rows.empty() || constraintNamed(db, name, schema);
}

// The name of the default constraint on a column, if it has one registered.
std::optional<std::string> defaultOf(sqlite3* db, const std::string& table, const std::string& column)
{
    Error e;
    std::vector<std::vector<std::optional<std::string>>> rows;
    queryText(db, "SELECT name FROM " + defaultsOf(table) + " WHERE tbl = ?1 AND col = ?2", {table, column}, rows, e);
    if (rows.empty())
        return std::nullopt;
    return rows[0][0];
}

// The first n characters of a name (whole UTF-8 characters).
std::string leadingChars(const std::string& s, std::size_t n)
{
    std::size_t i = 0;
    for (std::size_t chars = 0; i < s.size() && chars < n; ++chars) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return s.substr(0, i);
}

// SQL Server's form of a default's name when none is given:
// DF__<table>__<column>__<8 hex digits>, the names cut to 9 and 5
// characters. The digits are a hash of both names and of the try, so a
// rebuilt database gets the same names.
std::string madeDefaultName(const std::string& table, const std::string& column, unsigned attempt)
{
    std::uint32_t h = 2166136261u; // FNV-1a
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 16777619u;
    };
    for (char c : table)
        mix(static_cast<unsigned char>(lowerAscii(c)));
    mix(0);
    for (char c : column)
        mix(static_cast<unsigned char>(lowerAscii(c)));
    for (unsigned a = attempt; a; a >>= 8)
        mix(static_cast<unsigned char>(a & 0xff));
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(h));
    return "DF__" + leadingChars(table, 9) + "__" + leadingChars(column, 5) + "__" + hex;
}

Error objectExists(const std::string& name, bool constraint)
{
    return sqlError(2714, "There is already an object named '" + name + "' in the database." +
                              (constraint ? "\nCould not create constraint or index. See previous errors." : ""),
                    "42S01");
}

// A register row for each column of cols that has a default: under the
// name its CONSTRAINT gave (refused when in use) or under a made one.
bool registerDefaults(sqlite3* db, const std::string& table, const std::vector<ColumnDef>& cols, Error& err)
{
    const std::string schema = schemaOf(table);
    Stmt ins;
    for (const auto& c : cols) {
        if (!c.defaultExpr || c.identity)
            continue;
        if (!ins.s) {
            const std::string sql = "INSERT INTO " + defaultsOf(table) + " (name, tbl, col, made) VALUES (?1, ?2, ?3, ?4)";
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &ins.s, nullptr) != SQLITE_OK) {
                err = mapError(db, SQLITE_ERROR);
                return false;
            }
            sqlite3_bind_text(ins.s, 2, table.c_str(), -1, SQLITE_TRANSIENT);
        }
        const bool made = c.defaultName.empty();
        if (!made && nameInUse(db, c.defaultName, schema)) {
            err = objectExists(c.defaultName, true);
            return false;
        }
        sqlite3_bind_text(ins.s, 3, c.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(ins.s, 4, made ? 1 : 0);
        // A made name that is taken (by chance) is made again from the next try.
        for (unsigned attempt = 0;; ++attempt) {
            const std::string name = made ? madeDefaultName(table, c.name, attempt) : c.defaultName;
            sqlite3_bind_text(ins.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            const int rc = sqlite3_step(ins.s);
            sqlite3_reset(ins.s);
            if (rc == SQLITE_DONE)
                break;
            if (!made || (rc & 0xff) != SQLITE_CONSTRAINT || attempt >= 16 || defaultOf(db, table, c.name)) {
                err = mapError(db, rc);
                return false;
            }
        }
    }
    return true;
}

bool createTable(sqlite3* db, const Step& s, Error& err, const DdlContext& ctx)
{
    if (findTable(db, s.table, true, err) || (!err.isSet() && constraintNamed(db, s.table, schemaOf(s.table)))) {
        err = objectExists(s.table, false);
        return false;
    }
    if (err.isSet())
        return false;
    // Rows of a table of that name gone without this engine first.
    if (!execNative(db, "DELETE FROM " + defaultsOf(s.table) + " WHERE tbl = " + quoteString(s.table), err))
        return false;
    std::string sql = "CREATE TABLE " + qualified(s.table) + " (";
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
        if (i)
            sql += ", ";
        sql += tsql::sqliteColumnDef(s.columns[i]);
    }
    sql += ")";
    // Every column carries its rule in the definition: no triggers to make.
    // The snapshot knows the table before its defaults' names are checked.
    if (!execNative(db, sql, err) || (ctx.catalog && !ctx.catalog->tableMade(s.table, err)) ||
        !registerDefaults(db, s.table, s.columns, err))
        return false;
    if (!s.name.empty()) {
        Step key;
        key.kind = Step::Kind::AddPrimaryKey;
        key.table = s.table;
        key.name = s.name;
        key.names = s.names;
        return runDdl(db, key, err, ctx);
    }
    return true;
}

bool addPrimaryKey(sqlite3* db, const Step& s, Error& err, const DdlContext& ctx)
{
    auto stored = existingTable(db, s.table, err);
    if (!stored)
        return false;
    if (keyOf(db, *stored)) {
        err = sqlError(1779, "Table '" + *stored + "' already has a primary key defined on it.", "42000");
        return false;
    }
    std::string schema = schemaOf(s.table);
    if (nameInUse(db, s.name, schema)) {
        err = sqlError(2714, "There is already an object named '" + s.name + "' in the database.", "42S01");
        return false;
    }
    // Key columns SQLite's own schema knows by name need no read of the
    // columns: an AUTOINCREMENT column is the identity, a column outside any
    // key is not one.
    std::optional<bool> keyOnRowid;
    {
        bool known = true, identity = false;
        for (const auto& kc : s.names) {
            const std::string plain = kc.substr(1, kc.find('"', 1) - 1);
            auto m = kc == quoteIdent(plain) ? columnMeta(db, *stored, plain) : std::nullopt;
            if (!m || (s.names.size() == 1 && m->pk && !m->autoinc)) {
                known = false;
                break;
            }
            identity = m->autoinc;
        }
        if (known)
            keyOnRowid = s.names.size() == 1 && identity;
    }
    if (!keyOnRowid) {
        auto cols = readColumns(db, *stored, err);
        if (err.isSet())
            return false;
        for (const auto& kc : s.names) {
            std::string plain = kc.substr(1, kc.find('"', 1) - 1);
            auto it = findColumn(cols, plain);
            if (it == cols.end()) {
                err = sqlError(1911, "Column name '" + plain + "' does not exist in the target table or view.", "42S22");
                return false;
            }
        }
        keyOnRowid = s.names.size() == 1 && std::any_of(cols.begin(), cols.end(), [&](const ColumnDef& c) {
                         return c.identity && lower(quoteIdent(c.name)) == lower(s.names[0]);
                     });
    }
    const bool onRowid = *keyOnRowid;
    if (!onRowid) {
        std::string list;
        for (const auto& c : s.names)
            list += (list.empty() ? "" : ", ") + c;
        if (!execNative(db, "CREATE UNIQUE INDEX " + schema + "." + quoteIdent(s.name) + " ON " + quoteIdent(*stored) + " (" + list + ")", err))
            return false;
    }
    if (schema == "temp")
        return true;
    if (ctx.catalog && !ctx.catalog->indexAdded(s.name, *stored, onRowid, err))
        return false;
    Stmt st;
    std::string sql = std::string("INSERT INTO main.") + kKeysTable + " (name, tbl, kind) VALUES (?1, ?2, ?3)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK) {
        err = mapError(db, SQLITE_ERROR);
        return false;
    }
    sqlite3_bind_text(st.s, 1, s.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st.s, 2, stored->c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st.s, 3, onRowid ? "rowid" : "index", -1, SQLITE_STATIC);
    if (sqlite3_step(st.s) != SQLITE_DONE) {
        err = mapError(db, SQLITE_ERROR);
        return false;
    }
    return true;
}

bool rebuild(sqlite3* db, const std::string& table, const std::vector<ColumnDef>& newCols, Error& err);

bool dropConstraint(sqlite3* db, const Step& s, Error& err, const DdlContext& ctx)
{
    auto stored = existingTable(db, s.table, err);
    if (!stored)
        return false;
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (!queryText(db, std::string("SELECT kind FROM main.") + kKeysTable + " WHERE name = ?1 AND tbl = ?2",
                   {s.name, *stored}, rows, err))
        return false;
    if (!rows.empty()) {
        if (rows[0][0] == std::optional<std::string>("index") && !execNative(db, "DROP INDEX main." + quoteIdent(s.name), err))
            return false;
        // A UNIQUE constraint: its index and the one of its NULL keys.
        if (rows[0][0] == std::optional<std::string>("unique") &&
            !execNative(db, "DROP INDEX main." + quoteIdent(s.name) + "; DROP INDEX IF EXISTS main." +
                                quoteIdent("_tsql_nulls:" + s.name),
                        err))
            return false;
        if (ctx.catalog && !ctx.catalog->indexDropped(s.name, *stored, err))
            return false;
        return execNative(db, std::string("DELETE FROM main.") + kKeysTable + " WHERE name = " + quoteString(s.name), err);
    }
    // A default: its column is made again without it.
    if (!queryText(db, "SELECT col FROM " + defaultsOf(*stored) + " WHERE name = ?1 AND tbl = ?2", {s.name, *stored}, rows, err))
        return false;
    if (rows.empty() || !rows[0][0]) {
        err = sqlError(3728, "'" + s.name + "' is not a constraint.\nCould not drop constraint. See previous errors.", "42000");
        return false;
    }
    auto cols = readColumns(db, *stored, err);
    if (err.isSet())
        return false;
    auto it = findColumn(cols, *rows[0][0]);
    if (it != cols.end() && it->defaultExpr) {
        it->defaultExpr.reset();
        if (!rebuild(db, *stored, cols, err) || (ctx.catalog && !ctx.catalog->columnsChanged(*stored)))
            return false;
    }
    return execNative(db, "DELETE FROM " + defaultsOf(*stored) + " WHERE name = " + quoteString(s.name), err);
}

bool addDefault(sqlite3* db, const Step& s, Error& err, const DdlContext& ctx)
{
    auto stored = existingTable(db, s.table, err);
    if (!stored)
        return false;
    auto cols = readColumns(db, *stored, err);
    if (err.isSet())
        return false;
    const ColumnDef& given = s.columns[0];
    const std::string then = "\nCould not create constraint or index. See previous errors.";
    auto it = findColumn(cols, given.name);
    if (it == cols.end()) {
        err = sqlError(1752, "Column '" + given.name + "' in table '" + *stored + "' is invalid for creating a default constraint." + then, "42000");
        return false;
    }
    if (it->identity) {
        err = sqlError(1754, "Defaults cannot be created on columns with an identity property. Table '" + *stored +
                                 "', column '" + it->name + "'." + then,
                       "42000");
        return false;
    }
    if (it->defaultExpr) {
        err = sqlError(1781, "Column already has a DEFAULT bound to it." + then, "42000");
        return false;
    }
    it->defaultExpr = given.defaultExpr;
    it->defaultName = s.name;
    return registerDefaults(db, *stored, {*it}, err) && rebuild(db, *stored, cols, err) &&
           (!ctx.catalog || ctx.catalog->columnsChanged(*stored));
}

bool addColumns(sqlite3* db, const Step& s, Error& err, const DdlContext& ctx)
{
    auto stored = existingTable(db, s.table, err);
    if (!stored)
        return false;
    auto existing = readColumns(db, *stored, err);
    for (const auto& c : s.columns) {
        bool dup = std::any_of(existing.begin(), existing.end(), [&](const ColumnDef& e) { return lower(e.name) == lower(c.name); });
        if (dup) {
            err = sqlError(2705, "Column names in each table must be unique. Column name '" + c.name + "' in table '" +
                                     *stored + "' is specified more than once.",
                           "42S21");
            return false;
        }
        if (c.notNull && !c.defaultExpr) {
            err = sqlError(4901, "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT "
                                 "definition specified, or the column being added is an identity or timestamp column, "
                                 "or alternatively if none of the previous conditions are satisfied the table must be "
                                 "empty to allow addition of this column. Column '" + c.name +
                                     "' cannot be added to non-empty table '" + *stored +
                                     "' because it does not satisfy these conditions.",
                           "42000");
            return false;
        }
    }
    std::vector<std::vector<std::optional<std::string>>> anyRow;
    if (!queryText(db, "SELECT 1 FROM " + qualified(*stored) + " LIMIT 1", {}, anyRow, err))
        return false;
    if (!registerDefaults(db, *stored, s.columns, err))
        return false;
    if (anyRow.empty()) { // made again whole: no schema reread
        existing.insert(existing.end(), s.columns.begin(), s.columns.end());
        if (!rebuild(db, *stored, existing, err))
            return false;
    } else {
        for (const auto& c : s.columns)
            if (!execNative(db, "ALTER TABLE " + qualified(*stored) + " ADD COLUMN " + tsql::sqliteColumnDef(c), err))
                return false;
        if (!columnRules(db, *stored, err, ctx))
            return false;
    }
    return !ctx.catalog || ctx.catalog->columnsChanged(*stored);
}

// Whether the rows of a column fit a new definition.
bool checkFits(sqlite3* db, const std::string& table, const ColumnDef& to, Error& err)
{
    std::string q = quoteIdent(to.name), from = qualified(table);
    auto any = [&](const std::string& where) {
        std::vector<std::vector<std::optional<std::string>>> rows;
        queryText(db, "SELECT 1 FROM " + from + " WHERE " + where + " LIMIT 1", {}, rows, err);
        return !rows.empty();
    };
    int len = tsql::textLength(to.type);
    if (len >= 0 && any("length(" + q + ") > " + std::to_string(len))) {
        err = sqlError(8152, kTruncated, "22001");
        return false;
    }
    if (tsql::isNumericType(to.type) && any("typeof(" + q + ") = 'text' AND trim(" + q + ") <> '' AND tsql_isnumeric(" + q + ") = 0")) {
        err = sqlError(8114, kConvertNumeric, "22018");
        return false;
    }
    if (to.notNull && any(q + " IS NULL")) {
        err = sqlError(515, "Cannot insert the value NULL into column '" + to.name + "', table '" + table +
                                "'; column does not allow nulls. UPDATE fails.",
                       "23000");
        return false;
    }
    return !err.isSet();
}

// A table with rows is copied into a new one that then takes its name.
std::string copyRebuildSql(const std::string& table, const std::vector<ColumnDef>& newCols)
{
    std::string tmp = schemaOf(table) + "." + quoteIdent("_tsql_rebuild");
    std::string create = "CREATE TABLE " + tmp + " (", list;
    for (std::size_t i = 0; i < newCols.size(); ++i) {
        create += (i ? ", " : "") + tsql::sqliteColumnDef(newCols[i]);
        list += (i ? ", " : "") + quoteIdent(newCols[i].name);
    }
    create += ")";
    return "DROP TABLE IF EXISTS " + tmp + ";" + create + ";INSERT INTO " + tmp + " (" + list + ") SELECT " + list +
           " FROM " + qualified(table) + ";DROP TABLE " + qualified(table) + ";ALTER TABLE " + tmp + " RENAME TO " +
           quoteIdent(table) + ";";
}

// An empty table is dropped and made again under its own name: SQLite reads
// its whole schema again after a rename or an added column (every table and
// trigger of the database), which made a fresh database's first upgrade slow.
std::string recreateEmptySql(const std::string& table, const std::vector<ColumnDef>& newCols)
{
    std::string create = "CREATE TABLE " + qualified(table) + " (";
    for (std::size_t i = 0; i < newCols.size(); ++i)
        create += (i ? ", " : "") + tsql::sqliteColumnDef(newCols[i]);
    return "DROP TABLE " + qualified(table) + ";" + create + ");";
}

// Rebuilds a table with new column definitions, keeping its rows (columns
// matched by name), indexes, key register and identity sequence.
bool rebuild(sqlite3* db, const std::string& table, const std::vector<ColumnDef>& newCols, Error& err)
{
    std::string schema = schemaOf(table);
    std::vector<std::vector<std::optional<std::string>>> idx;
    if (!queryText(db, "SELECT sql FROM " + schema + ".sqlite_master WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL",
                   {table}, idx, err))
        return false;
    std::optional<std::string> seq;
    if (hasSequenceTable(db, schema)) {
        std::vector<std::vector<std::optional<std::string>>> rows;
        if (!queryText(db, "SELECT seq FROM " + schema + ".sqlite_sequence WHERE name = ?1 COLLATE NOCASE", {table}, rows, err))
            return false;
        if (!rows.empty())
            seq = rows[0][0];
    }
    std::vector<std::vector<std::optional<std::string>>> anyRow;
    if (!queryText(db, "SELECT 1 FROM " + qualified(table) + " LIMIT 1", {}, anyRow, err))
        return false;
    std::string sql = anyRow.empty() ? recreateEmptySql(table, newCols) : copyRebuildSql(table, newCols);
    for (auto& r : idx)
        sql += *r[0] + ";";
    if (!execNative(db, sql, err))
        return false;
    // The table made again carries every column's rule in its definition,
    // and the old one's triggers went with it: none to make.
    return !seq || execNative(db, "UPDATE " + schema + ".sqlite_sequence SET seq = max(seq, " + *seq + ") WHERE name = " + quoteString(table) +
                                      ";INSERT INTO " + schema + ".sqlite_sequence (name, seq) SELECT " + quoteString(table) + ", " + *seq +
                                      " WHERE NOT EXISTS (SELECT 1 FROM " + schema + ".sqlite_sequence WHERE name = " + quoteString(table) + ")",
                              err);
}

bool alterColumn(sqlite3* db, const Step& s, Error& err, const DdlContext& ctx)
{
    auto stored = existingTable(db, s.table, err);
    if (!stored)
        return false;
    // A column outside any key that already has the type and nullability
    // asked for stays as it is; SQLite's own schema tells, no read of the columns.
    if (auto m = columnMeta(db, *stored, s.columns[0].name);
        m && !m->pk && m->type == s.columns[0].type && m->notNull == s.columns[0].notNull)
        return true;
    auto cols = readColumns(db, *stored, err);
    if (err.isSet())
        return false;
    const ColumnDef& to = s.columns[0];
    auto it = findColumn(cols, to.name);
    if (it == cols.end()) {
        err = sqlError(4924, "ALTER TABLE ALTER COLUMN failed because column '" + to.name + "' does not exist in table '" +
                                 *stored + "'.",
                       "42S22");
        return false;
    }
    if (it->identity) {
        err = sqlError(4928, "Cannot alter column '" + it->name + "' because it is 'IDENTITY'.", "42000");
        return false;
    }
    // SQL Server keeps the column's default: it is a constraint of its own.
    ColumnDef changed = to;
    changed.name = it->name;
    changed.defaultExpr = it->defaultExpr;
    if (changed.type == it->type && changed.notNull == it->notNull)
        return true; // nothing changes: no rebuild
    if (!checkFits(db, *stored, changed, err))
        return false;
    *it = changed;
    return rebuild(db, *stored, cols, err) && (!ctx.catalog || ctx.catalog->columnsChanged(*stored));
}

bool dropColumns(sqlite3* db, const Step& s, Error& err, const DdlContext& ctx)
{
    auto stored = existingTable(db, s.table, err);
    if (!stored)
        return false;
    auto cols = readColumns(db, *stored, err);
    if (err.isSet())
        return false;
    std::string schema = schemaOf(*stored);
    for (const auto& name : s.names) {
        auto it = findColumn(cols, name);
        if (it == cols.end()) {
            err = sqlError(4924, "ALTER TABLE DROP COLUMN failed because column '" + name + "' does not exist in table '" +
                                     *stored + "'.",
                           "42S22");
            return false;
        }
        std::vector<std::vector<std::optional<std::string>>> deps;
        if (!queryText(db, "SELECT m.name FROM " + schema + ".sqlite_master m, " + schema +
                               ".pragma_index_info(m.name) i WHERE m.type = 'index' AND m.tbl_name = ?1 COLLATE NOCASE AND i.name = ?2 COLLATE NOCASE",
                       {*stored, it->name}, deps, err))
            return false;
        std::optional<std::string> obj;
        if (!deps.empty())
            obj = deps[0][0].value_or("");
        else if (it->identity)
            obj = keyOf(db, *stored).value_or("PRIMARY KEY");
        else
            obj = defaultOf(db, *stored, it->name);
        if (obj) {
            err = sqlError(5074, "The object '" + *obj + "' is dependent on column '" + it->name + "'.\nALTER TABLE DROP COLUMN " +
                                     it->name + " failed because one or more objects access this column.",
                           "42000");
            return false;
        }
        cols.erase(it);
    }
    if (cols.empty()) {
        err = sqlError(4923, "ALTER TABLE DROP COLUMN failed because '" + s.names.back() +
                                 "' is the only data column in table '" + *stored + "'. A table must have at least one data column.",
                       "42000");
        return false;
    }
    return rebuild(db, *stored, cols, err) && (!ctx.catalog || ctx.catalog->columnsChanged(*stored));
}

bool dropTable(sqlite3* db, const Step& s, Error& err, const DdlContext& ctx)
{
    auto stored = findTable(db, s.table, false, err);
    if (!stored) {
        if (err.isSet())
            return false;
        if (isView(db, s.table)) {
            err = sqlError(3705, "Cannot use DROP TABLE with '" + s.table + "' because '" + s.table + "' is a view. Use DROP VIEW.", "42000");
            return false;
        }
        if (s.ifExists)
            return true;
        err = sqlError(3701, "Cannot drop the table '" + s.table + "', because it does not exist or you do not have permission.", "42S02");
        return false;
    }
    if (!execNative(db, "DROP TABLE " + qualified(*stored), err))
        return false;
    if (ctx.catalog && !ctx.catalog->tableDropped(*stored, err))
        return false;
    std::string forget = "DELETE FROM " + defaultsOf(*stored) + " WHERE tbl = " + quoteString(*stored) + ";";
    if (schemaOf(*stored) == "main")
        forget += std::string("DELETE FROM main.") + kKeysTable + " WHERE tbl = " + quoteString(*stored) + ";";
    return execNative(db, forget, err);
}

// A view as SQL Server makes one: its name not in use, every name its query
// reads there (checked by reading it once).
bool createView(sqlite3* db, const Step& s, Error& err)
{
    auto stored = findTable(db, s.table, true, err);
    if (err.isSet())
        return false;
    if (s.ifExists) { // ALTER VIEW
        if (!stored || !isView(db, *stored)) {
            err = sqlError(208, "Invalid object name '" + s.table + "'.", "42S02");
            return false;
        }
        if (!execNative(db, "DROP VIEW " + qualified(*stored), err))
            return false;
    } else if (stored || constraintNamed(db, s.table, "main")) {
        err = objectExists(s.table, false);
        return false;
    }
    std::string sql = "CREATE VIEW " + qualified(s.table);
    for (std::size_t i = 0; i < s.names.size(); ++i)
        sql += (i ? ", " : " (") + s.names[i] + (i + 1 == s.names.size() ? ")" : "");
    sql += " AS " + s.sql;
    if (!execNative(db, sql, err))
        return false;
    std::vector<std::vector<std::optional<std::string>>> rows;
    return queryText(db, "SELECT * FROM " + qualified(s.table) + " LIMIT 0", {}, rows, err);
}

bool dropView(sqlite3* db, const Step& s, Error& err)
{
    if (!isView(db, s.table)) {
        if (findTable(db, s.table, false, err)) {
            err = sqlError(3705, "Cannot use DROP VIEW with '" + s.table + "' because '" + s.table + "' is a table. Use DROP TABLE.", "42000");
            return false;
        }
        if (err.isSet() || s.ifExists)
            return !err.isSet();
        err = sqlError(3701, "Cannot drop the view '" + s.table + "', because it does not exist or you do not have permission.", "42S02");
        return false;
    }
    auto stored = findTable(db, s.table, true, err);
    return stored && execNative(db, "DROP VIEW " + qualified(*stored), err);
}

bool truncateTable(sqlite3* db, const Step& s, Error& err)
{
    auto stored = existingTable(db, s.table, err);
    if (!stored)
        return false;
    std::string schema = schemaOf(*stored);
    std::string sql = "DELETE FROM " + qualified(*stored) + ";";
    if (hasSequenceTable(db, schema)) // TRUNCATE starts the identity again
        sql += "DELETE FROM " + schema + ".sqlite_sequence WHERE name = " + quoteString(*stored) + ";";
    return execNative(db, sql, err);
}

} // namespace

// SQL Server's unique index takes NULL as a value, once: a second index,
// over the rows with a NULL in the key, keeps that (SQLite's own lets any
// number of them in).
std::string nullKeyIndexSql(const std::string& schema, const std::string& index, const std::string& table,
                            const std::vector<std::string>& columns, const std::string& filter)
{
    std::string key, anyNull;
    for (const auto& c : columns) {
        const std::string col = c.substr(0, c.rfind('"') + 1); // without DESC
        key += (key.empty() ? "" : ", ") + ("(" + col + " IS NULL), ifnull(" + col + ", 0) COLLATE NOCASE");
        anyNull += (anyNull.empty() ? "" : " OR ") + col + " IS NULL";
    }
    return "CREATE UNIQUE INDEX " + schema + "." + quoteIdent("_tsql_nulls:" + index) + " ON " + quoteIdent(table) + " (" +
           key + ") WHERE (" + anyNull + ")" + (filter.empty() ? "" : " AND (" + filter + ")");
}

namespace {

bool createIndex(sqlite3* db, const Step& s, Error& err, const DdlContext& ctx)
{
    auto stored = findTable(db, s.table, false, err);
    if (!stored) {
        if (!err.isSet())
            err = sqlError(1088, "Cannot find the object \"" + s.table + "\" because it does not exist or you do not have permissions.", "42S02");
        return false;
    }
    std::string schema = schemaOf(*stored);
    if (nameInUse(db, s.name, schema)) {
        err = sqlError(1913, "The operation failed because an index or statistics with name '" + s.name +
                                 "' already exists on table '" + *stored + "'.",
                       "42S11");
        return false;
    }
    std::string list;
    for (const auto& c : s.names)
        list += (list.empty() ? "" : ", ") + c;
    // A filter (s.sql) is kept: the index covers those rows only.
    std::string sql = std::string("CREATE ") + (s.unique ? "UNIQUE " : "") + "INDEX " + schema + "." + quoteIdent(s.name) +
                      " ON " + quoteIdent(*stored) + " (" + list + ")" + (s.sql.empty() ? "" : " WHERE " + s.sql);
    if (s.unique)
        sql += ";" + nullKeyIndexSql(schema, s.name, *stored, s.names, s.sql);
    if (!execNative(db, sql, err)) {
        if (err.nativeCode == 2627)
            err = sqlError(1505, "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name 'dbo." +
                                     *stored + "' and the index name '" + s.name + "'.",
                           "23000");
        return false;
    }
    if (ctx.catalog && !ctx.catalog->indexAdded(s.name, *stored, false, err))
        return false;
    // A UNIQUE constraint is a constraint too: ALTER TABLE ... DROP CONSTRAINT finds it.
    return !s.ifExists || schema != "main" ||
           execNative(db, std::string("INSERT INTO main.") + kKeysTable + " (name, tbl, kind) VALUES (" + quoteString(s.name) +
                              ", " + quoteString(*stored) + ", 'unique')",
                      err);
}

// The catalogue views read a per-connection snapshot of the schema: its
// tables and indexes held in indexed temp tables (a lookup by name is then an
// index probe instead of a scan of sqlite_master; the schema upgrade makes
// over a thousand of them), its columns in memory (CatalogCache) behind a
// virtual table, each table's read from the schema when a query first asks
// for them. The columns' derived values (type word, length, precision) are
// worked out as they are read, so the views are plain projections and cheap
// to prepare. The snapshot is refreshed whole when the schema version moved
// under it and step by step after the engine's own DDL (CatalogSnapshot).
const char* kCatalogViews = R"SQL(
CREATE TEMP TABLE IF NOT EXISTS _tsql_cat_tables (name TEXT COLLATE NOCASE PRIMARY KEY, type TEXT);
CREATE VIRTUAL TABLE IF NOT EXISTS temp._tsql_cat_columns USING tsql_columns;
CREATE TEMP TABLE IF NOT EXISTS _tsql_cat_indexes (name TEXT COLLATE NOCASE PRIMARY KEY, tbl TEXT COLLATE NOCASE, indid INTEGER);
CREATE INDEX IF NOT EXISTS temp._tsql_cat_indexes_tbl ON _tsql_cat_indexes (tbl);
-- The upgrade asks for every index by LTRIM(NAME): a probe, not a scan.
CREATE INDEX IF NOT EXISTS temp._tsql_cat_indexes_ltrim_ci ON _tsql_cat_indexes (ltrim(name) COLLATE NOCASE);

CREATE TEMP VIEW IF NOT EXISTS "INFORMATION_SCHEMA.TABLES" AS
SELECT 'main' AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, name AS TABLE_NAME,
       CASE type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END AS TABLE_TYPE
FROM temp._tsql_cat_tables;

CREATE TEMP VIEW IF NOT EXISTS "INFORMATION_SCHEMA.COLUMNS" AS
SELECT 'main' AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, tbl AS TABLE_NAME, name AS COLUMN_NAME,
       pos AS ORDINAL_POSITION, dflt AS COLUMN_DEFAULT, nullable AS IS_NULLABLE, data_type AS DATA_TYPE,
       max_length AS CHARACTER_MAXIMUM_LENGTH, num_precision AS NUMERIC_PRECISION
FROM temp._tsql_cat_columns;

CREATE TEMP VIEW IF NOT EXISTS "SysIndexes" AS
SELECT name, tbl AS tbl_name, indid FROM temp._tsql_cat_indexes;

-- A table's object id is its row of the schema, as OBJECT_ID answers; a
-- default's is its register row's, raised past any such row.
CREATE TEMP VIEW IF NOT EXISTS "sys.default_constraints" AS
SELECT d.name AS name, 1073741824 + d.id AS object_id, m.rowid AS parent_object_id, c.pos AS parent_column_id,
       'D' AS type, 'DEFAULT_CONSTRAINT' AS type_desc, c.dflt AS definition, d.made AS is_system_named
FROM main.sqlite_master m JOIN main._tsql_defaults d ON d.tbl = m.name
     JOIN temp._tsql_cat_columns c ON c.tbl = d.tbl AND c.name = d.col
WHERE m.type = 'table';

CREATE TEMP VIEW IF NOT EXISTS "sys.columns" AS
SELECT m.rowid AS object_id, c.name AS name, c.pos AS column_id,
       ifnull((SELECT 1073741824 + d.id FROM main._tsql_defaults d WHERE d.tbl = c.tbl AND d.col = c.name), 0) AS default_object_id,
       CASE c.nullable WHEN 'YES' THEN 1 ELSE 0 END AS is_nullable
FROM main.sqlite_master m JOIN temp._tsql_cat_columns c ON c.tbl = m.name
WHERE m.type IN ('table', 'view');
)SQL";

// The text's leading whole number, as CAST(text AS INTEGER) reads it.
long long leadingInteger(std::string_view t)
{
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r' || t[i] == '\f' || t[i] == '\v'))
        ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        neg = t[i++] == '-';
    long long v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        v = v > (LLONG_MAX - 9) / 10 ? LLONG_MAX : v * 10 + (t[i] - '0');
    return neg ? -v : v;
}

// The declared types of a view's columns that SQLite does not give (an
// expression has none): those written as CAST(x AS type) or, translated,
// tsql_convert('type', x) at the top of their select item; "" for others.
std::vector<std::string> viewColumnTypes(sqlite3* db, const std::string& view)
{
    std::vector<std::string> types;
    Error e;
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (!queryText(db, "SELECT sql FROM main.sqlite_master WHERE type = 'view' AND name = ?1", {view}, rows, e) ||
        rows.empty() || !rows[0][0])
        return types;
    const std::string sql = *rows[0][0];
    const auto lx = tsql::tokenize(sql);
    const auto& t = lx.tokens;
    if (!lx.error.empty())
        return types;
    // The select list: from the first SELECT to the FROM at the same depth.
    std::size_t i = 0;
    while (i < t.size() && !t[i].is("SELECT"))
        ++i;
    if (++i < t.size() && (t[i].is("DISTINCT") || t[i].is("ALL")))
        ++i;
    std::size_t start = i;
    int depth = 0;
    auto item = [&](std::size_t b, std::size_t end) {
        std::string type;
        if (b + 3 < end && t[b].is("CAST") && t[b + 1].isOp('(')) {
            int d = 0;
            std::size_t as = 0, close = 0;
            for (std::size_t k = b + 1; k < end && !close; ++k) {
                if (t[k].isOp('('))
                    ++d;
                else if (t[k].isOp(')') && --d == 0)
                    close = k;
                else if (d == 1 && t[k].is("AS"))
                    as = k;
            }
            for (std::size_t k = as + 1; as && k < close; ++k)
                type += lower(t[k].text);
        } else if (b + 2 < end && (t[b].is("tsql_convert") || t[b].is("tsql_try_convert")) && t[b + 1].isOp('(') &&
                   t[b + 2].kind == tsql::Tok::String) {
            type = t[b + 2].value();
        }
        types.push_back(type);
    };
    for (; i < t.size(); ++i) {
        if (t[i].isOp('('))
            ++depth;
        else if (t[i].isOp(')'))
            --depth;
        else if (depth == 0 && (t[i].isOp(',') || t[i].is("FROM"))) {
            item(start, i);
            start = i + 1;
            if (t[i].is("FROM"))
                return types;
        }
    }
    item(start, t.size());
    return types;
}

// The rows for the columns of one table (or view), their derived values
// worked out here from the declared types: reading the pragma's columns
// again for every derived value cost more than all the rest of a refresh.
// A row of INFORMATION_SCHEMA.COLUMNS from what SQLite's pragma gives of a
// column (its type lower case, a view's from viewColumnTypes): the derived
// values worked out here, as reading the pragma's columns again for every
// derived value cost more than all the rest of a refresh.
CatColumn columnRow(int cid, std::string_view name, std::string lt, bool notNull, std::optional<std::string_view> dflt)
{
    CatColumn col;
    col.name = std::string(name);
    col.key = foldName(col.name);
    const auto open = lt.find('(');
    const std::string word = open == std::string::npos ? lt : lt.substr(0, open);
    col.pos = cid + 1;
    if (dflt)
        col.dflt = "(" + std::string(*dflt) + ")";
    col.nullable = !notNull;
    col.dataType = lt == "integer" ? "int" : word;
    if (open != std::string::npos &&
        (word == "nvarchar" || word == "varchar" || word == "char" || word == "nchar" || word == "varbinary" || word == "binary"))
        col.maxLength = lt.compare(open + 1, 3, "max") == 0 ? -1 : leadingInteger(std::string_view(lt).substr(open + 1));
    else if (lt == "ntext")
        col.maxLength = 1073741823;
    else if (lt == "text" || lt == "image")
        col.maxLength = 2147483647;
    if (lt == "int" || lt == "integer")
        col.precision = 10;
    else if (lt == "float")
        col.precision = 53;
    else if (lt == "money")
        col.precision = 19;
    return col;
}

// The rows for the columns of one table (or view), through SQLite's pragma.
bool readColumnRows(sqlite3* db, const std::string& table, CatColumns& out, Error& err)
{
    std::vector<std::string> viewTypes;
    bool viewTypesRead = false;
    Stmt info;
    int rc = sqlite3_prepare_v2(db, ("PRAGMA main.table_info(" + quoteString(table) + ")").c_str(), -1, &info.s, nullptr);
    if (rc != SQLITE_OK) {
        err = mapError(db, rc);
        return false;
    }
    auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(info.s, c);
        return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(info.s, c)))
                 : std::string_view();
    };
    while ((rc = sqlite3_step(info.s)) == SQLITE_ROW) {
        const int cid = sqlite3_column_int(info.s, 0);
        std::string lt = lower(text(2));
        if (lt.empty()) { // a view's expression: its CAST, if it has one
            if (!viewTypesRead) {
                viewTypes = viewColumnTypes(db, table);
                viewTypesRead = true;
            }
            if (static_cast<std::size_t>(cid) < viewTypes.size())
                lt = viewTypes[static_cast<std::size_t>(cid)];
        }
        std::optional<std::string_view> dflt;
        if (sqlite3_column_type(info.s, 4) != SQLITE_NULL)
            dflt = text(4);
        out.push_back(columnRow(cid, text(1), std::move(lt), sqlite3_column_int(info.s, 3) != 0, dflt));
    }
    if (rc != SQLITE_DONE) {
        err = mapError(db, rc);
        return false;
    }
    return true;
}

// The rows for the columns of a table from its CREATE text, when that text
// has exactly the form the engine writes (tsql::sqliteColumnDef): quoted
// names, a type word with its numbers, and only NOT NULL, PRIMARY KEY
// AUTOINCREMENT, DEFAULT (...), COLLATE NOCASE and named CHECK (...) after
// it. The values are those SQLite's pragma gives (the type as written, the
// default's text inside its parentheses, trimmed). false for any other text.
bool parseColumnRows(std::string_view sql, CatColumns& out)
{
    std::size_t i = 0;
    auto take = [&](std::string_view word) {
        if (sql.substr(i, word.size()) != word)
            return false;
        i += word.size();
        return true;
    };
    // A double-quoted name ("" inside stands for one quote).
    auto name = [&](std::string& into) {
        if (i >= sql.size() || sql[i] != '"')
            return false;
        into.clear();
        for (++i; i < sql.size(); ++i) {
            if (sql[i] != '"') {
                into += sql[i];
            } else if (i + 1 < sql.size() && sql[i + 1] == '"') {
                into += '"';
                ++i;
            } else {
                ++i;
                return !into.empty();
            }
        }
        return false;
    };
    // From an opening parenthesis to its match, over quoted text; the inside.
    auto group = [&](std::string_view& inside) {
        if (i >= sql.size() || sql[i] != '(')
            return false;
        const std::size_t from = ++i;
        int depth = 1;
        while (i < sql.size()) {
            const char c = sql[i++];
            if (c == '\'' || c == '"') {
                while (i < sql.size() && sql[i] != c)
                    ++i;
                if (i++ >= sql.size())
                    return false;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                inside = sql.substr(from, i - 1 - from);
                return true;
            }
        }
        return false;
    };
    auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::string table, column;
    if (!take("CREATE TABLE ") || !name(table) || !take(" ("))
        return false;
    for (int cid = 0;; ++cid) {
        if (!name(column) || !take(" "))
            return false;
        const std::size_t typeFrom = i;
        while (i < sql.size() && isWordChar(sql[i]))
            ++i;
        if (i == typeFrom)
            return false;
        if (i < sql.size() && sql[i] == '(') {
            for (++i; i < sql.size() && sql[i] != ')'; ++i)
                if (!std::isdigit(static_cast<unsigned char>(sql[i])) && sql[i] != '-' && sql[i] != ',' && sql[i] != ' ')
                    return false;
            if (!take(")"))
                return false;
        }
        const std::string_view type = sql.substr(typeFrom, i - typeFrom);
        bool notNull = false;
        std::optional<std::string_view> dflt;
        while (take(" ")) {
            std::string_view inside;
            if (take("NOT NULL")) {
                notNull = true;
            } else if (take("PRIMARY KEY AUTOINCREMENT") || take("COLLATE NOCASE")) {
            } else if (take("DEFAULT ")) {
                if (dflt || !group(inside))
                    return false;
                while (!inside.empty() && std::isspace(static_cast<unsigned char>(inside.front())))
                    inside.remove_prefix(1);
                while (!inside.empty() && std::isspace(static_cast<unsigned char>(inside.back())))
                    inside.remove_suffix(1);
                dflt = inside;
            } else if (take("CONSTRAINT ")) {
                std::string rule;
                if (!name(rule) || !take(" CHECK ") || !group(inside))
                    return false;
            } else {
                return false;
            }
        }
        out.push_back(columnRow(cid, column, lower(type), notNull, dflt));
        if (take(")"))
            return i == sql.size();
        if (!take(", "))
            return false;
    }
}

// The virtual table temp._tsql_cat_columns over a connection's CatalogCache.
// An equality on tbl or name narrows what it reads; SQLite checks every
// condition again itself (under the columns' NOCASE), so the rows it gives
// need only include every match.
namespace columns_vtab {

struct Vtab {
    sqlite3_vtab base{};
    sqlite3* db = nullptr;
    CatalogCache* cache = nullptr;
};

struct Cursor {
    sqlite3_vtab_cursor base{};
    // The tables to go through, each with its rows held while they are read.
    std::vector<std::pair<std::string, std::shared_ptr<const CatColumns>>> tables;
    std::optional<std::string> nameKey;
    std::size_t table = 0, row = 0;
    sqlite3_int64 rowid = 0;

    bool eof() const { return table >= tables.size(); }
    const CatColumn& current() const { return (*tables[table].second)[row]; }
    // From the current position on to a row that matches (the current one included).
    void settle()
    {
        while (table < tables.size()) {
            const CatColumns& rows = *tables[table].second;
            while (row < rows.size() && nameKey && rows[row].key != *nameKey)
                ++row;
            if (row < rows.size())
                return;
            ++table;
            row = 0;
        }
    }
};

int connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**)
{
    int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(tbl TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE, pos INTEGER, "
                                      "dflt TEXT, nullable TEXT, data_type TEXT COLLATE NOCASE, max_length INTEGER, "
                                      "num_precision INTEGER)");
    if (rc != SQLITE_OK)
        return rc;
    auto* v = new Vtab;
    v->db = db;
    v->cache = static_cast<CatalogCache*>(aux);
    *out = &v->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* v)
{
    delete reinterpret_cast<Vtab*>(v);
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    int tbl = -1, name = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        if (c.iColumn == 0 && tbl < 0)
            tbl = i;
        else if (c.iColumn == 1 && name < 0)
            name = i;
    }
    int n = 0;
    info->idxNum = 0;
    if (tbl >= 0) {
        info->aConstraintUsage[tbl].argvIndex = ++n;
        info->idxNum |= 1;
    }
    if (name >= 0) {
        info->aConstraintUsage[name].argvIndex = ++n;
        info->idxNum |= 2;
    }
    // A table's columns are a probe; every table's a scan of them all.
    info->estimatedRows = tbl >= 0 ? (name >= 0 ? 1 : 40) : (name >= 0 ? 200 : 5000);
    info->estimatedCost = tbl >= 0 ? (name >= 0 ? 2.0 : 40.0) : (name >= 0 ? 20000.0 : 50000.0);
    return SQLITE_OK;
}

int open(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    *out = &(new Cursor)->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* c)
{
    delete reinterpret_cast<Cursor*>(c);
    return SQLITE_OK;
}

std::string_view textOf(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

int filter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* c = reinterpret_cast<Cursor*>(cur);
    auto* v = reinterpret_cast<Vtab*>(cur->pVtab);
    c->tables.clear();
    c->nameKey.reset();
    c->table = c->row = 0;
    int arg = 0;
    sqlite3_value* tblArg = (idxNum & 1) && arg < argc ? argv[arg++] : nullptr;
    sqlite3_value* nameArg = (idxNum & 2) && arg < argc ? argv[arg++] : nullptr;
    // NULL equals nothing.
    if ((tblArg && sqlite3_value_type(tblArg) == SQLITE_NULL) || (nameArg && sqlite3_value_type(nameArg) == SQLITE_NULL))
        return SQLITE_OK;
    if (nameArg)
        c->nameKey = foldName(textOf(nameArg));
    auto& tables = v->cache->tables();
    auto take = [&](std::map<std::string, CatalogCache::Table>::iterator it) {
        Error err;
        const CatalogCache::Table* t = v->cache->columnsOf(v->db, it, err);
        if (!t) {
            if (!err.isSet())
                return true;
            sqlite3_free(v->base.zErrMsg);
            v->base.zErrMsg = sqlite3_mprintf("%s", err.message.c_str());
            return false;
        }
        c->tables.emplace_back(t->name, t->columns);
        return true;
    };
    if (tblArg) {
        if (!take(tables.find(foldName(textOf(tblArg)))))
            return SQLITE_ERROR;
    } else {
        for (auto it = tables.begin(); it != tables.end(); ++it)
            if (!take(it))
                return SQLITE_ERROR;
    }
    c->settle();
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* cur)
{
    auto* c = reinterpret_cast<Cursor*>(cur);
    ++c->row;
    ++c->rowid;
    c->settle();
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* cur) { return reinterpret_cast<Cursor*>(cur)->eof() ? 1 : 0; }

void resultText(sqlite3_context* ctx, const std::string& s)
{
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

int column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i)
{
    auto* c = reinterpret_cast<Cursor*>(cur);
    const CatColumn& r = c->current();
    switch (i) {
    case 0: resultText(ctx, c->tables[c->table].first); break;
    case 1: resultText(ctx, r.name); break;
    case 2: sqlite3_result_int(ctx, r.pos); break;
    case 3: r.dflt ? resultText(ctx, *r.dflt) : sqlite3_result_null(ctx); break;
    case 4: sqlite3_result_text(ctx, r.nullable ? "YES" : "NO", -1, SQLITE_STATIC); break;
    case 5: resultText(ctx, r.dataType); break;
    case 6: r.maxLength ? sqlite3_result_int64(ctx, *r.maxLength) : sqlite3_result_null(ctx); break;
    case 7: r.precision ? sqlite3_result_int(ctx, *r.precision) : sqlite3_result_null(ctx); break;
    default: sqlite3_result_null(ctx); break;
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out)
{
    *out = reinterpret_cast<Cursor*>(cur)->rowid;
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m{};
    m.xCreate = connect;
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xDestroy = disconnect;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    return m;
}

const sqlite3_module kModule = makeModule();

} // namespace columns_vtab

// The connection's CatalogCache and its virtual table, gone with the connection.
bool registerCatalogCache(sqlite3* db, Error& err)
{
    auto* cache = new CatalogCache;
    {
        std::lock_guard<std::mutex> lock(gCatalogCachesMutex);
        gCatalogCaches[db] = cache;
    }
    const int rc = sqlite3_create_module_v2(db, "tsql_columns", &columns_vtab::kModule, cache, [](void* p) {
        std::lock_guard<std::mutex> lock(gCatalogCachesMutex);
        for (auto it = gCatalogCaches.begin(); it != gCatalogCaches.end(); ++it)
            if (it->second == p) {
                gCatalogCaches.erase(it);
                break;
            }
        delete static_cast<CatalogCache*>(p);
    });
    if (rc != SQLITE_OK) {
        err = mapError(db, rc);
        return false;
    }
    return true;
}

// What the snapshot holds of every table but their columns.
const char* kCatalogFill =
    "INSERT INTO temp._tsql_cat_tables (name, type) SELECT m.name, m.type FROM main.sqlite_master m "
    "WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND m.name NOT LIKE '\\_tsql\\_%' ESCAPE '\\';"
    "INSERT INTO temp._tsql_cat_indexes (name, tbl, indid) SELECT m.name, m.tbl_name, 2 FROM main.sqlite_master m "
    "WHERE m.type = 'index' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND m.name NOT LIKE '\\_tsql\\_%' ESCAPE '\\';"
    "INSERT INTO temp._tsql_cat_indexes (name, tbl, indid) SELECT m.name, m.tbl, 1 FROM main._tsql_keys m "
    "WHERE m.kind = 'rowid';";

// Whether a table's rows belong in the snapshot (the engine's own do not).
bool inCatalog(const std::string& table)
{
    return schemaOf(table) == "main" && lower(table).rfind("sqlite_", 0) != 0 && lower(table).rfind("_tsql_", 0) != 0;
}

} // namespace

Error mapMessage(const std::string& m, int rc)
{
    auto after = [&](const std::string& prefix) { return m.substr(prefix.size()); };
    auto starts = [&](const std::string& prefix) { return m.rfind(prefix, 0) == 0; };
    auto lastPart = [](std::string n) {
        auto p = n.rfind('.');
        return p == std::string::npos ? n : n.substr(p + 1);
    };
    if (m == kTruncated)
        return sqlError(8152, m, "22001");
    // A column rule (tsql::columnRules) that a value stored past tsql_put broke.
    if (starts("CHECK constraint failed: _tsql_len:"))
        return sqlError(8152, kTruncated, "22001");
    if (starts("CHECK constraint failed: _tsql_num:"))
        return sqlError(8114, kConvertNumeric, "22018");
    if (starts("CHECK constraint failed: _tsql_range:")) {
        std::string type = after("CHECK constraint failed: _tsql_range:");
        type = type.substr(0, type.find(':'));
        return sqlError(8115, "Arithmetic overflow error converting expression to data type " + type + ".", "22003");
    }
    if (starts("Arithmetic overflow error for data type"))
        return sqlError(220, m, "22003");
    if (starts("Cannot insert explicit value for identity column"))
        return sqlError(544, m, "23000");
    if (starts("Cannot update identity column"))
        return sqlError(8102, m, "42000");
    if (m == kConvertNumeric || starts("Error converting data type"))
        return sqlError(8114, m, "22018");
    if (m == "parser stack overflow" || starts("Expression tree is too large"))
        return sqlError(191, "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries.", "42000");
    if (m == "integer overflow") // SUM past the bigint range
        return sqlError(8115, kArithOverflow, "22003");
    if (starts("The conversion of the varchar value"))
        return sqlError(248, m, "22003");
    if (starts("Arithmetic overflow"))
        return sqlError(8115, m, "22003");
    if (starts("Adding a value to a 'datetime' column caused an overflow"))
        return sqlError(517, m, "22008");
    if (m == "A TOP or FETCH clause contains an invalid value.")
        return sqlError(1014, m, "42000");
    if (m == kDivideByZero)
        return sqlError(8134, m, "22012");
    if (starts("Conversion failed when converting date"))
        return sqlError(241, m, "22007");
    if (starts("The conversion of a varchar data type to a datetime data type"))
        return sqlError(242, m, "22007");
    if (m.find(" is not a valid style number when converting") != std::string::npos)
        return sqlError(281, m, "42000");
    if (starts("Operand data type ") && m.find(" is invalid for ") != std::string::npos)
        return sqlError(8117, m, "42000");
    if (m == "An invalid floating point operation occurred.")
        return sqlError(3623, m, "42000");
    if (starts("Invalid length parameter passed to the"))
        return sqlError(537, m, "42000");
    if (starts("Conversion failed"))
        return sqlError(245, m, "22018");
    if (starts("no such table: "))
        return sqlError(208, "Invalid object name '" + lastPart(after("no such table: ")) + "'.", "42S02");
    if (starts("no such column: "))
        return sqlError(207, "Invalid column name '" + lastPart(after("no such column: ")) + "'.", "42S22");
    if (starts("ambiguous column name: "))
        return sqlError(209, "Ambiguous column name '" + lastPart(after("ambiguous column name: ")) + "'.", "42000");
    if (starts("no such function: "))
        return sqlError(195, "'" + after("no such function: ") + "' is not a recognized built-in function name.", "42000");
    if (starts("NOT NULL constraint failed: ")) {
        std::string tc = after("NOT NULL constraint failed: ");
        auto p = tc.find('.');
        std::string t = p == std::string::npos ? tc : tc.substr(0, p), c = p == std::string::npos ? tc : tc.substr(p + 1);
        return sqlError(515, "Cannot insert the value NULL into column '" + c + "', table '" + t +
                                 "'; column does not allow nulls. INSERT fails.",
                        "23000");
    }
    if (starts("UNIQUE constraint failed: "))
        return sqlError(2627, "Violation of UNIQUE KEY constraint. Cannot insert duplicate key (" +
                                  after("UNIQUE constraint failed: ") + ").",
                        "23000");
    if (starts("table ") && m.find(" already exists") != std::string::npos)
        return sqlError(2714, "There is already an object named '" + m.substr(6, m.find(" already exists") - 6) + "' in the database.", "42S01");
    if (starts("index ") && m.find(" already exists") != std::string::npos)
        return sqlError(1913, "The operation failed because an index or statistics with name '" + m.substr(6, m.find(" already exists") - 6) + "' already exists.", "42S11");
    if (starts("near \"")) {
        auto q = m.rfind("\": ");
        std::string near = m.substr(6, q == std::string::npos || q < 6 ? std::string::npos : q - 6);
        if (near.size() > 2 && near.front() == '"' && near.back() == '"')
            near = near.substr(1, near.size() - 2);
        return sqlError(102, "Incorrect syntax near '" + near + "'.", "42000");
    }
    if (m.find("syntax error") != std::string::npos || m == "incomplete input")
        return sqlError(102, "Incorrect syntax near the end of the statement.", "42000");
    if ((rc & 0xff) == SQLITE_FULL)
        return sqlError(1105, "Could not allocate space for the database because the disk is full (" + m + ").", "HY000");
    if ((rc & 0xff) == SQLITE_IOERR)
        return sqlError(823, "The operating system returned an error during a read or write of the database file (" + m + ").", "HY000");
    if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT)
        return sqlError(824, "The database file is damaged or is not a database (" + m + ").", "HY000");
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED || m == "database is locked")
        return sqlError(1222, "Lock request time out period exceeded.", "HYT00");
    return sqlError(50000 + (rc & 0xff), m, "HY000");
}

Error mapError(sqlite3* db, int rc)
{
    return mapMessage(sqlite3_errmsg(db), rc);
}

bool execNative(sqlite3* db, const std::string& sql, Error& err)
{
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        err = mapMessage(msg ? msg : sqlite3_errstr(rc), rc);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

namespace {

std::string defaultsTableSql(const std::string& schema)
{
    return "CREATE TABLE IF NOT EXISTS " + schema + "." + kDefaultsTable +
           " (id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE NOT NULL UNIQUE, tbl TEXT COLLATE NOCASE NOT NULL, "
           "col TEXT COLLATE NOCASE NOT NULL, made INTEGER NOT NULL DEFAULT 0, UNIQUE (tbl, col));";
}

// A database made before defaults had names gets its register once, with a
// made name for every default of its tables, in one transaction (another
// connection opening it at the same moment finds it done).
bool registerExistingDefaults(sqlite3* db, Error& err)
{
    auto haveRegister = [db] {
        return sqlite3_table_column_metadata(db, "main", kDefaultsTable, "name", nullptr, nullptr, nullptr, nullptr,
                                             nullptr) == SQLITE_OK;
    };
    // A file that cannot be written is read as it is: its defaults stay
    // without names (and no DDL runs on it anyway).
    if (haveRegister() || sqlite3_db_readonly(db, "main") == 1)
        return true;
    if (!execNative(db, "BEGIN IMMEDIATE", err))
        return false;
    bool ok = true;
    if (!haveRegister()) {
        std::vector<std::vector<std::optional<std::string>>> tables;
        ok = execNative(db, defaultsTableSql("main"), err) &&
             queryText(db, "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                           "AND name NOT LIKE '\\_tsql\\_%' ESCAPE '\\' ORDER BY rowid",
                       {}, tables, err);
        for (std::size_t i = 0; ok && i < tables.size(); ++i) {
            const std::string table = tables[i][0].value_or("");
            auto cols = readColumns(db, table, err);
            ok = !err.isSet() && registerDefaults(db, table, cols, err);
        }
    }
    Error ignored;
    if (ok)
        return execNative(db, "COMMIT", err);
    execNative(db, "ROLLBACK", ignored);
    return false;
}

} // namespace

bool setupConnection(sqlite3* db, Error& err)
{
    std::string setup = "PRAGMA legacy_alter_table = ON; PRAGMA recursive_triggers = OFF; PRAGMA foreign_keys = OFF;"
                        "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY;"
                        "CREATE TABLE IF NOT EXISTS main._tsql_keys (name TEXT COLLATE NOCASE PRIMARY KEY, "
                        "tbl TEXT COLLATE NOCASE NOT NULL, kind TEXT NOT NULL);" +
                        defaultsTableSql("temp");
    return execNative(db, setup, err) && registerExistingDefaults(db, err) && registerCatalogCache(db, err) &&
           execNative(db, kCatalogViews, err);
}

bool applyColumnRules(sqlite3* db, const std::string& table, Error& err)
{
    return refreshTriggers(db, table, err);
}

bool refreshCatalog(sqlite3* db, Error& err)
{
    CatalogCache* cache = catalogCacheOf(db);
    if (!cache) {
        err = {"The catalogue views of this connection are not set up.", 50000, "HY000"};
        return false;
    }
    if (!execNative(db, std::string("DELETE FROM temp._tsql_cat_tables; DELETE FROM temp._tsql_cat_indexes;") + kCatalogFill, err))
        return false;
    // The names just listed, kept in memory too; the tables' columns are
    // read when asked for.
    std::map<std::string, CatalogCache::Table> tables;
    std::map<std::string, std::string> indexes;
    bool foreignTriggers = true;
    auto each = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        Stmt st;
        int rc = sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(st.s)) == SQLITE_ROW) {
            row(st.s);
            rc = SQLITE_OK;
        }
        if (rc != SQLITE_DONE)
            err = mapError(db, rc);
        return rc == SQLITE_DONE;
    };
    auto text = [](sqlite3_stmt* st, int c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st, c)))
                 : std::string();
    };
    std::unordered_map<std::string, std::string> made; // each table's CREATE text by its exact name
    if (!each("SELECT name, sql FROM main.sqlite_master WHERE type = 'table'",
              [&](sqlite3_stmt* st) { made.emplace(text(st, 0), text(st, 1)); }) ||
        !each("SELECT name, type FROM temp._tsql_cat_tables",
              [&](sqlite3_stmt* st) {
                  std::string name = text(st, 0);
                  std::string key = foldName(name);
                  const bool view = text(st, 1) == "view";
                  auto sql = view ? made.end() : made.find(name);
                  tables.emplace(std::move(key), CatalogCache::Table{std::move(name), view, nullptr,
                                                                     sql == made.end() ? std::string() : std::move(sql->second)});
              }) ||
        !each("SELECT name, tbl FROM temp._tsql_cat_indexes",
              [&](sqlite3_stmt* st) { indexes.emplace(foldName(text(st, 0)), foldName(text(st, 1))); }) ||
        !each("SELECT count(*) FROM main.sqlite_master WHERE type = 'trigger' AND name NOT LIKE '\\_tsql\\_%' ESCAPE '\\'",
              [&](sqlite3_stmt* st) { foreignTriggers = sqlite3_column_int(st, 0) != 0; }))
        return false;
    cache->reset(std::move(tables), std::move(indexes), foreignTriggers);
    return true;
}

// --- CatalogSnapshot -------------------------------------------------------------

enum CatalogStmt { kDelTable, kDelIndexesOf, kDelIndex, kAddTable, kAddIndex, kCatalogStmts };

CatalogSnapshot::~CatalogSnapshot()
{
    for (auto* st : stmts_)
        sqlite3_finalize(st);
}

sqlite3_stmt* CatalogSnapshot::prepared(int which, Error& err)
{
    static const std::string sql[kCatalogStmts] = {
        "DELETE FROM temp._tsql_cat_tables WHERE name = ?1",
        "DELETE FROM temp._tsql_cat_indexes WHERE tbl = ?1",
        "DELETE FROM temp._tsql_cat_indexes WHERE name = ?1",
        "INSERT INTO temp._tsql_cat_tables (name, type) VALUES (?1, ?2)",
        "INSERT OR REPLACE INTO temp._tsql_cat_indexes (name, tbl, indid) VALUES (?1, ?2, ?3)",
    };
    if (stmts_.empty())
        stmts_.assign(kCatalogStmts, nullptr);
    sqlite3_stmt*& st = stmts_[static_cast<std::size_t>(which)];
    if (!st) {
        int rc = sqlite3_prepare_v3(db_, sql[which].c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) {
            err = mapError(db_, rc);
            return nullptr;
        }
    }
    return st;
}

CatalogCache* CatalogSnapshot::columns()
{
    if (!columns_)
        columns_ = catalogCacheOf(db_);
    return columns_;
}

bool CatalogSnapshot::run(int which, std::initializer_list<const std::string*> params, Error& err)
{
    sqlite3_stmt* st = prepared(which, err);
    if (!st)
        return false;
    int i = 0;
    for (const std::string* p : params)
        sqlite3_bind_text(st, ++i, p->c_str(), static_cast<int>(p->size()), SQLITE_STATIC);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) {
        err = mapError(db_, rc);
        return false;
    }
    return true;
}

bool CatalogSnapshot::tableMade(const std::string& table, Error& err)
{
    static const std::string type = "table";
    if (!inCatalog(table))
        return true;
    if (!run(kDelTable, {&table}, err) || !run(kAddTable, {&table, &type}, err))
        return false;
    if (CatalogCache* c = columns())
        c->tableMade(table);
    return true;
}

bool CatalogSnapshot::columnsChanged(const std::string& table)
{
    if (CatalogCache* c = columns(); c && inCatalog(table))
        c->columnsChanged(table);
    return true;
}

bool CatalogSnapshot::tableDropped(const std::string& table, Error& err)
{
    if (!inCatalog(table))
        return true;
    if (!run(kDelTable, {&table}, err) || !run(kDelIndexesOf, {&table}, err))
        return false;
    if (CatalogCache* c = columns())
        c->tableDropped(table);
    return true;
}

bool CatalogSnapshot::indexAdded(const std::string& name, const std::string& table, bool key, Error& err)
{
    static const std::string keyId = "1", indexId = "2";
    if (!inCatalog(table))
        return true;
    if (CatalogCache* c = columns())
        c->indexAdded(name, table);
    return run(kAddIndex, {&name, &table, key ? &keyId : &indexId}, err);
}

bool CatalogSnapshot::indexDropped(const std::string& name, const std::string& table, Error& err)
{
    if (!inCatalog(table))
        return true;
    if (CatalogCache* c = columns())
        c->indexDropped(name);
    return run(kDelIndex, {&name}, err);
}

bool runDdl(sqlite3* db, const Step& step, Error& err, const DdlContext& ctx)
{
    // A snapshot in step answers the step's name look-ups (see findTable).
    struct InStep {
        CatalogCache* cache;
        sqlite3* db;
        InStep(sqlite3* d, CatalogCache* c) : cache(t_inStep), db(t_inStepDb)
        {
            t_inStep = c;
            t_inStepDb = d;
        }
        ~InStep()
        {
            t_inStep = cache;
            t_inStepDb = db;
        }
    } inStep(db, ctx.catalog ? catalogCacheOf(db) : nullptr);
    forgetColumnTypes(db);
    if (!execNative(db, "SAVEPOINT tsql_ddl", err))
        return false;
    bool ok = false;
    switch (step.kind) {
    case Step::Kind::CreateTable: ok = createTable(db, step, err, ctx); break;
    case Step::Kind::AddColumns: ok = addColumns(db, step, err, ctx); break;
    case Step::Kind::AlterColumn: ok = alterColumn(db, step, err, ctx); break;
    case Step::Kind::DropColumns: ok = dropColumns(db, step, err, ctx); break;
    case Step::Kind::AddPrimaryKey: ok = addPrimaryKey(db, step, err, ctx); break;
    case Step::Kind::AddDefault: ok = addDefault(db, step, err, ctx); break;
    case Step::Kind::DropConstraint: ok = dropConstraint(db, step, err, ctx); break;
    case Step::Kind::DropTable: ok = dropTable(db, step, err, ctx); break;
    case Step::Kind::Truncate: ok = truncateTable(db, step, err); break;
    case Step::Kind::CreateIndex: ok = createIndex(db, step, err, ctx); break;
    case Step::Kind::CreateView: ok = createView(db, step, err); break;
    case Step::Kind::DropView: ok = dropView(db, step, err); break;
    default: ok = true; break;
    }
    Error ignored;
    if (ok)
        return execNative(db, "RELEASE tsql_ddl", err);
    execNative(db, "ROLLBACK TO tsql_ddl; RELEASE tsql_ddl", ignored);
    return false;
}

} // namespace db::embedded
