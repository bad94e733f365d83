/*
 * Builds a till slip that can show cash in several currencies, combo packs, kit contents, savings
 * and loyalty texts. sps20_Layout first sorts the payments into ccy and collects the combos from
 * the item lines, then prints header, lines and totals on one writer. PrintLines also sums
 * quantity, weight and base-price value; PrintTotals derives the savings from the last of these
 * and calls PrintLoyalty, which may update the points and message in h before printing them.
 */
#include "SysPrtSlip20.h"

#include "session/SysFuncGlobal.h"

namespace {

const QString kUnit = QStringLiteral("SysPrtSlip20");

// Cash tendered per currency: the home currency and the five extra ones.
struct CurrencyTenders {
    double Home = 0;
    // Slots match c.ExtraCurrencies by index. That list may be shorter than five, so the loops
    // over it stop at whichever end comes first; entries beyond the fifth are ignored.
    double Extra[5] = {0, 0, 0, 0, 0};
    // Above zero, this amount is printed with ChangeLabel in place of the ordinary change line.
    double ForeignChange = 0;
    QString ChangeLabel;
};

struct Slip20 {
    const TSlipDocument& doc;
    const TSlipContext& c;
    TSlipLookups& look;
    TSlipWriter w;
    TSlipHeader h;
    TSlipCombos combos;
    CurrencyTenders ccy;
    double SumQty = 0, SumWeight = 0, SavingsBase = 0;

    // Picks out the payments with PayCode CY and files them by currency code. A code that is
    // neither the home currency nor one of the extra ones is dropped. Other kinds of payment reach
    // the slip through slp_Totals.
    void ReadCurrencyTenders()
    {
        ccy = {};
        for (const TSlipRecord& p : doc.Payments) {
            if (p.S("PayCode") != QLatin1String("CY"))
                continue;
            const QString code = p.S("CCYCode");
            const bool voucher = p.S("VoucherType") == QLatin1String("D");
            if (code == c.CCYSymbol) {
                ccy.Home = p.F("CCYAmount");
                if (voucher)
                    ccy.ChangeLabel = sg_PadRight(c.CCYSymbol + QStringLiteral(" Change Voucher"), QLatin1Char('.'), 20);
            }
            for (int i = 0; i < 5 && i < c.ExtraCurrencies.size(); ++i) {
                if (c.ExtraCurrencies[i] != code)
                    continue;
                ccy.Extra[i] = p.F("CCYAmount");
                if (p.F("CCYChange") > 0)
                    ccy.ForeignChange = p.F("CCYChange");
                // Dots fill the label to 20 columns: USD gives "USD Change Voucher..".
                if (voucher)
                    ccy.ChangeLabel = sg_PadRight(code + QStringLiteral(" Change Voucher"), QLatin1Char('.'), 20);
            }
        }
    }

    void PrintHeader()
    {
        h = slp_ReadHeader(doc, c, look);
        slp_TillTitle(w, h, c);
        slp_CompanyBlock(w, c, {39, true, {}, {}});

        w.Line(QStringLiteral("Account : ") + h.Account);
        w.Line(slp_Left(h.Name, 40));
        slp_DateLine(w, h, c);
        w.Line(QStringLiteral("Till : ") + h.TillNo + QStringLiteral("/") + slp_TrimRight(h.CashierName));
        slp_TillDocumentBlock(w, h, c, QStringLiteral(" No.: "), false);
    }

    void PrintLines()
    {
        if (combos.Found)
            slp_PrintCombos(w, combos);
        SumQty = SumWeight = SavingsBase = 0;
        for (const TSlipRecord& l : doc.Lines) {
            // Skipped before the sums, so these lines are also missing from the quantity, the
            // weight and the savings base.
            if (l.S("PromotionType") == QLatin1String("G"))
                continue;
            const double q = l.F("Quantity");
            SumQty += q;
            SumWeight += l.F("Weight");
            // Rounded per line, so that the base is a sum of whole cents like the prices on the
            // slip: 0.333 x 2.99 = 0.99567 counts as 1.00.
            SavingsBase += sg_RoundTo(2, q * l.F("BasePrice"));
            const QByteArray Q = c.BoldOn + c.BoldReverseOn +
                                 T(sg_CentreText(QStringLiteral("*") + slp_Num(q, 7) + QStringLiteral("*"), 8)) + c.BoldReverseOff;
            const QString V = sg_PadLeft(QStringLiteral("[") + slp_Num(l.F("VATRate"), 5) + QStringLiteral("%]"), QLatin1Char(' '), 5);
            // Trimmed, then padded to fixed widths so that the columns line up: the price is
            // left-aligned in 9 columns, the total right-aligned in 11. A price of 12.5 becomes
            // 12.50 and four spaces.
            const QString P = sg_PadRight(slp_Trim(slp_Fmt(l.F("PriceIncl"), 10, 2)), QLatin1Char(' '), 9);
            const QString Tt = sg_PadLeft(slp_Trim(slp_Fmt(l.F("LineTotalIncl"), 11, 2)), QLatin1Char(' '), 11);
            // All three conditions are needed for the *V mark; a type V promotion whose code does
            // not start with VAR gets plain spaces.
            const bool var = l.S("Promotion") == QLatin1String("Y") && l.S("PromotionType") == QLatin1String("V") &&
                             l.S("PromotionCode").left(3) == QLatin1String("VAR");
            const QByteArray F = var ? c.BoldOn + T(QStringLiteral(" *V")) + c.BoldReverseOff : T(QStringLiteral("  "));
            const bool kit = l.S("StockType") == QLatin1String("K");

            w.Line(slp_Left(l.S("Description1"), 40));
            // Tested before the kit case, so a free kit shows its quantity without a price. Its
            // contents can still follow below.
            if (l.S("FreeLineInd") == QLatin1String("Y"))
                w.Line(QStringLiteral("** PROMOTION FREE STOCK : ") + slp_Trim(slp_Fmt(q, 6, 3)));
            else if (!kit)
                w.Line(Q + T(QStringLiteral(" x ") + P + QStringLiteral(" ") + V + QStringLiteral(" ") + Tt) + F);
            else
                w.Line(T(QStringLiteral("      ") + slp_Trim(slp_Fmt(q, 6, 3)) + QStringLiteral(" x ") +
                         slp_Trim(slp_Fmt(l.F("PriceIncl"), 12, 2)) + QStringLiteral("        ") + slp_Fmt(l.F("LineTotalIncl"), 10, 2)) +
                       F);
            slp_DiscountLines(w, l.S("DiscountType"), l.F("DiscountValue"), l.F("LineDiscount"), q);
            if (l.S("StockType") == QLatin1String("E"))
                w.Line(sg_PadLeft(QStringLiteral("** RETURNED EMPTY ITEM **"), QLatin1Char(' '), 39));
            if (l.S("SizeItem") == QLatin1String("Y"))
                w.Line(QStringLiteral("Size: ") + l.S("SizeCode"));
            // Only an exact N suppresses the contents; a blank KitPrint prints them.
            if (kit && l.S("KitPrint") != QLatin1String("N"))
                slp_KitPromotionItems(w, look.Kits(l.S("StockCode"), true, {kUnit, QStringLiteral("sps20_PrintKits")}), q);
            w.Line(kSlipDash);
        }
    }

    // Works in two stages: a member's points and message in h are refreshed if VIP 21 allows it,
    // then printed. The printing does not depend on that refresh, so with VIP 21 off a sale shows
    // the balance and message that came with the header. Customers who are not members get the VIP
    // 6 text instead, if VIP 22 is on.
    void PrintLoyalty()
    {
        const bool sale = slp_Trim(h.TxTp) == QLatin1String("POSCSH") || slp_Trim(h.TxTp) == QLatin1String("POSASL");
        if (h.MemberFlag == QLatin1String("Y") && c.P("VIP", 21) == QLatin1String("Y")) {
            // If the member number does not convert to an integer, the balance from the header
            // stays.
            if (const auto no = slp_MemberInt(h.MemberNo))
                h.PointsBalance = look.MemberPoints(*no);
            if (sale)
                h.LoyaltyMessage = QStringLiteral("You Earned: ") + QString::number(h.LoyaltyPnts) + QStringLiteral(" points on this Sale");
            // Must follow the assignment above, because the message just built is the input here.
            // For types other than the two sales, the input is the header's message.
            h.LoyaltyMessage = slp_ApplyTemplate(h.LoyaltyMessage, c.P("VIP", 5), h.LoyaltyPnts);
        }
        // A balance of zero suppresses the whole block, including the message about points earned.
        if (h.PointsBalance != 0 && sale) {
            w.Line(sg_CentreText(QStringLiteral("* ") + slp_Trim(c.P("VIP", 1)) + QStringLiteral(" Member *"), 39));
            w.Line(h.LoyaltyMessage);
            if (c.P("VIP", 23) == QLatin1String("Y")) {
                w.Line(QStringLiteral("You NOW HAVE: ") + QString::number(h.PointsBalance) + QStringLiteral(" Points."));
                const auto no = slp_MemberInt(h.MemberNo);
                // The label is printed even if the member number does not convert; the level is
                // then empty.
                w.Line(QStringLiteral("Your LEVEL IS: ") + (no ? look.MemberLevel(*no) : QString()));
                w.Line(kSlipDash);
            }
        }
        if (h.MemberFlag != QLatin1String("Y") && c.P("VIP", 22) == QLatin1String("Y")) {
            w.Line(c.P("VIP", 6));
            w.Line(kSlipDash);
        }
    }

    void PrintTotals()
    {
        const TSlipTotals t = slp_Totals(doc.Header, false);
        // Base-price value less the total: 120.00 and 99.95 give 20.05. Rounding removes
        // floating-point residue, so equal amounts give no savings message; a total above the base
        // gives none either.
        const double savings = sg_RoundTo(2, SavingsBase - t.TotalIncl);
        // 22 columns and a colon make 23, the width of the fixed labels in the list below, so the
        // amounts stand under each other.
        const QString homeLabel =
            sg_PadRight(QStringLiteral("[") + c.CCYSymbol + QStringLiteral("] ") + c.CCYName, QLatin1Char('.'), 22) + QStringLiteral(":");
        slp_SubTotalLines(w, t, TSlipDiscountRow::WhenAny);
        // Shows the rounded amount if cents were taken off: with a total of 99.97, 0.02 rounded
        // down and 99.95 as the rounded amount, it prints 99.95.
        w.Line(T(QStringLiteral("        T O T A L.........: ")) + c.BoldOn + c.BoldReverseOn +
               T(sg_PadLeft(slp_Trim(slp_Fmt(t.RoundingDown > 0 ? t.Rounded : t.TotalIncl, 10, 2)), QLatin1Char(' '), 10)) +
               c.BoldReverseOff);
        if (t.RoundingDown > 0) {
            w.Line(QStringLiteral("        Rounded Total.....: ") + sg_PadLeft(slp_Trim(slp_Fmt(t.Rounded, 10, 2)), QLatin1Char(' '), 10));
            w.Blank();
            w.Line(QStringLiteral("   Cents Rounded Down.....: ") + slp_Fmt(t.RoundingDown, 10, 2));
        }
        if (t.Tendered > 0) {
            w.Blank();
            w.Line("Tendered Values :");
            // The currency lines depend on cash in the header, taken together with the change.
            // Within them, a currency is printed only if its own amount is above zero.
            if (doc.Header.F("Cash") + doc.Header.F("TenderChange") > 0) {
                if (ccy.Home > 0)
                    w.Line(homeLabel + slp_Fmt(ccy.Home, 12, 2));
                for (int i = 0; i < 5 && i < c.ExtraCurrencies.size(); ++i)
                    if (!slp_Trim(c.ExtraCurrencies[i]).isEmpty() && ccy.Extra[i] > 0)
                        w.Line(sg_PadRight(QStringLiteral("[") + c.ExtraCurrencies[i] + QStringLiteral("] "), QLatin1Char('.'), 22) +
                               QStringLiteral(":") + slp_Fmt(ccy.Extra[i], 12, 2));
            }
            const std::pair<const char*, double> others[] = {
                {"Cheques..............: ", t.Cheques},   {"Credit Cards.........: ", t.CreditCards},
                {"Vouchers.............: ", t.Vouchers},  {"Transfers............: ", t.Transfers},
                {"Tender1..............: ", t.Tender[0]}, {"Tender2..............: ", t.Tender[1]},
                {"Tender3..............: ", t.Tender[2]}, {"Tender4..............: ", t.Tender[3]},
            };
            // Keeps the order of the list and leaves out means of payment with nothing on them.
            for (const auto& [label, amount] : others)
                if (amount > 0)
                    w.Line(QString::fromLatin1(label) + slp_Fmt(amount, 12, 2));
        }
        if (t.Change > 0) {
            // Reached only if the document itself has change, so a foreign change amount alone
            // prints no line.
            if (ccy.ForeignChange > 0)
                w.Line(c.BoldOn + T(ccy.ChangeLabel + slp_Fmt(ccy.ForeignChange, 12, 2)) + c.BoldReverseOff);
            else
                w.Line(c.BoldOn + T(QStringLiteral("Change Given.......: ") + slp_Fmt(t.Change, 12, 2)) + c.BoldReverseOff);
        }
        w.Blank();
        slp_TotalItemsLine(w, c, SumQty);
        // Tests for non-zero, so a negative weight is printed too.
        if (SumWeight != 0)
            w.Line(QStringLiteral("Total Weight : ") + slp_Num(SumWeight, 8));
        if (combos.Count > 0)
            w.Line(QStringLiteral("Combo Packs  : ") + QString::number(combos.Count));
        w.Line(kSlipDash);
        if (savings > 0) {
            w.Line(QStringLiteral("***  Today you have SAVED ") + c.CCYSymbol + QStringLiteral(" ") + slp_Num(savings, 8) +
                   QStringLiteral("  ***"));
            w.Line(sg_CentreText(QStringLiteral("on our GREAT In-Store DEALS"), 39));
            w.Blank();
        }
        if (c.P("CO", 73) == QLatin1String("Y"))
            PrintLoyalty();
        slp_MessageLines(w, c);
        slp_OptionalBarcode(w, slp_BarcodeDigits(QStringLiteral("61"), h.DocNo), c);
        slp_FeedAndCut(w, 5);
        // The closing blank line belongs to the drawer step; other types end at the cut.
        if (slp_IsCashType(h.TxTp)) {
            slp_Drawer(w);
            w.Blank();
        }
    }
};

} // namespace

TSlipWriter sps20_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look)
{
    Slip20 s{doc, c, look, {}, {}, {}, {}};
    s.ReadCurrencyTenders();
    s.combos = slp_ReadCombos(doc.Lines);
    s.PrintHeader();
    s.PrintLines();
    s.PrintTotals();
    return s.w;
}

void sps20_PrintSlip()
{
    slp_PrintEntry(QStringLiteral("sps20_PrintSlip"), sps20_Layout);
}
