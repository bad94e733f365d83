#include "session/data/DataVTX.h"

#include "session/data/DataShared.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <exception>

TgData* gData = nullptr;

namespace {

const QString kUnit = QStringLiteral("DataVTX");
const QString kLogFile = QStringLiteral("DataVTX_Error.log");
const QString kVtxRoutine = QStringLiteral("ConnectDB_VTX");
const QString kRemoteRoutine = QStringLiteral("ConnectDB_Remote");

} // namespace

TgData::TgData(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("gData"));
}

TgData::~TgData()
{
    if (gData == this)
        gData = nullptr;
}

QList<TQuery*> TgData::Queries()
{
    return {&vLoadQuery1, &vLoadQuery2, &vQuery1,  &vQuery2,      &vQuery3,   &vQuery4,  &vQuery5,
            &vQuery6,     &vQuery7,     &vQuery8,  &vQuery9,      &vQuery10,  &vQuery11, &vQuery12,
            &vUpdSQL,     &vUpdTemplate, &qryImages, &vQryTrig, &vqrySerials, &remQuery1};
}

void TgData::LogError(const QString& xProcedure, const QString& xMsg, int xErrorCode)
{
    dm_AppendErrorLog(kLogFile, kUnit, xProcedure, xErrorCode, xMsg);
}

void TgData::SetConnectionDefaults(db::Connection& connection)
{
    TConnectionDefaults& d = &connection == &RemoteDB ? remoteDefaults_ : veltrixDefaults_;
    d.CommandTimeout = 30;
    d.ConnectionTimeout = 15;
    d.IsolationLevel = QStringLiteral("ReadCommitted");
    d.Provider = QStringLiteral("SQLOLEDB");
}

const TConnectionDefaults& TgData::ConnectionDefaults(const db::Connection& connection) const
{
    return &connection == &RemoteDB ? remoteDefaults_ : veltrixDefaults_;
}

bool TgData::ConnectDB_VTX(const QString& xDBConnector, const QString& xHost, const QString& xDBase,
                           const QString& xUser, const QString& xPswd)
{
    TConnectRecipe r;
    r.unit = kUnit;
    r.routine = kVtxRoutine;
    r.logFile = kLogFile;
    r.dbName = xDBase;
    r.connector = xDBConnector;
    r.emptyConnectorNo = QStringLiteral("VTX-001");
    r.emptyConnectorLog = 1012;
    r.refusedNo = QStringLiteral("VTX-002");
    r.unexpectedNo = QStringLiteral("VTX-003");
    r.notConnectedNo = QStringLiteral("VTX-004");
    std::string connStr;
    const bool connected = dm_Connect(
        r, Veltrix,
        [&] {
            const QString s = sg_BuildConnectionString(xDBConnector, xHost, xDBase, xUser, xPswd);
            connStr = s.toStdString();
            return s;
        },
        [this] { SetConnectionDefaults(Veltrix); });
    if (connected) {
        lastGoodVtx_ = connStr;
        return true;
    }
    if (!Session.CompanyDB.DBConnector.isEmpty())
        reopenLastGood();
    return false;
}

void TgData::reopenLastGood()
{
    // A failed switch (the sign-in's settings row, say) must not leave the
    // program without the connection it had: a later attempt runs on it.
    if (lastGoodVtx_.empty())
        return;
    Veltrix.close();
    SetConnectionDefaults(Veltrix);
    if (!Veltrix.open(lastGoodVtx_))
        lastGoodVtx_.clear();
}

bool TgData::ConnectDB_Remote(const QString& xDBConnector, const QString& xHost, const QString& xDBase,
                              const QString& xUser, const QString& xPswd)
{
    TConnectRecipe r;
    r.unit = kUnit;
    r.routine = kRemoteRoutine;
    r.logFile = kLogFile;
    r.dbName = xDBase;
    r.attempts = 3;
    r.waitMs = 1000;
    r.waitGrows = true;
    r.connector = xDBConnector;
    r.emptyConnectorNo = QStringLiteral("VTX-009");
    r.emptyConnectorLog = 1013;
    // One log line per failed attempt, one dialog after the last.
    r.refusedNo = QStringLiteral("VTX-010");
    r.reportEveryAttempt = false;
    r.attemptLog = QStringLiteral("Connection attempt %3 failed: %2");
    r.refusedMessage = QStringLiteral("Failed to connect to remote database %1 after %3 attempts: %2");
    r.refusedComment = QStringLiteral("Please check your network connection or contact your database administrator.");
    return dm_Connect(
        r, RemoteDB, [&] { return sg_BuildConnectionString(xDBConnector, xHost, xDBase, xUser, xPswd); },
        [this] { SetConnectionDefaults(RemoteDB); });
}

void TgData::Close_Query_VTX()
{
    for (TQuery* q : Queries()) {
        try {
            if (q->Active())
                q->Close();
        } catch (const std::exception& e) {
            LogError(QStringLiteral("Close_Query_VTX"), QStringLiteral("Failed to close query ") + q->Name +
                                                            QStringLiteral(": ") + QString::fromUtf8(e.what()),
                     0);
        }
    }
}

bool TgData::vtx_ExecSQL(int xMemoNo)
{
    Session.LastError.Message.clear();
    lastRowsAffected_ = 0;
    QStringList& buffer = xMemoNo == 1 ? Session.SQLBatch1 : Session.SQLBatch2;
    if (buffer.isEmpty())
        return true;
    const QString text = buffer.join(QStringLiteral("\r\n"));
    buffer.clear();

    vUpdSQL.SQL = QStringList{text};
    // A closed connection or a refused BEGIN fails here like the batch itself.
    return runReported([&] { return Veltrix.execBatch(text.toStdString()); }, xMemoNo, [&] { return vUpdSQL.Text(); });
}

bool TgData::vtx_ExecEach(const QString& sql, const db::Params& values, const std::function<bool()>& next,
                          const std::function<QString()>& failedText)
{
    Session.LastError.Message.clear();
    lastRowsAffected_ = 0;
    return runReported([&] { return Veltrix.execEach(sql.toStdString(), values, next); }, 1,
                       [&] { return failedText ? failedText() : sql; });
}

bool TgData::runReported(const std::function<bool()>& run, int xMemoNo, const std::function<QString()>& failedText)
{
    QString failure;
    try {
        if (run()) {
            lastRowsAffected_ = Veltrix.rowsAffected();
            Session.LastError.LogMessage.clear();
            return true;
        }
        failure = QString::fromStdString(Veltrix.lastError().message);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    reportFailedBatch(xMemoNo, failedText(), failure);
    return false;
}

void TgData::reportFailedBatch(int xMemoNo, const QString& text, const QString& failure)
{
    const QString notKept = dm_WriteSQLDump(QStringLiteral("SQL/SQLError-Veltrix.TXT"), text);
    sg_ShowErrorMessage(QStringLiteral("900001"),
                        QStringLiteral("SQL Error on Command[") + QString::number(xMemoNo) + QStringLiteral("] : ") +
                            QLatin1Char('\r') + failure + (notKept.isEmpty() ? QString() : QStringLiteral("\r\r") + notKept),
                        kUnit, QStringLiteral("vtx_ExecSQL"));
    // Set after the dialog, which empties LastError, so the caller still finds the reason.
    Session.LastError.Message = failure;
}
