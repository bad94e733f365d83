// At scale: the demo company grown by vtxdemo's size option (200,000 stock
// items, 2,000,000 debtor transactions, 50,000 of them on one account).
//   BENCH scale_stock_filter_vs_sqlite ratio=<stock browser's description filter / direct> goal<=2
//   BENCH scale_balance_vs_sqlite ratio=<DEB_Get_CurrentBalance / direct> goal<=2
//   BENCH scale_ageing_vs_sqlite ratio=<DEB_Statement_Positive_Balances / direct> goal<=2
//
// The direct side is the best query on sqlite3 over the indexes the suite
// schema has, prepared once per run with its values bound. Building the
// data takes minutes, so this runs only when VTX_BENCH_SCALE is set
// (scripts/bench --scale); VTX_BENCH_SCALE_DIR keeps the grown demo between
// runs.

#include "bench/BenchCommon.h"
#include "platform/db/Connection.h"
#include "suite/demo/DemoBuilder.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/TempDir.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

void bind(sqlite3_stmt* st, int i, const std::string& v) { sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT); }

std::size_t drain(sqlite3_stmt* st, double* sum = nullptr)
{
    std::size_t rows = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < n; ++c)
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                (void)sqlite3_column_text(st, c);
            else if (sum)
                *sum += sqlite3_column_double(st, c);
    }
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

} // namespace

int main()
{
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
    sqlite3* h = nullptr;
    if (sqlite3_open_v2((o.folder + "/" + suite::kDemoCompanyDB + ".db").c_str(), &h, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return 1;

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
        bind(st, 1, "01");
        bind(st, 2, "001");
        bind(st, 3, "P2");
        bind(st, 4, "%" + desc + "%");
        const std::size_t rows = drain(st);
        sqlite3_finalize(st);
        filter.add(layer, since(t0));
        if (rows != r->recordCount())
            return std::fprintf(stderr, "filter rows differ: %zu / %zu\n", r->recordCount(), rows), 1;
    }
    filter.print();

    // ---- Balance and ageing of the account with 50,000 transactions.
    const std::string acc = suite::kScaleAccount;
    const char* balanceSql = "SELECT COALESCE(SUM(CASE WHEN DrCr = 'D' THEN Amount ELSE -Amount END), 0) FROM DEBTxan "
                             "WHERE CO = ?1 AND Branch = ?2 AND Account = ?3 AND AP <= ?4";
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
        bind(st, 1, "01");
        bind(st, 2, "001");
        bind(st, 3, acc);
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
        bind(st, 1, "01");
        bind(st, 2, "001");
        bind(st, 3, acc);
        sqlite3_bind_int(st, 4, ap);
        total = 0;
        drain(st, &total);
        sqlite3_finalize(st);
        double b[4] = {0, 0, 0, 0};
        if (total > 0) {
            st = prepare(h, "SELECT ToDate FROM SYSAP WHERE CO = ?1 AND AP = ?2 LIMIT 1");
            bind(st, 1, "01");
            sqlite3_bind_int(st, 2, ap);
            std::string asAt = "2026/12/17";
            if (sqlite3_step(st) == SQLITE_ROW)
                asAt = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
            const long long asAtDay = dayNumber(asAt.c_str());
            st = prepare(h, "SELECT TranDate, Amount FROM DEBTxan WHERE CO = ?1 AND Branch = ?2 AND Account = ?3 AND "
                            "AP <= ?4 AND DrCr = 'D' ORDER BY TranDate DESC, RecID DESC");
            bind(st, 1, "01");
            bind(st, 2, "001");
            bind(st, 3, acc);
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
