// The schema upgrade of the local database and the workstation's version
// row, on real embedded databases: the whole upgrade of an empty database
// checked against the catalogue, a repeated upgrade, the version decision,
// and the guards of the single operations.

#include "schema/SchemaCatalogue.h"
#include "schema/SysDBVersion.h"
#include "schema/SysFuncTill.h"
#include "session/data/DataCMN.h"
#include "session/data/DataTIL.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include "tests/support/DialogRecorder.h"
#include "tests/support/TempDir.h"

#include <QDate>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace {

using testsupport::DialogRecorder;
using testsupport::TempDir;

const QString kToday = QStringLiteral("2026/12/17");
const QString kAppVersion = QStringLiteral("14.29.41");

const SchemaCatalogue& catalogue()
{
    static const SchemaCatalogue cat = SchemaCatalogue::load(SchemaCatalogue::defaultFolder());
    return cat;
}

QString lower(const std::string& s) { return QString::fromStdString(s).toLower(); }

struct ColumnState {
    QString name;
    QString dataType;
    long long length = 0; // CHARACTER_MAXIMUM_LENGTH, 0 when none, -1 for max
    bool nullable = true;
    bool hasDefault = false;
};

// What the catalogue says a column type of a CREATE or a change makes.
ColumnState fromDefinition(const std::string& name, const std::string& definition)
{
    ColumnState c;
    c.name = QString::fromStdString(name);
    const QString def = QString::fromStdString(definition);
    QString word = def.section(QLatin1Char(' '), 0, 0).toLower();
    if (int open = word.indexOf(QLatin1Char('(')); open >= 0) {
        const QString size = word.mid(open + 1, word.size() - open - 2);
        c.length = size == QLatin1String("max") ? -1 : size.toLongLong();
        word = word.left(open);
    } else if (word == QLatin1String("ntext")) {
        c.length = 1073741823;
    } else if (word == QLatin1String("text") || word == QLatin1String("image")) {
        c.length = 2147483647;
    }
    c.dataType = word;
    c.nullable = !def.contains(QLatin1String("NOT NULL"));
    c.hasDefault = def.contains(QLatin1String("DEFAULT"));
    return c;
}

// The columns every table of the catalogue should have after an upgrade of
// an empty database, worked out from the catalogue alone: CREATE, then the
// change lists in the driver's order, then the two passes.
std::map<QString, std::vector<ColumnState>> expectedSchema()
{
    const SchemaCatalogue& cat = catalogue();
    std::map<QString, std::vector<ColumnState>> tables;
    for (const auto& t : cat.tables()) {
        auto& cols = tables[lower(t.name)];
        for (const auto& c : t.columns)
            cols.push_back(fromDefinition(c.name, c.definition));
    }
    auto find = [](std::vector<ColumnState>& cols, const std::string& name) {
        return std::find_if(cols.begin(), cols.end(), [&](const ColumnState& c) { return c.name.toLower() == lower(name); });
    };
    auto alter = [&](std::vector<ColumnState>& cols, const std::string& column, const std::string& type,
                     const std::string& size) {
        auto it = find(cols, column);
        if (it == cols.end() || it->dataType != QString::fromStdString(type))
            return;
        const long long len = size == "max" ? -1 : std::stoll(size);
        if (size != "max" && it->length == len)
            return;
        it->length = len;
        it->nullable = true;
    };
    auto apply = [&](const std::string& table, const std::vector<SchemaChange>& changes) {
        auto& cols = tables[lower(table)];
        for (const auto& c : changes) {
            auto it = find(cols, c.column);
            if (c.op == SchemaChangeOp::Add && it == cols.end()) {
                ColumnState s = fromDefinition(c.column, c.type + (c.size.empty() ? "" : "(" + c.size + ")"));
                s.nullable = false;
                s.hasDefault = true;
                cols.push_back(s);
            } else if (c.op == SchemaChangeOp::Alter) {
                alter(cols, c.column, c.type, c.size);
            } else if (c.op == SchemaChangeOp::Drop && it != cols.end()) {
                cols.erase(it);
            }
        }
    };
    for (const auto& kind : cat.structureChangeOrder())
        for (const auto& t : cat.structure(kind)->changeTables)
            apply(t, cat.structure(kind)->changes);
    for (const auto& name : cat.changeOrder())
        apply(name, cat.table(name)->changes);
    for (const auto& t : cat.tables())
        for (const auto& w : t.widened)
            alter(tables[lower(t.name)], w, "nvarchar", "10");
    for (auto& [name, cols] : tables)
        for (const char* d : {"Description1", "Description2", "Description3"})
            alter(cols, d, "nvarchar", "150");
    return tables;
}

class SchemaUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Session;
        savedModules_ = {cData, gData, tData};
        root_ = QString::fromStdString(tmp_.str()) + QLatin1Char('/');
        Session.Env.AppDir = root_;
        Session.Env.LogsDir = root_ + QStringLiteral("LOGS/");
        Session.Env.PCName = QStringLiteral("WKS-SALES01");
        Session.Env.AppDBVersion = kAppVersion;
        Session.LastError = TLastError{};
        Session.SQLBatch1.clear();
        Session.LocalDB = {QStringLiteral("SQLOLEDB.1"), QStringLiteral("embedded:") + QString::fromStdString(dbDir()),
                           QStringLiteral("VeltrixTILL"), QStringLiteral("sa"), QStringLiteral("pw")};

        std::filesystem::create_directories(dbDir());
        // The server's clock, so that the recorded dates are known.
        std::ofstream(std::filesystem::path(dbDir()) / "engine.conf") << "clock=2026-12-17 10:00:00\n";
        cData = &cd_;
        gData = &gd_;
        tData = &td_;
        ASSERT_TRUE(cd_.VeltrixCommon.open(testsupport::embeddedConnString(dbDir(), "VeltrixCommon")));
        ASSERT_TRUE(gd_.Veltrix.open(testsupport::embeddedConnString(dbDir(), "Company")));
        ASSERT_TRUE(td_.ConnectDB_TIL());

        dbg_SetStatementObserver([this](const QString& sql, bool ok) { statements_.push_back({sql, ok}); });
    }
    void TearDown() override
    {
        dbg_SetStatementObserver({});
        cData = std::get<0>(savedModules_);
        gData = std::get<1>(savedModules_);
        tData = std::get<2>(savedModules_);
        Session = saved_;
    }

    std::string dbDir() const { return tmp_.str() + "/db"; }

    // Runs T-SQL on a database outside the code under test.
    void exec(db::Connection& c, const std::string& sql)
    {
        ASSERT_TRUE(c.execBatch(sql)) << sql << ": " << c.lastError().message;
    }
    void local(const std::string& sql) { exec(td_.VeltrixTILL, sql); }
    db::Result select(const std::string& sql)
    {
        auto r = td_.VeltrixTILL.query(sql);
        EXPECT_TRUE(r) << sql << ": " << td_.VeltrixTILL.lastError().message;
        return r ? *r : db::Result{};
    }
    long long scalar(const std::string& sql)
    {
        auto r = select(sql);
        return r.empty() ? -1 : r.rows[0][0].toInt();
    }

    // Views are made on the database file itself: the program never creates one.
    void createView(const std::string& sql)
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open((dbDir() + "/VeltrixTILL.db").c_str(), &h), SQLITE_OK);
        char* msg = nullptr;
        EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
        sqlite3_free(msg);
        sqlite3_close(h);
    }
    void withConfigVersion(const std::string& version)
    {
        exec(gd_.Veltrix, "CREATE TABLE SYSDBConfig (RecID int IDENTITY(1, 1) NOT NULL, DBVersion nvarchar(20))");
        exec(gd_.Veltrix, "INSERT INTO SYSDBConfig (DBVersion) VALUES ('" + version + "')");
    }
    void createCatalogueTable(const char* name)
    {
        dbg_CreateTable(QString::fromLatin1(name), QString::fromStdString(catalogue().createTableText(name)));
    }
    std::optional<ColumnState> column(const std::string& table, const std::string& name)
    {
        auto r = select("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE, COLUMN_DEFAULT FROM "
                        "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = '" + table + "' AND COLUMN_NAME = '" + name + "'");
        if (r.empty())
            return std::nullopt;
        return ColumnState{QString::fromStdString(r.rows[0][0].toString()), QString::fromStdString(r.rows[0][1].toString()),
                           r.rows[0][2].toInt(), r.rows[0][3].toString() == "YES", !r.rows[0][4].isNull()};
    }
    QStringList statementTexts() const
    {
        QStringList out;
        for (const auto& s : statements_)
            out << s.first;
        return out;
    }

    TempDir tmp_;
    QString root_;
    TcData cd_;
    TgData gd_;
    TtData td_;
    TSession saved_;
    std::tuple<TcData*, TgData*, TtData*> savedModules_;
    std::vector<std::pair<QString, bool>> statements_;
};

// --- the whole upgrade ------------------------------------------------------------

TEST_F(SchemaUpgrade, EmptyDatabaseIsBuiltToTheCatalogueAndVersionRecorded)
{
    withConfigVersion("14.29.0");
    DialogRecorder rec;

    // No SYSTillControl yet: no version, and nothing to report.
    EXPECT_TRUE(dbv_CheckDBVersions());
    EXPECT_EQ(Session.Env.DBVersion, QStringLiteral("14.29.0"));
    EXPECT_EQ(Session.Env.PCDBVersion, QStringLiteral("0.0.0"));
    ASSERT_TRUE(dbv_UpgradeNeeded());

    dbg_UpgradeDatabase();
    EXPECT_TRUE(rec.shown.empty()) << rec.errorNumbers().join(QLatin1Char(',')).toStdString();
    for (const auto& [sql, ok] : statements_)
        EXPECT_TRUE(ok) << sql.toStdString();

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE'"), 158);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SysIndexes WHERE name LIKE '%idx00'"), 158);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SysIndexes WHERE indid = 1"), 158);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SysIndexes WHERE indid > 1"), 207);
    for (const auto& t : catalogue().tables()) {
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM SysIndexes WHERE name = '" + t.name + "_idx00' AND tbl_name = '" + t.name + "'"), 1)
            << t.name;
        for (const auto& ix : t.indexes)
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM SysIndexes WHERE name = '" + ix.name + "' AND tbl_name = '" + t.name + "'"), 1)
                << ix.name;
    }
    // The three work tables that are not created again.
    for (const char* gone : {"TempPurOrdHdrClm", "TempPurOrdDetClm", "TempPurOrdDetDeals"})
        EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = '") + gone + "'"), 0);

    // Every column of every table, as the catalogue's CREATE texts, change
    // lists and passes make it.
    for (const auto& [table, expected] : expectedSchema()) {
        auto r = select("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE, COLUMN_DEFAULT FROM "
                        "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = '" + table.toStdString() + "' ORDER BY ORDINAL_POSITION");
        ASSERT_EQ(r.recordCount(), expected.size()) << table.toStdString();
        for (std::size_t i = 1; i < expected.size(); ++i) { // the key's type is the engine's own
            const ColumnState& e = expected[i];
            const std::string where = table.toStdString() + "." + e.name.toStdString();
            EXPECT_EQ(QString::fromStdString(r.rows[i][0].toString()).toLower(), e.name.toLower()) << where;
            EXPECT_EQ(QString::fromStdString(r.rows[i][1].toString()), e.dataType) << where;
            EXPECT_EQ(r.rows[i][2].toInt(), e.length) << where;
            EXPECT_EQ(r.rows[i][3].toString() == "YES", e.nullable) << where;
            EXPECT_EQ(!r.rows[i][4].isNull(), e.hasDefault) << where;
        }
    }

    // A few by hand. Added columns that no CREATE has: NOT NULL with a default.
    auto c = column("SYSUser", "ProfitCalcCost");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->dataType, QStringLiteral("nvarchar"));
    EXPECT_EQ(c->length, 1);
    EXPECT_FALSE(c->nullable);
    EXPECT_TRUE(c->hasDefault);
    c = column("TempGRVHDisc", "GLSubAccNo");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->dataType, QStringLiteral("int"));
    EXPECT_FALSE(c->nullable);
    // Altered lengths: to max, and the header list's 250 on a created table.
    EXPECT_EQ(column("STKMaster", "Descriptions")->length, -1);
    EXPECT_EQ(column("SYSCardDevices", "HostAddress")->length, -1);
    EXPECT_EQ(column("TempHeader", "UField1")->length, 250);
    // Dropped from the detail-line tables.
    EXPECT_FALSE(column("TempDetails", "LicenseNo"));
    // Description columns at 150 wherever they are, also where created shorter.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE COLUMN_NAME IN "
                     "('Description1','Description2','Description3') AND DATA_TYPE = 'nvarchar' AND CHARACTER_MAXIMUM_LENGTH <> 150"),
              0);
    EXPECT_EQ(column("STKMaster", "Description3")->length, 150);
    // Widened company and branch codes at nvarchar(10); the varchar ones keep their type.
    int widened = 0;
    for (const auto& t : catalogue().tables())
        for (const auto& w : t.widened)
            if (auto wc = column(t.name, w); wc && wc->dataType == QLatin1String("nvarchar")) {
                EXPECT_EQ(wc->length, 10) << t.name << "." << w;
                ++widened;
            }
    EXPECT_GT(widened, 170);
    EXPECT_EQ(column("SYSSettings", "DefCO")->dataType, QStringLiteral("varchar"));

    // Recording the version inserts the row the check could not.
    EXPECT_TRUE(dbv_UpdateDBVersion(Session.Env.AppDBVersion));
    auto row = select("SELECT PCName, MacID, [Key], DBVersion, LastMaint, LastUpgrade FROM SYSTillControl");
    ASSERT_EQ(row.recordCount(), 1u);
    EXPECT_EQ(row.rows[0][0].toString(), "WKS-SALES01");
    EXPECT_EQ(row.rows[0][1].toString(), "");
    EXPECT_EQ(row.rows[0][2].toString(), "");
    EXPECT_EQ(row.rows[0][3].toString(), "14.29.41");
    EXPECT_EQ(row.rows[0][4].toString(), "");
    EXPECT_EQ(row.rows[0][5].toString(), kToday.toStdString());

    EXPECT_TRUE(dbv_CheckDBVersions());
    EXPECT_EQ(Session.Env.PCDBVersion, kAppVersion);
    EXPECT_FALSE(dbv_UpgradeNeeded());
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SchemaUpgrade, ACatalogueWithAFileMissingIsOneReportAndNothingRuns)
{
    withConfigVersion("14.29.0");
    const std::filesystem::path folder = tmp_.path() / "catalogue";
    std::filesystem::copy(SchemaCatalogue::defaultFolder(), folder);
    ASSERT_TRUE(std::filesystem::remove(folder / "20-customer-stock.txt"));
    ASSERT_TRUE(dbv_CheckDBVersions());
    ASSERT_TRUE(dbv_UpgradeNeeded());

    DialogRecorder rec;
    dbg_SetCatalogueFolder(folder);
    const bool upgraded = dbg_UpgradeDatabase();
    dbg_SetCatalogueFolder({});
    EXPECT_FALSE(upgraded);
    ASSERT_EQ(rec.errorNumbers(), QStringList{"999999"});
    const QString message = rec.shown[0].fields.value("xMessage").toString();
    EXPECT_TRUE(message.contains("Schema catalogue cannot be read")) << message.toStdString();
    EXPECT_TRUE(message.contains("names table DEBMaster, which no file defines")) << message.toStdString();
    EXPECT_TRUE(message.contains(" more")) << message.toStdString();
    EXPECT_LT(message.count(QLatin1Char('\r')), 16) << message.toStdString();
    EXPECT_TRUE(statements_.empty()) << statements_.size() << " statements ran";
}

TEST_F(SchemaUpgrade, ACatalogueEditedBetweenUpgradesIsReadAgain)
{
    const std::filesystem::path folder = tmp_.path() / "catalogue";
    std::filesystem::copy(SchemaCatalogue::defaultFolder(), folder);
    struct Reset {
        ~Reset() { dbg_SetCatalogueFolder({}); }
    } reset;
    dbg_SetCatalogueFolder(folder);
    DialogRecorder rec;
    ASSERT_TRUE(dbg_UpgradeDatabase());
    ASSERT_TRUE(rec.shown.empty());

    // An edit of the same size, at once after the last read: only the text tells it apart.
    const std::filesystem::path file = folder / "30-till.txt";
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string from = "add Wallets, PUWallets float", to = "add Wallets, PUWallexx float";
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    statements_.clear();
    EXPECT_TRUE(dbg_UpgradeDatabase());
    EXPECT_TRUE(statementTexts().contains(QStringLiteral("ALTER TABLE [dbo].[POSCOFMaster] ADD [PUWallexx] float NOT NULL DEFAULT (0)")))
        << statementTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(column("POSCOFMaster", "PUWallexx"));

    // A file taken away is seen too, and nothing runs.
    ASSERT_TRUE(std::filesystem::remove(folder / "20-customer-stock.txt"));
    statements_.clear();
    EXPECT_FALSE(dbg_UpgradeDatabase());
    EXPECT_EQ(rec.errorNumbers(), QStringList{"999999"});
    EXPECT_TRUE(statements_.empty()) << statements_.size() << " statements ran";

    // Put back as it was, the catalogue serves again.
    std::filesystem::copy(SchemaCatalogue::defaultFolder() / "20-customer-stock.txt", folder / "20-customer-stock.txt");
    rec.shown.clear();
    EXPECT_TRUE(dbg_UpgradeDatabase());
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SchemaUpgrade, SecondUpgradeRunsOnlyTheUnconditionalStatements)
{
    DialogRecorder rec;
    dbg_UpgradeDatabase();
    ASSERT_TRUE(rec.shown.empty());
    local("INSERT INTO TempPURXPODetPrice (CO, Branch) VALUES ('01', 'HQ')");
    local("INSERT INTO STKMaster (CO, Branch, StockCode, Descriptions) VALUES ('01', 'HQ', 'S1', 'kept')");
    statements_.clear();

    dbg_UpgradeDatabase();

    const QStringList sql = statementTexts();
    const QStringList expectedStarts = {
        "DROP TABLE [TempPURXPODetPrice]",
        "CREATE TABLE [dbo].[TempPURXPODetPrice] (",
        "ALTER TABLE [dbo].[TempPURXPODetPrice]  ADD CONSTRAINT [TempPURXPODetPrice_idx00] PRIMARY KEY ([RecID])",
        "ALTER TABLE [dbo].[SYSCardDevices]  ALTER COLUMN [HostAddress] nvarchar(max)",
        "ALTER TABLE [dbo].[STKMaster]  ALTER COLUMN [Descriptions] nvarchar(max)",
        "ALTER TABLE [dbo].[STKMaster]  ALTER COLUMN [Notes] nvarchar(max)",
        "ALTER TABLE [dbo].[STKMaster]  ALTER COLUMN [OnlineURL] nvarchar(max)",
        "CREATE NONCLUSTERED INDEX [TempPURXPODetPrice_idx01] ON [dbo].[TempPURXPODetPrice]  ([CO], [Branch], [OrderNo], [StockCode], [LinkCode], [PriceCode])",
        "CREATE NONCLUSTERED INDEX [TempPURXPODetPrice_idx02] ON [dbo].[TempPURXPODetPrice]  ",
    };
    ASSERT_EQ(sql.size(), 9) << sql.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < sql.size(); ++i)
        EXPECT_TRUE(sql[i].startsWith(expectedStarts[i])) << i << ": " << sql[i].toStdString();
    EXPECT_TRUE(rec.shown.empty());

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TempPURXPODetPrice"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STKMaster WHERE Descriptions = 'kept'"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES"), 158);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SysIndexes"), 158 + 207);
}

// A disk that fills up: once armed, every write to a file whose name ends
// with one of the given endings fails as SQLite's own full disk does.
class FullDisk {
public:
    explicit FullDisk(std::vector<std::string> endings) : endings_(std::move(endings))
    {
        self() = this;
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "fulldisk";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.xOpen = &FullDisk::open;
        io_ = {};
        io_.xClose = [](sqlite3_file* f) { return inner(f)->pMethods->xClose(inner(f)); };
        io_.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return inner(f)->pMethods->xRead(inner(f), b, n, o); };
        io_.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            if (self()->armed_ && static_cast<File*>(static_cast<void*>(f))->watched)
                return SQLITE_FULL;
            return inner(f)->pMethods->xWrite(inner(f), b, n, o);
        };
        io_.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return inner(f)->pMethods->xTruncate(inner(f), n); };
        io_.xSync = [](sqlite3_file* f, int fl) { return inner(f)->pMethods->xSync(inner(f), fl); };
        io_.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return inner(f)->pMethods->xFileSize(inner(f), n); };
        io_.xLock = [](sqlite3_file* f, int l) { return inner(f)->pMethods->xLock(inner(f), l); };
        io_.xUnlock = [](sqlite3_file* f, int l) { return inner(f)->pMethods->xUnlock(inner(f), l); };
        io_.xCheckReservedLock = [](sqlite3_file* f, int* r) { return inner(f)->pMethods->xCheckReservedLock(inner(f), r); };
        io_.xFileControl = [](sqlite3_file* f, int op, void* a) { return inner(f)->pMethods->xFileControl(inner(f), op, a); };
        io_.xSectorSize = [](sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); };
        io_.xDeviceCharacteristics = [](sqlite3_file* f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); };
        io_.iVersion = 3;
        io_.xShmMap = [](sqlite3_file* f, int r, int sz, int ext, void volatile** p) {
            return inner(f)->pMethods->xShmMap(inner(f), r, sz, ext, p);
        };
        io_.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return inner(f)->pMethods->xShmLock(inner(f), o, n, fl); };
        io_.xShmBarrier = [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); };
        io_.xShmUnmap = [](sqlite3_file* f, int del) { return inner(f)->pMethods->xShmUnmap(inner(f), del); };
        // No memory-mapped pages: every write goes through xWrite.
        io_.xFetch = [](sqlite3_file*, sqlite3_int64, int, void** p) {
            *p = nullptr;
            return SQLITE_OK;
        };
        io_.xUnfetch = [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; };
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FullDisk()
    {
        sqlite3_vfs_unregister(&vfs_);
        self() = nullptr;
    }
    void arm(bool on) { armed_ = on; }

private:
    struct File {
        sqlite3_file base;
        bool watched;
    };
    static FullDisk*& self()
    {
        static FullDisk* p = nullptr;
        return p;
    }
    static sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(f) + 1); }
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
    {
        FullDisk* d = self();
        auto* file = reinterpret_cast<File*>(f);
        file->base.pMethods = nullptr;
        file->watched = false;
        int rc = d->base_->xOpen(d->base_, name, inner(f), flags, outFlags);
        if (rc != SQLITE_OK)
            return rc;
        const std::string n = name ? name : "";
        for (const auto& e : d->endings_)
            file->watched |= n.size() >= e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0;
        file->base.pMethods = &d->io_;
        return SQLITE_OK;
    }

    std::vector<std::string> endings_;
    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    sqlite3_io_methods io_{};
    bool armed_ = false;
};

TEST_F(SchemaUpgrade, AFullDiskAtTheEndKeepsNothingAndTheUpgradeIsNotDone)
{
    FullDisk disk({"VeltrixTILL.db", "VeltrixTILL.db-journal", "VeltrixTILL.db-wal"});
    td_.VeltrixTILL.close();
    ASSERT_TRUE(td_.ConnectDB_TIL());
    const long long tablesBefore = scalar("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES");
    DialogRecorder rec;

    disk.arm(true);
    EXPECT_FALSE(dbg_UpgradeDatabase());
    disk.arm(false);
    ASSERT_FALSE(rec.errorNumbers().isEmpty());
    EXPECT_EQ(rec.errorNumbers().back(), QStringLiteral("900001"));

    // Nothing of it reached the file.
    td_.VeltrixTILL.close();
    db::Connection other;
    ASSERT_TRUE(other.open(testsupport::embeddedConnString(dbDir(), "VeltrixTILL")));
    auto r = other.query("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES");
    ASSERT_TRUE(r) << other.lastError().message;
    EXPECT_EQ(r->rows[0][0].toInt(), tablesBefore);
}

TEST_F(SchemaUpgrade, AFailingStatementGoesBackAloneAndTheRestOfTheUpgradeIsKept)
{
    local("CREATE TABLE Base (RecID int IDENTITY(1, 1) NOT NULL, Description1 nvarchar(40))");
    createView("CREATE VIEW SYSAudit AS SELECT RecID, Description1 FROM Base");
    DialogRecorder rec;

    EXPECT_TRUE(dbg_UpgradeDatabase());

    QStringList failed;
    for (const auto& [sql, ok] : statements_)
        if (!ok)
            failed << sql;
    ASSERT_EQ(failed.size(), 2) << failed.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failed[0].startsWith(QStringLiteral("ALTER TABLE [dbo].[SYSAudit]  ALTER COLUMN [Description1] ")));
    EXPECT_TRUE(failed[1].startsWith(QStringLiteral("CREATE NONCLUSTERED INDEX [SYSAudit_idx01] ")));
    EXPECT_EQ(rec.errorNumbers(), (QStringList{QStringLiteral("900001"), QStringLiteral("900001")}));

    // What the upgrade kept, read through a connection of its own.
    db::Connection other;
    ASSERT_TRUE(other.open(testsupport::embeddedConnString(dbDir(), "VeltrixTILL")));
    auto count = [&](const std::string& sql) {
        auto r = other.query(sql);
        return r && !r->rows.empty() ? r->rows[0][0].toInt() : -1;
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE'"), 158); // 157 and Base
    EXPECT_EQ(count("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'VIEW'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SysIndexes WHERE indid = 1"), 157);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SysIndexes WHERE indid > 1"), 206);
    EXPECT_EQ(count("SELECT CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Base' AND "
                    "COLUMN_NAME = 'Description1'"),
              150);
    // The column rules of the upgraded tables hold.
    EXPECT_FALSE(other.execBatch("INSERT INTO SYSUser (UserCode) VALUES ('" + std::string(11, 'x') + "') ;"));
    EXPECT_EQ(other.lastError().nativeCode, 8152);
}

// --- the version row ----------------------------------------------------------------

TEST_F(SchemaUpgrade, VersionDecisionIsPlainTextOrder)
{
    withConfigVersion("14.29.41");
    createCatalogueTable("SYSTillControl");
    const struct {
        const char* recorded;
        bool upgrade;
    } cases[] = {{"9.0.0", false}, {"14.3.0", false}, {"14.29.41", false}, {"14.29.40", true}, {"0.0.0", true},
                 {"14.29.4", true}};
    statements_.clear();
    DialogRecorder rec;
    for (const auto& c : cases) {
        local("DELETE FROM SYSTillControl");
        local(std::string("INSERT INTO SYSTillControl (PCName, DBVersion) VALUES ('WKS-SALES01', '") + c.recorded + "')");
        local("INSERT INTO SYSTillControl (PCName, DBVersion) VALUES ('WKS-OTHER', '99.0.0')");
        EXPECT_TRUE(dbv_CheckDBVersions()) << c.recorded;
        EXPECT_EQ(Session.Env.PCDBVersion.toStdString(), c.recorded);
        EXPECT_EQ(dbv_UpgradeNeeded(), c.upgrade) << c.recorded;
    }
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_TRUE(statements_.empty()); // a row found is only read
}

TEST_F(SchemaUpgrade, WorkstationNameWithApostropheIsQuotedEverywhere)
{
    withConfigVersion("14.29.41");
    Session.Env.PCName = QStringLiteral("O'Brien's PC");
    createCatalogueTable("SYSTillControl");
    statements_.clear();
    DialogRecorder rec;

    EXPECT_TRUE(dbv_CheckDBVersions());
    EXPECT_EQ(Session.Env.PCDBVersion, QStringLiteral("0.0.0"));
    ASSERT_EQ(statements_.size(), 1u);
    EXPECT_EQ(statements_[0].first,
              QStringLiteral("INSERT INTO SYSTillControl ( [PCName], [MacID], [Key], [DBVersion], [LastMaint], [LastUpgrade]"
                             "    ) VALUES ( 'O''Brien''s PC','','','0.0.0','2026/12/17','2026/12/17')"));

    local("UPDATE SYSTillControl SET LastMaint = '2026/01/01'");
    EXPECT_TRUE(dbv_UpdateDBVersion(kAppVersion));
    ASSERT_EQ(statements_.size(), 2u);
    EXPECT_EQ(statements_[1].first,
              QStringLiteral("IF EXISTS ( SELECT RECID FROM SYSTillControl WHERE PCName = 'O''Brien''s PC' ) UPDATE "
                             "SYSTillControl SET [DBVersion] = '14.29.41',[LastUpgrade] = '2026/12/17' WHERE PCName = "
                             "'O''Brien''s PC' ELSE INSERT INTO SYSTillControl ( [PCName], [MacID], [Key], [DBVersion], "
                             "[LastMaint], [LastUpgrade]    ) VALUES ( 'O''Brien''s PC','','','14.29.41','','2026/12/17')"));

    auto row = select("SELECT PCName, DBVersion, LastMaint, LastUpgrade FROM SYSTillControl");
    ASSERT_EQ(row.recordCount(), 1u);
    EXPECT_EQ(row.rows[0][0].toString(), "O'Brien's PC");
    EXPECT_EQ(row.rows[0][1].toString(), "14.29.41");
    EXPECT_EQ(row.rows[0][2].toString(), "2026/01/01"); // an update keeps the maintenance date
    EXPECT_EQ(row.rows[0][3].toString(), "2026/12/17");

    EXPECT_TRUE(dbv_CheckDBVersions());
    EXPECT_EQ(Session.Env.PCDBVersion, kAppVersion);
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SchemaUpgrade, FailedConfigReadIsReportedAndTheWorkstationRowStillRead)
{
    // The company database has no SYSDBConfig.
    createCatalogueTable("SYSTillControl");
    local("INSERT INTO SYSTillControl (PCName, DBVersion) VALUES ('WKS-SALES01', '14.29.41')");
    DialogRecorder rec;

    EXPECT_FALSE(dbv_CheckDBVersions());
    ASSERT_EQ(rec.errorNumbers(), QStringList{QStringLiteral("900004")});
    const QVariantMap& f = rec.shown[0].fields;
    EXPECT_TRUE(f.value(QStringLiteral("xMessage")).toString().startsWith(QStringLiteral("\rSQL Error on Table: SYSDBConfig :-\r")))
        << f.value(QStringLiteral("xMessage")).toString().toStdString();
    EXPECT_EQ(f.value(QStringLiteral("xPrgName")).toString(), QStringLiteral("SysDBVersion"));
    EXPECT_EQ(f.value(QStringLiteral("xRoutine")).toString(), QStringLiteral("dbv_CheckDBVersions"));
    EXPECT_EQ(Session.Env.DBVersion, QStringLiteral("0.0.0"));
    EXPECT_EQ(Session.Env.PCDBVersion, kAppVersion);
    EXPECT_FALSE(dbv_UpgradeNeeded());
    EXPECT_FALSE(gd_.vLoadQuery1.Active());
    EXPECT_FALSE(td_.tLoadQuery1.Active());
}

TEST_F(SchemaUpgrade, UnreadableWorkstationTableIsReported)
{
    withConfigVersion("14.29.41");
    // Present, but not as the upgrade builds it.
    local("CREATE TABLE SYSTillControl (RecID int IDENTITY(1, 1) NOT NULL, Machine nvarchar(20))");
    DialogRecorder rec;

    EXPECT_FALSE(dbv_CheckDBVersions());
    ASSERT_EQ(rec.errorNumbers(), QStringList{QStringLiteral("900004")});
    EXPECT_TRUE(rec.shown[0].fields.value(QStringLiteral("xMessage")).toString().startsWith(
        QStringLiteral("\rSQL Error on Table: SYSTillControl :-\r")));
    EXPECT_EQ(Session.Env.PCDBVersion, QStringLiteral("0.0.0"));
    EXPECT_TRUE(statements_.empty());
}

TEST_F(SchemaUpgrade, UnreadableServerDateIsReportedAndTheWorkstationDateRecorded)
{
    createCatalogueTable("SYSTillControl");
    cd_.VeltrixCommon.close();
    DialogRecorder rec;

    const QString before = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    EXPECT_TRUE(dbv_UpdateDBVersion(kAppVersion));
    const QString after = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    EXPECT_EQ(rec.errorNumbers(), QStringList{QStringLiteral("SFG-007")});
    auto row = select("SELECT DBVersion, LastUpgrade FROM SYSTillControl");
    ASSERT_EQ(row.recordCount(), 1u);
    EXPECT_EQ(row.rows[0][0].toString(), "14.29.41");
    const QString day = QString::fromStdString(row.rows[0][1].toString());
    EXPECT_TRUE(day == before || day == after) << day.toStdString();
}

// --- single operations ---------------------------------------------------------------

TEST_F(SchemaUpgrade, AddColumnBuildsItsTypeByClass)
{
    local("CREATE TABLE Probe (RecID int IDENTITY(1, 1) NOT NULL, Present nvarchar(5))");
    const struct {
        const char* column;
        const char* type;
        const char* size;
        const char* defaultValue;
        const char* typeText; // after "ALTER TABLE [dbo].[Probe] ADD [column] "
    } cases[] = {
        {"Flag", "nvarchar", "1", "A", "nvarchar(1) NOT NULL DEFAULT ('A') "},
        {"Code", "nvarchar", "20", "", "nvarchar(20) NOT NULL DEFAULT ('') "},
        {"Blank", "varchar", "3", "  ", "varchar(3) NOT NULL DEFAULT ('') "},
        {"Quote", "char", "2", "O'", "char(2) NOT NULL DEFAULT ('O''') "},
        {"Upper", "NVARCHAR", "4", "x", "NVARCHAR(4) NOT NULL DEFAULT ('x') "},
        {"Memo", "ntext", "99", "ignored", "ntext NOT NULL DEFAULT ('') "},
        {"Qty", "float", "8", "5", "float NOT NULL DEFAULT (0)"},
        {"Cnt", "int", "", "", "int NOT NULL DEFAULT (0)"},
        {"Amount", "money", "", "", "money NOT NULL DEFAULT (0)"},
        {"Stamp", "datetime", "", "", "datetime"},
    };
    DialogRecorder rec;
    for (const auto& c : cases) {
        statements_.clear();
        EXPECT_TRUE(dbg_AddColumn(QStringLiteral("Probe"), QString::fromLatin1(c.column), QString::fromLatin1(c.type),
                                  QString::fromLatin1(c.size), QString::fromLatin1(c.defaultValue)))
            << c.column;
        ASSERT_EQ(statements_.size(), 1u) << c.column;
        EXPECT_EQ(statements_[0].first.toStdString(),
                  std::string("ALTER TABLE [dbo].[Probe] ADD [") + c.column + "] " + c.typeText);
        EXPECT_TRUE(column("Probe", c.column)) << c.column;
    }
    // Present (in any case of its name): nothing to do.
    statements_.clear();
    EXPECT_TRUE(dbg_AddColumn(QStringLiteral("Probe"), QStringLiteral("PRESENT"), QStringLiteral("nvarchar"),
                              QStringLiteral("9"), QString()));
    EXPECT_TRUE(statements_.empty());
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SchemaUpgrade, AlterColumnActsOnlyOnItsTypeWithAnotherLength)
{
    local("CREATE TABLE Probe (RecID int IDENTITY(1, 1) NOT NULL, Code nvarchar(5) NOT NULL DEFAULT (''), "
          "Name varchar(5), Memo nvarchar(max), Qty float DEFAULT 0 NOT NULL)");
    const struct {
        const char* column;
        const char* type;
        const char* size;
        const char* statement; // empty: nothing is run
    } cases[] = {
        {"Code", "nvarchar", "5", ""},
        {"Code", "varchar", "9", ""},  // another type
        {"Gone", "nvarchar", "9", ""}, // missing
        {"Code", "nvarchar", "9", "ALTER TABLE [dbo].[Probe]  ALTER COLUMN [Code] nvarchar(9)"},
        {"Code", "nvarchar", "3", "ALTER TABLE [dbo].[Probe]  ALTER COLUMN [Code] nvarchar(3)"}, // shortens too
        {"Name", "varchar", "8", "ALTER TABLE [dbo].[Probe]  ALTER COLUMN [Name] varchar(8)"},
        {"Memo", "nvarchar", "max", "ALTER TABLE [dbo].[Probe]  ALTER COLUMN [Memo] nvarchar(max)"}, // every time
        {"Qty", "float", "8", "ALTER TABLE [dbo].[Probe]  ALTER COLUMN [Qty] float"},
    };
    DialogRecorder rec;
    for (const auto& c : cases) {
        statements_.clear();
        EXPECT_TRUE(dbg_AlterColumn(QStringLiteral("Probe"), QString::fromLatin1(c.column), QString::fromLatin1(c.type),
                                    QString::fromLatin1(c.size)));
        if (!*c.statement) {
            EXPECT_TRUE(statements_.empty()) << c.column << " " << c.type << " " << c.size;
            continue;
        }
        ASSERT_EQ(statements_.size(), 1u) << c.column << " " << c.size;
        EXPECT_EQ(statements_[0].first.toStdString(), c.statement);
    }
    auto code = column("Probe", "Code");
    EXPECT_EQ(code->length, 3);
    EXPECT_TRUE(code->nullable); // the alter names no NOT NULL
    EXPECT_EQ(column("Probe", "Name")->length, 8);
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SchemaUpgrade, ShorteningBelowTheDataFailsReported)
{
    local("CREATE TABLE Probe (RecID int IDENTITY(1, 1) NOT NULL, Code nvarchar(10))");
    local("INSERT INTO Probe (Code) VALUES ('ABCDEFGH')");
    DialogRecorder rec;
    EXPECT_FALSE(dbg_AlterColumn(QStringLiteral("Probe"), QStringLiteral("Code"), QStringLiteral("nvarchar"),
                                 QStringLiteral("4")));
    EXPECT_EQ(rec.errorNumbers(), QStringList{QStringLiteral("900001")});
    EXPECT_EQ(column("Probe", "Code")->length, 10);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Probe WHERE Code = 'ABCDEFGH'"), 1);
}

TEST_F(SchemaUpgrade, DropColumnOnlyWhenPresentAndAddedColumnsDrop)
{
    local("CREATE TABLE Probe (RecID int IDENTITY(1, 1) NOT NULL, Keep nvarchar(5))");
    DialogRecorder rec;
    ASSERT_TRUE(dbg_AddColumn(QStringLiteral("Probe"), QStringLiteral("LicenseNo"), QStringLiteral("nvarchar"),
                              QStringLiteral("20"), QString()));
    ASSERT_TRUE(dbg_AddColumn(QStringLiteral("Probe"), QStringLiteral("Plain"), QStringLiteral("datetime"), QString(),
                              QString()));
    statements_.clear();
    // The default the added column got goes first, as on SQL Server.
    EXPECT_TRUE(dbg_DropColumn(QStringLiteral("Probe"), QStringLiteral("LicenseNo")));
    const QStringList sql = statementTexts();
    ASSERT_EQ(sql.size(), 2) << sql.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(sql[0].startsWith(QStringLiteral("ALTER TABLE [dbo].[Probe]  DROP CONSTRAINT [DF__Probe__Licen__"))) << sql[0].toStdString();
    EXPECT_EQ(sql[1], QStringLiteral("ALTER TABLE [dbo].[Probe]  DROP COLUMN [LicenseNo] "));
    EXPECT_FALSE(column("Probe", "LicenseNo"));
    statements_.clear();
    EXPECT_TRUE(dbg_DropColumn(QStringLiteral("Probe"), QStringLiteral("LicenseNo")));
    EXPECT_TRUE(statements_.empty());
    // A column without a default is dropped at once.
    EXPECT_TRUE(dbg_DropColumn(QStringLiteral("Probe"), QStringLiteral("Plain")));
    EXPECT_EQ(statementTexts(), QStringList{QStringLiteral("ALTER TABLE [dbo].[Probe]  DROP COLUMN [Plain] ")});
    EXPECT_TRUE(rec.shown.empty());
}

// The upgrade drops the detail tables' old columns, which have defaults:
// on a database made before defaults had names (its defaults named at the
// open) and on one made since, every drop goes through and the rows stay.
TEST_F(SchemaUpgrade, OldColumnsWithDefaultsAreDroppedByTheUpgrade)
{
    const std::string oldColumns = " ADD [Transport] float NOT NULL DEFAULT (0), [LicenseNo] nvarchar(20) NOT NULL DEFAULT ('') ;";
    createCatalogueTable("DOCDetails");
    local("ALTER TABLE [dbo].[DOCDetails]" + oldColumns);
    local("INSERT INTO DOCDetails (CO, DocNo, Transport, LicenseNo) VALUES ('01', 'INV001', 12.5, 'L-1')");
    // Made before: no names kept.
    td_.VeltrixTILL.close();
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open((dbDir() + "/VeltrixTILL.db").c_str(), &h), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(h, "DROP TABLE _tsql_defaults", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
    }
    ASSERT_TRUE(td_.ConnectDB_TIL());
    createCatalogueTable("POSParkDetails");
    local("ALTER TABLE [dbo].[POSParkDetails]" + oldColumns);
    local("INSERT INTO POSParkDetails (CO, DocNo, Transport) VALUES ('02', 'PARK01', 3)");
    DialogRecorder rec;
    statements_.clear();

    dbg_UpgradeDatabase();

    EXPECT_TRUE(rec.shown.empty()) << rec.errorNumbers().join(QLatin1Char(',')).toStdString();
    for (const auto& [sql, ok] : statements_)
        EXPECT_TRUE(ok) << sql.toStdString();
    for (const char* table : {"DOCDetails", "POSParkDetails"}) {
        const QString t = QString::fromLatin1(table);
        for (const char* gone : {"Transport", "LicenseNo"}) {
            EXPECT_FALSE(column(table, gone)) << table << "." << gone;
            const QString drop = QStringLiteral("ALTER TABLE [dbo].[") + t + QStringLiteral("]  DROP COLUMN [") +
                                 QString::fromLatin1(gone) + QStringLiteral("] ");
            const int at = statementTexts().indexOf(drop);
            ASSERT_GT(at, 0) << drop.toStdString();
            EXPECT_TRUE(statementTexts()[at - 1].startsWith(QStringLiteral("ALTER TABLE [dbo].[") + t +
                                                            QStringLiteral("]  DROP CONSTRAINT [DF__")))
                << statementTexts()[at - 1].toStdString();
        }
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM DOCDetails WHERE CO = '01' AND DocNo = 'INV001'"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM POSParkDetails WHERE CO = '02' AND DocNo = 'PARK01'"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sys.default_constraints dc JOIN sys.columns c ON c.object_id = dc.parent_object_id "
                     "AND c.column_id = dc.parent_column_id WHERE dc.parent_object_id IN (OBJECT_ID('DOCDetails'), "
                     "OBJECT_ID('POSParkDetails')) AND c.name IN ('Transport', 'LicenseNo')"),
              0);
}

// What the upgrade reads of the schema once and keeps in step answers as the
// database does: tables and columns by the engine's NOCASE (trailing blanks
// aside), index names by LTRIM and exactly; a table dropped and made again
// and columns changed are read afresh.
TEST_F(SchemaUpgrade, NamesOfAnOlderDatabaseAreFoundAsTheDatabaseComparesThem)
{
    local("CREATE TABLE [dbo].[sysuser] ([RecID] int IDENTITY(1, 1) NOT NULL, [usercode] nvarchar(10), "
          "[DEFBRANCH] nvarchar(5), [description1] nvarchar(40), [EMAIL] nvarchar(100))");
    local("CREATE NONCLUSTERED INDEX [ SYSUser_idx01] ON [dbo].[sysuser] ([usercode])");
    createCatalogueTable("SvrTrig");
    local("CREATE NONCLUSTERED INDEX [svrtrig_idx01] ON [dbo].[SvrTrig] ([Status])");
    DialogRecorder rec;
    statements_.clear();

    dbg_UpgradeDatabase();

    const QStringList sql = statementTexts();
    for (const char* absent : {"CREATE TABLE [dbo].[SYSUser]", "ALTER TABLE [dbo].[SYSUser] ADD [EMail]",
                               "CREATE NONCLUSTERED INDEX [SYSUser_idx01]"})
        EXPECT_FALSE(sql.join(QLatin1Char('\n')).contains(QLatin1String(absent))) << absent;
    for (const char* present : {"ALTER TABLE [dbo].[SYSUser] ADD [ProfitCalcCost] nvarchar(1) NOT NULL DEFAULT ('') ",
                                "ALTER TABLE [dbo].[SYSUser]  ALTER COLUMN [DefBranch] nvarchar(10)",
                                "ALTER TABLE [dbo].[sysuser]  ALTER COLUMN [description1] nvarchar(150)"})
        EXPECT_TRUE(sql.contains(QLatin1String(present))) << present;
    // Index names compare as the database compares them: this one is there
    // already in another case, and no CREATE INDEX fails on it.
    EXPECT_EQ(sql.filter(QStringLiteral("CREATE NONCLUSTERED INDEX [SvrTrig_idx01]")).size(), 0);
    EXPECT_EQ(sql.filter(QStringLiteral("CREATE NONCLUSTERED INDEX [SvrTrig_idx02]")).size(), 1);
    EXPECT_TRUE(rec.errorNumbers().isEmpty()) << rec.errorNumbers().join(QLatin1Char(',')).toStdString();
    for (const auto& [text, ok] : statements_)
        EXPECT_TRUE(ok) << text.toStdString();

    EXPECT_EQ(column("SYSUser", "DefBranch")->length, 10);
    EXPECT_EQ(column("SYSUser", "Description1")->length, 150);
    EXPECT_EQ(column("SYSUser", "ProfitCalcCost")->length, 1);
    EXPECT_EQ(column("SYSUser", "LimitWallets")->dataType, QStringLiteral("float"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'SYSUser'"), 1);
    // The work table dropped and made again has its key and indexes again.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SysIndexes WHERE tbl_name = 'TempPURXPODetPrice'"),
              1 + static_cast<long long>(catalogue().table("TempPURXPODetPrice")->indexes.size()));
}

TEST_F(SchemaUpgrade, CreateAndDropTableTestForExistenceAndViewsCount)
{
    local("CREATE TABLE Base (RecID int IDENTITY(1, 1) NOT NULL, Description1 nvarchar(40), Note nvarchar(40))");
    createView("CREATE VIEW SYSAudit AS SELECT RecID, Note AS Description1 FROM Base");
    DialogRecorder rec;

    EXPECT_TRUE(dbg_TableExists(QStringLiteral("sysaudit")));
    EXPECT_FALSE(dbg_TableExists(QStringLiteral("SYSAuditX")));
    createCatalogueTable("SYSAudit");
    EXPECT_TRUE(statements_.empty());

    // A missing table is not dropped; a present one is.
    EXPECT_TRUE(dbg_DropTable(QStringLiteral("TempPurOrdHdrClm")));
    EXPECT_TRUE(statements_.empty());
    createCatalogueTable("SYSTax");
    ASSERT_EQ(statements_.size(), 2u);
    EXPECT_EQ(statements_[0].first, QString::fromStdString(catalogue().createTableText("SYSTax")));
    EXPECT_TRUE(dbg_DropTable(QStringLiteral("SYSTax")));
    EXPECT_EQ(statements_.back().first, QStringLiteral("DROP TABLE [SYSTax]"));
    EXPECT_FALSE(dbg_TableExists(QStringLiteral("SYSTax")));

    // The description pass finds the view's column too; altering it fails, reported.
    statements_.clear();
    dbg_FixDescriptionColumns();
    EXPECT_EQ(rec.errorNumbers(), QStringList{QStringLiteral("900001")});
    EXPECT_TRUE(statementTexts().contains(QStringLiteral("ALTER TABLE [dbo].[Base]  ALTER COLUMN [Description1] nvarchar(150)")));
    EXPECT_TRUE(statementTexts().contains(QStringLiteral("ALTER TABLE [dbo].[SYSAudit]  ALTER COLUMN [Description1] nvarchar(150)")));
    EXPECT_EQ(column("Base", "Description1")->length, 150);
    EXPECT_FALSE(td_.tLoadQuery2.Active());
}

TEST_F(SchemaUpgrade, FailingCreateIsFollowedByItsKeyAndBothReported)
{
    DialogRecorder rec;
    EXPECT_TRUE(dbg_CreateTable(QStringLiteral("Broken"), QStringLiteral("CREATE TABLE [dbo].[Broken] ([RecID] nonsense(")));
    EXPECT_EQ(rec.errorNumbers(), (QStringList{QStringLiteral("900001"), QStringLiteral("900001")}));
    ASSERT_EQ(statements_.size(), 2u);
    EXPECT_EQ(statements_[1].first,
              QStringLiteral("ALTER TABLE [dbo].[Broken]  ADD CONSTRAINT [Broken_idx00] PRIMARY KEY ([RecID])"));
}

TEST_F(SchemaUpgrade, TableAndColumnNamesFromTheDatabaseAreBracketedSafely)
{
    local("CREATE TABLE [Odd]]Name] (RecID int IDENTITY(1, 1) NOT NULL, [Description2] nvarchar(30))");
    DialogRecorder rec;
    dbg_FixDescriptionColumns();
    EXPECT_EQ(statementTexts(), QStringList{QStringLiteral("ALTER TABLE [dbo].[Odd]]Name]  ALTER COLUMN [Description2] nvarchar(150)")});
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_EQ(column("Odd]Name", "Description2")->length, 150);
}

TEST_F(SchemaUpgrade, IndexNamesAreLookedUpAcrossTheDatabaseAndTrimmed)
{
    createCatalogueTable("SYSUser");
    local("CREATE TABLE Other (RecID int IDENTITY(1, 1) NOT NULL, X nvarchar(5))");
    local("CREATE INDEX SYSUser_idx01 ON Other (X)");
    statements_.clear();
    DialogRecorder rec;

    EXPECT_TRUE(dbg_CreateIndex(QStringLiteral("SYSUser"), QStringLiteral("SYSUser_idx01"), QStringLiteral("[UserCode]")));
    EXPECT_TRUE(statements_.empty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SysIndexes WHERE tbl_name = 'SYSUser' AND indid > 1"), 0);

    EXPECT_TRUE(dbg_CreateIndex(QStringLiteral(" SYSUser\t"), QStringLiteral("  SYSUser_idx02 "),
                                QStringLiteral(" [UserName], [Status]\r\n")));
    EXPECT_EQ(statementTexts(),
              QStringList{QStringLiteral(
                  "CREATE NONCLUSTERED INDEX [SYSUser_idx02] ON [dbo].[SYSUser]  ([UserName], [Status]) WITH (  PAD_INDEX = "
                  "OFF,  DROP_EXISTING = OFF,  STATISTICS_NORECOMPUTE = OFF,  SORT_IN_TEMPDB = OFF,  ONLINE = OFF,  "
                  "ALLOW_ROW_LOCKS = ON,  ALLOW_PAGE_LOCKS = ON)  ON [PRIMARY] ")});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SysIndexes WHERE name = 'SYSUser_idx02' AND tbl_name = 'SYSUser'"), 1);
    // The key counts as an index name as well.
    statements_.clear();
    EXPECT_TRUE(dbg_CreateIndex(QStringLiteral("SYSUser"), QStringLiteral("SYSUser_idx00"), QStringLiteral("[UserCode]")));
    EXPECT_TRUE(statements_.empty());
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SchemaUpgrade, FailingQueriesAreReported)
{
    DialogRecorder rec;
    EXPECT_FALSE(dbg_QueryHasRows(QStringLiteral("SELECT * FROM NoSuchTable")));
    ASSERT_EQ(rec.errorNumbers(), QStringList{QStringLiteral("999999")});
    const QVariantMap& f = rec.shown[0].fields;
    EXPECT_TRUE(f.value(QStringLiteral("xMessage")).toString().startsWith(QStringLiteral("\rSQL Error on Main DB: SysIndexes\r")));
    EXPECT_EQ(f.value(QStringLiteral("xPrgName")).toString(), QStringLiteral("SysFuncTill"));
    EXPECT_EQ(f.value(QStringLiteral("xRoutine")).toString(), QStringLiteral("dbg_QueryHasRows"));

    // The description query on a lost connection: a plain message box, the pass ends.
    td_.VeltrixTILL.close();
    dbg_FixDescriptionColumns();
    ASSERT_EQ(rec.shown.size(), 2u);
    EXPECT_EQ(rec.shown[1].code, QStringLiteral("MSGBOX"));
    EXPECT_TRUE(rec.shown[1].fields.value(QStringLiteral("Text")).toString().startsWith(
        QStringLiteral("SQL Error on Table: INFORMATION_SCHEMA :-\r")));
    EXPECT_TRUE(statements_.empty());
}

} // namespace
