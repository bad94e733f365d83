#include "SysPrtSlipDebRefund.h"

#include "SysPrtDisb.h"
#include "SysSlipCalls.h"
#include "SysSlipEngine.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"

QString sdrf_DocNo;
QString sdrf_TxTp;

namespace {

const QString kUnit = QStringLiteral("SysPrtSlipDebRefund");

} // namespace

TSlipWriter sdrf_Layout(const TSlipRecord& r, const QString& docNo, const TSlipCurrencySplit& split, const TSlipContext& c,
                        TSlipLookups& look)
{
    TSlipWriter w;
    const QString cashier = look.CashierName(c.Branch, r.S("TillNo"), r.S("PayDate"));
    const QString account = r.S("SAPGLAcNo");
    const QString name = look.DebtorName(account);
    const QStringList middle = {QStringLiteral("Ref No.: ") + slp_Trim(r.S("Reference")), QStringLiteral("Details: ") + slp_Trim(r.S("Details")),
                                QStringLiteral("Account: ") + slp_Trim(account), slp_Left(name, 40)};
    for (int copy = 1; copy <= 2; ++copy) {
        w.Blank();
        w.Send("1b40");
        w.Send("1b2131");
        w.Send("1d4201");
        w.Line(sg_CentreText(QStringLiteral("DEBTOR CASH REFUND"), 28));
        if (copy == 2)
            w.Line(sg_CentreText(QStringLiteral("INTERNAL COPY"), 28));
        slp_PayoutBody(w, r, docNo, cashier, c, middle, QStringLiteral("REFUND AMOUNT"));
        slp_CurrencyBlock(w, QStringLiteral("REFUNDED VALUES :"), split, c);
        w.Blank();
        w.Blank();
        w.Line("Receipient Signature:_________________");
        for (int i = 0; i < 6; ++i)
            w.Blank();
        slp_Cut(w);
    }
    return w;
}

void sdrf_PrintRefund()
{
    sslip_RecordCall(QStringLiteral("sdrf_PrintRefund"), {sdrf_DocNo, sdrf_TxTp});
    TSlipRecord row;
    if (slp_ReadPayout(kUnit, QStringLiteral("sdrf_GetData"), QStringLiteral("POSPayouts"), sdrf_DocNo, sdrf_TxTp, true, row)) {
        const TSlipContext c = slp_SessionContext();
        TSlipCurrencySplit split;
        if (c.COParam30 != QLatin1String("Y") ||
            slp_ReadCurrencySplit(kUnit, QStringLiteral("sdrf_Read_POSTillCCYTxans"), sdrf_DocNo, QStringLiteral("DEBRFN"), c, split))
            slp_Print(sdrf_Layout(row, sdrf_DocNo, split, c, slp_Lookups()));
    }
    gData->vQuery3.Close();
}
