#pragma once
// One database connection of the program. It is opened from the ADO-style
// connection string that the data modules build, and picks its backend from
// it: "Data Source=embedded:<folder>" (or "Server=") opens the embedded SQLite
// engine, anything else goes to SQL Server through ODBC.

#include "Error.h"
#include "Params.h"
#include "Result.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <cstddef>
#include <optional>
#include <string>

namespace db {

// A read-only call's result past its limit of bytes.
Error resultTooLarge(std::size_t limit);
// What a value of a result holds in memory, for that limit.
std::size_t heldBytes(const Value& v);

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
    // Like execBatch and query, with the ":name" tokens of the text bound to
    // the values of that name (any type; a token without a value fails).
    virtual bool execParams(const std::string& sql, const Params& params, Error& err) = 0;
    virtual bool queryParams(const std::string& sql, const Params& params, Result& out, Error& err) = 0;
    // Like query, for a text that must only read: one that would change
    // anything is refused and changes nothing (error 50000, "42000").
    virtual bool queryReadOnly(const std::string& sql, Result& out, Error& err);
    // The bytes a read-only call's result may hold (0: no limit); past them
    // the call fails with resultTooLarge().
    std::size_t readOnlyLimit = 0;
    // A statement with one named blob parameter (":name" in the text, which
    // must hold it).
    virtual bool execWithBlob(const std::string& sql, const std::string& paramName,
                              const Blob& data, Error& err);
    // One statement run once for every set of values next() gives, all in
    // one transaction (see Connection::execEach).
    virtual bool execEach(const std::string& sql, const Params& values, const std::function<bool()>& next,
                          Error& err) = 0;
    virtual long long rowsAffected() const = 0;
    // A group of batches in one transaction (see Connection::beginGroup).
    // By default every batch is its own transaction, as without a group.
    virtual bool beginGroup(Error& err) { return true; }
    virtual bool endGroup(bool keep, Error& err) { return true; }
    // Reads that share one read transaction (see Connection::beginReads).
    virtual void beginReads() {}
    virtual void endReads() {}
    // How often the backend translated a text and prepared a statement since it opened.
    struct CacheCounts {
        long long translations = 0;
        long long prepares = 0;
    };
    virtual CacheCounts cacheCounts() const { return {}; }
    // How long the statements that follow may wait for the server's answer
    // (seconds, 0 = no limit). A backend whose server cannot keep it waiting
    // has nothing to limit.
    virtual void setQueryTimeout(int seconds) { (void)seconds; }
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Closes what was open, then connects with the given string.
    bool open(const std::string& connectionString);
    // Asked while another call on this connection waits on the server (on
    // the thread the program runs such calls on), the answer is the state
    // the call before that one left, and the driver is not disturbed.
    bool isConnected() const;
    void close();

    const std::string& connectionString() const { return connStr_; }

    bool execBatch(const std::string& sql);
    std::optional<Result> query(const std::string& sql);
    // query, with a limit on the wait for the server's answer (seconds, 0 =
    // none): over ODBC a server that stays silent fails the call ("HYT00")
    // instead of blocking the caller. The calls after it have no limit again.
    std::optional<Result> query(const std::string& sql, int timeoutSeconds);
    // A query that may only read (report datasets): a text that would change
    // data is refused and changes nothing.
    // maxBytes (0: no limit) bounds what its result holds while it is read:
    // past it the call fails with SQLSTATE "HY001" and nothing is kept.
    std::optional<Result> queryReadOnly(const std::string& sql, std::size_t maxBytes = 0);
    bool execWithBlob(const std::string& sql, const std::string& paramName, const Blob& data);
    // Named parameters of any type, ":name" in the text, usable in every form
    // the text may take (IF EXISTS (...) UPDATE ... ELSE INSERT ... included).
    // execParams runs as one transaction like execBatch.
    bool execParams(const std::string& sql, const std::vector<std::pair<std::string, Value>>& params);
    std::optional<Result> queryParams(const std::string& sql,
                                      const std::vector<std::pair<std::string, Value>>& params);

    // One statement with ":name" parameters, run once for every set of
    // values: before each run next() sets them in values (the same names in
    // the same order every time) and answers false when there are no more.
    // The runs are one transaction, every one of them or none. Many rows of
    // one form go in at a fraction of the cost of a batch of literal
    // statements: the embedded engine translates and prepares the text once,
    // SQL Server gets them as few parameterised requests. next() must not
    // use this connection. Afterwards rowsAffected() answers the rows of all
    // runs on the embedded engine; over ODBC, those the driver reported.
    bool execEach(const std::string& sql, const Params& values, const std::function<bool()>& next);

    // Rows changed by the last statement that changed rows in the last call
    // (0 when it changed none: a query, SET, PRINT, an IF not taken).
    long long rowsAffected() const;
    Backend::CacheCounts cacheCounts() const { return backend_ ? backend_->cacheCounts() : Backend::CacheCounts{}; }

    // The batches until endGroup run in one transaction: each batch is still
    // all or nothing on its own (a failed one is undone alone and the next
    // goes on), and endGroup(true) keeps the lot or, failing, nothing.
    // Long runs of DDL (the schema upgrade) are much cheaper so. The embedded
    // engine only; elsewhere every batch still commits on its own.
    bool beginGroup();
    bool endGroup(bool keep = true);

    // The reads until endReads share one read transaction, so they see one
    // state of the database and a screen that reads row by row starts one
    // transaction, not one a query. A write, a group or a failed statement
    // in between ends it first. The embedded engine only; over ODBC each
    // read stands alone as before.
    void beginReads();
    void endReads();

    const Error& lastError() const { return err_; }
    bool isEmbedded() const { return embedded_; }

private:
    // Runs call (which reports into the Error it is given) as a call that
    // waits on a server: through LayerSettings::serverCallRunner over ODBC,
    // one call at a time; its failure lands in lastError().
    bool serverCall(bool remote, const std::function<bool(Error&)>& call);
    // serverCall for a call that needs the connection open.
    bool connectedCall(const std::function<bool(Error&)>& call);
    // What the answers asked while a call runs come from; set at each call's end.
    void noteState();
    void closeBackend();

    std::unique_ptr<Backend> backend_;
    std::string connStr_;
    Error err_;
    std::atomic<bool> embedded_{false};
    mutable std::mutex callMutex_;
    std::atomic<bool> hasBackend_{false}, connectedSeen_{false};
    std::atomic<long long> rowsSeen_{0};
};

// Connection::beginReads for as long as it lives.
class SharedReads {
public:
    explicit SharedReads(Connection& c) : c_(c) { c_.beginReads(); }
    ~SharedReads() { c_.endReads(); }
    SharedReads(const SharedReads&) = delete;
    SharedReads& operator=(const SharedReads&) = delete;

private:
    Connection& c_;
};

} // namespace db
