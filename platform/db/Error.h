#pragma once

#include <string>

namespace db {

// The database's own error: its text, native error number and SQLSTATE.
struct Error {
    std::string message;
    int nativeCode = 0;
    std::string sqlState;

    bool isSet() const { return !message.empty() || nativeCode != 0; }
    void clear() { *this = Error{}; }
};

} // namespace db
