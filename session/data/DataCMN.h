#pragma once
// The Common database's data module: its connection, its named queries, the
// keep-alive heartbeat and the error log "DataCMN_Error.log".

#include "session/data/DataQuery.h"
#include "session/data/DataShared.h"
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
    long long lastRowsAffected_ = 0;
};

extern TcData* cData;
