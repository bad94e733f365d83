#pragma once
// The arithmetic of an order: one line from its quantity, price and stock
// values, and the order's totals over its lines. Pure: no database, no
// session; the order save, the dispatcher and the document screens use it.

struct TOrderLineInput {
    int Qty = 0;
    double PriceIncl = 0;
    double VATRate = 0; // percent
    int Units = 0;      // stock units per item
    double AvgCostExcl = 0;
    double AvgCostIncl = 0;
    double RebateLastExcl = 0;
    double Weight = 0;
};

struct TOrderLine {
    double PriceExcl = 0; // the price less VAT, to the cent
    double LineTotalIncl = 0;
    double LineTotalExcl = 0;
    double LineVAT = 0;
    long long LinkQty = 0; // stock units of the line
    double TotalCostExcl = 0;
    double TotalCostIncl = 0;
    double Profit = 0;
};

struct TOrderTotals {
    double TotalExcl = 0;
    double TotalIncl = 0;
    double TotalVAT = 0;
    double TotalProfit = 0;
    double TotalCostExcl = 0;
    double TotalCostIncl = 0;
    double TotalRebate = 0;
    double TotalTaxable = 0; // lines with a VAT rate
    double TotalExempt = 0;  // lines without
    double LastWeight = 0;   // the weight of the last line, as the header keeps it
};

TOrderLine ord_CalcLine(const TOrderLineInput& in);
void ord_AddLine(TOrderTotals& totals, const TOrderLineInput& in, const TOrderLine& line);
