#include "ReportScript.h"

#include "ReportEngine.h"

#include <QElapsedTimer>
#include <QJSEngine>
#include <QJSValue>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace report {

// The one door from scripts to the registered functions. Scripts never see
// it: each function is a closure over it, so nothing of the QObject
// (deleteLater, properties) is reachable from a template.
class FunctionBridge : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QVariant call(const QString& name, const QVariantList& args)
    {
        const ReportFunction* f = FunctionRegistry::instance().find(name);
        if (!f || !f->call)
            return {};
        return f->call(args);
    }
};

namespace {

// Interrupts the engine when one evaluation runs past its deadline.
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
    void arm(int ms)
    {
        deadline_.store(now() + ms);
        cv_.notify_all();
    }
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
                cv_.wait_for(l, std::chrono::milliseconds(200));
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

} // namespace

struct Script::Impl {
    QJSEngine js;
    FunctionBridge bridge;
    std::unique_ptr<Watchdog> watchdog;
    int timeoutMs = 2000;
    struct Compiled {
        QJSValue fn;
        QString error;
        unsigned datasets = 0; // bit n-1: reads SQL0n
    };
    std::vector<Compiled> compiled;
    struct RowState {
        const Dataset* data = nullptr;
        int row = -1;
        const Dataset* builtData = nullptr;
        int builtRow = -2;
    };
    std::map<QString, RowState> rows;
    int pageNo = -1, totalPages = -1;

    Impl()
    {
        QJSValue g = js.globalObject();
        // Nothing but the language itself: drop the few host helpers a bare
        // engine may carry.
        for (const char* name : {"print", "gc", "console", "Qt", "qsTr", "QT_TR_NOOP", "XMLHttpRequest"})
            g.deleteProperty(QLatin1String(name));
        js.setObjectOwnership(&bridge, QJSEngine::CppOwnership);
        QStringList names;
        for (const auto& f : FunctionRegistry::instance().functions())
            names << f.name;
        QJSValue installer = js.evaluate(QStringLiteral(
            "(function(g, b, names){ for (const n of names) { const name = n; "
            "g[name] = function(){ return b.call(name, Array.prototype.slice.call(arguments)); }; } })"));
        QJSValue arr = js.newArray(names.size());
        for (int i = 0; i < names.size(); ++i)
            arr.setProperty(i, names[i]);
        installer.call({g, js.newQObject(&bridge), arr});
        for (const char* ds : {"SQL01", "SQL02", "SQL03", "SQL04", "SQL05"})
            g.setProperty(QLatin1String(ds), js.newObject());
        g.setProperty(QStringLiteral("PageNo"), 0);
        g.setProperty(QStringLiteral("TotalPages"), 0);
        watchdog = std::make_unique<Watchdog>(&js);
    }

    ~Impl() { watchdog.reset(); }

    QJSValue run(QJSValue fn, QString* error)
    {
        js.setInterrupted(false);
        watchdog->arm(timeoutMs);
        QJSValue v = fn.call();
        watchdog->disarm();
        if (js.isInterrupted()) {
            js.setInterrupted(false);
            *error = QStringLiteral("Expression interrupted: it ran longer than %1 ms").arg(timeoutMs);
            return {};
        }
        if (v.isError()) {
            *error = v.toString();
            return {};
        }
        return v;
    }

    void syncRows(unsigned mask)
    {
        for (auto& [name, st] : rows) {
            const int n = name.size() == 5 && name.startsWith(QLatin1String("SQL0")) ? name[4].digitValue() : 0;
            if (n < 1 || n > 5 || !(mask & (1u << (n - 1))))
                continue;
            if (st.builtData == st.data && st.builtRow == st.row)
                continue;
            QJSValue obj = js.newObject();
            if (st.data && st.row >= 0 && st.row < st.data->rows.size()) {
                const auto& r = st.data->rows[st.row];
                for (int c = 0; c < st.data->columns.size() && c < r.size(); ++c) {
                    const QVariant& v = r[c];
                    // A database null reads as an empty text, as it does
                    // everywhere else in the program; blobs are not for scripts.
                    if (!v.isValid() || v.isNull())
                        obj.setProperty(st.data->columns[c], QString());
                    else if (v.metaType().id() == QMetaType::QByteArray)
                        obj.setProperty(st.data->columns[c], QJSValue(QJSValue::NullValue));
                    else
                        obj.setProperty(st.data->columns[c], js.toScriptValue(v));
                }
            }
            js.globalObject().setProperty(name, obj);
            st.builtData = st.data;
            st.builtRow = st.row;
        }
    }

    static unsigned datasetsOf(const QString& src)
    {
        unsigned m = 0;
        for (int n = 1; n <= 5; ++n)
            if (src.contains(QStringLiteral("SQL0%1").arg(n)))
                m |= 1u << (n - 1);
        return m;
    }

    QJSValue compileOne(const QString& src, QString* error)
    {
        js.setInterrupted(false);
        watchdog->arm(timeoutMs);
        QJSValue fn = js.evaluate(QStringLiteral("(function(){ return (") + src + QStringLiteral("\n); })"));
        watchdog->disarm();
        if (fn.isError() || !fn.isCallable()) {
            *error = fn.isError() ? fn.toString() : QStringLiteral("Not an expression: ") + src;
            return {};
        }
        return fn;
    }
};

Script::Script() : d(std::make_unique<Impl>()) {}
Script::~Script() = default;

void Script::compile(const std::vector<QString>& expressions, QStringList* errors)
{
    d->compiled.clear();
    for (const QString& src : expressions) {
        Impl::Compiled c;
        c.fn = d->compileOne(src, &c.error);
        if (!c.error.isEmpty()) {
            c.error = QStringLiteral("%1 in: %2").arg(c.error, src);
            if (errors)
                *errors << c.error;
        }
        c.datasets = Impl::datasetsOf(src);
        d->compiled.push_back(std::move(c));
    }
}

void Script::setTimeout(int ms)
{
    d->timeoutMs = ms > 0 ? ms : 2000;
}

void Script::setPage(int pageNo, int totalPages)
{
    if (pageNo != d->pageNo) {
        d->js.globalObject().setProperty(QStringLiteral("PageNo"), pageNo);
        d->pageNo = pageNo;
    }
    if (totalPages != d->totalPages) {
        d->js.globalObject().setProperty(QStringLiteral("TotalPages"), totalPages);
        d->totalPages = totalPages;
    }
}

void Script::setRow(const QString& dataset, const Dataset* data, int row)
{
    auto& st = d->rows[dataset];
    st.data = data;
    st.row = row;
}

void Script::resetRows()
{
    for (auto& [name, st] : d->rows) {
        st.builtData = nullptr;
        st.builtRow = -2;
    }
}

QVariant Script::evaluate(int n, QString* error)
{
    if (n < 0 || n >= static_cast<int>(d->compiled.size())) {
        *error = QStringLiteral("No such expression");
        return {};
    }
    const auto& c = d->compiled[n];
    if (!c.error.isEmpty()) {
        *error = c.error;
        return {};
    }
    d->syncRows(c.datasets);
    QJSValue v = d->run(c.fn, error);
    return error->isEmpty() ? v.toVariant() : QVariant();
}

QVariant Script::evaluateSource(const QString& source, QString* error)
{
    QString err;
    QJSValue fn = d->compileOne(source, &err);
    if (!err.isEmpty()) {
        *error = err;
        return {};
    }
    d->syncRows(Impl::datasetsOf(source));
    QJSValue v = d->run(fn, error);
    return error->isEmpty() ? v.toVariant() : QVariant();
}

} // namespace report

#include "ReportScript.moc"
