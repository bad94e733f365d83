#include "vtSysPrintAudit.h"

#include "session/SysFuncGlobal.h"

#include <QDateTime>
#include <QStringList>

void TSysPrintAudit::Prepare()
{
    for (QString* f : {&zCO, &zBranch, &zTxTp, &zDocNo, &zPrtTxTp, &zPrtDocNo, &zModCode, &zComment, &zDTODate,
                       &zDTOTime, &zDTOUser, &zDTOMacID})
        f->clear();
}

void TSysPrintAudit::GenerateSQL(QString& Result)
{
    Result = QStringLiteral("0");
    zErrorCode = QStringLiteral("0");
    zErrorMessage.clear();

    auto blank = [](const QString& s) { return s.trimmed().isEmpty(); };
    // Every check runs: the last failing one names the row's fault.
    if (blank(zCO)) {
        zErrorCode = QStringLiteral("1");
        zErrorMessage = QStringLiteral("Company Code is Blank");
    }
    if (blank(zBranch)) {
        zErrorCode = QStringLiteral("2");
        zErrorMessage = QStringLiteral("Branch Code is Blank");
    }
    if (blank(zModCode)) {
        zErrorCode = QStringLiteral("3");
        zErrorMessage = QStringLiteral("Module Code is Blank");
    }
    const QDateTime now = QDateTime::currentDateTime();
    if (blank(zDTODate))
        zDTODate = now.toString(QStringLiteral("yyyy/MM/dd"));
    if (blank(zDTOTime))
        zDTOTime = now.toString(QStringLiteral("HH:mm:ss"));
    if (blank(zDTOUser))
        zDTOUser = QStringLiteral("SystemUser");
    if (blank(zDTOMacID))
        zDTOMacID = QStringLiteral("00-00-00-00");

    if (zErrorCode != QLatin1String("0")) {
        Result = zErrorCode + QStringLiteral(" - ") + zErrorMessage;
        return;
    }
    QStringList values;
    for (const QString* f : {&zCO, &zBranch, &zTxTp, &zDocNo, &zPrtTxTp, &zPrtDocNo, &zModCode, &zComment, &zDTODate,
                             &zDTOTime, &zDTOUser, &zDTOMacID})
        values << QuotedStr(*f);
    zReturnSQL = QStringLiteral("INSERT INTO SYSPrintAudit ( ")
                 + QStringLiteral("[CO], [Branch], [TxTp], [DocNo], [PrtTxTp], [PrtDocNo], [ModCode], [Comment], ")
                 + QStringLiteral("[DTODate], [DTOTime], [DTOUser], [DTOMacID]") + QStringLiteral(" ) VALUES ( ")
                 + values.join(QLatin1Char(',')) + QStringLiteral(")");
}

QString TSysPrintAudit::GenerateSQL()
{
    QString result;
    GenerateSQL(result);
    return result;
}
