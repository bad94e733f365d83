#pragma once
// Pieces the demo-based fixtures share: the data modules of one test, and a
// copy of a built demo that names its own folder.

#include "platform/db/Connection.h"
#include "session/SysSession.h"
#include "session/data/DataCMN.h"
#include "session/data/DataSYS.h"
#include "session/data/DataTIL.h"
#include "session/data/DataVTX.h"
#include "suite/demo/DemoBuilder.h"
#include "tests/support/Corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

inline void createDataModules()
{
    Session = TSession{};
    cData = new TcData;
    gData = new TgData;
    sData = new TsData;
    tData = new TtData;
}

inline void deleteDataModules()
{
    delete cData;
    delete gData;
    delete sData;
    delete tData;
    cData = nullptr;
    gData = nullptr;
    sData = nullptr;
    tData = nullptr;
}

// Copies the demo in `templ` to `folder`; the copy's settings file and its
// service and settings rows then name the copy's folder.
inline void copyDemo(const std::filesystem::path& templ, const std::string& folder)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    for (const auto& e : fs::directory_iterator(templ))
        fs::copy_file(e.path(), fs::path(folder) / e.path().filename());
    const std::string from = "embedded:" + templ.string();
    const std::string host = "embedded:" + folder;
    std::string ini = readFile(fs::path(folder) / suite::kDemoSettingsFile);
    for (std::size_t at; (at = ini.find(from)) != std::string::npos;)
        ini.replace(at, from.size(), host);
    std::ofstream(fs::path(folder) / suite::kDemoSettingsFile, std::ios::trunc) << ini;
    db::Connection c;
    ASSERT_TRUE(c.open(suite::demoConnectionString(folder, suite::kDemoCommonDB)));
    ASSERT_TRUE(c.execBatch("UPDATE vcServices SET LocDBHost = '" + host + "' ;\r\n"
                            "UPDATE vcSettings SET DBHost = '" + host + "' ;"));
}

} // namespace testsupport
