/*
 * Answers one-value look-ups on transaction types, branches, sales reps, tills, warehouses,
 * messages, currencies and periods, loads pictures into Session.ImageStream and draws document
 * numbers. Most routines follow one path: build the text with sl_LookupSQL, open it with
 * sl_OpenLookup, copy what is needed from the first row, close the query. Nearly all of them share
 * gData->vLoadQuery1, so none may be called while another's rows are still being read. Extra
 * values go to Session.Scratch, but not every routine clears or fills it.
 */
#include "session/SysLoadData.h"

#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysLoadCommon.h"

namespace {

const QString kUnit = QStringLiteral("SysLoadData");

QString col(const TQuery& q, const char* name)
{
    return q.AsString(QLatin1String(name));
}

// One column of the first row of SYSSalesReps for the rep; empty when none.
QString salesrepColumn(const QString& column, const QString& xBranch, const QString& xRepCode, const QString& routine)
{
    // The column name goes into the select as an identifier and then serves as the field name, so
    // it must be a fixed name from the code, as the three callers below pass. Scratch is not
    // touched.
    TQuery& q = gData->vLoadQuery1;
    const QStringList sql = sl_LookupSQL(QStringLiteral("SELECT [") + column + QStringLiteral("] FROM SYSSalesReps WITH (NOLOCK) "),
                                         {{QStringLiteral("CO"), Session.Company.CO},
                                          {QStringLiteral("Branch"), xBranch},
                                          {QStringLiteral("RepCode"), xRepCode}});
    if (!sl_OpenLookup(q, sql, QStringLiteral("800020"), QStringLiteral("SYSSALESREP"), kUnit, routine))
        return {};
    const QString result = q.IsEmpty() ? QString() : q.AsString(column);
    q.Close();
    return result;
}

// Reads the picture column of the first row into the image stream.
bool loadImage(const QStringList& sql, const QString& column, const QString& table, const QString& routine)
{
    // Pictures have their own query, so loading one does not disturb a read on vLoadQuery1. The
    // stream is replaced only when a row is found; after false it still holds whatever was there
    // before, so callers must check the answer.
    TQuery& q = gData->qryImages;
    if (!sl_OpenLookup(q, sql, QStringLiteral("999999"), table, kUnit, routine))
        return false;
    bool found = false;
    if (!q.IsEmpty()) {
        const db::Value& v = q.Field(column);
        // Binary data is copied by its size, so zero bytes inside a picture survive. A value of
        // another type is taken in its text form.
        if (v.type() == db::ValueType::Blob) {
            const db::Blob& b = v.blob();
            // QByteArray makes its own copy here, so the stream stays valid after the query is
            // closed.
            Session.ImageStream = QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
        } else {
            const std::string text = v.toString();
            Session.ImageStream = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
        }
        // Tells that a row exists, not that its picture holds any bytes.
        found = true;
    }
    q.Close();
    return found;
}

// The period slots of the current row.
int takePeriod(const TQuery& q)
{
    // Needs an open query standing on a row. I1 gets the period number, S1 and S2 its dates, S3
    // both dates joined by " - "; other slots keep their values.
    TScratchVars& s = Session.Scratch;
    const int ap = q.AsInteger(QStringLiteral("AP"));
    s.I[1] = ap;
    s.S[1] = col(q, "FromDate");
    s.S[2] = col(q, "ToDate");
    s.S[3] = s.S[1] + QStringLiteral(" - ") + s.S[2];
    return ap;
}

} // namespace

// Answers the type's description and leaves its settings in S1 to S5. An empty answer can mean no
// row, an empty description or a failed read; scratch is cleared first, so no earlier type's
// settings remain.
QString sld_GetTxDesc(const QString& xTxTp)
{
    sg_ClearScratch(QString());
    TQuery& q = cData->vcLoadQuery1;
    const QStringList sql = sl_LookupSQL(QStringLiteral("SELECT * FROM vcSysTxTp WITH (NOLOCK) "),
                                         {{QStringLiteral("Suite"), Session.Env.Suite}, {QStringLiteral("TxTp"), xTxTp}});
    if (!sl_OpenLookup(q, sql, QStringLiteral("800016"), QStringLiteral("vcSysTxTp"), kUnit, QStringLiteral("sld_GetTxDesc")))
        return {};
    QString result;
    if (!q.IsEmpty()) {
        TScratchVars& s = Session.Scratch;
        result = col(q, "TxTpDesc");
        s.S[1] = col(q, "DrCr");
        s.S[2] = col(q, "ApplyTax");
        s.S[3] = col(q, "AllowDiscount");
        s.S[4] = col(q, "AllowGL");
        s.S[5] = col(q, "TxTpType");
    }
    q.Close();
    return result;
}

// Answers the branch's name and puts its labels, category, address and contact details in S1 to
// S12. The company is an argument, so a branch outside the session's company can be looked up.
QString sld_GetBranchName(const QString& xCO, const QString& xBranch)
{
    sg_ClearScratch(QString());
    TQuery& q = gData->vLoadQuery1;
    const QStringList sql = sl_LookupSQL(QStringLiteral("SELECT * FROM SYSBranch WITH (NOLOCK) "),
                                         {{QStringLiteral("CO"), xCO}, {QStringLiteral("Branch"), xBranch}});
    if (!sl_OpenLookup(q, sql, QStringLiteral("800017"), QStringLiteral("SYSBranch"), kUnit, QStringLiteral("sld_GetBranchName")))
        return {};
    QString result;
    if (!q.IsEmpty()) {
        TScratchVars& s = Session.Scratch;
        result = col(q, "BRName");
        // The labels use the code as the caller passed it: branch "02" named "North" gives "02 -
        // North".
        s.S[1] = xBranch + QStringLiteral(" - ") + result;
        s.S[2] = xBranch + QStringLiteral(" - ") + col(q, "ShortName");
        s.S[3] = col(q, "ShortName");
        s.S[4] = col(q, "BranchCategory");
        s.S[5] = col(q, "Online");
        s.S[6] = col(q, "BRBusAddress1");
        s.S[7] = col(q, "BRBusAddress2");
        s.S[8] = col(q, "BRBusAddress3");
        s.S[9] = col(q, "BRBusAddress4");
        s.S[10] = col(q, "BRTel");
        s.S[11] = col(q, "BRFax");
        s.S[12] = col(q, "BREmail");
    }
    q.Close();
    return result;
}

// This and the two routines after it differ only in the column they ask for. They search the
// session's company, in the branch given.
QString sld_GetSalesrep(const QString& xBranch, const QString& xRepCode)
{
    return salesrepColumn(QStringLiteral("RepName"), xBranch, xRepCode, QStringLiteral("sld_GetSalesrep"));
}

QString sld_GetSalesrepEmail(const QString& xBranch, const QString& xRepCode)
{
    return salesrepColumn(QStringLiteral("EMail"), xBranch, xRepCode, QStringLiteral("sld_GetSalesrepEmail"));
}

QString sld_GetSalesrepTelephone(const QString& xBranch, const QString& xRepCode)
{
    return salesrepColumn(QStringLiteral("Telephone"), xBranch, xRepCode, QStringLiteral("sld_GetSalesrepTelephone"));
}

// Answers the name on the till and leaves it in S1 as well, with AdminTill in S2.
QString sld_GetCashierName(const QString& xBranch, const QString& xTillNo, const QString& xCashupDate)
{
    sg_ClearScratch(QString());
    // The date is compared as text with the server's date, so it must be written in the same
    // format as sg_GetServerDateStr(0). Any other non-empty text, a later date included, goes to
    // the history table.
    const QString date = xCashupDate.trimmed();
    // A past cash-up is in the history; today's (or none) is still on the till.
    const bool history = !date.isEmpty() && date != sg_GetServerDateStr(0);
    const QString table = history ? QStringLiteral("POSTillHistory") : QStringLiteral("POSTillMaster");
    QStringList sql = sl_LookupSQL(QStringLiteral("SELECT [Name], [AdminTill] FROM ") + table + QStringLiteral(" WITH (NOLOCK) "),
                                   {{QStringLiteral("CO"), Session.Company.CO},
                                    {QStringLiteral("Branch"), xBranch},
                                    {QStringLiteral("TillNo"), xTillNo}});
    // Without this line the history read could take the row of another day's cash-up for the same
    // till.
    if (history)
        sql << QStringLiteral(" AND [CashupDate] = ") + QuotedStr(date);
    TQuery& q = gData->vLoadQuery1;
    if (!sl_OpenLookup(q, sql, QStringLiteral("800020"), table, kUnit, QStringLiteral("sld_GetCashierName")))
        return {};
    QString result;
    if (!q.IsEmpty()) {
        result = col(q, "Name");
        Session.Scratch.S[1] = result;
        Session.Scratch.S[2] = col(q, "AdminTill");
    }
    q.Close();
    return result;
}

QString sld_GetWHName(const QString& xWH, const QString& xBranch, const QString& xCO)
{
    // Blanks count as not given, but a value that is given is used untrimmed. The default branch
    // is the session's SHSTK, not its Branch, so the two defaults come from different session
    // records.
    const QString co = xCO.trimmed().isEmpty() ? Session.Company.CO : xCO;
    const QString branch = xBranch.trimmed().isEmpty() ? Session.Branch.SHSTK : xBranch;
    TQuery& q = gData->vLoadQuery1;
    const QStringList sql = sl_LookupSQL(QStringLiteral("SELECT [WHName] FROM SYSWH WITH (NOLOCK) "),
                                         {{QStringLiteral("CO"), co}, {QStringLiteral("Branch"), branch}, {QStringLiteral("WH"), xWH}});
    if (!sl_OpenLookup(q, sql, QStringLiteral("800021"), QStringLiteral("SYSWH"), kUnit, QStringLiteral("sld_GetWHName")))
        return {};
    const QString result = q.IsEmpty() ? QString() : col(q, "WHName");
    q.Close();
    return result;
}

// Only fetches the text for the session's company and branch; nothing is printed here. An empty
// answer can also come from a failed read, which has been reported by then.
QString sld_PrintMessage(const QString& xModCode, const QString& xMsgCode)
{
    TQuery& q = gData->vLoadQuery1;
    const QStringList sql = sl_LookupSQL(QStringLiteral("SELECT [MsgText] FROM SYSMessage WITH (NOLOCK) "),
                                         {{QStringLiteral("CO"), Session.Company.CO},
                                          {QStringLiteral("Branch"), Session.Branch.Branch},
                                          {QStringLiteral("ModCode"), xModCode},
                                          {QStringLiteral("MsgCode"), xMsgCode}});
    if (!sl_OpenLookup(q, sql, QStringLiteral("800021"), QStringLiteral("SYSMessage"), kUnit, QStringLiteral("sld_PrintMessage")))
        return {};
    const QString result = q.IsEmpty() ? QString() : col(q, "MsgText");
    q.Close();
    return result;
}

// Answers the currency's name, not a rate. The label goes to S1, the symbol to S2 and the numeric
// code to I1. There is no company filter, so the currencies are common to all companies.
QString sld_GetCCYRate(const QString& xCCYCode)
{
    sg_ClearScratch(QString());
    TQuery& q = gData->vLoadQuery1;
    const QStringList sql = sl_LookupSQL(QStringLiteral("SELECT * FROM SysCurrencyMst WITH (NOLOCK) "),
                                         {{QStringLiteral("CCYCode"), xCCYCode}});
    if (!sl_OpenLookup(q, sql, QStringLiteral("800020"), QStringLiteral("SysCurrencyMst"), kUnit, QStringLiteral("sld_GetCCYRate")))
        return {};
    QString result;
    if (!q.IsEmpty()) {
        TScratchVars& s = Session.Scratch;
        result = col(q, "CCYName");
        // The code is taken from the row, so the label shows it as the database stores it, not as
        // the caller typed it.
        s.S[1] = col(q, "CCYCode") + QStringLiteral(" - ") + result;
        s.S[2] = col(q, "CCYSymbol");
        s.I[1] = q.AsInteger(QStringLiteral("CCYNumCode"));
    }
    q.Close();
    return result;
}

// Fills the same Session.ImageStream as sld_Load_DOCSignatures, so a picture must be used or
// copied before the next one is loaded.
bool sld_LoadSmallImage(const QString& xImageCode)
{
    return loadImage(sl_LookupSQL(QStringLiteral("SELECT [ImageData] FROM SysRepImages WITH (NOLOCK) "),
                                  {{QStringLiteral("CO"), Session.Company.CO}, {QStringLiteral("ImageCode"), xImageCode}}),
                     QStringLiteral("ImageData"), QStringLiteral("SysRepImages"), QStringLiteral("sld_LoadSmallImage"));
}

// The four arguments together identify the document; none of them is filled in from the session.
bool sld_Load_DOCSignatures(const QString& xCO, const QString& xBranch, const QString& xTxTp, const QString& xDocNo)
{
    return loadImage(sl_LookupSQL(QStringLiteral("SELECT [SignImage] FROM DOCSignatures WITH (NOLOCK) "),
                                  {{QStringLiteral("CO"), xCO},
                                   {QStringLiteral("Branch"), xBranch},
                                   {QStringLiteral("TxTp"), xTxTp},
                                   {QStringLiteral("DocNo"), xDocNo}}),
                     QStringLiteral("SignImage"), QStringLiteral("DOCSignatures"), QStringLiteral("sld_Load_DOCSignatures"));
}

namespace {

// The database's errors that mean the number could not be written (the
// procedure counts up before it reads): no room for the data or the log, a
// read-only database, the counter's row locked past the time-out or lost in a
// deadlock, a counter past its type's range.
bool isWriteFailure(int code)
{
    switch (code) {
    // SQL Server's numbers, in the order of the causes above: 1105 data space, 9002 log space,
    // 3906 read-only database, 1222 lock time-out, 1205 deadlock, 8115 overflow.
    case 1105: case 9002: case 3906: case 1222: case 1205: case 8115:
        return true;
    default:
        return false;
    }
}

} // namespace

// Runs the numbering procedure and hands its NUMBER back as plain text, 1042 as "1042" without
// padding. As the procedure counts up, a repeated call uses up another number, so call it once per
// document and keep the result.
void sg_GenerateDocNo(const QString& xCO, const QString& xBranch, const QString& xModule, const QString& xTxTp,
                      QString& xDocNo)
{
    // Set before anything can fail, so the caller gets "0" and not an old number after an error.
    xDocNo = QStringLiteral("0");
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    // The procedure's arguments are passed by position, so their order must stay company, branch,
    // module, type.
    q.SQL = QStringList{QStringLiteral("EXEC VELTRIX_GENERATE_NUMBER ") + QuotedStr(xCO) + QLatin1Char(',') + QuotedStr(xBranch) +
                        QLatin1Char(',') + QuotedStr(xModule) + QLatin1Char(',') + QuotedStr(xTxTp)};
    if (!q.Open()) {
        const QString error = q.ErrorText();
        // Read before Close, together with the text. It only chooses between "Updating" and
        // "Reading" in the message; the result is "0" in both cases.
        const bool notWritten = isWriteFailure(q.ErrorCode());
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("100030"),
                            (notWritten ? QStringLiteral("Error Updating SYSNUMBERS on GetNumber\rCompany: ")
                                        : QStringLiteral("Error Reading SYSNUMBERS on GetNumber\rCompany: ")) +
                                xCO + QStringLiteral(" - Branch: ") +
                                xBranch + QStringLiteral("\rModule: ") + xModule + QStringLiteral(" - TxTp: ") + xTxTp +
                                QLatin1Char('\r') + error,
                            kUnit, QStringLiteral("sg_GenerateDocNo"));
        return;
    }
    // No row counts as 0, which leads to the same LastError message as a returned 0. A failed read
    // has left above and does not set that message.
    const int number = q.IsEmpty() ? 0 : q.AsInteger(QStringLiteral("NUMBER"));
    q.Close();
    xDocNo = QString::number(number);
    // The caller decides what "0" means for its document.
    if (number == 0)
        Session.LastError.Message = QStringLiteral("ERROR Generating Document No. [") + xModule + QStringLiteral("] - ") + xTxTp;
}

// The same routine for callers that want the number as the return value; "0" still means that none
// was drawn.
QString sg_GenerateDocNo(const QString& xCO, const QString& xBranch, const QString& xModule, const QString& xTxTp)
{
    QString docNo;
    sg_GenerateDocNo(xCO, xBranch, xModule, xTxTp, docNo);
    return docNo;
}

// Steps xCount periods back through those that exist, counting from the latest one not after xAP.
// With periods 7, 6, 5 and 4, xAP 7 and xCount 2 answer 5, and xCount 0 answers 7 itself. If 7 is
// missing, counting starts at 6 and xCount 2 answers 4.
int sld_GetPrevAP(int xAP, int xCount)
{
    TQuery& q = gData->vLoadQuery1;
    const QStringList sql{
        QStringLiteral("SELECT TOP(") + QString::number(xCount + 10) + QStringLiteral(") [AP], [FromDate], [ToDate] FROM SysAP WITH (NOLOCK) "),
        QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
        QStringLiteral(" AND [AP] <= ") + QuotedStr(QString::number(xAP)),
        QStringLiteral(" ORDER BY [AP] DESC")};
    if (!sl_OpenLookup(q, sql, QStringLiteral("800011"), QStringLiteral("SYSAP"), kUnit, QStringLiteral("sld_GetPrevAP")))
        return 0;
    // Stays 0 when there are too few periods, and scratch then keeps its earlier contents because
    // takePeriod is not reached.
    int result = 0;
    int position = 0;
    for (q.First(); !q.Eof(); q.Next(), ++position) {
        if (position == xCount) {
            result = takePeriod(q);
            break;
        }
    }
    q.Close();
    return result;
}

// Answers the nearest existing period above xAP: with periods 5, 6 and 8, xAP 6 gives 8. Its
// number and dates go to scratch through takePeriod. With no later period the answer is 0 and
// scratch is left as it was.
int sld_GetNextAP(int xAP)
{
    TQuery& q = gData->vLoadQuery1;
    const QStringList sql{QStringLiteral("SELECT TOP 5 * FROM SYSAP WITH (NOLOCK) "),
                          QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
                          QStringLiteral(" AND [AP] > ") + QuotedStr(QString::number(xAP)),
                          QStringLiteral(" ORDER BY [AP] ASC")};
    if (!sl_OpenLookup(q, sql, QStringLiteral("800012"), QStringLiteral("SYSAP"), kUnit, QStringLiteral("sld_GetNextAP")))
        return 0;
    // The ascending order puts the nearest period first, so only the first of the rows read is
    // used.
    const int result = q.IsEmpty() ? 0 : takePeriod(q);
    q.Close();
    return result;
}
