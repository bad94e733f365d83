// The embedded engine: a SQLite file per database, T-SQL translated into
// plans (TsqlTranslator) and run here step by step.

#include "Backends.h"
#include "Text.h"
#include "ConnectionString.h"
#include "EmbeddedFunctions.h"
#include "EmbeddedProcedures.h"
#include "EmbeddedSchema.h"
#include "LayerSettings.h"
#include "Params.h"
#include "TsqlLexer.h"
#include "TsqlTranslator.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_map>

namespace db {

namespace {

using tsql::Plan;
using tsql::Step;

// "clock=yyyy-mm-dd hh:nn:ss" in <folder>/engine.conf pins the engine's clock
// for the databases in that folder.
std::string folderClock(const std::filesystem::path& folder)
{
    std::ifstream in(folder / "engine.conf");
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string k = trim(line.substr(0, eq)), v = trim(line.substr(eq + 1));
        if (k == "clock")
            return v;
    }
    return {};
}

class EmbeddedBackend final : public Backend, private embedded::ProcContext {
public:
    ~EmbeddedBackend() override { close(); }

    bool open(const std::string& connectionString, Error& err) override
    {
        ConnectionString cs = ConnectionString::parse(connectionString);
        std::filesystem::path folder = cs.embeddedFolder();
        std::string catalog = cs.database();
        if (folder.empty() || catalog.empty() || catalog.find('/') != std::string::npos ||
            catalog.find("..") != std::string::npos) {
            err = {"Cannot open database \"" + catalog + "\" requested by the login. The login failed.", 4060, "42000"};
            return false;
        }
        std::string file = (folder / (catalog + ".db")).string();
        // Only the callers that mean to make a database may; any other open of
        // a missing file fails as the server refuses an unknown database.
        const bool create = cs.createIfMissing();
        std::error_code ec;
        if (create) {
            std::filesystem::create_directories(folder, ec);
        } else if (!std::filesystem::exists(file, ec)) {
            err = {"Cannot open database \"" + catalog + "\" requested by the login. The login failed.", 4060, "42000"};
            return false;
        }
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        if (create)
            flags |= SQLITE_OPEN_CREATE;
        int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            err = {"Cannot open database \"" + catalog + "\" requested by the login. The login failed. (" +
                       std::string(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)) + ")",
                   4060, "42000"};
            close();
            return false;
        }
        int timeout = 15;
        if (auto t = cs.getAny({"Connect Timeout", "Connection Timeout"}))
            timeout = std::max(1, std::atoi(t->c_str()));
        sqlite3_busy_timeout(db_, timeout * 1000);
        // "x" is always a name: a misspelt column must fail, not turn into text.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        clock_ = LayerSettings::instance().embeddedClock;
        if (std::string fc = folderClock(folder); !fc.empty())
            clock_ = fc;
        embedded::registerFunctions(db_, &clock_);
        if (!embedded::setupConnection(db_, err)) {
            close();
            return false;
        }
        catalog_snapshot_ = std::make_unique<embedded::CatalogSnapshot>(db_);
        catVersion_ = -1;
        file_ = file;
        catalog_ = catalog;
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0) {
            dev_ = st.st_dev;
            ino_ = st.st_ino;
        }
        return true;
    }

    bool isConnected() const override { return db_ != nullptr; }

    // The file this connection opened is still the one at its path: deleted
    // or replaced, writing on would go into a file nobody sees again.
    bool fileStillThere(Error& err) const
    {
        struct stat st {};
        if (::stat(file_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
            return true;
        err = {"Cannot open database \"" + catalog_ + "\": its file was removed or replaced. Nothing was read or written.",
               4060, "08S01"};
        return false;
    }

    void close() override
    {
        for (auto& [k, st] : stmts_)
            sqlite3_finalize(st);
        stmts_.clear();
        plans_.clear();
        catalog_snapshot_.reset();
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    bool execBatch(const std::string& sql, Error& err) override { return batch(sql, nullptr, err); }

    bool query(const std::string& sql, Result& out, Error& err) override { return select(sql, nullptr, out, err); }

    bool execParams(const std::string& sql, const Params& params, Error& err) override
    {
        return batch(sql, &params, err);
    }

    bool queryParams(const std::string& sql, const Params& params, Result& out, Error& err) override
    {
        return select(sql, &params, out, err);
    }

    long long rowsAffected() const override { return changes_; }

private:
    sqlite3* db_ = nullptr;
    std::string file_, catalog_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::string clock_;
    long long changes_ = 0;
    std::unordered_map<std::string, std::shared_ptr<const Plan>> plans_;
    std::unordered_map<std::string, sqlite3_stmt*> stmts_;
    long long catVersion_ = -1; // schema version the catalogue snapshot matches; -1 unknown
    std::unique_ptr<embedded::CatalogSnapshot> catalog_snapshot_;

    static constexpr std::size_t kCacheLimit = 512;
    const Params* params_ = nullptr; // values of the ":name" tokens of the running call

    struct ParamScope {
        EmbeddedBackend& b;
        ParamScope(EmbeddedBackend& be, const Params* p) : b(be) { b.params_ = p; }
        ~ParamScope() { b.params_ = nullptr; }
    };

    bool batch(const std::string& sql, const Params* params, Error& err)
    {
        if (!fileStillThere(err))
            return false;
        auto plan = planFor(sql, err);
        if (!plan)
            return false;
        ParamScope scope(*this, params);
        if (!embedded::execNative(db_, beginFor(plan->steps), err))
            return leaveTransaction(err);
        if (!runGuarded(plan->steps, nullptr, err) || !embedded::execNative(db_, "COMMIT", err))
            return leaveTransaction(err);
        return true;
    }

    bool select(const std::string& sql, const Params* params, Result& out, Error& err)
    {
        if (!fileStillThere(err))
            return false;
        auto plan = planFor(sql, err);
        if (!plan)
            return false;
        ParamScope scope(*this, params);
        out = Result{};
        if (plan->steps.size() == 1 && plan->steps[0].kind == Step::Kind::Sql) {
            if ((!plan->steps[0].readsCatalog || ensureCatalog(err)) && runSql(plan->steps[0].sql, &out, err))
                return true;
            return leaveTransaction(err);
        }
        // Several steps of one command stand or fall together.
        if (!embedded::execNative(db_, beginFor(plan->steps), err) || !runGuarded(plan->steps, &out, err) ||
            !embedded::execNative(db_, "COMMIT", err)) {
            out = Result{};
            return leaveTransaction(err);
        }
        return true;
    }

    // run(), with anything thrown on the way (out of memory) a failure, so
    // that the caller still ends the transaction.
    bool runGuarded(const std::vector<Step>& steps, Result* out, Error& err)
    {
        try {
            return run(steps, out, err);
        } catch (const std::exception& e) {
            err = {std::string("The statement failed: ") + e.what(), 50000, "HY000"};
        }
        return false;
    }

    static bool mayWrite(const std::vector<Step>& steps)
    {
        for (const Step& s : steps) {
            switch (s.kind) {
            case Step::Kind::Nothing: break;
            case Step::Kind::If:
                if (mayWrite(s.thenSteps) || mayWrite(s.elseSteps))
                    return true;
                break;
            case Step::Kind::Sql:
                if (s.sql.rfind("SELECT", 0) != 0)
                    return true;
                break;
            default: return true;
            }
        }
        return false;
    }

    // A transaction that may write takes the write lock at its start, waiting
    // the busy time-out for it: one that read first could not get it later
    // without failing at once.
    static const char* beginFor(const std::vector<Step>& steps)
    {
        return mayWrite(steps) ? "BEGIN IMMEDIATE" : "BEGIN";
    }

    // After a failure: whatever transaction is still open is rolled back, so
    // the connection keeps no lock and can save again. When even the rollback
    // fails the connection is closed (which lets go of the file) and says so.
    bool leaveTransaction(Error& err)
    {
        catVersion_ = -1; // the snapshot went back with the transaction
        if (!db_ || sqlite3_get_autocommit(db_))
            return false;
        Error e2;
        embedded::execNative(db_, "ROLLBACK", e2);
        if (!sqlite3_get_autocommit(db_)) {
            close();
            err.message += " The connection was closed because its transaction could not be rolled back.";
        }
        return false;
    }

    static void bindValue(sqlite3_stmt* st, int idx, const Value& v)
    {
        switch (v.type()) {
        case ValueType::Null: sqlite3_bind_null(st, idx); break;
        case ValueType::Integer: sqlite3_bind_int64(st, idx, v.toInt()); break;
        case ValueType::Double: sqlite3_bind_double(st, idx, v.toDouble()); break;
        case ValueType::Text: {
            std::string t = v.toString();
            sqlite3_bind_text64(st, idx, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case ValueType::Blob:
            sqlite3_bind_blob64(st, idx, v.blob().data(), v.blob().size(), SQLITE_TRANSIENT);
            break;
        }
    }

    // Binds the statement's ":name" parameters from the running call's values.
    bool bindNamed(sqlite3_stmt* st, Error& err)
    {
        int n = sqlite3_bind_parameter_count(st);
        for (int i = 1; i <= n; ++i) {
            const char* name = sqlite3_bind_parameter_name(st, i);
            std::string_view nm = name ? name : "?";
            const Value* v = params_ && name ? findParam(*params_, nm) : nullptr;
            if (!v) {
                err = undeclaredParam(nm);
                sqlite3_clear_bindings(st);
                return false;
            }
            bindValue(st, i, *v);
        }
        return true;
    }

    std::shared_ptr<const Plan> planFor(const std::string& sql, Error& err)
    {
        auto it = plans_.find(sql);
        if (it != plans_.end())
            return it->second;
        auto plan = std::make_shared<Plan>(tsql::translate(sql));
        if (plan->error.isSet()) {
            err = plan->error;
            return nullptr;
        }
        if (plans_.size() >= kCacheLimit)
            plans_.clear();
        plans_.emplace(sql, plan);
        return plan;
    }

    sqlite3_stmt* statement(const std::string& sql, Error& err)
    {
        auto it = stmts_.find(sql);
        if (it != stmts_.end()) {
            sqlite3_reset(it->second);
            return it->second;
        }
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, &tail);
        if (rc != SQLITE_OK) {
            err = embedded::mapError(db_, rc);
            return nullptr;
        }
        if (!st) { // empty text
            err = {"Incorrect syntax near the end of the statement.", 102, "42000"};
            return nullptr;
        }
        // Text SQLite did not take is an error, never silently left out.
        const char* end = sql.c_str() + sql.size();
        while (tail && tail < end && (static_cast<unsigned char>(*tail) <= ' ' || *tail == ';'))
            ++tail;
        if (tail && tail < end) {
            sqlite3_finalize(st);
            err = {"Incorrect syntax near '" + std::string(tail, std::min<std::size_t>(end - tail, 40)) + "'.", 102, "42000"};
            return nullptr;
        }
        if (stmts_.size() >= kCacheLimit) {
            for (auto& [k, s] : stmts_)
                sqlite3_finalize(s);
            stmts_.clear();
        }
        stmts_.emplace(sql, st);
        return st;
    }

    static bool isRealDecl(const char* decl)
    {
        if (!decl)
            return false;
        std::string d = lower(decl);
        return d.rfind("float", 0) == 0 || d.rfind("money", 0) == 0 || d.rfind("real", 0) == 0 ||
               d.rfind("decimal", 0) == 0 || d.rfind("numeric", 0) == 0 || d.rfind("smallmoney", 0) == 0;
    }

    // Steps a prepared statement to its end; rows go to out when it has columns.
    bool step(sqlite3_stmt* st, Result* out, Error& err)
    {
        int ncol = sqlite3_column_count(st);
        Result local;
        Result* r = out && ncol > 0 ? &local : nullptr;
        std::vector<bool> real;
        if (r) {
            for (int c = 0; c < ncol; ++c) {
                r->columns.emplace_back(sqlite3_column_name(st, c));
                real.push_back(isRealDecl(sqlite3_column_decltype(st, c)));
            }
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!r)
                continue;
            std::vector<Value> row;
            row.reserve(static_cast<std::size_t>(ncol));
            for (int c = 0; c < ncol; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    if (real[static_cast<std::size_t>(c)])
                        row.emplace_back(sqlite3_column_double(st, c));
                    else
                        row.emplace_back(static_cast<long long>(sqlite3_column_int64(st, c)));
                    break;
                case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(st, c)); break;
                case SQLITE_TEXT:
                    row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                 static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
                    break;
                case SQLITE_BLOB: {
                    auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, c));
                    row.emplace_back(Blob(p, p + sqlite3_column_bytes(st, c)));
                    break;
                }
                default: row.emplace_back(); break;
                }
            }
            r->rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            err = embedded::mapError(db_, rc);
            sqlite3_reset(st);
            return false;
        }
        if (!sqlite3_stmt_readonly(st))
            changes_ = sqlite3_changes64(db_);
        sqlite3_reset(st);
        if (r)
            *out = std::move(local);
        return true;
    }

    bool runSql(const std::string& sql, Result* out, Error& err)
    {
        sqlite3_stmt* st = statement(sql, err);
        if (!st)
            return false;
        if (sqlite3_bind_parameter_count(st) == 0)
            return step(st, out, err);
        if (!bindNamed(st, err))
            return false;
        bool ok = step(st, out, err);
        sqlite3_clear_bindings(st);
        return ok;
    }

    long long schemaVersion()
    {
        Error ignored;
        sqlite3_stmt* st = statement("PRAGMA main.schema_version", ignored);
        long long v = -1;
        if (st && sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        if (st)
            sqlite3_reset(st);
        return v;
    }

    // Brings the catalogue snapshot up to the schema before a read of it.
    bool ensureCatalog(Error& err)
    {
        long long v = schemaVersion();
        if (v >= 0 && v == catVersion_)
            return true;
        if (!embedded::refreshCatalog(db_, err)) {
            catVersion_ = -1;
            return false;
        }
        catVersion_ = v;
        return true;
    }

    bool run(const std::vector<Step>& steps, Result* out, Error& err)
    {
        for (const Step& s : steps) {
            if (s.readsCatalog && !ensureCatalog(err))
                return false;
            switch (s.kind) {
            case Step::Kind::Sql:
                if (!runSql(s.sql, out, err))
                    return false;
                break;
            case Step::Kind::If: {
                Result cond;
                if (!runSql(s.sql, &cond, err))
                    return false;
                bool yes = !cond.empty() && cond.rows[0][0].toInt() != 0;
                if (!run(yes ? s.thenSteps : s.elseSteps, out, err))
                    return false;
                break;
            }
            case Step::Kind::Exec:
                if (!exec(s, out, err))
                    return false;
                break;
            case Step::Kind::Nothing: break;
            default: {
                // Cached statements stay: SQLite prepares one again when the
                // schema it was made on has changed (and fails it when what it
                // names is gone), while reads of the catalogue snapshot go on.
                bool inStep = catVersion_ >= 0 && !s.isTemp() && schemaVersion() == catVersion_;
                // A snapshot in step follows the step row by row: cheaper than a whole refresh.
                if (!embedded::runDdl(db_, s, err, inStep ? catalog_snapshot_.get() : nullptr)) {
                    catVersion_ = -1;
                    return false;
                }
                if (inStep)
                    catVersion_ = schemaVersion();
                else if (!s.isTemp())
                    catVersion_ = -1;
                err.clear();
                changes_ = 0;
                break;
            }
            }
        }
        return true;
    }

    bool exec(const Step& s, Result* out, Error& err)
    {
        const embedded::Procedure* proc = embedded::findProcedure(s.name);
        if (!proc) {
            err = {"Could not find stored procedure '" + s.name + "'.", 2812, "42000"};
            return false;
        }
        std::vector<Value> args = s.args;
        for (std::size_t i = 0; i < s.argParams.size() && i < args.size(); ++i) {
            if (s.argParams[i].empty())
                continue;
            const Value* v = params_ ? findParam(*params_, s.argParams[i]) : nullptr;
            if (!v) {
                err = undeclaredParam(s.argParams[i]);
                return false;
            }
            args[i] = *v;
        }
        if (!embedded::execNative(db_, "SAVEPOINT tsql_proc", err))
            return false;
        Result r;
        if (!(*proc)(*this, args, r, err)) {
            Error e2;
            embedded::execNative(db_, "ROLLBACK TO tsql_proc; RELEASE tsql_proc", e2);
            if (!err.isSet())
                err = {"Procedure " + s.name + " failed.", 50000, "HY000"};
            return false;
        }
        if (!embedded::execNative(db_, "RELEASE tsql_proc", err))
            return false;
        if (out && !r.columns.empty())
            *out = std::move(r);
        return true;
    }

    // ProcContext
    bool bindAndStep(const std::string& sql, const std::vector<Value>& params, Result* out, Error& err)
    {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
        if (rc != SQLITE_OK) {
            err = embedded::mapError(db_, rc);
            return false;
        }
        for (std::size_t i = 0; i < params.size(); ++i)
            bindValue(st, static_cast<int>(i + 1), params[i]);
        bool ok = step(st, out, err);
        sqlite3_finalize(st);
        return ok;
    }

    bool query(const std::string& sql, const std::vector<Value>& params, Result& out, Error& err) override
    {
        out = Result{};
        return bindAndStep(sql, params, &out, err);
    }

    bool exec(const std::string& sql, const std::vector<Value>& params, Error& err) override
    {
        return bindAndStep(sql, params, nullptr, err);
    }

    std::string now() const override { return embedded::engineNow(clock_).substr(0, 19); }
};

} // namespace

std::unique_ptr<Backend> makeEmbeddedBackend()
{
    return std::make_unique<EmbeddedBackend>();
}

} // namespace db
