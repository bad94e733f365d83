// Translation cost against SQLite's own prepare, and a read through the
// layer against the same read straight on sqlite3, over the SQL corpus.
//   BENCH translate_vs_prepare ratio=<translate time / prepare time> goal<=0.5
//   BENCH layer_query_vs_sqlite ratio=<layer time / direct time> goal<=1.5

#include "platform/db/Connection.h"
#include "platform/db/EmbeddedFunctions.h"
#include "platform/db/TsqlTranslator.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/Corpus.h"
#include "tests/support/TempDir.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// The native statements of a plan that SQLite prepares as they stand.
void sqlOf(const std::vector<db::tsql::Step>& steps, std::vector<std::string>& out)
{
    for (const auto& s : steps) {
        if (s.kind == db::tsql::Step::Kind::Sql || s.kind == db::tsql::Step::Kind::If)
            out.push_back(s.sql);
        sqlOf(s.thenSteps, out);
        sqlOf(s.elseSteps, out);
    }
}

} // namespace

int main()
{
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

    std::vector<testsupport::CorpusEntry> entries;
    for (const auto& f : testsupport::corpusFiles(fs::path(VTX_TESTS_DIR) / "corpus"))
        for (auto& e : testsupport::parseCorpus(f))
            entries.push_back(std::move(e));

    const int rounds = 300;
    std::size_t sink = 0;

    // Translation of every statement of the corpus.
    std::size_t statements = 0;
    for (const auto& e : entries)
        statements += db::tsql::translate(e.sql).steps.size();
    auto t0 = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const auto& e : entries)
            sink += db::tsql::translate(e.sql).steps.size();
    double translatePerStmt = since(t0) / (rounds * static_cast<double>(statements));

    // sqlite3_prepare of the translated text, for the statements that prepare
    // as they stand (DDL steps and temp-table reads are carried out in parts).
    std::vector<std::pair<sqlite3*, std::string>> preparable;
    for (const auto& e : entries) {
        std::vector<std::string> sqls;
        sqlOf(db::tsql::translate(e.sql).steps, sqls);
        for (auto& s : sqls) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(raw[e.db], s.c_str(), -1, &st, nullptr) == SQLITE_OK && st)
                preparable.emplace_back(raw[e.db], s);
            sqlite3_finalize(st);
        }
    }
    t0 = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (auto& [h, sql] : preparable) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
            sqlite3_finalize(st);
        }
    double preparePerStmt = since(t0) / (rounds * static_cast<double>(std::max<std::size_t>(1, preparable.size())));

    // Plain reads: through the layer against prepare, step and finalize.
    std::vector<std::pair<std::string, std::string>> reads; // database, T-SQL
    for (const auto& e : entries) {
        if (e.run != "query")
            continue;
        auto plan = db::tsql::translate(e.sql);
        if (plan.steps.size() == 1 && plan.steps[0].kind == db::tsql::Step::Kind::Sql &&
            plan.steps[0].sql.rfind("SELECT", 0) == 0 && plan.steps[0].sql.find('#') == std::string::npos &&
            cons[e.db]->query(e.sql))
            reads.emplace_back(e.db, e.sql);
    }
    std::vector<std::pair<sqlite3*, std::string>> direct;
    for (auto& [d, q] : reads)
        direct.emplace_back(raw[d], db::tsql::translate(q).steps[0].sql);
    t0 = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (auto& [d, q] : reads)
            sink += cons[d]->query(q)->recordCount();
    double layer = since(t0);
    t0 = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (auto& [h, sql] : direct) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    sink += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            sqlite3_finalize(st);
        }
    double native = since(t0);

    std::printf("# %zu corpus texts, %zu statements, %zu prepared natively, %zu plain reads\n", entries.size(), statements,
                preparable.size(), reads.size());
    std::printf("# translate %.2f us/statement, prepare %.2f us/statement\n", translatePerStmt * 1e6, preparePerStmt * 1e6);
    std::printf("BENCH translate_vs_prepare ratio=%.3f goal<=0.5\n", translatePerStmt / preparePerStmt);
    std::printf("BENCH layer_query_vs_sqlite ratio=%.3f goal<=1.5\n", layer / native);
    for (auto& [n, h] : raw)
        sqlite3_close(h);
    return sink == 0 ? 1 : 0;
}
