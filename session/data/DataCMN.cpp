#include "session/data/DataCMN.h"

#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"
#include "platform/db/LayerSettings.h"


#include <exception>

TcData* cData = nullptr;

namespace {

const QString kUnit = QStringLiteral("DataCMN");
const QString kLogFile = QStringLiteral("DataCMN_Error.log");
const QString kConnectRoutine = QStringLiteral("ConnectDB_Common");

} // namespace

TcData::TcData(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("cData"));
    HeartbeatTimer.setInterval(300000);
    connect(&HeartbeatTimer, &QTimer::timeout, this, &TcData::HeartbeatTimerTimer);
    HeartbeatTimer.start();
}

TcData::~TcData()
{
    if (cData == this)
        cData = nullptr;
}

QList<TQuery*> TcData::Queries()
{
    return {&vcQuery1, &vcQuery2, &vcQuery3, &vcLoadQuery1, &vcUpdSQL, &vcImages};
}

void TcData::LogError(const QString& xProcedure, const QString& xMsg, int xErrorCode)
{
    dm_AppendErrorLog(kLogFile, kUnit, xProcedure, xErrorCode, xMsg);
}

bool TcData::ConnectDB_Common()
{
    const TConnectionSettings& cs = Session.CommonDB;
    TConnectRecipe r;
    r.unit = kUnit;
    r.routine = kConnectRoutine;
    r.logFile = kLogFile;
    r.dbName = cs.DBName;
    r.attempts = 3;
    r.waitMs = 1000;
    r.refusedNo = QStringLiteral("CMN-002");
    r.unexpectedNo = QStringLiteral("CMN-003");
    r.notConnectedNo = QStringLiteral("CMN-004");
    const bool connected = dm_Connect(r, VeltrixCommon, [&cs] {
        return sg_BuildConnectionString(QStringLiteral("SQLOLEDB.1"), cs.Host, cs.DBName, cs.User, cs.Pswd);
    });
    if (connected)
        HeartbeatTimer.start();
    return connected;
}

void TcData::HeartbeatTimerTimer()
{
    if (!VeltrixCommon.isConnected())
        return;
    vcUpdSQL.SQL = QStringList{QStringLiteral("SELECT 1 AS Heartbeat")};
    // A server that took the connection and went silent must not hold the
    // user interface: the check waits the checks' time-out, no longer.
    vcUpdSQL.CommandTimeout = db::LayerSettings::instance().checkTimeoutSeconds;
    const bool ok = vcUpdSQL.Open();
    vcUpdSQL.CommandTimeout = 0;
    vcUpdSQL.Close();
    if (!ok)
        ConnectDB_Common();
}

void TcData::Close_Query_Common()
{
    for (TQuery* q : Queries()) {
        try {
            if (q->Active())
                q->Close();
        } catch (const std::exception& e) {
            LogError(QStringLiteral("Close_Query_Common"), QStringLiteral("Failed to close query ") + q->Name +
                                                               QStringLiteral(": ") + QString::fromUtf8(e.what()),
                     0);
        }
    }
}

void TcData::CloseDB_Common()
{
    HeartbeatTimer.stop();
    if (VeltrixCommon.isConnected()) {
        Close_Query_Common();
        VeltrixCommon.close();
    }
}

bool TcData::cmn_ExecSQL()
{
    lastRowsAffected_ = 0;
    if (Session.SQLBatch1.isEmpty())
        return true;
    const QString text = Session.SQLBatch1.join(QStringLiteral("\r\n"));
    Session.SQLBatch1.clear();

    vcUpdSQL.SQL = QStringList{text};
    QString failure;
    try {
        // A closed connection or a refused BEGIN fails here like the batch itself.
        if (VeltrixCommon.execBatch(text.toStdString())) {
            lastRowsAffected_ = VeltrixCommon.rowsAffected();
            return true;
        }
        failure = QString::fromStdString(VeltrixCommon.lastError().message);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    const QString notKept = dm_WriteSQLDump(QStringLiteral("SQL/SQLError-Common.TXT"), vcUpdSQL.Text());
    sg_ShowErrorMessage(QStringLiteral("900002"),
                        QStringLiteral("SQL Error on Command : ") + QLatin1Char('\r') + failure +
                            (notKept.isEmpty() ? QString() : QStringLiteral("\r\r") + notKept),
                        kUnit, QStringLiteral("CommonSQL"));
    // Set after the dialog, which empties LastError, so the caller still finds the reason.
    Session.LastError.Message = failure;
    return false;
}
