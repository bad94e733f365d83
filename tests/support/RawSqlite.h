#pragma once
// A database file read with SQLite itself, past the engine: how values are
// stored (their storage classes), which the engine's T-SQL does not show.

#include <sqlite3.h>

#include <string>

namespace testsupport {

// Rows as "a|b;c|d", or "ERROR <message>".
inline std::string rawQuery(const std::string& file, const std::string& sql)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        return "ERROR open";
    }
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        out = std::string("ERROR ") + sqlite3_errmsg(h);
    } else {
        for (int row = 0; sqlite3_step(st) == SQLITE_ROW; ++row) {
            if (row)
                out += ';';
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (c)
                    out += '|';
                const unsigned char* t = sqlite3_column_text(st, c);
                out += t ? reinterpret_cast<const char*>(t) : "NULL";
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

} // namespace testsupport
