#include "SysPrtSlip04.h"

#include "session/SysFuncGlobal.h"

namespace {

// A rate as "15" when whole, else with two decimals ("15.50").
QString rateText(double rate)
{
    return slp_Fmt(rate, 0, std::fmod(rate, 1.0) == 0.0 ? 0 : 2);
}

struct Slip4 {
    const TSlipDocument& doc;
    const TSlipContext& c;
    TSlipLookups& look;
    bool s12; // SLIP12
    TSlipWriter w;
    TSlipHeader h;
    TSlipCombos combos;
    double SumQty = 0, SumWeight = 0, SavingsBase = 0;

    QString unit() const { return s12 ? QStringLiteral("SysPrtSlip12") : QStringLiteral("SysPrtSlip04"); }

    void PrintHeader()
    {
        h = slp_ReadHeader(doc, c, look);
        slp_BuildLoyaltyMessage(h, c, look,
                                QStringLiteral("You Earned: ") + QString::number(h.LoyaltyPnts) + QStringLiteral(" points on this Sale"));
        if (s12)
            slp_Logo(w, c, look);
        slp_TillTitle(w, h, c);
        TCompanyBlockOpts block;
        block.NameWidth = 39;
        slp_CompanyBlock(w, c, block);
        w.Line(QStringLiteral("Account : ") + h.Account);
        w.Line(slp_Left(h.Name, 40));
        w.Line(QStringLiteral("Date : ") + h.TranDate + QStringLiteral(" ") + h.TranTime + QStringLiteral(" [") + slp_Trim(h.DayName) +
               QStringLiteral("]"));
        w.Line(QStringLiteral("Till : ") + h.TillNo + QStringLiteral("/") + slp_TrimRight(h.CashierName));
        slp_TillDocumentBlock(w, h, c, QStringLiteral(" No.: "), false);
    }

    void PrintLines()
    {
        if (combos.Found)
            slp_PrintCombos(w, combos);
        SumQty = SumWeight = SavingsBase = 0;
        for (const TSlipRecord& l : doc.Lines) {
            if (l.S("PromotionType") == QLatin1String("G"))
                continue;
            const QString stock = l.S("StockCode"), link = l.S("LinkCode");
            const double q = l.F("Quantity");
            SumQty += q;
            SumWeight += l.F("Weight");
            SavingsBase += sg_RoundTo(2, l.F("BasePrice") * q);
            const bool var = l.S("Promotion") == QLatin1String("Y") && l.S("PromotionType") == QLatin1String("V") &&
                             l.S("PromotionCode").left(3) == QLatin1String("VAR");
            const QByteArray F = var ? c.BoldOn + T(QStringLiteral(" *V")) + c.BoldReverseOff : T(QStringLiteral("  "));
            const bool kit = l.S("StockType") == QLatin1String("K");

            w.Line(slp_Left(l.S("Description1"), 40));
            const QString code = slp_Trim(link).isEmpty() ? stock : link;
            w.Line(QStringLiteral("Item Code : ") + slp_Trim(code) + QStringLiteral("       ") +
                   slp_Trim(l.S("PackSize") + QStringLiteral("-") + l.S("Units")));
            if (!s12 && slp_Trim(look.SerialTrack(stock, link, {unit(), QStringLiteral("sps4_Verify_SerialItem")})) ==
                            QLatin1String("Y")) {
                slp_SerialLines(w, look, h, stock, link, {unit(), QStringLiteral("sps4_Read_Serials")});
            }
            if (l.S("FreeLineInd") == QLatin1String("Y")) {
                w.Line(QStringLiteral("** PROMOTION FREE STOCK : ") + slp_Trim(slp_Fmt(q, 6, 3)));
            } else if (!s12) {
                const QString V = sg_PadLeft(QStringLiteral("VAT.") + rateText(l.F("VATRate")) + QStringLiteral("%"), QLatin1Char(' '), 5);
                w.Line(QStringLiteral("       x ") + sg_PadRight(slp_Fmt(l.F("PriceExcl"), 0, 2), QLatin1Char(' '), 9) +
                       QStringLiteral(" ") + V + QStringLiteral(" ") + sg_PadLeft(slp_Fmt(l.F("LineTotalExcl"), 0, 2), QLatin1Char(' '), 10));
                w.Line(c.BoldOn + T(sg_PadRight(slp_Num(q, 7), QLatin1Char(' '), 7)) + c.BoldReverseOff +
                       T(QStringLiteral("x ") + sg_PadRight(slp_Fmt(l.F("PriceIncl"), 0, 2), QLatin1Char(' '), 9) +
                         sg_PadRight(slp_Fmt(l.F("LineVAT"), 0, 2), QLatin1Char(' '), 8) + QStringLiteral(" ") +
                         sg_PadLeft(slp_Fmt(l.F("LineTotalIncl"), 0, 2), QLatin1Char(' '), 10)) +
                       F);
            } else if (!kit) {
                const QString V = sg_PadLeft(QStringLiteral("[") + slp_Num(l.F("VATRate"), 5) + QStringLiteral("%]"), QLatin1Char(' '), 5);
                w.Line(c.BoldOn + T(sg_CentreText(QStringLiteral("*") + slp_Num(q, 7) + QStringLiteral("*"), 8)) + c.BoldReverseOff +
                       T(QStringLiteral(" x ") + sg_PadRight(slp_Trim(slp_Fmt(l.F("PriceIncl"), 10, 2)), QLatin1Char(' '), 9) +
                         QStringLiteral(" ") + V + QStringLiteral(" ") +
                         sg_PadLeft(slp_Trim(slp_Fmt(l.F("LineTotalIncl"), 11, 2)), QLatin1Char(' '), 11)) +
                       F);
            } else {
                w.Line(T(QStringLiteral("      ") + slp_Trim(slp_Fmt(q, 6, 3)) + QStringLiteral(" x ") +
                         slp_Trim(slp_Fmt(l.F("PriceIncl"), 12, 2)) + QStringLiteral("        ") + slp_Fmt(l.F("LineTotalIncl"), 10, 2)) +
                       F);
            }
            slp_BoxQtyLine(w, c, l.I("NoOfBox"));
            slp_DiscountLines(w, l.S("DiscountType"), l.F("DiscountValue"), l.F("LineDiscount"), q);
            if (!slp_Trim(l.S("Barcode")).isEmpty())
                w.Line((s12 ? QStringLiteral("BARCODE: ") : QStringLiteral("         BARCODE: ")) + slp_Trim(l.S("Barcode")));
            if (l.S("StockType") == QLatin1String("E"))
                w.Line(sg_PadLeft(QStringLiteral("** RETURNED EMPTY ITEM **"), QLatin1Char(' '), 39));
            if (c.P("TIL", 15) == QLatin1String("Y"))
                slp_RepLine(w, l.S("SalesRep"), look.SalesrepName(h.Branch, l.S("SalesRep")));
            if (l.S("SizeItem") == QLatin1String("Y"))
                w.Line(QStringLiteral("Size: ") + l.S("SizeCode"));
            if (kit && l.S("KitPrint") != QLatin1String("N")) {
                if (s12) {
                    slp_KitBreakdown(w, look.Kits(stock, false, {unit(), QStringLiteral("sps12_Slip12_PrintKits")}), q);
                } else {
                    slp_KitPromotionItems(w, look.Kits(stock, true, {unit(), QStringLiteral("sps4_PrintKits")}), q);
                }
            }
            w.Line(kSlipDash);
        }
    }

    void PrintTotals()
    {
        const TSlipTotals t = slp_Totals(doc.Header, false);
        const double savings = sg_RoundTo(2, SavingsBase - t.TotalIncl);
        slp_SubTotalLines(w, t, TSlipDiscountRow::WhenAny);
        w.Line(T(QStringLiteral("        T O T A L.........: ")) + c.BoldOn +
               T(sg_PadLeft(slp_Fmt(t.RoundingDown > 0 ? t.Rounded : t.TotalIncl, 0, 2), QLatin1Char(' '), 10)) + c.BoldReverseOff);
        if (t.RoundingDown > 0)
            w.Line(QStringLiteral("        Rounded Total.....: ") + sg_PadLeft(slp_Trim(slp_Fmt(t.Rounded, 10, 2)), QLatin1Char(' '), 10));
        slp_RoundingLines(w, t, c);
        if (t.Tendered > 0) {
            w.Blank();
            w.Line("Tendered Values :");
        }
        slp_TenderLines(w, t, false);
        if (t.Change > 0)
            w.Line(c.BoldOn + T(QStringLiteral("Change Given.......: ") + slp_Fmt(t.Change, 12, 2)) + c.BoldReverseOff);

        w.Blank();
        w.Line(T(QStringLiteral("Total Items  : ")) + c.BoldOn + T(QStringLiteral(" ") + slp_Num(SumQty, 8) + QStringLiteral(" ")) +
               c.BoldReverseOff);
        if (SumWeight != 0)
            w.Line(QStringLiteral("Total Weight : ") + slp_Num(SumWeight, 8));
        if (combos.Count > 0)
            w.Line(QStringLiteral("Combo Packs  : ") + QString::number(combos.Count));
        w.Line(kSlipDash);

        // Till parameter 79 gates the savings of SLIP4 only; SLIP12 prints them as SLIP1 does.
        if ((s12 || c.P("TIL", 79) == QLatin1String("Y")) && savings > 0)
            slp_SavingsBlock(w, c, savings);

        slp_LoyaltyBlock(w, h, c, look, QStringLiteral("Programme"));
        if (!s12)
            slp_RewardsBlock(w, doc.Header, c);
        slp_MessageLines(w, c);
        slp_OptionalBarcode(w, slp_BarcodeDigits(QStringLiteral("61"), h.DocNo), c);
        slp_FeedAndCut(w, 5);
        if (slp_IsCashType(h.TxTp)) {
            slp_Drawer(w);
            w.Blank();
        }
    }
};

} // namespace

TSlipWriter sps4_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look, bool slip12)
{
    Slip4 s{doc, c, look, slip12, {}, {}, {}};
    s.combos = slp_ReadCombos(doc.Lines);
    s.PrintHeader();
    s.PrintLines();
    s.PrintTotals();
    return s.w;
}

void sps4_PrintSlip()
{
    slp_PrintEntry(QStringLiteral("sps4_PrintSlip"), [](auto& doc, auto& c, auto& look) { return sps4_Layout(doc, c, look); });
}
