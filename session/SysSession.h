#pragma once
// The one process-wide session state of a run: filled at start-up and at
// sign-in, read everywhere; nothing keeps a copy.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

struct TSessionEnv {
    QString AppDir;        // program folder, with a trailing separator
    QString ExeName;       // program file name
    QString LogsDir;       // AppDir + "LOGS/"
    QString PDFDir;        // AppDir + "PDF/"
    QString PCName;        // computer name, at most 20 characters
    QString EXEVersion;    // "major.minor.release"
    QString SystemVersion; // version registered in vcVersions
    QString ProgramTitle;
    QString Suite;         // "VELTRIX"
    QString ModCode;       // "KWP"
    QString SessionID;     // "Default" until sign-in
    QString AppDBVersion;  // schema version this build expects
    QString DBVersion;     // schema version of the company database
    QString PCDBVersion;   // schema version recorded for this workstation
};

struct TConnectionSettings {
    QString Connector, Host, DBName, User, Pswd;
};

// The vcSettings row of the company database in use.
struct TDBSettings {
    int RecID = 0;
    QString DisplayName, DBConnector, DBHost, DBDBase, DBUser, DBPswd, DefCO, DefBranch;
};

struct TSessionCompany {
    QString CO, COName, COBusAddress1, COBusAddress2, COBusAddress3, COBusAddress4;
    QString COPhone, COFax, COEMail, CORegNo, COVatNo, COWebSite;
    QString COBankName, COBranchName, COBranchCode, COAccNo, COAccName;
    QString COParam30, CurrencyCode, CCYName, CCYSymbol;
    QString COParam80, COParam81, COParam82, COParam83, COParam84;
};

struct TSessionBranch {
    QString Branch, BRName, ShortName, BRBusAddress1, BRBusAddress2, BRBusAddress3, BRBusAddress4;
    QString BRTel, BRFax, BREmail, BRWebSite, BRRegNo, BRVATNo, BranchCategory;
    QString BRBankName, BRBranchName, BRBranchCode, BRAccNo, BRAccName;
    QString SHSTK, SHDEB; // branches whose stock and customer data this branch uses
};

struct TSessionUser {
    QString UserCode, UserName, UserGroup, EMail, DefaultPrinter, DefAccount, DefTillNo, DefWH, DefSalesRep,
        AllowViewCost;
};

struct TSessionCustomer {
    QString CO, Branch, Account;
    QString Password; // as typed, kept only for the comparison
    QString Name, AccountType, PriceCat, Telephone, Fax, VatNumber, CellPhone, Contact;
    QString BusAddress1, BusAddress2, BusAddress3, BusAddress4;
    QString PostAddress1, PostAddress2, PostAddress3, PostAddress4;
};

struct TSessionPeriod {
    int AP = 0;
};

// Result slots of look-ups; slot n is element n (element 0 unused).
struct TScratchVars {
    QString S[16];
    int I[13] = {};
    double D[13] = {};
    bool B[7] = {};
};

struct TLastError {
    QString Message;    // reason of the last failure
    QString Comment;    // suggestion shown under the message
    QString LogMessage; // one extra line for the next error dialog
};

struct TSlipTitles {
    QString TitleKind, TitleName, TitleCOName, TitleTel, TitleFax, TitleEMail;
    QString TitleAddress1, TitleAddress2, TitleAddress3, TitleAddress4, TitleImageCode;
};

// Parameter values by level ("CO", "BRANCH", module codes, "VIP"):
// parameter n in element n of a 301-element array.
struct TParamStore {
    QHash<QString, QVector<QString>> Levels;
};

// One row of the hidden window list of open module windows.
struct TWindowListRow {
    QString FormTitle;
    QString FormName;
    int No = 0;
};

struct TSession {
    TSessionEnv Env;
    TConnectionSettings CommonDB;
    TConnectionSettings LocalDB;
    TDBSettings CompanyDB;
    TSessionCompany Company;
    TSessionBranch Branch;
    TSessionUser User;
    TSessionCustomer Customer;
    TSessionPeriod Period;
    TParamStore Params;
    TScratchVars Scratch;
    TSlipTitles SlipTitles;
    TLastError LastError;

    // Print form of the document being printed.
    QString PrtFormCode, PrtMsgCode, PrtReportName, PrtPrinterName, PrtMsgText, PrtDirectPrint;
    int PrtCopies = 0;
    quint8 PrtRePrint = 0;

    // Printer control sequences embedded in slip lines.
    QByteArray EscBoldReverseOn, EscBoldOn, EscBoldReverseOff;

    // Shared working objects.
    QStringList SQLBatch1, SQLBatch2;
    QString StatusKind[7], StatusText[7]; // status-panel slots 1..6
    QList<TWindowListRow> WindowList;
    int WindowInstance = 0;
    QString PendingWindowTitle;
    QByteArray ImageStream;
    QList<QPair<QString, QString>> SelectionCriteria; // "Selection Criteria", "Value"
};

extern TSession Session;
