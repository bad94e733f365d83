#include "SysPrtSlip01.h"

#include "session/SysFuncGlobal.h"

namespace {

const QString kUnit = QStringLiteral("SysPrtSlip01");

struct Slip1 {
    const TSlipDocument& doc;
    const TSlipContext& c;
    TSlipLookups& look;
    TSlipWriter w;
    TSlipHeader h;
    TSlipCombos combos;
    double SumQty = 0, SumWeight = 0, SavingsBase = 0;

    QByteArray B(const QString& s) const { return T(s); }

    void PrintHeader()
    {
        h = slp_ReadHeader(doc, c, look);
        slp_BuildLoyaltyMessage(h, c, look,
                                QStringLiteral("You Earned: ") + QString::number(h.LoyaltyPnts) + QStringLiteral(" points on this Sale"));
        slp_Logo(w, c, look);
        slp_TillTitle(w, h, c);
        slp_CompanyBlock(w, c);

        w.Line(QStringLiteral("Account : ") + h.Account);
        w.Line(slp_Left(h.Name, 39));
        slp_DateLine(w, h, c);
        w.Line(QStringLiteral("Till : ") + slp_Trim(h.TillNo) + QStringLiteral("/") + slp_Trim(h.CashierName));
        slp_TillDocumentBlock(w, h, c, QStringLiteral(" No. :  "), true);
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
            QString kitPrint = QStringLiteral("1");
            if (const auto k = look.ItemKitPrint(stock, link, {kUnit, QStringLiteral("sps1_GetItem")}))
                kitPrint = *k;
            const QString serialTrack = look.SerialTrack(stock, link, {kUnit, QStringLiteral("sps1_Verify_SerialItem")});

            const bool captured = l.S("Status") == QLatin1String("W");
            const double q = captured ? l.F("MANQty") : l.F("Quantity");
            const double price = captured ? l.F("MANPrice") : l.F("Price");
            const double total = captured ? l.F("MANTotal") : l.F("LineTotalIncl");
            const double discAmount = captured ? l.F("MANDiscount") : l.F("LineDiscount");
            const QString discType = l.S("DiscountType");
            const double discValue = l.F("DiscountValue");

            SumQty += q;
            SumWeight += l.F("Weight");
            SavingsBase += sg_RoundTo(2, l.F("BasePrice") * q);

            const QByteArray Q = c.BoldOn + c.BoldReverseOn +
                                 B(sg_CentreText(QStringLiteral("*") + slp_Num(q, 7) + QStringLiteral("*"), 8)) + c.BoldReverseOff;
            const QString P = sg_PadRight(slp_Trim(slp_Fmt(price, 10, 2)), QLatin1Char(' '), 9);
            const QString Tt = sg_PadLeft(slp_Trim(slp_Fmt(total, 11, 2)), QLatin1Char(' '), 11);
            const bool var = l.S("Promotion") == QLatin1String("Y") && l.S("PromotionType") == QLatin1String("V") &&
                             l.S("PromotionCode").left(3) == QLatin1String("VAR");
            const QString F = var ? QStringLiteral(" [V]") : QStringLiteral("  ");
            const bool kit = l.S("StockType") == QLatin1String("K") && kitPrint == QLatin1String("2");

            w.Line(l.S("Description1"));
            if (!slp_Trim(link).isEmpty())
                w.Line(QStringLiteral("Item Code : ") + slp_Trim(link) + QStringLiteral("    Units: ") + slp_Trim(l.S("PackSize")));
            else
                w.Line(QStringLiteral("Item Code : ") + slp_Trim(stock) + QStringLiteral("    Units: ") + slp_Trim(l.S("PackSize")));
            if (slp_Trim(serialTrack) == QLatin1String("Y"))
                slp_SerialLines(w, look, h, stock, link, {kUnit, QStringLiteral("sps1_Read_Serials")});
            if (l.S("FreeLineInd") == QLatin1String("Y"))
                w.Line(QStringLiteral("** PROMOTION FREE STOCK : ") + slp_Trim(slp_Fmt(q, 6, 2)));
            else
                w.Line(Q + B(QStringLiteral(" x ") + P + (kit ? QStringLiteral(" ") : QStringLiteral("  ")) + Tt + F));
            slp_BoxQtyLine(w, c, l.I("NoOfBox"));
            slp_DiscountLines(w, discType, discValue, discAmount, q);
            if (!slp_Trim(l.S("Barcode")).isEmpty())
                w.Line(QStringLiteral("BARCODE: ") + slp_Trim(l.S("Barcode")));
            if (l.S("StockType") == QLatin1String("E"))
                w.Line(sg_PadLeft(QStringLiteral("** RETURNED EMPTY ITEM **"), QLatin1Char(' '), 39));
            if (kit)
                slp_KitBreakdown(w, look.Kits(stock, false, {kUnit, QStringLiteral("ss_Slip1_PrintKits")}), l.F("Quantity"));
            w.Line(kSlipDash);
        }
    }

    void PrintTotals()
    {
        const QString digits = slp_BarcodeDigits(QStringLiteral("60"), h.DocNo);
        const TSlipTotals t = slp_Totals(doc.Header, true);
        // Savings are money: compared and printed in cents.
        const double savings = sg_RoundTo(2, SavingsBase - t.TotalIncl);

        const QByteArray total =
            t.RoundingDown > 0
                ? c.BoldOn + c.BoldReverseOn + B(sg_PadLeft(slp_Trim(slp_Fmt(t.Rounded, 10, 2)), QLatin1Char(' '), 10)) + c.BoldReverseOff
                : c.BoldOn + c.BoldReverseOn + B(QStringLiteral(" ") + sg_PadLeft(slp_Trim(slp_Fmt(t.TotalIncl, 10, 2)), QLatin1Char(' '), 10)) +
                      c.BoldReverseOff;
        slp_SubTotalLines(w, t, TSlipDiscountRow::Never);
        w.Line(B(QStringLiteral("        T O T A L.........: ")) + total);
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
            w.Line(B(QStringLiteral("Change Given.......: ") + slp_Fmt(t.Change, 12, 2)) + c.BoldReverseOff);

        w.Blank();
        slp_TotalItemsLine(w, c, SumQty);
        w.Line(QStringLiteral("Total Weight : ") + slp_Trim(slp_Num(SumWeight, 8)));
        if (combos.Count > 0)
            w.Line(QStringLiteral("Combo Packs  : ") + QString::number(combos.Count));
        w.Line(kSlipDash);

        slp_PrintedLines(w, c);

        if (savings > 0)
            slp_SavingsBlock(w, c, savings);

        slp_LoyaltyBlock(w, h, c, look, QStringLiteral("Program"));

        slp_RewardsBlock(w, doc.Header, c);

        slp_MessageLines(w, c);
        slp_BarcodeBlock(w, digits, c);
        slp_FeedAndCut(w, 7);
        if (slp_IsCashType(h.TxTp))
            slp_Drawer(w);
        w.Blank();
    }
};

} // namespace

TSlipWriter sps1_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look)
{
    Slip1 s{doc, c, look, {}, {}, {}};
    s.combos = slp_ReadCombos(doc.Lines);
    s.PrintHeader();
    s.PrintLines();
    s.PrintTotals();
    return s.w;
}

void sps1_PrintSlip()
{
    slp_PrintEntry(QStringLiteral("sps1_PrintSlip"), sps1_Layout);
}
