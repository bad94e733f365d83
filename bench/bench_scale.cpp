// At scale: the demo company grown by vtxdemo's size option (200,000 stock
// items, 2,000,000 debtor transactions, 50,000 of them on one account).
//   BENCH scale_stock_filter_vs_sqlite ratio=<stock browser's description filter / direct> goal<=2
//   BENCH scale_balance_vs_sqlite ratio=<DEB_Get_CurrentBalance / direct> goal<=2
//   BENCH scale_ageing_vs_sqlite ratio=<DEB_Statement_Positive_Balances / direct> goal<=2
//   BENCH scale_my_documents_ms ratio=<ms> goal<=50
//   BENCH scale_view_items_ms ratio=<ms> goal<=50
//   BENCH scale_statement_view_seconds ratio=<seconds> goal<=3
//   BENCH scale_statement_peak_mb ratio=<MB> goal<=400
//
// "My Documents" of an account among 300,000 documents (the list's query
// names no branch) and "View Items" (the first 500 items by description of
// 200,000) open through the layer in absolute milliseconds; the same texts
// on a copy without the planner's statistics and without STKMaster_idx06
// show what they cost before (printed, not a goal).
//
// The statement of the account with 50,000 transactions (periods 1 to 18)
// is printed to the viewer as the statement screen's "Print Statement" does,
// in a fresh process per run (this program again, with --statement): the
// seconds from the print's start until the viewer shows its preview, and the
// process's peak resident memory up to then (Qt, the signed-in session and
// the data modules included). Those goals are absolute, so the figure is the
// measure itself; the memory left once the viewer closed is printed too.
//
// The direct side is the best query on sqlite3 over the indexes the suite
// schema has, prepared once per run with its values bound, with SQLite's own
// functions. Building the data takes minutes, so this runs only when
// VTX_BENCH_SCALE is set (scripts/bench --scale); VTX_BENCH_SCALE_DIR keeps
// the grown demo between runs.

#include "bench/BenchCommon.h"
#include "output/TfrmREP000.h"
#include "platform/db/Connection.h"
#include "platform/db/EmbeddedFunctions.h"
#include "platform/db/TsqlTranslator.h"
#include "screens/repDEB105R.h"
#include "session/data/DataCMN.h"
#include "session/data/DataSYS.h"
#include "session/data/DataTIL.h"
#include "session/data/DataVTX.h"
#include "session/dialogs/TfrmKWP999.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysModal.h"
#include "session/SysSession.h"
#include "suite/demo/DemoBuilder.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using bench::Clock;
using bench::since;

namespace {

constexpr int kRuns = 7;
const char* const kWords[] = {"Rooibos Tea", "Coffee Sugar", "Maize Rice", "Soap Tissue", "Milk Cereal", "Salt Jam",
                              "Pasta Oil"};

sqlite3_stmt* prepare(sqlite3* h, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(h));
    return st;
}

// Not "bind": given a temporary std::string, argument-dependent lookup finds
// std::bind, a better match, which binds nothing: the parameter stays NULL.
void bindText(sqlite3_stmt* st, int i, const std::string& v)
{
    if (sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
        std::fprintf(stderr, "bind %d: %s\n", i, sqlite3_errmsg(sqlite3_db_handle(st)));
}

std::size_t drain(sqlite3_stmt* st, double* sum = nullptr)
{
    std::size_t rows = 0;
    const int n = sqlite3_column_count(st);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < n; ++c)
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                (void)sqlite3_column_text(st, c);
            else if (sum)
                *sum += sqlite3_column_double(st, c);
    }
    if (rc != SQLITE_DONE) // a failed read is not an empty one
        std::fprintf(stderr, "step: %s\n", sqlite3_errmsg(sqlite3_db_handle(st)));
    return rows;
}

long long dayNumber(const char* date)
{
    int y = 0, m = 0, d = 0;
    if (std::sscanf(date, "%d/%d/%d", &y, &m, &d) != 3)
        return 0;
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400, yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}


// Resident memory of this process in MB: "VmRSS" now, "VmHWM" its peak.
double statusMB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key) + 1) / 1024.0;
    return 0;
}

// One statement print in this process: sign in as the scale account, print
// its whole statement to the viewer, close the viewer. Prints one line of
// figures for the parent.
int statementRun(const std::string& folder)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_scale";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    suite::registerProcedures();
    testsupport::TempDir work;
    const QString h = QString::fromStdString("embedded:" + folder);

    Session = TSession{};
    cData = new TcData;
    gData = new TgData;
    sData = new TsData;
    tData = new TtData;
    Session.Env.ModCode = "KWP";
    Session.Env.Suite = "VELTRIX";
    Session.User.UserCode = "KWPUSER";
    sg_InitGlobals();
    sfvtx_CreateMemTables();
    Session.Env.AppDir = QString::fromStdString(work.str()) + "/";
    Session.Env.LogsDir = Session.Env.AppDir + "LOGS/";
    Session.Env.SysUserPswd = "PLAVIND";
    Session.CommonDB = {"SQLOLEDB.1", h, suite::kDemoCommonDB, suite::kDemoDBUser, suite::kDemoDBPassword};
    Session.LocalDB = {"SQLOLEDB.1", h, suite::kDemoLocalDB, suite::kDemoDBUser, suite::kDemoDBPassword};
    QDir::setCurrent(Session.Env.AppDir);
    if (!cData->ConnectDB_Common() ||
        !gData->ConnectDB_VTX("SQLOLEDB.1", h, suite::kDemoCompanyDB, suite::kDemoDBUser, suite::kDemoDBPassword))
        return std::fprintf(stderr, "statement: no connection\n"), 1;

    int dialogs = 0;
    bench::Clock::time_point t0;
    double seconds = 0, peak = 0;
    int rows = 0, pages = 0;
    TfrmKWP999 signIn;
    signIn.xDefCO = "01";
    signIn.xDefBranch = "001";
    signIn.xDBHost = h;
    signIn.xDBname = suite::kDemoCompanyDB;
    sg_SetModalRunner([&](TModalForm& f) {
        if (&f == &signIn) {
            signIn.show();
            signIn.edUserCode->setText(suite::kScaleAccount);
            signIn.edUserPswd->setText("SCALE1");
            signIn.btnOK->click();
            return signIn.result();
        }
        if (auto* v = qobject_cast<TfrmREP000*>(&f)) {
            // The preview is up once the viewer has opened and painted.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (!v->Opened())
                    return;
                // The preview renders its page when it paints.
                QCoreApplication::processEvents();
                if (v->ppViewer1->renderedPages() == 0)
                    return;
                poll.stop();
                seconds = bench::since(t0);
                peak = statusMB("VmHWM:");
                rows = static_cast<int>(v->Dataset(1).rows.size());
                pages = v->PageCount();
                v->reject();
            });
            poll.start(2);
            return v->exec();
        }
        ++dialogs;
        std::fprintf(stderr, "dialog %s %s\n", f.formCode().toStdString().c_str(),
                     f.fields().value("xMessage").toString().toStdString().c_str());
        f.answer("OK");
        return f.result();
    });
    sg_ShowModal(signIn);
    if (signIn.xReturn != QLatin1String("OK"))
        return std::fprintf(stderr, "statement: sign-in refused\n"), 1;

    const double before = statusMB("VmRSS:");
    // The peak from here on.
    std::ofstream("/proc/self/clear_refs") << "5";
    // The request as "Print Statement" fills it: periods 1 to 18 (today's).
    rep_DEB105R_Account = suite::kScaleAccount;
    rep_DEB105R_FromAP = 1;
    rep_DEB105R_ToAP = Session.Period.AP;
    rep_DEB105R_FromDate = "2025/07/01";
    rep_DEB105R_ToDate = "2026/12/31";
    rep_DEB105R_PrintDate = sg_GetServerDateStr(0);
    // rep_DEB105R_PrintStatement in its three stages, the fill timed apart.
    t0 = bench::Clock::now();
    if (rep_DEB105R_FillStatement() != TStatementFill::Filled)
        return std::fprintf(stderr, "statement: not filled\n"), 1;
    const double fill = bench::since(t0);
    rep_DEB105R_RunStatementReport();
    // The database layer's share of opening the report: the rows read once more (not in the figure).
    const auto r0 = bench::Clock::now();
    const bool read = gData->Veltrix.queryReadOnly("SELECT * FROM #DEB105R").has_value();
    const double readSeconds = read ? bench::since(r0) : -1;
    malloc_trim(0); // as the viewer's close does, so that the memory after it is the program's own
    rep_DEB105R_EndStatement();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double after = statusMB("VmRSS:");
    std::printf("statement seconds=%.3f peak_mb=%.1f before_mb=%.1f after_mb=%.1f rows=%d pages=%d dialogs=%d fill=%.3f "
                "read=%.3f\n",
                seconds, peak, before, after, rows, pages, dialogs, fill, readSeconds);
    std::fflush(stdout);
    sg_SetModalRunner({});
    return 0;
}

// Makes the scale account a customer who may sign in (setting up, not measured).
bool scaleCustomer(db::Connection& con)
{
    const std::string acc = suite::kScaleAccount;
    auto have = con.query("SELECT COUNT(*) FROM DEBMaster WHERE CO = '01' AND Branch = '001' AND Account = '" + acc + "'");
    if (!have)
        return false;
    if (have->value(0, 0).toInt() > 0)
        return true;
    return con.execBatch("INSERT INTO DEBMaster (CO, Branch, Account, DebtorType, Name, BusAddress1, BusAddress2, "
                         "BusPostCode, Telephone, Email, AccountType, PriceCat, ECommInd, ECommPswd, TermFromValue, "
                         "TermFromType, TermFrom) VALUES ('01', '001', '" +
                         acc +
                         "', 'A', 'Scale Wholesale Holdings', '1 Long Road', 'Industria', '2093', '011 555 0900', "
                         "'accounts@scale.example', 'OI', 'P1', 'Y', 'SCALE1', 30, 'D', 'I') ;");
}

// The statement printed to the viewer in `runs` fresh processes.
bool statementFigures(const char* self, const std::string& folder, int runs)
{
    std::vector<double> seconds, peak, after;
    for (int run = 0; run < runs; ++run) {
        const std::string cmd = std::string("'") + self + "' --statement '" + folder + "'";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p)
            return false;
        char line[512] = {};
        double s = 0, pk = 0, before = 0, af = 0, fill = 0, read = 0;
        int rows = 0, pages = 0, dialogs = -1;
        while (std::fgets(line, sizeof line, p))
            std::sscanf(line,
                        "statement seconds=%lf peak_mb=%lf before_mb=%lf after_mb=%lf rows=%d pages=%d dialogs=%d fill=%lf "
                        "read=%lf",
                        &s, &pk, &before, &af, &rows, &pages, &dialogs, &fill, &read);
        if (pclose(p) != 0 || dialogs != 0 || rows != 50001)
            return std::fprintf(stderr, "statement run failed: rows %d, dialogs %d\n", rows, dialogs), false;
        std::printf("# statement run %d: %.3f s to the preview (%.3f s filling #DEB105R, %.3f s reading its rows; %d rows, "
                    "%d pages), peak %.1f MB (%.1f MB before the print), %.1f MB once the viewer closed\n",
                    run + 1, s, fill, read, rows, pages, pk, before, af);
        seconds.push_back(s);
        peak.push_back(pk);
        after.push_back(af);
    }
    auto line = [](const char* name, std::vector<double> v, double goal) {
        std::sort(v.begin(), v.end());
        const double m = bench::median(v);
        std::printf("BENCH %s ratio=%.3f goal<=%g min=%.3f median=%.3f max=%.3f %s\n", name, m, goal, v.front(), m, v.back(),
                    m <= goal ? "met" : "MISSED");
    };
    line("scale_statement_view_seconds", seconds, 3);
    line("scale_statement_peak_mb", peak, 400);
    std::sort(after.begin(), after.end());
    std::printf("# statement: resident once the viewer closed min/median/max %.1f/%.1f/%.1f MB\n", after.front(),
                bench::median(after), after.back());
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--statement")
        return statementRun(argv[2]);
    if (!std::getenv("VTX_BENCH_SCALE")) {
        std::printf("# bench_scale: skipped (set VTX_BENCH_SCALE or run scripts/bench --scale)\n");
        return 0;
    }
    suite::registerProcedures();
    testsupport::TempDir tmp;
    const char* keep = std::getenv("VTX_BENCH_SCALE_DIR");
    const std::string folder = keep && *keep ? std::string(keep) : tmp.str() + "/demo";
    auto t0 = Clock::now();
    suite::DemoOutcome o = suite::buildDemo(folder, "2026/12/17", true);
    if (o.ok)
        o = suite::growDemo(folder);
    if (!o.ok)
        return std::fprintf(stderr, "demo: %s\n", o.error.c_str()), 1;
    std::printf("# demo at scale ready in %.1f s (%s)\n", since(t0), folder.c_str());

    db::Connection con;
    if (!con.open(suite::demoConnectionString(o.folder, suite::kDemoCompanyDB)))
        return std::fprintf(stderr, "open: %s\n", con.lastError().message.c_str()), 1;

    // ---- The statement of the account with 50,000 transactions, printed to the viewer.
    if (!scaleCustomer(con))
        return std::fprintf(stderr, "scale customer: %s\n", con.lastError().message.c_str()), 1;
    if (!statementFigures(argv[0], o.folder, 5))
        return 1;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2((o.folder + "/" + suite::kDemoCompanyDB + ".db").c_str(), &h, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return 1;
    // SQLite's own NOCASE and LIKE: faster than the engine's (which keep SQL
    // Server's rules for trailing blanks and [sets]), and the same order and
    // rows on the demo's texts (the rows are compared every run).

    // ---- The two lists, and the same texts as the engine ran them before.
    {
        const std::string docs =
            "SELECT T0.*, T1.TxTpDesc   FROM DOCHeader T0  INNER JOIN SYSTxTp T1  ON T0.TxTp = T1.TxTp  WHERE T0.CO = "
            "'01' AND T0.Account = 'SCA000007' AND T0.TxTp IN ( 'POSCSH','POSASL','POSCSR','POSART') AND T0.TranDate "
            ">= '2026/06/01' AND T0.TranDate <= '2026/12/31' ORDER BY T0.TranDate DESC ";
        const std::string items =
            "SELECT TOP(500) T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.PackCase,  T0.Units, T1.Excl, "
            "T1.Incl,  0 AS CustExcl, 0 AS CustIncl , CASE WHEN T0.Units <> 0 THEN ROUND( (T2.Onhand / T0.Units),2) ELSE "
            "T2.Onhand END AS Onhand  FROM STKMaster T0 INNER JOIN STKPrice T1  ON  (T1.CO = T0.CO)  AND (T1.Branch = "
            "T0.Branch)  AND (T1.StockCode = T0.StockCode)  AND (T1.LinkCode = T0.LinkCode)  AND (T1.PriceCode = 'P2') "
            "LEFT OUTER JOIN STKBalance T2  ON  (T0.CO = T2.CO)  AND (T0.Branch = T2.Branch)  AND (T0.StockCode = "
            "T2.StockCode)  WHERE T0.CO = '01' AND T0.Branch = '001' ORDER BY T0.Description1 ";
        const std::string before = tmp.str() + "/before.db";
        {
            sqlite3* copy = nullptr;
            sqlite3_open(before.c_str(), &copy);
            sqlite3_backup* bk = sqlite3_backup_init(copy, "main", h, "main");
            sqlite3_backup_step(bk, -1);
            sqlite3_backup_finish(bk);
            sqlite3_exec(copy, "DROP INDEX IF EXISTS STKMaster_idx06; DROP TABLE IF EXISTS sqlite_stat1;", nullptr, nullptr,
                         nullptr);
            sqlite3_close(copy);
        }
        sqlite3* old = nullptr;
        sqlite3_open_v2(before.c_str(), &old, SQLITE_OPEN_READONLY, nullptr);
        db::embedded::registerFunctions(old, nullptr);
        for (auto [name, sql] : {std::pair{"scale_my_documents_ms", docs}, std::pair{"scale_view_items_ms", items}}) {
            std::vector<double> now, was;
            std::size_t rows = 0, oldRows = 0;
            for (int run = 0; run < kRuns; ++run) {
                t0 = Clock::now();
                auto r = con.query(sql);
                now.push_back(since(t0) * 1e3);
                if (!r)
                    return std::fprintf(stderr, "%s: %s\n", name, con.lastError().message.c_str()), 1;
                rows = r->recordCount();
                t0 = Clock::now();
                sqlite3_stmt* st = prepare(old, db::tsql::translate(sql).steps.at(0).sql.c_str());
                oldRows = drain(st);
                sqlite3_finalize(st);
                was.push_back(since(t0) * 1e3);
            }
            if (rows != oldRows || rows == 0)
                return std::fprintf(stderr, "%s rows: %zu / %zu\n", name, rows, oldRows), 1;
            std::sort(now.begin(), now.end());
            std::sort(was.begin(), was.end());
            std::printf("# %s: %zu rows; without statistics and the index min/median/max %.3f/%.3f/%.3f ms\n", name, rows,
                        was.front(), bench::median(was), was.back());
            const double m = bench::median(now);
            std::printf("BENCH %s ratio=%.3f goal<=50 min=%.3f median=%.3f max=%.3f %s\n", name, m, now.front(), m,
                        now.back(), m <= 50 ? "met" : "MISSED");
        }
        sqlite3_close(old);
    }

    // ---- The stock browser's description filter (department "all", P2 prices).
    bench::Figure filter{"scale_stock_filter_vs_sqlite", 2, {}, {}};
    for (int run = 0; run < kRuns; ++run) {
        const std::string desc = kWords[run % 7];
        const std::string sql =
            "SELECT T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.PackCase,  T0.Units, T1.Excl, T1.Incl,  "
            "0 AS CustExcl, 0 AS CustIncl , CASE WHEN T0.Units <> 0 THEN ROUND( (T2.Onhand / T0.Units),2) ELSE "
            "T2.Onhand END AS Onhand  FROM STKMaster T0 INNER JOIN STKPrice T1  ON  (T1.CO = T0.CO)  AND (T1.Branch = "
            "T0.Branch)  AND (T1.StockCode = T0.StockCode)  AND (T1.LinkCode = T0.LinkCode)  AND (T1.PriceCode = 'P2') "
            "LEFT OUTER JOIN STKBalance T2  ON  (T0.CO = T2.CO)  AND (T0.Branch = T2.Branch)  AND (T0.StockCode = "
            "T2.StockCode)  WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.Description1 LIKE '%" +
            desc + "%' ORDER BY T0.Description1 ";
        t0 = Clock::now();
        auto r = con.query(sql);
        const double layer = since(t0);
        if (!r)
            return std::fprintf(stderr, "filter: %s\n", con.lastError().message.c_str()), 1;
        t0 = Clock::now();
        sqlite3_stmt* st = prepare(
            h, "SELECT T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.PackCase, T0.Units, T1.Excl, "
               "T1.Incl, 0 AS CustExcl, 0 AS CustIncl, CASE WHEN T0.Units <> 0 THEN ROUND((T2.Onhand / T0.Units), 2) "
               "ELSE T2.Onhand END AS Onhand FROM STKMaster T0 JOIN STKPrice T1 ON T1.CO = T0.CO AND T1.Branch = "
               "T0.Branch AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode AND T1.PriceCode = ?3 LEFT "
               "JOIN STKBalance T2 ON T0.CO = T2.CO AND T0.Branch = T2.Branch AND T0.StockCode = T2.StockCode WHERE "
               "T0.CO = ?1 AND T0.Branch = ?2 AND T0.Description1 LIKE ?4 ORDER BY T0.Description1");
        bindText(st, 1, "01");
        bindText(st, 2, "001");
        bindText(st, 3, "P2");
        bindText(st, 4, "%" + desc + "%");
        const std::size_t rows = drain(st);
        sqlite3_finalize(st);
        filter.add(layer, since(t0));
        if (rows != r->recordCount() || rows == 0)
            return std::fprintf(stderr, "filter rows differ: %zu / %zu\n", r->recordCount(), rows), 1;
    }
    filter.print();

    // ---- Balance and ageing of the account with 50,000 transactions.
    const std::string acc = suite::kScaleAccount;
    const char* balanceSql = "SELECT COALESCE(SUM(CASE DrCr COLLATE BINARY WHEN 'D' THEN Amount WHEN 'C' THEN -Amount ELSE 0 "
                             "END), 0) FROM DEBTxan WHERE CO = ?1 AND Branch = ?2 AND Account = ?3 AND AP <= ?4";
    bench::Figure bal{"scale_balance_vs_sqlite", 2, {}, {}};
    bench::Figure age{"scale_ageing_vs_sqlite", 2, {}, {}};
    for (int run = 0; run < kRuns; ++run) {
        const int ap = 13 - run % 3;
        const std::string args = " '01', '001', '" + acc + "', " + std::to_string(ap);
        t0 = Clock::now();
        auto r = con.query("EXEC DEB_Get_CurrentBalance" + args);
        const double layer = since(t0);
        if (!r || r->recordCount() != 1)
            return std::fprintf(stderr, "balance: %s\n", con.lastError().message.c_str()), 1;
        t0 = Clock::now();
        sqlite3_stmt* st = prepare(h, balanceSql);
        bindText(st, 1, "01");
        bindText(st, 2, "001");
        bindText(st, 3, acc);
        sqlite3_bind_int(st, 4, ap);
        double total = 0;
        drain(st, &total);
        sqlite3_finalize(st);
        bal.add(layer, since(t0));
        if (std::fabs(total - r->value(0, 0).toDouble()) > 0.01)
            return std::fprintf(stderr, "balance differs: %f / %f\n", r->value(0, 0).toDouble(), total), 1;

        t0 = Clock::now();
        auto a = con.query("EXEC DEB_Statement_Positive_Balances" + args);
        const double layerAge = since(t0);
        if (!a || a->recordCount() != 1)
            return std::fprintf(stderr, "ageing: %s\n", con.lastError().message.c_str()), 1;
        t0 = Clock::now();
        st = prepare(h, balanceSql);
        bindText(st, 1, "01");
        bindText(st, 2, "001");
        bindText(st, 3, acc);
        sqlite3_bind_int(st, 4, ap);
        total = 0;
        drain(st, &total);
        sqlite3_finalize(st);
        double b[4] = {0, 0, 0, 0};
        if (total > 0) {
            // As at the earlier of today and the period's last day.
            st = prepare(h, "SELECT ToDate FROM SYSAP WHERE CO = ?1 AND AP = ?2 LIMIT 1");
            bindText(st, 1, "01");
            sqlite3_bind_int(st, 2, ap);
            const long long today = dayNumber("2026/12/17");
            long long asAtDay = today;
            if (sqlite3_step(st) == SQLITE_ROW)
                asAtDay = std::min(today, dayNumber(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
            sqlite3_finalize(st);
            st = prepare(h, "SELECT TranDate, Amount FROM DEBTxan WHERE CO = ?1 AND Branch = ?2 AND Account = ?3 AND "
                            "AP <= ?4 AND DrCr = 'D' COLLATE BINARY ORDER BY TranDate DESC, RecID DESC");
            bindText(st, 1, "01");
            bindText(st, 2, "001");
            bindText(st, 3, acc);
            sqlite3_bind_int(st, 4, ap);
            double left = total;
            while (left > 0 && sqlite3_step(st) == SQLITE_ROW) {
                const double part = std::min(left, sqlite3_column_double(st, 1));
                left -= part;
                const long long days = asAtDay - dayNumber(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                b[days <= 7 ? 0 : days <= 14 ? 1 : days <= 21 ? 2 : 3] += part;
            }
            sqlite3_finalize(st);
            b[3] += left;
        }
        age.add(layerAge, since(t0));
        if (std::fabs(b[3] - a->value(0, 3).toDouble()) > 0.01)
            return std::fprintf(stderr, "ageing differs: %f / %f\n", a->value(0, 3).toDouble(), b[3]), 1;
    }
    bal.print();
    age.print();
    sqlite3_close(h);
    return 0;
}
