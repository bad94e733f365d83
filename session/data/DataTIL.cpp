#include "session/data/DataTIL.h"

#include "session/data/DataShared.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <exception>

TtData* tData = nullptr;

TtData::TtData(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("tData"));
}

TtData::~TtData()
{
    if (tData == this)
        tData = nullptr;
}

QList<TQuery*> TtData::Queries()
{
    return {&tUpdSQL, &tLoadQuery1, &tLoadQuery2, &tQuery1, &tQuery2,  &tQuery3,  &tQuery4, &tQuery5,
            &tQuery6, &tQuery7,     &tQuery8,     &tQuery9, &tQuery10, &tQuery11, &tQuery12};
}

bool TtData::ConnectDB_TIL()
{
    const TConnectionSettings& s = Session.LocalDB;
    TConnectRecipe r;
    r.unit = QStringLiteral("DataTIL");
    r.routine = QStringLiteral("ConnectDB_TIL");
    r.dbName = s.DBName;
    r.clearComment = false;
    r.refusedNo = QStringLiteral("999991");
    r.refusedMessage = QStringLiteral("TILL Database Connection Error:\r%2");
    r.refusedComment.clear();
    r.refusedDialog = QStringLiteral("Database Connection Error:\r%2");
    r.notConnectedMessage = QStringLiteral("TILL Database Connection Failed: %4");
    r.notConnectedComment.clear();
    // The workstation's own database: the embedded engine makes it when the
    // workstation has none yet (the upgrade then builds its tables).
    return dm_Connect(r, VeltrixTILL, [&s] {
        return sg_BuildConnectionString(QStringLiteral("SQLOLEDB.1"), s.Host, s.DBName, s.User, s.Pswd) +
               QStringLiteral("Create If Missing=True;");
    });
}

void TtData::Close_Query_TIL()
{
    for (TQuery* q : {&tUpdSQL, &tLoadQuery1, &tQuery1, &tQuery2, &tQuery3, &tQuery4, &tQuery5, &tQuery6, &tQuery7,
                      &tQuery8, &tQuery9, &tQuery10, &tQuery11, &tQuery12})
        q->Close();
}

bool TtData::til_ExecSQL()
{
    lastRowsAffected_ = 0;
    if (Session.SQLBatch1.isEmpty())
        return true;
    const QString text = Session.SQLBatch1.join(QStringLiteral("\r\n"));
    Session.SQLBatch1.clear();

    tUpdSQL.SQL = QStringList{text};
    QString failure;
    try {
        // A closed connection or a refused BEGIN fails here like the batch itself.
        if (VeltrixTILL.execBatch(text.toStdString())) {
            lastRowsAffected_ = VeltrixTILL.rowsAffected();
            return true;
        }
        failure = QString::fromStdString(VeltrixTILL.lastError().message);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    const QString notKept = dm_WriteSQLDump(QStringLiteral("SQL/SQLError-TIL.TXT"), tUpdSQL.Text());
    sg_ShowErrorMessage(QStringLiteral("900001"),
                        QStringLiteral("SQL Error on Command : ") + QLatin1Char('\r') + failure +
                            (notKept.isEmpty() ? QString() : QStringLiteral("\r\r") + notKept),
                        QStringLiteral("DataTIL"), QStringLiteral("til_ExecSQL"));
    return false;
}
