#include "SysPrtSlip09.h"

#include "SysSlipCalls.h"
#include "session/SysFuncGlobal.h"

namespace {

struct Slip9 {
    const TSlipDocument& doc;
    const TSlipContext& c;
    TSlipLookups& look;
    TSlipWriter w;
    TSlipHeader h;
    double SumQty = 0, SumWeight = 0;

    QByteArray Q(double q) const
    {
        return c.BoldOn + c.BoldReverseOn + T(sg_CentreText(QStringLiteral("*") + slp_Num(q, 7) + QStringLiteral("*"), 8)) +
               c.BoldReverseOff;
    }

    void PrintHeader()
    {
        h = slp_ReadHeader(doc, c, look);
        w.Blank();
        w.Send("1b40");
        w.Send("1b2131");
        if (const QString title = slp_TitleText(h.TxTp, c.RePrint); !title.isEmpty())
            w.Line(c.BoldOn + c.BoldReverseOn + T(title) + c.BoldReverseOff);
        w.Send("1b40");
        w.Send("1b30");
        slp_CompanyBlock(w, c, {39, true, {}, slp_LicenseText(h)});

        w.Line(QStringLiteral("Account : ") + h.Account);
        w.Line(T(QStringLiteral("Date : ")) + c.BoldOn + c.BoldReverseOn +
               T(h.TranDate + QStringLiteral(" ") + h.TranTime + QStringLiteral(" [") + slp_Trim(h.DayName) + QStringLiteral("]")) +
               c.BoldReverseOff);
        w.Line(QStringLiteral("Till : ") + h.TillNo + QStringLiteral("/") + slp_TrimRight(h.CashierName));
        if (c.P("TIL", 15) != QLatin1String("Y"))
            w.Line(QStringLiteral("Rep  : ") + h.Salesrep + QStringLiteral("/") + slp_Trim(h.SalesrepName));
        w.Line(slp_TrimRight(h.TxTpDesc) + QStringLiteral(" No. :  ") + h.DocNo);
        if (!slp_Trim(h.Reference).isEmpty())
            w.Line(QStringLiteral("Our Reference : ") + slp_Trim(h.Reference));
        if (h.BaseType == QLatin1String("DEBQOT"))
            w.Line(QStringLiteral("Ref.Quote     : ") + slp_Trim(h.BaseRef));
        else if (h.BaseType == QLatin1String("DEBSOR"))
            w.Line(QStringLiteral("Ref.Order     : ") + slp_Trim(h.BaseRef));
        w.Line(kSlipEq);
        if (slp_ShowsCustomer(h, c))
            slp_CustomerBlock(w, h, {h.DeliveryAddress[0], h.DeliveryAddress[1], h.DeliveryAddress[2], h.DeliveryAddress[3]}, true,
                              doc.Header.S("CellPhone"));
    }

    void PrintLines()
    {
        SumQty = SumWeight = 0;
        for (const TSlipRecord& l : doc.Lines) {
            const double q = l.F("Quantity");
            SumQty += q;
            SumWeight += l.F("Weight");
            const QString rep = l.S("SalesRep");
            const QString repName = look.SalesrepName(h.Branch, rep);
            w.Line(l.S("Description1"));
            w.Line(QStringLiteral("Item Code : ") + slp_Trim(l.S("StockCode")) + QStringLiteral("       Units: ") + slp_Trim(l.S("PackSize")));
            w.Line(Q(q) + T(QStringLiteral(" x ") + slp_Trim(slp_Fmt(l.F("PriceExcl"), 12, 2)) + QStringLiteral("        ") +
                            slp_Trim(slp_G(l.F("VATRate"))) + QStringLiteral("%  ") + slp_Fmt(l.F("LineTotalExcl"), 10, 2)));
            if (l.I("NoOfBox") > 0)
                w.Line(T(QStringLiteral("Box Qty : ")) + c.BoldOn + c.BoldReverseOn +
                       T(QStringLiteral("*") + QString::number(l.I("NoOfBox")) + QStringLiteral("*")) + c.BoldReverseOff);
            const double discAmount = l.F("LineDiscount"), discValue = l.F("DiscountValue");
            if (discAmount > 0) {
                if (l.S("DiscountType") == QLatin1String("P"))
                    w.Line(QStringLiteral("Discount Perc    ") + slp_Trim(slp_Fmt(discValue, 6, 2)) + QStringLiteral("%  ") +
                           slp_Trim(slp_Fmt(discAmount, 6, 2)));
                else if (l.S("DiscountType") == QLatin1String("V"))
                    w.Line(QStringLiteral("Discount Value    ") + slp_Trim(slp_Fmt(q, 6, 2)) + QStringLiteral(" x ") +
                           slp_Trim(slp_Fmt(discValue, 6, 2)) + QStringLiteral("  ") + slp_Trim(slp_Fmt(discAmount, 6, 2)));
            }
            if (!slp_Trim(l.S("Barcode")).isEmpty())
                w.Line(QStringLiteral("BARCODE: ") + slp_Trim(l.S("Barcode")));
            if (c.P("TIL", 15) == QLatin1String("Y"))
                w.Line(QStringLiteral("Rep  : ") + rep + QStringLiteral("/") + slp_Trim(repName));
            w.Line(kSlipDash);
        }
    }

    void PrintTotals()
    {
        const TSlipTotals t = slp_Totals(doc.Header, false);
        const QString digits = QStringLiteral("6") + sg_PadRight(slp_Left(slp_Trim(h.DocNo), 10), QLatin1Char('0'), 11);
        w.Line(QStringLiteral("        SubTotal..........: ") + slp_Fmt(t.TotalExcl, 10, 2));
        w.Line(QStringLiteral("        Total Discount....: ") + slp_Fmt(t.LineDiscount, 10, 2));
        w.Line(QStringLiteral("        V.A.T.............: ") + slp_Fmt(t.VAT, 10, 2));
        w.Line(T(QStringLiteral("        T O T A L.........: ")) + c.BoldOn + c.BoldReverseOn + T(slp_Fmt(t.TotalIncl, 10, 2)) +
               c.BoldReverseOff);
        if (t.RoundingDown > 0)
            w.Line(QStringLiteral("        Rounded Total.....: ") + sg_PadLeft(slp_Trim(slp_Fmt(t.Rounded, 10, 2)), QLatin1Char(' '), 10));
        slp_RoundingLines(w, t, c);
        if (t.Tendered > 0) {
            w.Blank();
            w.Line("Tendered Values :");
            w.Blank();
        }
        slp_TenderLines(w, t, true);
        if (t.Change > 0)
            w.Line(QStringLiteral("Change Given.......: ") + slp_Fmt(t.Change, 12, 2));
        w.Blank();
        w.Line(T(QStringLiteral("Total Items  : ")) + c.BoldOn + c.BoldReverseOn +
               T(QStringLiteral(" ") + sg_CentreText(QStringLiteral("*") + slp_Num(SumQty, 8) + QStringLiteral("*"), 8) +
                 QStringLiteral(" ")) +
               c.BoldReverseOff);
        if (SumWeight > 0)
            w.Line(QStringLiteral("Total Weight : ") + slp_Fmt(SumWeight, 8, 3));
        w.Line(kSlipDash);
        w.Line(QStringLiteral("Printed : ") + slp_Trim(c.PrintedDate) + QStringLiteral(" : ") + slp_Trim(c.PrintedTime));
        w.Line(kSlipDash);
        if (!slp_Trim(c.MsgText).isEmpty()) {
            w.Line(c.MsgText);
            w.Blank();
        }
        slp_BarcodeBlock(w, digits, c);
        for (int i = 0; i < 7; ++i)
            w.Blank();
        slp_Cut(w);
        w.Blank();
        if (slp_IsCashType(h.TxTp))
            slp_Drawer(w);
        w.Blank();
    }
};

} // namespace

TSlipWriter sps9_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look)
{
    Slip9 s{doc, c, look, {}, {}};
    s.PrintHeader();
    s.PrintLines();
    s.PrintTotals();
    return s.w;
}

void sps9_PrintSlip()
{
    sslip_RecordCall(QStringLiteral("sps9_PrintSlip"));
    const TSlipContext c = slp_SessionContext();
    slp_Print(sps9_Layout(slp_ReadDocument(), c, slp_Lookups()));
}
