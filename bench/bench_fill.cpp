// Filling the statement's rows (#DEB105R) through the database layer.
//   BENCH statement_fill_vs_sqlite ratio=<execEach of the rows / a direct prepared sqlite3 insert> goal<=3
//
// 50,001 rows of 48 values, as the statement of the scale account writes
// them: the account's 40 values the same on every row, a row's own eight
// (date, type, document, details, reference, debit, credit, balance) set per
// row. Ours: the program's CREATE TABLE of #DEB105R and its INSERT with
// ":name" parameters run once per row by db::Connection::execEach, in one
// transaction. Direct: the same rows into a temp table of the same columns
// on sqlite3 (no column checks), one INSERT prepared once, values bound per
// row, one transaction. Both are measured in every run (absolute seconds
// printed too; the goal for the statement is well under half a second).

#include "bench/BenchCommon.h"
#include "platform/db/Connection.h"
#include "screens/repDEB105R.h"
#include "tests/support/TempDir.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 50001;
constexpr int kRuns = 5;

const char* const kCreate =
    "CREATE TABLE [dbo].[#DEB105R] ([RecID]                  int IDENTITY(1, 1) NOT NULL, [Account]  nvarchar(10) N"
    "OT NULL ,[Name]  nvarchar(50) NOT NULL ,[BusAddress1]  nvarchar(40) NOT NULL ,[BusAddress2]  nvarchar(40) NOT "
    "NULL ,[BusAddress3]  nvarchar(40) NOT NULL ,[BusAddress4]  nvarchar(40) NOT NULL ,[BusPostCode]  nvarchar(6) N"
    "OT NULL ,[Telephone]  nvarchar(50) NOT NULL ,[Telephone2]  nvarchar(50) NOT NULL ,[Fax]  nvarchar(50) NOT NULL"
    " ,[EMail]  nvarchar(250) NOT NULL ,[Terms]  nvarchar(50) NOT NULL ,[D007]  float DEFAULT 0 NOT NULL, [D014]  f"
    "loat DEFAULT 0 NOT NULL, [D021]  float DEFAULT 0 NOT NULL, [DD30]  float DEFAULT 0 NOT NULL, [DCurr]  float DE"
    "FAULT 0 NOT NULL, [D030]  float DEFAULT 0 NOT NULL, [D060]  float DEFAULT 0 NOT NULL, [D090]  float DEFAULT 0 "
    "NOT NULL, [D120]  float DEFAULT 0 NOT NULL, [D150]  float DEFAULT 0 NOT NULL, [D180]  float DEFAULT 0 NOT NULL"
    ", [DOver]  float DEFAULT 0 NOT NULL, [DCurrName]  nvarchar(10) NOT NULL ,[D30Name]  nvarchar(10) NOT NULL ,[D6"
    "0Name]  nvarchar(10) NOT NULL ,[D90Name]  nvarchar(10) NOT NULL ,[D120Name]  nvarchar(10) NOT NULL ,[D150Name]"
    "  nvarchar(10) NOT NULL ,[D180Name]  nvarchar(10) NOT NULL ,[TotalBalance]  float DEFAULT 0 NOT NULL, [StMtDat"
    "e]  nvarchar(10) NOT NULL ,[FromAP]  int DEFAULT 0 NOT NULL, [ToAP]  int DEFAULT 0 NOT NULL, [FromDate]  nvarc"
    "har(10) NOT NULL ,[ToDate]  nvarchar(10) NOT NULL ,[TranDate]  nvarchar(10) NOT NULL ,[TxTp]  nvarchar(10) NOT"
    " NULL ,[DocNo]  nvarchar(20) NOT NULL ,[Details]  nvarchar(100) NOT NULL ,[Reference]  nvarchar(50) NOT NULL ,["
    "Debit]  float DEFAULT 0 NOT NULL, [Credit]  float DEFAULT 0 NOT NULL, [Balance]  float DEFAULT 0 NOT NULL, [Am"
    "ountDUE]  float DEFAULT 0 NOT NULL, [LastPaidDate]  nvarchar(10) NOT NULL ,[LastPaidAmnt]  float DEFAULT 0 NOT"
    " NULL, [ImageSmall]  Image) ;";

constexpr const char* const* kColumns = rep_DEB105R_RowColumns;
constexpr int kValues = rep_DEB105R_RowValues;
constexpr int kOwn = rep_DEB105R_RowOwnFrom; // a row's own values start here

// The account's values as the statement gives them.
db::Params accountValues()
{
    const db::Value fixed[kOwn] = {"SCA900", "Scale Wholesale Holdings", "1 Long Road", "Industria", "", "", "2093",
                                   "011 555 0900", "", "", "accounts@scale.example", "30 Days FROM  Invoice ",
                                   1554.76, 1914.81, 1918.89, 0.0, 5388.46, 1734.88, 520.4, 0.0, 0.0, 0.0, 0.0, 0.0,
                                   "December", "November", "October", "September", "August", "July", "June", 7643.74,
                                   "2026/12/17", 1LL, 18LL, "2025/07/01", "2026/12/17"};
    db::Params p;
    for (int i = 0; i < kValues; ++i)
        p.emplace_back(kColumns[i], i < kOwn ? fixed[i] : db::Value());
    p[45].second = "2026/12/05";
    p[46].second = 1000.0;
    p[47].second = 520.4;
    return p;
}

// Row n's own values.
void setRow(db::Params& p, int n, double& balance)
{
    char date[16], doc[16], details[64], ref[32];
    std::snprintf(date, sizeof date, "2026/%02d/%02d", 1 + n % 12, 1 + n % 28);
    std::snprintf(doc, sizeof doc, "%d", 100000 + n);
    std::snprintf(details, sizeof details, "ACCOUNT SALE %d", n);
    std::snprintf(ref, sizeof ref, n % 3 ? "" : "EFT %d", n);
    const bool debit = n % 4 != 0;
    const double amount = 10 + (n % 997) * 0.37;
    balance += debit ? amount : -amount;
    p[kOwn].second = std::string(date);
    p[kOwn + 1].second = std::string(debit ? "POSASL" : "DEBPMT");
    p[kOwn + 2].second = std::string(doc);
    p[kOwn + 3].second = std::string(details);
    p[kOwn + 4].second = std::string(ref);
    p[kOwn + 5].second = debit ? amount : 0.0;
    p[kOwn + 6].second = debit ? 0.0 : amount;
    p[kOwn + 7].second = balance;
}

std::string insertText(bool named)
{
    std::string cols, vals;
    for (int i = 0; i < kValues; ++i) {
        cols += std::string(i ? ", " : "") + kColumns[i];
        vals += std::string(i ? ", " : "") + (named ? std::string(":") + kColumns[i] : "?" + std::to_string(i + 1));
    }
    return "INSERT INTO #DEB105R ( " + cols + " ) VALUES ( " + vals + " )";
}

double ours(db::Connection& c)
{
    db::Params p = accountValues();
    const std::string sql = insertText(true);
    int n = -1;
    double balance = 0;
    const auto t0 = bench::Clock::now();
    const bool ok = c.execEach(sql, p, [&] {
        if (++n == kRows)
            return false;
        setRow(p, n, balance);
        return true;
    });
    const double s = bench::since(t0);
    if (!ok || c.rowsAffected() != kRows) {
        std::fprintf(stderr, "ours: %s (%lld rows)\n", c.lastError().message.c_str(), c.rowsAffected());
        return -1;
    }
    return s;
}

double direct(sqlite3* h)
{
    db::Params p = accountValues();
    std::string sql = insertText(false);
    sql.replace(sql.find("#DEB105R"), 8, "t");
    sqlite3_stmt* st = nullptr;
    int n = 0;
    double balance = 0;
    const auto t0 = bench::Clock::now();
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
    for (; n < kRows; ++n) {
        setRow(p, n, balance);
        for (int i = 0; i < kValues; ++i) {
            const db::Value& v = p[static_cast<std::size_t>(i)].second;
            if (v.type() == db::ValueType::Text)
                sqlite3_bind_text(st, i + 1, v.text().data(), static_cast<int>(v.text().size()), SQLITE_STATIC);
            else if (v.type() == db::ValueType::Integer)
                sqlite3_bind_int64(st, i + 1, v.toInt());
            else
                sqlite3_bind_double(st, i + 1, v.toDouble());
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            break;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    const double s = bench::since(t0);
    return n == kRows ? s : -1;
}

} // namespace

int main()
{
    testsupport::TempDir dir;
    db::Connection c;
    if (!c.open(testsupport::embeddedConnString(dir.str(), "Fill"))) {
        std::fprintf(stderr, "open: %s\n", c.lastError().message.c_str());
        return 1;
    }
    sqlite3* h = nullptr;
    if (sqlite3_open((dir.str() + "/direct.db").c_str(), &h) != SQLITE_OK)
        return 1;
    std::string create = kCreate;
    create.replace(create.find("[dbo].[#DEB105R]"), 16, "temp.t");
    // The direct side's table: the same columns and declared types, no rules.
    for (const char* from : {" NOT NULL", " Image"})
        for (std::size_t at; (at = create.find(from)) != std::string::npos;)
            create.replace(at, std::string(from).size(), std::string(from) == " Image" ? " BLOB" : "");
    for (std::size_t at; (at = create.find("IDENTITY(1, 1)")) != std::string::npos;)
        create.replace(at, 14, "PRIMARY KEY");
    if (sqlite3_exec(h, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "direct: %s\n", sqlite3_errmsg(h));
        return 1;
    }
    bench::Figure f{"statement_fill_vs_sqlite", 3, {}, {}};
    for (int run = 0; run < kRuns; ++run) {
        if (!c.execBatch(kCreate)) {
            std::fprintf(stderr, "create: %s\n", c.lastError().message.c_str());
            return 1;
        }
        const double o = ours(c), d = direct(h);
        if (o < 0 || d < 0)
            return 1;
        f.add(o, d);
        c.execBatch("DROP TABLE #DEB105R");
        sqlite3_exec(h, "DELETE FROM temp.t", nullptr, nullptr, nullptr);
    }
    f.print("s", 1);
    sqlite3_close(h);
    return 0;
}
