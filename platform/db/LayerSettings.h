#pragma once
// Settings of the database layer itself (not of the program's connections):
// ODBC driver names, the time-out of the connection checks and the embedded
// engine's clock.

#include <functional>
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
    // Seconds any other statement over ODBC may wait for the server's answer
    // (ADO's command time-out); a limit a call gives (the checks) wins.
    int statementTimeoutSeconds = 30;
    // Runs each call that waits on a server over ODBC (connect, statement,
    // close) and returns once it has ended; the program runs them off the
    // window's thread so the window keeps painting. Unset: in place.
    std::function<void(const std::function<void()>& call)> serverCallRunner;
    // "yyyy-mm-dd hh:nn:ss": the embedded engine's pinned "now" for every
    // connection. Empty: the workstation's clock. A folder's own
    // "engine.conf" (clock=...) overrides it for the databases in it.
    std::string embeddedClock;

    static LayerSettings& instance();
};

} // namespace db
