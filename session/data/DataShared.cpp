#include "session/data/DataShared.h"

#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QVector>

#include <chrono>
#include <exception>
#include <thread>

namespace {

std::function<void(int)>& waitHook()
{
    static std::function<void(int)> hook;
    return hook;
}

} // namespace

QString dm_Trim(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

QString dm_TrimRight(const QString& text)
{
    qsizetype e = text.size();
    while (e > 0 && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.left(e);
}

bool dm_AppendErrorLog(const QString& fileName, const QString& unit, const QString& routine, int code,
                       const QString& message)
{
    try {
        const QString path = Session.Env.LogsDir + fileName;
        const QString dir = QFileInfo(path).absolutePath();
        if (!QDir(dir).exists())
            QDir().mkpath(dir);
        // One event, one line: line breaks inside a driver's text become blanks.
        QString msg = message;
        msg.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        msg.replace(QLatin1Char('\r'), QLatin1Char(' '));
        msg.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                             QStringLiteral(" | ") + unit + QLatin1Char('.') + routine + QStringLiteral(" | ErrorCode: ") +
                             QString::number(code) + QStringLiteral(" | ") + msg + QLatin1Char('\n');
        const QByteArray bytes = line.toUtf8();
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const qint64 before = f.size();
        if (f.write(bytes) == bytes.size() && f.flush())
            return true;
        // A full disk took part of the line: take it back, so the next line
        // does not continue a broken one.
        f.resize(before);
        return false;
    } catch (...) {
        // Logging must never take the caller down.
        return false;
    }
}

namespace {

// Marks which characters of the text lie inside a '...' literal (quotes included).
QVector<bool> literalMask(const QString& sql)
{
    QVector<bool> in(sql.size(), false);
    bool inside = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        if (sql.at(i) == QLatin1Char('\'')) {
            if (inside && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('\'')) {
                in[i] = in[i + 1] = true;
                ++i;
                continue;
            }
            in[i] = true;
            inside = !inside;
            continue;
        }
        in[i] = inside;
    }
    return in;
}

// End (exclusive) of the literal starting at i ('...' with doubled quotes).
qsizetype literalEnd(const QString& sql, qsizetype i)
{
    ++i;
    while (i < sql.size()) {
        if (sql.at(i) == QLatin1Char('\'')) {
            if (i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('\'')) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

// Position of the parenthesis closing the one at open, outside literals; -1 if none.
qsizetype closingParen(const QString& sql, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            i = literalEnd(sql, i) - 1;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0)
                return i;
        }
    }
    return -1;
}

// The top-level comma-separated items of sql[from, to) as [start, end) ranges.
QList<QPair<qsizetype, qsizetype>> splitItems(const QString& sql, qsizetype from, qsizetype to)
{
    QList<QPair<qsizetype, qsizetype>> items;
    int depth = 0;
    qsizetype start = from;
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            i = literalEnd(sql, i) - 1;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            items.append({start, i});
            start = i + 1;
        }
    }
    items.append({start, to});
    return items;
}

bool isPasswordColumn(QString name)
{
    name = dm_Trim(name);
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name = name.mid(dot + 1);
    static const QRegularExpression password(QStringLiteral("^[A-Za-z0-9_]*(Pswd|Password|Passwd|Pwd)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return password.match(name).hasMatch();
}

// End (exclusive) of the number starting at i ("-12", "3.5", "1e3").
qsizetype numberEnd(const QString& sql, qsizetype i)
{
    if (i < sql.size() && (sql.at(i) == QLatin1Char('-') || sql.at(i) == QLatin1Char('+')))
        ++i;
    while (i < sql.size() && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('.')))
        ++i;
    return i;
}

const QString kMask = QStringLiteral("'***'");

} // namespace

QString dm_MaskPasswords(const QString& sql)
{
    // Replacements as (start, end) ranges of the original text, applied last to first.
    QList<QPair<qsizetype, qsizetype>> cuts;
    const QVector<bool> inLiteral = literalMask(sql);

    // <column> = '<literal>' or <column> = <number> (StokvelPswd is an int)
    static const QRegularExpression assign(
        QStringLiteral("(?<![A-Za-z0-9_#@$])\\[?[A-Za-z0-9_]*(Pswd|Password|Passwd|Pwd)\\]?\\s*=\\s*(N?'|[-+]?[0-9])"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = assign.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        if (inLiteral[m.capturedStart()])
            continue;
        const qsizetype start = m.capturedStart(2);
        if (sql.at(m.capturedEnd(2) - 1) == QLatin1Char('\''))
            cuts.append({start, literalEnd(sql, m.capturedEnd(2) - 1)});
        else
            cuts.append({start, numberEnd(sql, start)});
    }

    // INSERT [INTO] <table> ( <columns> ) VALUES ( <values> )
    static const QRegularExpression insert(QStringLiteral("(?<![A-Za-z0-9_])INSERT\\s+(?:INTO\\s+)?[^\\s(]+\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression values(QStringLiteral("^\\s*VALUES\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    for (auto it = insert.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        if (inLiteral[m.capturedStart()])
            continue;
        const qsizetype colOpen = m.capturedEnd() - 1;
        const qsizetype colClose = closingParen(sql, colOpen);
        if (colClose < 0)
            continue;
        const auto cols = splitItems(sql, colOpen + 1, colClose);
        QList<int> wanted;
        for (int k = 0; k < cols.size(); ++k)
            if (isPasswordColumn(sql.mid(cols[k].first, cols[k].second - cols[k].first)))
                wanted.append(k);
        if (wanted.isEmpty())
            continue;
        const auto v = values.match(QStringView(sql).mid(colClose + 1));
        if (!v.hasMatch())
            continue;
        const qsizetype valOpen = colClose + v.capturedLength();
        const qsizetype valClose = closingParen(sql, valOpen);
        if (valClose < 0)
            continue;
        const auto vals = splitItems(sql, valOpen + 1, valClose);
        for (int k : wanted) {
            if (k >= vals.size())
                continue;
            qsizetype b = vals[k].first, e = vals[k].second;
            while (b < e && sql.at(b).isSpace())
                ++b;
            while (e > b && sql.at(e - 1).isSpace())
                --e;
            if (b < e)
                cuts.append({b, e});
        }
    }

    if (cuts.isEmpty())
        return sql;
    std::sort(cuts.begin(), cuts.end());
    QString out;
    qsizetype pos = 0;
    for (const auto& c : cuts) {
        if (c.first < pos)
            continue; // overlapping ranges: the first one already covers it
        out += QStringView(sql).mid(pos, c.first - pos);
        out += kMask;
        pos = c.second;
    }
    out += QStringView(sql).mid(pos);
    return out;
}

QString dm_WriteSQLDump(const QString& relativeName, const QString& sql)
{
    const QString path = Session.Env.AppDir + relativeName;
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile f(path);
        // Unbuffered, each write checked: a short write is not an error to
        // QSaveFile, which would then put a cut text in place.
        if (f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            const QByteArray bytes = (dm_MaskPasswords(sql) + QStringLiteral("\r\n")).toUtf8();
            if (f.write(bytes) != bytes.size())
                f.cancelWriting();
            if (f.commit())
                return {};
        }
        const QString reason = f.errorString();
        // An older batch's text would pass for this one's.
        QFile::remove(path);
        return QStringLiteral("The SQL text could not be written to ") + path + QStringLiteral(": ") + reason;
    } catch (...) {
        QFile::remove(path);
        return QStringLiteral("The SQL text could not be written to ") + path;
    }
}

void dm_SetAttemptWaitHook(std::function<void(int)> hook)
{
    waitHook() = std::move(hook);
}

void dm_WaitBetweenAttempts(int ms)
{
    if (waitHook()) {
        waitHook()(ms);
        return;
    }
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

namespace {

// The recipe's text with %1 (quoted name), %2 (error text), %3 (attempt)
// and %4 (name) filled in one pass, so a value holding "%2" stays as it is.
QString fillIn(const QString& text, const QString& name, const QString& detail, int attempt)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size()) {
            switch (text.at(i + 1).unicode()) {
            case '1':
                out += QLatin1Char('"') + name + QLatin1Char('"');
                ++i;
                continue;
            case '2':
                out += detail;
                ++i;
                continue;
            case '3':
                out += QString::number(attempt);
                ++i;
                continue;
            case '4':
                out += name;
                ++i;
                continue;
            default:
                break;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

bool dm_Connect(const TConnectRecipe& r, db::Connection& connection, const std::function<QString()>& build,
                const std::function<void()>& prepare)
{
    TLastError& le = Session.LastError;
    le.Message.clear();
    if (r.clearComment)
        le.Comment.clear();

    auto log = [&](const QString& message, int code) {
        if (!r.logFile.isEmpty())
            dm_AppendErrorLog(r.logFile, r.unit, r.routine, code, message);
    };
    // Message and comment into LastError; the comment only when the recipe has one.
    auto setTexts = [&](const QString& message, const QString& comment, const QString& detail, int attempt) {
        le.Message = fillIn(message, r.dbName, detail, attempt);
        if (!comment.isEmpty())
            le.Comment = fillIn(comment, r.dbName, detail, attempt);
    };
    // The comment is the dialog's suggestion, so it is not repeated in the text.
    auto show = [&](const QString& errorNo, const QString& text) {
        if (!errorNo.isEmpty())
            sg_ShowErrorMessage(errorNo, text, r.unit, r.routine);
    };

    if (!r.emptyConnectorNo.isEmpty()) {
        Session.CompanyDB.DBConnector = dm_Trim(r.connector);
        if (Session.CompanyDB.DBConnector.isEmpty()) {
            setTexts(r.emptyConnectorMessage, r.emptyConnectorComment, QString(), 0);
            log(le.Message, r.emptyConnectorLog);
            show(r.emptyConnectorNo, le.Message);
            return false;
        }
    }

    const bool catchSettings = !r.unexpectedNo.isEmpty();
    std::string connStr;
    if (!catchSettings)
        connStr = build().toStdString(); // its refusals are the caller's

    for (int attempt = 1; attempt <= r.attempts; ++attempt) {
        bool opened = false;
        QString unexpected;
        try {
            connection.close();
            if (prepare)
                prepare();
            // The string carries the password: it goes to the layer and nowhere else.
            if (catchSettings)
                connStr = build().toStdString();
            opened = connection.open(connStr);
        } catch (const SettingsError& e) {
            unexpected = e.message.isNull() ? QStringLiteral("") : e.message;
        } catch (const std::exception& e) {
            unexpected = QString::fromUtf8(e.what());
        }
        if (!unexpected.isNull() && catchSettings) {
            setTexts(r.unexpectedMessage, r.unexpectedComment, unexpected, attempt);
            log(le.Message, 0);
            show(r.unexpectedNo, le.Message);
            return false;
        }
        if (opened)
            break;

        const db::Error& err = connection.lastError();
        const QString detail = unexpected.isNull() ? QString::fromStdString(err.message) : unexpected;
        const int code = unexpected.isNull() ? err.nativeCode : 0;
        if (!r.attemptLog.isEmpty())
            log(fillIn(r.attemptLog, r.dbName, detail, attempt), code);
        const bool last = attempt == r.attempts;
        if (r.reportEveryAttempt || last) {
            setTexts(r.refusedMessage, r.refusedComment, detail, attempt);
            if (r.attemptLog.isEmpty())
                log(le.Message, code);
            show(r.refusedNo, r.refusedDialog.isEmpty() ? le.Message : fillIn(r.refusedDialog, r.dbName, detail, attempt));
        }
        if (last)
            return false;
        dm_WaitBetweenAttempts(r.waitGrows ? attempt * r.waitMs : r.waitMs);
    }

    if (connection.isConnected())
        return true;
    setTexts(r.notConnectedMessage, r.notConnectedComment, QString(), r.attempts);
    log(le.Message, r.notConnectedLog);
    show(r.notConnectedNo, le.Message);
    return false;
}
