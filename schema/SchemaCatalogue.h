#pragma once
// The schema catalogue of the local database: every table with its columns,
// column changes, widened columns and indexes, the shared structures, and the
// order of the upgrade steps. The catalogue is data, kept as text files in
// schema/catalogue/ (their first file explains the notation) and read here at
// run time, so that it can be compared with the schema as written.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct SchemaColumn {
    std::string name;
    std::string definition; // as it stands in CREATE TABLE, e.g. "int DEFAULT 0 NOT NULL"
};

enum class SchemaChangeOp { Add, Alter, Drop };

// One step of a column-change list, shaped as the arguments of
// dbg_AddColumn(table, column, type, size, default), dbg_AlterColumn(table,
// column, type, size) and dbg_DropColumn(table, column). Size and default are
// empty where none is given ("max" for nvarchar(max)).
struct SchemaChange {
    SchemaChangeOp op = SchemaChangeOp::Add;
    std::string column;
    std::string type;
    std::string size;
    std::string defaultValue;
};

struct SchemaIndex {
    std::string name;
    std::vector<std::string> columns;
    std::string columnText; // "[A], [B]"
};

struct SchemaStructure {
    std::string name; // "header", "detail-line", ...
    int declaredColumns = 0;
    std::vector<SchemaColumn> columns;
    std::vector<std::string> tables;       // built on it, in creation order
    std::vector<std::string> changeTables; // its column changes run on these
    std::vector<SchemaChange> changes;
};

struct SchemaTable {
    std::string name;
    int declaredColumns = 0;   // the "(N columns)" of the file, or the structure's
    std::string structure;     // empty unless built on a shared structure
    std::vector<SchemaColumn> columns;
    std::vector<SchemaChange> changes; // its own list (not the structure's)
    std::vector<std::string> widened;
    std::vector<SchemaIndex> indexes;
};

class SchemaCatalogue {
public:
    // Reads every *.txt of the folder in file-name order. Whatever cannot be
    // read is listed in errors() as "file:line: problem"; the rest is kept.
    static SchemaCatalogue load(const std::filesystem::path& folder);
    // The catalogue folder of the source tree.
    static std::filesystem::path defaultFolder();
    // Where a program in programFolder finds the catalogue.
    static std::filesystem::path folderFor(const std::filesystem::path& programFolder);

    bool ok() const { return errors_.empty(); }
    const std::vector<std::string>& errors() const { return errors_; }

    // Tables in file order; a structure's tables stand where the structure is.
    const std::vector<SchemaTable>& tables() const { return tables_; }
    const std::vector<SchemaStructure>& structures() const { return structures_; }
    // Look-ups compare names without regard to case, as the database does.
    const SchemaTable* table(std::string_view name) const;
    const SchemaStructure* structure(std::string_view name) const;

    // The ordered lists of the upgrade driver.
    const std::vector<std::string>& dropOrder() const { return order("drop"); }                       // phase 1
    const std::vector<std::string>& structureCreateOrder() const { return order("structure-create"); } // phase 2
    const std::vector<std::string>& createOrder() const { return order("create"); }                   // phase 3
    const std::vector<std::string>& structureChangeOrder() const { return order("structure-change"); } // phase 4
    const std::vector<std::string>& changeOrder() const { return order("change"); }                   // phase 5

    // "CREATE TABLE [dbo].[T] (...)" for a table of the catalogue; empty when unknown.
    std::string createTableText(std::string_view table) const;

private:
    const std::vector<std::string>& order(const std::string& name) const;

    std::vector<SchemaTable> tables_;
    std::vector<SchemaStructure> structures_;
    std::map<std::string, std::vector<std::string>> orders_;
    std::vector<std::string> errors_;
    // Lower-case name -> position, for the look-ups the upgrade makes per table.
    std::map<std::string, std::size_t> tableIndex_, structureIndex_;
};

// The definition text a column type word stands for ("key", "int", "float",
// "ntext", "nvarchar(10)", "int DEFAULT 0", ...); empty when the word is not
// one the catalogue knows.
std::string schemaDefinitionText(std::string_view typeWord);

// "CREATE TABLE [dbo].[" table "] (" + the columns joined by commas, each the
// bracketed name padded with blanks to 25 characters and its definition, + " )".
std::string schemaCreateTableText(std::string_view table, const std::vector<SchemaColumn>& columns);
