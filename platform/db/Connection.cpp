#include "Connection.h"
#include "Text.h"
#include "Backends.h"
#include "ConnectionString.h"
#include "LayerSettings.h"
#include "ReadOnly.h"

namespace db {

namespace {
Error notConnected()
{
    // What ADO says for an operation on a closed connection.
    return Error{"Operation is not allowed when the object is closed.", 3704, "08003"};
}

// No exception leaves the layer: whatever a backend throws (out of memory
// above all) is a failed call with its reason.
template <typename F>
bool guarded(Error& err, F&& f)
{
    try {
        return f();
    } catch (const std::exception& e) {
        err = Error{std::string("The database layer failed: ") + e.what(), 50000, "HY000"};
    } catch (...) {
        err = Error{"The database layer failed.", 50000, "HY000"};
    }
    return false;
}
} // namespace

Connection::Connection() = default;
Connection::~Connection() = default;

bool Connection::serverCall(bool remote, const std::function<bool(Error&)>& call)
{
    const auto& runner = LayerSettings::instance().serverCallRunner;
    if (!remote || !runner) {
        const bool ok = guarded(err_, [&] { return call(err_); });
        noteState();
        return ok;
    }
    // A call that comes in while another waits (a timer's, on the window's
    // thread) takes its turn; each keeps its own outcome.
    Error e;
    bool ok = false;
    runner([&] {
        std::lock_guard<std::mutex> lock(callMutex_);
        ok = guarded(e, [&] { return call(e); });
        noteState();
    });
    err_ = e;
    return ok;
}

void Connection::noteState()
{
    hasBackend_ = backend_ != nullptr;
    connectedSeen_ = backend_ && backend_->isConnected();
    rowsSeen_ = backend_ ? backend_->rowsAffected() : 0;
}

bool Connection::connectedCall(const std::function<bool(Error&)>& call)
{
    err_.clear();
    if (!isConnected()) {
        err_ = notConnected();
        return false;
    }
    // Asked again in its turn: a call that ran before it may have closed it.
    return serverCall(!embedded_, [&](Error& err) {
        if (!backend_ || !backend_->isConnected()) {
            err = notConnected();
            return false;
        }
        return call(err);
    });
}

bool Connection::open(const std::string& connectionString)
{
    err_.clear();
    const bool embedded = ConnectionString::parse(connectionString).isEmbedded();
    const bool remote = !embedded || (hasBackend_ && !embedded_);
    return serverCall(remote, [&](Error& err) {
        closeBackend();
        connStr_ = connectionString;
        embedded_ = embedded;
        backend_ = embedded_ ? makeEmbeddedBackend() : makeOdbcBackend();
        try {
            if (backend_->open(connectionString, err))
                return true;
        } catch (...) {
            backend_.reset();
            throw;
        }
        backend_.reset();
        return false;
    });
}

bool Connection::isConnected() const
{
    // While a call waits on the server on another thread, the backend and its
    // handles are that call's: the answer is then the state it found last.
    std::unique_lock<std::mutex> lock(callMutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return connectedSeen_;
    return backend_ && backend_->isConnected();
}

void Connection::close()
{
    if (!hasBackend_)
        return;
    Error kept = err_;
    serverCall(!embedded_, [this](Error&) {
        closeBackend();
        return true;
    });
    err_ = kept;
}

void Connection::closeBackend()
{
    if (backend_)
        backend_->close();
    backend_.reset();
}


bool Connection::execBatch(const std::string& sql)
{
    return connectedCall([&](Error& err) { return backend_->execBatch(sql, err); });
}

std::optional<Result> Connection::query(const std::string& sql)
{
    Result r;
    if (!connectedCall([&](Error& err) { return backend_->query(sql, r, err); }))
        return std::nullopt;
    return r;
}

bool Connection::beginGroup()
{
    return connectedCall([&](Error& err) { return backend_->beginGroup(err); });
}

bool Connection::endGroup(bool keep)
{
    return connectedCall([&](Error& err) { return backend_->endGroup(keep, err); });
}

void Connection::beginReads()
{
    if (embedded_ && isConnected())
        backend_->beginReads();
}

void Connection::endReads()
{
    if (embedded_ && isConnected())
        backend_->endReads();
}

std::optional<Result> Connection::queryReadOnly(const std::string& sql, std::size_t maxBytes)
{
    Result r;
    const bool ok = connectedCall([&](Error& err) {
        backend_->readOnlyLimit = maxBytes;
        const bool done = backend_->queryReadOnly(sql, r, err);
        backend_->readOnlyLimit = 0;
        return done;
    });
    if (!ok)
        return std::nullopt;
    return r;
}

Error resultTooLarge(std::size_t limit)
{
    return Error{"The result holds more than " + std::to_string(limit) + " bytes.", 0, "HY001"};
}

std::size_t heldBytes(const Value& v)
{
    std::size_t n = sizeof(Value);
    if (v.type() == ValueType::Text)
        n += v.text().size();
    else if (v.type() == ValueType::Blob)
        n += v.blob().size();
    return n;
}

bool Backend::queryReadOnly(const std::string& sql, Result& out, Error& err)
{
    err = notReadOnly();
    return false;
}

std::optional<Result> Connection::query(const std::string& sql, int timeoutSeconds)
{
    if (timeoutSeconds <= 0)
        return query(sql);
    Result r;
    // Set and taken back in the call's own turn, where no other call of this
    // connection can start a statement under it.
    if (!connectedCall([&](Error& err) {
            struct Limit {
                Backend& b;
                ~Limit() { b.setQueryTimeout(0); }
            } limit{*backend_};
            backend_->setQueryTimeout(timeoutSeconds);
            return backend_->query(sql, r, err);
        }))
        return std::nullopt;
    return r;
}

bool Connection::execWithBlob(const std::string& sql, const std::string& paramName, const Blob& data)
{
    return connectedCall([&](Error& err) { return backend_->execWithBlob(sql, paramName, data, err); });
}

bool Connection::execParams(const std::string& sql, const std::vector<std::pair<std::string, Value>>& params)
{
    return connectedCall([&](Error& err) { return backend_->execParams(sql, params, err); });
}

std::optional<Result> Connection::queryParams(const std::string& sql,
                                              const std::vector<std::pair<std::string, Value>>& params)
{
    Result r;
    if (!connectedCall([&](Error& err) { return backend_->queryParams(sql, params, r, err); }))
        return std::nullopt;
    return r;
}

bool Backend::execWithBlob(const std::string& sql, const std::string& paramName, const Blob& data, Error& err)
{
    std::string name = !paramName.empty() && paramName[0] == ':' ? paramName.substr(1) : paramName;
    bool used = false;
    for (const ParamToken& t : findParamTokens(sql))
        used = used || equalsNoCase(t.name, name);
    if (!used) {
        err = {"The statement has no parameter :" + name + ".", 137, "07002"};
        return false;
    }
    return execParams(sql, {{name, Value(data)}}, err);
}

bool Connection::execEach(const std::string& sql, const Params& values, const std::function<bool()>& next)
{
    return connectedCall([&](Error& err) { return backend_->execEach(sql, values, next, err); });
}

long long Connection::rowsAffected() const
{
    return rowsSeen_;
}

} // namespace db
