#pragma once
// The Common database's data module: its connection, its named queries, the
// keep-alive heartbeat and the error log "DataCMN_Error.log". Also home of
// the small helpers the three data modules share (log lines, SQL dump files,
// the wait between connect attempts).

#include "DataQuery.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class TcData : public QObject {
    Q_OBJECT
public:
    explicit TcData(QObject* parent = nullptr);
    ~TcData() override;

    // Opens the Common database from Session.CommonDB: up to three attempts,
    // each failure reported at once; answers whether it is connected.
    bool ConnectDB_Common();
    // Disables the heartbeat, closes the queries and the connection.
    void CloseDB_Common();
    void Close_Query_Common();
    // Runs Session.SQLBatch1 on the Common database as one transaction.
    bool cmn_ExecSQL();
    // Rows changed by the last statement of the last batch run here
    // (0 after an empty, failed or row-less batch).
    long long LastRowsAffected() const { return lastRowsAffected_; }

    // Appends one line to Session.Env.LogsDir + "DataCMN_Error.log"; never raises.
    void LogError(const QString& xProcedure, const QString& xMsg, int xErrorCode);

    db::Connection VeltrixCommon;

    TQuery vcQuery1{QStringLiteral("vcQuery1"), &VeltrixCommon};
    TQuery vcQuery2{QStringLiteral("vcQuery2"), &VeltrixCommon};
    TQuery vcQuery3{QStringLiteral("vcQuery3"), &VeltrixCommon};
    TQuery vcLoadQuery1{QStringLiteral("vcLoadQuery1"), &VeltrixCommon};
    TQuery vcUpdSQL{QStringLiteral("vcUpdSQL"), &VeltrixCommon};
    TQuery vcImages{QStringLiteral("vcImages"), &VeltrixCommon};

    // Keeps the Common connection alive; runs from creation, acts only while connected.
    QTimer HeartbeatTimer;

    // Every query of the module, in declaration order.
    QList<TQuery*> Queries();

public slots:
    void HeartbeatTimerTimer();

private:
    void showConnectError(const QString& code);
    long long lastRowsAffected_ = 0;
};

extern TcData* cData;

// --- shared by the data modules ---------------------------------------------

// Appends "yyyy-mm-dd hh:nn:ss | <unit>.<routine> | ErrorCode: <n> | <msg>" to
// Session.Env.LogsDir + fileName (UTF-8, folder created when missing).
// A failure to write is swallowed.
void dm_AppendErrorLog(const QString& fileName, const QString& unit, const QString& routine, int code,
                       const QString& message);

// The batch text as it may be kept on disk: literals given to password
// columns are replaced by '***'.
QString dm_MaskPasswords(const QString& sql);

// Replaces Session.Env.AppDir + relativeName with the text (UTF-8, followed by
// CR LF, passwords masked). Never raises.
void dm_WriteSQLDump(const QString& relativeName, const QString& sql);

// Why a connect failed, put into Session.LastError as its message and comment:
// an error other than the database's (the settings builder's refusal), the
// database's refusal (detail: its text), or no connection after opening.
enum class TConnectFailure { Unexpected, Refused, NotConnected };
void dm_SetConnectFailure(TConnectFailure kind, const QString& dbName, const QString& detail = QString());

// The text with leading and trailing blanks and control characters removed.
QString dm_Trim(const QString& text);
QString dm_TrimRight(const QString& text);

// Waits between connect attempts while the window keeps painting (user input
// is held back so nothing starts another database call meanwhile).
void dm_WaitBetweenAttempts(int ms);
// Test hook: replaces the wait (called with its length in ms); an empty hook
// restores the real wait.
void dm_SetAttemptWaitHook(std::function<void(int)> hook);
