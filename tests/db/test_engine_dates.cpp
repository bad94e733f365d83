// Dates in the embedded engine as SQL Server reads and writes them: CONVERT's
// input and output styles, the calendar's limits, what a datetime column
// takes, and DATENAME's names.

#include "platform/db/Connection.h"
#include "tests/support/QueryCases.h"
#include "tests/support/ResultGrid.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using db::Connection;
using testsupport::embeddedConnString;
using testsupport::TempDir;

namespace {

class EngineDates : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(con.open(embeddedConnString(dir.str(), "Dates"))) << con.lastError().message;
        ASSERT_TRUE(con.execBatch("CREATE TABLE W (K int NOT NULL, D datetime NULL, E date NULL, S smalldatetime NULL) ;"
                                  "INSERT INTO W (K, D, E) VALUES (1, '2026-12-07 13:05:09.123', '2026-12-07')"))
            << con.lastError().message;
    }

    void expectCases(const testsupport::QueryCases& cases) { testsupport::expectQueryCases(con, cases); }

    TempDir dir;
    Connection con;
};

TEST_F(EngineDates, TextReadsInTheStyleGiven)
{
    expectCases({
        {"SELECT CONVERT(datetime, '07/12/2026', 103)", "2026-12-07 00:00:00.000"},
        {"SELECT CONVERT(datetime, '07/12/2026', 101)", "2026-07-12 00:00:00.000"},
        {"SELECT CONVERT(datetime, '07/12/2026')", "2026-07-12 00:00:00.000"},
        {"SELECT CONVERT(datetime, '07/12/26', 3)", "2026-12-07 00:00:00.000"},
        {"SELECT CONVERT(datetime, '07.12.2026', 104)", "2026-12-07 00:00:00.000"},
        {"SELECT CONVERT(datetime, '07-12-2026', 105)", "2026-12-07 00:00:00.000"},
        {"SELECT CONVERT(datetime, '26.12.07', 2)", "2026-12-07 00:00:00.000"},
        {"SELECT CONVERT(datetime, '2026.12.07', 102)", "2026-12-07 00:00:00.000"},
        {"SELECT CONVERT(datetime, '07 Dec 2026', 106)", "2026-12-07 00:00:00.000"},
        {"SELECT CONVERT(datetime, 'Dec 07, 2026', 107)", "2026-12-07 00:00:00.000"},
        {"SELECT CONVERT(datetime, '12-07-2026', 110)", "2026-12-07 00:00:00.000"},
        {"SELECT CONVERT(datetime, '2026/12/07', 111)", "2026-12-07 00:00:00.000"},
        {"SELECT CONVERT(datetime, '20261207', 112)", "2026-12-07 00:00:00.000"},
        {"SELECT CONVERT(datetime, '261207', 12)", "2026-12-07 00:00:00.000"},
        {"SELECT CONVERT(datetime, '07 Dec 2026 13:05:09:123', 113)", "2026-12-07 13:05:09.123"},
        {"SELECT CONVERT(datetime, '13:05:09', 108)", "1900-01-01 13:05:09.000"},
        {"SELECT CONVERT(datetime, '2026-12-07 13:05:09', 120)", "2026-12-07 13:05:09.000"},
        {"SELECT CONVERT(datetime, '2026-12-07T13:05:09.123', 126)", "2026-12-07 13:05:09.123"},
        {"SELECT CONVERT(datetime, '12/07/26 1:05:09 PM', 22)", "2026-12-07 13:05:09.000"},
        {"SELECT CONVERT(datetime, 'Dec  7 2026 12:00AM', 100)", "2026-12-07 00:00:00.000"},
        {"SELECT CONVERT(datetime, '07/12/2026', 99)", "ERROR 281"},
        {"SELECT CONVERT(datetime, '07/12/2026', 130)", "ERROR 281"},
        {"SELECT CONVERT(datetime, '31/02/2026', 103)", "ERROR 242"},
        {"SELECT CONVERT(datetime, 'someday', 103)", "ERROR 241"},
        {"SELECT CAST('2026-02-30' AS datetime)", "ERROR 242"},
        {"SELECT CAST('2026-02-29' AS datetime)", "ERROR 242"},
        {"SELECT CAST('2028-02-29' AS datetime)", "2028-02-29 00:00:00.000"},
        {"SELECT CAST('1752-12-31' AS datetime)", "ERROR 242"},
        {"SELECT CAST('2026-12-07 24:00' AS datetime)", "ERROR 242"},
        {"SELECT CAST('hello' AS datetime)", "ERROR 241"},
        {"SELECT CAST('' AS datetime)", "1900-01-01 00:00:00.000"},
        {"SELECT CAST('2026-12-07 10:00:00.995' AS datetime)", "2026-12-07 10:00:00.997"},
        {"SELECT CAST('2026-12-07 23:59:59.999' AS datetime)", "2026-12-08 00:00:00.000"},
        {"SELECT CAST('2026-12-07 10:00:29.999' AS smalldatetime)", "2026-12-07 10:01:00.000"},
        {"SELECT CAST('07 December 2026' AS date)", "2026-12-07"},
        {"SELECT TRY_CONVERT(datetime, '31/02/2026', 103)", "NULL"},
        {"SELECT ISDATE('2026-12-07'), ISDATE('12/07/2026'), ISDATE('2026-02-30'), ISDATE(''), ISDATE('x'), ISDATE(NULL), "
         "ISDATE(5)",
         "1|1|0|0|0|0|0"},
    });
}

TEST_F(EngineDates, DatesWriteInTheStyleGiven)
{
    expectCases({
        {"SELECT CONVERT(varchar(30), D, 106) FROM W", "07 Dec 2026"},
        {"SELECT CONVERT(varchar(30), D, 6) FROM W", "07 Dec 26"},
        {"SELECT CAST(D AS varchar(30)) FROM W", "Dec  7 2026  1:05PM"},
        {"SELECT CAST(CAST('2026-12-07' AS datetime) AS varchar(30))", "Dec  7 2026 12:00AM"},
        {"SELECT CONVERT(varchar(30), D, 0) FROM W", "Dec  7 2026  1:05PM"},
        {"SELECT CONVERT(varchar(30), D, 1) FROM W", "12/07/26"},
        {"SELECT CONVERT(varchar(30), D, 101) FROM W", "12/07/2026"},
        {"SELECT CONVERT(varchar(30), D, 103) FROM W", "07/12/2026"},
        {"SELECT CONVERT(varchar(30), D, 104) FROM W", "07.12.2026"},
        {"SELECT CONVERT(varchar(30), D, 105) FROM W", "07-12-2026"},
        {"SELECT CONVERT(varchar(30), D, 107) FROM W", "Dec 07, 2026"},
        {"SELECT CONVERT(varchar(30), D, 108) FROM W", "13:05:09"},
        {"SELECT CONVERT(varchar(30), D, 109) FROM W", "Dec  7 2026  1:05:09:123PM"},
        {"SELECT CONVERT(varchar(30), D, 110) FROM W", "12-07-2026"},
        {"SELECT CONVERT(varchar(30), D, 111) FROM W", "2026/12/07"},
        {"SELECT CONVERT(varchar(30), D, 112) FROM W", "20261207"},
        {"SELECT CONVERT(varchar(30), D, 113) FROM W", "07 Dec 2026 13:05:09:123"},
        {"SELECT CONVERT(varchar(30), D, 114) FROM W", "13:05:09:123"},
        {"SELECT CONVERT(varchar(30), D, 120) FROM W", "2026-12-07 13:05:09"},
        {"SELECT CONVERT(varchar(30), D, 121) FROM W", "2026-12-07 13:05:09.123"},
        {"SELECT CONVERT(varchar(30), D, 22) FROM W", "12/07/26  1:05:09 PM"},
        {"SELECT CONVERT(varchar(30), D, 23) FROM W", "2026-12-07"},
        {"SELECT CONVERT(varchar(30), D, 126) FROM W", "2026-12-07T13:05:09.123"},
        {"SELECT CONVERT(varchar(30), E, 103) FROM W", "07/12/2026"},
        {"SELECT CAST(E AS varchar(30)) FROM W", "2026-12-07"},
        {"SELECT CONVERT(varchar(30), D, 99) FROM W", "ERROR 281"},
        {"SELECT CONVERT(varchar(8), D, 103) FROM W", "07/12/20"},
        // Text stays text: a style is for dates.
        {"SELECT CONVERT(varchar(30), '2026-12-07', 103)", "2026-12-07"},
        {"SELECT CONVERT(varchar(30), CAST(1234.567 AS money), 1)", "1,234.57"},
        {"SELECT CONVERT(varchar(30), DATEADD(day, 1, D), 103) FROM W", "08/12/2026"},
    });
}

TEST_F(EngineDates, DateNameGivesNames)
{
    expectCases({
        {"SELECT DATENAME(month, D), DATENAME(weekday, D), DATENAME(dw, D), DATENAME(year, D), DATENAME(day, D) FROM W",
         "December|Monday|Monday|2026|7"},
        {"SELECT DATENAME(mm, '2026-01-04'), DATENAME(weekday, '2026-01-04')", "January|Sunday"},
    });
}

// A datetime column takes what SQL Server takes, as SQL Server reads it.
TEST_F(EngineDates, DateColumnsTakeDatesOnly)
{
    for (const char* bad : {"'hello'", "'2026-02-30'", "'13/13/2026'"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(con.execBatch(std::string("INSERT INTO W (K, D) VALUES (2, ") + bad + ")"));
        EXPECT_TRUE(con.lastError().nativeCode == 241 || con.lastError().nativeCode == 242) << con.lastError().message;
        EXPECT_FALSE(con.execBatch(std::string("UPDATE W SET D = ") + bad + " WHERE K = 1"));
    }
    ASSERT_TRUE(con.execBatch("INSERT INTO W (K, D, E) VALUES (3, '', '') ;"
                              "INSERT INTO W (K, D, E) VALUES (4, '12/07/2026', '07 Dec 2026') ;"
                              "INSERT INTO W (K, D) VALUES (5, 2)"))
        << con.lastError().message;
    expectCases({
        {"SELECT D, E FROM W WHERE K = 3", "1900-01-01 00:00:00.000|1900-01-01"},
        {"SELECT D, E FROM W WHERE K = 4", "2026-12-07 00:00:00.000|2026-12-07"},
        {"SELECT D FROM W WHERE K = 5", "1900-01-03 00:00:00.000"},
        {"SELECT K FROM W WHERE D = 'hello'", "ERROR 241"},
        {"SELECT K FROM W WHERE D = '12/07/2026'", "4"},
        {"SELECT K FROM W WHERE D >= '2026-12-07' ORDER BY K", "1;4"},
    });
}

} // namespace
