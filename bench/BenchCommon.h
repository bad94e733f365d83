#pragma once
// Shared by the benchmarks: timing, the figure line, and the stock rows that
// fill a company database (20,000 items with P1 and P2 prices by default).

#include "platform/db/Connection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One figure: both sides are measured in every run, the ratio is taken per
// run, and its median is what the goal is checked against.
struct Figure {
    std::string name;
    double goal;
    std::vector<double> ours, base;

    void add(double o, double b)
    {
        ours.push_back(o);
        base.push_back(b);
    }

    // Prints the figure; answers whether the median meets the goal.
    bool print(const char* unit = "ms", double scale = 1e3) const
    {
        std::vector<double> ratio;
        for (std::size_t i = 0; i < ours.size(); ++i)
            ratio.push_back(base[i] > 0 ? ours[i] / base[i] : 0);
        const auto [rmin, rmax] = std::minmax_element(ratio.begin(), ratio.end());
        const auto [omin, omax] = std::minmax_element(ours.begin(), ours.end());
        const auto [bmin, bmax] = std::minmax_element(base.begin(), base.end());
        const double m = median(ratio);
        std::printf("# %s: measured min/median/max %.3f/%.3f/%.3f %s, baseline %.3f/%.3f/%.3f %s, %zu runs\n", name.c_str(),
                    *omin * scale, median(ours) * scale, *omax * scale, unit, *bmin * scale, median(base) * scale,
                    *bmax * scale, unit, ours.size());
        std::printf("BENCH %s ratio=%.3f goal<=%g min=%.3f median=%.3f max=%.3f %s\n", name.c_str(), m, goal, *rmin, m,
                    *rmax, m <= goal ? "met" : "MISSED");
        std::fflush(stdout);
        return m <= goal;
    }
};

inline std::string stockCode(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "BX%06d", i);
    return buf;
}

// Adds items [from, to) to STKMaster with their P1 and P2 prices, as
// multi-row INSERTs of 500 rows (setting up is not what is measured).
inline bool fillStock(db::Connection& c, int from, int to)
{
    auto insertAll = [&](const std::string& head, const std::vector<std::string>& rows) {
        for (std::size_t i = 0; i < rows.size(); i += 500) {
            std::string text = head;
            for (std::size_t j = i; j < std::min(rows.size(), i + 500); ++j)
                text += (j == i ? "" : ", ") + rows[j];
            if (!c.execBatch(text + " ;")) {
                std::fprintf(stderr, "fill: %s\n", c.lastError().message.c_str());
                return false;
            }
        }
        return true;
    };
    std::vector<std::string> master, price;
    for (int i = from; i < to; ++i) {
        const std::string s = stockCode(i);
        const double excl = 5 + (i % 400) * 0.25;
        char row[512];
        std::snprintf(row, sizeof row,
                      "('01', '001', 'S', '%s', '%s', 'Bench item %06d %s 500g', '', '01', 'GRO', 1, 12, 0.5, 'N', '500g')",
                      s.c_str(), s.c_str(), i, i % 7 == 0 ? "Rooibos" : i % 3 == 0 ? "Coffee" : "Maize");
        master.push_back(row);
        std::snprintf(row, sizeof row, "('01', '001', '%s', '%s', 'P1', %.2f, %.2f)", s.c_str(), s.c_str(), excl,
                      excl * 1.15);
        price.push_back(row);
        std::snprintf(row, sizeof row, "('01', '001', '%s', '%s', 'P2', %.2f, %.2f)", s.c_str(), s.c_str(), excl * 0.9,
                      excl * 0.9 * 1.15);
        price.push_back(row);
    }
    return insertAll("INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, Description2, "
                     "VATCode, DeptCode, Units, PackCase, Weight, SerialTrack, PackSize) VALUES ",
                     master) &&
           insertAll("INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Excl, Incl) VALUES ", price);
}

} // namespace bench
