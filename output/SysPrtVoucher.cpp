#include "SysPrtVoucher.h"

#include "SysSlipCalls.h"
#include "SysSlipEngine.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"

#include <QDate>

namespace {

const QString kUnit = QStringLiteral("SysPrtVoucher");

// The voucher as the slip prints it.
struct Voucher {
    QString No, Type, Duplicate;
    QString Account, Name, DateCreated, TillNo, ExpDate, DocNo, DocTxTp, Description, VoucherKey, ExternalNo, ReferenceNo;
    double Amount = 0;
    QString SalesRep, CashierName, SalesRepName, PrintTime;
    int ValidDays = 0;
};

QString titleOf(const QString& type)
{
    static const QHash<QString, QString> titles = {
        {"C", "CHANGE VOUCHER "},     {"E", "EMPTIES VOUCHER "}, {"G", "GIFT VOUCHER ISSUED"},
        {"P", "PENSION VOUCHER ISSUED"}, {"A", "ATM VOUCHER ISSUED"}, {"R", "RETURNS VOUCHER "},
        {"S", "STOKVEL VOUCHER"},     {"H", "STOKVEL DISCOUNT"}, {"T", "CORPORATE VOUCHER "},
    };
    return titles.value(type);
}

void reportRead(TQuery& q, const QString& errorNo, const QString& text, const QString& routine)
{
    const QString error = q.ErrorText();
    q.Close();
    sg_ShowErrorMessage(errorNo, text + QStringLiteral("\r") + error, kUnit, routine);
}

bool spv_GetVoucherDetails(Voucher& v, const QString& branch)
{
    TQuery& q = gData->vQuery4;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM POSVouchers WITH (NOLOCK) ") + QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO) +
             QStringLiteral(" AND VoucherBranch = ") + QuotedStr(branch) + QStringLiteral(" AND VoucherNo = ") + QuotedStr(v.No)};
    if (!q.Open()) {
        reportRead(q, QStringLiteral("100136"), QStringLiteral("SQL Error on Table: POSVouchers"), QStringLiteral("spv_GetVoucherDetails"));
        return false;
    }
    if (q.IsEmpty()) {
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("900002"),
                            QStringLiteral("Voucher NOT FOUND : ") + v.No + QStringLiteral(" : Branch ") + branch, kUnit,
                            QStringLiteral("spv_GetVoucherDetails"));
        return false;
    }
    v.Type = q.AsString(QStringLiteral("VoucherType"));
    v.Account = q.AsString(QStringLiteral("Account"));
    v.Name = q.AsString(QStringLiteral("Name"));
    v.DateCreated = q.AsString(QStringLiteral("DateCreated"));
    v.TillNo = q.AsString(QStringLiteral("TillNo"));
    v.ExpDate = q.AsString(QStringLiteral("VoucherExpDate"));
    v.Amount = q.AsFloat(QStringLiteral("Amount"));
    v.DocNo = q.AsString(QStringLiteral("DocNo"));
    v.DocTxTp = q.AsString(QStringLiteral("DocTxTp"));
    v.Description = q.AsString(QStringLiteral("Description"));
    v.VoucherKey = q.AsString(QStringLiteral("VoucherKey"));
    v.ExternalNo = q.AsString(QStringLiteral("ExternalNo"));
    v.ReferenceNo = q.AsString(QStringLiteral("ReferenceNo"));
    q.Close();

    v.SalesRep.clear();
    q.SQL = {QStringLiteral("SELECT * FROM DOCHEADER WITH (NOLOCK) ") + QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO) +
             QStringLiteral(" AND BRANCH = ") + QuotedStr(Session.Branch.SHDEB) + QStringLiteral(" AND TXTP = ") + QuotedStr(v.DocTxTp) +
             QStringLiteral(" AND DOCNO = ") + QuotedStr(v.DocNo)};
    if (!q.Open()) {
        reportRead(q, QStringLiteral("100136"), QStringLiteral("SQL Error on Table: DOCHEADER"), QStringLiteral("spv_GetVoucherDetails"));
        return true;
    }
    if (!q.IsEmpty())
        v.SalesRep = q.AsString(QStringLiteral("SALESREP"));
    q.Close();
    return true;
}

// The returned items of the issuing document, on the internal copy.
void spv_GetDocDetails(TSlipWriter& w, const Voucher& v)
{
    TQuery& q = gData->vQuery5;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM DocDetails WITH (NOLOCK) ") + QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO) +
             QStringLiteral(" AND Branch = ") + QuotedStr(Session.Branch.SHDEB) + QStringLiteral(" AND TxTp = ") + QuotedStr(v.DocTxTp) +
             QStringLiteral(" AND DocNo = ") + QuotedStr(v.DocNo)};
    if (!q.Open()) {
        reportRead(q, QStringLiteral("100137"), QStringLiteral("SQL Error on Table: DocDetails"), QStringLiteral("spv_GetDocDetails"));
        return;
    }
    if (q.IsEmpty()) {
        q.Close();
        return;
    }
    w.Send("1b4501");
    w.Line(kSlipDash);
    for (q.First(); !q.Eof(); q.Next()) {
        const QString link = q.AsString(QStringLiteral("LinkCode"));
        const QString code = slp_Trim(link).isEmpty() ? q.AsString(QStringLiteral("StockCode")) : link;
        w.Line(slp_Left(q.AsString(QStringLiteral("Description1")), 39));
        w.Line(QStringLiteral("Item Code : ") + code);
        w.Line(sg_PadRight(slp_Trim(slp_Num(q.AsFloat(QStringLiteral("Quantity")), 15)) + QStringLiteral("   x  ") +
                               slp_Trim(slp_Fmt(q.AsFloat(QStringLiteral("Price")), 10, 2)),
                           QLatin1Char(' '), 27) +
               sg_PadLeft(slp_Trim(slp_Fmt(q.AsFloat(QStringLiteral("LineTotalIncl")), 10, 2)), QLatin1Char(' '), 12));
        w.Line(kSlipDash);
    }
    q.Close();
    w.Line(sg_CentreText(QStringLiteral("** END OF ITEMS LIST **"), 39));
}

void spv_PrintVoucherSlip(TSlipWriter& w, const Voucher& v, const TSlipContext& c, const QString& copy)
{
    w.Blank();
    w.Send("1b40");
    w.Send("1b2131");
    w.Send("1d4201");
    const QString title = titleOf(v.Type);
    if (!title.isEmpty())
        w.Line(sg_CentreText(title, 26));
    if (v.Type == QLatin1String("R"))
        w.Line(sg_CentreText(copy == QLatin1String("1") ? QStringLiteral("CUSTOMER COPY") : QStringLiteral("INTERNAL COPY"), 26));
    w.Send("1d4200");
    w.Send("1b40");
    w.Send("1b4501");
    if (v.Duplicate == QLatin1String("Y"))
        w.Line(sg_CentreText(QStringLiteral("* DUPLICATE COPY *"), 38));
    slp_BranchBlock(w, c);

    w.Send("1b2131");
    w.Line(QStringLiteral("Voucher No...: ") + v.No);
    w.Send("1b40");
    w.Line(QStringLiteral("Till No......: ") + slp_Left(v.TillNo + QStringLiteral("/") + v.CashierName, 23));
    if (!slp_Trim(v.SalesRep).isEmpty())
        w.Line(QStringLiteral("Salesrep.....: ") + slp_Left(v.SalesRep + QStringLiteral("/") + v.SalesRepName, 23));
    w.Line(QStringLiteral("Date Created.: ") + v.DateCreated + QStringLiteral("  -  ") + v.PrintTime);
    if (!slp_Trim(v.Account).isEmpty())
        w.Line(QStringLiteral("Account No...: ") + v.Account);
    w.Line(QStringLiteral("Name...: ") + slp_Left(v.Name, 38));
    if (!slp_Trim(v.ReferenceNo).isEmpty()) {
        w.Send("1b4501");
        w.Line(QStringLiteral("Voucher Reference: ") + v.ReferenceNo);
        w.Send("1b40");
    }
    if (v.Type == QLatin1String("P"))
        w.Line("Pension Card...  :********** ");
    else if (v.Type == QLatin1String("G"))
        w.Line("Issuer Name...  :********** ");
    else if (v.Type == QLatin1String("A"))
        w.Line(QStringLiteral("Auth No...  : ") + v.ExternalNo);
    w.Line(kSlipDash);
    w.Send("1b2131");
    w.Line(QStringLiteral("Amount : ") + c.CCYSymbol + QStringLiteral(" ") + slp_Fmt(v.Amount, 10, 2, true));
    w.Send("1b40");
    w.Line(kSlipDash);
    if (v.Type != QLatin1String("P")) {
        if (!slp_Trim(v.Description).isEmpty())
            w.Line(QStringLiteral("Reason : ") + slp_Left(v.Description, 28));
        w.Blank();
        w.Blank();
        w.Line("Authorised by.: _______________________");
        w.Blank();
        w.Blank();
        w.Line("Signature.....: _______________________");
        w.Blank();
        w.Line(QStringLiteral("VOUCHER VALID FOR ") + QString::number(v.ValidDays) + QStringLiteral(" DAYS ONLY"));
        w.Blank();
    }
    if (copy == QLatin1String("2") && (v.Type == QLatin1String("R") || v.Type == QLatin1String("E")))
        spv_GetDocDetails(w, v);
    w.Blank();
    w.Send("1d4800");
    w.Send("1d6601");
    w.Send("1d6850");
    w.Send("1d7703");
    w.Send("1b6101");
    const QString data = c.P("CO", 22) == QLatin1String("Y") ? slp_Trim(v.VoucherKey) : v.No;
    w.Send(QByteArray::fromHex("1d6b04") + T(data) + QByteArray(1, '\0'));
    w.Send("1b6100");
    for (int i = 0; i < 7; ++i)
        w.Blank();
    slp_Cut(w);
    w.Blank();
    w.Send("1b7031");
}

} // namespace

void spv_PrintVoucher(const QString& xVoucherType, const QString& xVoucherNo, const QString& xDuplicate, const QString& xBranch)
{
    sslip_RecordCall(QStringLiteral("spv_PrintVoucher"), {xVoucherType, xVoucherNo, xDuplicate});
    const TSlipContext c = slp_SessionContext();
    Voucher v;
    v.No = xVoucherNo;
    v.Type = xVoucherType;
    v.Duplicate = xDuplicate;
    v.PrintTime = c.PrintedTime;
    if (!spv_GetVoucherDetails(v, xBranch.isEmpty() ? Session.Branch.Branch : xBranch))
        return;
    v.ValidDays = slp_DaysBetween(v.DateCreated, v.ExpDate);
    TSlipLookups& look = slp_Lookups();
    v.CashierName = look.CashierName(Session.Branch.Branch, v.TillNo, QString());
    v.SalesRepName = look.SalesrepName(Session.Branch.Branch, v.SalesRep);
    TSlipWriter w;
    spv_PrintVoucherSlip(w, v, c, QStringLiteral("1"));
    if (v.Type == QLatin1String("R"))
        spv_PrintVoucherSlip(w, v, c, QStringLiteral("2"));
    slp_Print(w);
}
