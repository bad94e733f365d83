// The schema upgrade of the local database on the embedded engine.
//   BENCH upgrade_first_vs_native ratio=<first upgrade / same DDL replayed> goal<=2
//   BENCH upgrade_second_vs_first ratio=<second upgrade / first upgrade> goal<=0.1
//
// "Native" is the very DDL the first upgrade ran (every CREATE TABLE, key,
// ADD/ALTER/DROP COLUMN and CREATE INDEX, collected as it ran) replayed on a
// fresh database through db::Connection::execBatch, one statement per batch as
// the upgrade runs them. The engine's DDL cannot be run on sqlite3 as it
// stands (length triggers, the key register and table rebuilds are carried out
// by the layer), so replaying through the layer is the cost of building the
// same schema with nothing else: the ratio is what the upgrade adds to it
// (existence queries, catalogue, batch and session plumbing).

#include "platform/db/Connection.h"
#include "schema/SysFuncTill.h"
#include "session/DataCMN.h"
#include "session/DataTIL.h"
#include "session/SysModal.h"
#include "session/SysSession.h"
#include "tests/support/TempDir.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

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

    std::vector<std::string> ddl;
    bool collecting = false;
    dbg_SetStatementObserver([&](const QString& sql, bool) {
        if (collecting)
            ddl.push_back(sql.toStdString());
    });

    const int rounds = 3;
    std::vector<double> first, second, native;
    for (int r = 0; r < rounds; ++r) {
        TtData local;
        tData = &local;
        if (!local.VeltrixTILL.open(testsupport::embeddedConnString(dir.str(), "Local" + std::to_string(r))))
            return std::fprintf(stderr, "open local: %s\n", local.VeltrixTILL.lastError().message.c_str()), 1;

        ddl.clear();
        collecting = true;
        auto t0 = Clock::now();
        dbg_UpgradeDatabase();
        first.push_back(since(t0));
        collecting = false;

        t0 = Clock::now();
        dbg_UpgradeDatabase();
        second.push_back(since(t0));
        tData = nullptr;

        db::Connection fresh;
        if (!fresh.open(testsupport::embeddedConnString(dir.str(), "Native" + std::to_string(r))))
            return std::fprintf(stderr, "open native: %s\n", fresh.lastError().message.c_str()), 1;
        t0 = Clock::now();
        for (const auto& sql : ddl)
            if (!fresh.execBatch(sql + " ;"))
                return std::fprintf(stderr, "native: %s\n%s\n", fresh.lastError().message.c_str(), sql.c_str()), 1;
        native.push_back(since(t0));
    }
    dbg_SetStatementObserver({});
    cData = nullptr;

    auto best = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("# %zu DDL statements in the first upgrade, %d dialogs\n", ddl.size(), dialogs);
    std::printf("# first %.3f s, second %.3f s, native %.3f s (best of %d)\n", best(first), best(second), best(native),
                rounds);
    std::printf("BENCH upgrade_first_vs_native ratio=%.3f goal<=2\n", best(first) / best(native));
    std::printf("BENCH upgrade_second_vs_first ratio=%.3f goal<=0.1\n", best(second) / best(first));
    return dialogs == 0 ? 0 : 1;
}
