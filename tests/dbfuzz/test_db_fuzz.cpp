// A bounded fuzz of the database layer: generated and mutated statements of
// every form the translator knows, run through db::Connection on the
// embedded engine. Built with AddressSanitizer and UndefinedBehaviorSanitizer
// (see tests/CMakeLists.txt): any memory fault or undefined behaviour ends
// the run. Every statement must either run or report an error, quickly,
// without an exception escaping.

#include "platform/db/Connection.h"
#include "platform/db/EmbeddedProcedures.h"
#include "platform/db/TsqlTranslator.h"
#include "tests/support/Repeat.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <set>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::repeat;

const char* const kSchema =
    "CREATE TABLE T1 (Id int IDENTITY(1,1) NOT NULL, A int NULL, B nvarchar(20) NULL, C money NULL, D datetime NULL, "
    "E image NULL, F float NULL, CONSTRAINT PK_T1 PRIMARY KEY (Id)) ;"
    "CREATE TABLE T2 (K nvarchar(10) NOT NULL, V ntext NULL) ;"
    "INSERT INTO T1 (A, B, C, D, F) VALUES (1, 'one', 1.5, '2026-12-17', 0.25) ;"
    "INSERT INTO T1 (A, B, C, D, F) VALUES (2, N'twö', 2, '2026-01-01 10:00:00', -1e10) ;"
    "INSERT INTO T2 VALUES ('k', 'v')";

// Statements of every construct the translator handles.
const std::vector<std::string> kSeeds = {
    "SELECT TOP 1 A, B FROM T1 WITH (NOLOCK) WHERE B LIKE 'o%' ORDER BY A DESC",
    "SELECT TOP (2) * FROM [dbo].[T1] (NOLOCK) WHERE A IN (1, 2) AND NOT B IS NULL",
    "SELECT ISNULL(B, '') + ' ' + CAST(A AS nvarchar(10)) AS X, LEN(B), DATALENGTH(B) FROM T1",
    "SELECT CASE WHEN A > 1 THEN 'big' WHEN A = 1 THEN 'one' ELSE 'none' END AS S FROM T1",
    "SELECT CONVERT(varchar(10), D, 111), CONVERT(int, '12'), TRY_CONVERT(int, 'x'), CAST(C AS decimal(18,2)) FROM T1",
    "SELECT DATEADD(day, 1, D), DATEDIFF(month, D, GETDATE()), DATEPART(year, D), DATENAME(month, D) FROM T1",
    "SELECT SUBSTRING(B, 2, 3), CHARINDEX('n', B), LEFT(B, 2), RIGHT(B, 2), REPLICATE('ab', 3), SPACE(2), STR(F, 10, 2) FROM T1",
    "SELECT ROUND(C, 1), CEILING(F), FLOOR(F), POWER(2, A), SQRT(4), SQUARE(A), ABS(F), SIGN(F), REVERSE(B) FROM T1",
    "SELECT COUNT(*), SUM(A), MAX(B), MIN(D), AVG(F) FROM T1 GROUP BY A HAVING COUNT(*) > 0",
    "SELECT A / 2, A % 2, A * 3 - 1, -A, 1 + 2 * 3 / (4 - 1) FROM T1",
    "SELECT T1.A, T2.V FROM T1 INNER JOIN T2 ON T2.K = 'k' LEFT OUTER JOIN T1 X ON X.Id = T1.Id",
    "SELECT A FROM T1 UNION ALL SELECT 3 UNION SELECT 4",
    "SELECT IIF(A = 1, 'y', 'n'), COALESCE(NULL, B), NULLIF(A, 1), CONCAT(A, B, C), FORMAT(C, 'N2'), NEWID() FROM T1",
    "SELECT OBJECT_ID('T1'), FULLTEXTSERVICEPROPERTY('IsFullTextInstalled'), YEAR(D), MONTH(D), DAY(D) FROM T1",
    "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'T1'",
    "SELECT name FROM SysIndexes WHERE name = 'PK_T1'",
    "IF EXISTS (SELECT 1 FROM T1 WHERE A = 1) UPDATE T1 SET B = 'x' WHERE A = 1 ELSE INSERT INTO T1 (A) VALUES (1)",
    "IF NOT EXISTS (SELECT * FROM T2 WHERE K = 'z') BEGIN INSERT T2 (K, V) VALUES ('z', 'new') ; SELECT 1 END",
    "IF (SELECT COUNT(*) FROM T1) > 1 BEGIN UPDATE T1 SET A = A + 1 END ELSE BEGIN DELETE T1 WHERE A < 0 END",
    "BEGIN INSERT INTO T1 (A, B) VALUES (5, 'five') ; UPDATE T1 SET C = C * 2 WHERE A = 5 ; END",
    "INSERT INTO T1 (A, B, C) SELECT A + 10, B, C FROM T1 WHERE A < 3",
    "UPDATE T1 SET B = N'Grüße', D = GETDATE(), F = F / 3 WHERE Id = 1",
    "DELETE FROM T1 WHERE A > 100",
    "EXEC fz_Echo 'text', 12, -3.5, NULL, @p = 'named'",
    "EXECUTE fz_Echo :p1, :p2",
    "CREATE TABLE #tmp (X int NULL, Y nvarchar(50) NULL) ; INSERT INTO #tmp VALUES (1, 'a') ; SELECT * FROM #tmp ; DROP TABLE #tmp",
    "CREATE TABLE T3 (Id int IDENTITY(1,1) NOT NULL PRIMARY KEY, N nvarchar(max) NULL DEFAULT ('x'), M money DEFAULT 0 NOT NULL) ON [PRIMARY]",
    "ALTER TABLE T1 ADD G nvarchar(10) NULL, H int DEFAULT 0 NOT NULL",
    "ALTER TABLE T1 ALTER COLUMN B nvarchar(40) NULL",
    "ALTER TABLE T1 DROP COLUMN F",
    "ALTER TABLE T2 ADD CONSTRAINT PK_T2 PRIMARY KEY CLUSTERED (K)",
    "ALTER TABLE T2 DROP CONSTRAINT PK_T2",
    "ALTER TABLE T2 ADD CONSTRAINT DF_T2_V DEFAULT ('v') FOR V ; ALTER TABLE T2 DROP CONSTRAINT DF_T2_V",
    "SELECT dc.name FROM sys.default_constraints dc JOIN sys.columns c ON c.object_id = dc.parent_object_id WHERE c.name = 'H'",
    "CREATE UNIQUE NONCLUSTERED INDEX IX_T1_B ON T1 (B ASC, A DESC) WITH (FILLFACTOR = 90) ON [PRIMARY]",
    "DROP TABLE IF EXISTS T3",
    "TRUNCATE TABLE T2",
    "SET NOCOUNT ON ; SELECT SCOPE_IDENTITY() ; PRINT 'x'",
    "SELECT :p1 AS P, B FROM T1 WHERE B = :p2 /* comment /* nested */ */ -- line comment",
    "INSERT INTO T1 (A, B, E) VALUES (:p1, :p2, :p3)",
    "SELECT 'it''s', [odd]]name], \"quoted\" FROM (SELECT 1 AS [odd]]name], 2 AS \"quoted\") q",
    "SELECT 0x0102FF, 1e5, .5, 9223372036854775807, -9223372036854775807 - 1",
    "SELECT CAST(C AS decimal(38,10)) * CAST(C AS decimal(38,10)) / 7, SUM(C), AVG(C), ROUND(C / 3, 2), C % 0.7 FROM T1",
    "SELECT 99999999999999999999999999999999999999.0 / 0.000000001, 0.1234567890123456789012345678901234567 * 3.3",
    "UPDATE T1 SET C = C * 1.15 / 3 WHERE A = 1 ; SELECT CAST(C AS varchar(40)), CONVERT(varchar(30), C, 1) FROM T1",
    "SELECT CONVERT(varchar(30), D, 109), CONVERT(datetime, '07/12/2026', 103), DATENAME(weekday, D), CAST('' AS datetime) FROM T1",
    "SELECT LOG(F), CHAR(A), SUBSTRING(B, -1, 3), UPPER(B), POWER(C, 2), SUM(C) OVER (ORDER BY A) FROM T1",
};

const std::vector<std::string> kFragments = {
    "(", ")", "'", "[", "]", "\"", ";", ",", "N'", "BEGIN ", " END", "CASE ", "IF ", " ELSE ", "+", "/", "%", "*",
    "/*", "*/", "--", "\n", ":p1", ":", "@", "#", ".", "SELECT ", "EXEC ", "AS ", "TOP ", "WITH ", "(NOLOCK)",
    std::string("\0", 1), "\xff", "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xed\xa0\x80", "0x", "1e999",
    "9223372036854775808", "-9223372036854775808", "2147483648", "NULL", "''", "[]", "CAST(", "CONVERT(int, ",
};

class Fuzzer {
public:
    explicit Fuzzer(std::uint32_t seed) : rng_(seed) {}

    std::string next()
    {
        std::string s = pick(kSeeds);
        int mutations = static_cast<int>(below(4));
        for (int m = 0; m < mutations; ++m)
            mutate(s);
        return s;
    }

private:
    std::mt19937 rng_;

    std::size_t below(std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_) : 0; }
    template <typename C>
    const typename C::value_type& pick(const C& c) { return c[below(c.size())]; }

    void mutate(std::string& s)
    {
        std::size_t at = below(s.size() + 1);
        switch (below(10)) {
        case 0: s.resize(at); break; // truncated
        case 1: s.insert(at, pick(kFragments)); break;
        case 2: s.erase(at, below(8)); break;
        case 3: { // a slice doubled
            std::size_t len = below(s.size() - at + 1);
            s.insert(at, s.substr(at, len));
            break;
        }
        case 4: { // deep nesting of one kind
            std::size_t depth = 1 + below(400);
            switch (below(4)) {
            case 0: s = "SELECT " + repeat("(", depth) + "1" + repeat(")", depth); break;
            case 1: s = "SELECT " + repeat("CASE WHEN 1 = 1 THEN ", depth) + "1" + repeat(" END", depth); break;
            case 2: s = repeat("BEGIN ", depth) + s + repeat(" END", depth); break;
            default: s = repeat("IF 1 = 1 ", depth) + s; break;
            }
            break;
        }
        case 5: s.insert(at, "'" + std::string(1 + below(200000), 'x') + "'"); break; // huge literal
        case 6: s.insert(at, " " + repeat("9", 1 + below(5000)) + " "); break;          // huge number
        case 7: s.insert(at, " 0x" + repeat("AB", 1 + below(5000)) + " "); break;       // long binary
        case 8: s = "SELECT 1" + repeat(" + 1", below(3000)); break;                     // long chains
        default: // one byte changed to any value
            if (s.empty())
                s += static_cast<char>(below(256));
            else
                s[at % s.size()] = static_cast<char>(below(256));
            break;
        }
    }
};

TEST(LayerFuzz, EveryStatementRunsOrReportsAnError)
{
    db::embedded::registerProcedure("fz_Echo", [](db::embedded::ProcContext& ctx, const std::vector<db::Value>& args,
                                                  db::Result& out, db::Error& err) {
        out.columns = {"N"};
        out.rows.push_back({static_cast<long long>(args.size())});
        return ctx.exec("UPDATE T1 SET A = A WHERE 1 = 0", {}, err);
    });
    testsupport::TempDir dir;
    db::Connection con;
    Fuzzer fuzz(20261217);
    const int kCases = 1500;
    const db::Params params = {{"p1", 7}, {"p2", std::string("two\0 bytes", 10)}, {"p3", db::Blob{0, 1, 2}}};
    int failures = 0;
    for (int n = 0; n < kCases && failures < 10; ++n) {
        if (n % 250 == 0) { // a fresh database now and then: DDL cases change it
            con.close();
            std::string cs = testsupport::embeddedConnString(dir.str(), "Fuzz" + std::to_string(n));
            ASSERT_TRUE(con.open(cs)) << con.lastError().message;
            ASSERT_TRUE(con.execBatch(kSchema)) << con.lastError().message;
        }
        const std::string sql = fuzz.next();
        auto t0 = std::chrono::steady_clock::now();
        db::tsql::Plan plan = db::tsql::translate(sql);
        (void)plan;
        bool ok;
        switch (n % 3) {
        case 0: ok = con.query(sql).has_value(); break;
        case 1: ok = con.execBatch(sql); break;
        default: ok = con.execParams(sql, params); break;
        }
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const db::Error& e = con.lastError();
        std::string shown = sql.substr(0, 200);
        if (!ok && !e.isSet()) {
            ADD_FAILURE() << "case " << n << " failed without an error: " << shown;
            ++failures;
        }
        if (!ok && e.message.rfind("The database layer failed", 0) == 0) {
            ADD_FAILURE() << "case " << n << " threw: " << e.message << "\n" << shown;
            ++failures;
        }
        if (took > 30.0) { // a hang guard only: a loaded machine runs a case many times slower
            ADD_FAILURE() << "case " << n << " took " << took << " s: " << shown;
            ++failures;
        }
        if (!con.isConnected()) {
            ADD_FAILURE() << "case " << n << " lost the connection: " << e.message << "\n" << shown;
            ++failures;
            con.open(testsupport::embeddedConnString(dir.str(), "Fuzz" + std::to_string(n)));
            con.execBatch(kSchema);
        }
    }
}

// Nesting far past the bound, of every kind that the translator reads by
// recursion, under the sanitizers' larger frames: SQL Server's 191, and the
// connection goes on.
TEST(LayerFuzz, NestingPastTheBoundIsRefusedNotACrash)
{
    testsupport::TempDir dir;
    db::Connection con;
    ASSERT_TRUE(con.open(testsupport::embeddedConnString(dir.str(), "Deep"))) << con.lastError().message;
    ASSERT_TRUE(con.execBatch("CREATE TABLE L (N int NULL)")) << con.lastError().message;
    const std::string w = "INSERT INTO L (N) VALUES (1)";
    // 10,000 levels already overflowed the stack here.
    const std::size_t n = 10000;
    const std::vector<std::string> batches = {
        repeat("IF 1 = 1 ", 10 * n) + w,
        repeat("WHILE 1 = 0 ", n) + w,
        repeat("IF 1 = 1 BEGIN ", n) + w + repeat(" END", n),
        repeat("BEGIN ", n) + w + repeat(" END", n),
        "IF 1 = 0 PRINT 'x' " + repeat("ELSE IF 1 = 0 PRINT 'x' ", n) + "ELSE " + w,
        "IF " + repeat("(", n) + "1 = 1" + repeat(")", n) + " " + w,
        "INSERT INTO L (N) SELECT " + repeat("CASE WHEN 1 = 1 THEN ", n) + "1" + repeat(" END", n),
        "UPDATE L SET N = " + repeat("- ", n) + "1",
        "DELETE FROM L WHERE " + repeat("NOT ", n) + "1 = 0",
        "SELECT N FROM L WHERE N IN " + repeat("(SELECT N FROM L WHERE N IN ", n) + "(1)" + repeat(")", n),
    };
    for (const std::string& batch : batches) {
        SCOPED_TRACE(batch.substr(0, 60));
        EXPECT_FALSE(con.execBatch(batch));
        EXPECT_EQ(con.lastError().nativeCode, 191) << con.lastError().message;
    }
    EXPECT_TRUE(con.execBatch(w)) << con.lastError().message;
}

// Generated expressions whose SQL Server answers a plain model knows: exact
// decimal arithmetic and sums (in whole cents), dates read in a style (or
// refused with 242 or 241), DATENAME's names, and functions SQL Server does
// not have (195) wherever they stand. A form the engine accepts with another
// meaning than SQL Server's fails here.
class ExactMaker {
public:
    explicit ExactMaker(std::uint32_t seed) : rng_(seed) {}

    // The statement and the grid (or "ERROR <n>") SQL Server answers.
    std::pair<std::string, std::string> next()
    {
        switch (below(5)) {
        case 0: return arithmetic();
        case 1: return date();
        case 2: return dateName();
        case 3: return unknownFunction();
        default: return sum();
        }
    }

private:
    std::mt19937 rng_;
    long long below(long long n) { return std::uniform_int_distribution<long long>(0, n - 1)(rng_); }

    static std::string cents(long long c, int scale = 2)
    {
        const bool neg = c < 0;
        unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(c) : static_cast<unsigned long long>(c);
        std::string d = std::to_string(u);
        if (d.size() <= static_cast<std::size_t>(scale))
            d.insert(0, static_cast<std::size_t>(scale) + 1 - d.size(), '0');
        d.insert(d.size() - static_cast<std::size_t>(scale), ".");
        return (neg ? "-" : "") + d;
    }

    // decimal(10,2) values, written or cast: + and - keep two decimals, * by
    // a whole number too; / by a whole number has 13 decimals, truncated.
    std::pair<std::string, std::string> arithmetic()
    {
        const long long a = below(2000001) - 1000000, b = below(2000001) - 1000000, k = 1 + below(999);
        const std::string x = "CAST(" + cents(a) + " AS decimal(10,2))", y = below(2) ? cents(b) : "CAST(" + cents(b) + " AS decimal(10,2))";
        switch (below(4)) {
        case 0: return {"SELECT CAST(" + x + " + " + y + " AS varchar(40))", cents(a + b)};
        case 1: return {"SELECT CAST(" + x + " - " + y + " - " + y + " AS varchar(40))", cents(a - 2 * b)};
        case 2: return {"SELECT CAST(" + x + " * " + std::to_string(k) + " AS varchar(40))", cents(a * k)};
        default: {
            const long long q = a * 100000000000LL / k; // cents * 10^11: 13 decimals
            return {"SELECT CAST(" + x + " / " + std::to_string(k) + " AS varchar(40))", cents(q, 13)};
        }
        }
    }

    // Values stored into a decimal(10,2) column, then summed.
    std::pair<std::string, std::string> sum()
    {
        const int n = 1 + static_cast<int>(below(12));
        std::string batch = "DELETE FROM S";
        long long total = 0;
        for (int i = 0; i < n; ++i) {
            const long long c = below(2001) - 1000;
            total += c;
            batch += " ; INSERT INTO S (V) VALUES (" + cents(c) + ")";
        }
        return {batch + " ; SELECT CAST(SUM(V) AS varchar(40)), CASE WHEN SUM(V) - " + cents(total) +
                    " = 0 THEN 'exact' ELSE 'off' END FROM S",
                cents(total) + "|exact"};
    }

    static int daysIn(int y, int m)
    {
        static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 29 : dm[m - 1];
    }

    std::pair<std::string, std::string> date()
    {
        const int y = 1800 + static_cast<int>(below(300)), m = 1 + static_cast<int>(below(12));
        const int last = daysIn(y, m);
        const int kind = static_cast<int>(below(10));
        const int d = kind == 0 ? last + 1 : 1 + static_cast<int>(below(last)); // one day past the month: 242
        char iso[32], dmy[16], mdy[16];
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d 00:00:00.000", y, m, d);
        std::snprintf(dmy, sizeof dmy, "%02d/%02d/%04d", d, m, y);
        std::snprintf(mdy, sizeof mdy, "%02d/%02d/%04d", m, d, y);
        const std::string want = kind == 0 ? "ERROR 242" : iso;
        switch (below(4)) {
        case 0: return {"SELECT CONVERT(datetime, '" + std::string(dmy) + "', 103)", want};
        case 1: return {"SELECT CONVERT(datetime, '" + std::string(mdy) + "', 101)", want};
        case 2: return {"SELECT CAST('" + std::string(iso).substr(0, 10) + "' AS datetime)", want};
        default: return {"SELECT CONVERT(datetime, '" + std::string(dmy) + "x', 103)", "ERROR 241"};
        }
    }

    std::pair<std::string, std::string> dateName()
    {
        static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
        const int m = 1 + static_cast<int>(below(12));
        char d[16];
        std::snprintf(d, sizeof d, "2026-%02d-01", m);
        return {"SELECT DATENAME(month, '" + std::string(d) + "')", months[m - 1]};
    }

    std::pair<std::string, std::string> unknownFunction()
    {
        static const char* const names[] = {"LENGTH", "INSTR", "DATE", "TIME", "DATETIME", "JULIANDAY", "STRFTIME",
                                            "SUBSTR", "IFNULL", "TYPEOF", "RANDOM", "HEX", "QUOTE", "PRINTF", "GLOB",
                                            "TOTAL", "GROUP_CONCAT", "ZEROBLOB", "LIKELY", "UNLIKELY", "CHANGES",
                                            "LAST_INSERT_ROWID", "SQLITE_VERSION", "UNICODE_X", "RANDOMBLOB"};
        const std::string call = std::string(names[below(sizeof names / sizeof names[0])]) + "('1')";
        switch (below(4)) {
        case 0: return {"SELECT " + call, "ERROR 195"};
        case 1: return {"SELECT 1 WHERE " + call + " = '1'", "ERROR 195"};
        case 2: return {"IF 1 = 0 SELECT " + call + " ELSE SELECT 2", "ERROR 195"};
        default: return {"SELECT CASE WHEN 1 = 1 THEN 1 ELSE " + call + " END", "ERROR 195"};
        }
    }
};

TEST(LayerFuzz, AcceptedFormsHaveSqlServersAnswers)
{
    testsupport::TempDir dir;
    db::Connection con;
    ASSERT_TRUE(con.open(testsupport::embeddedConnString(dir.str(), "Exact"))) << con.lastError().message;
    ASSERT_TRUE(con.execBatch("CREATE TABLE S (V decimal(10,2) NULL)")) << con.lastError().message;
    ExactMaker maker(20261218);
    int wrong = 0;
    for (int n = 0; n < 3000 && wrong < 10; ++n) {
        const auto [sql, want] = maker.next();
        auto r = con.query(sql);
        std::string got;
        if (!r) {
            got = "ERROR " + std::to_string(con.lastError().nativeCode);
        } else {
            for (std::size_t i = 0; i < r->rows.size(); ++i)
                for (std::size_t c = 0; c < r->rows[i].size(); ++c)
                    got += (c ? "|" : i ? ";" : "") + (r->rows[i][c].isNull() ? std::string("NULL") : r->rows[i][c].toString());
        }
        if (got != want) {
            ++wrong;
            ADD_FAILURE() << "case " << n << ": " << sql << "\n  SQL Server: " << want << "\n  engine:     " << got
                          << (r ? "" : " " + con.lastError().message);
        }
    }
}

// Generated batches of statements with what SQL Server does with each known:
// the statements follow one another with or without ';', among SET and
// PRINT, inside IF, ELSE and BEGIN..END; errors raised where they run,
// statements the engine refuses, syntax errors and missing tables in
// branches that run or not, nesting past the bound. A batch either fails
// where the model says it fails and leaves nothing behind, or runs and
// writes exactly the rows of every statement SQL Server would run: no
// statement is ever dropped in silence.
class BatchMaker {
public:
    explicit BatchMaker(std::uint32_t seed) : rng_(seed) {}

    // The batch, the markers it writes when it runs, and whether it fails.
    std::string next(std::vector<int>& written, bool& fails)
    {
        written.clear();
        marker_ = 0;
        fails_ = false;
        returned_ = false;
        std::string out;
        const std::size_t n = 1 + below(6);
        for (std::size_t i = 0; i < n; ++i) {
            if (i)
                out += pick(kSeparators);
            out += statement(written, 0);
        }
        if (below(40) == 0) { // a write under nested IFs, past the bound or not
            const bool deep = below(2) == 0;
            out += pick(kSeparators);
            for (std::size_t d = deep ? 200 : 1 + below(20); d > 0; --d)
                out += "IF 1 = 1 ";
            out += write(written, true);
            fails_ = fails_ || deep;
        }
        fails = fails_;
        return out;
    }

private:
    std::mt19937 rng_;
    int marker_ = 0;
    bool fails_ = false;
    bool returned_ = false; // a RETURN ran: nothing after it runs
    // Refused wherever they stand: statements the engine does not run, and
    // syntax errors (SQL Server reads the whole batch first).
    const std::vector<std::string> kRefused = {
        "GOTO done", "ROLLBACK", "COMMIT TRANSACTION",
        "MERGE L USING One ON L.N = One.X WHEN MATCHED THEN DELETE;", "WAITFOR DELAY '00:00:01'", "BEGIN TRAN",
        "UPDATE L SET N = = 1", "SELECT N FROM L WHERE", "DELETE FROM L WHERE N IN (1,)", "DECLARE @n int",
        // SET options that would change what statements mean, and names SQL Server does not know.
        "SET ANSI_WARNINGS OFF", "SET DATEFORMAT dmy", "SET ANSI_NULLS OFF", "SET NOEXEC ON", "SET DATEFIRST 1",
        "SET CONCAT_NULL_YIELDS_NULL OFF", "SET NO_SUCH_OPTION ON", "SET QUOTED_IDENTIFIER, ANSI_NULLS OFF",
    };
    // Errors raised only where they run, and names looked for only there.
    const std::vector<std::string> kFailWhenRun = {
        "RAISERROR('boom', 16, 1)", "RAISERROR(N'%s failed', 11, 1, 'step')", "INSERT INTO Missing (N) VALUES (1)",
        "SELECT N FROM Missing",
    };
    const std::vector<std::string> kSeparators = {";", " ", "\n", " ;\n", "\r\n", ";;", "\t"};
    const std::vector<std::string> kNoise = {
        "SET NOCOUNT ON", "SET ANSI_WARNINGS ON", "PRINT 'x'", "SET TRANSACTION ISOLATION LEVEL READ COMMITTED",
        "PRINT 'a' + 'b'", "SET XACT_ABORT ON", "SET DATEFORMAT mdy", "SET LOCK_TIMEOUT 5000", "PRINT N'done'",
        "SET ANSI_NULLS ON", "SET DATEFIRST 7", "SET NOCOUNT OFF", "SET ANSI_NULLS, QUOTED_IDENTIFIER ON",
        "SELECT 1", "DELETE FROM L WHERE N = -1", "UPDATE L SET N = N WHERE N < 0", "SELECT N FROM L WHERE N IN (1, 2)",
        "RAISERROR('note', 10, 1)", "RAISERROR('note %d', 0, 1, 5) WITH NOWAIT", "USE Batches",
    };

    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    const std::string& pick(const std::vector<std::string>& v) { return v[below(v.size())]; }
    std::string space() { return below(3) == 0 ? "\n" : " "; }

    std::string write(std::vector<int>& written, bool runs)
    {
        runs = runs && !returned_;
        const int k = ++marker_;
        const std::string m = std::to_string(k);
        if (below(8) == 0) { // a loop up to a count of rows: each write before it wrote one
            const std::size_t upTo = written.size() + below(4);
            for (std::size_t n = written.size(); runs && n < upTo; ++n)
                written.push_back(k);
            return "WHILE (SELECT COUNT(*) FROM L) < " + std::to_string(upTo) + space() + "INSERT INTO L (N) VALUES (" + m + ")";
        }
        if (below(10) == 0) {
            if (runs)
                written.push_back(k);
            return "WHILE 1 = 1 BEGIN INSERT INTO L (N) VALUES (" + m + ") BREAK END";
        }
        if (runs)
            written.push_back(k);
        switch (below(5)) {
        case 0: return "INSERT INTO L (N) VALUES (" + m + ")";
        case 1: return "INSERT L (N) SELECT " + m;
        case 2: return "INSERT INTO L (N) SELECT " + m + " FROM One WHERE X = 1";
        case 3: return "EXEC fz_Log " + m;
        default: return "INSERT INTO [dbo].[L] ([N]) VALUES (" + m + ")";
        }
    }

    // single: one statement only (an IF's body): a SET before a write
    // would make the write the IF's next statement.
    std::string statement(std::vector<int>& written, int depth, bool runs = true, bool single = false)
    {
        switch (depth < 3 ? below(single ? 5 : 6) : below(3)) {
        case 0:
            if (below(5) == 0) {
                fails_ = true;
                return pick(kRefused);
            }
            if (below(4) == 0) {
                fails_ = fails_ || (runs && !returned_);
                return pick(kFailWhenRun);
            }
            if (below(4) == 0 && runs && !returned_ && !single) {
                fails_ = true;
                return "THROW 50001, 'thrown', 1";
            }
            if (below(6) == 0) {
                returned_ = returned_ || runs;
                return "RETURN";
            }
            return write(written, runs);
        case 1: return write(written, runs);
        case 2: return pick(kNoise);
        case 3: { // IF with or without ELSE
            const bool cond = below(2) == 0;
            std::string s = std::string("IF ") + (cond ? "1 = 1" : "1 = 0") + space();
            std::string body = statement(written, depth + 1, runs && cond, true);
            if (below(2) == 0) {
                if (body.rfind("IF ", 0) == 0) // else the ELSE would be the inner IF's
                    body = "BEGIN " + body + " END";
                s += body + space() + "ELSE" + space() + statement(written, depth + 1, runs && !cond, true);
            } else {
                s += body;
            }
            return s;
        }
        case 4: { // a block
            std::string s = "BEGIN" + space();
            const std::size_t n = 1 + below(3);
            for (std::size_t i = 0; i < n; ++i)
                s += (i ? pick(kSeparators) : "") + statement(written, depth + 1, runs);
            return s + space() + "END";
        }
        default: return pick(kNoise) + pick(kSeparators) + write(written, runs);
        }
    }
};

TEST(LayerFuzz, NoStatementOfABatchIsDroppedInSilence)
{
    db::embedded::registerProcedure("fz_Log", [](db::embedded::ProcContext& ctx, const std::vector<db::Value>& args,
                                                 db::Result&, db::Error& err) {
        return ctx.exec("INSERT INTO L (N) VALUES (?1)", {args.empty() ? db::Value() : args[0]}, err);
    });
    testsupport::TempDir dir;
    db::Connection con;
    ASSERT_TRUE(con.open(testsupport::embeddedConnString(dir.str(), "Batches"))) << con.lastError().message;
    ASSERT_TRUE(con.execBatch("CREATE TABLE L (N int NULL) ; CREATE TABLE One (X int NULL) ; INSERT INTO One (X) VALUES (1)"))
        << con.lastError().message;
    BatchMaker maker(20261217);
    int dropped = 0;
    std::vector<int> want;
    bool fails = false;
    for (int n = 0; n < 4000 && dropped < 10; ++n) {
        const std::string batch = maker.next(want, fails);
        ASSERT_TRUE(con.execBatch("DELETE FROM L")) << con.lastError().message;
        const bool ok = con.execBatch(batch);
        const std::string why = ok ? std::string() : con.lastError().message;
        auto r = con.query("SELECT N FROM L ORDER BY N");
        ASSERT_TRUE(r) << con.lastError().message;
        std::vector<int> got;
        for (std::size_t i = 0; i < r->recordCount(); ++i)
            got.push_back(static_cast<int>(r->value(i, "N").toInt()));
        std::sort(want.begin(), want.end());
        if (ok == fails || (ok ? got != want : !got.empty())) {
            ++dropped;
            ADD_FAILURE() << (ok && fails ? "ran where SQL Server fails: "
                              : ok        ? "ran with other rows than SQL Server writes: "
                              : fails     ? "failed and left rows behind: "
                                          : "failed where SQL Server runs (" + why + "): ")
                          << got.size() << " rows, " << want.size() << " expected\n"
                          << batch.substr(0, 2000);
        }
    }
}

// Generated statements of the forms whose meaning differs between SQLite
// and SQL Server, each checked against a model of SQL Server's answer:
// UPDATE and DELETE through a FROM list (aliases, the table named again, a
// table joined to the list, rows matched twice), text compared in any case
// and with trailing blanks on either side of any expression, and the rows a
// call reports. A form accepted with SQLite's meaning fails here.
class MeaningModel {
public:
    explicit MeaningModel(std::uint32_t seed) : rng_(seed) {}

    struct Row {
        long long id, k;
        std::string s;
    };
    std::vector<Row> p, q;

    // The server's default collation: case and trailing blanks do not count.
    static std::string fold(const std::string& v)
    {
        std::string out = v;
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }
    static bool same(const std::string& a, const std::string& b) { return fold(a) == fold(b); }

    std::string text() { return kTexts[below(kTexts.size())]; }
    long long key() { return static_cast<long long>(below(5)); }
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    // Fresh rows, and the batch that makes them.
    std::string fill()
    {
        p.clear();
        q.clear();
        std::string sql = "DELETE FROM P ; DELETE FROM Q ;";
        for (std::size_t i = 0, n = 2 + below(6); i < n; ++i) {
            p.push_back({static_cast<long long>(i + 1), key(), text()});
            sql += "INSERT INTO P (Id, K, S) VALUES (" + std::to_string(p.back().id) + ", " + std::to_string(p.back().k) +
                   ", '" + p.back().s + "') ;";
        }
        for (std::size_t i = 0, n = 1 + below(6); i < n; ++i) {
            q.push_back({0, key(), text()});
            sql += "INSERT INTO Q (K, S) VALUES (" + std::to_string(q.back().k) + ", '" + q.back().s + "') ;";
        }
        return sql;
    }

private:
    std::mt19937 rng_;
    const std::vector<std::string> kTexts = {"ab", "AB", "Ab ", "aB  ", "b", "B ", "c", "abc"};
};

TEST(LayerFuzz, AcceptedFormsMeanWhatSqlServerMeans)
{
    db::embedded::registerProcedure("fz_Named", {"@X", "@Y", "@Z"},
                                    [](db::embedded::ProcContext&, const std::vector<db::Value>& args, db::Result& out,
                                       db::Error&) {
                                        out.columns = {"V"};
                                        std::string v;
                                        for (const db::Value& a : args)
                                            v += a.isNull() ? "-" : a.toString();
                                        out.rows.push_back({v});
                                        return true;
                                    });
    testsupport::TempDir dir;
    db::Connection con;
    ASSERT_TRUE(con.open(testsupport::embeddedConnString(dir.str(), "Meaning"))) << con.lastError().message;
    ASSERT_TRUE(con.execBatch("CREATE TABLE P (Id int NOT NULL, K int NULL, S nvarchar(10) NULL) ;"
                              "CREATE TABLE Q (K int NULL, S nvarchar(10) NULL)"))
        << con.lastError().message;
    MeaningModel m(20261218);
    using Row = MeaningModel::Row;
    int wrong = 0;
    auto rowsOfP = [&](std::map<long long, Row>& out) {
        out.clear();
        auto r = con.query("SELECT Id, K, S FROM P");
        if (!r)
            return false;
        for (std::size_t i = 0; i < r->recordCount(); ++i)
            out[r->value(i, "Id").toInt()] = {r->value(i, "Id").toInt(), r->value(i, "K").toInt(), r->value(i, "S").toString()};
        return true;
    };
    for (int n = 0; n < 600 && wrong < 10; ++n) {
        ASSERT_TRUE(con.execBatch(m.fill())) << con.lastError().message;
        const long long k = m.key();
        const std::string t = m.text();
        std::string sql;
        // Per row of P: the values SQL Server may leave in it (several when
        // the join matches it more than once), or none when it is deleted.
        std::map<long long, std::vector<Row>> want;
        for (const Row& r : m.p)
            want[r.id] = {r};
        long long changed = 0;
        auto matches = [&](const Row& r, const std::function<bool(const Row&)>& on) {
            std::vector<Row> out;
            for (const Row& x : m.q)
                if (on(x))
                    out.push_back(x);
            (void)r;
            return out;
        };
        switch (m.below(7)) {
        case 0:
            sql = "UPDATE p SET S = q.S FROM P p JOIN Q q ON p.K = q.K WHERE q.K = " + std::to_string(k);
            for (const Row& r : m.p) {
                auto ms = matches(r, [&](const Row& x) { return x.k == r.k && x.k == k; });
                if (ms.empty())
                    continue;
                ++changed;
                want[r.id].clear();
                for (const Row& x : ms)
                    want[r.id].push_back({r.id, r.k, x.s});
            }
            break;
        case 1:
            sql = "UPDATE P SET S = 'x' FROM P JOIN Q ON P.K = Q.K AND Q.S = '" + t + "'";
            for (const Row& r : m.p)
                if (!matches(r, [&](const Row& x) { return x.k == r.k && MeaningModel::same(x.s, t); }).empty()) {
                    ++changed;
                    want[r.id] = {{r.id, r.k, "x"}};
                }
            break;
        case 2:
            sql = "UPDATE P SET K = Q.K + 10 FROM Q WHERE Q.K = P.K AND UPPER(Q.S) = '" + t + "'";
            for (const Row& r : m.p)
                if (!matches(r, [&](const Row& x) { return x.k == r.k && MeaningModel::same(x.s, t); }).empty()) {
                    ++changed;
                    want[r.id] = {{r.id, r.k + 10, r.s}};
                }
            break;
        case 3:
            sql = "DELETE p FROM P p INNER JOIN Q q ON p.K = q.K WHERE q.S + '' = '" + t + "'";
            for (const Row& r : m.p)
                if (!matches(r, [&](const Row& x) { return x.k == r.k && MeaningModel::same(x.s, t); }).empty()) {
                    ++changed;
                    want[r.id].clear();
                }
            break;
        case 4:
            sql = "DELETE FROM P FROM P LEFT OUTER JOIN Q ON Q.K = P.K WHERE Q.K IS NULL";
            for (const Row& r : m.p)
                if (matches(r, [&](const Row& x) { return x.k == r.k; }).empty()) {
                    ++changed;
                    want[r.id].clear();
                }
            break;
        case 5:
            sql = "UPDATE x SET S = LTRIM(x.S) + '!' FROM P x WHERE '" + t + "' IN (x.S, 'zz')";
            for (const Row& r : m.p)
                if (MeaningModel::same(r.s, t)) {
                    ++changed;
                    want[r.id] = {{r.id, r.k, r.s + "!"}};
                }
            break;
        default:
            sql = "DELETE P WHERE CASE WHEN LOWER(S) = '" + t + "' THEN 1 ELSE 0 END = 1";
            for (const Row& r : m.p)
                if (MeaningModel::same(r.s, t)) {
                    ++changed;
                    want[r.id].clear();
                }
            break;
        }
        const bool ok = con.execBatch(sql);
        const long long reported = con.rowsAffected();
        std::map<long long, Row> got;
        ASSERT_TRUE(rowsOfP(got)) << con.lastError().message;
        bool right = ok && reported == changed;
        for (const auto& [id, allowed] : want) {
            auto it = got.find(id);
            if (allowed.empty()) {
                right = right && it == got.end();
                continue;
            }
            right = right && it != got.end() &&
                    std::any_of(allowed.begin(), allowed.end(), [&](const Row& a) { return a.k == it->second.k && a.s == it->second.s; });
        }
        right = right && got.size() == static_cast<std::size_t>(std::count_if(want.begin(), want.end(), [](const auto& w) {
                            return !w.second.empty();
                        }));
        if (!right) {
            ++wrong;
            ADD_FAILURE() << (ok ? "" : "failed (" + con.lastError().message + "): ") << sql << "\nreported " << reported
                          << " rows, " << changed << " changed";
        }
        // A call that changes nothing reports no rows.
        const std::vector<std::string> quiet = {"SET NOCOUNT ON", "PRINT 'x'", "IF 1 = 0 DELETE FROM P", "SELECT COUNT(*) FROM P"};
        const std::string& calm = quiet[m.below(quiet.size())];
        if (!con.execBatch(calm) || con.rowsAffected() != 0) {
            ++wrong;
            ADD_FAILURE() << calm << " reported " << con.rowsAffected() << " rows: " << con.lastError().message;
        }
        // Procedure arguments by position, then by name, as SQL Server binds them.
        {
            const std::vector<std::string> names = {"@X", "@Y", "@Z", "@y", "@W"};
            std::string call = "EXEC fz_Named";
            std::vector<std::string> bound(3);
            int error = 0;
            bool named = false;
            const std::size_t count = m.below(5);
            std::size_t last = 0;
            for (std::size_t a = 0; a < count; ++a) {
                const std::string v(1, static_cast<char>('a' + a));
                const bool byName = named || m.below(2) == 0;
                std::size_t at = a;
                call += std::string(a ? ", " : " ");
                if (byName) {
                    const std::string& nm = names[m.below(names.size())];
                    call += nm + " = ";
                    at = nm == "@W" ? 3 : static_cast<std::size_t>(std::toupper(static_cast<unsigned char>(nm[1])) - 'X');
                    if (at == 3 && !error)
                        error = 8145;
                    else if (at < 3 && !bound[at].empty() && !error)
                        error = 8143;
                } else if (a >= 3 && !error) {
                    error = 8144;
                }
                named = byName;
                call += "'" + v + "'";
                if (at < 3 && bound[at].empty())
                    bound[at] = v;
                last = std::max(last, at + 1);
            }
            std::string want;
            if (!error)
                for (std::size_t at = 0; at < std::min<std::size_t>(last, 3); ++at) {
                    if (bound[at].empty()) {
                        error = 201;
                        break;
                    }
                    want += bound[at];
                }
            auto r = con.query(call);
            const int got = r ? 0 : con.lastError().nativeCode;
            // Too many positional arguments and a gap may both hold: SQL Server names one.
            const bool same = r ? (!error && !r->rows.empty() && r->rows[0][0].toString() == want)
                                : (got == error || (error && (got == 8144 || got == 201 || got == 8145 || got == 8143)));
            if (!same) {
                ++wrong;
                ADD_FAILURE() << call << ": " << (r ? (r->rows.empty() ? std::string("no row") : r->rows[0][0].toString()) : con.lastError().message)
                              << ", SQL Server " << (error ? "error " + std::to_string(error) : want);
            }
        }
        // Text compared as the server's collation compares it.
        ASSERT_TRUE(con.execBatch(m.fill())) << con.lastError().message;
        const std::string u = m.text();
        std::set<std::string> classes;
        long long equal = 0;
        for (const Row& r : m.p) {
            classes.insert(MeaningModel::fold(r.s));
            equal += MeaningModel::same(r.s, u);
        }
        const std::vector<std::pair<std::string, long long>> counts = {
            {"SELECT COUNT(*) FROM P WHERE S = '" + u + "'", equal},
            {"SELECT COUNT(*) FROM P WHERE UPPER(S) = '" + u + "'", equal},
            {"SELECT COUNT(*) FROM P WHERE '" + u + "' = LTRIM(S) + ''", equal},
            {"SELECT COUNT(*) FROM P WHERE CASE S WHEN '" + u + "' THEN 1 ELSE 0 END = 1", equal},
            {"SELECT COUNT(*) FROM P WHERE LOWER(S) IN ('" + u + "', 'zz')", equal},
            {"SELECT COUNT(DISTINCT UPPER(S)) FROM P", static_cast<long long>(classes.size())},
            {"SELECT COUNT(*) FROM (SELECT LTRIM(S) AS X FROM P GROUP BY LTRIM(S)) g", static_cast<long long>(classes.size())},
            {"SELECT COUNT(*) FROM (SELECT DISTINCT S + '' AS X FROM P) g", static_cast<long long>(classes.size())},
        };
        const auto& [query, expected] = counts[m.below(counts.size())];
        auto r = con.query(query);
        if (!r || r->rows.empty() || r->rows[0][0].toInt() != expected) {
            ++wrong;
            ADD_FAILURE() << query << ": " << (r && !r->rows.empty() ? r->rows[0][0].toString() : con.lastError().message)
                          << ", SQL Server " << expected;
        }
    }
}

} // namespace
