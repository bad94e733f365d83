#include "SysPrtDisb.h"

#include "SysSlipCalls.h"
#include "SysSlipEngine.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"

namespace {

const QString kUnit = QStringLiteral("SysPrtDisb");

} // namespace

bool slp_ReadPayout(const QString& unit, const QString& routine, const QString& table, const QString& docNo, const QString& txTp,
                    bool refund, TSlipRecord& row)
{
    TQuery& q = gData->vQuery3;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM POSPayouts WITH (NOLOCK)") + QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO) +
             QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.Branch) + QStringLiteral(" AND [TxTp] = ") + QuotedStr(txTp) +
             QStringLiteral(" AND [DocNo] = ") + QuotedStr(docNo) +
             (refund ? QStringLiteral(" AND [GLAcNo] = ") + QuotedStr(QStringLiteral("DEBPAY")) : QString())};
    if (!q.Open()) {
        const QString error = q.ErrorText();
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("100398"), QStringLiteral("SQL Error on Local Table: ") + table + QStringLiteral("\r") + error, unit,
                            routine);
        return false;
    }
    if (q.IsEmpty()) {
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("100397"), QStringLiteral("No Disbursement Found for : ") + docNo, unit, routine);
        return false;
    }
    row = TSlipRecord(q, 0);
    return true;
}

bool slp_ReadCurrencySplit(const QString& unit, const QString& routine, const QString& docNo, const QString& txTp,
                           const TSlipContext& c, TSlipCurrencySplit& split)
{
    split = {};
    TQuery& q = gData->vQuery4;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM POSTillCCYTxans WITH (NOLOCK) ") + QStringLiteral(" WHERE [CO] = ") +
             QuotedStr(Session.Company.CO) + QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.Branch) +
             QStringLiteral(" AND [TxTp] = ") + QuotedStr(txTp) + QStringLiteral(" AND [DocNo] = ") + QuotedStr(docNo)};
    if (!q.Open()) {
        const QString error = q.ErrorText();
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: POSTillCCYTxans\r") + error, unit, routine);
        return false;
    }
    for (q.First(); !q.Eof(); q.Next()) {
        const QString code = q.AsString(QStringLiteral("CCYCode"));
        const double amount = q.AsFloat(QStringLiteral("CCYAmount"));
        split.Total += amount;
        if (code == c.CurrencyCode) {
            split.Label[0] = code;
            split.Amount[0] = amount;
        }
        for (int i = 0; i < 5 && i < c.ExtraCurrencies.size(); ++i)
            if (c.ExtraCurrencies[i] == code) {
                split.Label[i + 1] = code;
                split.Amount[i + 1] = amount;
            }
    }
    q.Close();
    return true;
}

void slp_CurrencyBlock(TSlipWriter& w, const QString& heading, const TSlipCurrencySplit& split, const TSlipContext& c)
{
    if (c.COParam30 != QLatin1String("Y") || split.Total <= 0)
        return;
    w.Line(heading);
    for (int i = 0; i < 6; ++i)
        if (split.Amount[i] > 0)
            w.Line(split.Label[i] + slp_Fmt(split.Amount[i], 12, 2));
    w.Line(kSlipDash);
}

void slp_PayoutBody(TSlipWriter& w, const TSlipRecord& r, const QString& docNo, const QString& cashier, const TSlipContext& c,
                    const QStringList& middle, const QString& amountTitle)
{
    w.Send("1d4200");
    w.Line(slp_Left(c.BRName, 30));
    w.Send("1b40");
    w.Line(kSlipEq);
    w.Line(QStringLiteral("Date  : ") + r.S("PayDate") + QStringLiteral("  ") + r.S("PayTime"));
    w.Line(QStringLiteral("Till  : ") + r.S("TillNo") + QStringLiteral("/") + slp_TrimRight(cashier));
    w.Line(kSlipEq);
    w.Line(QStringLiteral("Doc.No.: ") + docNo);
    for (const QString& line : middle)
        w.Line(line);
    w.Line(kSlipEq);
    w.Send("1b2131");
    w.Line(amountTitle);
    // The currency code is printed as text, never used as a format.
    w.Line(c.CurrencyCode + QStringLiteral(" ") + slp_Fmt(r.F("Amount"), 10, 2, true));
    w.Send("1b40");
    w.Line(kSlipDash);
}

TSlipWriter sdbp_Layout(const TSlipRecord& r, const QString& docNo, const QString& txTp, const TSlipCurrencySplit& split,
                        const TSlipContext& c, TSlipLookups& look)
{
    TSlipWriter w;
    const QString cashier = look.CashierName(c.Branch, r.S("TillNo"), r.S("PayDate"));
    const QStringList middle = {QStringLiteral("Payee  : ") + slp_Trim(r.S("Payee")), QStringLiteral("Ref No.: ") + slp_Trim(r.S("Reference")),
                                QStringLiteral("Details: ") + slp_Trim(r.S("Details"))};
    const bool disbursement = txTp == QLatin1String("POSDBP");
    auto title = [&](const QStringList& lines) {
        w.Blank();
        w.Send("1b40");
        w.Send("1b2131");
        w.Send("1d4201");
        for (const QString& t : lines)
            w.Line(sg_CentreText(t, 28));
    };
    auto end = [&](const char* signature) {
        w.Blank();
        w.Blank();
        w.Line(signature);
        for (int i = 0; i < 6; ++i)
            w.Blank();
        slp_Cut(w);
    };
    if (disbursement)
        title({QStringLiteral("DISBURSEMENT"), QStringLiteral("CASHIERS COPY")});
    else
        title({QStringLiteral("TILL REPLENISHMENT")});
    slp_PayoutBody(w, r, docNo, cashier, c, middle, QStringLiteral("PAYOUT AMOUNT"));
    slp_CurrencyBlock(w, QStringLiteral("PAYOUT VALUES :"), split, c);
    end("Recipient Signature:_________________");
    if (txTp != QLatin1String("POSDSR")) {
        title({QStringLiteral("DISBURSEMENT"), QStringLiteral("RECEIPIENT COPY")});
        slp_PayoutBody(w, r, docNo, cashier, c, middle, QStringLiteral("PAYOUT AMOUNT"));
        slp_CurrencyBlock(w, QStringLiteral("PAYOUT VALUES :"), split, c);
        end("Supervisor Signature:_________________");
    }
    return w;
}

void sdbp_PrintDisbursement(const QString& xDocNo, const QString& xTxTp)
{
    sslip_RecordCall(QStringLiteral("sdbp_PrintDisbursement"), {xDocNo, xTxTp});
    TSlipRecord row;
    if (!slp_ReadPayout(kUnit, QStringLiteral("sdbp_GetData"), QStringLiteral("POSPAYOUTS"), xDocNo, xTxTp, false, row)) {
        gData->vQuery3.Close();
        return;
    }
    const TSlipContext c = slp_SessionContext();
    TSlipCurrencySplit split;
    if (c.COParam30 == QLatin1String("Y") &&
        !slp_ReadCurrencySplit(kUnit, QStringLiteral("sdbp_Read_POSTillCCYTxans"), xDocNo, xTxTp, c, split)) {
        gData->vQuery3.Close();
        return;
    }
    slp_Print(sdbp_Layout(row, xDocNo, xTxTp, split, c, slp_Lookups()));
    gData->vQuery3.Close();
}
