#include "ReportScript.h"

#include "ReportEngine.h"
#include "ScriptWire.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QGuiApplication>
#include <QSet>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>

#ifndef VTX_SCRIPT_HOST_BUILD
#define VTX_SCRIPT_HOST_BUILD ""
#endif

namespace report {

namespace {

constexpr int kHostFd = 3;      // the host's end of the socket
constexpr int kGraceMs = 500;   // past the time-out, for the host's own interrupt to answer
constexpr int kStartMs = 10000; // starting the host and compiling the template
constexpr int kPumpMs = 100;    // a wait this long lets the window repaint
// Rows run ahead: the first block is small (the first page waits for it);
// each next one twice the last while its answers stay small, so that a long
// report takes few exchanges (each is a hand-over between two processes,
// which on a busy machine costs more than the work) and a block never
// holds more than a few megabytes or a few thousand evaluations.
constexpr int kMaxEvaluationsAhead = 4096;
constexpr int kMaxRowsAhead = 1024;
constexpr qint64 kMaxBlockBytes = 4 << 20;

int datasetNumber(const QString& name)
{
    return name.size() == 5 && name.startsWith(QLatin1String("SQL0")) ? name[4].digitValue() : 0;
}

unsigned datasetsOf(const QString& src)
{
    unsigned m = 0;
    for (int n = 1; n <= 5; ++n)
        if (src.contains(QStringLiteral("SQL0%1").arg(n)))
            m |= 1u << (n - 1);
    return m;
}

// Whether an expression's value follows from what it names alone: the rows
// of the datasets it names, the page (PageNo, TotalPages) and the registered
// functions, which answer alike within a run. Such an expression is run once
// for one state of those. Anything that could keep or change state (an
// assignment, ++, a global of its own, a function or object of its own, a
// statement, new, this, a member that mutates or reaches code) makes it one
// that runs every time it is asked for. Erring towards the latter costs
// only time.
bool readsOnlyWhatItNames(const QString& src, const QStringList& functions)
{
    static const QSet<QString> globals = {
        QStringLiteral("SQL01"), QStringLiteral("SQL02"), QStringLiteral("SQL03"), QStringLiteral("SQL04"),
        QStringLiteral("SQL05"), QStringLiteral("PageNo"), QStringLiteral("TotalPages"), QStringLiteral("true"),
        QStringLiteral("false"), QStringLiteral("null"), QStringLiteral("undefined"), QStringLiteral("NaN"),
        QStringLiteral("Infinity"), QStringLiteral("typeof"), QStringLiteral("String"), QStringLiteral("Number"),
        QStringLiteral("Boolean"), QStringLiteral("parseInt"), QStringLiteral("parseFloat"), QStringLiteral("isNaN"),
        QStringLiteral("isFinite"), QStringLiteral("Math")};
    static const QSet<QString> members = {
        QStringLiteral("constructor"), QStringLiteral("prototype"), QStringLiteral("__proto__"),
        QStringLiteral("__defineGetter__"), QStringLiteral("__defineSetter__"), QStringLiteral("__lookupGetter__"),
        QStringLiteral("__lookupSetter__"), QStringLiteral("random"), QStringLiteral("push"), QStringLiteral("pop"),
        QStringLiteral("shift"), QStringLiteral("unshift"), QStringLiteral("splice"), QStringLiteral("sort"),
        QStringLiteral("reverse"), QStringLiteral("fill"), QStringLiteral("copyWithin"), QStringLiteral("set"),
        QStringLiteral("add"), QStringLiteral("delete"), QStringLiteral("clear"), QStringLiteral("assign"),
        QStringLiteral("defineProperty"), QStringLiteral("defineProperties"), QStringLiteral("setPrototypeOf"),
        QStringLiteral("call"), QStringLiteral("apply"), QStringLiteral("bind")};
    // A regular expression could hide a quote from this reading.
    const bool quotes = src.contains(QLatin1Char('\'')) || src.contains(QLatin1Char('"'));
    if (quotes && src.contains(QLatin1Char('/')))
        return false;
    const int n = src.size();
    for (int i = 0; i < n;) {
        const QChar c = src[i];
        const ushort u = c.unicode();
        if (u == '\'' || u == '"') {
            int j = i + 1;
            while (j < n && src[j] != c) {
                if (src[j] == QLatin1Char('\\'))
                    ++j;
                ++j;
            }
            if (j >= n)
                return false;
            i = j + 1;
            continue;
        }
        if (u >= 0x80 || u == '`' || u == '\\' || u == ';' || u == '{' || u == '}' || u == '[' || u == ']')
            return false;
        if ((u == '+' || u == '-') && i + 1 < n && src[i + 1] == c)
            return false; // ++, --
        if (u == '=') {
            if (i + 1 < n && src[i + 1] == QLatin1Char('=')) {
                while (i < n && src[i] == QLatin1Char('='))
                    ++i;
                continue; // == or ===
            }
            // <= >= != (not <<=, >>=, >>>=, which assign)
            const QChar before = i > 0 ? src[i - 1] : QChar();
            const QChar twoBefore = i > 1 ? src[i - 2] : QChar();
            const bool comparison = (before == QLatin1Char('<') || before == QLatin1Char('>') || before == QLatin1Char('!')) &&
                                    twoBefore != QLatin1Char('<') && twoBefore != QLatin1Char('>');
            if (!comparison)
                return false;
            ++i;
            continue;
        }
        if (c.isLetter() || u == '_' || u == '$') {
            int j = i;
            while (j < n && (src[j].isLetterOrNumber() || src[j] == QLatin1Char('_') || src[j] == QLatin1Char('$')))
                ++j;
            const QString word = src.mid(i, j - i);
            int k = i - 1;
            while (k >= 0 && src[k].isSpace())
                --k;
            const bool member = k >= 0 && src[k] == QLatin1Char('.') && (k == 0 || src[k - 1] != QLatin1Char('.'));
            if (member ? members.contains(word) : !globals.contains(word) && !functions.contains(word))
                return false;
            i = j;
            continue;
        }
        if (c.isDigit()) {
            // A number, with its exponent or hex digits.
            while (i < n && (src[i].isLetterOrNumber() || src[i] == QLatin1Char('.')))
                ++i;
            continue;
        }
        ++i;
    }
    return true;
}

bool namesThePage(const QString& src)
{
    return src.contains(QLatin1String("PageNo")) || src.contains(QLatin1String("TotalPages"));
}

QByteArray frame(wire::Kind kind, const std::function<void(QDataStream&)>& body)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(wire::kStreamVersion);
    s << quint8(kind);
    body(s);
    return out;
}

// A value of a row as scripts see it: a database null reads as an empty
// text, as everywhere else in the program; blobs are not for scripts (null).
QVariant scriptValue(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QByteArray)
        return {};
    if (!v.isValid() || v.isNull())
        return QString();
    const QVariant p = wire::plain(v);
    return p.isValid() ? p : QVariant(QString());
}

// What an answer holds in memory, about.
qint64 answerBytes(const QVariant& value, const QString& error)
{
    qint64 n = static_cast<qint64>(sizeof(QVariant) + sizeof(QString)) + error.size() * 2;
    if (value.metaType().id() == QMetaType::QString)
        n += static_cast<qint64>(value.toString().size()) * 2;
    return n;
}

// A text from the host no longer than the host may send (it cuts its own).
void keepWithin(QVariant& value, QString& error)
{
    if (value.metaType().id() == QMetaType::QString && value.toString().size() > wire::kMaxAnswerChars)
        value = value.toString().left(wire::kMaxAnswerChars);
    if (error.size() > wire::kMaxErrorChars)
        error.truncate(wire::kMaxErrorChars);
}

// A registered function runs where the program's other work runs: on the
// application's thread, also when the report is laid out on another one
// (the functions read the session and its databases).
// The wait for that thread ends when keepWaiting says so (the run was
// cancelled, or is past its budget): false then, and the call's answer, when
// it comes, is dropped. A thread that no longer handles events (the program
// is closing) never holds the run.
bool callFunction(const ReportFunction& f, const QVariantList& args, QVariant& v, const std::function<bool()>& keepWaiting)
{
    struct Call {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        QVariant value;
    };
    auto c = std::make_shared<Call>();
    const auto call = [c, fn = f.call, args] {
        QVariant value;
        try {
            value = wire::plain(fn(args));
        } catch (...) {
            value = QVariant();
        }
        std::lock_guard<std::mutex> lock(c->m);
        c->value = std::move(value);
        c->done = true;
        c->cv.notify_all();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        call();
    } else {
        QMetaObject::invokeMethod(app, call, Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(c->m);
        while (!c->cv.wait_for(lock, std::chrono::milliseconds(25), [&] { return c->done; })) {
            lock.unlock();
            const bool go = keepWaiting();
            lock.lock();
            if (!go && !c->done)
                return false;
        }
    }
    std::lock_guard<std::mutex> lock(c->m);
    v = c->value;
    return true;
}

} // namespace

struct Script::Impl {
    std::vector<QString> expressions;
    std::vector<unsigned> masks;
    int timeoutMs = 2000;
    qint64 budgetMs = 30000;
    int memoryMb = 256;
    QElapsedTimer runClock; // from the start of the run: the budget is the whole run's
    qint64 spentMs = 0;     // before the clock started (reading the template)
    const std::atomic<bool>* cancel = nullptr;
    unsigned checks = 0;
    QString stop;
    std::vector<int> limits; // the longest answer of each expression
    pid_t pid = -1;
    int fd = -1;
    QStringList compileErrors;
    struct RowState {
        const Dataset* data = nullptr;
        int row = -1;
        const Dataset* sentData = nullptr;
        int sentRow = -2;
    };
    RowState rows[5];
    int pageNo = 0, totalPages = 0;
    QElapsedTimer sincePump;
    bool busyCursor = false;

    ~Impl() { end(); }

    void end()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        pid = -1;
        asked.reset();
        for (auto& r : rows) {
            r.sentData = nullptr;
            r.sentRow = -2;
        }
        if (busyCursor)
            QGuiApplication::restoreOverrideCursor();
        busyCursor = false;
    }

    void fail(const QString& reason)
    {
        if (stop.isEmpty())
            stop = reason;
        end();
    }

    bool start()
    {
        if (pid > 0)
            return true;
        const QByteArray path = QFile::encodeName(hostPath());
        int sv[2];
        if (path.isEmpty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
            fail(QStringLiteral("The report's script engine could not be started: ") + hostPath());
            return false;
        }
        // Spawned, not forked: a fork would mark every page of this process
        // (the report's rows among them) copy-on-write, and each later write
        // to one would fault. The host puts itself under the memory limit
        // and ends with this process before it reads anything from it.
        const QByteArray mb = QByteArray::number(memoryMb);
        const QByteArray parent = QByteArray::number(static_cast<qint64>(::getpid()));
        char* const argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(mb.constData()),
                              const_cast<char*>(parent.constData()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, sv[1], kHostFd);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_addclosefrom_np(&actions, kHostFd + 1);
        pid_t child = -1;
        const int spawned = ::posix_spawn(&child, path.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(sv[1]);
        if (spawned != 0) {
            ::close(sv[0]);
            fail(QStringLiteral("The report's script engine could not be started: ") + hostPath());
            return false;
        }
        pid = child;
        fd = sv[0];
        QStringList names;
        for (const auto& f : FunctionRegistry::instance().functions())
            names << f.name;
        QStringList sources;
        for (const QString& e : expressions)
            sources << e;
        QByteArray reply;
        const QList<qint32> answerLimits(limits.begin(), limits.end());
        if (!wire::sendFrame(fd, frame(wire::Init, [&](QDataStream& s) { s << qint32(timeoutMs) << names << sources << answerLimits; })) ||
            !receive(wire::Compiled, kStartMs, reply, static_cast<qint64>(expressions.size()) * (2 * wire::kMaxErrorChars + 16))) {
            fail(stop.isEmpty() ? QStringLiteral("The report's script engine could not be started: ") + hostPath() : stop);
            return false;
        }
        QDataStream s(reply);
        s.setVersion(wire::kStreamVersion);
        quint8 kind = 0;
        s >> kind >> compileErrors;
        for (int i = 0; i < compileErrors.size(); ++i)
            if (!compileErrors[i].isEmpty())
                compileErrors[i] = QStringLiteral("%1 in: %2").arg(compileErrors[i], expressions[i]);
        return true;
    }

    // Keeps the window painting through a long wait (no user input).
    void pump()
    {
        if (!sincePump.isValid() || sincePump.elapsed() < kPumpMs)
            return;
        sincePump.restart();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return;
        if (!busyCursor && qobject_cast<QGuiApplication*>(app)) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
            busyCursor = true;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }

    // Whether the run may go on: not stopped, not cancelled, within its
    // time budget (else stop says why).
    bool goOn()
    {
        if (!stop.isEmpty())
            return false;
        if (cancel && cancel->load(std::memory_order_relaxed))
            fail(QStringLiteral("The report was stopped by the user"));
        else if (runClock.isValid() && runClock.elapsed() + spentMs > budgetMs)
            fail(QStringLiteral("The report was stopped: it ran longer than %1 s in all").arg(budgetMs / 1000.0));
        return stop.isEmpty();
    }

    // Waits for the host's frame of the given kind, serving its calls of the
    // registered functions meanwhile (their time does not count against the
    // expression's time-out). False when the host died, stayed silent past
    // waitMs, sent more than an answer's worth beyond payloadBytes, or the
    // run must stop: the run stops.
    bool receive(wire::Kind want, int waitMs, QByteArray& out, qint64 payloadBytes)
    {
        QElapsedTimer t;
        t.start();
        qint64 callsMs = 0;
        // A call's arguments are no longer than an answer.
        const quint32 maxBytes = static_cast<quint32>(
            std::min<qint64>(wire::kMaxFrame, payloadBytes + 4 * wire::kMaxAnswerChars + (64 << 10)));
        for (;;) {
            const qint64 left = waitMs + callsMs - t.elapsed();
            if (left <= 0) {
                fail(QStringLiteral("The report was stopped: an expression ran longer than %1 ms and could not be interrupted")
                         .arg(timeoutMs));
                return false;
            }
            if (!goOn())
                return false;
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::min<qint64>(left, 25)));
            if (r < 0 && errno != EINTR) {
                fail(QStringLiteral("The report was stopped: the script engine could not be read"));
                return false;
            }
            if (r <= 0) {
                pump();
                continue;
            }
            bool tooLarge = false;
            if (!wire::readFrame(fd, out, maxBytes, &tooLarge)) {
                fail(tooLarge ? QStringLiteral("The report was stopped: the script engine sent more than its answers may hold")
                              : QStringLiteral("The report was stopped: the script engine ended (an expression needed more "
                                               "than %1 MB of memory, or failed)")
                                    .arg(memoryMb));
                return false;
            }
            if (!out.isEmpty() && quint8(out[0]) == want)
                return true;
            if (out.isEmpty() || quint8(out[0]) != wire::Call) {
                fail(QStringLiteral("The report was stopped: the script engine answered out of turn"));
                return false;
            }
            QElapsedTimer c;
            c.start();
            const bool sent = serveCall(out);
            callsMs += c.elapsed();
            if (!sent) {
                if (goOn())
                    fail(QStringLiteral("The report was stopped: the script engine ended"));
                return false;
            }
        }
    }

    bool serveCall(const QByteArray& in)
    {
        QDataStream s(in);
        s.setVersion(wire::kStreamVersion);
        quint8 kind = 0;
        QString name;
        QVariantList args;
        s >> kind >> name >> args;
        QVariant v;
        const ReportFunction* f = FunctionRegistry::instance().find(name);
        if (s.status() == QDataStream::Ok && f && f->call && !callFunction(*f, args, v, [this] { return goOn(); }))
            return false;
        if (v.metaType().id() == QMetaType::QString && v.toString().size() > wire::kMaxAnswerChars)
            v = v.toString().left(wire::kMaxAnswerChars);
        return wire::sendFrame(fd, frame(wire::Return, [&](QDataStream& o) { o << v; }));
    }

    // The state an expression that reads only what it names was run in:
    // the rows of those datasets and, if it names it, the page.
    struct State {
        const Dataset* data[5] = {};
        int row[5] = {};
        int pageNo = 0, totalPages = 0;
        bool operator==(const State& o) const
        {
            return std::equal(data, data + 5, o.data) && std::equal(row, row + 5, o.row) && pageNo == o.pageNo &&
                   totalPages == o.totalPages;
        }
    };
    std::vector<bool> pure;      // by expression
    std::vector<bool> pageBound; // by expression: names the page

    State stateOf(int n) const
    {
        State st;
        for (int d = 0; d < 5; ++d)
            if (masks[n] & (1u << d)) {
                st.data[d] = rows[d].data;
                st.row[d] = rows[d].row;
            }
        if (pageBound[n]) {
            st.pageNo = pageNo;
            st.totalPages = totalPages;
        }
        return st;
    }

    // Values by expression for the state they were computed in: an
    // expression runs once for one set of rows and page (gen), one that
    // reads only what it names once for one state of that.
    struct Cached {
        std::uint64_t gen;
        State state;
        QVariant value;
        QString error;
    };
    std::unordered_map<int, Cached> cache;
    std::uint64_t gen = 1;

    // Answers run ahead for the following rows of one dataset: by row
    // (from `first`), the answer of each of `indexes`, each run in `base`
    // (its state at the first row). The next block is asked for as soon as
    // one arrives, so that the host runs it while this process lays out the
    // rows it has; its answers are read before any other exchange.
    struct Ahead {
        int dataset = -1;
        int first = 0, count = 0;
        std::vector<int> indexes;
        std::vector<State> base;
        std::vector<Answer> answers;
    };
    static constexpr std::size_t kBlocksKept = 4; // two bands over the rows, two blocks each
    std::deque<Ahead> ahead;
    std::optional<Ahead> asked;
    qint64 aheadBytes = 0; // what the blocks kept hold
    std::deque<qint64> blockBytes;

    void dropAhead()
    {
        ahead.clear();
        blockBytes.clear();
        aheadBytes = 0;
    }

    bool cached(int n)
    {
        auto c = cache.find(n);
        if (c != cache.end() && (pure[n] ? c->second.state == stateOf(n) : c->second.gen == gen))
            return true;
        return pure[n] && takeAhead(n);
    }

    // Keeps the answer run ahead for n in the current state, if there is one.
    bool takeAhead(int n)
    {
        for (const Ahead& block : ahead) {
            const auto at = std::find(block.indexes.begin(), block.indexes.end(), n);
            if (at == block.indexes.end())
                continue;
            const std::size_t j = static_cast<std::size_t>(at - block.indexes.begin());
            State st = stateOf(n);
            const int row = st.row[block.dataset];
            if (row < block.first || row >= block.first + block.count)
                continue;
            st.row[block.dataset] = block.first;
            if (!(st == block.base[j]))
                continue;
            st.row[block.dataset] = row;
            const Answer& a = block.answers[static_cast<std::size_t>(row - block.first) * block.indexes.size() + j];
            cache[n] = {gen, st, a.value, a.error};
            return true;
        }
        return false;
    }

    // Sends the expressions for `count` rows of the dataset from `first`,
    // each row one step; the answers are read by receiveAsked().
    bool ask(int dataset, int first, int count, const std::vector<int>& indexes, unsigned mask)
    {
        RowState& rs = rows[dataset];
        const int current = rs.row;
        Ahead block{dataset, first, count, indexes, {}, {}};
        rs.row = first;
        for (int n : indexes)
            block.base.push_back(stateOf(n));
        QByteArray steps;
        {
            QDataStream s(&steps, QIODevice::WriteOnly);
            s.setVersion(wire::kStreamVersion);
            for (int i = 0; i < count; ++i) {
                rs.row = first + i;
                writeStep(s, indexes, QString(), mask);
            }
        }
        rs.row = current;
        if (!send(steps, count))
            return false;
        asked = std::move(block);
        return true;
    }

    bool receiveAsked()
    {
        if (!asked)
            return true;
        Ahead block = std::move(*asked);
        asked.reset();
        QVariantList values;
        QStringList errors;
        const int evaluations = block.count * static_cast<int>(block.indexes.size());
        if (!collect(evaluations, values, errors))
            return false;
        block.answers.reserve(static_cast<std::size_t>(evaluations));
        qint64 bytes = 0;
        for (int i = 0; i < evaluations; ++i) {
            block.answers.push_back({values[i], errors[i]});
            bytes += answerBytes(values[i], errors[i]);
        }
        ahead.push_back(std::move(block));
        blockBytes.push_back(bytes);
        aheadBytes += bytes;
        if (ahead.size() > kBlocksKept) {
            ahead.pop_front();
            aheadBytes -= blockBytes.front();
            blockBytes.pop_front();
        }
        return true;
    }

    void prefetchRows(const std::vector<int>& wanted, int dataset, int count)
    {
        // Those that do not read the dataset's row are run once, as ever;
        // one that reads more than what it names takes every row's turn.
        std::vector<int> indexes, once;
        unsigned mask = 0;
        for (int n : wanted) {
            if (n < 0 || n >= static_cast<int>(expressions.size()) ||
                std::find(indexes.begin(), indexes.end(), n) != indexes.end())
                continue;
            if (!pure[n] || pageBound[n] || dataset < 0) {
                prefetch(wanted);
                return;
            }
            if (!(masks[n] & (1u << dataset)))
                once.push_back(n);
            else {
                indexes.push_back(n);
                mask |= masks[n];
            }
        }
        prefetch(once);
        if (indexes.empty() || !stop.isEmpty() || !start())
            return;
        const int perRow = static_cast<int>(indexes.size());
        count = std::clamp(kMaxEvaluationsAhead / perRow, 1, std::max(count, 1));
        const auto allCached = [&] {
            return std::all_of(indexes.begin(), indexes.end(), [&](int n) { return cached(n); });
        };
        const RowState& rs = rows[dataset];
        const int total = rs.data ? static_cast<int>(rs.data->rows.size()) : 0;
        if (!allCached()) {
            if (!receiveAsked())
                return;
            if (!allCached()) {
                if (!ask(dataset, rs.row, std::max(1, std::min(count, total - rs.row)), indexes, mask) || !receiveAsked())
                    return;
                allCached();
            }
        }
        // The block after the last one, while these rows are laid out.
        if (asked || ahead.empty())
            return;
        const Ahead& last = ahead.back();
        const int next = last.first + last.count;
        if (last.dataset != dataset || last.indexes != indexes || rs.row < last.first || rs.row >= next || next >= total)
            return;
        const qint64 bytesPerRow = std::max<qint64>(1, blockBytes.back() / std::max(1, last.count));
        const qint64 n = std::min<qint64>(
            {qint64(last.count) * 2, kMaxRowsAhead, kMaxEvaluationsAhead / perRow, kMaxBlockBytes / bytesPerRow});
        ask(dataset, next, static_cast<int>(std::clamp<qint64>(n, 1, total - next)), indexes, mask);
    }

    // One step of an exchange: the expressions (or, with none, the source)
    // in the current state, with the rows of the datasets in mask that the
    // host has not seen yet.
    void writeStep(QDataStream& s, const std::vector<int>& indexes, const QString& source, unsigned mask)
    {
        s << QList<qint32>(indexes.begin(), indexes.end()) << source << qint32(pageNo) << qint32(totalPages);
        std::vector<int> changed;
        for (int n = 1; n <= 5; ++n) {
            const RowState& st = rows[n - 1];
            if ((mask & (1u << (n - 1))) && (st.sentData != st.data || st.sentRow != st.row))
                changed.push_back(n);
        }
        s << qint32(changed.size());
        for (int n : changed) {
            RowState& st = rows[n - 1];
            const bool newColumns = st.sentData != st.data;
            s << qint32(n) << newColumns;
            if (newColumns)
                s << (st.data ? st.data->columns : QStringList());
            QVariantList rowValues;
            if (st.data && st.row >= 0 && st.row < st.data->rows.size())
                for (const QVariant& v : st.data->rows[st.row])
                    rowValues << scriptValue(v);
            s << rowValues;
            st.sentData = st.data;
            st.sentRow = st.row;
        }
    }

    // Runs steps (written by writeStep, `evaluations` in all) in one
    // exchange with the host, the host taking them in turn; false with stop
    // set when the run must stop.
    bool exchange(const QByteArray& steps, int stepCount, int evaluations, QVariantList& values, QStringList& errors)
    {
        return receiveAsked() && send(steps, stepCount) && collect(evaluations, values, errors);
    }

    bool send(const QByteArray& steps, int stepCount)
    {
        QByteArray msg = frame(wire::Eval, [&](QDataStream& s) { s << qint32(stepCount); });
        msg.append(steps);
        if (!wire::sendFrame(fd, msg)) {
            fail(QStringLiteral("The report was stopped: the script engine ended"));
            return false;
        }
        return true;
    }

    // The answers of the steps sent last; the wait keeps the window painting.
    bool collect(int evaluations, QVariantList& values, QStringList& errors)
    {
        if (!sincePump.isValid())
            sincePump.start();
        QByteArray reply;
        const qint64 payload = static_cast<qint64>(evaluations) * (2 * (wire::kMaxAnswerChars + wire::kMaxErrorChars) + 64);
        if (!receive(wire::Result, evaluations * timeoutMs + kGraceMs, reply, payload))
            return false;
        if (!wire::answers::read(reply.constData() + 1, reply.constData() + reply.size(), values, errors) ||
            values.size() != evaluations || errors.size() != evaluations) {
            fail(QStringLiteral("The report was stopped: the script engine answered out of turn"));
            return false;
        }
        for (int i = 0; i < evaluations; ++i)
            keepWithin(values[i], errors[i]);
        goOn();
        return true;
    }

    // Runs the expressions (or, with none, the source) in one exchange with
    // the host; false with stop set when the run must stop.
    bool run(const std::vector<int>& indexes, const QString& source, unsigned mask, QVariantList& values, QStringList& errors)
    {
        if (!stop.isEmpty() || !start())
            return false;
        QByteArray steps;
        {
            QDataStream s(&steps, QIODevice::WriteOnly);
            s.setVersion(wire::kStreamVersion);
            writeStep(s, indexes, source, mask);
        }
        return exchange(steps, 1, std::max<int>(1, static_cast<int>(indexes.size())), values, errors);
    }

    void store(int n, const QVariant& value, const QString& error)
    {
        cache[n] = {gen, pure[n] ? stateOf(n) : State{}, value, error};
    }

    void prefetch(const std::vector<int>& wanted)
    {
        std::vector<int> indexes;
        unsigned mask = 0;
        for (int n : wanted) {
            if (n < 0 || n >= static_cast<int>(expressions.size()) || cached(n))
                continue;
            if (std::find(indexes.begin(), indexes.end(), n) == indexes.end()) {
                indexes.push_back(n);
                mask |= masks[n];
            }
        }
        if (indexes.empty())
            return;
        QVariantList values;
        QStringList errors;
        if (!run(indexes, QString(), mask, values, errors))
            return;
        for (std::size_t i = 0; i < indexes.size(); ++i)
            store(indexes[i], values[static_cast<int>(i)], errors[static_cast<int>(i)]);
    }

    // The answer kept for n, with the text of the expression when it did
    // not compile.
    Answer answer(int n) const
    {
        auto c = cache.find(n);
        Answer a{c->second.value, c->second.error};
        if (!a.error.isEmpty() && n < compileErrors.size() && !compileErrors[n].isEmpty())
            a.error = compileErrors[n];
        if (!a.error.isEmpty())
            a.value = QVariant();
        return a;
    }

    QVariant evaluate(int n, QString* error)
    {
        prefetch({n});
        if (!stop.isEmpty() || !cached(n)) {
            *error = stop.isEmpty() ? QStringLiteral("The expression was not evaluated") : stop;
            return {};
        }
        Answer a = answer(n);
        *error = a.error;
        return a.value;
    }

    // Queued evaluations: each one's expression and its answer when it is
    // known already (kept, or that of an earlier one in the same state);
    // else it is the next of the queued steps.
    struct Queued {
        int expr;
        bool known;
        Answer answer;
        int sameAs = -1;
        State state;
    };
    std::vector<Queued> queued;
    QByteArray queuedSteps;
    int queuedStepCount = 0;

    void queue(int n)
    {
        if (n < 0 || n >= static_cast<int>(expressions.size()))
            return;
        if (cached(n)) {
            queued.push_back({n, true, answer(n), -1, State{}});
            return;
        }
        if (!stop.isEmpty() || !start()) {
            queued.push_back({n, true, {QVariant(), stop}, -1, State{}});
            return;
        }
        if (pure[n]) {
            // Asked once for one state.
            const State st = stateOf(n);
            for (int i = static_cast<int>(queued.size()) - 1; i >= 0; --i)
                if (queued[i].expr == n && !queued[i].known && queued[i].sameAs < 0 && queued[i].state == st) {
                    queued.push_back({n, false, {}, i, st});
                    return;
                }
        }
        QDataStream s(&queuedSteps, QIODevice::WriteOnly | QIODevice::Append);
        s.setVersion(wire::kStreamVersion);
        writeStep(s, {n}, QString(), masks[n]);
        ++queuedStepCount;
        queued.push_back({n, false, {}, -1, pure[n] ? stateOf(n) : State{}});
    }

    std::vector<Answer> flush()
    {
        std::vector<Answer> out;
        QVariantList values;
        QStringList errors;
        const bool ran = queuedStepCount == 0 || exchange(queuedSteps, queuedStepCount, queuedStepCount, values, errors);
        int next = 0;
        for (const Queued& q : queued) {
            if (q.known) {
                out.push_back(q.answer);
                continue;
            }
            if (q.sameAs >= 0) {
                out.push_back(out[q.sameAs]);
                continue;
            }
            Answer a = ran ? Answer{values[next], errors[next]} : Answer{QVariant(), stop};
            ++next;
            if (ran && pure[q.expr])
                cache[q.expr] = {gen, q.state, a.value, a.error};
            if (!a.error.isEmpty() && q.expr < compileErrors.size() && !compileErrors[q.expr].isEmpty())
                a.error = compileErrors[q.expr];
            if (!a.error.isEmpty())
                a.value = QVariant();
            out.push_back(a);
        }
        queued.clear();
        queuedSteps.clear();
        queuedStepCount = 0;
        return out;
    }

    void endWait()
    {
        sincePump.invalidate();
        if (busyCursor) {
            QGuiApplication::restoreOverrideCursor();
            busyCursor = false;
        }
    }
};

Script::Script() : d(std::make_unique<Impl>()) {}
Script::~Script() = default;

QString Script::hostPath()
{
    // Installed beside the program; the build tree's host for its tests and
    // benchmarks, which live in folders of their own.
    static const QString path = [] {
        if (QCoreApplication::instance()) {
            const QFileInfo beside(QCoreApplication::applicationDirPath() + QStringLiteral("/vtxscript"));
            if (beside.isExecutable())
                return beside.absoluteFilePath();
        }
        const QFileInfo built(QStringLiteral(VTX_SCRIPT_HOST_BUILD));
        return built.isExecutable() ? built.absoluteFilePath() : QString();
    }();
    return path;
}

void Script::compile(const std::vector<QString>& expressions, const std::vector<int>& answerLimits)
{
    d->end();
    d->expressions = expressions;
    d->limits.assign(expressions.size(), wire::kMaxAnswerChars);
    for (std::size_t i = 0; i < expressions.size() && i < answerLimits.size(); ++i)
        d->limits[i] = std::clamp(answerLimits[i], 0, wire::kMaxAnswerChars);
    d->masks.clear();
    d->pure.clear();
    d->pageBound.clear();
    QStringList functions;
    for (const auto& f : FunctionRegistry::instance().functions())
        functions << f.name;
    for (const QString& e : expressions) {
        d->masks.push_back(datasetsOf(e));
        d->pure.push_back(readsOnlyWhatItNames(e, functions));
        d->pageBound.push_back(namesThePage(e));
    }
    d->compileErrors.clear();
    d->cache.clear();
    d->dropAhead();
    ++d->gen;
}

void Script::setTimeout(int ms)
{
    d->timeoutMs = ms > 0 ? ms : 2000;
    d->end(); // the host takes it when it starts
}

void Script::setBudget(int ms)
{
    d->budgetMs = ms > 0 ? ms : 30000;
}

void Script::setMemoryLimit(int megabytes)
{
    d->memoryMb = megabytes > 0 ? megabytes : 256;
    d->end();
}

void Script::setPage(int pageNo, int totalPages)
{
    if (d->pageNo != pageNo || d->totalPages != totalPages)
        ++d->gen;
    d->pageNo = pageNo;
    d->totalPages = totalPages;
}

void Script::setRow(const QString& dataset, const Dataset* data, int row)
{
    const int n = datasetNumber(dataset);
    if (n < 1 || n > 5)
        return;
    auto& st = d->rows[n - 1];
    if (st.data != data || st.row != row)
        ++d->gen;
    st.data = data;
    st.row = row;
}

void Script::resetRows()
{
    // A block asked for in a run that stopped early is read and dropped.
    if (d->asked && !d->receiveAsked())
        d->end();
    for (auto& r : d->rows) {
        r.sentData = nullptr;
        r.sentRow = -2;
    }
    d->runClock.start();
    d->spentMs = 0;
    d->stop.clear();
    d->cache.clear();
    d->dropAhead();
    ++d->gen;
    d->sincePump.invalidate();
}

void Script::addSpent(qint64 ms)
{
    d->spentMs += std::max<qint64>(0, ms);
}

void Script::setCancel(const std::atomic<bool>* cancel)
{
    d->cancel = cancel;
}

bool Script::goOn()
{
    // Checked many times a row: the clock is read every 16th time.
    if ((++d->checks & 15) != 0 && d->stop.isEmpty() && !(d->cancel && d->cancel->load(std::memory_order_relaxed)))
        return true;
    return d->goOn();
}

void Script::stopRun(const QString& reason)
{
    d->fail(reason);
}

qint64 Script::heldBytes() const
{
    return d->aheadBytes;
}

QVariant Script::evaluate(int n, QString* error)
{
    if (n < 0 || n >= static_cast<int>(d->expressions.size())) {
        *error = QStringLiteral("No such expression");
        return {};
    }
    QVariant v = d->evaluate(n, error);
    d->endWait();
    return v;
}

void Script::queue(int n)
{
    d->queue(n);
}

std::vector<Script::Answer> Script::flush()
{
    std::vector<Answer> out = d->flush();
    d->endWait();
    return out;
}

void Script::prefetch(const std::vector<int>& expressions)
{
    d->prefetch(expressions);
    d->endWait();
}

void Script::prefetchRows(const std::vector<int>& expressions, const QString& dataset, int rows)
{
    d->prefetchRows(expressions, datasetNumber(dataset) - 1, rows);
    d->endWait();
}

QVariant Script::evaluateSource(const QString& source, QString* error)
{
    QVariantList values;
    QStringList errors;
    const bool ok = d->run({}, source, datasetsOf(source), values, errors);
    d->endWait();
    if (!ok) {
        *error = d->stop;
        return {};
    }
    *error = errors[0];
    return error->isEmpty() ? values[0] : QVariant();
}

QString Script::stopped() const
{
    return d->stop;
}

} // namespace report
