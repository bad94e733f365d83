#pragma once
// The SQL text of one entry of the corpus (tests/corpus/<file>), for tests
// that compare what a unit sends with what the corpus holds. Each file is
// read once; a missing entry fails the test.

#include "tests/support/Corpus.h"

#include <QString>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

inline QString corpusText(const std::string& file, const std::string& name)
{
    static std::map<std::string, std::vector<CorpusEntry>> files;
    auto it = files.find(file);
    if (it == files.end())
        it = files.emplace(file, parseCorpus(std::filesystem::path(VTX_TESTS_DIR) / "corpus" / file)).first;
    for (const auto& e : it->second)
        if (e.name == name)
            return QString::fromStdString(e.sql);
    ADD_FAILURE() << "no corpus entry " << name << " in " << file;
    return {};
}

} // namespace testsupport
