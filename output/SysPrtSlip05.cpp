/*
 * Builds one slip, in a plain or a bulk form, as a run of text lines and printer commands in a
 * TSlipWriter. sps5_Layout reads the header data, sums the quantities and, for bulk, draws the
 * pick number; the print steps then append to the same writer in paper order. These values must be
 * ready first, because the header shows the pick number and the totals show the quantity. The bulk
 * form ends with a second, itemised slip in the same writer.
 */
#include "SysPrtSlip05.h"

#include "session/SysFuncGlobal.h"

namespace {

// Holds references to the caller's document, context and lookups, so it must not outlive the
// sps5_Layout call. That function fills it by position: a member added or moved here needs the
// same change in the initialiser.
struct Slip5 {
    const TSlipDocument& doc;
    const TSlipContext& c;
    TSlipLookups& look;
    bool bulk; // SLIP6
    TSlipWriter w;
    TSlipHeader h;
    double SumQty = 0, SumWeight = 0;
    QString pickNo;

    // A separate pass over the lines, because the total is printed before the picking slip lists
    // them. Free promotion lines count too.
    void SumQuantities()
    {
        SumQty = SumWeight = 0;
        for (const TSlipRecord& l : doc.Lines) {
            SumQty += l.F("QUANTITY");
            SumWeight += l.F("WEIGHT");
        }
    }

    void PrintHeader()
    {
        if (bulk) {
            w.Send("1d2f");
            w.Blank();
        } else {
            w.Blank();
        }
        // The title is in larger type, so it is centred over 28 columns while the body uses up to
        // 40. The later 1b40 resets the printer (ESC/POS) and keeps that type out of the body.
        w.Send("1b40");
        w.Send("1b2131");
        w.Send("1d4200");
        w.Line(sg_CentreText(bulk ? QStringLiteral("B U L K     P I C K U P") : QStringLiteral("E X I T   D O O R"), 28));
        w.Send("1d4201");
        w.Line(sg_CentreText(bulk ? QStringLiteral("Number : ") + pickNo : QStringLiteral("SECURITY PASS"), 28));
        w.Send("1b40");
        if (bulk) {
            w.Send("1b30");
            w.Send("1b4501");
            w.Line(c.BoldOn + T(slp_Left(c.Titles.TitleName, 39)) + c.BoldReverseOff);
        } else {
            w.Blank();
            w.Send("1b30");
            w.Send("1b4501");
            w.Line(slp_Left(c.COName, 39));
        }
        w.Send("1b40");
        w.Line(kSlipEq);

        w.Line(QStringLiteral("Account : ") + h.Account);
        w.Line(QStringLiteral("Date : ") + h.TranDate + QStringLiteral(" ") + h.TranTime + QStringLiteral(" [") + slp_Trim(h.DayName) +
               QStringLiteral("]"));
        w.Line(QStringLiteral("Till : [") + h.TillNo + QStringLiteral("] - ") + slp_TrimRight(h.CashierName));
        slp_DocumentLines(w, h, QStringLiteral(" No. :  "), false);
        w.Line(kSlipEq);
        if (slp_ShowsCustomer(h, c))
            slp_CustomerBlock(w, h,
                              {doc.Header.S("ADDRESS1"), doc.Header.S("ADDRESS2"), doc.Header.S("ADDRESS3"), doc.Header.S("ADDRESS4")},
                              bulk);
    }

    void PrintTotals()
    {
        const TSlipTotals t = slp_Totals(doc.Header, false);
        const QString digits = slp_BarcodeDigits(QStringLiteral("61"), h.DocNo);
        slp_SubTotalLines(w, t, TSlipDiscountRow::Never);
        w.Line(QStringLiteral("        T O T A L.........: ") + slp_Fmt(t.TotalIncl, 10, 2));
        w.Blank();
        // The sum of the quantities, not the number of lines: two lines of 5 and 7 show 12 in bulk
        // and 12.00 otherwise.
        w.Line(QStringLiteral("Total Line Items  : ") + slp_Trim(slp_Fmt(SumQty, 8, bulk ? 0 : 2)));
        w.Blank();
        if (t.Tendered > 0) {
            w.Send("1b2d31");
            w.Line("Tendered Values :");
            w.Send("1b2d30");
            w.Blank();
        }
        slp_TenderLines(w, t, false);
        if (t.Change > 0)
            w.Line(QStringLiteral("Change Given.......: ") + slp_Fmt(t.Change, 12, 2));
        w.Blank();
        slp_BarcodeBlock(w, digits, c, !bulk);
        slp_FeedAndCut(w, bulk ? 5 : 7);
        const double cards = doc.Header.F("CreditCards");
        // Comes after the cut, so the stub starts a new piece of paper. Bulk slips get none.
        if (!bulk && cards > 0)
            slp_CardStub(w, h, slp_Fmt(cards, 10, 2));
        const bool kick = slp_IsCashType(h.TxTp);
        if (kick)
            slp_Drawer(w);
        // Only a bulk slip that leaves the drawer shut goes without this blank line.
        if (!bulk || kick)
            w.Blank();
    }

    // Follows the cut of the bulk slip, so it comes out as its own piece of paper, under the same
    // pick number. It reuses SumQty for its total.
    void PrintPickingSlip()
    {
        w.Blank();
        w.Send("1b40");
        w.Send("1b2131");
        w.Send("1d4200");
        w.Line(sg_CentreText(QStringLiteral("P I C K I N G   S L I P"), 28));
        w.Send("1d4201");
        w.Line(sg_CentreText(QStringLiteral("Number : ") + pickNo, 28));
        w.Send("1d4200");
        w.Send("1b40");
        w.Line(kSlipEq);
        for (const TSlipRecord& l : doc.Lines) {
            w.Line(slp_Left(l.S("DESCRIPTION1"), 40));
            // LINKCODE takes precedence; STOCKCODE is used only when LINKCODE is blank after
            // trimming.
            w.Line(QStringLiteral("Item Code : ") + slp_Trim(slp_Trim(l.S("LINKCODE")).isEmpty() ? l.S("STOCKCODE") : l.S("LINKCODE")));
            w.Send("1b4531");
            if (l.S("FREELINEIND") != QLatin1String("Y"))
                w.Line(slp_Trim(l.S("PACKSIZE") + QStringLiteral("-") + l.S("UNITS")) + QStringLiteral("         Pick Qty :  ") +
                       slp_Trim(slp_Fmt(l.F("QUANTITY"), 6, 0)));
            else
                w.Line(QStringLiteral("** PROMOTION FREE STOCK : ") + slp_Trim(slp_Fmt(l.F("QUANTITY"), 6, 0)));
            w.Send("1b40");
            w.Line(kSlipDash);
        }
        w.Line(QStringLiteral("Total Items  : ") + slp_Trim(slp_Fmt(SumQty, 8, 0)));
        w.Line(kSlipDash);
        w.Send("1b6100");
        slp_FeedAndCut(w, 7);
    }
};

} // namespace

TSlipWriter sps5_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look, bool bulk)
{
    Slip5 s{doc, c, look, bulk, {}, {}, 0, 0, {}};
    s.h = slp_ReadHeader(doc, c, look);
    s.SumQuantities();
    // Needs h for the till number, so it follows slp_ReadHeader. The number is drawn once and
    // kept, so that both slips of the job show the same one.
    if (bulk) {
        // A new pick number at every print, re-prints and copies included.
        s.pickNo = slp_Trim(s.h.TillNo) + slp_Trim(look.NextDocNo(c.CO, c.Branch, QStringLiteral("POS"), QStringLiteral("POSPIK")));
    }
    s.PrintHeader();
    s.PrintTotals();
    if (bulk)
        s.PrintPickingSlip();
    return s.w;
}

void sps5_PrintSlip()
{
    // The lambda is needed because a default argument such as bulk is lost when a function is
    // passed as a value.
    slp_PrintEntry(QStringLiteral("sps5_PrintSlip"), [](auto& doc, auto& c, auto& look) { return sps5_Layout(doc, c, look); });
}
