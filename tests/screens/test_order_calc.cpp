// The order arithmetic on its own, without databases: rounding of the price
// less VAT, VAT-exempt lines, zero units and the weight the header keeps.

#include "screens/OrderCalc.h"

#include <gtest/gtest.h>

namespace {

TEST(OrderCalc, OneLine)
{
    struct Case {
        const char* what;
        TOrderLineInput in;
        double priceExcl, totalIncl, totalExcl, vat, costExcl, costIncl, profit;
        long long linkQty;
    };
    const Case cases[] = {
        {"standard rate", {2, 12.65, 15, 1, 8.2, 9.43, 0.15, 2}, 11.00, 25.30, 22.00, 3.30, 16.40, 18.86, 5.60, 2},
        // 11.00 / 1.15 = 9.5652...: the price less VAT is rounded to the cent before the line total.
        {"rounded price", {3, 11.00, 15, 6, 7, 8.05, 0, 1.5}, 9.57, 33.00, 28.71, 4.29, 21.00, 24.15, 7.71, 18},
        {"zero rated", {4, 22.00, 0, 1, 15.5, 15.5, 0.2, 10}, 22.00, 88.00, 88.00, 0, 62.00, 62.00, 26.00, 4},
        {"zero units", {5, 5.75, 15, 0, 4, 4.6, 0.5, 3}, 5.00, 28.75, 25.00, 3.75, 20.00, 23.00, 5.00, 0},
        {"costs rounded to the cent", {3, 1.15, 15, 1, 0.3333, 0.3833, 0, 0}, 1.00, 3.45, 3.00, 0.45, 1.00, 1.15, 2.00, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TOrderLine l = ord_CalcLine(c.in);
        EXPECT_DOUBLE_EQ(l.PriceExcl, c.priceExcl);
        EXPECT_NEAR(l.LineTotalIncl, c.totalIncl, 1e-9);
        EXPECT_NEAR(l.LineTotalExcl, c.totalExcl, 1e-9);
        EXPECT_NEAR(l.LineVAT, c.vat, 1e-9);
        EXPECT_DOUBLE_EQ(l.TotalCostExcl, c.costExcl);
        EXPECT_DOUBLE_EQ(l.TotalCostIncl, c.costIncl);
        EXPECT_DOUBLE_EQ(l.Profit, c.profit);
        EXPECT_EQ(l.LinkQty, c.linkQty);
    }
}

TEST(OrderCalc, TotalsSplitTaxableFromExemptAndKeepTheLastWeight)
{
    const TOrderLineInput taxed{2, 12.65, 15, 1, 8.2, 9.43, 0.15, 2};
    const TOrderLineInput exempt{1, 10.00, 0, 1, 6, 6, 0, 0.5};
    const TOrderLineInput heavy{1, 23.00, 15, 1, 15, 17.25, 0.1, 7};
    TOrderTotals t;
    for (const TOrderLineInput& in : {taxed, exempt, heavy})
        ord_AddLine(t, in, ord_CalcLine(in));
    EXPECT_NEAR(t.TotalIncl, 25.30 + 10.00 + 23.00, 1e-9);
    EXPECT_NEAR(t.TotalExcl, 22.00 + 10.00 + 20.00, 1e-9);
    EXPECT_NEAR(t.TotalVAT, 3.30 + 0 + 3.00, 1e-9);
    EXPECT_NEAR(t.TotalTaxable, 25.30 + 23.00, 1e-9);
    EXPECT_NEAR(t.TotalExempt, 10.00, 1e-9);
    EXPECT_NEAR(t.TotalCostExcl, 16.40 + 6 + 15, 1e-9);
    EXPECT_NEAR(t.TotalCostIncl, 18.86 + 6 + 17.25, 1e-9);
    EXPECT_NEAR(t.TotalProfit, 5.60 + 4.00 + 5.00, 1e-9);
    EXPECT_NEAR(t.TotalRebate, 0.15 + 0 + 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(t.LastWeight, 7); // not a sum: the header keeps the last line's weight

    TOrderTotals none;
    EXPECT_EQ(none.TotalIncl, 0);
    EXPECT_EQ(none.LastWeight, 0);
}

} // namespace
