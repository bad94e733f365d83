#include "SysFuncTill.h"

#include "schema/SchemaCatalogue.h"
#include "session/data/DataCMN.h"
#include "session/data/DataTIL.h"
#include "session/SysFuncGlobal.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const QString kProgram = QStringLiteral("SysFuncTill");

TDbgStatementObserver& statementObserver()
{
    static TDbgStatementObserver observer;
    return observer;
}

// The catalogue of the upgrade in progress, so that its steps read it once.
const SchemaCatalogue* g_catalogue = nullptr;
// Where the catalogue is read from; empty: where the program installs it.
std::filesystem::path g_catalogueFolder;

// The catalogue files as they stand: each *.txt file's name and text, in
// name order; empty when the folder cannot be read.
std::string catalogueText(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".txt")
            files.push_back(it->path());
    if (ec)
        return {};
    std::sort(files.begin(), files.end());
    std::string text;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in)
            return {};
        const std::string name = f.filename().string();
        text += std::to_string(name.size()) + ':' + name;
        std::ostringstream body;
        body << in.rdbuf();
        const std::string b = std::move(body).str();
        text += std::to_string(b.size()) + ':' + b;
    }
    return text;
}

// The catalogue as last read, kept while its files hold the same text:
// every sign-in runs the upgrade, and reading the catalogue again was a
// tenth of a repeated upgrade. Comparing the text is cheap beside that.
std::shared_ptr<const SchemaCatalogue> loadCatalogue(const std::filesystem::path& folder)
{
    static std::filesystem::path cachedFolder;
    static std::string cachedText;
    static std::shared_ptr<const SchemaCatalogue> cached;
    std::string text = catalogueText(folder);
    if (cached && !text.empty() && folder == cachedFolder && text == cachedText)
        return cached;
    auto cat = std::make_shared<const SchemaCatalogue>(SchemaCatalogue::load(folder));
    // Only a catalogue that read cleanly is kept; a broken one is read again.
    if (cat->ok() && !text.empty()) {
        cachedFolder = folder;
        cachedText = std::move(text);
        cached = cat;
    } else {
        cached.reset();
    }
    return cat;
}

class CatalogueScope {
public:
    CatalogueScope()
    {
        if (!g_catalogue) {
            own_ = loadCatalogue(folder());
            g_catalogue = own_.get();
        }
    }
    ~CatalogueScope()
    {
        if (own_)
            g_catalogue = nullptr;
    }
    CatalogueScope(const CatalogueScope&) = delete;
    CatalogueScope& operator=(const CatalogueScope&) = delete;

    const SchemaCatalogue& catalogue() const { return *g_catalogue; }

    // Reports an unreadable catalogue; false when there is nothing to work from.
    bool usable() const
    {
        const SchemaCatalogue& cat = *g_catalogue;
        if (cat.ok())
            return true;
        // One report, however much is wrong: the first problems name the cause.
        constexpr std::size_t kShown = 10;
        const auto& errors = cat.errors();
        QString list;
        for (std::size_t i = 0; i < errors.size() && i < kShown; ++i)
            list += QLatin1Char('\r') + QString::fromStdString(errors[i]);
        if (errors.size() > kShown)
            list += QStringLiteral("\r... and ") + QString::number(errors.size() - kShown) + QStringLiteral(" more");
        sg_ShowErrorMessage(QStringLiteral("999999"),
                            QStringLiteral("Schema catalogue cannot be read: ") +
                                QString::fromStdString(folder().string()) + list,
                            kProgram, QStringLiteral("dbg_UpgradeDatabase"));
        return false;
    }

private:
    static std::filesystem::path folder()
    {
        return g_catalogueFolder.empty() ? SchemaCatalogue::defaultFolder() : g_catalogueFolder;
    }
    std::shared_ptr<const SchemaCatalogue> own_;
};

QString q(const std::string& s) { return QString::fromStdString(s); }

// A name inside brackets; a "]" of the name is doubled so that names read
// back from the database cannot end the bracket early.
QString bracket(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + n + QLatin1Char(']');
}

QString dboTable(const QString& table) { return QStringLiteral("[dbo].") + bracket(table); }

bool isOneOf(const QString& s, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (s == QLatin1String(w))
            return true;
    return false;
}

void applyChange(const QString& table, const SchemaChange& c)
{
    const QString column = q(c.column);
    switch (c.op) {
    case SchemaChangeOp::Add:
        dbg_AddColumn(table, column, q(c.type), q(c.size), q(c.defaultValue));
        break;
    case SchemaChangeOp::Alter:
        dbg_AlterColumn(table, column, q(c.type), q(c.size));
        break;
    case SchemaChangeOp::Drop:
        dbg_DropColumn(table, column);
        break;
    }
}

void applyChanges(const QString& table, const std::vector<SchemaChange>& changes)
{
    for (const auto& c : changes)
        applyChange(table, c);
}

// dbg_CreateTable, its text made only for a table that is missing: every
// upgrade visits every table, and making all their texts cost more than the
// rest of a repeated upgrade's visits.
bool createTable(const QString& table, const std::function<QString()>& createText);

void createCatalogueTable(const SchemaCatalogue& cat, const std::string& name)
{
    createTable(q(name), [&] { return q(cat.createTableText(name)); });
}

} // namespace

void dbg_SetStatementObserver(TDbgStatementObserver observer)
{
    statementObserver() = std::move(observer);
}

bool dbg_RunStatement(const QString& statement)
{
    sg_AddSQL(statement, QStringLiteral("NEW"));
    const bool ok = tData->til_ExecSQL();
    if (statementObserver())
        statementObserver()(statement, ok);
    return ok;
}

// --- existence tests -----------------------------------------------------------

bool dbg_QueryHasRows(const QString& sql)
{
    TQuery& query = tData->tLoadQuery1;
    query.Close();
    query.SQL = QStringList{sql};
    if (!query.Open()) {
        sg_ShowErrorMessage(QStringLiteral("999999"),
                            QStringLiteral("SQL Error on Main DB: SysIndexes") + QLatin1Char('\r') + query.ErrorText(),
                            kProgram, QStringLiteral("dbg_QueryHasRows"));
        return false;
    }
    return query.RecordCount() != 0;
}

bool dbg_TableExists(const QString& table)
{
    return dbg_QueryHasRows(QStringLiteral("SELECT * FROM INFORMATION_SCHEMA.[TABLES]  WHERE TABLE_NAME = ") +
                            QuotedStr(table));
}

bool dbg_ColumnExists(const QString& table, const QString& column)
{
    return dbg_QueryHasRows(QStringLiteral("SELECT * FROM INFORMATION_SCHEMA.[COLUMNS]  WHERE TABLE_NAME = ") +
                            QuotedStr(table) + QStringLiteral(" AND COLUMN_NAME = ") + QuotedStr(column));
}

// --- DDL operations ------------------------------------------------------------

namespace {

bool createTable(const QString& table, const std::function<QString()>& createText)
{
    if (dbg_TableExists(table))
        return true;
    dbg_RunStatement(createText());
    const QString name = dm_Trim(table);
    // The key follows even a failed create: it then fails and is reported too.
    dbg_RunStatement(QStringLiteral("ALTER TABLE ") + dboTable(name) + QStringLiteral("  ADD CONSTRAINT ") +
                     bracket(name + QStringLiteral("_idx00")) + QStringLiteral(" PRIMARY KEY ([RecID])"));
    return true;
}

} // namespace

bool dbg_CreateTable(const QString& table, const QString& createText)
{
    return createTable(table, [&] { return createText; });
}

bool dbg_DropTable(const QString& table)
{
    if (dbg_TableExists(table))
        dbg_RunStatement(QStringLiteral("DROP TABLE ") + bracket(table));
    return true;
}

bool dbg_AddColumn(const QString& table, const QString& column, const QString& type, const QString& size,
                   const QString& defaultValue)
{
    if (dbg_ColumnExists(table, column))
        return true;
    const QString kind = type.toLower();
    QString typeText;
    if (isOneOf(kind, {"varchar", "nvarchar", "char"})) {
        const QString value = dm_Trim(defaultValue).isEmpty() ? QuotedStr(QString()) : QuotedStr(defaultValue);
        typeText = type + QLatin1Char('(') + size + QStringLiteral(") NOT NULL DEFAULT (") + value + QStringLiteral(") ");
    } else if (isOneOf(kind, {"ntext", "text", "image"})) {
        typeText = type + QStringLiteral(" NOT NULL DEFAULT (") + QuotedStr(QString()) + QStringLiteral(") ");
    } else if (isOneOf(kind, {"float", "int", "smallint", "bigint", "decimal", "tinyint", "smallmoney", "money",
                              "numeric"})) {
        typeText = type + QStringLiteral(" NOT NULL DEFAULT (0)");
    } else {
        typeText = type;
    }
    return dbg_RunStatement(QStringLiteral("ALTER TABLE ") + dboTable(table) + QStringLiteral(" ADD ") + bracket(column) +
                            QLatin1Char(' ') + typeText);
}

bool dbg_AlterColumn(const QString& table, const QString& column, const QString& type, const QString& size)
{
    if (!dbg_ColumnExists(table, column))
        return true;
    const TQuery& found = tData->tLoadQuery1;
    if (found.AsString(QStringLiteral("DATA_TYPE")) != type)
        return true;
    const bool toMax = size == QLatin1String("max");
    if (!toMax && found.AsInteger(QStringLiteral("CHARACTER_MAXIMUM_LENGTH")) == size.toInt())
        return true;
    QString typeText = type;
    if (type == QLatin1String("varchar"))
        typeText = QStringLiteral("varchar(") + size + QLatin1Char(')');
    else if (type == QLatin1String("nvarchar"))
        typeText = QStringLiteral("nvarchar(") + size + QLatin1Char(')');
    return dbg_RunStatement(QStringLiteral("ALTER TABLE ") + dboTable(table) + QStringLiteral("  ALTER COLUMN ") +
                            bracket(column) + QLatin1Char(' ') + typeText);
}

bool dbg_DropColumn(const QString& table, const QString& column)
{
    if (!dbg_ColumnExists(table, column))
        return true;
    // The database refuses to drop a column while its default constraint
    // (which every added column has) still exists, so that goes first. The
    // embedded engine serves the same catalogue views.
    const QString lookup =
        QStringLiteral("SELECT dc.name FROM sys.default_constraints dc JOIN sys.columns c ON c.object_id = "
                       "dc.parent_object_id AND c.column_id = dc.parent_column_id WHERE dc.parent_object_id = "
                       "OBJECT_ID(") +
        QuotedStr(dboTable(table)) + QStringLiteral(") AND c.name = ") + QuotedStr(column);
    if (dbg_QueryHasRows(lookup)) {
        const QString constraint = tData->tLoadQuery1.AsString(QStringLiteral("name"));
        dbg_RunStatement(QStringLiteral("ALTER TABLE ") + dboTable(table) + QStringLiteral("  DROP CONSTRAINT ") +
                         bracket(constraint));
    }
    return dbg_RunStatement(QStringLiteral("ALTER TABLE ") + dboTable(table) + QStringLiteral("  DROP COLUMN ") +
                            bracket(column) + QLatin1Char(' '));
}

bool dbg_CreateIndex(const QString& table, const QString& index, const QString& columns)
{
    const QString t = dm_Trim(table), i = dm_Trim(index), c = dm_Trim(columns);
    // Index names are unique across the database here, whatever their table.
    if (dbg_QueryHasRows(QStringLiteral("SELECT * FROM SysIndexes  WHERE LTRIM(NAME) = ") + QuotedStr(i)))
        return true;
    return dbg_RunStatement(QStringLiteral("CREATE NONCLUSTERED INDEX ") + bracket(i) + QStringLiteral(" ON ") +
                            dboTable(t) + QStringLiteral("  (") + c +
                            QStringLiteral(") WITH (  PAD_INDEX = OFF,  DROP_EXISTING = OFF,  STATISTICS_NORECOMPUTE = "
                                           "OFF,  SORT_IN_TEMPDB = OFF,  ONLINE = OFF,  ALLOW_ROW_LOCKS = ON,  "
                                           "ALLOW_PAGE_LOCKS = ON)  ON [PRIMARY] "));
}

// --- passes ----------------------------------------------------------------------

void dbg_WidenCompanyBranchColumns()
{
    CatalogueScope scope;
    for (const auto& t : scope.catalogue().tables())
        for (const auto& column : t.widened)
            dbg_AlterColumn(q(t.name), q(column), QStringLiteral("nvarchar"), QStringLiteral("10"));
}

void dbg_FixDescriptionColumns()
{
    TQuery& query = tData->tLoadQuery2;
    query.Close();
    query.SQL = QStringList{QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH ") +
                            QStringLiteral(" FROM INFORMATION_SCHEMA.[Columns] ") +
                            QStringLiteral(" WHERE COLUMN_NAME IN (") + QuotedStr(QStringLiteral("DESCRIPTION1")) +
                            QLatin1Char(',') + QuotedStr(QStringLiteral("DESCRIPTION2")) + QLatin1Char(',') +
                            QuotedStr(QStringLiteral("DESCRIPTION3")) + QLatin1Char(')') +
                            QStringLiteral(" ORDER BY TABLE_NAME, COLUMN_NAME ")};
    if (!query.Open()) {
        sg_MessageBox(QStringLiteral("SQL Error on Table: INFORMATION_SCHEMA :-") + QLatin1Char('\r') + query.ErrorText());
        return;
    }
    for (query.First(); !query.Eof(); query.Next())
        dbg_AlterColumn(query.AsString(QStringLiteral("TABLE_NAME")), query.AsString(QStringLiteral("COLUMN_NAME")),
                        QStringLiteral("nvarchar"), QStringLiteral("150"));
    query.Close();
}

bool dbg_CreateIndexes()
{
    CatalogueScope scope;
    for (const auto& t : scope.catalogue().tables())
        for (const auto& ix : t.indexes)
            dbg_CreateIndex(q(t.name), q(ix.name), q(ix.columnText));
    return true;
}

// --- driver ------------------------------------------------------------------------

void dbg_SetCatalogueFolder(const std::filesystem::path& folder)
{
    g_catalogueFolder = folder;
}

bool dbg_UpgradeDatabase()
{
    CatalogueScope scope;
    if (!scope.usable())
        return false;
    const SchemaCatalogue& cat = scope.catalogue();

    // One transaction for the whole upgrade where the engine offers it: every
    // statement still stands or falls alone, but the schema is written once.
    // Without it every statement commits on its own, as before.
    db::Connection& local = tData->VeltrixTILL;
    const bool grouped = local.beginGroup();

    // 1. Obsolete and scratch work tables.
    for (const auto& name : cat.dropOrder())
        dbg_DropTable(q(name));

    // 2. The tables of the shared structures.
    for (const auto& kind : cat.structureCreateOrder())
        if (const SchemaStructure* s = cat.structure(kind))
            for (const auto& name : s->tables)
                createCatalogueTable(cat, name);

    // 3. Every other table.
    for (const auto& name : cat.createOrder())
        createCatalogueTable(cat, name);

    // 4. Column changes of the shared structures, on the tables they run on.
    for (const auto& kind : cat.structureChangeOrder())
        if (const SchemaStructure* s = cat.structure(kind))
            for (const auto& name : s->changeTables)
                applyChanges(q(name), s->changes);

    // 5. Column changes of single tables.
    for (const auto& name : cat.changeOrder())
        if (const SchemaTable* t = cat.table(name))
            applyChanges(q(t->name), t->changes);

    // 6 to 8.
    dbg_WidenCompanyBranchColumns();
    dbg_FixDescriptionColumns();
    dbg_CreateIndexes();

    if (grouped && !local.endGroup()) {
        // Nothing of the upgrade was kept: it is not recorded as done either.
        sg_ShowErrorMessage(QStringLiteral("900001"),
                            QStringLiteral("SQL Error on Command : ") + QLatin1Char('\r') +
                                QString::fromStdString(local.lastError().message),
                            kProgram, QStringLiteral("dbg_UpgradeDatabase"));
        return false;
    }
    return true;
}
