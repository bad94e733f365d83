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
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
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

} // namespace

struct Script::Impl {
    std::vector<QString> expressions;
    std::vector<unsigned> masks;
    int timeoutMs = 2000;
    qint64 budgetMs = 30000;
    int memoryMb = 256;
    qint64 spentMs = 0;
    QString stop;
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
        if (!wire::sendFrame(fd, frame(wire::Init, [&](QDataStream& s) { s << qint32(timeoutMs) << names << sources; })) ||
            !receive(wire::Compiled, kStartMs, reply)) {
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

    // Waits for the host's frame of the given kind, serving its calls of the
    // registered functions meanwhile (their time is not the script's). False
    // when the host died or stayed silent past waitMs: the run stops.
    bool receive(wire::Kind want, int waitMs, QByteArray& out, qint64* scriptMs = nullptr)
    {
        QElapsedTimer t;
        t.start();
        qint64 callsMs = 0;
        for (;;) {
            const qint64 left = waitMs + callsMs - t.elapsed();
            if (left <= 0) {
                fail(QStringLiteral("The report was stopped: an expression ran longer than %1 ms and could not be interrupted")
                         .arg(timeoutMs));
                return false;
            }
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
            if (!wire::readFrame(fd, out)) {
                fail(QStringLiteral("The report was stopped: the script engine ended (an expression needed more than %1 MB "
                                    "of memory, or failed)")
                         .arg(memoryMb));
                return false;
            }
            if (!out.isEmpty() && quint8(out[0]) == want) {
                if (scriptMs)
                    *scriptMs = t.elapsed() - callsMs;
                return true;
            }
            if (out.isEmpty() || quint8(out[0]) != wire::Call) {
                fail(QStringLiteral("The report was stopped: the script engine answered out of turn"));
                return false;
            }
            QElapsedTimer c;
            c.start();
            const bool sent = serveCall(out);
            callsMs += c.elapsed();
            if (!sent) {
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
        if (s.status() == QDataStream::Ok && f && f->call) {
            try {
                v = wire::plain(f->call(args));
            } catch (...) {
                v = QVariant();
            }
        }
        return wire::sendFrame(fd, frame(wire::Return, [&](QDataStream& o) { o << v; }));
    }

    // Values by expression for the rows and page they were computed on
    // (gen): an expression is run once in one state.
    struct Cached {
        std::uint64_t gen;
        QVariant value;
        QString error;
    };
    std::unordered_map<int, Cached> cache;
    std::uint64_t gen = 1;

    // Runs the expressions (or, with none, the source) in one exchange with
    // the host; false with stop set when the run must stop.
    bool run(const std::vector<int>& indexes, const QString& source, unsigned mask, QVariantList& values, QStringList& errors)
    {
        if (!stop.isEmpty() || !start())
            return false;
        const QByteArray msg = frame(wire::Eval, [&](QDataStream& s) {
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
        });
        if (!sincePump.isValid())
            sincePump.start();
        QByteArray reply;
        qint64 scriptMs = 0;
        const int count = std::max<int>(1, static_cast<int>(indexes.size()));
        if (!wire::sendFrame(fd, msg)) {
            fail(QStringLiteral("The report was stopped: the script engine ended"));
            return false;
        }
        if (!receive(wire::Result, count * timeoutMs + kGraceMs, reply, &scriptMs))
            return false;
        spentMs += scriptMs;
        QDataStream s(reply);
        s.setVersion(wire::kStreamVersion);
        quint8 kind = 0;
        s >> kind >> values >> errors;
        if (s.status() != QDataStream::Ok || values.size() != count || errors.size() != count) {
            fail(QStringLiteral("The report was stopped: the script engine answered out of turn"));
            return false;
        }
        if (spentMs > budgetMs)
            fail(QStringLiteral("The report was stopped: its expressions ran longer than %1 s in all").arg(budgetMs / 1000.0));
        return true;
    }

    void prefetch(const std::vector<int>& wanted)
    {
        std::vector<int> indexes;
        unsigned mask = 0;
        for (int n : wanted) {
            if (n < 0 || n >= static_cast<int>(expressions.size()))
                continue;
            auto c = cache.find(n);
            if (c != cache.end() && c->second.gen == gen)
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
            cache[indexes[i]] = {gen, values[static_cast<int>(i)], errors[static_cast<int>(i)]};
    }

    QVariant evaluate(int n, QString* error)
    {
        prefetch({n});
        auto c = cache.find(n);
        if (!stop.isEmpty() || c == cache.end() || c->second.gen != gen) {
            *error = stop.isEmpty() ? QStringLiteral("The expression was not evaluated") : stop;
            return {};
        }
        *error = c->second.error;
        if (!error->isEmpty() && n < compileErrors.size() && !compileErrors[n].isEmpty())
            *error = compileErrors[n]; // with the expression's text
        return error->isEmpty() ? c->second.value : QVariant();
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

void Script::compile(const std::vector<QString>& expressions)
{
    d->end();
    d->expressions = expressions;
    d->masks.clear();
    for (const QString& e : expressions)
        d->masks.push_back(datasetsOf(e));
    d->compileErrors.clear();
    d->cache.clear();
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
    for (auto& r : d->rows) {
        r.sentData = nullptr;
        r.sentRow = -2;
    }
    d->spentMs = 0;
    d->stop.clear();
    d->cache.clear();
    ++d->gen;
    d->sincePump.invalidate();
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

void Script::prefetch(const std::vector<int>& expressions)
{
    d->prefetch(expressions);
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
