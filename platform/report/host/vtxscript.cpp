// vtxscript: the report engine's script host. The engine starts it as a
// child process under a memory limit and talks to it over one socket on
// file descriptor 3: templates' expressions run here, in a QJSEngine holding only the
// ECMAScript built-ins, the registered report functions (each a call back
// to the engine), the current row of each dataset and PageNo/TotalPages.
// Whatever a template does, the program itself cannot be crashed or frozen:
// the engine kills this process when it outgrows its time.

#include "platform/report/ScriptWire.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QJSEngine>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kFd = 3; // the socket to the engine

// Interrupts the engine when one evaluation runs past its deadline (script
// code only: a long native call is the parent's to stop).
class Watchdog {
public:
    explicit Watchdog(QJSEngine* engine) : engine_(engine), thread_([this] { loop(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> l(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // No wake-up here (one per evaluation is a thread switch each): the
    // idle watchdog looks every 50 ms.
    void arm(int ms) { deadline_.store(now() + ms); }
    void disarm() { deadline_.store(-1); }

private:
    static long long now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void loop()
    {
        std::unique_lock<std::mutex> l(m_);
        while (!stop_) {
            const long long d = deadline_.load();
            if (d < 0) {
                cv_.wait_for(l, std::chrono::milliseconds(50));
                continue;
            }
            if (now() >= d) {
                engine_->setInterrupted(true);
                deadline_.store(-1);
                continue;
            }
            cv_.wait_for(l, std::chrono::milliseconds(std::min<long long>(25, d - now() + 1)));
        }
    }

    QJSEngine* engine_;
    std::atomic<long long> deadline_{-1};
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

QByteArray frame(report::wire::Kind kind, const std::function<void(QDataStream&)>& body)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(report::wire::kStreamVersion);
    s << quint8(kind);
    body(s);
    return out;
}

QByteArray answersFrame(const QVariantList& values, const QStringList& errors)
{
    QByteArray out;
    out.reserve(64 + values.size() * 24);
    out.append(char(report::wire::Result));
    report::wire::answers::write(out, values, errors);
    return out;
}

[[noreturn]] void lost()
{
    // The engine went away or sent something else than a message.
    std::_Exit(0);
}

} // namespace

// The one door from scripts to the registered functions, which live in the
// engine's process. Scripts never see it: each function is a closure over it.
class FunctionBridge : public QObject {
    Q_OBJECT
public:
    QJSEngine* js = nullptr;

    Q_INVOKABLE QVariant call(const QString& name, const QVariantList& args)
    {
        QVariantList plainArgs;
        qsizetype chars = 0;
        for (const QVariant& a : args) {
            plainArgs << report::wire::plain(a);
            if (plainArgs.back().metaType().id() == QMetaType::QString)
                chars += plainArgs.back().toString().size();
        }
        // The engine reads no more than an answer's worth from here.
        if (chars > report::wire::kMaxAnswerChars) {
            js->throwError(QJSValue::RangeError, QStringLiteral("The arguments of %1 are longer than %2 characters")
                                                     .arg(name)
                                                     .arg(report::wire::kMaxAnswerChars));
            return {};
        }
        if (!report::wire::sendFrame(kFd, frame(report::wire::Call, [&](QDataStream& s) { s << name << plainArgs; })))
            lost();
        QByteArray in;
        if (!report::wire::readFrame(kFd, in))
            lost();
        QDataStream s(in);
        s.setVersion(report::wire::kStreamVersion);
        quint8 kind = 0;
        QVariant v;
        s >> kind >> v;
        if (kind != report::wire::Return || s.status() != QDataStream::Ok)
            lost();
        return v;
    }
};

namespace {

struct Host {
    QJSEngine js;
    FunctionBridge bridge;
    std::unique_ptr<Watchdog> watchdog;
    int timeoutMs = 2000;
    std::vector<QJSValue> compiled;
    std::vector<int> limits; // the longest answer of each expression
    QStringList compileErrors;
    QStringList columns[5];
    // By dataset: a function that makes its row object from the values in
    // column order (an object literal: one allocation of a known shape).
    QJSValue rowMaker[5];
    qint32 lastPage = -1, lastTotal = -1;
    // Sets the page in one call: naming a global from here would make two
    // new strings every step.
    QJSValue setPage;
    // Runs an expression, catching what it throws: the mark comes back, and
    // thrown() gives the value thrown.
    QJSValue runner, thrown, thrownMark;

    Host()
    {
        QJSValue g = js.globalObject();
        // Nothing but the language itself: drop the few host helpers a bare
        // engine may carry.
        for (const char* name : {"print", "gc", "console", "Qt", "qsTr", "QT_TR_NOOP", "XMLHttpRequest"})
            g.deleteProperty(QLatin1String(name));
        js.setObjectOwnership(&bridge, QJSEngine::CppOwnership);
        bridge.js = &js;
        for (const char* ds : {"SQL01", "SQL02", "SQL03", "SQL04", "SQL05"})
            g.setProperty(QLatin1String(ds), js.newObject());
        g.setProperty(QStringLiteral("PageNo"), 0);
        g.setProperty(QStringLiteral("TotalPages"), 0);
        setPage = js.evaluate(QStringLiteral("(function(p, t){ PageNo = p; TotalPages = t; })"));
        // Scripts never see these: closures made here, held only by the host.
        QJSValue kit = js.evaluate(QStringLiteral(
            "(function(){ const mark = {}; let last; "
            "return [mark, function(f){ try { return f(); } catch (e) { last = e; return mark; } }, "
            "function(){ const e = last; last = undefined; return e; }]; })()"));
        thrownMark = kit.property(0);
        runner = kit.property(1);
        thrown = kit.property(2);
        watchdog = std::make_unique<Watchdog>(&js);
    }

    void installFunctions(const QStringList& names)
    {
        QJSValue installer = js.evaluate(QStringLiteral(
            "(function(g, b, names){ for (const n of names) { const name = n; "
            "g[name] = function(){ return b.call(name, Array.prototype.slice.call(arguments)); }; } })"));
        QJSValue arr = js.newArray(names.size());
        for (int i = 0; i < names.size(); ++i)
            arr.setProperty(i, names[i]);
        installer.call({js.globalObject(), js.newQObject(&bridge), arr});
    }

    QJSValue compileOne(const QString& src, QString* error)
    {
        js.setInterrupted(false);
        watchdog->arm(timeoutMs);
        QJSValue fn = js.evaluate(QStringLiteral("(function(){ return (") + src + QStringLiteral("\n); })"));
        QString reason;
        if (!js.isInterrupted() && fn.isError())
            reason = readError(fn, false);
        watchdog->disarm();
        if (js.isInterrupted() || fn.isError() || !fn.isCallable()) {
            js.setInterrupted(false);
            *error = !reason.isEmpty() ? reason : QStringLiteral("Not an expression: ") + src.left(report::wire::kMaxErrorChars);
            return {};
        }
        return fn;
    }

    // The text of a failure (an Error, or any value thrown), read while the
    // watchdog is armed: a message getter or toString of the template's own
    // may run forever. Empty when it was interrupted.
    QString readError(const QJSValue& e, bool thrownValue)
    {
        QString text = e.toString();
        if (js.isInterrupted())
            return {};
        if (thrownValue && !e.isError())
            text = QStringLiteral("Uncaught exception: ") + text;
        return text.left(report::wire::kMaxErrorChars);
    }

    // Runs fn; the value as it crosses to the engine (a text cut to limit
    // characters: no more than its item can show), or the reason it failed.
    QVariant run(QJSValue fn, int limit, QString* error)
    {
        js.setInterrupted(false);
        watchdog->arm(timeoutMs);
        // The runner keeps what the expression throws: a thrown text or
        // number would otherwise come back as if it were the answer.
        QJSValue v = runner.call({fn});
        const bool ranOut = js.isInterrupted();
        const bool threw = !ranOut && v.strictlyEquals(thrownMark);
        const bool failed = threw || (!ranOut && v.isError());
        QString failure;
        QVariant out;
        if (threw)
            failure = readError(thrown.call(), true);
        else if (failed)
            failure = readError(v, false);
        else if (!ranOut) {
            if (v.isString() || v.isNumber() || v.isBool() || v.isDate())
                out = report::wire::plain(v.toVariant());
            else if (!v.isNull() && !v.isUndefined() && !v.isObject())
                out = v.toString();
        }
        watchdog->disarm();
        const bool interrupted = js.isInterrupted();
        js.setInterrupted(false);
        if (ranOut || (interrupted && !failed)) {
            *error = QStringLiteral("Expression interrupted: it ran longer than %1 ms").arg(timeoutMs);
            return {};
        }
        if (failed) {
            *error = !failure.isEmpty() ? failure
                                        : QStringLiteral("The expression failed, and its error could not be read within %1 ms").arg(timeoutMs);
            return {};
        }
        if (out.metaType().id() == QMetaType::QString) {
            // The engine's text shares the script's: only a cut copies.
            const QString text = out.toString();
            if (text.size() > limit)
                out = text.left(limit);
        }
        return out;
    }

    void setColumns(int ds, const QStringList& cols)
    {
        columns[ds - 1] = cols;
        QString params, members;
        for (int c = 0; c < cols.size(); ++c) {
            // A key as a JSON text is a JavaScript string; "__proto__"
            // computed, so that it is a column like any other.
            const QString key = QString::fromUtf8(QJsonDocument(QJsonArray{cols[c]}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
            const QString sep = c ? QStringLiteral(", ") : QString();
            params += sep + QStringLiteral("v%1").arg(c);
            members += sep + (cols[c] == QLatin1String("__proto__") ? QLatin1Char('[') + key + QLatin1Char(']') : key) +
                       QStringLiteral(": v%1").arg(c);
        }
        rowMaker[ds - 1] = js.evaluate(QStringLiteral("(function(%1){ SQL0%2 = {%3}; })").arg(params).arg(ds).arg(members));
    }

    void setRow(int ds, const QVariantList& values)
    {
        QJSValue& maker = rowMaker[ds - 1];
        if (maker.isCallable()) {
            const qsizetype n = columns[ds - 1].size();
            QJSValueList args;
            args.reserve(n);
            for (qsizetype c = 0; c < n; ++c) {
                if (c >= values.size()) {
                    args << QJSValue();
                    continue;
                }
                // Blobs come as no value: null for scripts.
                const QVariant& v = values[c];
                args << (v.isValid() ? js.toScriptValue(v) : QJSValue(QJSValue::NullValue));
            }
            maker.call(args);
            return;
        }
        QJSValue obj = js.newObject();
        const QStringList& cols = columns[ds - 1];
        for (int c = 0; c < cols.size() && c < values.size(); ++c) {
            const QVariant& v = values[c];
            // Blobs come as no value: null for scripts.
            obj.setProperty(cols[c], v.isValid() ? js.toScriptValue(v) : QJSValue(QJSValue::NullValue));
        }
        js.globalObject().setProperty(QStringLiteral("SQL0%1").arg(ds), obj);
    }

    void init(QDataStream& s)
    {
        qint32 timeout = 2000;
        QStringList names, expressions;
        QList<qint32> answerLimits;
        s >> timeout >> names >> expressions >> answerLimits;
        timeoutMs = timeout > 0 ? timeout : 2000;
        for (int i = 0; i < expressions.size(); ++i)
            limits.push_back(std::clamp<int>(i < answerLimits.size() ? answerLimits[i] : report::wire::kMaxAnswerChars, 0,
                                             report::wire::kMaxAnswerChars));
        installFunctions(names);
        for (const QString& src : expressions) {
            QString err;
            compiled.push_back(compileOne(src, &err));
            compileErrors << err.left(report::wire::kMaxErrorChars);
        }
        if (!report::wire::sendFrame(kFd, frame(report::wire::Compiled, [&](QDataStream& o) { o << compileErrors; })))
            lost();
    }

    void step(QDataStream& s, QVariantList& values, QStringList& errors)
    {
        QList<qint32> indexes; // empty: the source text
        qint32 pageNo = 0, totalPages = 0, updates = 0;
        QString source;
        s >> indexes >> source >> pageNo >> totalPages >> updates;
        if (pageNo != lastPage || totalPages != lastTotal) {
            setPage.call({QJSValue(pageNo), QJSValue(totalPages)});
            lastPage = pageNo;
            lastTotal = totalPages;
        }
        for (qint32 u = 0; u < updates && s.status() == QDataStream::Ok; ++u) {
            qint32 ds = 0;
            bool newColumns = false;
            QVariantList row;
            s >> ds >> newColumns;
            if (ds < 1 || ds > 5)
                lost();
            if (newColumns)
            {
                QStringList cols;
                s >> cols;
                setColumns(ds, cols);
            }
            s >> row;
            setRow(ds, row);
        }
        if (s.status() != QDataStream::Ok)
            lost();
        if (indexes.isEmpty()) {
            QString error;
            QVariant value;
            QJSValue fn = compileOne(source, &error);
            if (error.isEmpty())
                value = run(fn, report::wire::kMaxAnswerChars, &error);
            values << value;
            errors << error.left(report::wire::kMaxErrorChars);
        }
        for (qint32 index : indexes) {
            QString error;
            QVariant value;
            if (index < 0 || index >= static_cast<qint32>(compiled.size()))
                error = QStringLiteral("No such expression");
            else if (!compileErrors[index].isEmpty())
                error = compileErrors[index];
            else
                value = run(compiled[index], limits[static_cast<std::size_t>(index)], &error);
            values << value;
            errors << error;
        }
    }

    // The steps of one exchange in turn, each in its own page and rows.
    void eval(QDataStream& s)
    {
        qint32 steps = 0;
        s >> steps;
        QVariantList values;
        QStringList errors;
        for (qint32 i = 0; i < steps; ++i)
            step(s, values, errors);
        if (s.status() != QDataStream::Ok || steps < 1)
            lost();
        if (!report::wire::sendFrame(kFd, answersFrame(values, errors)))
            lost();
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Started by the engine as "vtxscript <memory MB> <engine's pid>": under
    // the memory limit, without core files, and ending with the engine,
    // before any template is read.
    bool okMb = false, okPid = false;
    const long long mb = argc == 3 ? QByteArray(argv[1]).toLongLong(&okMb) : 0;
    const long long parent = argc == 3 ? QByteArray(argv[2]).toLongLong(&okPid) : 0;
    if (!okMb || !okPid || mb <= 0 || parent <= 0)
        return 2;
    const rlim_t bytes = static_cast<rlim_t>(mb) << 20;
    const rlimit mem{bytes, bytes};
    const rlimit core{0, 0};
    if (::setrlimit(RLIMIT_AS, &mem) != 0 || ::setrlimit(RLIMIT_CORE, &core) != 0)
        return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != static_cast<pid_t>(parent))
        return 2; // the engine is gone already
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    Host host;
    QByteArray in;
    while (report::wire::readFrame(kFd, in)) {
        QDataStream s(in);
        s.setVersion(report::wire::kStreamVersion);
        quint8 kind = 0;
        s >> kind;
        if (kind == report::wire::Init)
            host.init(s);
        else if (kind == report::wire::Eval)
            host.eval(s);
        else
            lost();
    }
    return 0;
}

#include "vtxscript.moc"
