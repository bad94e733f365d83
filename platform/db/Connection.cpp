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
    if (!remote || !runner)
        return guarded(err_, [&] { return call(err_); });
    // A call that comes in while another waits (a timer's, on the window's
    // thread) takes its turn; each keeps its own outcome.
    Error e;
    bool ok = false;
    runner([&] {
        std::lock_guard<std::mutex> lock(callMutex_);
        ok = guarded(e, [&] { return call(e); });
    });
    err_ = e;
    return ok;
}

bool Connection::open(const std::string& connectionString)
{
    err_.clear();
    const bool embedded = ConnectionString::parse(connectionString).isEmbedded();
    const bool remote = !embedded || (backend_ && !embedded_);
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
    return backend_ && backend_->isConnected();
}

void Connection::close()
{
    if (!backend_)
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
    err_.clear();
    if (!isConnected()) {
        err_ = notConnected();
        return false;
    }
    return serverCall(!embedded_, [&](Error& err) { return backend_->execBatch(sql, err); });
}

std::optional<Result> Connection::query(const std::string& sql)
{
    err_.clear();
    if (!isConnected()) {
        err_ = notConnected();
        return std::nullopt;
    }
    Result r;
    if (!serverCall(!embedded_, [&](Error& err) { return backend_->query(sql, r, err); }))
        return std::nullopt;
    return r;
}

bool Connection::beginGroup()
{
    err_.clear();
    if (!isConnected()) {
        err_ = notConnected();
        return false;
    }
    return serverCall(!embedded_, [&](Error& err) { return backend_->beginGroup(err); });
}

bool Connection::endGroup(bool keep)
{
    err_.clear();
    if (!isConnected()) {
        err_ = notConnected();
        return false;
    }
    return serverCall(!embedded_, [&](Error& err) { return backend_->endGroup(keep, err); });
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

std::optional<Result> Connection::queryReadOnly(const std::string& sql)
{
    err_.clear();
    if (!isConnected()) {
        err_ = notConnected();
        return std::nullopt;
    }
    Result r;
    if (!serverCall(!embedded_, [&](Error& err) { return backend_->queryReadOnly(sql, r, err); }))
        return std::nullopt;
    return r;
}

bool Backend::queryReadOnly(const std::string& sql, Result& out, Error& err)
{
    err = notReadOnly();
    return false;
}

std::optional<Result> Connection::query(const std::string& sql, int timeoutSeconds)
{
    if (!isConnected() || timeoutSeconds <= 0)
        return query(sql);
    struct Limit {
        Backend& b;
        ~Limit() { b.setQueryTimeout(0); }
    } limit{*backend_};
    backend_->setQueryTimeout(timeoutSeconds);
    return query(sql);
}

bool Connection::execWithBlob(const std::string& sql, const std::string& paramName, const Blob& data)
{
    err_.clear();
    if (!isConnected()) {
        err_ = notConnected();
        return false;
    }
    return serverCall(!embedded_, [&](Error& err) { return backend_->execWithBlob(sql, paramName, data, err); });
}

bool Connection::execParams(const std::string& sql, const std::vector<std::pair<std::string, Value>>& params)
{
    err_.clear();
    if (!isConnected()) {
        err_ = notConnected();
        return false;
    }
    return serverCall(!embedded_, [&](Error& err) { return backend_->execParams(sql, params, err); });
}

std::optional<Result> Connection::queryParams(const std::string& sql,
                                              const std::vector<std::pair<std::string, Value>>& params)
{
    err_.clear();
    if (!isConnected()) {
        err_ = notConnected();
        return std::nullopt;
    }
    Result r;
    if (!serverCall(!embedded_, [&](Error& err) { return backend_->queryParams(sql, params, r, err); }))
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
    err_.clear();
    if (!isConnected()) {
        err_ = notConnected();
        return false;
    }
    return serverCall(!embedded_, [&](Error& err) { return backend_->execEach(sql, values, next, err); });
}

long long Connection::rowsAffected() const
{
    return backend_ ? backend_->rowsAffected() : 0;
}

} // namespace db
