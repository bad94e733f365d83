#include "session/SysTempTables.h"

#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"

namespace {

// The one temp table under construction.
QString& pendingStatement()
{
    static QString text;
    return text;
}

QString columnType(const QString& letter, int size)
{
    if (letter == QLatin1String("C"))
        return QStringLiteral("nvarchar(") + QString::number(size) + QStringLiteral(") NOT NULL ,");
    if (letter == QLatin1String("X"))
        return QStringLiteral("nvarchar(max) NOT NULL ,");
    if (letter == QLatin1String("F"))
        return QStringLiteral("float DEFAULT 0 NOT NULL, ");
    if (letter == QLatin1String("M"))
        return QStringLiteral("money DEFAULT 0 NOT NULL, ");
    if (letter == QLatin1String("I"))
        return QStringLiteral("int DEFAULT 0 NOT NULL, ");
    if (letter == QLatin1String("P"))
        return QStringLiteral("Image, ");
    // An unknown letter leaves the column without a type; the server refuses the CREATE.
    return {};
}

bool runBatch()
{
    return gData && gData->vtx_ExecSQL(1);
}

} // namespace

void CreateTempTable(const QString& TableName)
{
    DropTempTable(TableName);
    pendingStatement() = QStringLiteral("CREATE TABLE [dbo].[#") + dm_Trim(TableName) + QStringLiteral("] (") +
                         QStringLiteral("[RecID]") + QString(18, QLatin1Char(' ')) +
                         QStringLiteral("int IDENTITY(1, 1) NOT NULL, ");
}

void AddTempTableField(const QString& ColumnName, const QString& TypeLetter, int Size)
{
    pendingStatement() += QLatin1Char('[') + ColumnName + QStringLiteral("]  ") + columnType(TypeLetter, Size);
}

bool ExecCreateTempTable()
{
    QString statement = dm_TrimRight(pendingStatement());
    pendingStatement().clear();
    statement.chop(1); // the separator after the last column
    statement += QLatin1Char(')');
    sg_AddSQL(statement, QStringLiteral("NEW"));
    return runBatch();
}

bool DropTempTable(const QString& TableName)
{
    const QString name = dm_Trim(TableName);
    sg_AddSQL(QStringLiteral("IF OBJECT_ID(") + QuotedStr(QStringLiteral("tempdb..#") + name) +
                  QStringLiteral(") IS NOT NULL ") + QStringLiteral(" DROP TABLE ") + QStringLiteral("#") + name,
              QStringLiteral("NEW"));
    return runBatch();
}
