#include "SysPrt_CCYVoucher.h"

#include "SysSlipCalls.h"
#include "SysSlipEngine.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"

void spvccy_PrintVoucher(const QString& xVoucherType, const QString& xVoucherNo, const QString& xFlag, const QString& xBranch)
{
    sslip_RecordCall(QStringLiteral("spvccy_PrintVoucher"), {xVoucherType, xVoucherNo, xFlag});
    const TSlipContext c = slp_SessionContext();

    // The voucher of this company and branch only: numbers repeat across them.
    const QString branch = xBranch.isEmpty() ? Session.Branch.Branch : xBranch;
    TQuery& q = gData->vQuery4;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM POSVouchers WITH (NOLOCK) ") + QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO) +
             QStringLiteral(" AND VoucherBranch = ") + QuotedStr(branch) + QStringLiteral(" AND VoucherNo = ") + QuotedStr(xVoucherNo)};
    if (!q.Open()) {
        const QString error = q.ErrorText();
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("100136"), QStringLiteral("SQL Error on Table: POSVOUCHERS\r") + error,
                            QStringLiteral("SysPrt_CCYVoucher"), QStringLiteral("spvccy_GetVoucherDetails"));
        return;
    }
    if (q.IsEmpty()) {
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("900002"),
                            QStringLiteral("Voucher NOT FOUND : ") + xVoucherNo + QStringLiteral(" : Branch ") + branch,
                            QStringLiteral("SysPrt_CCYVoucher"), QStringLiteral("spvccy_GetVoucherDetails"));
        return;
    }
    const TSlipRecord v(q, 0);
    q.Close();
    const QString cashier = slp_Lookups().CashierName(Session.Branch.Branch, v.S("TillNo"), QString());

    TSlipWriter w;
    w.Blank();
    w.Send("1b40");
    w.Send("1b2131");
    w.Send("1d4201");
    w.Line(sg_CentreText(QStringLiteral("CHANGE VOUCHER "), 26));
    w.Send("1d4200");
    w.Send("1b40");
    w.Send("1b4501");
    slp_BranchBlock(w, c);
    w.Send("1b2131");
    w.Line(QStringLiteral("Voucher No...: ") + xVoucherNo);
    w.Send("1b40");
    w.Line(QStringLiteral("Till No......: ") + slp_Left(v.S("TillNo") + QStringLiteral("/") + cashier, 23));
    w.Line(QStringLiteral("Date Created.: ") + v.S("DateCreated") + QStringLiteral("  -  ") + c.PrintedTime);
    if (!slp_Trim(v.S("Account")).isEmpty())
        w.Line(QStringLiteral("Account No...: ") + v.S("Account"));
    w.Line(QStringLiteral("Name...: ") + slp_Left(v.S("Name"), 38));
    w.Line(kSlipDash);
    w.Send("1b2131");
    // The currency code is text on the slip, never part of a format.
    w.Line(slp_Trim(v.S("Name")) + QStringLiteral(" [") + v.S("CCYCode") + QStringLiteral("] ") + slp_Fmt(v.F("CCYAmount"), 10, 2, true));
    w.Send("1b40");
    w.Line(kSlipDash);
    w.Line(c.CurrencyCode + QStringLiteral(" : ") + slp_Fmt(v.F("Amount"), 10, 2, true) + QStringLiteral("     Rate: ") +
           slp_Fmt(v.F("CCYRate"), 10, 4, true));
    w.Blank();
    w.Blank();
    w.Send("1d4800");
    w.Send("1d6601");
    w.Send("1d6850");
    w.Send("1d7703");
    w.Send("1b6101");
    w.Send(QByteArray::fromHex("1d6b04") + T(xVoucherNo) + QByteArray(1, '\0'));
    w.Send("1b6100");
    for (int i = 0; i < 7; ++i)
        w.Blank();
    slp_Cut(w);
    w.Blank();
    w.Send("1b7031");
    slp_Drawer(w);
    w.Blank();
    slp_Print(w);
}
