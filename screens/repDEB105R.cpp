#include "repDEB105R.h"

#include "output/SysReport.h"
#include "platform/db/Value.h"
#include "session/data/DataVTX.h"
#include "session/SysDeb.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysLoadData.h"
#include "session/SysSession.h"
#include "session/SysTempTables.h"

#include <QDate>
#include <QLocale>

QString rep_DEB105R_Account;
int rep_DEB105R_FromAP = 0;
int rep_DEB105R_ToAP = 0;
QString rep_DEB105R_FromDate;
QString rep_DEB105R_ToDate;
QString rep_DEB105R_PrintDate;

namespace {

const QString kUnit = QStringLiteral("repDEB105R");

// Everything gathered for one statement. It starts empty for every print, so
// a failed read never carries an earlier statement's values into this one.
struct TStatementValues {
    QString Name, Telephone, Telephone2, Fax, EMail, AccountType;
    QString BusAddress1, BusAddress2, BusAddress3, BusAddress4, BusPostCode;
    QString Terms;
    double Buckets[8] = {}; // current, 30, 60, 90, 120, 150, 180, over 180
    double TotalBalance = 0;
    double D007 = 0, D014 = 0, D021 = 0, D030 = 0, AmountDUE = 0;
    double OpeningBalance = 0, CurrentBalance = 0;
    QString LastPaidDate;
    double LastPaidAmnt = 0;
    QString MonthNames[7];
    QString ReportName;
};

TStatementValues V;

QString Q(const QString& v)
{
    return QuotedStr(v);
}

QString QI(long long v)
{
    return QuotedStr(QString::number(v));
}

void reportFailure(TQuery& q, const QString& errorNo, const QString& message, const QString& program, const QString& routine)
{
    const QString error = q.ErrorText();
    q.Close();
    sg_ShowErrorMessage(errorNo, message + QLatin1Char('\r') + error, program, routine);
}

bool rep_DEB105R_CreateTempTable()
{
    CreateTempTable(QStringLiteral("DEB105R"));
    auto text = [](const char* name, int size) { AddTempTableField(QString::fromLatin1(name), QStringLiteral("C"), size); };
    auto number = [](const char* name) { AddTempTableField(QString::fromLatin1(name), QStringLiteral("F"), 0); };
    text("Account", 10);
    text("Name", 50);
    for (const char* c : {"BusAddress1", "BusAddress2", "BusAddress3", "BusAddress4"})
        text(c, 40);
    text("BusPostCode", 6);
    text("Telephone", 50);
    text("Telephone2", 50);
    text("Fax", 50);
    text("EMail", 250);
    text("Terms", 50);
    for (const char* c : {"D007", "D014", "D021", "DD30", "DCurr", "D030", "D060", "D090", "D120", "D150", "D180", "DOver"})
        number(c);
    for (const char* c : {"DCurrName", "D30Name", "D60Name", "D90Name", "D120Name", "D150Name", "D180Name"})
        text(c, 10);
    number("TotalBalance");
    text("StMtDate", 10);
    AddTempTableField(QStringLiteral("FromAP"), QStringLiteral("I"), 0);
    AddTempTableField(QStringLiteral("ToAP"), QStringLiteral("I"), 0);
    text("FromDate", 10);
    text("ToDate", 10);
    text("TranDate", 10);
    text("TxTp", 10);
    text("DocNo", 20);
    text("Details", 50);
    text("Reference", 50);
    number("Debit");
    number("Credit");
    number("Balance");
    number("AmountDUE");
    text("LastPaidDate", 10);
    number("LastPaidAmnt");
    AddTempTableField(QStringLiteral("ImageSmall"), QStringLiteral("P"), 0);
    return ExecCreateTempTable();
}

bool rep_DEB105R_DebMaster()
{
    const TSession& s = Session;
    TQuery& q = gData->vQuery2;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT * FROM DEBMaster WITH (NOLOCK) "), QStringLiteral(" WHERE CO = ") + Q(s.Company.CO),
                        QStringLiteral(" AND Branch = ") + Q(s.Branch.SHDEB),
                        QStringLiteral(" AND Account = ") + Q(rep_DEB105R_Account)};
    if (!q.Open()) {
        // The statement goes on with the account's values left empty.
        reportFailure(q, QStringLiteral("300039"), QStringLiteral("SQL Error on Table: DEBMASTER :-"), kUnit,
                      QStringLiteral("rep_DEB105R_DebMaster"));
        return true;
    }
    if (q.IsEmpty()) {
        q.Close();
        return false;
    }
    auto f = [&q](const char* name) { return q.AsString(QString::fromLatin1(name)); };
    V.Name = f("Name");
    V.Telephone = f("Telephone");
    V.Telephone2 = f("Telephone2");
    V.Fax = f("FAX");
    V.EMail = f("EMAIL");
    V.AccountType = f("AccountType");
    V.BusAddress1 = f("BusAddress1");
    V.BusAddress2 = f("BusAddress2");
    V.BusAddress3 = f("BusAddress3");
    V.BusAddress4 = f("BusAddress4");
    V.BusPostCode = f("BusPostCode");
    V.Terms = rep_DEB105R_TermsText(q.AsInteger(QStringLiteral("TermFromValue")), f("TermFromType"), f("TermFrom"));
    q.Close();

    q.SQL = QStringList{QStringLiteral("SELECT * FROM DEBBalance "), QStringLiteral(" WHERE CO = ") + Q(s.Company.CO),
                        QStringLiteral(" AND Branch = ") + Q(s.Branch.SHDEB),
                        QStringLiteral(" AND Account = ") + Q(rep_DEB105R_Account),
                        QStringLiteral(" AND AP = ") + QI(rep_DEB105R_ToAP)};
    if (!q.Open()) {
        reportFailure(q, QStringLiteral("300040"), QStringLiteral("SQL Error on Table: DEBBALANCE :-"), kUnit,
                      QStringLiteral("rep_DEB105R_DebMaster"));
    } else {
        if (!q.IsEmpty()) {
            // Open-item accounts are aged by document, the others by balance.
            static const char* const kOpenItem[] = {"BCURR", "B030", "B060", "B090", "B120", "B150", "B180", "BOver"};
            static const char* const kForward[] = {"DCURR", "D030", "D060", "D090", "D120", "D150", "D180", "DOver"};
            const bool openItem = V.AccountType == QLatin1String("OI");
            for (int i = 0; i < 8; ++i)
                V.Buckets[i] = q.AsFloat(QString::fromLatin1(openItem ? kOpenItem[i] : kForward[i]));
        }
        q.Close();
    }
    V.TotalBalance = 0;
    for (double b : V.Buckets)
        V.TotalBalance += b;
    return true;
}

double balanceProc(const QString& proc, int ap, const QString& routine)
{
    const TSession& s = Session;
    TQuery& q = gData->vQuery2;
    q.Close();
    q.SQL = QStringList{QStringLiteral("EXEC ") + proc + QLatin1Char(' ') + Q(s.Company.CO) + QLatin1Char(',') + Q(s.Branch.SHDEB) +
                        QLatin1Char(',') + Q(rep_DEB105R_Account) + QLatin1Char(',') + QI(ap)};
    if (!q.Open()) {
        reportFailure(q, QStringLiteral("999999"), QStringLiteral("Error on StoredProc ") + proc + QStringLiteral(" :-"), kUnit,
                      routine);
        return 0;
    }
    const double value = q.IsEmpty() ? 0.0 : q.AsFloat(QStringLiteral("OpeningBalance"));
    q.Close();
    return value;
}

double rep_DEB105R_Get_OpeningBalance(int ap)
{
    return balanceProc(QStringLiteral("DEB_Get_OpeningBalance"), ap, QStringLiteral("rep_DEB105R_Get_OpeningBalance"));
}

double rep_DEB105R_Get_CurrentBalance(int ap)
{
    return balanceProc(QStringLiteral("DEB_Get_CurrentBalance"), ap, QStringLiteral("rep_DEB105R_Get_CurrentBalance"));
}

bool rep_DEB105R_CalcAgedBalances()
{
    const TSession& s = Session;
    TQuery& q = gData->vQuery2;
    q.Close();
    const QString proc = V.CurrentBalance >= 0 ? QStringLiteral("EXEC DEB_Statement_Positive_Balances ")
                                               : QStringLiteral("EXEC DEB_Statement_Negative_Balances ");
    q.SQL = QStringList{proc + Q(s.Company.CO) + QLatin1Char(',') + Q(s.Branch.SHDEB) + QLatin1Char(',') +
                        Q(rep_DEB105R_Account) + QLatin1Char(',') + QI(rep_DEB105R_ToAP)};
    if (!q.Open()) {
        // The aged amounts stay 0 for this statement.
        reportFailure(q, QStringLiteral("999999"), QStringLiteral("Error on StoredProc DEB_Statement_Balance_Aging :-"), kUnit,
                      QStringLiteral("rep_DEB105R_CalcAgedBalances"));
        return false;
    }
    if (!q.IsEmpty()) {
        V.D007 = q.AsFloat(QStringLiteral("D007"));
        V.D014 = q.AsFloat(QStringLiteral("D014"));
        V.D021 = q.AsFloat(QStringLiteral("D021"));
        V.D030 = q.AsFloat(QStringLiteral("D030"));
        V.AmountDUE = q.AsFloat(QStringLiteral("AmountDUE"));
    }
    q.Close();
    return true;
}

QString insertRow(const QString& tranDate, const QString& txTp, const QString& docNo, const QString& details,
                  const QString& reference, double debit, double credit, double balance)
{
    const QStringList values{
        Q(rep_DEB105R_Account),    Q(V.Name),         Q(V.BusAddress1),  Q(V.BusAddress2),   Q(V.BusAddress3),
        Q(V.BusAddress4),          Q(V.BusPostCode),  Q(V.Telephone),    Q(V.Telephone2),    Q(V.Fax),
        Q(V.EMail),                Q(V.Terms),        QuotedNum(V.D007), QuotedNum(V.D014),  QuotedNum(V.D021),
        QuotedNum(V.D030),         QuotedNum(V.Buckets[0]), QuotedNum(V.Buckets[1]), QuotedNum(V.Buckets[2]),
        QuotedNum(V.Buckets[3]),   QuotedNum(V.Buckets[4]), QuotedNum(V.Buckets[5]), QuotedNum(V.Buckets[6]),
        QuotedNum(V.Buckets[7]),   Q(V.MonthNames[0]), Q(V.MonthNames[1]), Q(V.MonthNames[2]), Q(V.MonthNames[3]),
        Q(V.MonthNames[4]),        Q(V.MonthNames[5]), Q(V.MonthNames[6]), QuotedNum(V.TotalBalance),
        Q(rep_DEB105R_PrintDate),  QI(rep_DEB105R_FromAP), QI(rep_DEB105R_ToAP), Q(rep_DEB105R_FromDate),
        Q(rep_DEB105R_ToDate),     Q(tranDate),       Q(txTp),           Q(docNo),           Q(details),
        Q(reference),              QuotedNum(debit),  QuotedNum(credit), QuotedNum(balance), Q(V.LastPaidDate),
        QuotedNum(V.LastPaidAmnt), QuotedNum(V.AmountDUE)};
    return QStringLiteral("INSERT INTO #DEB105R ( ") +
           QStringLiteral("Account, Name, BusAddress1, BusAddress2, BusAddress3, BusAddress4, ") +
           QStringLiteral("BusPostCode, Telephone, Telephone2, Fax, EMail, ") +
           QStringLiteral("Terms, D007, D014, D021, DD30, DCurr, D030, D060, D090, D120, D150, D180, DOver, ") +
           QStringLiteral("DCurrName, D30Name, D60Name, D90Name, D120Name, D150Name, D180Name,") +
           QStringLiteral("TotalBalance, StmtDate, FromAP, ToAP, FromDate, ToDate, TranDate, ") +
           QStringLiteral("TxTp, DocNo, Details, Reference, Debit, Credit, Balance, LastPaidDate, ") +
           QStringLiteral("LastPaidAmnt, AmountDUE ") + QStringLiteral(" ) VALUES ( ") + values.join(QLatin1Char(',')) +
           QStringLiteral(")");
}

// Writes the rows' INSERTs, all or none. SQL Server takes them as one batch.
// The embedded engine translates and prepares a batch as a whole, every
// statement of it apart, so 50,000 rows in one batch cost gigabytes and many
// seconds: there the rows go in batches of a few hundred statements of one
// form (translated and prepared once), in one transaction for them all.
class TRowWriter {
public:
    TRowWriter() : grouped_(gData->Veltrix.isEmbedded() && gData->Veltrix.beginGroup()) {}
    ~TRowWriter()
    {
        if (grouped_)
            gData->Veltrix.endGroup(false);
    }
    bool ok() const { return ok_; }

    void add(const QString& statement)
    {
        sg_AddSQL(statement, QString());
        if (grouped_ && ++pending_ == kRowsPerBatch)
            run();
    }

    bool finish()
    {
        if (ok_ && (pending_ > 0 || !grouped_))
            run();
        if (grouped_) {
            grouped_ = false;
            if (!gData->Veltrix.endGroup(ok_) && ok_) {
                ok_ = false;
                sg_ShowErrorMessage(QStringLiteral("900001"),
                                    QStringLiteral("SQL Error on Command[1] : ") + QLatin1Char('\r') +
                                        QString::fromStdString(gData->Veltrix.lastError().message),
                                    kUnit, QStringLiteral("rep_DEB105R_ExtractData"));
            }
        }
        sg_ClearSQL();
        return ok_;
    }

private:
    static constexpr int kRowsPerBatch = 200;

    void run()
    {
        pending_ = 0;
        ok_ = gData->vtx_ExecSQL(1);
    }

    bool grouped_;
    bool ok_ = true;
    int pending_ = 0;
};

bool rep_DEB105R_ExtractData()
{
    const TSession& s = Session;
    if (s.Period.AP == rep_DEB105R_ToAP)
        rep_DEB105R_ToDate = sg_GetServerDateStr(0);

    sg_ClearSQL();
    const QDate toDate = QDate::fromString(rep_DEB105R_ToDate, QStringLiteral("yyyy/MM/dd"));
    const QLocale locale;
    for (int n = 0; n < 7; ++n)
        V.MonthNames[n] = toDate.isValid() ? locale.monthName(toDate.addMonths(-n).month(), QLocale::LongFormat) : QString();

    const QString opening = insertRow(rep_DEB105R_FromDate, QStringLiteral("OPENBAL"), QString(),
                                      QStringLiteral("Opening Balance : ") + QString::number(rep_DEB105R_FromAP),
                                      QString(), 0, 0, V.OpeningBalance);

    TQuery& q = gData->vQuery2;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT TranDate, TxTp, DocNo, Details, Reference, DrCr, Amount "),
                        QStringLiteral(" FROM DEBTxan WITH (NOLOCK) "), QStringLiteral(" WHERE CO = ") + Q(s.Company.CO),
                        QStringLiteral(" AND Branch = ") + Q(s.Branch.SHDEB),
                        QStringLiteral(" AND Account  = ") + Q(rep_DEB105R_Account),
                        QStringLiteral(" AND AP BETWEEN ") + QI(rep_DEB105R_FromAP) + QStringLiteral(" AND ") +
                            QI(rep_DEB105R_ToAP),
                        QStringLiteral(" ORDER BY TranDate, RecID ")};
    if (!q.Open()) {
        sg_ClearSQL();
        reportFailure(q, QStringLiteral("100073"), QStringLiteral("SQL Error on Table: DEBTxan :-"), QStringLiteral("DEB105R"),
                      QStringLiteral("ExtractData"));
        return false;
    }
    TRowWriter writer;
    writer.add(opening);
    double balance = V.OpeningBalance;
    for (q.First(); !q.Eof() && writer.ok(); q.Next()) {
        const QString drCr = q.AsString(QStringLiteral("DrCr"));
        const double amount = q.AsFloat(QStringLiteral("Amount"));
        double debit = 0, credit = 0;
        if (drCr == QLatin1String("D")) {
            debit = amount;
            balance += amount;
        } else if (drCr == QLatin1String("C")) {
            credit = amount;
            balance -= amount;
        }
        writer.add(insertRow(q.AsString(QStringLiteral("TranDate")), q.AsString(QStringLiteral("TxTp")),
                             q.AsString(QStringLiteral("DocNo")), q.AsString(QStringLiteral("Details")),
                             q.AsString(QStringLiteral("Reference")), debit, credit, balance));
    }
    q.Close();
    const bool written = writer.finish();

    // The logo: the branch's own image code when it has one. It goes on the
    // opening row only, which heads the report: on every row a large
    // statement held the picture once per transaction, several times over.
    const QString branchImage = sfvtx_GetParamValue(QStringLiteral("BRANCH"), 148).trimmed();
    Session.SlipTitles.TitleImageCode = branchImage.isEmpty() ? QStringLiteral("IMAGESMALL") : branchImage;
    if (sld_LoadSmallImage(Session.SlipTitles.TitleImageCode)) {
        TQuery& img = gData->qryImages;
        img.Close();
        img.SQL = QStringList{QStringLiteral("UPDATE #DEB105R SET ") + QStringLiteral(" IMAGESMALL= :imgBlob") +
                              QStringLiteral(" WHERE TxTp = 'OPENBAL'")};
        const QByteArray& bytes = Session.ImageStream;
        const db::Blob blob(bytes.begin(), bytes.end());
        if (!gData->Veltrix.execWithBlob(img.Text().toStdString(), "imgBlob", blob))
            sg_ShowErrorMessage(QStringLiteral("999999"),
                                QStringLiteral("SQL Error on Table: DEB105R :-") + QLatin1Char('\r') +
                                    QString::fromStdString(gData->Veltrix.lastError().message),
                                kUnit, QStringLiteral("rep_DEB105R_ExtractData"));
    }
    return written;
}

bool rep_DEB105R_GetDefaultForm()
{
    const TSession& s = Session;
    TQuery& q = gData->vQuery2;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT * FROM SYSUserForms WITH (NOLOCK)"), QStringLiteral(" WHERE [CO] = ") + Q(s.Company.CO),
                        QStringLiteral(" AND [TxTp] = ") + Q(QStringLiteral("DEBSTM")),
                        QStringLiteral(" AND [UserCode] = ") + Q(s.User.UserCode)};
    if (!q.Open()) {
        reportFailure(q, QStringLiteral("999999"), QStringLiteral("SQL Error on Table: SYSUserForms :-"), kUnit,
                      QStringLiteral("rep_DEB105R_GetDefaultForm"));
        return false;
    }
    if (q.IsEmpty()) {
        q.Close();
        return false;
    }
    const QString formCode = q.AsString(QStringLiteral("FormCode"));
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT * FROM SYSForms WITH (NOLOCK)"), QStringLiteral(" WHERE [FormCode] = ") + Q(formCode)};
    if (!q.Open()) {
        reportFailure(q, QStringLiteral("999999"), QStringLiteral("SQL Error on Table: SYSForms :-"), kUnit,
                      QStringLiteral("rep_DEB105R_GetDefaultForm"));
        return false;
    }
    if (q.IsEmpty()) {
        q.Close();
        return false;
    }
    QString name = q.AsString(QStringLiteral("ReportName"));
    q.Close();
    // The definition's key is the template's file name without ".rtm".
    if (name.endsWith(QLatin1String("rtm"), Qt::CaseSensitive))
        name.chop(4);
    V.ReportName = name;
    return true;
}

} // namespace

QString rep_DEB105R_TermsText(int termFromValue, const QString& termFromType, const QString& termFrom)
{
    if (termFromValue == 0)
        return QStringLiteral("C.O.D");
    if (termFromValue < 0)
        return QString();
    return QString::number(termFromValue) +
           (termFromType == QLatin1String("D") ? QStringLiteral(" Days FROM ") : QStringLiteral(" Months FROM ")) +
           (termFrom == QLatin1String("I") ? QStringLiteral(" Invoice ") : QStringLiteral(" Statement "));
}

TStatementFill rep_DEB105R_FillStatement()
{
    V = TStatementValues{};
    if (!rep_DEB105R_CreateTempTable())
        return TStatementFill::NoTable;
    if (!rep_DEB105R_DebMaster())
        return TStatementFill::NoAccount;
    V.LastPaidDate = deb_GetLastPaidDate(rep_DEB105R_Account);
    V.LastPaidAmnt = Session.Scratch.D[1];
    V.OpeningBalance = rep_DEB105R_Get_OpeningBalance(rep_DEB105R_FromAP);
    V.CurrentBalance = rep_DEB105R_Get_CurrentBalance(rep_DEB105R_ToAP);
    rep_DEB105R_CalcAgedBalances();

    sr_ResetReportParams();
    const QString from = QString::number(rep_DEB105R_FromAP);
    const QString to = QString::number(rep_DEB105R_ToAP);
    ReportRequest.srRepTitle = QStringLiteral("Statement Period [") + from + QStringLiteral(" - ") + to + QStringLiteral("]");
    ReportRequest.srShortTitle = QStringLiteral("Statement");
    ReportRequest.srOutPutType = QStringLiteral("V");
    ReportRequest.srAccount = rep_DEB105R_Account;
    ReportRequest.srDocNo = from + QLatin1Char('-') + to;

    rep_DEB105R_ExtractData();
    return TStatementFill::Filled;
}

void rep_DEB105R_RunStatementReport()
{
    DefMailTo = V.EMail;
    V.ReportName = QStringLiteral("DEB105R");
    rep_DEB105R_GetDefaultForm();
    sr_RunReport(QStringLiteral("DEB"), V.ReportName);
}

void rep_DEB105R_EndStatement()
{
    DefMailTo.clear();
    DropTempTable(QStringLiteral("DEB105R"));
}

bool rep_DEB105R_PrintStatement()
{
    const TStatementFill fill = rep_DEB105R_FillStatement();
    if (fill == TStatementFill::NoTable)
        return false;
    if (fill == TStatementFill::Filled)
        rep_DEB105R_RunStatementReport();
    rep_DEB105R_EndStatement();
    return true;
}
