// Every SQL text form the program sends runs on the embedded engine against
// the suite's schema. The corpus lives in tests/corpus/*.sql:
//   -- @name <Unit>.<routine>[.n]
//   -- @db common|company|local|remote
//   -- @run query|batch
//   <SQL text>
// Entries of one file run in order on one set of connections, so a temp
// table created by one entry is there for the next.

#include "platform/db/Connection.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/Corpus.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using testsupport::readFile;

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, RunsOnTheSuiteSchema)
{
    suite::registerProcedures();
    testsupport::TempDir dir;
    const fs::path suiteDir = fs::path(VTX_SUITE_DIR) / "schema";
    std::map<std::string, std::unique_ptr<db::Connection>> cons;
    for (const char* dbName : {"common", "company", "local", "remote"}) {
        auto c = std::make_unique<db::Connection>();
        ASSERT_TRUE(c->open(testsupport::embeddedConnString(dir.str(), dbName))) << c->lastError().message;
        // The remote (cloud) database holds the report definitions of vcSysReports.
        std::string n = dbName;
        std::string schema = n == "common" || n == "remote" ? "common.sql" : n == "local" ? "" : "company.sql";
        if (!schema.empty()) {
            ASSERT_TRUE(c->execBatch(readFile(suiteDir / schema))) << schema << ": " << c->lastError().message;
        }
        cons[dbName] = std::move(c);
    }
    auto entries = testsupport::parseCorpus(fs::path(VTX_TESTS_DIR) / "corpus" / GetParam());
    ASSERT_FALSE(entries.empty());
    for (const auto& e : entries) {
        auto it = cons.find(e.db);
        ASSERT_NE(it, cons.end()) << e.name << ": unknown database " << e.db;
        db::Connection& c = *it->second;
        bool ok = e.run == "batch" ? c.execBatch(e.sql) : c.query(e.sql).has_value();
        EXPECT_TRUE(ok) << GetParam() << ":" << e.line << " " << e.name << "\n"
                        << e.sql << "\n-> " << c.lastError().nativeCode << " " << c.lastError().message;
    }
}

std::vector<std::string> corpusFiles()
{
    std::vector<std::string> names;
    for (const auto& f : testsupport::corpusFiles(fs::path(VTX_TESTS_DIR) / "corpus"))
        names.push_back(f.filename().string());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(corpusFiles()),
                         [](const auto& info) {
                             std::string n = info.param.substr(0, info.param.size() - 4);
                             for (auto& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

} // namespace
