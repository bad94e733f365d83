// Connection-string mapping rows where one setting could be taken for
// another: the local-server alias ".", and a Trusted_Connection that says
// "No" beside an Integrated Security that asks for the login of the user.

#include "platform/db/Backends.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Row {
    const char* name;
    const char* ado;
    const char* odbc;
};

const Row kRows[] = {
    {"dot_is_the_local_server", "Provider=SQLOLEDB;User ID=u;Password=p;Initial Catalog=d;Data Source=.;",
     "Driver={FreeTDS};Server=localhost;Database=d;UID=u;PWD=p;TDS_Version=7.4;ClientCharset=UTF-8;"},
    {"dot_with_instance", "Provider=SQLOLEDB;Data Source=.\\SQLEXPRESS;Initial Catalog=d;",
     "Driver={FreeTDS};Server=localhost\\SQLEXPRESS;Database=d;TDS_Version=7.4;ClientCharset=UTF-8;"},
    {"dot_with_port", "Provider=SQLOLEDB;Data Source=.,1500;",
     "Driver={FreeTDS};Server=localhost,1500;TDS_Version=7.4;ClientCharset=UTF-8;"},
    {"a_dotted_host_is_not_the_alias", "Provider=SQLOLEDB;Data Source=.example;",
     "Driver={FreeTDS};Server=.example;TDS_Version=7.4;ClientCharset=UTF-8;"},
    {"integrated_security_wins_over_trusted_no",
     "Provider=SQLOLEDB;Integrated Security=SSPI;Trusted_Connection=No;User ID=u;Password=p;Data Source=h;",
     "Driver={FreeTDS};Server=h;Trusted_Connection=Yes;TDS_Version=7.4;ClientCharset=UTF-8;"},
    {"trusted_no_keeps_the_login", "Provider=SQLOLEDB;Trusted_Connection=No;User ID=u;Password=p;Data Source=h;",
     "Driver={FreeTDS};Server=h;UID=u;PWD=p;TDS_Version=7.4;ClientCharset=UTF-8;"},
    {"integrated_security_false_keeps_the_login",
     "Provider=SQLOLEDB;Integrated Security=False;User ID=u;Password=p;Data Source=h;",
     "Driver={FreeTDS};Server=h;UID=u;PWD=p;TDS_Version=7.4;ClientCharset=UTF-8;"},
};

class OdbcKeyRows : public ::testing::TestWithParam<Row> {};

TEST_P(OdbcKeyRows, Maps)
{
    const Row& r = GetParam();
    int timeout = -1;
    EXPECT_EQ(db::mapToOdbc(r.ado, &timeout), r.odbc);
}

INSTANTIATE_TEST_SUITE_P(Rows, OdbcKeyRows, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

} // namespace
