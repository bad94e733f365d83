/*
 * Splits corpus files into named SQL entries for tests to compare with. A "-- @name" line opens an
 * entry, the other marker lines set its fields, and the remaining lines gather into its SQL until
 * the next name or the end of the file.
 */
#pragma once
// The SQL corpus of tests/corpus/*.sql:
//   -- @name <Unit>.<routine>[.n]
//   -- @db common|company|local|remote
//   -- @run query|batch
//   <SQL text>
// Batch lines are joined by CR LF, as the execute routines send them.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct CorpusEntry {
    std::string name, db, run, sql;
    int line = 0;
};

inline std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<CorpusEntry> parseCorpus(const std::filesystem::path& file)
{
    std::vector<CorpusEntry> out;
    std::istringstream in(readFile(file));
    std::string line;
    int n = 0;
    // Drops the line ends and spaces at the end of the last entry, so blank lines between entries
    // do not count as SQL.
    auto finish = [&] {
        if (out.empty())
            return;
        auto& s = out.back().sql;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
            s.pop_back();
    };
    while (std::getline(in, line)) {
        ++n;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("-- @name ", 0) == 0) {
            finish();
            // Database and run mode have defaults, so an entry states only what differs. n is the
            // 1-based line of the marker.
            out.push_back({line.substr(9), "company", "query", "", n});
        } else if (!out.empty() && line.rfind("-- @db ", 0) == 0) {
            out.back().db = line.substr(7);
        } else if (!out.empty() && line.rfind("-- @run ", 0) == 0) {
            out.back().run = line.substr(8);
        } else if (!out.empty() && line.rfind("-- @", 0) == 0) {
            // notes
        } else if (!out.empty()) {
            if (out.back().sql.empty() && line.empty())
                continue;
            // The run mode is looked up for each line, so "@run batch" must stand before the SQL.
            out.back().sql += line + (out.back().run == "batch" ? "\r\n" : "\n");
        }
    }
    finish();
    return out;
}

inline std::vector<std::filesystem::path> corpusFiles(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> files;
    for (const auto& f : std::filesystem::directory_iterator(dir))
        if (f.path().extension() == ".sql")
            files.push_back(f.path());
    // Directory iteration has no fixed order; sorting makes runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace testsupport
