// Opening the order screen on the embedded engine.
//   BENCH order_open_vs_sqlite ratio=<screen opening / the same reads on sqlite3> goal<=2
//
// The demo company database gets 20,000 more stock items (with P1 and P2
// prices) and an account with five invoices of 200 lines each, overlapping so
// that 600 items are listed. "Screen" is a new TfrmKWP100 shown (which opens
// it: invoice list, six temp tables, the invoices' lines copied, the list
// merged with one price read per item) and nothing else. "Raw" makes the
// same reads straight on sqlite3 (not through the layer), with bound,
// prepared statements: the invoice list, the temp tables, the lines copied,
// the per-item price reads. Both are measured in every run.

#include "bench/BenchCommon.h"
#include "platform/db/Connection.h"
#include "screens/TfrmKWP100.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysModal.h"
#include "session/SysSession.h"
#include "suite/demo/DemoBuilder.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/TempDir.h"

#include <QApplication>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>


namespace {

constexpr int kItems = 20000;
constexpr int kInvoices = 5;
constexpr int kLines = 200;
constexpr int kRuns = 7;

const std::string kAccount = "ACC900";

std::string code(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "BX%05d", i);
    return buf;
}

bool fill(db::Connection& c)
{
    // Rows go in as multi-row INSERTs of 500 rows each: setting up is not what is measured.
    std::string sql;
    auto run = [&](const std::string& text) {
        if (c.execBatch(text))
            return true;
        std::fprintf(stderr, "fill: %s\n", c.lastError().message.c_str());
        return false;
    };
    std::vector<std::string> master, price;
    for (int i = 0; i < kItems; ++i) {
        const std::string s = code(i);
        const double excl = 5 + (i % 400) * 0.25;
        char row[512];
        std::snprintf(row, sizeof row, "('01', '001', 'S', '%s', '%s', 'Bench item %05d 500g', '', '01', 'GRO', 1, 12, 0.5, 'N', '500g')",
                      s.c_str(), s.c_str(), i);
        master.push_back(row);
        std::snprintf(row, sizeof row, "('01', '001', '%s', '%s', 'P1', %.2f, %.2f)", s.c_str(), s.c_str(), excl, excl * 1.15);
        price.push_back(row);
        std::snprintf(row, sizeof row, "('01', '001', '%s', '%s', 'P2', %.2f, %.2f)", s.c_str(), s.c_str(), excl * 0.9,
                      excl * 0.9 * 1.15);
        price.push_back(row);
    }
    auto insertAll = [&](const std::string& head, const std::vector<std::string>& rows) {
        for (std::size_t i = 0; i < rows.size(); i += 500) {
            std::string text = head;
            for (std::size_t j = i; j < std::min(rows.size(), i + 500); ++j)
                text += (j == i ? "" : ", ") + rows[j];
            if (!run(text + " ;"))
                return false;
        }
        return true;
    };
    if (!insertAll("INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, Description2, VATCode, "
                   "DeptCode, Units, PackCase, Weight, SerialTrack, PackSize) VALUES ",
                   master) ||
        !insertAll("INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Excl, Incl) VALUES ", price))
        return false;

    std::vector<std::string> headers, lines;
    for (int k = 0; k < kInvoices; ++k) {
        const std::string doc = std::to_string(900001 + k);
        const std::string date = "2026/12/0" + std::to_string(1 + k);
        headers.push_back("('01', '001', 'POSASL', '" + doc + "', '" + kAccount + "', '" + date + "')");
        for (int j = 0; j < kLines; ++j) {
            const int item = k * 100 + j; // neighbouring invoices share 100 items
            const std::string s = code(item);
            char row[512];
            std::snprintf(row, sizeof row,
                          "('01', '001', 'POSASL', '%s', '%s', '%s', %d, '%s', '%s', 'Bench item %05d 500g', '500g', 1, %d, 10, 11.5)",
                          doc.c_str(), kAccount.c_str(), date.c_str(), j + 1, s.c_str(), s.c_str(), item, 1 + j % 24);
            lines.push_back(row);
        }
    }
    return insertAll("INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, TranDate) VALUES ", headers) &&
           insertAll("INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, Account, TranDate, [LineNo], StockCode, LinkCode, "
                     "Description1, PackSize, Units, Quantity, PriceExcl, PriceIncl) VALUES ",
                     lines);
}

// The same reads the screen makes to open, straight on sqlite3 with bound,
// prepared statements: the account's last five invoices, six temp tables,
// each invoice's lines copied into its own, and one price read per item.
bool rawOpen(sqlite3* h)
{
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(h));
        return st;
    };
    auto text = [](sqlite3_stmt* st, int c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    auto bind = [](sqlite3_stmt* st, int i, const std::string& v) {
        sqlite3_bind_text(st, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    };
    sqlite3_stmt* docs = prepare("SELECT DocNo, TxTp FROM DOCHeader WHERE CO = '01' AND Branch = '001' AND Account = ?1 "
                                 "AND TxTp IN ('POSASL','POSCSH') ORDER BY TranDate DESC LIMIT 5");
    if (!docs)
        return false;
    bind(docs, 1, kAccount);
    std::vector<std::pair<std::string, std::string>> found;
    while (sqlite3_step(docs) == SQLITE_ROW)
        found.emplace_back(text(docs, 0), text(docs, 1));
    sqlite3_finalize(docs);

    const std::string inv = " (RecID INTEGER PRIMARY KEY AUTOINCREMENT, TranDate TEXT NOT NULL, StockCode TEXT NOT NULL, "
                            "LinkCode TEXT NOT NULL, Description1 TEXT NOT NULL, PackSize TEXT NOT NULL, Units INTEGER "
                            "DEFAULT 0 NOT NULL, PackCase INTEGER DEFAULT 0 NOT NULL, Quantity REAL DEFAULT 0 NOT NULL, "
                            "PriceExcl REAL DEFAULT 0 NOT NULL, PriceIncl REAL DEFAULT 0 NOT NULL)";
    const std::string quote = " (RecID INTEGER PRIMARY KEY AUTOINCREMENT, StockCode TEXT NOT NULL, LinkCode TEXT NOT "
                              "NULL, Description TEXT NOT NULL, Quantity INTEGER DEFAULT 0 NOT NULL, PriceExcl REAL "
                              "DEFAULT 0 NOT NULL, PriceIncl REAL DEFAULT 0 NOT NULL, VAT REAL DEFAULT 0 NOT NULL, "
                              "TotalExcl REAL DEFAULT 0 NOT NULL, TotalIncl REAL DEFAULT 0 NOT NULL)";
    std::string ddl;
    for (const char* t : {"INV001", "INV002", "INV003", "INV004", "INV005", "Quote"}) {
        const std::string name = t;
        ddl += "DROP TABLE IF EXISTS temp." + name + "; CREATE TEMP TABLE " + name + (name == "Quote" ? quote : inv) + ";";
    }
    if (sqlite3_exec(h, ddl.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;

    sqlite3_stmt* lines = prepare(
        "SELECT T0.TranDate, T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.Units, T0.Quantity, "
        "T0.PriceExcl, T0.PriceIncl, T1.PackCase FROM DOCDetails T0 INNER JOIN STKMaster T1 ON T1.CO = T0.CO AND "
        "T1.Branch = '001' AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode WHERE T0.CO = '01' AND "
        "T0.Branch = '001' AND T0.Account = ?1 AND T0.DocNo = ?2 AND T0.TxTp = ?3");
    if (!lines)
        return false;
    for (std::size_t n = 0; n < found.size(); ++n) {
        const std::string table = "INV00" + std::to_string(n + 1);
        sqlite3_stmt* ins = prepare(("INSERT INTO temp." + table +
                                     " (TranDate, StockCode, LinkCode, Description1, PackSize, Units, PackCase, "
                                     "Quantity, PriceExcl, PriceIncl) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
                                        .c_str());
        sqlite3_reset(lines);
        bind(lines, 1, kAccount);
        bind(lines, 2, found[n].first);
        bind(lines, 3, found[n].second);
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        while (sqlite3_step(lines) == SQLITE_ROW) {
            sqlite3_reset(ins);
            for (int c = 0; c < 5; ++c)
                bind(ins, c + 1, text(lines, c));
            sqlite3_bind_int64(ins, 6, sqlite3_column_int64(lines, 5));
            sqlite3_bind_int64(ins, 7, sqlite3_column_int64(lines, 9));
            for (int c = 6; c < 9; ++c)
                sqlite3_bind_double(ins, c + 2, sqlite3_column_double(lines, c));
            if (sqlite3_step(ins) != SQLITE_DONE)
                return false;
        }
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(ins);
    }
    sqlite3_finalize(lines);

    std::set<std::string> listed;
    sqlite3_stmt* price = prepare("SELECT Excl, Incl FROM STKPrice WHERE CO = '01' AND Branch = '001' AND StockCode = ?1 "
                                  "AND LinkCode = ?2 AND PriceCode = 'P2'");
    double total = 0;
    for (int n = 1; n <= 5; ++n) {
        sqlite3_stmt* rows = prepare(("SELECT * FROM temp.INV00" + std::to_string(n)).c_str());
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const std::string stock = text(rows, 2), link = text(rows, 3);
            if (!listed.insert(stock + '\x1f' + link).second)
                continue;
            sqlite3_reset(price);
            bind(price, 1, stock);
            bind(price, 2, link);
            while (sqlite3_step(price) == SQLITE_ROW)
                total += sqlite3_column_double(price, 0) + sqlite3_column_double(price, 1);
        }
        sqlite3_finalize(rows);
    }
    sqlite3_finalize(price);
    return listed.size() == 600 && total > 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    suite::registerProcedures();
    int dialogs = 0;
    sg_SetModalRunner([&](TModalForm& f) {
        ++dialogs;
        std::fprintf(stderr, "dialog %s\n", f.formCode().toStdString().c_str());
        f.answer(QStringLiteral("OK"));
        return f.result();
    });

    testsupport::TempDir dir;
    const std::string folder = dir.str() + "/demo";
    const suite::DemoOutcome demo = suite::buildDemo(folder, "2026/12/17", true);
    if (!demo.ok)
        return std::fprintf(stderr, "demo: %s\n", demo.error.c_str()), 1;
    const std::string conn = suite::demoConnectionString(folder, suite::kDemoCompanyDB);
    {
        db::Connection c;
        if (!c.open(conn) || !fill(c))
            return 1;
    }

    Session.Env.AppDir = QString::fromStdString(dir.str()) + QLatin1Char('/');
    Session.Env.LogsDir = Session.Env.AppDir + QStringLiteral("LOGS/");
    Session.Company.CO = QStringLiteral("01");
    Session.Branch.Branch = Session.Branch.SHSTK = Session.Branch.SHDEB = QStringLiteral("001");
    Session.Customer.CO = QStringLiteral("01");
    Session.Customer.Branch = QStringLiteral("001");
    Session.Customer.Account = QString::fromStdString(kAccount);
    Session.Customer.PriceCat = QStringLiteral("P2");
    TgData company;
    gData = &company;
    if (!company.ConnectDB_VTX(QStringLiteral("SQLOLEDB.1"), QString::fromStdString("embedded:" + folder),
                               QString::fromLatin1(suite::kDemoCompanyDB), QString::fromLatin1(suite::kDemoDBUser),
                               QString::fromLatin1(suite::kDemoDBPassword)))
        return 1;

    const std::string companyFile = folder + "/" + suite::kDemoCompanyDB + ".db";
    bench::Figure fig{"order_open_vs_sqlite", 2, {}, {}};
    int listed = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto t = bench::Clock::now();
        auto* form = new TfrmKWP100;
        form->show();
        const double screen = bench::since(t);
        listed = form->grdOrder->RowCount() - 1;
        form->close();
        delete form;

        sqlite3* h = nullptr;
        if (sqlite3_open_v2(companyFile.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return std::fprintf(stderr, "open %s\n", companyFile.c_str()), 1;
        t = bench::Clock::now();
        const bool ok = rawOpen(h);
        const double raw = bench::since(t);
        sqlite3_close(h);
        if (!ok)
            return std::fprintf(stderr, "raw open failed\n"), 1;
        fig.add(screen, raw);
    }
    if (listed != 600 || dialogs != 0)
        return std::fprintf(stderr, "screen listed %d items, %d dialogs\n", listed, dialogs), 1;
    fig.print();
    gData = nullptr;
    return 0;
}
