#pragma once
// One database connection of the program. It is opened from the ADO-style
// connection string that the data modules build, and picks its backend from
// it: "Data Source=embedded:<folder>" (or "Server=") opens the embedded SQLite
// engine, anything else goes to SQL Server through ODBC.

#include "Error.h"
#include "Result.h"

#include <memory>
#include <optional>
#include <string>

namespace db {

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool open(const std::string& connectionString, Error& err) = 0;
    virtual bool isConnected() const = 0;
    virtual void close() = 0;
    // The whole text as one command in one transaction: all or nothing.
    virtual bool execBatch(const std::string& sql, Error& err) = 0;
    // Runs the text and answers the last result set it produced (empty
    // result when it produced none).
    virtual bool query(const std::string& sql, Result& out, Error& err) = 0;
    // A statement with one named blob parameter (":name" in the text).
    virtual bool execWithBlob(const std::string& sql, const std::string& paramName,
                              const Blob& data, Error& err) = 0;
    virtual long long rowsAffected() const = 0;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Closes what was open, then connects with the given string.
    bool open(const std::string& connectionString);
    bool isConnected() const;
    void close();

    const std::string& connectionString() const { return connStr_; }

    bool execBatch(const std::string& sql);
    std::optional<Result> query(const std::string& sql);
    bool execWithBlob(const std::string& sql, const std::string& paramName, const Blob& data);

    // Rows changed by the last statement of the last batch or query.
    long long rowsAffected() const;

    const Error& lastError() const { return err_; }
    bool isEmbedded() const { return embedded_; }

private:
    std::unique_ptr<Backend> backend_;
    std::string connStr_;
    Error err_;
    bool embedded_ = false;
};

} // namespace db
