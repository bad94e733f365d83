#pragma once
// One row of the print audit SYSPrintAudit: checks the values, fills the
// defaults and builds the INSERT; it runs no SQL. The caller adds
// zReturnSQL to the batch when GenerateSQL answers "0".

#include <QString>

class TSysPrintAudit {
public:
    TSysPrintAudit() = default;
    virtual ~TSysPrintAudit() = default;

    QString zErrorCode;    // "0" valid, else "1", "2" or "3"
    QString zErrorMessage; // the reason for a code other than "0"
    QString zReturnSQL;    // the INSERT after a successful GenerateSQL

    QString zCO;
    QString zBranch;
    QString zTxTp;
    QString zDocNo;
    QString zPrtTxTp;
    QString zPrtDocNo;
    QString zModCode;
    QString zComment;
    QString zDTODate; // "yyyy/mm/dd"; blank: the workstation's date
    QString zDTOTime; // "hh:nn:ss"; blank: the workstation's time
    QString zDTOUser; // blank: "SystemUser"
    QString zDTOMacID; // blank: "00-00-00-00"

    // Empties the twelve row fields; the results stay.
    void Prepare();
    // Result "0" when the row is valid (zReturnSQL then holds the INSERT),
    // else zErrorCode + " - " + zErrorMessage and zReturnSQL is left alone.
    void GenerateSQL(QString& Result);
    QString GenerateSQL();
};
