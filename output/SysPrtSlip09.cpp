/*
 * Builds an invoice slip whose item lines show amounts without VAT and whose date, quantities and
 * grand total stand out in bold reverse. sps9_Layout runs header, lines and totals on one writer.
 * PrintHeader must come first, because it loads h, whose branch PrintLines uses to find the sales
 * reps; PrintLines must precede PrintTotals, which prints its sums.
 */
#include "SysPrtSlip09.h"

#include "session/SysFuncGlobal.h"

namespace {

struct Slip9 {
    const TSlipDocument& doc;
    const TSlipContext& c;
    TSlipLookups& look;
    TSlipWriter w;
    TSlipHeader h;
    double SumQty = 0, SumWeight = 0;

    // Returns bytes instead of a QString, because the mode codes have to be joined to the text as
    // they are. The closing code ends the highlighting, so the rest of the item line stays plain.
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
        // An empty title prints nothing, not even a blank line. The reset after it runs in both
        // cases, so the body starts from the same printer state.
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
        // The opposite of the test in PrintLines: the rep appears either here, once, or under each
        // item. Change both tests together, or reps are printed twice or not at all.
        if (c.P("TIL", 15) != QLatin1String("Y"))
            slp_RepLine(w, h.Salesrep, h.SalesrepName);
        slp_DocumentLines(w, h, QStringLiteral(" No. :  "), false);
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
            // Unit price and line total both exclude VAT; the rate between them is information
            // only, and the VAT amount appears with the totals.
            w.Line(Q(q) + T(QStringLiteral(" x ") + slp_Trim(slp_Fmt(l.F("PriceExcl"), 12, 2)) + QStringLiteral("        ") +
                            slp_Trim(slp_G(l.F("VATRate"))) + QStringLiteral("%  ") + slp_Fmt(l.F("LineTotalExcl"), 10, 2)));
            slp_BoxQtyLine(w, c, l.I("NoOfBox"));
            slp_DiscountLines(w, l.S("DiscountType"), l.F("DiscountValue"), l.F("LineDiscount"), q);
            if (!slp_Trim(l.S("Barcode")).isEmpty())
                w.Line(QStringLiteral("BARCODE: ") + slp_Trim(l.S("Barcode")));
            if (c.P("TIL", 15) == QLatin1String("Y"))
                slp_RepLine(w, rep, repName);
            w.Line(kSlipDash);
        }
    }

    void PrintTotals()
    {
        const TSlipTotals t = slp_Totals(doc.Header, false);
        // A 6, then the first 10 characters of the document number filled with zeros on the right
        // to 11, so 12 characters in all: 1234 gives 612340000000.
        const QString digits = QStringLiteral("6") + sg_PadRight(slp_Left(slp_Trim(h.DocNo), 10), QLatin1Char('0'), 11);
        slp_SubTotalLines(w, t, TSlipDiscountRow::Always);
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
        slp_TotalItemsLine(w, c, SumQty);
        // A sum of zero or below leaves out the weight line.
        if (SumWeight > 0)
            w.Line(QStringLiteral("Total Weight : ") + slp_Fmt(SumWeight, 8, 3));
        w.Line(kSlipDash);
        slp_PrintedLines(w, c);
        slp_MessageLines(w, c);
        slp_BarcodeBlock(w, digits, c);
        slp_FeedAndCut(w, 7);
        // The drawer command goes out after the cut, and only for types that slp_IsCashType
        // accepts.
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
    // Can be passed directly, without a lambda, because the layout has no default argument to fill
    // in.
    slp_PrintEntry(QStringLiteral("sps9_PrintSlip"), sps9_Layout);
}
