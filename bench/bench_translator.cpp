// Reads through the layer against the strongest direct use of SQLite, and the
// translator's cost against SQLite's own prepare, per statement kind.
//   BENCH layer_read_vs_bound ratio=<layer / bound prepared sqlite3> goal<=1.5
//   BENCH translate_vs_prepare_<kind> ratio=<translate / sqlite3_prepare> goal<=0.25
//   BENCH translate_vs_prepare_1mb_<form> ratio=<translate / sqlite3_prepare> goal<=0.25
//   BENCH translate_32k_list_vs_8x_4k_<form> ratio=<one list of 32,000 / eight of 4,000> goal<=1.5
//
// The reads run on a company database filled with 20,000 stock items (P1 and
// P2 prices). As the program does, every value is written into the text, so
// each text the layer sees is new (every run reads other items). The
// baseline runs the same reads as prepared sqlite3 statements (prepared once
// per run) with the values bound, reading every column of every row. Both
// sides are measured in every run, in turns of kChunk items, so that a burst
// of load on the machine falls on both; the figure is the median of the
// per-run ratios.

#include "bench/BenchCommon.h"
#include "platform/db/Connection.h"
#include "platform/db/EmbeddedFunctions.h"
#include "platform/db/TsqlLexer.h"
#include "platform/db/TsqlTranslator.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/Corpus.h"
#include "tests/support/TempDir.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using bench::Clock;
using bench::since;

namespace {

constexpr int kItems = 20000;
constexpr int kRuns = 7;
constexpr int kPerRun = 2000; // items read per run: every run reads other ones
constexpr int kChunk = 100;   // items read by one side before the other's turn

std::size_t sink = 0;

// Reads every column of every row, as the layer's result does.
std::size_t drain(sqlite3_stmt* st)
{
    std::size_t rows = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sink += static_cast<std::size_t>(sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: sink += static_cast<std::size_t>(sqlite3_column_double(st, c)); break;
            case SQLITE_NULL: break;
            default: sink += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))).size();
            }
        }
    }
    return rows;
}

void bindText(sqlite3_stmt* st, int i, const std::string& v) { sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT); }

enum class Kind { Read, Write, Ddl, Other };

Kind kindOf(const std::vector<db::tsql::Step>& steps)
{
    Kind k = Kind::Other;
    for (const auto& s : steps) {
        switch (s.kind) {
        case db::tsql::Step::Kind::Sql:
            if (s.sql.rfind("SELECT", 0) == 0)
                k = k == Kind::Other ? Kind::Read : k;
            else if (s.sql.rfind("INSERT", 0) == 0 || s.sql.rfind("UPDATE", 0) == 0 || s.sql.rfind("DELETE", 0) == 0)
                k = k == Kind::Ddl ? k : Kind::Write;
            break;
        case db::tsql::Step::Kind::CreateTable:
        case db::tsql::Step::Kind::AddColumns:
        case db::tsql::Step::Kind::CreateIndex:
        case db::tsql::Step::Kind::DropTable: k = Kind::Ddl; break;
        default: break;
        }
    }
    return k;
}

// The native statements of a plan, DDL written as SQLite takes it (under
// names that do not exist yet, so that it prepares).
void nativeOf(const std::vector<db::tsql::Step>& steps, std::vector<std::string>& out)
{
    using K = db::tsql::Step::Kind;
    for (const auto& s : steps) {
        switch (s.kind) {
        case K::Sql:
        case K::If: out.push_back(s.sql); break;
        case K::CreateTable: {
            std::string t = "CREATE TABLE " + db::tsql::quoteIdent("bench_" + s.table) + " (";
            for (std::size_t i = 0; i < s.columns.size(); ++i)
                t += (i ? ", " : "") + db::tsql::sqliteColumnDef(s.columns[i]);
            out.push_back(t + ")");
            break;
        }
        case K::AddColumns:
            for (const auto& c : s.columns) {
                auto copy = c;
                copy.name = "bench_" + c.name;
                out.push_back("ALTER TABLE " + db::tsql::quoteIdent(s.table) + " ADD COLUMN " +
                              db::tsql::sqliteColumnDef(copy));
            }
            break;
        case K::CreateIndex: {
            std::string t = std::string("CREATE ") + (s.unique ? "UNIQUE " : "") + "INDEX " +
                            db::tsql::quoteIdent("bench_" + s.name) + " ON " + db::tsql::quoteIdent(s.table) + " (";
            for (std::size_t i = 0; i < s.names.size(); ++i)
                t += (i ? ", " : "") + s.names[i];
            out.push_back(t + ")");
            break;
        }
        case K::DropTable: out.push_back("DROP TABLE IF EXISTS " + db::tsql::quoteIdent(s.table)); break;
        default: break;
        }
        nativeOf(s.thenSteps, out);
        nativeOf(s.elseSteps, out);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // "reads": the read figure alone (for a profile of it).
    const bool readsOnly = argc > 1 && std::string(argv[1]) == "reads";
    suite::registerProcedures();
    testsupport::TempDir dir;
    const fs::path schemaDir = fs::path(VTX_SUITE_DIR) / "schema";
    std::map<std::string, std::unique_ptr<db::Connection>> cons;
    std::map<std::string, sqlite3*> raw;
    const std::string noClock;
    for (const char* name : {"common", "company", "local", "remote"}) {
        auto c = std::make_unique<db::Connection>();
        if (!c->open(testsupport::embeddedConnString(dir.str(), name)))
            return std::fprintf(stderr, "open %s: %s\n", name, c->lastError().message.c_str()), 1;
        std::string n = name;
        std::string schema = n == "common" || n == "remote" ? "common.sql" : n == "local" ? "" : "company.sql";
        if (!schema.empty() && !c->execBatch(testsupport::readFile(schemaDir / schema)))
            return std::fprintf(stderr, "schema %s: %s\n", schema.c_str(), c->lastError().message.c_str()), 1;
        cons[n] = std::move(c);
        sqlite3* h = nullptr;
        sqlite3_open_v2((dir.path() / (n + ".db")).c_str(), &h, SQLITE_OPEN_READWRITE, nullptr);
        db::embedded::registerFunctions(h, &noClock);
        raw[n] = h;
    }
    db::Connection& company = *cons["company"];
    if (!bench::fillStock(company, 0, kItems))
        return 1;
    sqlite3* h = raw["company"];
    bool allMet = true;

    // ---- Reads with the values in the text, against bound statements.
    const char* priceSql = "SELECT Excl, Incl FROM STKPrice WHERE CO = ?1 AND Branch = ?2 AND StockCode = ?3 AND "
                           "LinkCode = ?4 AND PriceCode = ?5";
    const char* itemSql = "SELECT StockCode, LinkCode, Description1, PackSize, Units, PackCase FROM STKMaster WHERE "
                          "CO = ?1 AND Branch = ?2 AND StockCode = ?3 AND LinkCode = ?4";
    const char* pageSql = "SELECT StockCode, Description1 FROM STKMaster WHERE CO = ?1 AND Branch = ?2 AND "
                          "StockCode >= ?3 ORDER BY StockCode LIMIT ?4";
    bench::Figure reads{"layer_read_vs_bound", 1.5, {}, {}};
    // Run -1 warms both connections up (the first reads of the bound
    // statements' connection load its schema and the upper index pages) and
    // is not counted.
    for (int run = -1; run < kRuns; ++run) {
        const int from = (std::max(run, 0) * kPerRun) % kItems;
        std::size_t layerRows = 0, directRows = 0;
        double layer = 0, direct = 0;
        auto t0 = Clock::now();
        sqlite3_stmt *p = nullptr, *m = nullptr, *g = nullptr;
        sqlite3_prepare_v2(h, priceSql, -1, &p, nullptr);
        sqlite3_prepare_v2(h, itemSql, -1, &m, nullptr);
        sqlite3_prepare_v2(h, pageSql, -1, &g, nullptr);
        direct += since(t0);
        for (int chunk = from; chunk < from + kPerRun; chunk += kChunk) {
            t0 = Clock::now();
            for (int i = chunk; i < chunk + kChunk; ++i) {
                const std::string s = "'" + bench::stockCode(i) + "'";
                auto a = company.query("SELECT Excl, Incl FROM STKPrice WHERE CO = '01' AND Branch = '001' AND StockCode = " +
                                       s + " AND LinkCode = " + s + " AND PriceCode = 'P2'");
                auto b = company.query("SELECT StockCode, LinkCode, Description1, PackSize, Units, PackCase FROM STKMaster "
                                       "WHERE CO = '01' AND Branch = '001' AND StockCode = " +
                                       s + " AND LinkCode = " + s);
                auto c = company.query("SELECT TOP(" + std::to_string(5 + i % 10) +
                                       ") StockCode, Description1 FROM STKMaster WHERE CO = '01' AND Branch = '001' AND "
                                       "StockCode >= " +
                                       s + " ORDER BY StockCode");
                if (!a || !b || !c)
                    return std::fprintf(stderr, "layer read: %s\n", company.lastError().message.c_str()), 1;
                layerRows += a->recordCount() + b->recordCount() + c->recordCount();
            }
            layer += since(t0);

            t0 = Clock::now();
            for (int i = chunk; i < chunk + kChunk; ++i) {
                const std::string s = bench::stockCode(i);
                for (sqlite3_stmt* st : {p, m, g}) {
                    sqlite3_reset(st);
                    bindText(st, 1, "01");
                    bindText(st, 2, "001");
                    bindText(st, 3, s);
                }
                bindText(p, 4, s);
                bindText(p, 5, "P2");
                bindText(m, 4, s);
                sqlite3_bind_int(g, 4, 5 + i % 10);
                directRows += drain(p) + drain(m) + drain(g);
            }
            direct += since(t0);
        }
        t0 = Clock::now();
        sqlite3_finalize(p);
        sqlite3_finalize(m);
        sqlite3_finalize(g);
        if (run >= 0)
            reads.add(layer, direct + since(t0));
        if (layerRows != directRows)
            return std::fprintf(stderr, "rows differ: layer %zu, direct %zu\n", layerRows, directRows), 1;
    }
    allMet &= reads.print();
    if (readsOnly) {
        for (auto& [n, hh] : raw)
            sqlite3_close(hh);
        return sink == 0 ? 1 : 0;
    }

    // ---- Translation against sqlite3_prepare, per statement kind.
    struct Text {
        sqlite3* db;
        std::string tsql;
        std::vector<std::string> native;
    };
    std::map<Kind, std::vector<Text>> byKind;
    std::vector<testsupport::CorpusEntry> entries;
    for (const auto& f : testsupport::corpusFiles(fs::path(VTX_TESTS_DIR) / "corpus"))
        for (auto& e : testsupport::parseCorpus(f))
            entries.push_back(std::move(e));
    for (const auto& e : entries) {
        auto plan = db::tsql::translate(e.sql);
        Kind k = kindOf(plan.steps);
        if (plan.error.isSet() || k == Kind::Other)
            continue;
        std::vector<std::string> native, ok;
        nativeOf(plan.steps, native);
        for (auto& s : native) { // only what SQLite prepares as it stands is compared
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(raw[e.db], s.c_str(), -1, &st, nullptr) == SQLITE_OK && st)
                ok.push_back(s);
            sqlite3_finalize(st);
        }
        if (!ok.empty() && ok.size() == native.size())
            byKind[k].push_back({raw[e.db], e.sql, std::move(ok)});
    }
    const int rounds = 100;
    for (auto [k, label] : {std::pair{Kind::Read, "reads"}, std::pair{Kind::Write, "writes"}, std::pair{Kind::Ddl, "ddl"}}) {
        const auto& texts = byKind[k];
        if (texts.empty())
            continue;
        bench::Figure f{"translate_vs_prepare_" + std::string(label), 0.25, {}, {}};
        for (int run = 0; run < kRuns; ++run) {
            auto t0 = Clock::now();
            for (int r = 0; r < rounds; ++r)
                for (const auto& t : texts)
                    sink += db::tsql::translate(t.tsql).steps.size();
            const double tr = since(t0);
            t0 = Clock::now();
            for (int r = 0; r < rounds; ++r)
                for (const auto& t : texts)
                    for (const auto& s : t.native) {
                        sqlite3_stmt* st = nullptr;
                        sqlite3_prepare_v2(t.db, s.c_str(), static_cast<int>(s.size()), &st, nullptr);
                        sqlite3_finalize(st);
                    }
            f.add(tr, since(t0));
        }
        std::printf("# %s: %zu corpus texts\n", label, texts.size());
        allMet &= f.print();
    }

    // ---- One text of 1 MB: an IN list under a function, as a filter over
    // many picked codes sends it. The layer's work (its shape and its plan)
    // against preparing the SQLite text the plan holds.
    for (auto [form, fn] : {std::pair{"upper_in", "UPPER(StockCode)"}, std::pair{"len_in", "LEN(Description1)"}}) {
        std::string list;
        for (int i = 0; list.size() < (1 << 20); ++i)
            list += (i ? ", " : "") + (std::string(form) == "len_in" ? std::to_string(i) : "'" + bench::stockCode(i) + "'");
        const std::string tsql = "SELECT StockCode FROM STKMaster WHERE " + std::string(fn) + " IN (" + list + ")";
        auto plan = db::tsql::translate(tsql);
        if (plan.error.isSet() || plan.steps.size() != 1)
            return std::fprintf(stderr, "1 MB list: %s\n", plan.error.message.c_str()), 1;
        const std::string native = plan.steps[0].sql;
        // The translation as measured for the other kinds, and the layer's
        // whole road to a plan (the text's shape, then the plan of the shape).
        bench::Figure f{"translate_vs_prepare_1mb_" + std::string(form), 0.25, {}, {}};
        bench::Figure g{"shape_and_plan_vs_prepare_1mb_" + std::string(form), 0.25, {}, {}};
        for (int run = 0; run < kRuns; ++run) {
            auto t0 = Clock::now();
            sink += db::tsql::translate(tsql).steps.size();
            const double tr = since(t0);
            t0 = Clock::now();
            db::tsql::Shape shape;
            db::tsql::shapeOf(tsql, shape);
            sink += db::tsql::translate(shape).steps.size();
            const double sp = since(t0);
            t0 = Clock::now();
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h, native.c_str(), static_cast<int>(native.size()), &st, nullptr) != SQLITE_OK)
                return std::fprintf(stderr, "1 MB list prepare: %s\n", sqlite3_errmsg(h)), 1;
            sqlite3_finalize(st);
            const double pr = since(t0);
            f.add(tr, pr);
            g.add(sp, pr);
        }
        std::printf("# 1mb_%s: %zu bytes\n", form, tsql.size());
        allMet &= f.print();
        allMet &= g.print();
    }

    // ---- A list of 32,000 items against 8 lists of 4,000: the same items,
    // the same work when translating is linear in the list (the tests count
    // its steps; this is its time).
    for (auto [form, item] : {std::pair{"upper_in", 0}, std::pair{"len_in", 1}, std::pair{"select_list", 2}}) {
        auto text = [item = item](int n) {
            std::string list;
            for (int i = 0; i < n; ++i)
                list += (i ? ", " : "") + (item == 1 ? std::to_string(i) : "'" + bench::stockCode(i) + "'");
            return item == 0   ? "SELECT StockCode FROM STKMaster WHERE UPPER(StockCode) IN (" + list + ")"
                   : item == 1 ? "SELECT StockCode FROM STKMaster WHERE LEN(Description1) IN (" + list + ") ORDER BY 1"
                               : "SELECT " + list + " FROM STKMaster ORDER BY 1, 2";
        };
        const std::string large = text(32000), small = text(4000);
        auto shapeAndPlan = [](const std::string& tsql) {
            db::tsql::Shape shape;
            db::tsql::shapeOf(tsql, shape);
            return db::tsql::translate(shape).steps.size();
        };
        bench::Figure f{"translate_32k_list_vs_8x_4k_" + std::string(form), 1.5, {}, {}};
        sink += shapeAndPlan(large); // the memory the large one needs is the process's from now on
        for (int run = 0; run < kRuns; ++run) {
            auto t0 = Clock::now();
            sink += shapeAndPlan(large);
            const double tl = since(t0);
            t0 = Clock::now();
            for (int k = 0; k < 8; ++k)
                sink += shapeAndPlan(small);
            f.add(tl, since(t0));
        }
        allMet &= f.print();
    }

    for (auto& [n, hh] : raw)
        sqlite3_close(hh);
    (void)allMet;
    return sink == 0 ? 1 : 0;
}
