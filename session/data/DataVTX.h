#pragma once
// The company database's data module, which also holds the remote (cloud)
// connection: connections, named queries, the in-memory data sets and the
// error log "DataVTX_Error.log".

#include "session/data/DataQuery.h"
#include "platform/db/Connection.h"
#include "platform/db/Result.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

// What SetConnectionDefaults asks of a connection. The layer takes the
// connection timeout from the connection string ("Connect Timeout=15", which
// every built string carries) and runs at the server's read committed level;
// it has no command time limit of its own, so that value is kept for reference.
struct TConnectionDefaults {
    int CommandTimeout = 0;     // seconds
    int ConnectionTimeout = 0;  // seconds
    QString IsolationLevel;     // "ReadCommitted"
    QString Provider;           // overridden by the provider inside the string
};

class TgData : public QObject {
    Q_OBJECT
public:
    explicit TgData(QObject* parent = nullptr);
    ~TgData() override;

    // One attempt on the company database; failures reported at once.
    bool ConnectDB_VTX(const QString& xDBConnector, const QString& xHost, const QString& xDBase, const QString& xUser,
                       const QString& xPswd);
    // Up to three attempts on the remote database. Invalid settings throw
    // SettingsError to the caller.
    bool ConnectDB_Remote(const QString& xDBConnector, const QString& xHost, const QString& xDBase,
                          const QString& xUser, const QString& xPswd);
    void SetConnectionDefaults(db::Connection& connection);
    // The defaults last applied to Veltrix or RemoteDB.
    const TConnectionDefaults& ConnectionDefaults(const db::Connection& connection) const;
    void Close_Query_VTX();

    // Runs Session.SQLBatch1 (xMemoNo = 1) or SQLBatch2 (any other value) on
    // the company database as one transaction.
    bool vtx_ExecSQL(int xMemoNo);
    // One statement run once per set of values that next() sets (see
    // db::Connection::execEach): all rows or none. A failure is reported as
    // vtx_ExecSQL reports a failed batch, failedText() saved as its text.
    bool vtx_ExecEach(const QString& sql, const db::Params& values, const std::function<bool()>& next,
                      const std::function<QString()>& failedText);
    // Rows changed by the last statement of the last batch run here
    // (0 after an empty, failed or row-less batch).
    long long LastRowsAffected() const { return lastRowsAffected_; }

    // Appends one line to Session.Env.LogsDir + "DataVTX_Error.log"; never raises.
    void LogError(const QString& xProcedure, const QString& xMsg, int xErrorCode);

    db::Connection Veltrix;
    db::Connection RemoteDB;

    TQuery vLoadQuery1{QStringLiteral("vLoadQuery1"), &Veltrix};
    TQuery vLoadQuery2{QStringLiteral("vLoadQuery2"), &Veltrix};
    TQuery vQuery1{QStringLiteral("vQuery1"), &Veltrix};
    TQuery vQuery2{QStringLiteral("vQuery2"), &Veltrix};
    TQuery vQuery3{QStringLiteral("vQuery3"), &Veltrix};
    TQuery vQuery4{QStringLiteral("vQuery4"), &Veltrix};
    TQuery vQuery5{QStringLiteral("vQuery5"), &Veltrix};
    TQuery vQuery6{QStringLiteral("vQuery6"), &Veltrix};
    TQuery vQuery7{QStringLiteral("vQuery7"), &Veltrix};
    TQuery vQuery8{QStringLiteral("vQuery8"), &Veltrix};
    TQuery vQuery9{QStringLiteral("vQuery9"), &Veltrix};
    TQuery vQuery10{QStringLiteral("vQuery10"), &Veltrix};
    TQuery vQuery11{QStringLiteral("vQuery11"), &Veltrix};
    TQuery vQuery12{QStringLiteral("vQuery12"), &Veltrix};
    TQuery vUpdSQL{QStringLiteral("vUpdSQL"), &Veltrix};
    TQuery vUpdTemplate{QStringLiteral("vUpdTemplate"), &Veltrix};
    TQuery qryImages{QStringLiteral("qryImages"), &Veltrix};
    TQuery vQryTrig{QStringLiteral("vQryTrig"), &Veltrix};
    TQuery vqrySerials{QStringLiteral("vqrySerials"), &Veltrix};

    TQuery remQuery1{QStringLiteral("remQuery1"), &RemoteDB};

    // In-memory data sets (not queries: closing the queries leaves them as they are).
    db::Result cds01, cds02, cds03, cds04, cds05;

    // Every query of the module, company connection first, then remote.
    QList<TQuery*> Queries();

private:
    void reopenLastGood();
    // Runs a write; on failure reports it as a failed batch with the text failedText gives.
    bool runReported(const std::function<bool()>& run, int xMemoNo, const std::function<QString()>& failedText);
    void reportFailedBatch(int xMemoNo, const QString& text, const QString& failure);
    std::string lastGoodVtx_; // the company connection that last opened
    TConnectionDefaults veltrixDefaults_;
    TConnectionDefaults remoteDefaults_;
    long long lastRowsAffected_ = 0;
};

extern TgData* gData;
