#include "SysPrtSlip02.h"

#include "session/SysFuncGlobal.h"

namespace {

const QString kUnit = QStringLiteral("SysPrtSlip02");

struct Slip2 {
    const TSlipDocument& doc;
    const TSlipContext& c;
    TSlipLookups& look;
    bool short3; // SLIP3
    TSlipWriter w;
    TSlipHeader h;
    double SumQty = 0, SumWeight = 0;

    void PrintHeader()
    {
        h = slp_ReadHeader(doc, c, look);
        if (short3) {
            slp_BuildLoyaltyMessage(h, c, look,
                                    QStringLiteral("You Earned: ") + QString::number(h.LoyaltyPnts) + QStringLiteral(" points on this Sale"));
            w.Blank();
        }
        slp_TillTitle(w, h, c);
        TCompanyBlockOpts block;
        block.NameWidth = 39;
        block.Contacts = !short3;
        slp_CompanyBlock(w, c, block);
        slp_DateLine(w, h, c);
        w.Line(QStringLiteral("Till : ") + h.TillNo + QStringLiteral("/") + slp_TrimRight(h.CashierName));
        w.Line(slp_TrimRight(h.TxTpDesc) + QStringLiteral(" No. :  ") + h.DocNo);
        if (!short3)
            slp_LicenseLine(w, h);
        w.Line(kSlipEq);
        if (slp_ShowsCustomer(h, c)) {
            w.Line(slp_Left(slp_Trim(h.Account) + QStringLiteral("/") + slp_Trim(h.Name), 39));
            w.Line(kSlipDot);
        }
    }

    void PrintLines()
    {
        SumQty = SumWeight = 0;
        for (const TSlipRecord& l : doc.Lines) {
            const QString stock = l.S("StockCode"), link = l.S("LinkCode");
            const double q = l.F("Quantity");
            SumQty += q;
            SumWeight += l.F("WEIGHT");
            w.Line(slp_Left(l.S("Description1"), 40));
            if (short3) {
                // The quantity's decimals follow the item's; whole-number items show two.
                const int decimals = l.I("QtyDecimal") > 0 ? l.I("QtyDecimal") : 2;
                const QByteArray Q = c.BoldOn + c.BoldReverseOn +
                                     T(sg_CentreText(QStringLiteral("*") + slp_Fmt(q, 10, decimals) + QStringLiteral("*"), 8)) +
                                     c.BoldReverseOff;
                w.Line(Q + T(QStringLiteral(" x ") + sg_PadRight(slp_Trim(slp_Fmt(l.F("Price"), 8, 2)), QLatin1Char(' '), 9) +
                             QStringLiteral("       ") +
                             sg_PadLeft(slp_Trim(slp_Num(l.F("LineTotalIncl"), 11)), QLatin1Char(' '), 11)));
            } else {
                w.Line(QStringLiteral("Item Code : ") + slp_Trim(stock) + QStringLiteral("       Units: ") + slp_Trim(l.S("PackSize")));
                if (slp_Trim(look.SerialTrack(stock, link, {kUnit, QStringLiteral("sps2_Verify_SerialItem")})) == QLatin1String("Y")) {
                    slp_SerialLines(w, look, h, stock, link, {kUnit, QStringLiteral("sps2_Read_Serials")});
                }
                const QByteArray Q = c.BoldOn + c.BoldReverseOn +
                                     T(sg_CentreText(QStringLiteral("*") + slp_Num(q, 7) + QStringLiteral("*"), 7)) + c.BoldReverseOff;
                const QString V = sg_PadLeft(QStringLiteral("[") + slp_Num(l.F("VATRate"), 5) + QStringLiteral("%]"), QLatin1Char(' '), 5);
                w.Line(Q + T(QStringLiteral(" x ") + sg_PadRight(slp_Trim(slp_Fmt(l.F("Price"), 10, 2)), QLatin1Char(' '), 9) +
                             QStringLiteral(" ") + V + QStringLiteral(" ") +
                             sg_PadLeft(slp_Trim(slp_Fmt(l.F("LineTotalIncl"), 11, 2)), QLatin1Char(' '), 11)));
            }
            w.Line(kSlipDash);
        }
    }

    void PrintLoyalty()
    {
        if (c.P("CO", 73) != QLatin1String("Y"))
            return;
        const QString N = slp_Trim(c.P("VIP", 1));
        QString message;
        if (h.MemberFlag == QLatin1String("Y")) {
            if (c.P("VIP", 21) != QLatin1String("Y"))
                return;
            if (const auto no = slp_MemberInt(h.MemberNo))
                h.PointsBalance = look.MemberPoints(*no);
            if (c.P("VIP", 17) == QLatin1String("P"))
                message = QStringLiteral("You Earned: ") + c.CCYSymbol + QStringLiteral(" ") + QString::number(h.LoyaltyPnts) +
                          QStringLiteral(" on this Sale");
            else if (c.P("VIP", 17) == QLatin1String("L"))
                message = QStringLiteral("You Earned: ") + QString::number(h.LoyaltyPnts) + QStringLiteral(" points on this Sale");
            message = slp_ApplyTemplate(message, c.P("VIP", 5), h.LoyaltyPnts);
            if (h.PointsBalance != 0) {
                w.Line(sg_CentreText(QStringLiteral("* ") + N + QStringLiteral(" Member *"), 39));
                w.Line(message);
                if (c.P("VIP", 23) == QLatin1String("Y")) {
                    w.Line(QStringLiteral("You NOW HAVE: ") + QString::number(h.PointsBalance) + QStringLiteral(" Points."));
                    const auto no = slp_MemberInt(h.MemberNo);
                    w.Line(QStringLiteral("Your LEVEL IS: ") + (no ? look.MemberLevel(*no) : QString()));
                }
                w.Line(kSlipDash);
            }
        } else {
            if (c.P("VIP", 22) != QLatin1String("Y"))
                return;
            message = slp_ApplyTemplate(message, c.P("VIP", 6), h.LoyaltyPnts);
            if (h.LoyaltyPnts != 0) {
                w.Line(sg_CentreText(QStringLiteral("By not being a ") + N + QStringLiteral(" Member"), 39));
                w.Line(message);
                w.Line(QStringLiteral("JOIN THE ") + N + QStringLiteral(" Programme Now!"));
                w.Line(kSlipDash);
            }
        }
    }

    void PrintTotals()
    {
        const TSlipTotals t = slp_Totals(doc.Header, false);
        const QByteArray total =
            short3 ? T(slp_Fmt(t.TotalIncl, 10, 2))
                   : c.BoldOn + c.BoldReverseOn +
                         T(sg_PadLeft(slp_Trim(slp_Fmt(t.RoundingDown > 0 ? t.Rounded : t.TotalIncl, 10, 2)), QLatin1Char(' '), 10)) +
                         c.BoldReverseOff;
        slp_SubTotalLines(w, t, TSlipDiscountRow::Never);
        w.Line(T(QStringLiteral("        T O T A L.........: ")) + total);
        if (t.RoundingDown > 0)
            w.Line(QStringLiteral("        Rounded Total.....: ") + sg_PadLeft(slp_Trim(slp_Fmt(t.Rounded, 10, 2)), QLatin1Char(' '), 10));
        if (t.Tendered > 0) {
            w.Line("Tendered Values :");
            slp_TenderLines(w, t, false);
            if (short3 && t.Change > 0)
                w.Line(QStringLiteral("Change Given.......: ") + slp_Fmt(t.Change, 12, 2));
        }
        if (!short3 && t.Change > 0)
            w.Line(c.BoldOn + T(QStringLiteral("Change Given.......: ") + slp_Fmt(t.Change, 12, 2)) + c.BoldReverseOff);

        w.Blank();
        if (short3)
            w.Line(QStringLiteral("Total Items  : ") + slp_Fmt(SumQty, 8, 2));
        else
            slp_TotalItemsLine(w, c, SumQty);
        if (SumWeight != 0)
            w.Line(QStringLiteral("Total Weight : ") + (short3 ? slp_Fmt(SumWeight, 8, 3) : slp_Num(SumWeight, 8)));
        w.Blank();

        const bool footer = !slp_Trim(c.MsgText).isEmpty();
        if (short3) {
            if (footer)
                w.Line(c.MsgText);
            slp_LoyaltyBlock(w, h, c, look, QStringLiteral("Program"));
            slp_RewardsBlock(w, doc.Header, c);
        } else {
            PrintLoyalty();
            slp_RewardsBlock(w, doc.Header, c);
            if (footer)
                w.Line(c.MsgText);
        }
        w.Send("1b40");
        for (int i = 0; i < 5; ++i)
            w.Blank();
        slp_Cut(w);
    }
};

} // namespace

TSlipWriter sps2_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look, bool shortSlip)
{
    Slip2 s{doc, c, look, shortSlip, {}, {}};
    // The drawer opens before anything is printed.
    if (slp_IsCashType(doc.Header.S("TxTp")))
        slp_Drawer(s.w);
    s.PrintHeader();
    s.PrintLines();
    s.PrintTotals();
    return s.w;
}

void sps2_PrintSlip()
{
    slp_PrintEntry(QStringLiteral("sps2_PrintSlip"), [](auto& doc, auto& c, auto& look) { return sps2_Layout(doc, c, look); });
}
