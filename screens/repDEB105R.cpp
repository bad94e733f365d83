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

#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>

QString rep_DEB105R_Account;
int rep_DEB105R_FromAP = 0;
int rep_DEB105R_ToAP = 0;
QString rep_DEB105R_FromDate;
QString rep_DEB105R_ToDate;
QString rep_DEB105R_PrintDate;

const char* const rep_DEB105R_RowColumns[rep_DEB105R_RowValues] = {
    "Account",   "Name",     "BusAddress1", "BusAddress2", "BusAddress3", "BusAddress4", "BusPostCode", "Telephone",
    "Telephone2", "Fax",     "EMail",       "Terms",       "D007",        "D014",        "D021",        "DD30",
    "DCurr",     "D030",     "D060",        "D090",        "D120",        "D150",        "D180",        "DOver",
    "DCurrName", "D30Name",  "D60Name",     "D90Name",     "D120Name",    "D150Name",    "D180Name",    "TotalBalance",
    "StmtDate",  "FromAP",   "ToAP",        "FromDate",    "ToDate",      "TranDate",    "TxTp",        "DocNo",
    "Details",   "Reference", "Debit",      "Credit",      "Balance",     "LastPaidDate", "LastPaidAmnt", "AmountDUE"};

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
        text(c, 50);
    number("TotalBalance");
    text("StMtDate", 10);
    AddTempTableField(QStringLiteral("FromAP"), QStringLiteral("I"), 0);
    AddTempTableField(QStringLiteral("ToAP"), QStringLiteral("I"), 0);
    text("FromDate", 10);
    text("ToDate", 10);
    text("TranDate", 10);
    text("TxTp", 10);
    text("DocNo", 20);
    text("Details", 100);
    text("Reference", 50);
    number("Debit");
    number("Credit");
    number("Balance");
    number("AmountDUE");
    text("LastPaidDate", 10);
    number("LastPaidAmnt");
    // ImageSmall is added once the rows are in (rep_DEB105R_AddLogo).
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

constexpr const char* const* kRowColumns = rep_DEB105R_RowColumns;
constexpr int kRowValues = rep_DEB105R_RowValues;
constexpr int kTranDate = rep_DEB105R_RowOwnFrom;

QString insertText()
{
    QString columns, values;
    for (int i = 0; i < kRowValues; ++i) {
        columns += (i ? QStringLiteral(", ") : QString()) + QLatin1String(kRowColumns[i]);
        values += (i ? QStringLiteral(", :") : QStringLiteral(":")) + QLatin1String(kRowColumns[i]);
    }
    return QStringLiteral("INSERT INTO #DEB105R ( ") + columns + QStringLiteral(" ) VALUES ( ") + values +
           QStringLiteral(" )");
}

// An amount as the statement stores it: at the currency's two decimals, so
// the grid, an export and a filter see the figure the statement prints
// (2283.44, not the residue of a binary sum).
db::Value number(double v)
{
    return db::Value(std::strtod(db::formatNumber(sg_RoundTo(2, v)).c_str(), nullptr));
}

db::Value text(const QString& v)
{
    return db::Value(v.toStdString());
}

// Writes the statement's rows, all or none: one INSERT with its values
// bound, run once per row in one transaction. The account's values are the
// same on every row and set once; a row sets only its own eight.
class TRowWriter {
public:
    TRowWriter()
    {
        const QString values[] = {rep_DEB105R_Account, V.Name, V.BusAddress1, V.BusAddress2, V.BusAddress3, V.BusAddress4,
                                  V.BusPostCode, V.Telephone, V.Telephone2, V.Fax, V.EMail, V.Terms};
        for (const QString& v : values)
            put(text(v));
        for (double v : {V.D007, V.D014, V.D021, V.D030})
            put(number(v));
        for (double v : V.Buckets)
            put(number(v));
        for (const QString& v : V.MonthNames)
            put(text(v));
        put(number(V.TotalBalance));
        put(text(rep_DEB105R_PrintDate));
        put(db::Value(static_cast<long long>(rep_DEB105R_FromAP)));
        put(db::Value(static_cast<long long>(rep_DEB105R_ToAP)));
        put(text(rep_DEB105R_FromDate));
        put(text(rep_DEB105R_ToDate));
        for (int i = kTranDate; i < kRowValues; ++i)
            put(db::Value());
        values_[45].second = text(V.LastPaidDate);
        values_[46].second = number(V.LastPaidAmnt);
        values_[47].second = number(V.AmountDUE);
    }

    // The row's own values.
    void set(std::string tranDate, std::string txTp, std::string docNo, std::string details, std::string reference,
             double debit, double credit, double balance)
    {
        values_[kTranDate].second = db::Value(std::move(tranDate));
        values_[kTranDate + 1].second = db::Value(std::move(txTp));
        values_[kTranDate + 2].second = db::Value(std::move(docNo));
        values_[kTranDate + 3].second = db::Value(std::move(details));
        values_[kTranDate + 4].second = db::Value(std::move(reference));
        values_[kTranDate + 5].second = number(debit);
        values_[kTranDate + 6].second = number(credit);
        values_[kTranDate + 7].second = number(balance);
    }

    // Runs the INSERT for every row next() sets; false (the failure
    // reported) when a row could not be stored, and then no row is.
    bool write(const std::function<bool()>& next)
    {
        const QString sql = insertText();
        // The row that failed, written out as one statement.
        return gData->vtx_ExecEach(sql, values_, next, [&] { return failedRow(sql); });
    }

private:
    void put(db::Value v) { values_.emplace_back(kRowColumns[values_.size()], std::move(v)); }

    QString failedRow(QString sql) const
    {
        // From the last token back, so that no value is searched for tokens.
        qsizetype end = -1;
        for (int i = kRowValues - 1; i >= 0; --i) {
            const db::Value& v = values_[static_cast<std::size_t>(i)].second;
            const QString literal = v.type() == db::ValueType::Text ? Q(QString::fromStdString(v.text()))
                                    : v.type() == db::ValueType::Null ? QStringLiteral("NULL")
                                                                       : Q(QString::fromStdString(v.toString()));
            const QString token = QLatin1Char(':') + QLatin1String(kRowColumns[i]);
            end = sql.lastIndexOf(token, end);
            if (end < 0)
                break;
            sql.replace(end, token.size(), literal);
            --end;
        }
        return sql;
    }

    db::Params values_;
};

// The logo on every row: the column ImageSmall is added to the filled table
// with the logo as its value for every row (NOT NULL with a default), so
// the rows share one copy of the picture instead of each storing its own.
// Without a logo the column is added empty.
void rep_DEB105R_AddLogo()
{
    // The branch's own image code when it has one.
    const QString branchImage = sfvtx_GetParamValue(QStringLiteral("BRANCH"), 148).trimmed();
    Session.SlipTitles.TitleImageCode = branchImage.isEmpty() ? QStringLiteral("IMAGESMALL") : branchImage;
    const bool logo = sld_LoadSmallImage(Session.SlipTitles.TitleImageCode) && !Session.ImageStream.isEmpty();
    sg_AddSQL(QStringLiteral("ALTER TABLE #DEB105R ADD [ImageSmall] image ") +
                  (logo ? QStringLiteral("NOT NULL DEFAULT 0x") + QString::fromLatin1(Session.ImageStream.toHex())
                        : QStringLiteral("NULL")),
              QStringLiteral("NEW"));
    gData->vtx_ExecSQL(1);
}

bool rep_DEB105R_ExtractData()
{
    const TSession& s = Session;
    if (s.Period.AP == rep_DEB105R_ToAP)
        rep_DEB105R_ToDate = sg_GetServerDateStr(0);

    const QDate toDate = QDate::fromString(rep_DEB105R_ToDate, QStringLiteral("yyyy/MM/dd"));
    const QLocale locale;
    for (int n = 0; n < 7; ++n)
        V.MonthNames[n] = toDate.isValid() ? locale.monthName(toDate.addMonths(-n).month(), QLocale::LongFormat) : QString();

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
        reportFailure(q, QStringLiteral("100073"), QStringLiteral("SQL Error on Table: DEBTxan :-"), QStringLiteral("DEB105R"),
                      QStringLiteral("ExtractData"));
        return false;
    }
    const int cTranDate = q.FieldIndex(QStringLiteral("TranDate")), cTxTp = q.FieldIndex(QStringLiteral("TxTp")),
              cDocNo = q.FieldIndex(QStringLiteral("DocNo")), cDetails = q.FieldIndex(QStringLiteral("Details")),
              cReference = q.FieldIndex(QStringLiteral("Reference")), cDrCr = q.FieldIndex(QStringLiteral("DrCr")),
              cAmount = q.FieldIndex(QStringLiteral("Amount"));
    TRowWriter writer;
    double balance = sg_RoundTo(2, V.OpeningBalance);
    bool opening = true;
    // The opening row, then one row per transaction.
    const bool written = writer.write([&] {
        if (opening) {
            opening = false;
            q.First();
            writer.set(rep_DEB105R_FromDate.toStdString(), "OPENBAL", std::string(),
                       (QStringLiteral("Opening Balance : ") + QString::number(rep_DEB105R_FromAP)).toStdString(), std::string(),
                       0, 0, V.OpeningBalance);
            return true;
        }
        if (q.Eof())
            return false;
        const std::string drCr = q.Field(cDrCr).toString();
        const double amount = q.Field(cAmount).toDouble();
        double debit = 0, credit = 0;
        // The running balance is kept in whole cents, so no residue adds up.
        if (drCr == "D") {
            debit = amount;
            balance = sg_RoundTo(2, balance + sg_RoundTo(2, amount));
        } else if (drCr == "C") {
            credit = amount;
            balance = sg_RoundTo(2, balance - sg_RoundTo(2, amount));
        }
        writer.set(q.Field(cTranDate).toString(), q.Field(cTxTp).toString(), q.Field(cDocNo).toString(),
                   q.Field(cDetails).toString(), q.Field(cReference).toString(), debit, credit, balance);
        q.Next();
        return true;
    });
    q.Close();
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
    rep_DEB105R_AddLogo();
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
