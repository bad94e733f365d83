#pragma once
// Golden byte files of printed slips: tests/output/golden/<name>.bin holds
// the exact bytes and <name>.txt their decoded text beside it. A mismatch
// shows the difference of the decoded texts. VTX_UPDATE_GOLDEN=1 rewrites
// both files from the bytes printed now.

#include "tests/support/Corpus.h"
#include "tests/support/SlipDecoder.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace testsupport {

inline void expectGolden(const std::string& name, const QByteArray& bytes)
{
    const std::filesystem::path dir = std::filesystem::path(VTX_TESTS_DIR) / "output" / "golden";
    const auto bin = dir / (name + ".bin");
    const auto txt = dir / (name + ".txt");
    const std::string decoded = decodeSlip(bytes).toStdString();
    if (const char* u = std::getenv("VTX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
        std::filesystem::create_directories(dir);
        std::ofstream(bin, std::ios::binary).write(bytes.constData(), bytes.size());
        std::ofstream(txt, std::ios::binary) << decoded;
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(bin)) << "no golden file " << bin << " (VTX_UPDATE_GOLDEN=1 writes it)";
    const std::string want = readFile(bin);
    // The decoded texts first: their difference tells what changed.
    EXPECT_EQ(decodeSlip(QByteArray::fromStdString(want)).toStdString(), decoded) << name;
    EXPECT_EQ(readFile(txt), decodeSlip(QByteArray::fromStdString(want)).toStdString()) << name << ": .txt is not the decoded .bin";
    EXPECT_TRUE(want == bytes.toStdString()) << name << ": bytes differ";
}

} // namespace testsupport
