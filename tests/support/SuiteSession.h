#pragma once
// A session signed in to company "01", branch "001" as KWPUSER of group
// "WEB", with the Common and company data modules on fresh embedded
// databases that hold the suite's schema.

#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysSession.h"
#include "tests/support/Corpus.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace testsupport {

class SuiteSession : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { closeAll(); }

    void fresh()
    {
        closeAll();
        dir = std::make_unique<TempDir>();
        Session = TSession{};
        Session.Env.Suite = QStringLiteral("VELTRIX");
        Session.Company.CO = QStringLiteral("01");
        Session.Branch.Branch = QStringLiteral("001");
        Session.User.UserCode = QStringLiteral("KWPUSER");
        Session.User.UserGroup = QStringLiteral("WEB");
        cData = new TcData;
        gData = new TgData;
        ASSERT_TRUE(cData->VeltrixCommon.open(embeddedConnString(dir->str(), "Common")));
        ASSERT_TRUE(gData->Veltrix.open(embeddedConnString(dir->str(), "Company")));
        const std::filesystem::path schema = std::filesystem::path(VTX_SUITE_DIR) / "schema";
        common(readFile(schema / "common.sql"));
        company(readFile(schema / "company.sql"));
        sfvtx_CreateMemTables();
    }

    void closeAll()
    {
        delete cData;
        delete gData;
        cData = nullptr;
        gData = nullptr;
    }

    void common(const std::string& sql) { ASSERT_TRUE(cData->VeltrixCommon.execBatch(sql)) << cData->VeltrixCommon.lastError().message; }
    void company(const std::string& sql) { ASSERT_TRUE(gData->Veltrix.execBatch(sql)) << gData->Veltrix.lastError().message; }

    std::unique_ptr<TempDir> dir;
};

} // namespace testsupport
