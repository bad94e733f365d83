/*
 * Builds an invoice slip in two variants on one frame: the first prints tile lines differently
 * from other stock, the account variant has one line format and adds a signature line and a
 * balance block. sps7_Layout runs header, lines and totals on one writer. The order matters beyond
 * the paper, since PrintHeader loads h and PrintLines gathers the quantity, weight, box and
 * discount sums that PrintTotals prints.
 */
#include "SysPrtSlip07.h"

#include "session/SysFuncGlobal.h"

#include <cfenv>
#include <cmath>

namespace {

// s8 selects the variant inside each step, so a change to shared code shows on both forms. The
// sums are not in the initialiser of sps7_Layout and start from the defaults given here.
struct Slip7 {
    const TSlipDocument& doc;
    const TSlipContext& c;
    TSlipLookups& look;
    bool s8; // SLIP8
    TSlipWriter w;
    TSlipHeader h;
    double SumQty = 0, SumWeight = 0, Discount = 0;
    int Boxes = 0;

    void PrintHeader()
    {
        h = slp_ReadHeader(doc, c, look);
        w.Blank();
        slp_TillTitle(w, h, c);
        w.Send("1b4501");
        TCompanyBlockOpts o{39, true, QByteArray::fromHex("1b40"), s8 ? slp_LicenseText(h) : QString()};
        slp_CompanyBlock(w, c, o);

        w.Line(QStringLiteral("Account : ") + h.Account);
        w.Line(QStringLiteral("Date : ") + h.TranDate + QStringLiteral(" ") + h.TranTime + QStringLiteral(" [") + slp_Trim(h.DayName) +
               QStringLiteral("]"));
        w.Line(QStringLiteral("Till : ") + h.TillNo + QStringLiteral("/") + slp_TrimRight(h.CashierName));
        slp_RepLine(w, h.Salesrep, h.SalesrepName);
        slp_DocumentLines(w, h, QStringLiteral(" No. :  "), false);
        w.Line(kSlipEq);
        if (slp_ShowsCustomer(h, c))
            slp_CustomerBlock(w, h,
                              {doc.Header.S("Address1"), doc.Header.S("Address2"), doc.Header.S("Address3"), doc.Header.S("Address4")},
                              true);
    }

    // Tests the value rounded to cents, so 0.004, which would print as 0.00, gives no line; nor
    // does a negative value. The account variant does not call this and shows the discount value
    // in its amount line.
    void DiscTypeLine(const TSlipRecord& l)
    {
        if (sg_RoundTo(2, l.F("DiscountValue")) > 0)
            w.Line(QStringLiteral("DISCTYPE: ") + slp_Trim(l.S("DiscountType")) + QStringLiteral("     ") +
                   slp_Trim(slp_Fmt(l.F("DiscountValue"), 6, 2)) + QStringLiteral("      ") + slp_Trim(slp_Fmt(l.F("LineDiscount"), 6, 2)));
    }

    void PrintLines()
    {
        // Starting from zero here keeps a second run of this step from doubling the sums.
        SumQty = SumWeight = Discount = 0;
        Boxes = 0;
        for (const TSlipRecord& l : doc.Lines) {
            const double q = l.F("Quantity");
            SumQty += q;
            SumWeight += l.F("Weight");
            Boxes += l.I("NoOfBox");
            // The discount total is the sum of the printed lines' discounts.
            Discount += l.F("LineDiscount");
            const QString qtyPrice = slp_Trim(slp_Fmt(q, 6, 2)) + QStringLiteral(" x ") + slp_Trim(slp_Fmt(l.F("Price"), 12, 2));
            const QString barcode = slp_Trim(l.S("Barcode"));
            // The variant is tested before the stock type, so an account slip prints a tile line
            // like any other item.
            if (s8) {
                w.Line(l.S("Description1"));
                w.Line(QStringLiteral("Item Code : ") + slp_Trim(l.S("StockCode")));
                // The discount value has a fixed place in this line and is printed even when it is
                // zero.
                w.Line(slp_Trim(slp_G(l.F("VATRate"))) + QStringLiteral("%  ") + qtyPrice + QStringLiteral("  ") +
                       slp_Trim(slp_G(l.F("DiscountValue"))) + QStringLiteral("       ") + slp_Trim(slp_Fmt(l.F("LineTotalIncl"), 10, 2)));
                if (!barcode.isEmpty())
                    w.Line(QStringLiteral("BARCODE: ") + barcode);
            } else if (slp_Trim(l.S("StockType")) != QLatin1String("T")) {
                w.Line(l.S("Description1"));
                w.Line(QStringLiteral("Item Code : ") + slp_Trim(l.S("StockCode")) + QStringLiteral("       Units: ") + slp_Trim(l.S("PackSize")));
                w.Line(slp_Trim(slp_G(l.F("VATRate"))) + QStringLiteral("%  ") + qtyPrice + QStringLiteral("          ") +
                       slp_Fmt(l.F("LineTotalIncl"), 10, 2));
                if (!barcode.isEmpty())
                    w.Line(QStringLiteral("BARCODE: ") + barcode);
                DiscTypeLine(l);
            } else {
                w.Line(l.S("Description1") + QStringLiteral("      [TILE]"));
                w.Line(QStringLiteral("Item Code : ") + slp_Trim(l.S("StockCode")) + QStringLiteral("       Units: ") + slp_Trim(l.S("PackSize")));
                w.Line(qtyPrice + QStringLiteral("        ") + slp_Fmt(l.F("LineTotalIncl"), 10, 2));
                DiscTypeLine(l);
                // Without a tile size the line shows no box count, but its boxes are still in the
                // total.
                if (!slp_Trim(l.S("TileSize")).isEmpty())
                    w.Line(QStringLiteral("Tile Size : ") + slp_Trim(l.S("TileSize")) + QStringLiteral("        Boxes : ") +
                           slp_Num(l.F("NoOfBox"), 15));
            }
            w.Line(kSlipDash);
        }
    }

    void PrintTotals()
    {
        const TSlipTotals t = slp_Totals(doc.Header, false);
        // A 6, the till number, then the first 8 characters of the document number filled with
        // zeros on the left: till 01 and document 1234 give 60100001234. The account variant takes
        // the till from the document, the other one the default till of the context.
        const QString digits = QStringLiteral("6") + slp_Trim(s8 ? h.TillNo : c.DefTillNo) +
                               sg_PadLeft(slp_Left(slp_Trim(h.DocNo), 8), QLatin1Char('0'), 8);
        w.Line(QStringLiteral("        SubTotal..........: ") + slp_Fmt(t.TotalExcl, 10, 2));
        if (!s8)
            w.Line(QStringLiteral("        Discount..........: ") + slp_Fmt(Discount, 10, 2));
        w.Line(QStringLiteral("        V.A.T.............: ") + slp_Fmt(t.VAT, 10, 2));
        w.Line(QStringLiteral("        T O T A L.........: ") + slp_Fmt(t.TotalIncl, 10, 2));
        if (s8) {
            w.Blank();
            w.Blank();
            w.Line("Cust Signiture________________________");
            w.Blank();
        }
        // Shown only when cents were taken off; otherwise the total above is already the amount
        // due.
        if (t.RoundingDown > 0)
            w.Line(QStringLiteral("        Rounded Total.....: ") + slp_Fmt(t.Rounded, 10, 2));
        slp_RoundingLines(w, t, c, !s8);
        if (t.Tendered > 0) {
            w.Blank();
            w.Line("Tendered Values :");
            w.Blank();
        }
        slp_TenderLines(w, t, false);
        if (t.Change > 0)
            w.Line(QStringLiteral("Change Given.......: ") + slp_Fmt(t.Change, 12, 2));
        w.Blank();
        w.Line(QStringLiteral("Total Items  : ") + slp_Fmt(SumQty, 8, 2));
        if (!s8)
            w.Line(QStringLiteral("Total Boxes  : ") + QString::number(Boxes));
        w.Line(QStringLiteral("Total Weight : ") + slp_Fmt(SumWeight, 8, 3));
        w.Blank();
        if (s8 && (h.TxTp == QLatin1String("POSASL") || h.TxTp == QLatin1String("POSART"))) {
            // No previous balance is known here: the block starts from 0.
            const double previous = 0.0;
            // The sign follows the transaction type: with a total of 1300, POSASL gives a new
            // balance of 1300.00 and POSART one of -1300.00.
            const bool sale = h.TxTp == QLatin1String("POSASL");
            const double balance = sale ? previous + t.TotalIncl : previous - t.TotalIncl;
            // Instalments are whole hundreds, halves to even.
            const double instalment = sale ? std::nearbyint(t.TotalIncl / 6.0 / 100.0) * 100.0 : 0.0;
            w.Line(QStringLiteral("         Previous Balance : ") + slp_Fmt(previous, 10, 2));
            w.Line((sale ? QStringLiteral("         Current Purchase : ") : QStringLiteral("         Current Credit   : ")) +
                   slp_Fmt(t.TotalIncl, 10, 2));
            w.Line(QStringLiteral("         New Balance      : ") + slp_Fmt(balance, 10, 2));
            // A sixth of the total, to whole hundreds: 1300 / 6 is about 216.67 and gives 200.00;
            // 1500 / 6 is 250, a tie that goes to the even 200.00. A sale of up to 300 gives 0.00,
            // as does a return. std::nearbyint follows the current floating-point rounding mode,
            // so ties to even depend on the default mode being in force.
            w.Line(QStringLiteral("         Installment      : ") + slp_Fmt(instalment, 10, 2));
        }
        slp_MessageLines(w, c);
        slp_OptionalBarcode(w, digits, c);
        slp_FeedAndCut(w, 7);
        // The stub follows the cut and so is a separate piece of paper, in both variants.
        if (const double cards = doc.Header.F("CreditCards"); cards > 0)
            slp_CardStub(w, h, slp_Trim(slp_Num(cards, 15)));
        if (slp_IsCashType(h.TxTp))
            slp_Drawer(w);
        w.Blank();
    }
};

} // namespace

TSlipWriter sps7_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look, bool account)
{
    Slip7 s{doc, c, look, account, {}, {}};
    s.PrintHeader();
    s.PrintLines();
    s.PrintTotals();
    return s.w;
}

void sps7_PrintSlip()
{
    // Leaves account at its default of false; the lambda is needed because a passed function loses
    // its default arguments.
    slp_PrintEntry(QStringLiteral("sps7_PrintSlip"), [](auto& doc, auto& c, auto& look) { return sps7_Layout(doc, c, look); });
}
