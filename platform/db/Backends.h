#pragma once
// Factories of the two backends behind db::Connection.

#include "Connection.h"

#include <memory>
#include <string>

namespace db {

std::unique_ptr<Backend> makeEmbeddedBackend();
std::unique_ptr<Backend> makeOdbcBackend();

// The ODBC connection string that an ADO-style string maps to: Data
// Source/Server -> Server, Initial Catalog -> Database, User ID/Password ->
// UID/PWD, Integrated Security=SSPI -> Trusted_Connection=Yes, Connect
// Timeout -> the login timeout (answered in loginTimeoutSeconds, 0 = none),
// Application Name -> APP, Encrypt kept. The driver is the layer's setting.
// Empty when a value cannot be carried to the driver.
std::string mapToOdbc(const std::string& adoConnectionString, int* loginTimeoutSeconds = nullptr);

} // namespace db
