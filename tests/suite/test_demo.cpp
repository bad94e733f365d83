// The demo databases as vtxdemo builds them: real SQLite files in a temp
// folder, read through db::Connection the way the program reads them.

#include "platform/db/Connection.h"
#include "suite/demo/DemoBuilder.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/ResultGrid.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::grid;

namespace {

// Day that the pinned demos are built for, as yyyy/mm/dd. Literal results further down depend on
// it: the clock file, the period running from 2026/12/01 to 2026/12/31, the 12/17 birthday and the
// 30-day document count. Change it and those expectations have to change too.
const char* const kToday = "2026/12/17";

// Opens one of the demo's databases. A failed open is recorded with EXPECT, since gtest's ASSERT
// macros cannot be used in a function that returns a value. The caller therefore still gets a
// non-null connection object, and the test runs on.
std::unique_ptr<db::Connection> connect(const std::string& folder, const char* catalog)
{
    auto c = std::make_unique<db::Connection>();
    EXPECT_TRUE(c->open(suite::demoConnectionString(folder, catalog))) << c->lastError().message;
    return c;
}

// Gives a whole result as one string, with columns joined by '|' and rows by ';', so two rows of
// two columns read "32|ZAR;33|P1". A failed query comes back as "ERROR code: message", which then
// shows up in the comparison instead of ending the test.
std::string ask(db::Connection& c, const std::string& sql)
{
    auto r = c.query(sql);
    if (!r)
        return "ERROR " + std::to_string(c.lastError().nativeCode) + ": " + c.lastError().message;
    return grid(*r);
}

// First column of the first row as a double. A failed or empty query records a failure and yields
// NaN, which also fails the caller's EXPECT_NEAR, EXPECT_GT or EXPECT_GE because every ordered
// comparison with NaN is false.
double number(db::Connection& c, const std::string& sql)
{
    auto r = c.query(sql);
    EXPECT_TRUE(r && !r->empty()) << sql << " -> " << c.lastError().message;
    return r && !r->empty() ? r->rows[0][0].toDouble() : std::nan("");
}

// Per table of a database: its row count and a checksum of every row's values.
using Snapshot = std::map<std::string, std::pair<std::size_t, std::uint64_t>>;

// Reads the table list from the database itself, so a table added to the schema is covered without
// a change here. Rows are fetched in the order of their first column because the checksum depends
// on the order in which values are mixed.
Snapshot snapshot(const std::string& folder, const char* catalog)
{
    Snapshot s;
    auto c = connect(folder, catalog);
    auto tables = c->query("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES ORDER BY TABLE_NAME");
    EXPECT_TRUE(tables.has_value());
    if (!tables)
        return s;
    for (const auto& t : tables->rows) {
        std::string name = t[0].toString();
        auto rows = c->query("SELECT * FROM [" + name + "] ORDER BY 1");
        EXPECT_TRUE(rows.has_value()) << name << ": " << c->lastError().message;
        // An unreadable table gets no entry, so besides the failure just recorded it also changes
        // the size of the map.
        if (!rows)
            continue;
        // The start value is set anew for each table, so a table's checksum depends on its own
        // rows alone. An empty table keeps this value as its checksum.
        std::uint64_t h = 1469598103934665603ull;
        // Folds bytes into h by XOR and multiplication, with unsigned 64-bit wrap-around as part
        // of the method. Each step works on the previous result, so swapped bytes or values change
        // the outcome.
        auto mix = [&](const std::string& bytes) {
            for (unsigned char ch : bytes)
                h = (h ^ ch) * 1099511628211ull;
            // Marks the end of a value. Without it the byte strings "ab", "c" and "a", "bc" would
            // give the same checksum.
            h = (h ^ 0xff) * 1099511628211ull;
        };
        // The number of the value's type goes in front of its text, which keeps values of
        // different types apart even when their text is equal. Blobs are mixed as raw bytes
        // without a type number.
        for (const auto& row : rows->rows)
            for (const auto& v : row)
                mix(v.type() == db::ValueType::Blob ? std::string(v.blob().begin(), v.blob().end())
                                                    : std::to_string(static_cast<int>(v.type())) + v.toString());
        // The catalog is part of the key, so equally named tables of two databases do not
        // overwrite each other when the snapshots are merged.
        s[std::string(catalog) + "." + name] = {rows->rows.size(), h};
    }
    return s;
}

// Merges the snapshots of the common, company and local databases into one map, so a single
// comparison of two maps covers the whole demo.
Snapshot snapshotAll(const std::string& folder)
{
    Snapshot all;
    for (const char* db : {suite::kDemoCommonDB, suite::kDemoCompanyDB, suite::kDemoLocalDB})
        for (auto& [k, v] : snapshot(folder, db))
            all[k] = v;
    return all;
}

// Binary mode keeps line ends exactly as they are on disk, which matters to the tests that compare
// a file byte for byte. A file that cannot be opened reads as an empty string.
std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// section -> key -> value
std::map<std::string, std::map<std::string, std::string>> readIni(const fs::path& p)
{
    std::map<std::string, std::map<std::string, std::string>> ini;
    std::istringstream in(readText(p));
    std::string line, section;
    while (std::getline(in, line)) {
        // The text was read in binary mode, so a CR LF file leaves a CR at the end of each line.
        // Left there, it would hide the closing bracket of a section and stick to the values.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Other lines are split at their first '=', so a value may contain further ones. Nothing
        // is trimmed, lines with neither form are skipped, and a repeated key keeps its last
        // value.
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            section = line.substr(1, line.size() - 2);
        else if (auto eq = line.find('='); eq != std::string::npos)
            ini[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return ini;
}

// One demo built for the read-only tests of this file.
class Demo : public ::testing::Test {
protected:
    // Runs once before the first test of the fixture. The procedures are registered for the tests
    // that use EXEC, and dir_ has to be set before buildDemo is called because folder() reads it.
    static void SetUpTestSuite()
    {
        suite::registerProcedures();
        dir_ = new TempDir;
        outcome_ = new suite::DemoOutcome(suite::buildDemo(folder(), kToday, true));
    }
    // Runs after the last test of the fixture. The tests hold their connections in local
    // variables, so those are closed by the time dir_ is deleted.
    static void TearDownTestSuite()
    {
        delete outcome_;
        delete dir_;
    }
    // A fatal failure in SetUp makes gtest skip the test body, so a failed build is reported with
    // its own error rather than as a row of failed queries.
    void SetUp() override { ASSERT_TRUE(outcome_->ok) << outcome_->error; }

    // Dereferences dir_, so it may be called only after SetUpTestSuite has created the directory.
    static std::string folder() { return (dir_->path() / "demo").string(); }
    // The server name under which the demo's own rows and its settings file refer to the folder.
    // The tests expect it in the Host keys, in LocDBHost and in DBHost.
    static std::string host() { return "embedded:" + folder(); }

    // Static because gtest creates a new fixture object for each test, while the demo is built
    // once and shared. Tests on this fixture must not write to the databases, or the result of one
    // would depend on which others ran before it.
    static TempDir* dir_;
    static suite::DemoOutcome* outcome_;
};

TempDir* Demo::dir_ = nullptr;
suite::DemoOutcome* Demo::outcome_ = nullptr;

// Checks what a build with a pinned clock leaves on disk, then that the engine really takes its
// time from the clock file.
TEST_F(Demo, WritesTheThreeDatabasesTheSettingsFileAndTheClock)
{
    for (const char* f : {"VTXCommon.db", "VTXCompany.db", "VTXLocal.db", "vtxKWP.ini", "engine.conf"})
        EXPECT_TRUE(fs::exists(fs::path(folder()) / f)) << f;
    // The whole file is compared, including the line feed at its end. The day arrives as
    // 2026/12/17 and is written with dashes, followed by a fixed 09:00:00.
    EXPECT_EQ(readText(fs::path(folder()) / "engine.conf"), "clock=2026-12-17 09:00:00\n");
    EXPECT_EQ(outcome_->folder, folder());
    EXPECT_EQ(outcome_->today, kToday);

    // The local database is empty: the program's upgrade fills it.
    auto local = connect(folder(), suite::kDemoLocalDB);
    EXPECT_EQ(ask(*local, "SELECT COUNT(*) AS N FROM INFORMATION_SCHEMA.TABLES"), "0");
    // The pinned clock is the engine's "now", and so the program's today.
    auto company = connect(folder(), suite::kDemoCompanyDB);
    // The first 19 characters are "yyyy-mm-dd hh:mm:ss"; a fraction of a second after them would
    // be ignored.
    EXPECT_EQ(ask(*company, "SELECT current_timestamp as SDate").substr(0, 19), "2026-12-17 09:00:00");
}

// Compares the complete parsed file, so a surplus section or key fails as well as a missing one.
// The Local section is expected without a Connector key.
TEST_F(Demo, SettingsFilePointsAtTheCommonAndLocalDatabases)
{
    auto ini = readIni(fs::path(folder()) / suite::kDemoSettingsFile);
    std::map<std::string, std::map<std::string, std::string>> expected = {
        {"COMMON",
         {{"Connector", "SQLOLEDB.1"}, {"Host", host()}, {"User", "sa"}, {"Pswd", suite::kDemoDBPassword}, {"DBName", "VTXCommon"}}},
        {"Local", {{"Host", host()}, {"User", "sa"}, {"Pswd", suite::kDemoDBPassword}, {"DBName", "VTXLocal"}}},
    };
    EXPECT_EQ(ini, expected);

    // A connection built from the file's values reaches the service row.
    db::Connection c;
    // The string is put together from the parsed values instead of going through connect(), so the
    // test shows that the file alone is enough to reach the common database.
    ASSERT_TRUE(c.open("Provider=SQLOLEDB.1;User ID=" + ini["COMMON"]["User"] + ";Password=" + ini["COMMON"]["Pswd"] +
                       ";Initial Catalog=" + ini["COMMON"]["DBName"] + ";Data Source=" + ini["COMMON"]["Host"] + ";"))
        << c.lastError().message;
    EXPECT_EQ(ask(c, "SELECT COUNT(*) AS N FROM vcServices WHERE Suite = 'VELTRIX' AND SvrName = 'KWPSVR'"), "1");
}

// One query with its expected answer in the form that ask() returns. The what text labels a
// failure. The catalog must be one that the test has opened, since it is used to look up the
// connection.
struct RowCase {
    const char* what;
    const char* catalog;
    std::string sql;
    std::string expected;
};

// Checks single rows that the program's start and sign-in depend on, one query per case. To add a
// check, add a case whose expected text has '|' between columns and ';' between rows, and give the
// query an ORDER BY if it can return several rows.
TEST_F(Demo, HoldsTheRowsTheStartAndSignInRead)
{
    const char* common = suite::kDemoCommonDB;
    const char* company = suite::kDemoCompanyDB;
    // The period cases hang together: 24 monthly periods begin with 2025/07, so 2025/07 to 2026/06
    // are periods 1 to 12 and 2026/12 is period 18, the one that contains today.
    const std::vector<RowCase> cases = {
        {"service row", common,
         "SELECT LocDBConnector, LocDBHost, LocDBDBase, DefCO, DefBranch FROM vcServices WHERE Suite = 'VELTRIX' AND SvrName = 'KWPSVR'",
         "SQLOLEDB.1|" + host() + "|VTXCompany|01|001"},
        {"settings row of the service row's database", common,
         "SELECT RecID, DBConnector, DBUser, DefCO, DefBranch FROM vcSettings  WHERE Suite = 'VELTRIX' AND DBHost = '" + host() +
             "' AND DBDBase = 'VTXCompany'",
         "1|SQLOLEDB.1|sa|01|001"},
        {"program version", common,
         "SELECT [Version], [Description]  FROM vcVersions WITH (NOLOCK) WHERE [Suite] = 'VELTRIX' AND [PgmName] = 'vtxKWP'",
         "1.00.00|Remote Trade Desk"},
        {"program title", common, "SELECT [DisplayName] FROM vcMainMenu WITH (NOLOCK) WHERE [PgmName] = 'vtxKWP'",
         "VELTRIX : Remote Trade Desk"},
        {"module access definition", common, "SELECT COUNT(*) AS N FROM vcSysAccess WHERE Suite = 'VELTRIX' AND ModCode = 'KWP' AND AccessNo = 1",
         "1"},
        {"default price code definition", common,
         "SELECT DefaultValue FROM vcSysParmControl WHERE Suite = 'VELTRIX' AND ParmType = 'C' AND ParmNo = 33", "P1"},
        {"system user", company, "SELECT UserPswd, Status, UserGroup, DefCO, DefBranch, DefAccount FROM SysUser WITH (NOLOCK)  WHERE [UserCode] = 'KWPUSER'",
         "PLAVIND|A|WEB|01|001|CASH"},
        {"its group", company, "SELECT COUNT(*) AS N FROM SysUserGroup WHERE [CO] = '01' AND [UserGroup] = 'WEB'", "1"},
        {"its company access", company,
         "SELECT CO, Branch FROM SysUserComp WITH (NOLOCK)  WHERE [UserCode] = 'KWPUSER' AND [CO] = '01' AND [Branch] = '001'", "01|001"},
        {"its cash-office till", company, "SELECT TillNo FROM POSCOFTillMst WHERE [CO] = '01' AND [Branch] = '001' AND [VisUser] = 'KWPUSER'",
         "999"},
        {"company", company, "SELECT COName FROM SysCompany WITH (NOLOCK)  WHERE [CO] = '01'", "Demo Trading Company (Pty) Ltd"},
        {"branch with registration and VAT numbers", company,
         "SELECT BRName, BRRegNo, BRVATNo FROM SysBranch WITH (NOLOCK)  WHERE [CO] = '01' AND [Branch] = '001'",
         "Demo Trading - Head Office|2010/012345/07|4012345678"},
        {"shared branches", company, "SELECT SHSTK, SHDEB FROM SysBRShare WHERE [CO] = '01' AND [Branch] = '001'", "001|001"},
        {"today's period, open and active", company,
         "SELECT AP, APOpen, APActive FROM SYSAP WITH (NOLOCK)  WHERE [CO] = '01' AND [FromDate] <= '2026/12/17' AND [ToDate] >= '2026/12/17'",
         "18|Y|Y"},
        {"the period before it (needed to reopen a period)", company,
         "SELECT TOP(2) AP, FromDate, ToDate FROM SysAP WITH (NOLOCK) WHERE [CO] = '01' AND [AP] <= '18' ORDER BY [AP] DESC",
         "18|2026/12/01|2026/12/31;17|2026/11/01|2026/11/30"},
        {"two years of periods", company, "SELECT COUNT(*) AS N, MIN(FromDate), MAX(ToDate) FROM SYSAP WHERE CO = '01'",
         "24|2025/07/01|2027/06/30"},
        {"default bank", company, "SELECT BankName FROM GLGBankMaster WITH (NOLOCK)  WHERE [CO] = '01' AND [BankCode] = 'BANK01'",
         "Demo Bank"},
        {"currency", company, "SELECT CCYName, CCYSymbol FROM SysCurrencyMst WITH (NOLOCK)  WHERE [CCYCode] = 'ZAR'", "South African Rand|R"},
        {"company parameters 32, 33, 69", company,
         "SELECT [ParamNo], [ParamValue] FROM SYSParameter WITH (NOLOCK) WHERE [CO] = '01' AND [Branch] = '' AND [ModCode] = '' "
         "AND [UserCode] = '' AND [ParamNo] IN (32, 33, 69) ORDER BY [ParamNo]",
         "32|ZAR;33|P1;69|BANK01"},
        {"balance-forward opening balances from the ledger", company,
         "SELECT [ParamValue] FROM SYSParameter WHERE [CO] = '01' AND [Branch] = '001' AND [ModCode] = 'DEB' AND [UserCode] = '' AND [ParamNo] = 37",
         "Y"},
        {"VAT rates", company, "SELECT TaxCode, TaxRate FROM SysTax WITH (NOLOCK) ORDER BY [SeqNo]", "01|15;00|0;02|0"},
        {"module access of the group", company,
         "SELECT [AccessNo], [Options] FROM SYSGrpAccess WITH (NOLOCK) WHERE [CO] = '01' AND [UserGroup] = 'WEB' AND [ModCode] = 'KWP' AND [AccessNo] = 1",
         "1|Y"},
        {"schema version of the company database", company, "SELECT DBVersion FROM SYSDBConfig WITH (NOLOCK) ", "14.29.41"},
        {"employee with a birthday today", company,
         "SELECT T0.[EmplNo] FROM EMPMaster T0 WHERE T0.[CO] = '01' AND T0.[Branch] = '001' AND SUBSTRING(T0.[BirthDate], 6, 5) = '12/17'",
         "EMP001"},
        {"pictures for the main window and the slips", company,
         "SELECT ImageCode FROM SysRepImages WHERE CO = '01' AND ImageData IS NOT NULL ORDER BY ImageCode", "IMAGESMALL;IMGMAIN"},
    };
    // One connection per database serves all the cases. The key is a std::string, so the lookup
    // compares the catalog's text and not the address of a char pointer.
    std::map<std::string, std::unique_ptr<db::Connection>> cons;
    for (const char* catalog : {common, company})
        cons[catalog] = connect(folder(), catalog);
    // EXPECT rather than ASSERT, so one wrong row does not hide the results of the cases after it.
    for (const auto& c : cases)
        EXPECT_EQ(ask(*cons[c.catalog], c.sql), c.expected) << c.what;
}

// The customers differ on purpose: online or not, two price categories, account types OI and BF,
// with and without documents. Other tests rely on these traits, such as the P2 category of ACC001.
TEST_F(Demo, HasTheCustomersTheScreensNeed)
{
    auto c = connect(folder(), suite::kDemoCompanyDB);
    // Ends right after "Account = "; the loop below appends the account code in quotes.
    const std::string acct = "SELECT ECommInd, ECommPswd, PriceCat, AccountType FROM DEBMaster WHERE CO = '01' AND Branch = '001' AND Account = ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ACC001", "Y|GREEN01|P2|OI"}, // online; price category other than company parameter 33
        {"ACC002", "Y|HILL02|P1|BF"},
        {"ACC003", "Y|RIVER03|P1|OI"},
        {"ACC004", "N|MOUNT04|P1|OI"}, // not flagged for online ordering
        {"ACC005", "Y|sea05|P1|OI"},   // a lower-case password cannot be typed
    };
    // Each answer reads as online flag, password, price category and account type.
    for (const auto& [account, expected] : cases)
        EXPECT_EQ(ask(*c, acct + "'" + account + "'"), expected) << account;

    // Every online password but ACC005's is upper case, as the sign-in field types it.
    auto online = c->query("SELECT Account, ECommPswd FROM DEBMaster WHERE ECommInd = 'Y' ORDER BY Account");
    ASSERT_TRUE(online.has_value());
    // Collects the account once for every lower-case letter, not once for every password.
    std::string notUpper;
    for (const auto& r : online->rows) {
        std::string p = r[1].toString();
        EXPECT_FALSE(p.empty()) << r[0].toString();
        // The cast is needed because std::islower is undefined for negative values, which a plain
        // char can hold.
        for (char ch : p)
            if (std::islower(static_cast<unsigned char>(ch)))
                notUpper += r[0].toString() + " ";
    }
    // The password of ACC005 has three lower-case letters, so its account appears three times.
    // Digits are not lower case and add nothing.
    EXPECT_EQ(notUpper, "ACC005 ACC005 ACC005 ");
    // ACC003 has no documents at all; ACC001 has invoices of both kinds with
    // items in common, a credit note and payments.
    EXPECT_EQ(ask(*c, "SELECT COUNT(*) AS N FROM DOCHeader WHERE CO = '01' AND Account = 'ACC003'"), "0");
    // POSASL and POSCSH together make nine invoices, enough for the order screen's list of the
    // newest five to leave some out.
    EXPECT_EQ(ask(*c, "SELECT TxTp, COUNT(*) AS N FROM DOCHeader WHERE CO = '01' AND Account = 'ACC001' GROUP BY TxTp ORDER BY TxTp"),
              "DEBPMT|3;POSART|1;POSASL|7;POSCSH|2");
    // DISTINCT counts an invoice once even if the item stands on several of its lines, so at least
    // four separate invoices must share this item.
    EXPECT_GE(number(*c, "SELECT COUNT(DISTINCT DocNo) FROM DOCDetails WHERE CO = '01' AND Account = 'ACC001' AND StockCode = 'BAK0001' "
                         "AND TxTp IN ('POSCSH', 'POSASL')"),
              4);
    // The same number as the DEBPMT documents counted above, here as credit entries in the ledger.
    EXPECT_EQ(ask(*c, "SELECT COUNT(*) AS N FROM DEBTxan WHERE CO = '01' AND Account = 'ACC001' AND TxTp = 'DEBPMT' AND DrCr = 'C'"), "3");
}

// Checks the size of the stock list and that each special case exists exactly once, because other
// tests name those items by their code.
TEST_F(Demo, HasAboutSixHundredStockItemsWithTheEdgeItems)
{
    auto c = connect(folder(), suite::kDemoCompanyDB);
    // The count may lie between 580 and 620, so adding or dropping a few items does not break the
    // test.
    double items = number(*c, "SELECT COUNT(*) FROM STKMaster WHERE CO = '01' AND Branch = '001'");
    EXPECT_GE(items, 580);
    EXPECT_LE(items, 620);
    EXPECT_EQ(ask(*c, "SELECT COUNT(*) AS N FROM STKDept WHERE CO = '01'"), "9");
    // Counts items whose department does not exist in the same company; there must be none.
    EXPECT_EQ(ask(*c, "SELECT COUNT(*) AS N FROM STKMaster T0 WHERE NOT EXISTS (SELECT 1 FROM STKDept D WHERE D.CO = T0.CO AND D.DeptCode = T0.DeptCode)"),
              "0");

    // Each query must find exactly one item. A second match would be appended after a ';' and fail
    // the comparison.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"Units 0 with a balance row",
         "SELECT T0.StockCode FROM STKMaster T0 INNER JOIN STKBalance T2 ON T2.CO = T0.CO AND T2.Branch = T0.Branch "
         "AND T2.StockCode = T0.StockCode WHERE T0.Units = 0"},
        {"no price for category P2",
         "SELECT T0.StockCode FROM STKMaster T0 WHERE EXISTS (SELECT 1 FROM STKPrice P WHERE P.StockCode = T0.StockCode AND P.LinkCode = T0.LinkCode "
         "AND P.PriceCode = 'P1') AND NOT EXISTS (SELECT 1 FROM STKPrice P WHERE P.StockCode = T0.StockCode AND P.LinkCode = T0.LinkCode AND P.PriceCode = 'P2')"},
        {"no price at all",
         "SELECT T0.StockCode FROM STKMaster T0 WHERE NOT EXISTS (SELECT 1 FROM STKPrice P WHERE P.StockCode = T0.StockCode AND P.LinkCode = T0.LinkCode)"},
        {"description longer than 50", "SELECT StockCode FROM STKMaster WHERE LEN(Description1) > 50"},
        {"two balance rows", "SELECT StockCode FROM STKBalance GROUP BY StockCode HAVING COUNT(*) > 1"},
    };
    // Matched to the cases by position, so both lists must keep the same order and the same
    // length; the loop below indexes this array up to the number of cases.
    const char* expected[] = {"BUL0006", "SNK0005", "GRO0074", "GRO0073", "DAI0010"};
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ask(*c, cases[i].second), expected[i]) << cases[i].first;
    EXPECT_EQ(ask(*c, "SELECT LEN(Description1) FROM STKMaster WHERE StockCode = 'GRO0073'"), "150");
    // Looks at the rate and not at the code, because two codes, 00 and 02, both have rate 0.
    EXPECT_GT(number(*c, "SELECT COUNT(*) FROM STKMaster T0 INNER JOIN SysTax T ON T.TaxCode = T0.VATCode WHERE T.TaxRate = 0"), 0);
    // The zero-rated items were sold without VAT.
    EXPECT_EQ(ask(*c, "SELECT COUNT(*) AS N FROM DOCDetails WHERE VATCode = '00' AND LineVAT <> 0"), "0");
    // Guards the check before it: with no zero-rated lines at all, a count of 0 wrong lines would
    // prove nothing.
    EXPECT_GT(number(*c, "SELECT COUNT(*) FROM DOCDetails WHERE VATCode = '00'"), 0);
}

// Runs the SQL of the screens against the demo and compares the results, including a query that
// has to fail. The date range of the document list includes both ends, 2026/11/17 and 2026/12/17.
TEST_F(Demo, ScreenQueriesAnswerOnTheDemo)
{
    auto c = connect(folder(), suite::kDemoCompanyDB);
    // The stock picker of ACC001 (price category P2 against the default P1).
    const std::string main =
        "T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.PackCase,  T0.Units, T1.Excl, T1.Incl,  COALESCE(T3.Excl,0) AS CustExcl, "
        "COALESCE(T3.Incl,0) AS CustIncl,  ROUND( (T2.Onhand / T0.Units),2) AS Onhand  FROM STKMaster T0 INNER JOIN STKPrice T1  ON  (T1.CO = T0.CO) "
        " AND (T1.Branch = T0.Branch)  AND (T1.StockCode = T0.StockCode)  AND (T1.LinkCode = T0.LinkCode)  AND (T1.PriceCode = 'P1') LEFT OUTER JOIN "
        "STKPrice T3  ON  (T3.CO = T0.CO)  AND (T3.Branch = T0.Branch)  AND (T3.StockCode = T0.StockCode)  AND (T3.LinkCode = T0.LinkCode)  AND "
        "(T3.PriceCode = 'P2') LEFT OUTER JOIN STKBalance T2  ON  (T0.CO = T2.CO)  AND (T0.Branch = T2.Branch)  AND (T0.StockCode = T2.StockCode) ";
    // The unfiltered list is the first 500 by description; the item with
    // Units 0 sorts after them.
    EXPECT_EQ(ask(*c, "SELECT COUNT(*) AS N FROM STKMaster T0 WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.Description1 >= "
                      "(SELECT Description1 FROM STKMaster WHERE StockCode = 'BUL0006')"),
              "1");
    // The P1 price is an inner join, so an item without one is left out of the list. The P2 price
    // and the balance are outer joins that keep the item, and a second balance row repeats it.
    auto dairy = c->query("SELECT " + main + " WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.DeptCode = 'DAI' ORDER BY T0.Description1 ");
    ASSERT_TRUE(dairy.has_value()) << c->lastError().message;
    EXPECT_EQ(dairy->rows.size(), 75u); // 72 items, 2 cases, DAI0010 twice for its two balance rows
    // The Bulk department holds the item with Units 0: its list fails.
    auto bulk = c->query("SELECT " + main + " WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.DeptCode = 'BUL' ORDER BY T0.Description1 ");
    // One item is enough: Onhand / Units divides by zero on its row, and the whole query then
    // returns an error instead of the remaining rows.
    EXPECT_FALSE(bulk.has_value());
    // 8134 is SQL Server's error number for a division by zero, which the engine reports for this
    // SQLite database too.
    EXPECT_EQ(c->lastError().nativeCode, 8134);
    // The item without a P2 price shows 0 as ACC001's price.
    EXPECT_EQ(ask(*c, "SELECT COALESCE(T3.Incl,0) AS CustIncl FROM STKMaster T0 LEFT OUTER JOIN STKPrice T3 ON T3.StockCode = T0.StockCode "
                      "AND T3.LinkCode = T0.LinkCode AND T3.PriceCode = 'P2' WHERE T0.StockCode = 'SNK0005'"),
              "0");

    // The order screen's five newest invoices of ACC001, newest first.
    EXPECT_EQ(ask(*c, " SELECT TOP(5) DocNo From DocHeader WHERE CO = '01' AND Branch = '001' AND Account = 'ACC001' AND TxTp IN "
                      "('POSASL','POSCSH') ORDER BY TranDate DESC "),
              "200010;100003;200008;200007;100001");
    // Their lines fit the order screen's work tables (description up to 50
    // characters, whole quantities).
    EXPECT_EQ(ask(*c, "SELECT COUNT(*) AS N FROM DOCDetails WHERE LEN(Description1) > 50 OR Quantity <> ROUND(Quantity, 0)"), "0");
    // "View my Documents" for the last 30 days.
    EXPECT_EQ(ask(*c, "SELECT COUNT(*) AS N FROM DOCHeader T0  INNER JOIN SYSTxTp T1  ON T0.TxTp = T1.TxTp  WHERE T0.CO = '01' AND "
                      "T0.Account = 'ACC001' AND T0.TxTp IN ( 'POSCSH','POSASL','POSCSR','POSART') AND T0.TranDate >= '2026/11/17' AND "
                      "T0.TranDate <= '2026/12/17'"),
              "5");
    // A print form for every document type the screens print.
    EXPECT_EQ(ask(*c, "SELECT TxTp, FormCode FROM SYSDefForms WHERE CO = '01' ORDER BY TxTp"),
              "DEBPMT|DEBPMT01;DEBQOT|QUOTE01;POSART|SLIP1;POSASL|SLIP1;POSCSH|SLIP1;POSCSR|SLIP1");
}

// Works out each customer's balance in several independent ways and requires them to agree: from
// ledger entries, from the procedures, from the stored master balance, from the aged buckets and
// from the open balances of the documents.
TEST_F(Demo, BalancesFromTheProceduresMatchTheLedger)
{
    auto c = connect(folder(), suite::kDemoCompanyDB);
    // One account of each type: ACC001 is OI and ACC002 is BF.
    for (const char* account : {"ACC001", "ACC002"}) {
        // Adds the account to every failure message inside the loop, since the assertions are the
        // same for both.
        SCOPED_TRACE(account);
        std::string a = std::string("'") + account + "'";
        // Debits count as plus and credits as minus, so a debit of 100 and a credit of 30 make 70.
        // The limit on AP takes in everything up to the current period, 18.
        double ledger = number(*c, "SELECT SUM(CASE WHEN DrCr = 'D' THEN Amount ELSE -Amount END) FROM DEBTxan WHERE CO = '01' AND Branch = '001' "
                                   "AND Account = " + a + " AND AP <= 18");
        double current = number(*c, "EXEC DEB_Get_CurrentBalance '01','001'," + a + ",'18'");
        // Rules out a demo in which the later comparisons hold merely because all the figures are
        // 0.
        EXPECT_GT(current, 0);
        // Sums of doubles are not exact, so the figures may differ by up to half a cent.
        EXPECT_NEAR(current, ledger, 0.005);
        EXPECT_NEAR(number(*c, "SELECT Balance FROM DEBMaster WHERE CO = '01' AND Branch = '001' AND Account = " + a), current, 0.005);
        // Both opening-balance routes of the statement give the same figure:
        // the procedure, and the previous period's aged buckets.
        double opening = number(*c, "EXEC DEB_Get_OpeningBalance '01','001'," + a + ",'18'");
        // What stood open at the end of period 17 is the opening balance of period 18, so the sum
        // of the earlier period's buckets must equal the procedure's result.
        double buckets = number(*c, "SELECT DCURR + D030 + D060 + D090 + D120 + D150 + D180 + DOVER FROM DEBBalance WHERE CO = '01' "
                                    "AND Branch = '001' AND Account = " + a + " AND AP = '17'");
        EXPECT_NEAR(opening, buckets, 0.005);
        // The current period's balance-forward and open-item buckets both add up to the balance.
        EXPECT_NEAR(number(*c, "SELECT DCURR + D030 + D060 + D090 + D120 + D150 + D180 + DOVER FROM DEBBalance WHERE CO = '01' "
                               "AND Account = " + a + " AND AP = 18"),
                    current, 0.005);
        EXPECT_NEAR(number(*c, "SELECT BCURR + B030 + B060 + B090 + B120 + B150 + B180 + BOVER FROM DEBBalance WHERE CO = '01' "
                               "AND Account = " + a + " AND AP = 18"),
                    current, 0.005);
        // The statement's procedure has to arrive at the same total; it is read by column name
        // from the first row.
        auto aged = c->query("EXEC DEB_Statement_Positive_Balances '01','001'," + a + ",'18'");
        ASSERT_TRUE(aged.has_value()) << c->lastError().message;
        EXPECT_NEAR(aged->value(0, "AmountDUE").toDouble(), current, 0.005);
        // An open document's balance is what its payments left of it.
        EXPECT_NEAR(number(*c, "SELECT SUM(CASE WHEN DrCr = 'D' THEN Balance ELSE -Balance END) FROM DEBTxan WHERE CO = '01' AND Account = " + a),
                    current, 0.005);
    }
    // A customer without documents gets a balance of 0, not an empty result.
    EXPECT_EQ(ask(*c, "EXEC DEB_Get_CurrentBalance '01','001','ACC003','18'"), "0");
}

// Builds a demo, then runs the builder twice more on the same folder and requires that nothing is
// reported as done and no row changes. It uses a folder of its own because it needs to see the
// first build.
TEST(DemoBuild, SecondRunChangesNothing)
{
    TempDir dir;
    std::string folder = (dir.path() / "demo").string();
    auto first = suite::buildDemo(folder, kToday, true);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_FALSE(first.created.empty());
    EXPECT_FALSE(first.filled.empty());
    // The comparison includes the order in which the files are reported.
    EXPECT_EQ(first.files, (std::vector<std::string>{"engine.conf", "vtxKWP.ini"}));
    Snapshot before = snapshotAll(folder);
    // Makes sure that the snapshot really covers the tables; two empty snapshots would compare
    // equal as well.
    EXPECT_GT(before.size(), 70u);
    std::string ini = readText(fs::path(folder) / "vtxKWP.ini");

    // Again with the same arguments, then with another today and no clock:
    // a complete demo is left as it is.
    for (auto [today, pin] : {std::pair<const char*, bool>{kToday, true}, {"2027/03/05", false}}) {
        // The second round passes a date in 2027 and no pinned clock. Neither may affect a demo
        // that is already complete.
        auto again = suite::buildDemo(folder, today, pin);
        ASSERT_TRUE(again.ok) << again.error;
        EXPECT_TRUE(again.created.empty());
        EXPECT_TRUE(again.altered.empty());
        EXPECT_TRUE(again.filled.empty());
        EXPECT_TRUE(again.files.empty());
        // Equality of the maps covers the set of tables, their row counts and their checksums.
        EXPECT_EQ(snapshotAll(folder), before) << today;
    }
    EXPECT_EQ(readText(fs::path(folder) / "vtxKWP.ini"), ini);
    // Still the date of the first build: the run without a pinned clock has neither removed nor
    // rewritten the file.
    EXPECT_EQ(readText(fs::path(folder) / "engine.conf"), "clock=2026-12-17 09:00:00\n");
}

// Damages a finished demo in four ways, with a dropped table, an emptied table, a dropped column
// and a deleted file, and expects the builder to repair just those and report them.
TEST(DemoBuild, CompletesADemoWithMissingParts)
{
    TempDir dir;
    std::string folder = (dir.path() / "demo").string();
    ASSERT_TRUE(suite::buildDemo(folder, kToday, true).ok);
    Snapshot before = snapshotAll(folder);
    {
        // The inner block closes this connection before the builder opens the folder again.
        auto c = connect(folder, suite::kDemoCompanyDB);
        ASSERT_TRUE(c->execBatch("DROP TABLE STKDept ;\r\nDELETE FROM SYSTax ;\r\nALTER TABLE SYSBranch DROP COLUMN BRVATNo ;"))
            << c->lastError().message;
    }
    fs::remove(fs::path(folder) / "vtxKWP.ini");

    auto again = suite::buildDemo(folder, kToday, true);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.created, (std::vector<std::string>{"VTXCompany.STKDept"}));
    EXPECT_EQ(again.altered, (std::vector<std::string>{"VTXCompany.SYSBranch.BRVATNo"}));
    // Both tables without rows are filled: SYSTax, which was only emptied, and STKDept, which had
    // to be created again first and so appears in both lists.
    EXPECT_EQ(again.filled, (std::vector<std::string>{"VTXCompany.SYSTax", "VTXCompany.STKDept"}));
    EXPECT_EQ(again.files, (std::vector<std::string>{"vtxKWP.ini"}));

    Snapshot after = snapshotAll(folder);
    ASSERT_EQ(after.size(), before.size());
    // Indexing adds a {0, 0} entry for a table that is absent. This cannot pass as an empty table,
    // whose checksum is the non-zero start value of the hash.
    for (const auto& [table, counted] : before) {
        if (table == "VTXCompany.SYSTax" || table == "VTXCompany.SYSBranch")
            EXPECT_EQ(after[table].first, counted.first) << table; // new identities, an empty new column
        else
            EXPECT_EQ(after[table], counted) << table;
    }
}

// Builds its own demo because drawing a number changes the database, which the shared demo of the
// fixture must not see.
TEST(DemoBuild, DocumentNumbersDrawFromTheQuotationSeries)
{
    // Needed here as well, since this test does not use the Demo fixture and can be run by itself.
    suite::registerProcedures();
    TempDir dir;
    std::string folder = (dir.path() / "demo").string();
    ASSERT_TRUE(suite::buildDemo(folder, kToday, true).ok);
    auto c = connect(folder, suite::kDemoCompanyDB);
    EXPECT_EQ(ask(*c, "EXEC VELTRIX_GENERATE_NUMBER '01','001','DEB','DEBQOT'"), "600001");
    // The same call again gives the next number, so the first draw was stored.
    EXPECT_EQ(ask(*c, "EXEC VELTRIX_GENERATE_NUMBER '01','001','DEB','DEBQOT'"), "600002");
    // Drawing numbers creates no order by itself.
    EXPECT_EQ(ask(*c, "SELECT COUNT(*) AS N FROM ORDHeader"), "0");
    // The other series the program draws from exist as well.
    for (const char* series : {"'UTL','UTLGRD'", "'POS','POSPIK'"})
        EXPECT_NE(ask(*c, std::string("EXEC VELTRIX_GENERATE_NUMBER '01','001',") + series), "0") << series;
}

// Calls the builder with the folder alone, so the date and the clock setting come from its
// defaults.
TEST(DemoBuild, DefaultsToTheMachinesDateWithoutPinningTheClock)
{
    TempDir dir;
    std::string folder = (dir.path() / "demo").string();
    auto o = suite::buildDemo(folder);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.today, suite::machineToday());
    EXPECT_FALSE(fs::exists(fs::path(folder) / "engine.conf"));
    auto c = connect(folder, suite::kDemoCompanyDB);
    // The date is taken from the outcome because it differs from day to day. Dates written as
    // yyyy/mm/dd sort as text in calendar order, so plain string comparison finds the period.
    EXPECT_EQ(ask(*c, "SELECT APOpen, APActive FROM SYSAP WHERE CO = '01' AND FromDate <= '" + o.today + "' AND ToDate >= '" + o.today + "'"),
              "Y|Y");
}

// A today of 29 February tests the date arithmetic: the period must end on the 29th, and the
// birthday needs a birth year that has this day, here 1996.
TEST(DemoBuild, LeapDayIsAnOrdinaryToday)
{
    TempDir dir;
    std::string folder = (dir.path() / "demo").string();
    auto o = suite::buildDemo(folder, "2028/02/29");
    ASSERT_TRUE(o.ok) << o.error;
    auto c = connect(folder, suite::kDemoCompanyDB);
    EXPECT_EQ(ask(*c, "SELECT AP, FromDate, ToDate, APOpen, APActive FROM SYSAP WHERE CO = '01' AND FromDate <= '2028/02/29' AND ToDate >= '2028/02/29'"),
              "18|2028/02/01|2028/02/29|Y|Y");
    // The birthday falls on a day that exists in the employee's birth year.
    EXPECT_EQ(ask(*c, "SELECT EmplNo, BirthDate FROM EMPMaster WHERE SUBSTRING(BirthDate, 6, 5) = '02/29'"), "EMP001|1996/02/29");
    // The newest document is dated the day before today.
    EXPECT_EQ(ask(*c, "SELECT MAX(TranDate) FROM DOCHeader"), "2028/02/28");
}

// Each bad argument must give an error that names the problem and must leave no folder behind, so
// the checks have to come before the first write.
TEST(DemoBuild, RefusesBadArgumentsBeforeWritingAnything)
{
    TempDir dir;
    struct Case {
        std::string folder, today, error;
    };
    // The dates fail for different reasons: wrong separators, a day that February does not have,
    // and the wrong order of parts. A ';' in the folder would end the Data Source value of a
    // connection string early.
    const std::vector<Case> cases = {
        {(dir.path() / "a").string(), "2026-12-17", "yyyy/mm/dd"},
        {(dir.path() / "b").string(), "2026/02/30", "yyyy/mm/dd"},
        {(dir.path() / "c").string(), "17/12/2026", "yyyy/mm/dd"},
        {(dir.path() / std::string(250, 'x')).string(), kToday, "too long"},
        {(dir.path() / "d;e").string(), kToday, "';'"},
    };
    for (const auto& c : cases) {
        auto o = suite::buildDemo(c.folder, c.today, true);
        EXPECT_FALSE(o.ok) << c.folder << " " << c.today;
        // Only a fragment of the message is compared, so the rest of its wording can change
        // freely.
        EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
        EXPECT_FALSE(fs::exists(c.folder)) << c.folder;
    }
}

} // namespace
