// The first schema upgrade of a workstation's local database, against plain
// SQLite building the same final schema.
//   BENCH upgrade_first_vs_sqlite ratio=<first upgrade / same schema in one transaction> goal<=3
//   BENCH upgrade_second_vs_first ratio=<second upgrade / first upgrade> goal<=0.1
//   BENCH upgrade_second_reopened_vs_first ratio=<the same on a newly opened connection / first upgrade> goal<=0.1
//
// The baseline is the final schema the first upgrade left behind (every
// table, index, trigger and view of the database file, and the rows of the
// engine's registers of keys and defaults) created on a fresh file through
// sqlite3 alone, in one transaction. Every run upgrades a fresh database; both sides are
// measured in every run. The second upgrade runs on the connection of the
// first and once more on a newly opened one, as the next sign-in meets it:
// that one makes its catalogue snapshot afresh.

#include "bench/BenchCommon.h"
#include "platform/db/Connection.h"
#include "schema/SysFuncTill.h"
#include "session/data/DataCMN.h"
#include "session/data/DataTIL.h"
#include "session/SysModal.h"
#include "session/SysSession.h"
#include "tests/support/TempDir.h"

#include <QApplication>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The engine's registers beside the schema: their rows are part of what the
// upgrade leaves behind.
const char* const kRegisters[] = {"_tsql_keys", "_tsql_defaults"};
using Rows = std::vector<std::vector<std::string>>;

// What sqlite3 needs to build the database's final schema: its objects in
// the order they were made, and the registers' rows.
bool readSchema(const std::string& file, std::vector<std::string>& ddl, std::vector<Rows>& registers)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name <> 'sqlite_sequence' "
                       "AND name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\' ORDER BY rowid",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        ddl.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    registers.clear();
    for (const char* reg : kRegisters) {
        Rows& rows = registers.emplace_back();
        st = nullptr;
        if (sqlite3_prepare_v2(h, (std::string("SELECT * FROM ") + reg).c_str(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    const unsigned char* t = sqlite3_column_text(st, c);
                    row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
                }
                rows.push_back(std::move(row));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return !ddl.empty();
}

bool buildNative(const std::string& file, const std::vector<std::string>& ddl, const std::vector<Rows>& registers)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const auto& s : ddl) {
        char* msg = nullptr;
        if (ok && sqlite3_exec(h, s.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
            std::fprintf(stderr, "native: %s\n%s\n", msg ? msg : "", s.c_str());
            ok = false;
        }
        sqlite3_free(msg);
    }
    for (std::size_t r = 0; ok && r < registers.size(); ++r) {
        const Rows& rows = registers[r];
        if (rows.empty())
            continue;
        std::string ins = std::string("INSERT INTO ") + kRegisters[r] + " VALUES (?";
        for (std::size_t c = 1; c < rows[0].size(); ++c)
            ins += ", ?";
        sqlite3_stmt* st = nullptr;
        ok = sqlite3_prepare_v2(h, (ins + ")").c_str(), -1, &st, nullptr) == SQLITE_OK;
        for (const auto& row : rows) {
            if (!ok)
                break;
            sqlite3_reset(st);
            for (std::size_t c = 0; c < row.size(); ++c)
                sqlite3_bind_text(st, static_cast<int>(c + 1), row[c].c_str(), -1, SQLITE_STATIC);
            ok = sqlite3_step(st) == SQLITE_DONE;
        }
        sqlite3_finalize(st);
    }
    ok = ok && sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(h);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int dialogs = 0;
    sg_SetModalRunner([&](TModalForm& f) {
        ++dialogs;
        std::fprintf(stderr, "dialog %s\n", f.formCode().toStdString().c_str());
        f.answer(QStringLiteral("OK"));
        return f.result();
    });

    testsupport::TempDir dir;
    Session.Env.AppDir = QString::fromStdString(dir.str()) + QLatin1Char('/');
    Session.Env.LogsDir = Session.Env.AppDir + QStringLiteral("LOGS/");
    TcData common;
    cData = &common;
    if (!common.VeltrixCommon.open(testsupport::embeddedConnString(dir.str(), "VeltrixCommon")))
        return std::fprintf(stderr, "open common: %s\n", common.VeltrixCommon.lastError().message.c_str()), 1;

    const int runs = 5;
    bench::Figure first{"upgrade_first_vs_sqlite", 3, {}, {}};
    bench::Figure second{"upgrade_second_vs_first", 0.1, {}, {}};
    bench::Figure reopened{"upgrade_second_reopened_vs_first", 0.1, {}, {}};
    std::size_t objects = 0;
    for (int r = 0; r < runs; ++r) {
        const std::string name = "Local" + std::to_string(r);
        double firstTime = 0;
        {
            TtData local;
            tData = &local;
            if (!local.VeltrixTILL.open(testsupport::embeddedConnString(dir.str(), name)))
                return std::fprintf(stderr, "open local: %s\n", local.VeltrixTILL.lastError().message.c_str()), 1;
            auto t0 = bench::Clock::now();
            dbg_UpgradeDatabase();
            firstTime = bench::since(t0);
            t0 = bench::Clock::now();
            dbg_UpgradeDatabase();
            second.add(bench::since(t0), firstTime);
            local.VeltrixTILL.close();
            if (!local.VeltrixTILL.open(testsupport::embeddedConnString(dir.str(), name)))
                return std::fprintf(stderr, "open local again: %s\n", local.VeltrixTILL.lastError().message.c_str()), 1;
            t0 = bench::Clock::now();
            dbg_UpgradeDatabase();
            reopened.add(bench::since(t0), firstTime);
            tData = nullptr;
        }
        std::vector<std::string> ddl;
        std::vector<Rows> registers;
        if (!readSchema((dir.path() / (name + ".db")).string(), ddl, registers))
            return std::fprintf(stderr, "no schema in %s\n", name.c_str()), 1;
        objects = ddl.size();
        const std::string nativeFile = (dir.path() / ("Native" + std::to_string(r) + ".db")).string();
        auto t0 = bench::Clock::now();
        if (!buildNative(nativeFile, ddl, registers))
            return 1;
        first.add(firstTime, bench::since(t0));
    }
    cData = nullptr;
    std::printf("# %zu schema objects in the upgraded database, %d dialogs\n", objects, dialogs);
    first.print();
    second.print();
    reopened.print();
    return dialogs == 0 ? 0 : 1;
}
