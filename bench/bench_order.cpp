// Opening the order screen on the embedded engine.
//   BENCH order_open_vs_raw ratio=<screen opening / the same SQL run directly> goal<=3
//
// The demo company database gets 20,000 more stock items (with P1 and P2
// prices) and an account with five invoices of 200 lines each, overlapping so
// that 600 items are listed. "Screen" is a new TfrmKWP100 shown (which opens
// it: invoice list, six temp tables, the invoices' lines copied, the list
// merged with one price read per item) and nothing else. "Raw" runs the very
// same statements through a db::Connection of its own: the same reads, the
// same temp-table DDL and inserts, the same per-item price reads, with no grid
// and no session plumbing. Best of several runs each.

#include "platform/db/Connection.h"
#include "screens/TfrmKWP100.h"
#include "session/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysModal.h"
#include "session/SysSession.h"
#include "suite/demo/DemoBuilder.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/TempDir.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kItems = 20000;
constexpr int kInvoices = 5;
constexpr int kLines = 200;
constexpr int kRuns = 5;

const std::string kAccount = "ACC900";

double since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

std::string code(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "BX%05d", i);
    return buf;
}

std::string q(const std::string& v)
{
    return QuotedStr(QString::fromStdString(v)).toStdString();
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

// The statements the screen runs to open, through a connection of our own.
bool rawOpen(db::Connection& c)
{
    auto docs = c.query(" SELECT TOP(5) DocNo, TxTp From DocHeader WHERE CO = '01' AND Branch = '001' AND Account = " +
                        q(kAccount) + " AND TxTp IN ('POSASL','POSCSH') ORDER BY TranDate DESC ");
    if (!docs)
        return false;
    const std::string inv =
        " ([RecID]                  int IDENTITY(1, 1) NOT NULL, [TranDate]  nvarchar(10) NOT NULL ,[StockCode]  "
        "nvarchar(25) NOT NULL ,[LinkCode]  nvarchar(25) NOT NULL ,[Description1]  nvarchar(150) NOT NULL ,[PackSize]  "
        "nvarchar(10) NOT NULL ,[Units]  int DEFAULT 0 NOT NULL, [PackCase]  int DEFAULT 0 NOT NULL, [Quantity]  float "
        "DEFAULT 0 NOT NULL, [PriceExcl]  float DEFAULT 0 NOT NULL, [PriceIncl]  float DEFAULT 0 NOT NULL) ;";
    const std::string quote =
        " ([RecID]                  int IDENTITY(1, 1) NOT NULL, [StockCode]  nvarchar(25) NOT NULL ,[LinkCode]  "
        "nvarchar(25) NOT NULL ,[Description]  nvarchar(150) NOT NULL ,[Quantity]  int DEFAULT 0 NOT NULL, [PriceExcl]  "
        "float DEFAULT 0 NOT NULL, [PriceIncl]  float DEFAULT 0 NOT NULL, [VAT]  float DEFAULT 0 NOT NULL, [TotalExcl]  "
        "float DEFAULT 0 NOT NULL, [TotalIncl]  float DEFAULT 0 NOT NULL) ;";
    for (const char* t : {"INV001", "INV002", "INV003", "INV004", "INV005", "Quote"}) {
        const std::string name = t;
        if (!c.execBatch("IF OBJECT_ID('tempdb..#" + name + "') IS NOT NULL  DROP TABLE #" + name + " ;") ||
            !c.execBatch("CREATE TABLE [dbo].[#" + name + "]" + (name == "Quote" ? quote : inv)))
            return false;
    }
    for (std::size_t n = 0; n < docs->recordCount() && n < 5; ++n) {
        const std::string table = "#INV00" + std::to_string(n + 1);
        auto lines = c.query(
            " SELECT T0.TranDate, T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.Units, T0.Quantity,   "
            "T0.PriceExcl, T0.PriceIncl, T1.PackCase  FROM DOCDetails T0 INNER JOIN STKMaster T1  ON T1.CO = T0.CO  AND "
            "T1.Branch = '001' AND T1.StockCode = T0.StockCode  AND T1.LinkCode = T0.LinkCode  WHERE T0.CO = '01' AND "
            "T0.Branch = '001' AND T0.Account = " +
            q(kAccount) + " AND T0.DocNo = " + q(docs->value(n, "DocNo").toString()) +
            " AND T0.TxTp = " + q(docs->value(n, "TxTp").toString()));
        if (!lines)
            return false;
        std::string batch;
        for (std::size_t i = 0; i < lines->recordCount(); ++i) {
            auto v = [&](const char* f) { return q(lines->value(i, f).toString()); };
            auto num = [&](const char* f) { return q(db::formatNumber(lines->value(i, f).toDouble())); };
            if (!batch.empty())
                batch += "\r\n";
            batch += "INSERT INTO " + table +
                     " ( [TranDate], [StockCode], [LinkCode], [Description1], [PackSize], [Units], [PackCase], "
                     "[Quantity], [PriceExcl], [PriceIncl] ) VALUES ( " +
                     v("TranDate") + "," + v("StockCode") + "," + v("LinkCode") + "," + v("Description1") + "," +
                     v("PackSize") + "," + q(std::to_string(lines->value(i, "Units").toInt())) + "," +
                     q(std::to_string(lines->value(i, "PackCase").toInt())) + "," + num("Quantity") + "," +
                     num("PriceExcl") + "," + num("PriceIncl") + ") ;";
        }
        if (!batch.empty() && !c.execBatch(batch))
            return false;
    }
    std::set<std::string> listed;
    for (int n = 1; n <= 5; ++n) {
        auto rows = c.query("SELECT * FROM #INV00" + std::to_string(n));
        if (!rows)
            return false;
        for (std::size_t i = 0; i < rows->recordCount(); ++i) {
            const std::string stock = rows->value(i, "StockCode").toString();
            const std::string link = rows->value(i, "LinkCode").toString();
            if (!listed.insert(stock + '\x1f' + link).second)
                continue;
            if (!c.query("SELECT Excl, Incl FROM STKPrice  WHERE CO = '01' AND Branch = '001' AND StockCode = " + q(stock) +
                         " AND LinkCode = " + q(link) + " AND PriceCode = 'P2'"))
                return false;
        }
    }
    return listed.size() == 600;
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

    std::vector<double> screen, raw;
    int listed = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto t = Clock::now();
        auto* form = new TfrmKWP100;
        form->show();
        screen.push_back(since(t));
        listed = form->grdOrder->RowCount() - 1;
        form->close();
        delete form;

        db::Connection c;
        if (!c.open(conn))
            return 1;
        t = Clock::now();
        if (!rawOpen(c))
            return std::fprintf(stderr, "raw: %s\n", c.lastError().message.c_str()), 1;
        raw.push_back(since(t));
    }
    if (listed != 600 || dialogs != 0)
        return std::fprintf(stderr, "screen listed %d items, %d dialogs\n", listed, dialogs), 1;
    const double best = *std::min_element(screen.begin(), screen.end());
    const double bestRaw = *std::min_element(raw.begin(), raw.end());
    std::fprintf(stderr, "screen %.1f ms, raw %.1f ms\n", best * 1000, bestRaw * 1000);
    std::printf("BENCH order_open_vs_raw ratio=%.3f goal<=3\n", best / bestRaw);
    gData = nullptr;
    return 0;
}
