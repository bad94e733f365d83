#pragma once
// The demo databases: a Common, a company and an empty local database on the
// embedded engine, with the settings file that points the program at them,
// so the whole program runs on one machine with no server.

#include <string>
#include <vector>

namespace suite {

inline constexpr const char* kDemoCommonDB = "VTXCommon";
inline constexpr const char* kDemoCompanyDB = "VTXCompany";
inline constexpr const char* kDemoLocalDB = "VTXLocal";
inline constexpr const char* kDemoSettingsFile = "vtxKWP.ini";
inline constexpr const char* kDemoDBUser = "sa";
inline constexpr const char* kDemoDBPassword = "VtxDemo1";

struct DemoOutcome {
    bool ok = false;
    std::string error;                // why the build stopped (ok is false)
    std::string folder;               // the absolute folder built into
    std::string today;                // the "today" the data is relative to
    std::vector<std::string> created; // "VTXCompany.STKMaster": tables created by this run
    std::vector<std::string> altered; // "VTXCompany.SYSBranch.BRRegNo": columns added by this run
    std::vector<std::string> filled;  // "VTXCompany.STKMaster": tables that got their rows in this run
    std::vector<std::string> files;   // settings or clock files written by this run
};

// Builds the demo in folder, or completes one built before: a table is
// created only when it is missing (a missing column or index is added) and
// gets its demo rows only while it holds no rows; the settings file is
// written only when missing. So a second run on the same folder changes
// nothing. today is "yyyy/mm/dd" (empty: the machine's date); every date of
// the demo data is relative to it. pinClock also writes engine.conf, which
// pins the engine's "now" for the folder's databases to today 09:00:00.
DemoOutcome buildDemo(const std::string& folder, const std::string& today = {}, bool pinClock = false);

// The size option of the demo: a company with many stock items and debtor
// transactions, one account (kScaleAccount) holding a large share of them.
inline constexpr const char* kScaleAccount = "SCA900";
struct DemoScale {
    long long items = 200000;
    long long transactions = 2000000;
    long long bigAccountTransactions = 50000;
    long long documents = 300000; // DOCHeader rows over three branches, kScaleAccount holding one in fifty
};

// Adds the size option's rows to a demo built by buildDemo: stock items
// "SC000000".. with P1/P2 prices and on-hand, debtor transactions of the
// accounts "SCA000000".. and kScaleAccount, and their documents. Rows already added are kept (a
// second run adds nothing).
DemoOutcome growDemo(const std::string& folder, const DemoScale& scale = {});

// The machine's local date as "yyyy/mm/dd".
std::string machineToday();

// The connection string the program builds for a database of an embedded
// folder (connector "SQLOLEDB.1", the demo user and password).
std::string demoConnectionString(const std::string& absoluteFolder, const std::string& catalog);

} // namespace suite
