// The embedded engine: a SQLite file per database, T-SQL translated into
// plans (TsqlTranslator) and run here step by step.

#include "Backends.h"
#include "ReadOnly.h"
#include "Text.h"
#include "ConnectionString.h"
#include "EmbeddedFunctions.h"
#include "Decimal.h"
#include "EmbeddedProcedures.h"
#include "EmbeddedSchema.h"
#include "LayerSettings.h"
#include "Params.h"
#include "TsqlLexer.h"
#include "TsqlTranslator.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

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
        busyMs_ = timeout * 1000;
        sqlite3_busy_timeout(db_, busyMs_);
        // "x" is always a name: a misspelt column must fail, not turn into text.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        clock_ = LayerSettings::instance().embeddedClock;
        if (std::string fc = folderClock(folder); !fc.empty())
            clock_ = fc;
        embedded::registerFunctions(db_, &clock_);
        session_ = embedded::sessionState(db_);
        if (std::string why; !embedded::settleTextOrder(db_, why)) {
            err = {"Cannot open database \"" + catalog + "\" requested by the login. The login failed. (" + why + ")", 4060,
                   "42000"};
            close();
            return false;
        }
        if (!embedded::setupConnection(db_, err)) {
            close();
            return false;
        }
        keepStatistics(false);
        catalog_snapshot_ = std::make_unique<embedded::CatalogSnapshot>(db_);
        catVersion_ = -1;
        file_ = file;
        catalog_ = catalog;
        struct stat st {};
        const auto seenAt = std::chrono::steady_clock::now();
        fileSeen_ = ::stat(file.c_str(), &st) == 0; // a look that vouches for the first reads
        if (fileSeen_) {
            dev_ = st.st_dev;
            ino_ = st.st_ino;
            fileSeenAt_ = seenAt;
        }
        return true;
    }

    bool isConnected() const override { return db_ != nullptr; }

    // The file this connection opened is still the one at its path: deleted,
    // replaced or its folder moved, writing on would go into a file nobody
    // sees again. A call that may write always looks. A read within
    // kFileGrace of a good look trusts it (at worst it reads the file as it
    // was that moment ago): a look is a system call that costs about as much
    // as the read, and the heartbeat still notices within one beat.
    bool fileStillThere(bool writing, Error& err)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!writing && fileSeen_ && now - fileSeenAt_ < kFileGrace)
            return true;
        struct stat st {};
        if (::stat(file_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
            fileSeen_ = true;
            fileSeenAt_ = now;
            return true;
        }
        fileSeen_ = false; // every call looks again until the file is back
        err = {"Cannot open database \"" + catalog_ + "\": its file was removed or replaced. Nothing was read or written.",
               4060, "08S01"};
        return false;
    }

    // The planner's statistics, so that a list over many rows takes the index
    // that serves it (a skip over a key's first columns needs them). At open
    // the indexes that have none get them, and so do the tables that now hold
    // ten times the rows theirs count (a bulk load, or growth that no
    // searching connection saw: the stock list sorted all 200,000 items while
    // STKPrice's statistics still counted 1,205 rows); at close SQLite renews
    // those of the tables this connection searched once they grew. Every row
    // is read (a sample of a few hundred gave averages capped at the sample,
    // and the planner took a key's first column for selective): a fraction of
    // a second at 300,000 rows. It never waits for a lock: another time does
    // it then.
    void keepStatistics(bool closing)
    {
        if (!db_ || !sqlite3_get_autocommit(db_))
            return;
        Error ignored;
        std::string sql = "PRAGMA analysis_limit = 0; PRAGMA optimize";
        if (!closing) {
            // Tables with rows and an index without statistics (an empty
            // table gets none, so it is not asked about again and again).
            sql.clear();
            const bool haveStats = sqlite3_table_column_metadata(db_, "main", "sqlite_stat1", "idx", nullptr, nullptr,
                                                                 nullptr, nullptr, nullptr) == SQLITE_OK;
            const std::string lacking =
                std::string("SELECT DISTINCT m.tbl_name FROM main.sqlite_master m WHERE m.type = 'index' AND m.name NOT LIKE 'sqlite_%'") +
                (haveStats ? " AND NOT EXISTS (SELECT 1 FROM main.sqlite_stat1 s WHERE s.idx = m.name)" : "");
            // The one number a table query answers, or -1.
            auto number = [&](const std::string& q) {
                sqlite3_stmt* st = nullptr;
                long long n = -1;
                if (sqlite3_prepare_v2(db_, q.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
                    sqlite3_column_type(st, 0) != SQLITE_NULL)
                    n = sqlite3_column_int64(st, 0);
                sqlite3_finalize(st);
                return n;
            };
            std::set<std::string> tables;
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db_, lacking.c_str(), -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                    if (number("SELECT 1 FROM main." + tsql::quoteIdent(table) + " LIMIT 1") == 1)
                        tables.insert(table);
                }
            sqlite3_finalize(st);
            st = nullptr;
            // Grown tables: the highest rowid (a look-up) says whether to count,
            // and the count stops at ten times the rows the statistics know.
            constexpr long long kGrowth = 10;
            if (haveStats &&
                sqlite3_prepare_v2(db_, "SELECT tbl, max(CAST(stat AS INTEGER)) FROM main.sqlite_stat1 WHERE idx IS NOT NULL "
                                        "GROUP BY tbl", -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                    const long long known = std::clamp<long long>(sqlite3_column_int64(st, 1), 0, 1LL << 40);
                    const long long far = known * kGrowth + 1;
                    const std::string name = "main." + tsql::quoteIdent(table);
                    if (!tables.count(table) && number("SELECT max(rowid) FROM " + name) >= far &&
                        number("SELECT count(*) FROM (SELECT 1 FROM " + name + " LIMIT " + std::to_string(far) + ")") == far)
                        tables.insert(table);
                }
            sqlite3_finalize(st);
            if (tables.empty())
                return;
            for (const auto& table : tables)
                sql += "ANALYZE main." + tsql::quoteIdent(table) + ";";
            sql = "PRAGMA analysis_limit = 0;" + sql;
        }
        sqlite3_busy_timeout(db_, 0);
        embedded::execNative(db_, sql, ignored);
        sqlite3_busy_timeout(db_, busyMs_);
    }

    void close() override
    {
        endReads();
        keepStatistics(true);
        dropStatements();
        plans_.clear();
        sqlite3_finalize(realStmt_);
        realStmt_ = nullptr;
        catalog_snapshot_.reset();
        group_ = inBatch_ = reads_ = false;
        deferred_.clear();
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
        session_ = nullptr;
    }

    bool execBatch(const std::string& sql, Error& err) override { return batch(sql, nullptr, err); }

    bool query(const std::string& sql, Result& out, Error& err) override { return select(sql, nullptr, out, err); }

    // Every statement is checked before it steps (SQLite knows a reader);
    // procedures and DDL are refused outright.
    bool queryReadOnly(const std::string& sql, Result& out, Error& err) override
    {
        struct Scope {
            bool& flag;
            ~Scope() { flag = false; }
        } scope{readOnly_ = true};
        return select(sql, nullptr, out, err);
    }

    bool execParams(const std::string& sql, const Params& params, Error& err) override
    {
        return batch(sql, &params, err);
    }

    bool queryParams(const std::string& sql, const Params& params, Result& out, Error& err) override
    {
        return select(sql, &params, out, err);
    }

    long long rowsAffected() const override { return changes_; }

    CacheCounts cacheCounts() const override { return counts_; }

    // The text is translated once and its statement prepared once; each run
    // binds the values and steps it again. All runs are one transaction (in
    // a group, one batch of it).
    bool execEach(const std::string& sql, const Params& values, const std::function<bool()>& next,
                  Error& err) override
    {
        if (!fileStillThere(true, err))
            return false;
        auto plan = planFor(sql, err);
        if (!plan)
            return false;
        bool more = true, started = false;
        long long total = 0;
        try {
            more = next();
            if (runEach(*plan, &shape_, values, next, more, started, total, err))
                return true;
            // SQLite refused the text with its literals lifted before any
            // row went in: the text as written decides, as in batch().
            if (started || !retryWritten())
                return false;
            Plan written = tsql::translate(sql);
            err.clear();
            if (written.error.isSet())
                return err = written.error, false;
            return runEach(written, nullptr, values, next, more, started, total, err);
        } catch (const std::exception& e) {
            err = {std::string("The statement failed: ") + e.what(), 50000, "HY000"};
        }
        return leaveTransaction(err);
    }

private:
    sqlite3* db_ = nullptr;
    std::string file_, catalog_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    static constexpr std::chrono::milliseconds kFileGrace{250};
    bool fileSeen_ = false; // the file was there at fileSeenAt_
    std::chrono::steady_clock::time_point fileSeenAt_;
    std::string clock_;
    int busyMs_ = 15000;
    long long changes_ = 0;
    CacheCounts counts_;
    bool readOnly_ = false; // the running call may only read
    embedded::SessionState* session_ = nullptr; // what the connection's session has set

    // A prepared statement and what binding and reading it needs.
    struct Prepared {
        sqlite3_stmt* st = nullptr;
        std::vector<int> slots;  // per parameter: n of a lifted literal ":n", 0 for a caller's ":name"
        std::vector<std::string> names; // per parameter: a caller's name (SQLite looks one up in a list)
        std::vector<char> real;  // per column: declared with a fraction (money, float ...)
        int reprepared = 0;      // SQLite's count of re-preparing when real was read
        bool hasLitNames = false; // a column name may show a lifted literal
        std::string insertInto;   // an INSERT's table, as the text names it
        int identity = -1;        // that table has an identity column: 1, 0, -1 not yet looked up
        int identitySeen = -1;    // SQLite's count of re-preparing when identity was looked up
    };
    std::unordered_map<std::string, Prepared> stmts_;
    std::uint64_t stmtGen_ = 1; // counts the times stmts_ was emptied
    struct PlanSlot {
        std::shared_ptr<const Plan> plan;
        Prepared* stmt = nullptr;
        std::uint64_t gen = 0;
    };
    // Plans by the text without its literals (tsql::Shape::key): one plan
    // serves every value of them. With a one-statement plan its prepared
    // statement, found once (valid while stmtGen_ is what it was then).
    std::unordered_map<std::string, PlanSlot> plans_;
    sqlite3_stmt* realStmt_ = nullptr; // reads a decimal literal as SQLite reads it written
    long long catVersion_ = -1; // schema version the catalogue snapshot matches; -1 unknown
    // A group of batches (beginGroup): one transaction, a savepoint a batch.
    bool group_ = false, inBatch_ = false, groupLost_ = false;
    bool reads_ = false; // reads share one read transaction (beginReads)
    std::map<std::string, std::string> deferred_;                  // tables whose column rules wait
    std::vector<std::pair<std::string, std::string>> flushedInBatch_; // made inside the running batch
    std::unique_ptr<embedded::CatalogSnapshot> catalog_snapshot_;

    static constexpr std::size_t kCacheLimit = 512;
    const Params* params_ = nullptr; // values of the ":name" tokens of the running call
    tsql::Shape shape_;              // the running call's text and literals
    const tsql::Shape* lits_ = nullptr; // set while a plan with lifted literals runs
    bool liftedPrepareFailed_ = false;
    // Where a BREAK, CONTINUE or RETURN sends the running batch.
    enum class Flow { Next, Break, Continue, Return };
    Flow flow_ = Flow::Next;
    // Rounds of WHILE loops in the running batch: a loop that never ends
    // would hold the database (and the caller) for good.
    static constexpr long long kMaxRounds = 1000000;
    long long rounds_ = 0;
    std::deque<std::string> scratch_; // literal texts with doubled quotes, as bound

    struct CallScope {
        EmbeddedBackend& b;
        CallScope(EmbeddedBackend& be, const Params* p, const tsql::Shape* lits) : b(be)
        {
            // Each call is a batch of its own: no identity from the one before.
            if (b.session_)
                b.session_->hasScopeIdentity = b.session_->typesFresh = false;
            b.params_ = p;
            b.lits_ = lits;
            b.changes_ = 0; // a call that changes nothing reports no rows
            b.liftedPrepareFailed_ = false;
        }
        ~CallScope()
        {
            b.params_ = nullptr;
            b.lits_ = nullptr;
        }
    };

    bool batch(const std::string& sql, const Params* params, Error& err)
    {
        if (!fileStillThere(true, err))
            return false;
        auto plan = planFor(sql, err);
        if (!plan)
            return false;
        if (runBatch(*plan, params, &shape_, err))
            return true;
        // SQLite refused a text with lifted literals: the text as written
        // decides, as it did before they were lifted.
        if (!retryWritten())
            return false;
        Plan written = tsql::translate(sql);
        err.clear();
        return written.error.isSet() ? (err = written.error, false) : runBatch(written, params, nullptr, err);
    }

    // The runs of execEach from the current values on. started tells
    // whether a row went in.
    bool runEach(const Plan& plan, const tsql::Shape* lits, const Params& values, const std::function<bool()>& next,
                 bool& more, bool& started, long long& total, Error& err)
    {
        CallScope scope(*this, &values, lits);
        if (!checkWhole(plan, err))
            return false;
        if (!openBatch(plan.steps, err))
            return leaveTransaction(err);
        // Rows are only written under the column rules; DDL in the text
        // would leave new ones, so only a plain statement skips the look.
        const bool plain = plan.steps.size() == 1 && plan.steps[0].kind == Step::Kind::Sql && !plan.steps[0].readsCatalog;
        if (plain && !deferred_.empty() && !applyDeferredRules(err))
            return leaveTransaction(err);
        PlanSlot slot; // the prepared statement, found once
        total = 0;
        for (; more; more = next()) {
            changes_ = 0; // a run whose IF is not taken changes no row
            const bool ok = plain ? runSql(plan.steps[0].sql, &plan.steps[0].lits, nullptr, err, &slot)
                                  : runGuarded(plan.steps, nullptr, err);
            if (!ok)
                return leaveTransaction(err);
            started = true;
            total += changes_;
        }
        if (!closeBatch(err))
            return leaveTransaction(err);
        changes_ = total;
        return true;
    }

    bool runBatch(const Plan& plan, const Params* params, const tsql::Shape* lits, Error& err)
    {
        CallScope scope(*this, params, lits);
        if (!checkWhole(plan, err))
            return false;
        if (!openBatch(plan.steps, err))
            return leaveTransaction(err);
        if (!runGuarded(plan.steps, nullptr, err) || !closeBatch(err))
            return leaveTransaction(err);
        return true;
    }

    // Only when nothing of the call is left: outside a transaction, or in a
    // group once the failed batch went back.
    bool retryWritten() const
    {
        return liftedPrepareFailed_ && db_ && (sqlite3_get_autocommit(db_) || (group_ && !inBatch_));
    }

    bool select(const std::string& sql, const Params* params, Result& out, Error& err)
    {
        PlanSlot* slot = nullptr;
        auto plan = planFor(sql, err, &slot);
        if (!plan || !fileStillThere(mayWrite(plan->steps), err))
            return false;
        if (runSelect(*plan, params, &shape_, out, err, slot))
            return true;
        if (!retryWritten())
            return false;
        Plan written = tsql::translate(sql);
        err.clear();
        return written.error.isSet() ? (err = written.error, false) : runSelect(written, params, nullptr, out, err);
    }

    bool runSelect(const Plan& plan, const Params* params, const tsql::Shape* lits, Result& out, Error& err,
                   PlanSlot* slot = nullptr)
    {
        CallScope scope(*this, params, lits);
        out = Result{};
        if (reads_ && mayWrite(plan.steps))
            endReads(); // a write is never held in the reads' transaction
        if (plan.steps.size() == 1 && plan.steps[0].kind == Step::Kind::Sql && !(group_ && mayWrite(plan.steps))) {
            const Step& s = plan.steps[0];
            if ((!s.readsCatalog || ensureCatalog(err)) && runSql(s.sql, &s.lits, &out, err, slot))
                return true;
            return leaveTransaction(err);
        }
        // Several steps of one command stand or fall together.
        if (!checkWhole(plan, err))
            return false;
        if (!openBatch(plan.steps, err) || !runGuarded(plan.steps, &out, err) || !closeBatch(err)) {
            out = Result{};
            return leaveTransaction(err);
        }
        return true;
    }

    // SQL Server compiles a whole batch before it runs any of it: a statement
    // SQLite cannot read, in a branch that is not taken too, refuses the
    // batch. Names are resolved as each statement runs (a table made earlier
    // in the batch), so a missing table or column does not count here. A plan
    // found sound once stays so; a single statement is checked by running it.
    bool checkWhole(const Plan& plan, Error& err)
    {
        if (plan.checked || (plan.steps.size() == 1 && plan.steps[0].kind == Step::Kind::Sql))
            return true;
        if (!checkSteps(plan.steps, err))
            return false;
        plan.checked = true;
        return true;
    }

    static bool compileError(const Error& e)
    {
        return e.nativeCode == 102 || e.nativeCode == 191 || e.nativeCode == 195 ||
               e.message.rfind("wrong number of arguments", 0) == 0;
    }

    bool checkSteps(const std::vector<Step>& steps, Error& err)
    {
        for (const Step& s : steps) {
            if (s.kind == Step::Kind::Sql || s.kind == Step::Kind::If || s.kind == Step::Kind::While) {
                Error e;
                if (!statement(s.sql, e) && compileError(e)) {
                    if (!s.lits.empty())
                        liftedPrepareFailed_ = true;
                    err = e;
                    return false;
                }
            }
            if (!checkSteps(s.thenSteps, err) || !checkSteps(s.elseSteps, err))
                return false;
        }
        return true;
    }

    // run(), with anything thrown on the way (out of memory) a failure, so
    // that the caller still ends the transaction.
    bool runGuarded(const std::vector<Step>& steps, Result* out, Error& err)
    {
        flow_ = Flow::Next;
        rounds_ = 0;
        try {
            const bool ok = run(steps, out, err);
            flow_ = Flow::Next;
            return ok;
        } catch (const std::exception& e) {
            err = {std::string("The statement failed: ") + e.what(), 50000, "HY000"};
        }
        return false;
    }

    // A step that itself writes rows (not DDL, not a branch).
    static bool writesRows(const Step& s)
    {
        return s.kind == Step::Kind::Exec || (s.kind == Step::Kind::Sql && s.sql.rfind("SELECT", 0) != 0);
    }

    // A query as SQLite reads it (BEGIN or ATTACH count as readers there).
    static bool isSelect(const std::string& sql)
    {
        return sql.rfind("SELECT", 0) == 0 || sql.rfind("WITH", 0) == 0 || sql.rfind("VALUES", 0) == 0;
    }

    // shared: only what others see (writes to the connection's own #temp
    // tables left out).
    static bool mayWrite(const std::vector<Step>& steps, bool shared = false)
    {
        for (const Step& s : steps) {
            switch (s.kind) {
            case Step::Kind::Nothing:
            case Step::Kind::IdentityInsert:
            case Step::Kind::Raise:
            case Step::Kind::Use:
            case Step::Kind::Break:
            case Step::Kind::Continue:
            case Step::Kind::Return: break;
            case Step::Kind::If:
            case Step::Kind::While:
                if (mayWrite(s.thenSteps, shared) || mayWrite(s.elseSteps, shared))
                    return true;
                break;
            case Step::Kind::Sql:
                if (writesRows(s) && !(shared && writesTempOnly(s.sql)))
                    return true;
                break;
            case Step::Kind::Truncate:
                if (!(shared && s.isTemp()))
                    return true;
                break;
            default: return true; // DDL keeps its register in the database itself
            }
        }
        return false;
    }

    // A batch's own transaction, or inside a group its savepoint.
    bool openBatch(const std::vector<Step>& steps, Error& err)
    {
        endReads();
        if (!group_)
            return embedded::execNative(db_, beginFor(steps), err);
        flushedInBatch_.clear();
        inBatch_ = embedded::execNative(db_, "SAVEPOINT tsql_batch", err);
        return inBatch_;
    }

    bool closeBatch(Error& err)
    {
        if (!group_)
            return embedded::execNative(db_, "COMMIT", err);
        if (!embedded::execNative(db_, "RELEASE tsql_batch", err))
            return false;
        inBatch_ = false;
        return true;
    }

    // Makes the column-rule triggers that DDL in the group left for later.
    bool applyDeferredRules(Error& err)
    {
        if (deferred_.empty())
            return true;
        // Triggers are not in the catalogue snapshot: one in step stays so,
        // and the next read of it is not a whole refresh.
        const bool inStep = catVersion_ >= 0 && schemaVersion() == catVersion_;
        while (!deferred_.empty()) {
            auto t = *deferred_.begin();
            if (!embedded::applyColumnRules(db_, t.second, err)) {
                catVersion_ = -1;
                return false;
            }
            deferred_.erase(deferred_.begin());
            if (inBatch_)
                flushedInBatch_.push_back(std::move(t));
        }
        if (inStep)
            catVersion_ = schemaVersion();
        return true;
    }

    void beginReads() override
    {
        Error ignored;
        if (db_ && !group_ && !reads_ && sqlite3_get_autocommit(db_))
            reads_ = embedded::execNative(db_, "BEGIN", ignored);
    }

    // Ends the read transaction that reads share, if one is open: also
    // before anything that opens a transaction of its own.
    void endReads() override
    {
        if (!std::exchange(reads_, false) || !db_ || sqlite3_get_autocommit(db_))
            return;
        Error ignored;
        if (!embedded::execNative(db_, "COMMIT", ignored))
            embedded::execNative(db_, "ROLLBACK", ignored);
    }

    bool beginGroup(Error& err) override
    {
        endReads();
        if (group_ || !sqlite3_get_autocommit(db_)) {
            err = {"A group of batches is already open on this connection.", 50000, "HY000"};
            return false;
        }
        if (!fileStillThere(true, err) || !embedded::execNative(db_, "BEGIN IMMEDIATE", err))
            return false;
        group_ = true;
        groupLost_ = inBatch_ = false;
        return true;
    }

    bool endGroup(bool keep, Error& err) override
    {
        if (!group_) {
            if (std::exchange(groupLost_, false) && keep) {
                err = {"The group of batches was rolled back after a failure: nothing of it was kept.", 50000, "HY000"};
                return false;
            }
            return true;
        }
        group_ = inBatch_ = false;
        bool ok = keep && applyDeferredRules(err) && embedded::execNative(db_, "COMMIT", err);
        deferred_.clear();
        flushedInBatch_.clear();
        if (!ok) {
            Error e2;
            embedded::execNative(db_, "ROLLBACK", e2);
            catVersion_ = -1;
        }
        return ok || !keep;
    }

    // A transaction that may write takes the write lock at its start, waiting
    // the busy time-out for it: one that read first could not get it later
    // without failing at once.
    // A batch that writes only the connection's own #temp tables (an order's
    // lines rebuilt before it is saved) needs nobody's lock: it waits for
    // none, and the save's one wait is that of the batch that writes.
    static const char* beginFor(const std::vector<Step>& steps)
    {
        return mayWrite(steps, true) ? "BEGIN IMMEDIATE" : "BEGIN";
    }

    // INSERT INTO "#t" ..., UPDATE "#t" ..., DELETE FROM "#t" ...: the
    // statement's target is a #temp table (what it reads may be anywhere).
    static bool writesTempOnly(const std::string& sql)
    {
        for (const char* head : {"INSERT INTO \"#", "UPDATE \"#", "DELETE FROM \"#"})
            if (sql.rfind(head, 0) == 0)
                return true;
        return false;
    }

    // After a failure: whatever transaction is still open is rolled back, so
    // the connection keeps no lock and can save again. When even the rollback
    // fails the connection is closed (which lets go of the file) and says so.
    bool leaveTransaction(Error& err)
    {
        catVersion_ = -1; // the snapshot went back with the transaction
        reads_ = false;   // a shared read transaction goes back too
        if (group_ && db_ && !sqlite3_get_autocommit(db_)) {
            // Only the failed batch goes back; the group goes on.
            Error e2;
            if (!inBatch_ || embedded::execNative(db_, "ROLLBACK TO tsql_batch; RELEASE tsql_batch", e2)) {
                inBatch_ = false;
                for (auto& t : flushedInBatch_) // their triggers went back too
                    deferred_.emplace(t.first, t.second);
                flushedInBatch_.clear();
                return false;
            }
        }
        if (group_) { // SQLite ended the transaction itself, or the batch could not be undone alone
            groupLost_ = true;
            group_ = inBatch_ = false;
            deferred_.clear();
        }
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
            // The caller's values outlive the step; the bindings are cleared after it.
            const std::string& t = v.text();
            sqlite3_bind_text64(st, idx, t.data(), t.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        case ValueType::Blob:
            sqlite3_bind_blob64(st, idx, v.blob().data(), v.blob().size(), SQLITE_STATIC);
            break;
        }
    }

    // A decimal literal's value exactly as SQLite reads the literal written.
    bool decimalValue(std::string_view text, double& out, Error& err)
    {
        if (!realStmt_) {
            int rc = sqlite3_prepare_v2(db_, "SELECT CAST(?1 AS REAL)", -1, &realStmt_, nullptr);
            if (rc != SQLITE_OK) {
                err = embedded::mapError(db_, rc);
                return false;
            }
        }
        sqlite3_bind_text64(realStmt_, 1, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        int rc = sqlite3_step(realStmt_);
        if (rc == SQLITE_ROW)
            out = sqlite3_column_double(realStmt_, 0);
        sqlite3_reset(realStmt_);
        sqlite3_clear_bindings(realStmt_);
        if (rc != SQLITE_ROW) {
            err = embedded::mapError(db_, rc);
            return false;
        }
        return true;
    }

    // Binds literal lit of the running call with the type it has written.
    bool bindLiteral(sqlite3_stmt* st, int idx, std::uint32_t lit, Error& err)
    {
        const std::string_view t = lits_->literals[lit];
        switch (tsql::literalKind(t)) {
        case tsql::LiteralKind::Text: {
            std::string_view body = t.substr(t[0] == '\'' ? 1 : 2);
            body.remove_suffix(1);
            if (body.find('\'') != std::string_view::npos)
                body = scratch_.emplace_back(tsql::Token{tsql::Tok::String, t}.value());
            // The call's text (or scratch_) outlives the binding: it is cleared after the step.
            sqlite3_bind_text64(st, idx, body.data(), body.size(), SQLITE_STATIC, SQLITE_UTF8);
            return true;
        }
        case tsql::LiteralKind::Integer: {
            long long n = 0;
            std::from_chars(t.data(), t.data() + t.size(), n);
            sqlite3_bind_int64(st, idx, n);
            return true;
        }
        case tsql::LiteralKind::Decimal: {
            // Exact, with the precision and scale it has written (12.50 is decimal(4,2)).
            if (dec::Dec x; dec::parse(t, x)) {
                unsigned char b[dec::kBlobSize];
                dec::encode(x, b);
                sqlite3_bind_blob(st, idx, b, dec::kBlobSize, SQLITE_TRANSIENT);
                return true;
            }
            double d = 0;
            if (!decimalValue(t, d, err))
                return false;
            sqlite3_bind_double(st, idx, d);
            return true;
        }
        }
        return true;
    }

    // Binds the statement's parameters: lifted literals and the running
    // call's ":name" values.
    bool bindAll(Prepared& p, const std::vector<std::uint32_t>* lits, Error& err)
    {
        sqlite3_stmt* st = p.st;
        std::size_t hint = 0;
        for (std::size_t i = 0; i < p.slots.size(); ++i) {
            const int idx = static_cast<int>(i + 1);
            if (int n = p.slots[i]; n > 0) {
                if (!lits || !lits_ || static_cast<std::size_t>(n) > lits->size()) {
                    err = undeclaredParam(std::to_string(n));
                    sqlite3_clear_bindings(st);
                    return false;
                }
                if (!bindLiteral(st, idx, (*lits)[static_cast<std::size_t>(n - 1)], err)) {
                    sqlite3_clear_bindings(st);
                    return false;
                }
                continue;
            }
            const std::string_view nm = p.names[i];
            // Callers mostly give the values in the order of the text: the
            // one after the last found is looked at first.
            const Value* v = nullptr;
            if (params_ && nm != "?") {
                hint = findParamIndex(*params_, nm, hint);
                if (hint < params_->size())
                    v = &(*params_)[hint++].second;
                else
                    hint = 0;
            }
            if (!v) {
                err = undeclaredParam(nm);
                sqlite3_clear_bindings(st);
                return false;
            }
            bindValue(st, idx, *v);
        }
        return true;
    }

    // slot, when given, is set to the plan's cache entry (valid until the
    // next planFor).
    std::shared_ptr<const Plan> planFor(const std::string& sql, Error& err, PlanSlot** slot = nullptr)
    {
        tsql::shapeOf(sql, shape_);
        if (!shape_.error.empty()) {
            err = {shape_.error, 105, "42000"};
            return nullptr;
        }
        auto isText = [&](std::uint32_t lit) { return tsql::literalKind(shape_.literals[lit]) == tsql::LiteralKind::Text; };
        auto pinnedMatch = [&](const Plan& p) {
            for (const auto& pin : p.pinned)
                if (pin.lit >= shape_.literals.size() || shape_.literals[pin.lit] != p.textOf(pin))
                    return false;
            for (std::uint32_t lit : p.numbers)
                if (lit >= shape_.literals.size() || isText(lit))
                    return false;
            return true;
        };
        auto found = [&](PlanSlot& s) {
            if (slot)
                *slot = &s;
            return s.plan;
        };
        std::string key;
        auto it = plans_.find(shape_.key);
        if (it != plans_.end()) {
            if (pinnedMatch(*it->second.plan))
                return found(it->second);
            // The shape keeps some literals written, or takes only numbers
            // somewhere: those are part of the key.
            key = shape_.key;
            for (std::uint32_t lit : it->second.plan->numbers)
                key += "\x03" + std::to_string(lit) + (isText(lit) ? 'S' : 'N');
            for (const auto& pin : it->second.plan->pinned) {
                const std::uint32_t lit = pin.lit;
                key += '\x02';
                key += std::to_string(lit) + ':' + std::to_string(shape_.literals[lit].size()) + ':';
                key += shape_.literals[lit];
            }
            if (auto it2 = plans_.find(key); it2 != plans_.end() && pinnedMatch(*it2->second.plan))
                return found(it2->second);
        }
        auto plan = std::make_shared<Plan>(tsql::translate(shape_));
        ++counts_.translations;
        if (plan->error.isSet()) {
            err = plan->error;
            return nullptr;
        }
        if (plans_.size() >= kCacheLimit)
            plans_.clear();
        PlanSlot& s = plans_[key.empty() ? shape_.key : key];
        s = PlanSlot{plan};
        return found(s);
    }

    void dropStatements()
    {
        for (auto& [k, p] : stmts_)
            sqlite3_finalize(p.st);
        stmts_.clear();
        ++stmtGen_;
    }

    static bool isLitName(const char* name)
    {
        return name && name[0] == ':' && name[1] >= '0' && name[1] <= '9';
    }

    Prepared* statement(const std::string& sql, Error& err)
    {
        auto it = stmts_.find(sql);
        if (it != stmts_.end()) {
            sqlite3_reset(it->second.st);
            return &it->second;
        }
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        ++counts_.prepares;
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
        if (stmts_.size() >= kCacheLimit)
            dropStatements();
        Prepared p;
        p.st = st;
        const int n = sqlite3_bind_parameter_count(st);
        p.slots.assign(static_cast<std::size_t>(n), 0);
        p.names.assign(static_cast<std::size_t>(n), std::string());
        for (int i = 1; i <= n; ++i) {
            const char* name = sqlite3_bind_parameter_name(st, i);
            if (isLitName(name)) {
                p.slots[static_cast<std::size_t>(i - 1)] = std::atoi(name + 1);
                p.hasLitNames = true;
            } else {
                p.names[static_cast<std::size_t>(i - 1)] = name ? name : "?";
            }
        }
        readColumnTypes(p);
        p.insertInto = insertTarget(sql);
        return &stmts_.emplace(sql, std::move(p)).first->second;
    }

    // The table an INSERT INTO [schema.]"T" text writes, or "".
    static std::string insertTarget(const std::string& sql)
    {
        std::size_t i = 0;
        if (sql.rfind("INSERT INTO ", 0) != 0)
            return {};
        i = 12;
        for (const char* schema : {"temp.", "main."})
            if (sql.compare(i, std::strlen(schema), schema) == 0)
                i += std::strlen(schema);
        if (i >= sql.size() || sql[i] != '"')
            return {};
        std::string name;
        for (++i; i < sql.size(); ++i) {
            if (sql[i] == '"') {
                if (i + 1 < sql.size() && sql[i + 1] == '"') {
                    name += '"';
                    ++i;
                    continue;
                }
                return name;
            }
            name += sql[i];
        }
        return {};
    }

    // After an INSERT that wrote rows: SCOPE_IDENTITY() is its last row's
    // identity when its table has one.
    void noteInsert(Prepared& p)
    {
        if (p.insertInto.empty() || changes_ <= 0 || !session_)
            return;
        const int reprepared = sqlite3_stmt_status(p.st, SQLITE_STMTSTATUS_REPREPARE, 0);
        if (p.identity < 0 || p.identitySeen != reprepared) {
            int autoinc = 0;
            p.identity = sqlite3_table_column_metadata(db_, nullptr, p.insertInto.c_str(), "rowid", nullptr, nullptr,
                                                       nullptr, nullptr, &autoinc) == SQLITE_OK &&
                         autoinc;
            p.identitySeen = reprepared;
        }
        if (p.identity) {
            session_->hasScopeIdentity = true;
            session_->scopeIdentity = sqlite3_last_insert_rowid(db_);
        }
    }

    static void readColumnTypes(Prepared& p)
    {
        const int ncol = sqlite3_column_count(p.st);
        p.real.assign(static_cast<std::size_t>(ncol), 0);
        for (int c = 0; c < ncol; ++c)
            p.real[static_cast<std::size_t>(c)] = isRealDecl(sqlite3_column_decltype(p.st, c));
        p.reprepared = sqlite3_stmt_status(p.st, SQLITE_STMTSTATUS_REPREPARE, 0);
    }

    // A column name as SQLite gives it for an expression, with the lifted
    // literals written back where it shows them.
    static constexpr char kCollated[] = " COLLATE NOCASE";

    std::string columnName(const char* name, const std::vector<std::uint32_t>* lits) const
    {
        std::string out;
        // Wrappers the translation adds show as what they wrap: tsql_lit( and
        // tsql_num( without their ), tsql_col(x, 'tables', 'column') as x.
        // Per open parenthesis: 0 written, 1 left out, 2 a tsql_col's.
        std::vector<char> open;
        for (const char* p = name; *p;) {
            if (std::strncmp(p, kCollated, sizeof kCollated - 1) == 0) { // the translator's, not the text's
                p += sizeof kCollated - 1;
                continue;
            }
            if (std::strncmp(p, "tsql_lit(", 9) == 0 || std::strncmp(p, "tsql_num(", 9) == 0 ||
                std::strncmp(p, "tsql_col(", 9) == 0) {
                open.push_back(p[5] == 'c' ? 2 : 1);
                p += 9;
                continue;
            }
            if (*p == '(') {
                open.push_back(0);
                out += *p++;
                continue;
            }
            if (*p == ')') {
                const char kind = open.empty() ? 0 : open.back();
                if (!open.empty())
                    open.pop_back();
                if (kind == 0)
                    out += ')';
                ++p;
                continue;
            }
            if (!open.empty() && open.back() == 2 && std::strncmp(p, ", '", 3) == 0) {
                while (*p && *p != ')') // the names after the column hold no parenthesis
                    ++p;
                continue;
            }
            if (isLitName(p)) {
                const char* q = p + 1;
                std::size_t n = 0;
                while (*q >= '0' && *q <= '9')
                    n = n * 10 + static_cast<std::size_t>(*q++ - '0');
                if (lits && lits_ && n >= 1 && n <= lits->size()) {
                    std::string_view t = lits_->literals[(*lits)[n - 1]];
                    out += t[0] == 'N' || t[0] == 'n' ? t.substr(1) : t; // N'x' shows as 'x'
                    p = q;
                    continue;
                }
            }
            out += *p++;
        }
        return out;
    }

    static bool isRealDecl(const char* decl)
    {
        if (!decl)
            return false;
        std::string d = lower(decl);
        return d.rfind("float", 0) == 0 || d.rfind("money", 0) == 0 || d.rfind("real", 0) == 0 ||
               d.rfind("decimal", 0) == 0 || d.rfind("numeric", 0) == 0 || d.rfind("smallmoney", 0) == 0;
    }

    bool step(sqlite3_stmt* st, Result* out, Error& err)
    {
        Prepared p;
        p.st = st;
        if (out)
            readColumnTypes(p);
        return step(p, nullptr, out, err);
    }

    // Steps a prepared statement to its end; rows go to out when it has columns.
    bool step(Prepared& p, const std::vector<std::uint32_t>* lits, Result* out, Error& err)
    {
        sqlite3_stmt* st = p.st;
        int ncol = sqlite3_column_count(st);
        Result local;
        Result* r = out && ncol > 0 ? &local : nullptr;
        if (r) {
            if (sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0) != p.reprepared ||
                p.real.size() != static_cast<std::size_t>(ncol))
                readColumnTypes(p);
            r->columns.reserve(static_cast<std::size_t>(ncol));
            for (int c = 0; c < ncol; ++c) {
                const char* name = sqlite3_column_name(st, c);
                if ((p.hasLitNames && std::strchr(name, ':')) || std::strstr(name, "tsql_lit(") || std::strstr(name, "tsql_num(") ||
                    std::strstr(name, "tsql_col(") || std::strstr(name, kCollated))
                    r->columns.push_back(columnName(name, lits));
                else
                    r->columns.emplace_back(name);
            }
        }
        const std::vector<char>& real = p.real;
        if (session_)
            session_->typesFresh = false;
        int rc;
        const std::size_t limit = readOnly_ ? readOnlyLimit : 0;
        std::size_t held = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!r)
                continue;
            if (r->rows.empty())
                r->rows.reserve(8); // a page of rows without growing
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
                    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, c));
                    if (dec::Dec d; dec::decode(p, static_cast<int>(n), d)) {
                        row.emplace_back(dec::toDouble(d)); // an exact decimal the text left as one
                        break;
                    }
                    // The same bytes as the row above (a logo on every row)
                    // share its copy.
                    const std::shared_ptr<const Blob>* above =
                        r->rows.empty() ? nullptr : &r->rows.back()[static_cast<std::size_t>(c)].sharedBlob();
                    if (above && *above && (*above)->size() == n && (n == 0 || std::memcmp((*above)->data(), p, n) == 0))
                        row.emplace_back(*above);
                    else
                        row.emplace_back(Blob(p, p + n));
                    break;
                }
                default: row.emplace_back(); break;
                }
                if (limit) {
                    const bool shared = row.back().type() == ValueType::Blob && !r->rows.empty() &&
                                        row.back().sharedBlob() == r->rows.back()[static_cast<std::size_t>(c)].sharedBlob();
                    held += shared ? sizeof(Value) : heldBytes(row.back());
                    if (held > limit) {
                        sqlite3_reset(st);
                        err = resultTooLarge(limit);
                        return false;
                    }
                }
            }
            r->rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            err = embedded::mapError(db_, rc);
            sqlite3_reset(st);
            return false;
        }
        if (!sqlite3_stmt_readonly(st)) {
            changes_ = sqlite3_changes64(db_);
            noteInsert(p);
        }
        sqlite3_reset(st);
        if (r)
            *out = std::move(local);
        return true;
    }

    bool runSql(const std::string& sql, const std::vector<std::uint32_t>* lits, Result* out, Error& err,
                PlanSlot* slot = nullptr)
    {
        Prepared* p = nullptr;
        if (slot && slot->stmt && slot->gen == stmtGen_) {
            p = slot->stmt;
            sqlite3_reset(p->st);
        } else if ((p = statement(sql, err)) && slot) {
            slot->stmt = p;
            slot->gen = stmtGen_;
        }
        if (!p) {
            if (lits && !lits->empty())
                liftedPrepareFailed_ = true;
            return false;
        }
        if (readOnly_ && !(sqlite3_stmt_readonly(p->st) && isSelect(sql))) {
            err = notReadOnly();
            return false;
        }
        if (p->slots.empty())
            return step(*p, lits, out, err);
        if (!bindAll(*p, lits, err))
            return false;
        bool ok = step(*p, lits, out, err);
        sqlite3_clear_bindings(p->st);
        scratch_.clear();
        return ok;
    }

    long long schemaVersion()
    {
        Error ignored;
        Prepared* p = statement("PRAGMA main.schema_version", ignored);
        long long v = -1;
        if (p && sqlite3_step(p->st) == SQLITE_ROW)
            v = sqlite3_column_int64(p->st, 0);
        if (p)
            sqlite3_reset(p->st);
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
            // Rows are only written under the column rules.
            if (!deferred_.empty() && writesRows(s) && !applyDeferredRules(err))
                return false;
            switch (s.kind) {
            case Step::Kind::Sql:
                if (!runSql(s.sql, &s.lits, out, err))
                    return false;
                break;
            case Step::Kind::If: {
                bool yes = false;
                if (!holds(s, yes, err) || !run(yes ? s.thenSteps : s.elseSteps, out, err))
                    return false;
                break;
            }
            case Step::Kind::While:
                for (bool yes = false;;) {
                    if (!holds(s, yes, err))
                        return false;
                    if (!yes)
                        break;
                    if (++rounds_ > kMaxRounds) {
                        err = {"The batch was stopped after " + std::to_string(kMaxRounds) +
                                   " rounds of its WHILE loops: the embedded engine runs no loop longer than that.",
                               50000, "HY000"};
                        return false;
                    }
                    if (!run(s.thenSteps, out, err))
                        return false;
                    if (flow_ == Flow::Return)
                        return true;
                    if (std::exchange(flow_, Flow::Next) == Flow::Break)
                        break;
                }
                break;
            case Step::Kind::Break: flow_ = Flow::Break; return true;
            case Step::Kind::Continue: flow_ = Flow::Continue; return true;
            case Step::Kind::Return: flow_ = Flow::Return; return true;
            case Step::Kind::Exec:
                if (readOnly_) {
                    err = notReadOnly();
                    return false;
                }
                if (!exec(s, out, err))
                    return false;
                break;
            case Step::Kind::Nothing: break;
            case Step::Kind::IdentityInsert:
                if (!identityInsert(s, err))
                    return false;
                break;
            case Step::Kind::Raise:
                err = {s.name, static_cast<int>(s.args.empty() ? 50000 : s.args[0].toInt()), "42000"};
                return false;
            case Step::Kind::Use:
                if (!equalsNoCase(s.name, catalog_)) {
                    err = {"USE statement is not supported to switch between databases. Use a new connection to connect to a "
                           "different database.",
                           40508, "42000"};
                    return false;
                }
                break;
            default: {
                if (readOnly_) {
                    err = notReadOnly();
                    return false;
                }
                // Cached statements stay: SQLite prepares one again when the
                // schema it was made on has changed (and fails it when what it
                // names is gone), while reads of the catalogue snapshot go on.
                // Views are left to the next whole refresh.
                const bool view = s.kind == Step::Kind::CreateView || s.kind == Step::Kind::DropView;
                bool inStep = !view && catVersion_ >= 0 && !s.isTemp() && schemaVersion() == catVersion_;
                // A snapshot in step follows the step row by row: cheaper than a whole refresh.
                embedded::DdlContext ctx{inStep ? catalog_snapshot_.get() : nullptr, group_ ? &deferred_ : nullptr};
                if (!embedded::runDdl(db_, s, err, ctx)) {
                    catVersion_ = -1;
                    return false;
                }
                if (inStep)
                    catVersion_ = schemaVersion();
                else if (!s.isTemp())
                    catVersion_ = -1;
                err.clear(); // DDL changes no rows: the count of the statement before stands, as over ODBC
                break;
            }
            }
            if (flow_ != Flow::Next) // a BREAK, CONTINUE or RETURN in a branch
                return true;
        }
        return true;
    }

    // SET IDENTITY_INSERT table ON/OFF: one table of the session at a time,
    // and only one that has an identity column.
    bool identityInsert(const Step& s, Error& err)
    {
        int autoinc = 0;
        const char* type = nullptr;
        if (sqlite3_table_column_metadata(db_, nullptr, s.table.c_str(), "rowid", &type, nullptr, nullptr, nullptr,
                                          &autoinc) != SQLITE_OK) {
            err = {"Cannot find the object \"" + s.table + "\" because it does not exist or you do not have permissions.",
                   1088, "42S02"};
            return false;
        }
        if (!autoinc) {
            err = {"Table '" + s.table + "' does not have the identity property. Cannot perform SET operation.", 8106,
                   "42000"};
            return false;
        }
        std::string& on = session_->identityInsert;
        if (s.unique && !on.empty() && !equalsNoCase(on, s.table)) {
            err = {"IDENTITY_INSERT is already ON for table '" + on + "'. Cannot perform SET operation for table '" +
                       s.table + "'.",
                   8107, "42000"};
            return false;
        }
        if (s.unique)
            on = s.table;
        else if (equalsNoCase(on, s.table))
            on.clear();
        return true;
    }

    // Whether the condition of an IF or WHILE step holds now.
    bool holds(const Step& s, bool& yes, Error& err)
    {
        Result cond;
        if (!runSql(s.sql, &s.lits, &cond, err))
            return false;
        yes = !cond.empty() && cond.rows[0][0].toInt() != 0;
        return true;
    }

    bool exec(const Step& s, Result* out, Error& err)
    {
        // The arguments' own errors (overflow) come first, as when they are read.
        std::vector<Value> args = s.args;
        for (const auto& a : s.argLits) {
            if (!lits_ || a.lit >= lits_->literals.size() || a.arg >= args.size()) {
                err = {"Procedure " + s.name + " lost an argument.", 50000, "HY000"};
                return false;
            }
            const std::string_view t = lits_->literals[a.lit];
            const tsql::Tok kind = tsql::literalKind(t) == tsql::LiteralKind::Text ? tsql::Tok::String : tsql::Tok::Number;
            if (!tsql::literalArgument(tsql::Token{kind, t}, a.neg, args[a.arg], err))
                return false;
        }
        const embedded::Procedure* proc = embedded::findProcedure(s.name);
        if (!proc) {
            err = {"Could not find stored procedure '" + s.name + "'.", 2812, "42000"};
            return false;
        }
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
        if (!bindByName(s, args, err))
            return false;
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

    // The arguments in the order of the procedure's parameters: those passed
    // by name go to their parameter; too many, an unknown name, one passed
    // twice or one left out before the last are SQL Server's errors.
    static bool bindByName(const Step& s, std::vector<Value>& args, Error& err)
    {
        const std::vector<std::string>* params = embedded::procedureParams(s.name);
        const bool named = std::any_of(s.argNames.begin(), s.argNames.end(), [](const std::string& n) { return !n.empty(); });
        if (!params) {
            if (!named)
                return true;
            const auto it = std::find_if(s.argNames.begin(), s.argNames.end(), [](const std::string& n) { return !n.empty(); });
            err = {*it + " is not a parameter for procedure " + s.name + ".", 8145, "42000"};
            return false;
        }
        if (args.size() > params->size()) {
            err = {"Procedure or function " + s.name + " has too many arguments specified.", 8144, "42000"};
            return false;
        }
        if (!named)
            return true;
        std::vector<Value> bound(params->size());
        std::vector<char> given(params->size(), 0);
        for (std::size_t a = 0; a < args.size(); ++a) {
            std::size_t at = a;
            if (a < s.argNames.size() && !s.argNames[a].empty()) {
                at = params->size();
                for (std::size_t p = 0; p < params->size(); ++p)
                    if (equalsNoCase((*params)[p], s.argNames[a]))
                        at = p;
                if (at == params->size()) {
                    err = {s.argNames[a] + " is not a parameter for procedure " + s.name + ".", 8145, "42000"};
                    return false;
                }
                if (given[at]) {
                    err = {"Parameter '" + s.argNames[a] + "' was supplied multiple times.", 8143, "42000"};
                    return false;
                }
            }
            given[at] = 1;
            bound[at] = std::move(args[a]);
        }
        std::size_t last = 0;
        for (std::size_t p = 0; p < given.size(); ++p)
            if (given[p])
                last = p + 1;
        for (std::size_t p = 0; p < last; ++p)
            if (!given[p]) {
                err = {"Procedure or function '" + s.name + "' expects parameter '" + (*params)[p] + "', which was not supplied.",
                       201, "42000"};
                return false;
            }
        bound.resize(last);
        args = std::move(bound);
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
