#pragma once
// Settings of the database layer itself (not of the program's connections):
// ODBC driver names, the time-out of the connection checks and the embedded
// engine's clock.

#include <mutex>
#include <optional>
#include <string>

namespace db {

struct LayerSettings {
    // Driver used for every ODBC connector but "SQLODBC".
    std::string odbcDriver = "FreeTDS";
    // Driver used for the "SQLODBC" connector.
    std::string odbcDriverSqlOdbc = "ODBC Driver 18 for SQL Server";
    // Seconds a connection check may wait for the server over ODBC: the
    // statement with which a connect proves the link, and the heartbeat
    // (which passes it to Connection::query). 0 = no limit. The program sets
    // it from its settings file ([KWP] CheckTimeout).
    int checkTimeoutSeconds = 15;
    // "yyyy-mm-dd hh:nn:ss": the embedded engine's pinned "now" for every
    // connection. Empty: the workstation's clock. A folder's own
    // "engine.conf" (clock=...) overrides it for the databases in it.
    std::string embeddedClock;

    static LayerSettings& instance();
};

} // namespace db
