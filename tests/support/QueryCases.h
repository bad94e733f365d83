#pragma once
// A table of queries and the text each must give (testsupport::queryText):
// an expectation starting "ERROR" needs only that start of the answer, so a
// case may name the error number alone.

#include "tests/support/ResultGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using QueryCases = std::vector<std::pair<std::string, std::string>>;

inline void expectQueryCases(db::Connection& con, const QueryCases& cases)
{
    for (const auto& [sql, expected] : cases) {
        SCOPED_TRACE(sql);
        const std::string got = queryText(con, sql);
        if (expected.rfind("ERROR", 0) == 0)
            EXPECT_EQ(got.substr(0, expected.size()), expected) << got;
        else
            EXPECT_EQ(got, expected);
    }
}

} // namespace testsupport
