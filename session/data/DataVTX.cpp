#include "session/data/DataVTX.h"

#include "session/data/DataCMN.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <exception>

TgData* gData = nullptr;

namespace {

const QString kUnit = QStringLiteral("DataVTX");
const QString kLogFile = QStringLiteral("DataVTX_Error.log");
const QString kVtxRoutine = QStringLiteral("ConnectDB_VTX");
const QString kRemoteRoutine = QStringLiteral("ConnectDB_Remote");

QString quotedName(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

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

void TgData::showConnectError(const QString& code, const QString& routine)
{
    sg_ShowErrorMessage(code, Session.LastError.Message + QStringLiteral("\r\n") + Session.LastError.Comment, kUnit,
                        routine);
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
    TLastError& le = Session.LastError;
    le.Message.clear();
    le.Comment.clear();
    Session.CompanyDB.DBConnector = dm_Trim(xDBConnector);

    if (Session.CompanyDB.DBConnector.isEmpty()) {
        le.Message = QStringLiteral("Database connector cannot be empty.");
        le.Comment = QStringLiteral("Please specify a valid provider (e.g., SQLOLEDB, SQLNCLI).");
        LogError(kVtxRoutine, le.Message, 1012);
        showConnectError(QStringLiteral("VTX-001"), kVtxRoutine);
        return false;
    }

    bool opened = false;
    QString otherError;
    bool other = false;
    std::string connStr;
    try {
        Veltrix.close();
        SetConnectionDefaults(Veltrix);
        connStr = sg_BuildConnectionString(xDBConnector, xHost, xDBase, xUser, xPswd).toStdString();
        opened = Veltrix.open(connStr);
    } catch (const SettingsError& e) {
        other = true;
        otherError = e.message;
    } catch (const std::exception& e) {
        other = true;
        otherError = QString::fromUtf8(e.what());
    }

    if (other) {
        dm_SetConnectFailure(TConnectFailure::Unexpected, xDBase, otherError);
        LogError(kVtxRoutine, le.Message, 0);
        showConnectError(QStringLiteral("VTX-003"), kVtxRoutine);
        reopenLastGood();
        return false;
    }
    if (!opened) {
        const db::Error& err = Veltrix.lastError();
        dm_SetConnectFailure(TConnectFailure::Refused, xDBase, QString::fromStdString(err.message));
        LogError(kVtxRoutine, le.Message, err.nativeCode);
        showConnectError(QStringLiteral("VTX-002"), kVtxRoutine);
        reopenLastGood();
        return false;
    }
    if (!Veltrix.isConnected()) {
        dm_SetConnectFailure(TConnectFailure::NotConnected, xDBase);
        LogError(kVtxRoutine, le.Message, 1003);
        showConnectError(QStringLiteral("VTX-004"), kVtxRoutine);
        reopenLastGood();
        return false;
    }
    lastGoodVtx_ = connStr;
    return true;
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
    TLastError& le = Session.LastError;
    le.Message.clear();
    le.Comment.clear();
    Session.CompanyDB.DBConnector = dm_Trim(xDBConnector);

    if (Session.CompanyDB.DBConnector.isEmpty()) {
        le.Message = QStringLiteral("Database connector cannot be empty.");
        le.Comment = QStringLiteral("Please specify a valid provider (e.g., SQLOLEDB, SQLNCLI).");
        LogError(kRemoteRoutine, le.Message, 1013);
        showConnectError(QStringLiteral("VTX-009"), kRemoteRoutine);
        return false;
    }

    // Built once; invalid settings are the caller's to handle.
    const std::string connStr = sg_BuildConnectionString(xDBConnector, xHost, xDBase, xUser, xPswd).toStdString();

    constexpr int kAttempts = 3;
    for (int i = 1; i <= kAttempts; ++i) {
        RemoteDB.close();
        SetConnectionDefaults(RemoteDB);
        if (RemoteDB.open(connStr))
            return true;

        const db::Error& err = RemoteDB.lastError();
        const QString text = QString::fromStdString(err.message);
        LogError(kRemoteRoutine,
                 QStringLiteral("Connection attempt ") + QString::number(i) + QStringLiteral(" failed: ") + text,
                 err.nativeCode);
        if (i == kAttempts) {
            le.Message = QStringLiteral("Failed to connect to remote database ") + quotedName(xDBase) +
                         QStringLiteral(" after ") + QString::number(kAttempts) + QStringLiteral(" attempts: ") + text;
            le.Comment = QStringLiteral("Please check your network connection or contact your database administrator.");
            showConnectError(QStringLiteral("VTX-010"), kRemoteRoutine);
            return false;
        }
        dm_WaitBetweenAttempts(i * 1000);
    }
    return false;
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
    QString failure;
    try {
        // A closed connection or a refused BEGIN fails here like the batch itself.
        if (Veltrix.execBatch(text.toStdString())) {
            lastRowsAffected_ = Veltrix.rowsAffected();
            Session.LastError.LogMessage.clear();
            return true;
        }
        failure = QString::fromStdString(Veltrix.lastError().message);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    dm_WriteSQLDump(QStringLiteral("SQL/SQLError-Veltrix.TXT"), vUpdSQL.Text());
    sg_ShowErrorMessage(QStringLiteral("900001"),
                        QStringLiteral("SQL Error on Command[") + QString::number(xMemoNo) + QStringLiteral("] : ") +
                            QLatin1Char('\r') + failure,
                        kUnit, QStringLiteral("vtx_ExecSQL"));
    // Set after the dialog, which empties LastError, so the caller still finds the reason.
    Session.LastError.Message = failure;
    return false;
}
