#include "SysPrtSlip_Dispatch1.h"

#include "SysSlipCalls.h"
#include "SysSlipEngine.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"

QString ss_Disp1_HdrWhere;
QString ss_Disp1_DetWhere;

namespace {

const QString kUnit = QStringLiteral("SysPrtSlip_Dispatch1");

bool ss_Disp1_ReadDocument(TSlipDocument& doc)
{
    TQuery& h = gData->vQuery1;
    h.Close();
    h.SQL = {QStringLiteral("SELECT * FROM DEBDispHdr WITH (NOLOCK)") + ss_Disp1_HdrWhere};
    if (!h.Open()) {
        const QString error = h.ErrorText();
        h.Close();
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: DEBDispHdr :-\r") + error, kUnit,
                            QStringLiteral("ss_Disp1_ReadDocument"));
        return false;
    }
    if (h.IsEmpty())
        return false;
    doc.Header = TSlipRecord(h, 0);
    TQuery& l = gData->vQuery2;
    l.Close();
    l.SQL = {QStringLiteral("SELECT * FROM DEBDispDet WITH (NOLOCK)") + ss_Disp1_DetWhere};
    if (!l.Open()) {
        const QString error = l.ErrorText();
        l.Close();
        // The note still prints, without its lines.
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: DEBDispDet :-\r") + error, kUnit,
                            QStringLiteral("ss_Disp1_ReadDocument"));
        return true;
    }
    for (int i = 0; i < l.RecordCount(); ++i)
        doc.Lines.append(TSlipRecord(l, i));
    return true;
}

} // namespace

TSlipWriter ss_Disp1_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look)
{
    TSlipWriter w;
    const TSlipRecord& r = doc.Header;
    const QString whName = look.WHName(r.S("WH"));
    w.Send("1b40");
    w.Send("1b2131");
    w.Send("1d4201");
    w.Line(sg_CentreText(QStringLiteral("DISPATCH NOTE"), 28));
    w.Send("1d4200");
    w.Line(slp_Left(c.ShortName, 28));
    w.Send("1b40");
    w.Line(kSlipEq);
    w.Line(QStringLiteral("Account     : ") + r.S("Account"));
    w.Line(c.BoldOn + T(slp_Left(r.S("Name"), 40)) + c.BoldReverseOff);
    w.Line(QStringLiteral("Dispatch No.: ") + slp_Trim(r.S("DispatchNo")));
    w.Line(QStringLiteral("Invoice No. : ") + slp_Trim(r.S("DocNo")));
    w.Line(QStringLiteral("Warehouse   : ") + slp_Trim(r.S("WH")) + QStringLiteral(" - ") + slp_Left(whName, 16));
    w.Line(QStringLiteral("Date        : ") + r.S("DispDate") + QStringLiteral(" ") + r.S("DTOTime"));
    if (!slp_Trim(r.S("Address1")).isEmpty()) {
        w.Line(kSlipDash);
        w.Line("Delivery Address:");
        w.Line(r.S("Address1"));
    }
    for (const char* a : {"Address2", "Address3", "Address4"})
        if (!slp_Trim(r.S(a)).isEmpty())
            w.Line(r.S(a));
    w.Line(kSlipEq);

    int count = 0;
    for (const TSlipRecord& l : doc.Lines) {
        if (l.F("Quantity") <= 0)
            continue;
        ++count;
        const QString code = slp_Trim(l.S("LinkCode")).isEmpty() ? l.S("StockCode") : l.S("LinkCode");
        w.Line(slp_Left(l.S("Description1"), 40));
        w.Line(QStringLiteral("Item Code : ") + slp_Trim(code));
        w.Send("1b2108");
        w.Line(T(QStringLiteral("             DISPATCH NOW :      ")) + QByteArray::fromHex("1d4201") +
               T(QStringLiteral("  ") + slp_Trim(slp_Fmt(l.F("Quantity"), 8, 0)) + QStringLiteral("  ")) + QByteArray::fromHex("1d4200"));
        w.Send("1b40");
        w.Line(kSlipDash);
    }
    w.Line(T(QStringLiteral("Lines Dispatched : ")) + c.BoldReverseOn + T(QStringLiteral(" ") + QString::number(count) + QStringLiteral(" ")) +
           c.BoldReverseOff);

    w.Send("1b40");
    if (!slp_Trim(r.S("Notes")).isEmpty()) {
        w.Line("NOTES: ");
        w.Line(r.S("Notes"));
        w.Blank();
    }
    w.Blank();
    w.Blank();
    w.Line("Dispatched By:_____________________");
    w.Blank();
    w.Blank();
    w.Line("Signature:_________________________");
    for (int i = 0; i < 5; ++i)
        w.Blank();
    slp_Cut(w);
    w.Blank();
    return w;
}

void ss_Disp1_PrintDispatchNote()
{
    sslip_RecordCall(QStringLiteral("ss_Disp1_PrintDispatchNote"), {ss_Disp1_HdrWhere, ss_Disp1_DetWhere});
    TSlipDocument doc;
    if (!ss_Disp1_ReadDocument(doc))
        return;
    const TSlipContext c = slp_SessionContext();
    slp_Print(ss_Disp1_Layout(doc, c, slp_Lookups()));
}
