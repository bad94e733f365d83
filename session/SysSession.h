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
    QString SysUserPswd;   // password of the system profile the sign-in uses; never shown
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
    // The setting that named DefaultPrinter, as a printing failure tells it.
    QString DefaultPrinterFrom;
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

// The stored values of one parameter level: parameter n in element n
// (1..300). Numbers outside that range have no element: reading one gives an
// empty text and setting one changes nothing.
class TParamArray {
public:
    static constexpr int Size = 300;

    const QString& operator[](int n) const
    {
        static const QString none;
        return n >= 1 && n <= Size ? values_[n] : none;
    }
    void Set(int n, const QString& value)
    {
        if (n >= 1 && n <= Size)
            values_[n] = value;
    }
    void Clear()
    {
        for (QString& v : values_)
            v.clear();
    }

private:
    QString values_[Size + 1]; // element 0 unused
};

// One parameter of ParamTable: the definition's default, or the stored
// value merged over it.
struct TParamRow {
    QString Level; // "CO", "BRANCH", "USER" or a module code
    int ParamNo = 0;
    QString ParamName;
    QString ParamValue;
};

// Parameters loaded at sign-in: the stored values of each level in an array
// read directly by number, and ParamTable (defaults with stored values
// merged in, user-group values too) read through sfvtx_GetParamValue.
struct TParamStore {
    TParamArray CO, BRANCH;
    TParamArray CRD, STK, DEB, POS, PUR, REP, GSM, UTL, GLG, COF, SYS, TIL, VIP;
    QList<TParamRow> ParamTable;

    // The array of a level; nullptr for levels that have none ("USER", "SVR" ...).
    TParamArray* Level(const QString& level)
    {
        static const char* const names[] = {"CO",  "BRANCH", "CRD", "STK", "DEB", "POS", "PUR", "REP",
                                            "GSM", "UTL",    "GLG", "COF", "SYS", "TIL", "VIP"};
        TParamArray* const arrays[] = {&CO, &BRANCH, &CRD, &STK, &DEB, &POS, &PUR, &REP,
                                       &GSM, &UTL, &GLG, &COF, &SYS, &TIL, &VIP};
        for (int i = 0; i < 15; ++i)
            if (level == QLatin1String(names[i]))
                return arrays[i];
        return nullptr;
    }
};

// One VAT rate and the dates it applies between ("yyyy/mm/dd", either blank).
struct TVATRow {
    QString VATCode, Description;
    double VATRate = 0.0;
    QString FromDate, ToDate;
};

// The signed-in user's option for one access definition.
struct TAccessRow {
    QString ModCode;
    int AccessNo = 0;
    QString AccessValue; // "Y", "S"/"F"/"G", "D"/"W"/"V"; anything else denies
    QString AccessName;
};

// Whether the signed-in user may run the reports of one access level.
struct TRepAccessRow {
    int AccessLevel = 0;
    QString Description;
    QString Allowed; // "Y" or "N"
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
    // In-memory tables filled at sign-in (ParamTable lives in Params).
    QList<TVATRow> VATTable;
    QList<TAccessRow> AccessTable;
    QList<TRepAccessRow> RepAccessTable;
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
    QList<TWindowListRow> WindowList;
    int WindowInstance = 0;
    QString PendingWindowTitle;
    QByteArray ImageStream;
    QList<QPair<QString, QString>> SelectionCriteria; // "Selection Criteria", "Value"
    QString GridLayout; // layout text on its way between a grid and SysSaveGrids
};

extern TSession Session;
