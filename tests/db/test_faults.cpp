// The embedded engine under faults: a disk that fills up, a file that is
// not a database, a procedure that fails at its end. Whatever fails, the
// connection never stays inside a transaction.

#include "platform/db/Connection.h"
#include "platform/db/EmbeddedProcedures.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using db::Connection;
using testsupport::embeddedConnString;
using testsupport::TempDir;

namespace {

std::string connString(const TempDir& dir, int timeoutSeconds = 1)
{
    return "Initial Catalog=Company;Data Source=embedded:" + dir.str() +
           ";Connect Timeout=" + std::to_string(timeoutSeconds) + ";Create If Missing=True;";
}

std::uintmax_t sizeOr0(const std::filesystem::path& p)
{
    std::error_code ec;
    auto s = std::filesystem::file_size(p, ec);
    return ec ? 0 : s;
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(con.open(connString(dir))) << con.lastError().message;
        ASSERT_TRUE(con.execBatch("CREATE TABLE SYSNumbers (Kind nvarchar(10) NOT NULL, NextNo int NOT NULL); "
                                  "INSERT INTO SYSNumbers VALUES ('ORD', 1); "
                                  "CREATE TABLE Lines (Id int IDENTITY(1,1) NOT NULL, Txt nvarchar(max) NULL)"))
            << con.lastError().message;
    }

    // A batch that takes a number and writes about a megabyte: its pages
    // reach the file only when it commits.
    std::string bigOrder() const
    {
        std::string sql = "UPDATE SYSNumbers SET NextNo = NextNo + 1 WHERE Kind = 'ORD';\n";
        std::string text(1000, 'x');
        for (int i = 0; i < 1000; ++i)
            sql += "INSERT INTO Lines (Txt) VALUES ('" + text + "');\n";
        return sql;
    }

    // Another program on the same file can write at once: no lock is left.
    void expectOtherWriterNotBlocked()
    {
        Connection other;
        ASSERT_TRUE(other.open(connString(dir))) << other.lastError().message;
        EXPECT_TRUE(other.execBatch("UPDATE SYSNumbers SET NextNo = NextNo WHERE Kind = 'ORD'"))
            << other.lastError().message;
    }

    std::string nextNo()
    {
        auto r = con.query("SELECT NextNo FROM SYSNumbers WHERE Kind = 'ORD'");
        return r ? r->value(0, "NextNo").toString() : "ERROR " + con.lastError().message;
    }

    TempDir dir;
    Connection con;
};

TEST_F(Faults, FullDiskAtCommitRollsBackAndTheConnectionSavesAgain)
{
    const auto file = dir.path() / "Company.db";
    {
        testsupport::FileSizeCap cap(std::max(sizeOr0(file), sizeOr0(dir.path() / "Company.db-wal")) + 64 * 1024);
        EXPECT_FALSE(con.execBatch(bigOrder()));
        EXPECT_TRUE(con.lastError().isSet());
        EXPECT_FALSE(con.execParams(bigOrder(), {}));
        EXPECT_TRUE(con.lastError().isSet());
        // A multi-step query that writes fails the same way.
        EXPECT_FALSE(con.query("IF 1 = 1 BEGIN " + bigOrder() + " SELECT 1 AS A END").has_value());
        EXPECT_TRUE(con.lastError().isSet());
    }
    expectOtherWriterNotBlocked();
    EXPECT_EQ(nextNo(), "1"); // the number handed out went back with the batch
    ASSERT_TRUE(con.isConnected());
    EXPECT_TRUE(con.execBatch("UPDATE SYSNumbers SET NextNo = NextNo + 1 WHERE Kind = 'ORD'")) << con.lastError().message;
    EXPECT_EQ(nextNo(), "2");
}

TEST_F(Faults, FileOverwrittenWithOtherBytesFailsWithoutAStuckTransaction)
{
    con.close();
    const auto file = dir.path() / "Company.db";
    ASSERT_TRUE(con.open(connString(dir))) << con.lastError().message;
    {
        std::filesystem::remove(dir.path() / "Company.db-wal");
        std::filesystem::remove(dir.path() / "Company.db-shm");
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        std::string junk(static_cast<std::size_t>(sizeOr0(file)), 'J');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        bool ok = con.execBatch("UPDATE SYSNumbers SET NextNo = NextNo + 1 WHERE Kind = 'ORD'");
        EXPECT_FALSE(ok);
        EXPECT_TRUE(con.lastError().isSet());
        EXPECT_EQ(con.lastError().message.find("within a transaction"), std::string::npos) << con.lastError().message;
        EXPECT_FALSE(con.query("SELECT NextNo FROM SYSNumbers").has_value());
        EXPECT_EQ(con.lastError().message.find("within a transaction"), std::string::npos) << con.lastError().message;
    }
}

TEST_F(Faults, ProcedureFailingAfterItsWritesLeavesNothingOpen)
{
    db::embedded::registerProcedure("vtx_TakeNumberThenFail", [](db::embedded::ProcContext& ctx,
                                                                   const std::vector<db::Value>&, db::Result&,
                                                                   db::Error& err) {
        if (!ctx.exec("UPDATE SYSNumbers SET NextNo = NextNo + 1", {}, err))
            return false;
        err = {"Error Writing SYSNUMBERS", 50000, "HY000"};
        return false;
    });
    EXPECT_FALSE(con.query("EXEC vtx_TakeNumberThenFail").has_value());
    EXPECT_FALSE(con.execBatch("EXEC vtx_TakeNumberThenFail"));
    EXPECT_EQ(nextNo(), "1");
    expectOtherWriterNotBlocked();
}

} // namespace

namespace {

// One order as the program saves it: read, then write, in one batch. The
// number comes from the counter row; header and lines go in together.
const char* const kSaveOrder =
    "IF EXISTS (SELECT 1 FROM SYSNumbers WHERE Kind = 'ORD') "
    "UPDATE SYSNumbers SET NextNo = NextNo + 1 WHERE Kind = 'ORD' "
    "ELSE INSERT INTO SYSNumbers VALUES ('ORD', 1);\n"
    "INSERT INTO Orders (No, Who) SELECT NextNo - 1, :who FROM SYSNumbers WHERE Kind = 'ORD';\n"
    "INSERT INTO Lines (Txt) SELECT CAST(NextNo - 1 AS nvarchar(20)) FROM SYSNumbers WHERE Kind = 'ORD';\n"
    "INSERT INTO Lines (Txt) SELECT CAST(NextNo - 1 AS nvarchar(20)) FROM SYSNumbers WHERE Kind = 'ORD'";

// Saves count orders on its own connection; answers the failures' messages.
std::vector<std::string> saveOrders(const std::string& conn, const std::string& who, int count)
{
    std::vector<std::string> failures;
    Connection c;
    if (!c.open(conn))
        return {c.lastError().message};
    for (int i = 0; i < count; ++i)
        if (!c.execParams(kSaveOrder, {{"who", who}}))
            failures.push_back(c.lastError().message);
    return failures;
}

class Contention : public Faults {
protected:
    void SetUp() override
    {
        Faults::SetUp();
        ASSERT_TRUE(con.execBatch("CREATE TABLE Orders (No int NOT NULL PRIMARY KEY, Who nvarchar(10))"))
            << con.lastError().message;
    }

    void expectEveryOrderWholeOnce(int total)
    {
        auto r = con.query("SELECT COUNT(*) AS N, COUNT(DISTINCT No) AS D, MIN(No) AS Lo, MAX(No) AS Hi FROM Orders");
        ASSERT_TRUE(r) << con.lastError().message;
        EXPECT_EQ(r->value(0, "N").toInt(), total);
        EXPECT_EQ(r->value(0, "D").toInt(), total);
        EXPECT_EQ(r->value(0, "Lo").toInt(), 1);
        EXPECT_EQ(r->value(0, "Hi").toInt(), total);
        auto lines = con.query("SELECT COUNT(*) AS N FROM Lines l WHERE l.Txt IN (SELECT CAST(No AS nvarchar(20)) FROM Orders)");
        ASSERT_TRUE(lines) << con.lastError().message;
        EXPECT_EQ(lines->value(0, "N").toInt(), 2 * total);
        EXPECT_EQ(nextNo(), std::to_string(total + 1));
    }
};

TEST_F(Contention, TwoThreadsSavingOrdersWaitTheirTurn)
{
    const int each = 150;
    std::vector<std::string> a, b;
    std::thread t1([&] { a = saveOrders(connString(dir, 30), "T1", each); });
    std::thread t2([&] { b = saveOrders(connString(dir, 30), "T2", each); });
    t1.join();
    t2.join();
    EXPECT_TRUE(a.empty()) << a.size() << " failed, first: " << a.front();
    EXPECT_TRUE(b.empty()) << b.size() << " failed, first: " << b.front();
    expectEveryOrderWholeOnce(2 * each);
}

TEST_F(Contention, TwoProcessesSavingOrdersWaitTheirTurn)
{
    const int each = 150;
    con.close();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto f = saveOrders(connString(dir, 30), "P2", each);
        _exit(f.empty() ? 0 : 1);
    }
    auto mine = saveOrders(connString(dir, 30), "P1", each);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process had failures";
    EXPECT_TRUE(mine.empty()) << mine.size() << " failed, first: " << mine.front();
    ASSERT_TRUE(con.open(connString(dir))) << con.lastError().message;
    expectEveryOrderWholeOnce(2 * each);
}

TEST_F(Contention, TimeOutIsReportedOnlyAfterARealWait)
{
    Connection holder;
    ASSERT_TRUE(holder.open(connString(dir)));
    // The holder keeps the write lock inside a long batch of its own.
    std::atomic<bool> started{false};
    std::thread t([&] {
        db::embedded::registerProcedure("vtx_HoldLock", [&](db::embedded::ProcContext& ctx, const std::vector<db::Value>&,
                                                           db::Result&, db::Error& err) {
            if (!ctx.exec("UPDATE SYSNumbers SET NextNo = NextNo", {}, err))
                return false;
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            return true;
        });
        EXPECT_TRUE(holder.execBatch("EXEC vtx_HoldLock")) << holder.lastError().message;
    });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(con.execBatch(kSaveOrder));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t.join();
    EXPECT_EQ(con.lastError().nativeCode, 1222) << con.lastError().message;
    EXPECT_GE(waited, 0.9); // the connection's time-out is one second
    EXPECT_TRUE(con.execParams(kSaveOrder, {{"who", "after"}})) << con.lastError().message;
}

// Rebuilding an order's #temp lines takes no lock of the database: while
// another connection holds the write lock past this one's time-out, they
// are rebuilt at once, and only the save itself waits (its one wait).
TEST_F(Contention, TempTablesAreWrittenWithoutWaitingForTheDatabaseLock)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE #Quote (Code nvarchar(10) NULL, Qty int NULL)")) << con.lastError().message;
    Connection holder;
    ASSERT_TRUE(holder.open(connString(dir)));
    std::atomic<bool> started{false}, release{false};
    std::thread t([&] {
        db::embedded::registerProcedure("vtx_HoldLockLong", [&](db::embedded::ProcContext& ctx, const std::vector<db::Value>&,
                                                               db::Result&, db::Error& err) {
            if (!ctx.exec("UPDATE SYSNumbers SET NextNo = NextNo", {}, err))
                return false;
            started = true;
            for (int i = 0; i < 1000 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return true;
        });
        EXPECT_TRUE(holder.execBatch("EXEC vtx_HoldLockLong")) << holder.lastError().message;
    });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(con.execBatch("TRUNCATE TABLE dbo.#Quote")) << con.lastError().message;
    EXPECT_TRUE(con.execBatch("INSERT INTO #Quote (Code, Qty) VALUES ('A1', 2)\r\nINSERT INTO #Quote (Code, Qty) VALUES ('B2', 3)"))
        << con.lastError().message;
    EXPECT_TRUE(con.execBatch("UPDATE #Quote SET Qty = Qty + 1 WHERE Code = 'A1' ; DELETE FROM #Quote WHERE Code = 'B2'"))
        << con.lastError().message;
    // The save still waits for the lock, and only its own time-out.
    EXPECT_FALSE(con.execParams(kSaveOrder, {{"who", "held"}}));
    EXPECT_EQ(con.lastError().nativeCode, 1222) << con.lastError().message;
    release = true;
    t.join();
    auto r = con.query("SELECT Code, Qty FROM #Quote");
    ASSERT_TRUE(r) << con.lastError().message;
    EXPECT_EQ(r->recordCount(), 1u);
    EXPECT_EQ(r->value(0, "Qty").toInt(), 3);
    EXPECT_TRUE(con.execParams(kSaveOrder, {{"who", "after"}})) << con.lastError().message;
}

} // namespace

namespace {

TEST_F(Faults, AReplacedOrDeletedFileIsNoticedAndNothingIsWrittenIntoIt)
{
    const auto file = dir.path() / "Company.db";
    auto expectNoticed = [&] {
        // A save looks at the file first and fails at once; from then on the
        // heartbeat's query fails too.
        EXPECT_FALSE(con.execBatch("UPDATE SYSNumbers SET NextNo = NextNo + 1"));
        EXPECT_EQ(con.lastError().nativeCode, 4060);
        EXPECT_NE(con.lastError().message.find("removed or replaced"), std::string::npos) << con.lastError().message;
        EXPECT_FALSE(con.execParams("INSERT INTO Lines (Txt) VALUES (:t)", {{"t", "lost"}}));
        EXPECT_EQ(con.lastError().nativeCode, 4060);
        EXPECT_FALSE(con.query("SELECT 1 AS Heartbeat").has_value());
        EXPECT_EQ(con.lastError().nativeCode, 4060);
    };
    // Replaced (a copy restored over it).
    con.close();
    std::filesystem::copy_file(file, dir.path() / "copy.db");
    ASSERT_TRUE(con.open(connString(dir))) << con.lastError().message;
    ASSERT_TRUE(con.query("SELECT 1 AS Heartbeat"));
    std::filesystem::rename(dir.path() / "copy.db", file);
    expectNoticed();
    // Reconnecting finds the file now there.
    ASSERT_TRUE(con.open(connString(dir))) << con.lastError().message;
    EXPECT_EQ(nextNo(), "1");

    // Deleted.
    std::filesystem::remove(file);
    expectNoticed();
}

} // namespace

namespace {

// Reads alone (the heartbeat) notice a file gone or replaced, or its folder
// moved, a moment after it happened: a good look at the file vouches for the
// reads of the next quarter second only.
TEST(FileWatch, ReadsAloneNoticeAGoneFileOrFolderWithinAMoment)
{
    TempDir dir;
    const auto folder = dir.path() / "data";
    const std::string cs = "Initial Catalog=Company;Data Source=embedded:" + folder.string() + ";Create If Missing=True;";
    const auto file = folder / "Company.db";
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"replaced by a copy", [&] {
             std::filesystem::copy_file(file, dir.path() / "copy.db");
             std::filesystem::rename(dir.path() / "copy.db", file);
         }},
        {"deleted", [&] { std::filesystem::remove(file); }},
        {"folder moved", [&] { std::filesystem::rename(folder, dir.path() / "moved"); }},
        {"folder removed", [&] { std::filesystem::remove_all(folder); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path() / "moved");
        Connection con;
        ASSERT_TRUE(con.open(cs)) << con.lastError().message;
        ASSERT_TRUE(con.execBatch("IF OBJECT_ID('Beat') IS NULL CREATE TABLE Beat (N int NOT NULL)"))
            << con.lastError().message;
        ASSERT_TRUE(con.query("SELECT 1 AS Heartbeat"));
        c.apply();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        for (int i = 0; i < 2; ++i) { // and stays noticed
            EXPECT_FALSE(con.query("SELECT COUNT(*) AS N FROM Beat").has_value());
            EXPECT_EQ(con.lastError().nativeCode, 4060) << con.lastError().message;
        }
        EXPECT_FALSE(con.execBatch("INSERT INTO Beat (N) VALUES (1)"));
        EXPECT_EQ(con.lastError().nativeCode, 4060) << con.lastError().message;
    }
}

} // namespace
