#include "OrderCalc.h"

#include "session/SysFuncGlobal.h"

TOrderLine ord_CalcLine(const TOrderLineInput& in)
{
    TOrderLine l;
    l.PriceExcl = sg_RoundTo(2, in.PriceIncl / (1 + in.VATRate / 100));
    l.LineTotalIncl = in.Qty * in.PriceIncl;
    l.LineTotalExcl = in.Qty * l.PriceExcl;
    l.LineVAT = l.LineTotalIncl - l.LineTotalExcl;
    l.LinkQty = static_cast<long long>(in.Units) * in.Qty;
    l.TotalCostExcl = sg_RoundTo(2, in.Qty * in.AvgCostExcl);
    l.TotalCostIncl = sg_RoundTo(2, in.Qty * in.AvgCostIncl);
    l.Profit = sg_RoundTo(2, l.LineTotalExcl - l.TotalCostExcl);
    return l;
}

void ord_AddLine(TOrderTotals& t, const TOrderLineInput& in, const TOrderLine& l)
{
    t.TotalExcl += l.LineTotalExcl;
    t.TotalIncl += l.LineTotalIncl;
    t.TotalVAT += l.LineVAT;
    t.TotalProfit += l.Profit;
    t.TotalCostExcl += l.TotalCostExcl;
    t.TotalCostIncl += l.TotalCostIncl;
    t.TotalRebate += in.RebateLastExcl;
    if (in.VATRate != 0)
        t.TotalTaxable += l.LineTotalIncl;
    else
        t.TotalExempt += l.LineTotalIncl;
    t.LastWeight = in.Weight;
}
