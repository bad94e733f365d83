#pragma once
// Rows as "a|b;c|d" for compact expectations.

#include "platform/db/Connection.h"
#include "platform/db/Result.h"

#include <string>

namespace testsupport {

inline std::string grid(const db::Result& r)
{
    std::string s;
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        if (i)
            s += ';';
        for (std::size_t c = 0; c < r.rows[i].size(); ++c) {
            if (c)
                s += '|';
            s += r.rows[i][c].isNull() ? "NULL" : r.rows[i][c].toString();
        }
    }
    return s;
}

// A query's rows as grid() text, or its error as "ERROR <number>: <message>".
inline std::string queryText(db::Connection& con, const std::string& sql)
{
    auto r = con.query(sql);
    if (!r)
        return "ERROR " + std::to_string(con.lastError().nativeCode) + ": " + con.lastError().message;
    return grid(*r);
}

} // namespace testsupport
