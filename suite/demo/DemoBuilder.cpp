// Demo databases for the Remote Trade Desk on the embedded engine.
//
//   vtxdemo <folder> [yyyy/mm/dd] [--pin-clock]
//
// writes into <folder>: VTXCommon.db (program version, the KWPSVR service row,
// the company database's settings row, parameter and access definitions),
// VTXCompany.db (company 01 "Demo Trading Company", branch 001), VTXLocal.db
// (empty: the program builds its tables at sign-in) and vtxKWP.ini. Every date
// in the data is relative to "today" (the machine's date unless given).
//
// Customer accounts (sign in with the account number and online password):
//   ACC001  Greenway Supermarket  GREEN01  open-item account ("OI"), price
//           category P2 while the company's default (parameter 33) is P1;
//           nine invoices (cash and account sales), a credit note, three
//           payments and an interest journal. SNK0005 on its invoices has no
//           P2 price, so the order screen lists it at 0.
//   ACC002  Hilltop Cafe          HILL02   balance-forward account ("BF", DEB
//           parameter 37 is "Y"), default price category; account and cash
//           sales, a cash return, two payments.
//   ACC003  Riverside Deli        RIVER03  no documents: the order screen
//           refuses it, the statement is empty.
//   ACC004  Mountain Spaza        MOUNT04  not set up for online ordering.
//   ACC005  Seaside Kiosk         sea05    online, but its stored password is
//           lower case and the sign-in field types upper case only.
//   CASH    Cash Sales                     the system user's cash account.
// System user KWPUSER (group WEB, module KWP access 1 = "Y"), password PLAVIND.
// Database user sa, password VtxDemo1 (the embedded engine ignores both).
//
// Stock: about 600 items in nine departments, retail prices P1 and trade
// prices P2. Edge items: BUL0006 has Units 0 and a balance row, so a stock
// list that includes it (the Bulk & Catering department, a search for
// "Zesty") fails on the on-hand division; it sorts after the first 500 by
// description, but the embedded engine computes the on-hand column of every
// row before it takes the first 500, so there the unfiltered list fails too.
// GRO0073 has a 150-character description (longer than the order screen's
// work tables take, so an order of it fails there). GRO0074 has no price at
// all and is never listed; DAI0010 has two balance rows; brown bread, milk,
// eggs, maize meal, rice and dried beans are zero-rated (VAT code 00). Twenty
// items are also sold by the case (link code ending in "C").
//
// Accounting periods: 24 months, AP 1 to 24; today's period is AP 18, open and
// active, with the one before it; the earlier ones are closed, the later ones
// not yet active. Employee EMP001 has a birthday today (no SMS rules are
// defined, so nothing is sent). Orders (ORDHeader/ORDDetails) start empty;
// the next order number is 600001.

#include "suite/demo/DemoBuilder.h"
#include "suite/demo/DemoReports.h"
#include "suite/demo/SchemaText.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/Value.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

namespace suite {

namespace {

namespace fs = std::filesystem;

const char* const kCO = "01";
const char* const kBranch = "001";
const char* const kSuite = "VELTRIX";
// The suite keeps hosts in 50-character columns (vcServices.LocDBHost,
// vcSettings.DBHost).
const std::size_t kHostWidth = 255;

// ---------------------------------------------------------------- dates

struct Date {
    int y = 0, m = 0, d = 0;
};

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int y, int m)
{
    static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : n[m - 1];
}

long long dayNo(const Date& dt)
{
    int y = dt.y - (dt.m <= 2);
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (dt.m + (dt.m > 2 ? -3 : 9)) + 2) / 5 + dt.d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Date fromDayNo(long long z)
{
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

Date addDays(const Date& dt, int n) { return fromDayNo(dayNo(dt) + n); }

Date addMonths(const Date& dt, int n)
{
    int idx = dt.y * 12 + (dt.m - 1) + n;
    Date r{idx / 12, idx % 12 + 1, 1};
    r.d = std::min(dt.d, daysIn(r.y, r.m));
    return r;
}

std::string text(const Date& dt)
{
    char b[40];
    std::snprintf(b, sizeof b, "%04d/%02d/%02d", dt.y, dt.m, dt.d);
    return b;
}

std::optional<Date> parseDate(const std::string& s)
{
    if (s.size() != 10 || s[4] != '/' || s[7] != '/')
        return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return std::nullopt;
    Date dt{std::stoi(s.substr(0, 4)), std::stoi(s.substr(5, 2)), std::stoi(s.substr(8, 2))};
    if (dt.y < 1900 || dt.m < 1 || dt.m > 12 || dt.d < 1 || dt.d > daysIn(dt.y, dt.m))
        return std::nullopt;
    return dt;
}

// ---------------------------------------------------------------- SQL text

std::string q(const std::string& s)
{
    std::string o = "'";
    for (char c : s) {
        if (c == '\'')
            o += '\'';
        o += c;
    }
    return o + "'";
}

double round2(double v) { return std::round(v * 100.0) / 100.0; }

std::string lower(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s)
{
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// One row of demo data: column names with their values as SQL literals.
class Row {
public:
    Row& s(const std::string& col, const std::string& v) { return put(col, q(v)); }
    Row& n(const std::string& col, double v) { return put(col, db::formatNumber(v)); }
    Row& i(const std::string& col, long long v) { return put(col, std::to_string(v)); }
    const std::vector<std::pair<std::string, std::string>>& cells() const { return cells_; }

private:
    Row& put(const std::string& col, std::string literal)
    {
        cells_.emplace_back(col, std::move(literal));
        return *this;
    }
    std::vector<std::pair<std::string, std::string>> cells_;
};

struct TableData {
    std::string table;
    std::vector<Row> rows;
};

// ---------------------------------------------------------------- schema

struct TableDef {
    std::string name;
    std::string create;
    std::vector<std::pair<std::string, std::string>> columns; // name, definition
    std::vector<std::pair<std::string, std::string>> indexes; // name, statement
};

// The name in the first [..] at or after from.
std::string bracketName(const std::string& s, std::size_t from)
{
    auto b = s.find('[', from);
    auto e = b == std::string::npos ? b : s.find(']', b);
    return e == std::string::npos ? std::string() : s.substr(b + 1, e - b - 1);
}

std::vector<std::string> splitTopLevel(const std::string& body)
{
    std::vector<std::string> parts;
    int depth = 0;
    bool inBracket = false;
    std::string cur;
    for (char c : body) {
        if (c == '[')
            inBracket = true;
        else if (c == ']')
            inBracket = false;
        else if (!inBracket && c == '(')
            ++depth;
        else if (!inBracket && c == ')')
            --depth;
        if (c == ',' && depth == 0 && !inBracket) {
            parts.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!trim(cur).empty())
        parts.push_back(trim(cur));
    return parts;
}

// The schema files hold one statement per line, each ending in " ;".
std::vector<TableDef> parseSchema(const std::string& text)
{
    std::vector<TableDef> tables;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        while (!line.empty() && (line.back() == ';' || line.back() == ' '))
            line.pop_back();
        if (line.rfind("CREATE TABLE", 0) == 0) {
            TableDef t;
            auto at = line.find("[dbo].[");
            t.name = bracketName(line, at + 5);
            t.create = line;
            auto open = line.find('(', line.find(']', at + 6));
            auto close = line.rfind(')');
            for (const auto& def : splitTopLevel(line.substr(open + 1, close - open - 1)))
                t.columns.emplace_back(bracketName(def, 0), def);
            tables.push_back(std::move(t));
        } else if (line.rfind("CREATE", 0) == 0 && line.find(" INDEX ") != std::string::npos) {
            std::string index = bracketName(line, line.find(" INDEX "));
            auto on = line.find(" ON ");
            std::string table = bracketName(line, line.find("].[", on) + 2);
            for (auto& t : tables)
                if (lower(t.name) == lower(table))
                    t.indexes.emplace_back(index, line);
        }
    }
    return tables;
}

struct ColumnInfo {
    std::string name;
    std::string type;
};

// ---------------------------------------------------------------- the catalogue

struct Product {
    const char* name;
    const char* size;
    int packCase;
    double weight;
    double price; // retail incl. VAT of the first brand, before the brand's factor
    bool zeroRated;
    int caseUnits;  // > 0: also sold by the case of this many
    int caseBrands; // how many brands (from the first) sell the case
};

struct DeptDef {
    const char* code;
    const char* name;
    std::vector<Product> products;
};

const char* const kBrands[] = {"Acorn",     "Bluebell", "Cedar Hill",  "Daybreak",
                               "Evergreen", "Fairview", "Golden Vale", "Harvest Moon"};

const std::vector<DeptDef>& departments()
{
    static const std::vector<DeptDef> d = {
        {"BEV", "Beverages",
         {{"Cola Can", "330ml", 24, 0.35, 11.99, false, 24, 6},
          {"Orange Juice", "1L", 12, 1.05, 29.99, false, 0, 0},
          {"Still Water", "500ml", 24, 0.52, 8.99, false, 24, 6},
          {"Rooibos Tea", "80s", 12, 0.25, 44.99, false, 0, 0},
          {"Instant Coffee", "200g", 12, 0.25, 119.99, false, 0, 0},
          {"Apple Juice", "2L", 6, 2.1, 39.99, false, 0, 0},
          {"Ginger Beer", "2L", 6, 2.05, 24.99, false, 0, 0},
          {"Energy Drink", "500ml", 24, 0.53, 21.99, false, 24, 6},
          {"Sparkling Water", "1.5L", 6, 1.55, 15.99, false, 0, 0}}},
        {"BAK", "Bakery",
         {{"Brown Bread", "700g", 10, 0.7, 17.99, true, 0, 0},
          {"White Bread", "700g", 10, 0.7, 19.49, false, 0, 0},
          {"Hot Dog Rolls", "6s", 12, 0.4, 18.99, false, 0, 0},
          {"Buttermilk Rusks", "500g", 12, 0.5, 49.99, false, 0, 0},
          {"Blueberry Muffins", "4s", 12, 0.35, 39.99, false, 0, 0},
          {"Crumpets", "10s", 12, 0.45, 29.99, false, 0, 0},
          {"Wholewheat Flour", "2.5kg", 8, 2.5, 54.99, false, 0, 0},
          {"Cake Flour", "2.5kg", 8, 2.5, 49.99, false, 0, 0},
          {"Baking Powder", "200g", 24, 0.2, 26.99, false, 0, 0}}},
        {"DAI", "Dairy & Eggs",
         {{"Fresh Milk Full Cream", "2L", 6, 2.06, 34.99, true, 0, 0},
          {"Fresh Milk Low Fat", "1L", 12, 1.03, 19.99, true, 0, 0},
          {"Large Eggs", "18s", 10, 1.1, 64.99, true, 0, 0},
          {"Cheddar Cheese", "400g", 12, 0.4, 79.99, false, 0, 0},
          {"Plain Yoghurt", "1kg", 6, 1.0, 32.99, false, 0, 0},
          {"Salted Butter", "500g", 20, 0.5, 89.99, false, 0, 0},
          {"Cream Cheese", "230g", 12, 0.23, 36.99, false, 0, 0},
          {"Custard", "1L", 12, 1.05, 31.99, false, 0, 0},
          {"Drinking Yoghurt", "500ml", 12, 0.52, 17.99, false, 6, 2}}},
        {"GRO", "Groceries",
         {{"Maize Meal Super", "5kg", 4, 5.0, 69.99, true, 0, 0},
          {"Long Grain Rice", "2kg", 10, 2.0, 42.99, true, 0, 0},
          {"White Sugar", "2.5kg", 10, 2.5, 54.99, false, 0, 0},
          {"Sunflower Oil", "2L", 6, 1.85, 74.99, false, 0, 0},
          {"Baked Beans", "410g", 24, 0.45, 16.99, false, 0, 0},
          {"Smooth Peanut Butter", "400g", 12, 0.42, 39.99, false, 0, 0},
          {"Tomato Sauce", "700ml", 12, 0.75, 27.99, false, 0, 0},
          {"Spaghetti", "500g", 20, 0.5, 19.99, false, 0, 0},
          {"Dried Sugar Beans", "500g", 20, 0.5, 24.99, true, 0, 0}}},
        {"SNK", "Snacks & Sweets",
         {{"Salted Potato Chips", "125g", 24, 0.13, 21.99, false, 0, 0},
          {"Milk Chocolate Slab", "150g", 24, 0.15, 32.99, false, 0, 0},
          {"Salted Peanuts", "200g", 24, 0.2, 27.99, false, 0, 0},
          {"Tennis Biscuits", "200g", 24, 0.2, 17.99, false, 0, 0},
          {"Wine Gums", "100g", 24, 0.1, 12.99, false, 0, 0},
          {"Butter Popcorn", "100g", 24, 0.1, 14.99, false, 0, 0},
          {"Cereal Bars", "6s", 12, 0.15, 34.99, false, 0, 0},
          {"Cheese Corn Puffs", "100g", 24, 0.1, 11.99, false, 0, 0},
          {"Trail Mix", "250g", 12, 0.25, 44.99, false, 0, 0}}},
        {"CLN", "Cleaning",
         {{"Dishwashing Liquid", "750ml", 12, 0.8, 29.99, false, 0, 0},
          {"Washing Powder", "2kg", 6, 2.0, 89.99, false, 0, 0},
          {"Regular Bleach", "1.5L", 12, 1.6, 24.99, false, 0, 0},
          {"Multi Surface Cleaner", "750ml", 12, 0.8, 36.99, false, 0, 0},
          {"Fabric Softener", "2L", 6, 2.05, 49.99, false, 0, 0},
          {"Toilet Cleaner", "500ml", 12, 0.55, 27.99, false, 0, 0},
          {"Scouring Pads", "3s", 48, 0.05, 14.99, false, 0, 0},
          {"Refuse Bags", "20s", 24, 0.4, 29.99, false, 0, 0},
          {"Window Cleaner", "500ml", 12, 0.55, 26.99, false, 0, 0}}},
        {"PER", "Personal Care",
         {{"Bath Soap", "175g", 48, 0.18, 12.99, false, 0, 0},
          {"Toothpaste", "100ml", 48, 0.12, 24.99, false, 0, 0},
          {"Normal Shampoo", "400ml", 12, 0.42, 49.99, false, 0, 0},
          {"Roll-On Deodorant", "50ml", 24, 0.06, 29.99, false, 0, 0},
          {"Body Lotion", "400ml", 12, 0.42, 54.99, false, 0, 0},
          {"Toilet Paper", "9s", 6, 0.9, 69.99, false, 0, 0},
          {"Petroleum Jelly", "250ml", 24, 0.26, 27.99, false, 0, 0},
          {"Hand Wash", "500ml", 12, 0.52, 34.99, false, 0, 0},
          {"Disposable Razors", "5s", 24, 0.05, 39.99, false, 0, 0}}},
        {"FRZ", "Frozen Foods",
         {{"Frozen Peas", "1kg", 10, 1.0, 36.99, false, 0, 0},
          {"Mixed Vegetables", "1kg", 10, 1.0, 39.99, false, 0, 0},
          {"Chicken Portions", "2kg", 6, 2.0, 119.99, false, 0, 0},
          {"Beef Burgers", "8s", 10, 0.8, 89.99, false, 0, 0},
          {"Fish Fingers", "20s", 10, 0.56, 74.99, false, 0, 0},
          {"Oven Chips", "1kg", 10, 1.0, 44.99, false, 0, 0},
          {"Vanilla Ice Cream", "2L", 6, 1.1, 59.99, false, 0, 0},
          {"Pork Sausages", "500g", 12, 0.5, 64.99, false, 0, 0},
          {"Mango Chunks", "500g", 12, 0.5, 49.99, false, 0, 0}}},
    };
    return d;
}

struct Item {
    std::string code, link, desc, size, dept, vatCode, barcode;
    int units = 1, packCase = 1;
    double weight = 0;
    double p1 = 0, p2 = 0; // incl. VAT
    bool hasP1 = true, hasP2 = true, zeroRated = false;
    double costExcl = 0;
    int balanceRows = 1;
    double onhand = 0; // singles in warehouse 01
};

double exclOf(double incl, bool zeroRated) { return zeroRated ? incl : round2(incl / 1.15); }

std::string ean13(long long n)
{
    char b[16];
    std::snprintf(b, sizeof b, "600%09lld", n % 1000000000LL);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (b[i] - '0') * (i % 2 ? 3 : 1);
    return std::string(b) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Small deterministic generator: the demo is the same on every machine.
struct Lcg {
    std::uint32_t state;
    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

std::vector<Item> buildCatalogue()
{
    std::vector<Item> items;
    Lcg rnd{20261217u};
    long long barcode = 123450000;
    auto finish = [&](Item& it) {
        it.vatCode = it.zeroRated ? "00" : "01";
        it.barcode = ean13(++barcode);
        it.costExcl = round2(exclOf(it.p1, it.zeroRated) * 0.74);
        it.p2 = round2(it.p1 * 0.92);
        it.onhand = static_cast<double>(rnd.next() % 90) * std::max(it.units, 1);
        items.push_back(it);
    };
    for (const auto& dept : departments()) {
        int seq = 0;
        for (const auto& p : dept.products) {
            for (int b = 0; b < 8; ++b) {
                Item it;
                char code[16];
                std::snprintf(code, sizeof code, "%s%04d", dept.code, ++seq);
                it.code = it.link = code;
                it.desc = std::string(kBrands[b]) + " " + p.name + " " + p.size;
                it.size = p.size;
                it.dept = dept.code;
                it.packCase = p.packCase;
                it.weight = p.weight;
                it.zeroRated = p.zeroRated;
                it.p1 = std::round(p.price * (0.88 + 0.04 * b) * 2.0) / 2.0 - 0.01;
                if (seq % 11 == 7)
                    it.balanceRows = 0;
                finish(it);
                if (b < p.caseBrands) {
                    Item c = it;
                    c.link = it.code + "C";
                    c.units = p.caseUnits;
                    c.packCase = 1;
                    c.size = std::to_string(p.caseUnits) + "x" + p.size;
                    c.desc = it.desc + " x " + std::to_string(p.caseUnits);
                    c.weight = round2(p.weight * p.caseUnits);
                    c.p1 = round2(it.p1 * p.caseUnits * 0.95);
                    c.balanceRows = 0; // the balance belongs to the stock code
                    finish(c);
                }
            }
        }
    }
    // Groceries: a description of the full 150 characters, and an item with no price.
    Item longDesc;
    longDesc.code = longDesc.link = "GRO0073";
    longDesc.desc = "Evergreen Breakfast Variety Pack: Corn Flakes, Bran Flakes, Muesli, Oat Crunch and Honey "
                    "Puffs, twelve 500g boxes in a shelf-ready display tray (case)";
    longDesc.size = "12x500g";
    longDesc.dept = "GRO";
    longDesc.packCase = 1;
    longDesc.weight = 6.2;
    longDesc.p1 = 389.99;
    finish(longDesc);
    Item noPrice;
    noPrice.code = noPrice.link = "GRO0074";
    noPrice.desc = "Harvest Moon Festive Hamper (price on request)";
    noPrice.size = "1s";
    noPrice.dept = "GRO";
    noPrice.weight = 4.5;
    noPrice.p1 = 499.99;
    noPrice.hasP1 = noPrice.hasP2 = false;
    finish(noPrice);
    // Bulk & Catering; its last item has no units per pack.
    struct Bulk {
        const char* code;
        const char* desc;
        const char* size;
        double weight, price;
        bool zero;
    };
    for (const Bulk& b : {Bulk{"BUL0001", "Catering Long Grain Rice 25kg", "25kg", 25, 449.99, true},
                          Bulk{"BUL0002", "Catering White Sugar 50kg", "50kg", 50, 949.99, false},
                          Bulk{"BUL0003", "Catering Sunflower Oil 20L", "20L", 18.4, 689.99, false},
                          Bulk{"BUL0004", "Catering Cake Flour 25kg", "25kg", 25, 429.99, false},
                          Bulk{"BUL0005", "Catering Table Salt 10kg", "10kg", 10, 99.99, false},
                          Bulk{"BUL0006", "Zesty Lime Cordial Concentrate 5L", "5L", 5.3, 139.99, false}}) {
        Item it;
        it.code = it.link = b.code;
        it.desc = b.desc;
        it.size = b.size;
        it.dept = "BUL";
        it.weight = b.weight;
        it.p1 = b.price;
        it.zeroRated = b.zero;
        if (it.code == "BUL0006")
            it.units = 0;
        finish(it);
        if (it.code == "BUL0006")
            items.back().onhand = 12;
    }
    for (auto& it : items) {
        if (it.code == "SNK0005")
            it.hasP2 = false;
        if (it.code == "DAI0010" && it.link == it.code)
            it.balanceRows = 2;
    }
    return items;
}

// ---------------------------------------------------------------- customers and documents

struct Customer {
    const char* account;
    const char* name;
    const char* tradeName;
    const char* accountType;
    const char* saleType;
    const char* priceCat;
    const char* eCommInd;
    const char* eCommPswd;
    const char* contact;
    const char* telephone;
    const char* cellPhone;
    const char* email;
    const char* address[4];
    const char* postCode;
    const char* vatNumber;
    const char* regNo;
    int termValue;
    const char* termType;
    const char* termFrom;
    double creditLimit;
};

const std::vector<Customer>& customers()
{
    static const std::vector<Customer> c = {
        {"ACC001", "Greenway Supermarket", "Greenway Fresh", "OI", "A", "P2", "Y", "GREEN01", "Lerato Dube",
         "011 555 0101", "0820000101", "accounts@greenway.example", {"14 Station Road", "Northcliff", "Johannesburg", "Gauteng"},
         "2195", "4100000101", "2015/000101/07", 30, "D", "I", 50000},
        {"ACC002", "Hilltop Cafe", "Hilltop Coffee & Eats", "BF", "A", "P1", "Y", "HILL02", "Sipho Nkosi", "021 555 0202",
         "0820000202", "hello@hilltopcafe.example", {"3 Kloof Street", "Gardens", "Cape Town", "Western Cape"}, "8001",
         "4100000202", "2018/000202/07", 1, "M", "S", 15000},
        {"ACC003", "Riverside Deli", "Riverside Deli", "OI", "A", "P1", "Y", "RIVER03", "Anna Botha", "031 555 0303",
         "0820000303", "orders@riversidedeli.example", {"88 Marine Parade", "North Beach", "Durban", "KwaZulu-Natal"},
         "4001", "", "2020/000303/07", 0, "D", "I", 5000},
        {"ACC004", "Mountain Spaza", "Mountain Spaza", "OI", "A", "P1", "N", "MOUNT04", "Themba Zulu", "013 555 0404",
         "0820000404", "", {"Stand 404", "Kabokweni", "Mbombela", "Mpumalanga"}, "1245", "", "", 7, "D", "I", 2000},
        {"ACC005", "Seaside Kiosk", "Seaside Kiosk", "OI", "A", "P1", "Y", "sea05", "Mary Jacobs", "041 555 0505",
         "0820000505", "kiosk@seaside.example", {"1 Beach Road", "Summerstrand", "Gqeberha", "Eastern Cape"}, "6001",
         "", "", 30, "D", "I", 3000},
        {"CASH", "Cash Sales", "Cash Sales", "OI", "C", "P1", "N", "", "", "", "", "", {"", "", "", ""}, "", "", "", 0,
         "D", "I", 0},
    };
    return c;
}

const Customer& customer(const std::string& account)
{
    for (const auto& c : customers())
        if (account == c.account)
            return c;
    return customers().back();
}

struct LinePlan {
    const char* code;
    int qty;
    const char* link = nullptr; // the stock code's own pack when not given
};

struct DocPlan {
    const char* key;
    const char* account;
    const char* txtp; // POSCSH, POSASL, POSCSR, POSART
    int daysAgo;
    const char* reference;
    std::vector<LinePlan> lines;
    const char* baseKey = nullptr; // the invoice a return belongs to
    bool vatInvoice = true;
};

// Payments and journals: DEBTxan lines (payments also as documents).
struct TxnPlan {
    const char* key;
    const char* account;
    const char* txtp; // DEBPMT, DEBJDR
    int daysAgo;
    const char* reference;
    std::vector<std::pair<const char*, double>> pays; // invoice key, share of its total
    double amount = 0;                                // journals
};

const std::vector<DocPlan>& docPlans()
{
    static const std::vector<DocPlan> d = {
        {"A1", "ACC001", "POSASL", 130, "GW-PO-7711", {{"GRO0001", 4}, {"GRO0012", 6}, {"BEV0001", 24}, {"CLN0001", 6}}},
        {"A2", "ACC001", "POSASL", 100, "GW-PO-7745", {{"GRO0001", 4}, {"DAI0002", 12}, {"BAK0001", 10}, {"SNK0014", 12}}},
        {"A3", "ACC001", "POSASL", 75, "GW-PO-7790",
         {{"BEV0001", 24}, {"BEV0010", 12}, {"GRO0029", 6}, {"GRO0037", 24}, {"DAI0020", 5}}},
        {"A4", "ACC001", "POSASL", 48, "GW-PO-7822",
         {{"GRO0001", 5}, {"GRO0012", 6}, {"DAI0002", 12}, {"BAK0001", 10}, {"CLN0011", 4}}},
        {"A5", "ACC001", "POSCSH", 34, "COUNTER", {{"BEV0001", 2, "BEV0001C"}, {"SNK0005", 24}, {"SNK0014", 12}}},
        {"A6", "ACC001", "POSASL", 20, "GW-PO-7860",
         {{"GRO0001", 4}, {"BEV0010", 12}, {"DAI0002", 12}, {"FRZ0017", 6}, {"PER0006", 48}}},
        {"A7", "ACC001", "POSASL", 13, "GW-PO-7881",
         {{"GRO0012", 6}, {"SNK0005", 24}, {"BAK0001", 10}, {"GRO0029", 6}, {"BEV0027", 12}, {"BAK0001", 5}}},
        {"A8", "ACC001", "POSART", 10, "GW-RET-0012", {{"SNK0005", 6}, {"GRO0029", 1}}, "A7"},
        {"A9", "ACC001", "POSCSH", 6, "COUNTER", {{"DAI0002", 6}, {"BAK0001", 10}, {"SNK0014", 6}, {"CLN0001", 6}}},
        {"A10", "ACC001", "POSASL", 1, "GW-PO-7903",
         {{"GRO0001", 5}, {"DAI0002", 12}, {"DAI0020", 5}, {"BEV0001", 24}, {"FRZ0017", 4}}},
        {"B1", "ACC002", "POSASL", 70, "HT-0311", {{"DAI0002", 6}, {"BAK0001", 4}, {"BEV0027", 2}}},
        {"B2", "ACC002", "POSASL", 40, "HT-0329", {{"BEV0027", 6}, {"DAI0002", 6}, {"BAK0001", 4}, {"GRO0029", 1}}},
        {"B3", "ACC002", "POSCSH", 18, "COUNTER", {{"SNK0014", 6}, {"BEV0010", 6}}, nullptr, false},
        {"B4", "ACC002", "POSCSR", 17, "COUNTER", {{"BEV0010", 1}}, "B3"},
        {"B5", "ACC002", "POSASL", 4, "HT-0352", {{"BEV0027", 6}, {"DAI0002", 6}, {"SNK0014", 6}, {"CLN0001", 2}}},
    };
    return d;
}

const std::vector<TxnPlan>& txnPlans()
{
    static const std::vector<TxnPlan> t = {
        {"P1", "ACC001", "DEBPMT", 118, "EFT GREENWAY 0818", {{"A1", 1.0}}},
        {"P2", "ACC001", "DEBPMT", 58, "EFT GREENWAY 0848", {{"A2", 1.0}, {"A3", 1.0}}},
        {"P3", "ACC001", "DEBPMT", 28, "EFT GREENWAY 0919", {{"A4", 1.0}}},
        {"J1", "ACC001", "DEBJDR", 15, "INT-0001", {}, 45.60},
        {"P4", "ACC002", "DEBPMT", 45, "EFT HILLTOP 0312", {{"B1", 1.0}}},
        {"P5", "ACC002", "DEBPMT", 25, "EFT HILLTOP 0330", {{"B2", 0.5}}},
    };
    return t;
}

struct DocLine {
    const Item* item = nullptr;
    int qty = 0;
    double incl = 0, excl = 0;
    std::string priceCode;
};

struct Doc {
    std::string key, account, txtp, docNo, reference, time, baseType, baseRef;
    Date date;
    int ap = 0;
    int order = 0; // position among all documents, for numbering and times
    bool vatInvoice = true;
    std::vector<DocLine> lines;
    double incl = 0, excl = 0, vat = 0, taxable = 0, exempt = 0, costExcl = 0, costIncl = 0;
};

// One DEBTxan line with its allocation.
struct Txn {
    std::string key, account, txtp, docNo, details, reference, baseType, baseNo, baseDate;
    Date date;
    int ap = 0;
    bool debit = true;
    double amount = 0, vat = 0;
    std::vector<std::string> targets;
    double allocated = 0;     // debits: paid so far; credits: allocated so far
    std::string lastPaidDate; // debits: date of the credit that settled them
};

struct Allocation {
    std::size_t credit, debit;
    double amount;
};

// ---------------------------------------------------------------- the demo data

struct Period {
    int ap;
    Date from, to;
};

class DemoData {
public:
    DemoData(const Date& today, const std::string& host) : today_(today), host_(host)
    {
        Date first = addMonths(Date{today.y, today.m, 1}, -17);
        for (int i = 0; i < 24; ++i) {
            Date from = addMonths(first, i);
            periods_.push_back({i + 1, from, Date{from.y, from.m, daysIn(from.y, from.m)}});
        }
        currentAP_ = apOf(today);
        items_ = buildCatalogue();
        buildDocuments();
    }

    std::vector<TableData> common() const;
    std::vector<TableData> company() const;
    // A document naming an item or invoice that is not there.
    const std::string& problem() const { return problem_; }

private:
    int apOf(const Date& dt) const
    {
        for (const auto& p : periods_)
            if (dayNo(dt) >= dayNo(p.from) && dayNo(dt) <= dayNo(p.to))
                return p.ap;
        return 0;
    }
    std::string todayText() const { return text(today_); }
    const Item* item(const std::string& code, const std::string& link) const
    {
        for (const auto& it : items_)
            if (it.code == code && it.link == link)
                return &it;
        return nullptr;
    }
    const Doc* doc(const std::string& key) const
    {
        for (const auto& d : docs_)
            if (d.key == key)
                return &d;
        return nullptr;
    }
    void buildDocuments();
    void allocate();

    TableData stkMaster() const;
    TableData stkPrice() const;
    TableData stkBalance() const;
    TableData debMaster() const;
    TableData debBalance() const;
    void documentTables(std::vector<TableData>& out) const;
    TableData debTxan() const;

    Date today_;
    std::string host_;
    std::vector<Period> periods_;
    int currentAP_ = 0;
    std::vector<Item> items_;
    std::vector<Doc> docs_;
    std::vector<Txn> txns_;
    std::vector<Allocation> allocations_;
    std::map<std::string, long long> lastNumbers_; // transaction type -> last number used
    std::string problem_;
};

const char* txDescription(const std::string& txtp)
{
    static const std::map<std::string, const char*> d = {
        {"POSCSH", "CASH SALE"},      {"POSASL", "ACCOUNT SALE"},   {"POSCSR", "CASH RETURN"},
        {"POSART", "ACCOUNT RETURN"}, {"DEBPMT", "DEBTORS PAYMENT"}, {"DEBJDR", "DEBIT JOURNAL"},
    };
    auto it = d.find(txtp);
    return it == d.end() ? "" : it->second;
}

void DemoData::buildDocuments()
{
    // Documents in date order get their numbers per series, as a till would
    // have handed them out.
    std::map<std::string, long long> start = {{"POSCSH", 100000}, {"POSASL", 200000}, {"POSART", 300000},
                                              {"POSCSR", 310000}, {"DEBPMT", 400000}, {"DEBJDR", 500000}};
    struct Pending {
        int daysAgo;
        int index;
        bool isDoc;
    };
    std::vector<Pending> order;
    for (int i = 0; i < static_cast<int>(docPlans().size()); ++i)
        order.push_back({docPlans()[i].daysAgo, i, true});
    for (int i = 0; i < static_cast<int>(txnPlans().size()); ++i)
        order.push_back({txnPlans()[i].daysAgo, i, false});
    std::stable_sort(order.begin(), order.end(), [](const Pending& a, const Pending& b) { return a.daysAgo > b.daysAgo; });
    lastNumbers_ = start;
    auto nextNumber = [&](const std::string& txtp) { return std::to_string(++lastNumbers_[txtp]); };

    int n = 0;
    for (const auto& p : order) {
        ++n;
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", 8 + (n * 7) % 9, (n * 13) % 60, (n * 29) % 60);
        if (p.isDoc) {
            const DocPlan& s = docPlans()[p.index];
            const Customer& c = customer(s.account);
            Doc d;
            d.key = s.key;
            d.account = s.account;
            d.txtp = s.txtp;
            d.reference = s.reference;
            d.date = addDays(today_, -s.daysAgo);
            d.ap = apOf(d.date);
            d.time = time;
            d.order = n;
            d.vatInvoice = s.vatInvoice;
            d.docNo = nextNumber(s.txtp);
            if (s.baseKey) {
                const Doc* base = doc(s.baseKey);
                d.baseType = base ? base->txtp : "";
                d.baseRef = base ? base->docNo : "";
            }
            for (const auto& l : s.lines) {
                DocLine line;
                line.item = item(l.code, l.link ? l.link : l.code);
                if (!line.item) {
                    problem_ = std::string("document ") + s.key + " names the unknown item " + l.code;
                    continue;
                }
                line.qty = l.qty;
                bool own = std::string(c.priceCat) == "P2" ? line.item->hasP2 : line.item->hasP1;
                line.priceCode = own ? c.priceCat : "P1";
                double price = line.priceCode == "P2" ? line.item->p2 : line.item->p1;
                // Older invoices were sold at the prices before the last increase.
                if (s.daysAgo > 60)
                    price = round2(price * 0.96);
                line.incl = price;
                line.excl = exclOf(price, line.item->zeroRated);
                d.lines.push_back(line);
                double li = line.qty * line.incl, le = line.qty * line.excl;
                d.incl += li;
                d.excl += le;
                (line.item->zeroRated ? d.exempt : d.taxable) += li;
                d.costExcl += line.qty * line.item->costExcl;
                d.costIncl += line.qty * (line.item->zeroRated ? line.item->costExcl : round2(line.item->costExcl * 1.15));
            }
            d.incl = round2(d.incl);
            d.excl = round2(d.excl);
            d.vat = round2(d.incl - d.excl);
            d.taxable = round2(d.taxable);
            d.exempt = round2(d.exempt);
            d.costExcl = round2(d.costExcl);
            d.costIncl = round2(d.costIncl);
            docs_.push_back(d);
            if (d.txtp == "POSASL" || d.txtp == "POSART") {
                Txn t;
                t.key = d.key;
                t.account = d.account;
                t.txtp = d.txtp;
                t.docNo = d.docNo;
                t.reference = d.reference;
                t.date = d.date;
                t.ap = d.ap;
                t.debit = d.txtp == "POSASL";
                t.amount = d.incl;
                t.vat = d.vat;
                t.details = t.debit ? "Account Sale" : "Account Return - Damaged stock";
                if (s.baseKey) {
                    t.targets.push_back(s.baseKey);
                    t.baseType = d.baseType;
                    t.baseNo = d.baseRef;
                    if (const Doc* base = doc(s.baseKey))
                        t.baseDate = text(base->date);
                }
                txns_.push_back(t);
            }
        } else {
            const TxnPlan& s = txnPlans()[p.index];
            Txn t;
            t.key = s.key;
            t.account = s.account;
            t.txtp = s.txtp;
            t.docNo = nextNumber(s.txtp);
            t.reference = s.reference;
            t.date = addDays(today_, -s.daysAgo);
            t.ap = apOf(t.date);
            t.debit = t.txtp == "DEBJDR";
            t.amount = s.amount;
            for (const auto& [key, share] : s.pays) {
                if (const Doc* d = doc(key))
                    t.amount += round2(d->incl * share);
                else
                    problem_ = std::string("payment ") + s.key + " names the unknown invoice " + key;
                t.targets.push_back(key);
            }
            t.amount = round2(t.amount);
            t.details = t.debit ? "Interest on overdue balance" : "Payment - Thank You";
            txns_.push_back(t);
            if (t.txtp == "DEBPMT") {
                // A payment is a document too: the statement opens it.
                Doc d;
                d.key = t.key;
                d.account = t.account;
                d.txtp = t.txtp;
                d.docNo = t.docNo;
                d.reference = t.reference;
                d.date = t.date;
                d.ap = t.ap;
                d.time = time;
                d.order = n;
                d.incl = d.excl = d.exempt = t.amount;
                docs_.push_back(d);
            }
        }
    }
    allocate();
}

// Credits settle the invoices they name first, then the oldest open debits.
void DemoData::allocate()
{
    std::vector<std::size_t> idx(txns_.size());
    for (std::size_t i = 0; i < idx.size(); ++i)
        idx[i] = i; // txns_ is already in date order
    auto open = [&](std::size_t d) { return round2(txns_[d].amount - txns_[d].allocated); };
    auto settle = [&](std::size_t c, std::size_t d) {
        double amount = std::min(open(d), round2(txns_[c].amount - txns_[c].allocated));
        if (amount <= 0)
            return;
        txns_[c].allocated = round2(txns_[c].allocated + amount);
        txns_[d].allocated = round2(txns_[d].allocated + amount);
        if (open(d) <= 0)
            txns_[d].lastPaidDate = text(txns_[c].date);
        allocations_.push_back({c, d, amount});
    };
    for (std::size_t c : idx) {
        if (txns_[c].debit)
            continue;
        for (const auto& key : txns_[c].targets)
            for (std::size_t d = 0; d < c; ++d)
                if (txns_[d].debit && txns_[d].key == key)
                    settle(c, d);
        for (std::size_t d = 0; d < c; ++d)
            if (txns_[d].debit && txns_[d].account == txns_[c].account)
                settle(c, d);
    }
}

// ---------------------------------------------------------------- Common tables

std::vector<TableData> DemoData::common() const
{
    std::vector<TableData> out;
    out.push_back({"vcServices",
                   {Row()
                        .s("Suite", kSuite)
                        .s("SvrName", "KWPSVR")
                        .s("Description", "Remote Trade Desk - company database")
                        .s("LocDBConnector", "SQLOLEDB.1")
                        .s("LocDBHost", host_)
                        .s("LocDBDBase", kDemoCompanyDB)
                        .s("LocDBUser", kDemoDBUser)
                        .s("LocDBPswd", kDemoDBPassword)
                        .s("DefCO", kCO)
                        .s("DefBranch", kBranch)}});
    out.push_back({"vcSettings",
                   {Row()
                        .s("Suite", kSuite)
                        .i("DisplaySeq", 1)
                        .s("DisplayName", "Demo Trading Company")
                        .s("DefCO", kCO)
                        .s("DefBranch", kBranch)
                        .s("DefHQBranch", kBranch)
                        .s("DBConnector", "SQLOLEDB.1")
                        .s("DBHost", host_)
                        .s("DBDBase", kDemoCompanyDB)
                        .s("DBUser", kDemoDBUser)
                        .s("DBPswd", kDemoDBPassword)
                        .i("RunInterval", 0)
                        .s("TillNo", "999")
                        .s("TillMode", "N")}});
    out.push_back({"vcVersions",
                   {Row()
                        .s("Suite", kSuite)
                        .s("PgmName", "vtxKWP")
                        .s("Description", "Remote Trade Desk")
                        .s("Version", "1.00.00")
                        .s("LastUpd", todayText())
                        .s("LastPCName", "DEMO")}});
    out.push_back({"vcMainMenu",
                   {Row().s("Suite", kSuite).i("MenuSeq", 1).s("PgmName", "vtxKWP").s("DisplayName",
                                                                                         "VELTRIX : Remote Trade Desk")}});

    TableData txtp{"vcSysTxTp", {}};
    struct Tx {
        const char *mod, *tp, *desc, *drcr, *tax, *disc, *gl, *type;
    };
    static const Tx kTx[] = {
        {"POS", "POSCSH", "Cash Sale", "D", "Y", "Y", "Y", "S"},
        {"POS", "POSASL", "Account Sale", "D", "Y", "Y", "Y", "S"},
        {"POS", "POSCSR", "Cash Return", "C", "Y", "Y", "Y", "R"},
        {"POS", "POSART", "Account Return", "C", "Y", "Y", "Y", "R"},
        {"POS", "POSPIK", "Picking Slip", "D", "N", "N", "N", "O"},
        {"POS", "POSEMP", "Employee Birthday Message", "", "N", "N", "N", "O"},
        {"DEB", "DEBQOT", "Debtors Quotation", "D", "Y", "Y", "N", "O"},
        {"DEB", "DEBSOR", "Debtors Sales Order", "D", "Y", "Y", "N", "O"},
        {"DEB", "DEBPMT", "Debtors Payment", "C", "N", "Y", "Y", "P"},
        {"DEB", "DEBPMR", "Debtors Payment Reversal", "D", "N", "N", "Y", "P"},
        {"DEB", "DEBJDR", "Debtors Debit Journal", "D", "N", "N", "Y", "J"},
        {"DEB", "DEBJCR", "Debtors Credit Journal", "C", "N", "N", "Y", "J"},
        {"DEB", "DEBSTM", "Debtors Statement", "", "N", "N", "N", "O"},
        {"UTL", "UTLGRD", "Saved Grid Filter", "", "N", "N", "N", "O"},
    };
    for (const auto& t : kTx)
        txtp.rows.push_back(Row()
                                .s("Suite", kSuite)
                                .s("ModCode", t.mod)
                                .s("TxTp", t.tp)
                                .s("TxTpDesc", t.desc)
                                .s("DrCr", t.drcr)
                                .s("ApplyTax", t.tax)
                                .s("AllowDiscount", t.disc)
                                .s("AllowGL", t.gl)
                                .s("TxTpType", t.type));
    out.push_back(txtp);

    TableData parms{"vcSysParmControl", {}};
    struct Parm {
        const char *type, *mod;
        int no;
        const char *name, *def;
    };
    static const Parm kParms[] = {
        {"C", "", 2, "Charity rounding lines on slips", "N"},
        {"C", "", 22, "Voucher barcode carries the voucher key", "N"},
        {"C", "", 29, "Currency name", "Rand"},
        {"C", "", 30, "Company setting 30", ""},
        {"C", "", 32, "Currency code", "ZAR"},
        {"C", "", 33, "Default selling price code", "P1"},
        {"C", "", 56, "SMTP host", ""},
        {"C", "", 57, "SMTP port", "25"},
        {"C", "", 58, "SMTP user", ""},
        {"C", "", 59, "SMTP password", ""},
        {"C", "", 60, "Default sender e-mail address", ""},
        {"C", "", 69, "Default bank code", ""},
        {"C", "", 73, "Loyalty programme active", "N"},
        {"C", "", 80, "Company setting 80", ""},
        {"C", "", 81, "Company setting 81", ""},
        {"C", "", 82, "Company setting 82", ""},
        {"C", "", 83, "Company setting 83", ""},
        {"C", "", 84, "Company setting 84", ""},
        {"C", "", 93, "Rewards card block on slips", "N"},
        {"B", "", 1, "Default warehouse", "01"},
        {"B", "", 2, "Report warehouse", "01"},
        {"B", "", 10, "Tender type 1", "01"},
        {"B", "", 11, "Tender type 2", "02"},
        {"B", "", 12, "Tender type 3", "03"},
        {"B", "", 13, "Tender type 4", "04"},
        {"B", "", 33, "Order line price code", "P1"},
        {"B", "", 63, "Cash sale print form by account", "N"},
        {"B", "", 83, "Order slips for the cash account", "N"},
        {"B", "", 140, "Warehouse heading on slips", "N"},
        {"B", "", 148, "Slip logo image code", ""},
        {"B", "", 149, "Branch details replace company details", "N"},
        {"M", "DEB", 37, "Balance-forward opening balance from the ledger", "N"},
        {"M", "POS", 15, "Document line print order", "0"},
        {"M", "POS", 17, "Serial numbers on documents", "N"},
        {"M", "TIL", 68, "Barcode on slips", "N"},
        {"M", "TIL", 79, "Savings line on slips", "N"},
        {"M", "TIL", 92, "Cage dispatching slips", "N"},
        {"M", "TIL", 93, "Cage printed by this till", ""},
        {"M", "TIL", 96, "Picking slips leave out items without stock", "N"},
        {"M", "SYS", 99, "SMS sender id", ""},
        {"M", "SYS", 104, "SMS gateway address", ""},
        {"M", "SYS", 105, "SMS gateway user", ""},
        {"M", "SYS", 106, "SMS gateway password", ""},
        {"M", "SYS", 186, "WhatsApp gateway address", ""},
        {"M", "SYS", 187, "WhatsApp gateway company code", ""},
        {"M", "SYS", 188, "WhatsApp gateway user", ""},
        {"M", "SYS", 189, "WhatsApp gateway token", ""},
        {"M", "SYS", 190, "WhatsApp gateway API version", ""},
        {"M", "SYS", 191, "WhatsApp gateway account code", ""},
        {"M", "VIP", 1, "Loyalty programme name", ""},
        {"M", "VIP", 5, "Loyalty message for members", ""},
        {"M", "VIP", 6, "Loyalty message for non-members", ""},
        {"M", "VIP", 17, "Loyalty points kind", "L"},
        {"M", "VIP", 21, "Show member points balance", "N"},
        {"M", "VIP", 22, "Show non-member message", "N"},
        {"M", "VIP", 23, "Loyalty setting 23", "N"},
    };
    for (const auto& p : kParms)
        parms.rows.push_back(Row()
                                 .s("Suite", kSuite)
                                 .s("ParmType", p.type)
                                 .s("ModCode", p.mod)
                                 .i("ParmNo", p.no)
                                 .s("ParmName", p.name)
                                 .s("DefaultValue", p.def));
    out.push_back(parms);

    TableData access{"vcSysAccess", {}};
    static const char* const kAccess[] = {"Remote Trade Desk: use the module", "Place an order", "View my documents",
                                          "View my statement", "Change my online password"};
    for (int i = 0; i < 5; ++i)
        access.rows.push_back(
            Row().s("Suite", kSuite).s("ModCode", "KWP").i("AccessNo", i + 1).s("AccessName", kAccess[i]));
    out.push_back(access);
    return out;
}

// ---------------------------------------------------------------- company tables

TableData DemoData::stkMaster() const
{
    TableData t{"STKMaster", {}};
    std::string created = text(periods_.front().from);
    for (const auto& it : items_) {
        double costIncl = it.zeroRated ? it.costExcl : round2(it.costExcl * 1.15);
        t.rows.push_back(Row()
                             .s("CO", kCO)
                             .s("Branch", kBranch)
                             .s("StockType", "S")
                             .s("StockCode", it.code)
                             .s("LinkCode", it.link)
                             .s("Description1", it.desc)
                             .s("VATCode", it.vatCode)
                             .s("DeptCode", it.dept)
                             .s("SubDept", it.dept + "01")
                             .s("Supplier", "SUP" + it.dept)
                             .s("SuppCode", it.code)
                             .s("BarCode", it.barcode)
                             .i("Units", it.units)
                             .i("Singles", 1)
                             .i("PackCase", it.packCase)
                             .n("Weight", it.weight)
                             .s("SerialTrack", "N")
                             .s("LinkedSerial", "N")
                             .s("KitFunction", "N")
                             .s("NegativeQty", "Y")
                             .s("PurchaseItem", "Y")
                             .s("SaleItem", "Y")
                             .s("InventoryItem", "Y")
                             .s("Status", "A")
                             .n("LastCostExcl", it.costExcl)
                             .n("LastCostIncl", costIncl)
                             .n("AvgCostExcl", it.costExcl)
                             .n("AvgCostIncl", costIncl)
                             .n("BuyCostExcl", it.costExcl)
                             .n("BuyCostIncl", costIncl)
                             .n("SugSell", it.p1)
                             .s("DefaultWH", "01")
                             .s("PackSize", it.size)
                             .s("OnlineRange", "Y")
                             .s("IsEnabled", "Y")
                             .s("IsHidden", "N")
                             .s("CreateDate", created)
                             .s("CreateTime", "08:00:00")
                             .s("CreateUser", "ADMIN")
                             .s("DTODate", created)
                             .s("DTOTime", "08:00:00")
                             .s("DTOUser", "ADMIN")
                             .s("Version", "1.00.00"));
    }
    return t;
}

TableData DemoData::stkPrice() const
{
    TableData t{"STKPrice", {}};
    std::string from = text(periods_.front().from);
    for (const auto& it : items_) {
        auto add = [&](const char* code, const char* desc, double incl) {
            double excl = exclOf(incl, it.zeroRated);
            double gp = excl > 0 ? round2((excl - it.costExcl) / excl * 100.0) : 0;
            double mup = it.costExcl > 0 ? round2((excl - it.costExcl) / it.costExcl * 100.0) : 0;
            t.rows.push_back(Row()
                                 .s("CO", kCO)
                                 .s("Branch", kBranch)
                                 .s("StockCode", it.code)
                                 .s("LinkCode", it.link)
                                 .s("PriceCode", code)
                                 .s("Description", desc)
                                 .s("FromDate", from)
                                 .n("Excl", excl)
                                 .n("Incl", incl)
                                 .n("MUP", mup)
                                 .n("GP", gp)
                                 .s("PriceRule", "N")
                                 .s("Rounding", "N")
                                 .s("DTODate", from)
                                 .s("DTOTime", "08:00:00")
                                 .s("DTOUser", "ADMIN"));
        };
        if (it.hasP1)
            add("P1", "Retail", it.p1);
        if (it.hasP2)
            add("P2", "Trade", it.p2);
    }
    return t;
}

TableData DemoData::stkBalance() const
{
    TableData t{"STKBalance", {}};
    for (const auto& it : items_) {
        for (int w = 0; w < it.balanceRows; ++w)
            t.rows.push_back(Row()
                                 .s("CO", kCO)
                                 .s("Branch", kBranch)
                                 .s("StockCode", it.code)
                                 .s("WH", w == 0 ? "01" : "02")
                                 .n("Onhand", w == 0 ? it.onhand : 24)
                                 .s("DTODate", todayText())
                                 .s("DTOTime", "06:00:00"));
    }
    return t;
}

TableData DemoData::debMaster() const
{
    TableData t{"DEBMaster", {}};
    std::map<std::string, double> balance;
    for (const auto& x : txns_)
        balance[x.account] += x.debit ? x.amount : -x.amount;
    std::string created = text(periods_.front().from);
    int n = 0;
    for (const auto& c : customers()) {
        ++n;
        t.rows.push_back(Row()
                             .s("CO", kCO)
                             .s("Branch", kBranch)
                             .s("Account", c.account)
                             .s("DebtorType", "D")
                             .s("Name", c.name)
                             .s("TradeName", c.tradeName)
                             .s("LegalName", c.name)
                             .s("BusAddress1", c.address[0])
                             .s("BusAddress2", c.address[1])
                             .s("BusAddress3", c.address[2])
                             .s("BusAddress4", c.address[3])
                             .s("BusPostCode", c.postCode)
                             .s("PostAddress1", *c.address[0] ? std::string("PO Box ") + std::to_string(100 + n) : "")
                             .s("PostAddress2", c.address[1])
                             .s("PostAddress3", c.address[2])
                             .s("PostAddress4", c.address[3])
                             .s("PostCode", c.postCode)
                             .s("Telephone", c.telephone)
                             .s("Telephone2", "")
                             .s("CellPhone", c.cellPhone)
                             .s("Email", c.email)
                             .s("Fax", "")
                             .s("IDNo", "")
                             .s("Contact", c.contact)
                             .s("AccountType", c.accountType)
                             .s("SaleType", c.saleType)
                             .s("VATIndicator", "I")
                             .s("Interest", "N")
                             .s("Status", "A")
                             .n("CreditLimit", c.creditLimit)
                             .s("LimitChk", "Y")
                             .s("Salesrep", "REP01")
                             .n("Balance", round2(balance[c.account]))
                             .s("PriceCat", c.priceCat)
                             .s("AllowPromo", "Y")
                             .s("CreateDate", created)
                             .s("CreateTime", "08:00:00")
                             .s("CreateUser", "ADMIN")
                             .s("DTODate", created)
                             .s("DTOTime", "08:00:00")
                             .s("DTOUser", "ADMIN")
                             .s("VATNumber", c.vatNumber)
                             .s("GroupType", "R")
                             .s("PayMthd", "EFT")
                             .s("Currency", "ZAR")
                             .i("TermFromValue", c.termValue)
                             .s("TermFromType", c.termType)
                             .s("TermFrom", c.termFrom)
                             .s("StmtFreq", "M")
                             .s("DefBranch", kBranch)
                             .s("CRMAccNo", std::string(c.account) == "CASH" ? "" : "CRM" + std::to_string(1000 + n))
                             .s("MailInd", "Y")
                             .s("SMSInd", "Y")
                             .s("ECommInd", c.eCommInd)
                             .s("ECommPswd", c.eCommPswd)
                             .s("CORegNo", c.regNo)
                             .s("PreAuthInd", "N")
                             .s("Grading", "A"));
    }
    return t;
}

// Aged balances per period: the D buckets age the balance by its newest
// debits (balance forward), the B buckets age each open document (open item).
TableData DemoData::debBalance() const
{
    TableData t{"DEBBalance", {}};
    std::set<std::string> accounts;
    for (const auto& x : txns_)
        accounts.insert(x.account);
    for (const auto& account : accounts) {
        for (int ap = 1; ap <= currentAP_; ++ap) {
            double d[8] = {}, b[8] = {};
            double balance = 0;
            for (const auto& x : txns_)
                if (x.account == account && x.ap <= ap)
                    balance += x.debit ? x.amount : -x.amount;
            balance = round2(balance);
            auto bucket = [&](int age) { return std::clamp(age, 0, 7); };
            if (balance < 0) {
                d[0] = balance;
            } else {
                double left = balance;
                for (auto it = txns_.rbegin(); it != txns_.rend() && left > 0; ++it) {
                    if (it->account != account || it->ap > ap || !it->debit)
                        continue;
                    double part = std::min(left, it->amount);
                    d[bucket(ap - it->ap)] += part;
                    left -= part;
                }
                d[7] += left;
            }
            for (std::size_t i = 0; i < txns_.size(); ++i) {
                const Txn& x = txns_[i];
                if (x.account != account || x.ap > ap)
                    continue;
                double settled = 0;
                for (const auto& a : allocations_)
                    if ((x.debit ? a.debit : a.credit) == i && txns_[x.debit ? a.credit : a.debit].ap <= ap)
                        settled += a.amount;
                double open = x.amount - settled;
                if (x.debit)
                    b[bucket(ap - x.ap)] += open;
                else
                    b[0] -= open;
            }
            Row r;
            r.s("CO", kCO).s("Branch", kBranch).s("DebtorType", "D").s("Account", account).i("AP", ap);
            static const char* const kD[] = {"DCurr", "D030", "D060", "D090", "D120", "D150", "D180", "Dover"};
            static const char* const kB[] = {"BCURR", "B030", "B060", "B090", "B120", "B150", "B180", "BOver"};
            for (int i = 0; i < 8; ++i)
                r.n(kD[i], round2(d[i])).n(kB[i], round2(b[i]));
            r.n("PDC", 0)
                .s("DTODate", ap == currentAP_ ? todayText() : text(periods_[ap - 1].to))
                .s("DTOTime", "23:00:00")
                .s("DTOUser", "ADMIN")
                .s("DTOMacID", "BACKOFFICE");
            t.rows.push_back(r);
        }
    }
    return t;
}

TableData DemoData::debTxan() const
{
    TableData t{"DEBTxan", {}};
    std::map<std::string, int> txNo;
    int glTrace = 7000;
    for (const auto& x : txns_) {
        bool invoice = x.txtp == "POSASL";
        double open = round2(x.amount - x.allocated);
        Row r;
        r.s("CO", kCO)
            .s("Branch", kBranch)
            .s("DebtorType", "D")
            .s("Account", x.account)
            .i("TxNo", ++txNo[x.account])
            .i("AP", x.ap)
            .s("TranDate", text(x.date))
            .s("TxTp", x.txtp)
            .s("DocNo", x.docNo)
            .s("Details", x.details)
            .s("Reference", x.reference)
            .s("DrCr", x.debit ? "D" : "C")
            .n("Amount", x.amount)
            .n("VATAmount", x.vat)
            .s("VATCode", x.vat != 0 ? "01" : "")
            .n("VATRate", x.vat != 0 ? 15 : 0)
            .n("Balance", open)
            .s("SourceBranch", kBranch)
            .s("PaymentDue", invoice || x.txtp == "DEBJDR" ? text(addDays(x.date, 30)) : "")
            .s("PaymentMethod", x.txtp == "DEBPMT" ? "EFT" : "")
            .s("PaymentRef", x.txtp == "DEBPMT" ? x.reference : "")
            .n("PaidAmount", x.allocated)
            .s("PaymentStatus", x.debit ? (open <= 0 ? "P" : x.allocated > 0 ? "A" : "O") : "")
            .s("PaymentDate", x.debit ? x.lastPaidDate : text(x.date))
            .i("GLTrace", ++glTrace)
            .s("BaseDocType", x.baseType)
            .s("BaseDocNo", x.baseNo)
            .s("BaseDocDate", x.baseDate)
            .s("PreviousPost", "N")
            .s("DTODate", text(x.date))
            .s("DTOTime", "17:30:00")
            .s("DTOUser", "ADMIN")
            .s("DTOMacID", "BACKOFFICE");
        t.rows.push_back(r);
    }
    return t;
}

void DemoData::documentTables(std::vector<TableData>& out) const
{
    TableData hdr{"DOCHeader", {}}, det{"DOCDetails", {}}, pay{"DOCPayments", {}};
    std::vector<const Doc*> ordered;
    for (const auto& d : docs_)
        ordered.push_back(&d);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Doc* a, const Doc* b) { return a->order < b->order; });
    for (const Doc* dp : ordered) {
        const Doc& d = *dp;
        const Customer& c = customer(d.account);
        bool payment = d.txtp == "DEBPMT";
        bool cash = d.txtp == "POSCSH" || d.txtp == "POSCSR";
        bool credit = d.txtp == "POSCSR" || d.txtp == "POSART" || payment;
        std::string date = text(d.date);
        double paid = 0, open = 0;
        for (const auto& x : txns_)
            if (x.key == d.key && x.txtp == "POSASL") {
                paid = x.allocated;
                open = round2(x.amount - x.allocated);
            }
        if (cash || payment)
            paid = d.incl;
        double tendered = cash && !credit ? std::ceil(d.incl / 50.0) * 50.0 : d.incl;
        std::string till = payment ? "900" : "001";
        std::string notes = d.txtp == "POSART" ? "Returned: damaged in transit" : "";
        hdr.rows.push_back(Row()
                               .s("CO", kCO)
                               .s("Branch", kBranch)
                               .s("TxTp", d.txtp)
                               .s("TillNo", till)
                               .s("CashierID", payment ? "ADMIN" : "C01")
                               .s("DocNo", d.docNo)
                               .s("Account", d.account)
                               .s("TranDate", date)
                               .s("TranTime", d.time)
                               .s("Name", c.name)
                               .s("Address1", c.address[0])
                               .s("Address2", c.address[1])
                               .s("Address3", c.address[2])
                               .s("Address4", c.address[3])
                               .s("Contact", c.contact)
                               .s("Telephone", c.telephone)
                               .s("EMail", c.email)
                               .s("VATNumber", c.vatNumber)
                               .s("SalesRep", "REP01")
                               .s("Reference", d.reference)
                               .s("BaseType", d.baseType)
                               .s("BaseRef", d.baseRef)
                               .s("VATIndicator", d.vatInvoice ? "I" : "N")
                               .s("ExportDoc", "N")
                               .n("TotalVAT", d.vat)
                               .n("TotalExcl", d.excl)
                               .n("TotalIncl", d.incl)
                               .n("TotalTaxable", d.taxable)
                               .n("TotalExempt", d.exempt)
                               .n("TotalCostExcl", d.costExcl)
                               .n("TotalCostIncl", d.costIncl)
                               .n("Profit", payment ? 0 : round2(d.excl - d.costExcl))
                               .i("AP", d.ap)
                               .s("WH", "01")
                               .s("PaymentDate", d.txtp == "POSASL" ? text(addDays(d.date, 30)) : date)
                               .s("Details", txDescription(d.txtp))
                               .s("Notes", notes)
                               .s("DeliveryMethod", payment ? "" : "COLLECT")
                               .s("DeliveryDate", date)
                               .s("Dispatch", "N")
                               .n("Cash", cash ? d.incl : 0)
                               .n("Transfers", payment ? d.incl : 0)
                               .n("Tendered", cash || payment ? tendered : 0)
                               .n("TenderChange", cash ? round2(tendered - d.incl) : 0)
                               .s("DTODate", date)
                               .s("DTOTime", d.time)
                               .s("DTOUser", payment ? "ADMIN" : "CASHIER1")
                               .s("DTOMacID", payment ? "BACKOFFICE" : "TILL001")
                               .i("CashUpnumber", payment ? 0 : 1000 + d.ap)
                               .s("CashUpdate", payment ? "" : date)
                               .s("CashUptime", payment ? "" : "18:00:00")
                               .s("UnAllocated", "N")
                               .n("Paid", paid)
                               .n("Balance", open)
                               .s("Status", "0")
                               .i("PrintCount", 1)
                               .s("DeliveryAddress1", c.address[0])
                               .s("DeliveryAddress2", c.address[1])
                               .s("DeliveryAddress3", c.address[2])
                               .s("DeliveryAddress4", c.address[3])
                               .s("ServerStatus", "Y")
                               .s("DrCr", credit ? "C" : "D")
                               .i("DetailLines", static_cast<long long>(d.lines.size()))
                               .n("FinalTotal", d.incl)
                               .s("Version", "1.00.00")
                               .s("SourceBranch", kBranch)
                               .s("InUse", "N")
                               .s("CellPhone", c.cellPhone)
                               .s("DispatchBranch", kBranch)
                               .s("OnlineAccount", "N"));
        int lineNo = 0;
        for (const auto& l : d.lines) {
            const Item& it = *l.item;
            double costIncl = it.zeroRated ? it.costExcl : round2(it.costExcl * 1.15);
            double totIncl = round2(l.qty * l.incl), totExcl = round2(l.qty * l.excl);
            double totCostExcl = round2(l.qty * it.costExcl), totCostIncl = round2(l.qty * costIncl);
            double profit = round2(totExcl - totCostExcl);
            det.rows.push_back(Row()
                                   .s("CO", kCO)
                                   .s("Branch", kBranch)
                                   .s("TxTp", d.txtp)
                                   .s("TillNo", till)
                                   .s("DocNo", d.docNo)
                                   .s("Account", d.account)
                                   .s("TranDate", date)
                                   .i("LineNo", ++lineNo)
                                   .s("StockCode", it.code)
                                   .s("LinkCode", it.link)
                                   .s("Description1", it.desc)
                                   .n("Quantity", l.qty)
                                   .n("Price", l.incl)
                                   .n("PriceExcl", l.excl)
                                   .n("PriceIncl", l.incl)
                                   .n("LineVAT", round2(totIncl - totExcl))
                                   .n("LineTotal", totIncl)
                                   .n("LineTotalExcl", totExcl)
                                   .n("LineTotalIncl", totIncl)
                                   .n("LinkQty", static_cast<double>(it.units) * l.qty)
                                   .s("VATCode", it.vatCode)
                                   .n("VATRate", it.zeroRated ? 0 : 15)
                                   .s("VATIndicator", "I")
                                   .n("CostExcl", it.costExcl)
                                   .n("CostIncl", costIncl)
                                   .n("TotalCostExcl", totCostExcl)
                                   .n("TotalCostIncl", totCostIncl)
                                   .n("Profit", profit)
                                   .s("Wh", "01")
                                   .s("SalesRep", "REP01")
                                   .s("Dept", it.dept)
                                   .s("SubDept", it.dept + "01")
                                   .i("Units", it.units)
                                   .n("Weight", it.weight)
                                   .s("StockType", "S")
                                   .i("AP", d.ap)
                                   .s("PriceCode", l.priceCode)
                                   .s("Promotion", "N")
                                   .s("PackSize", it.size)
                                   .s("SerialTrack", "N")
                                   .s("Status", "0")
                                   .s("BaseType", d.baseType)
                                   .s("BaseRef", d.baseRef)
                                   .s("FreeLineInd", "N")
                                   .s("CreditNoteReason", credit ? "Damaged stock" : "")
                                   .s("BarCode", it.barcode)
                                   .n("QtyInvoice", l.qty)
                                   .n("QtyBalance", l.qty)
                                   .s("DrCr", credit ? "C" : "D")
                                   .n("FinalTotal", totIncl)
                                   .n("ManProfit", profit)
                                   .n("ManVAT", round2(totIncl - totExcl))
                                   .n("ManTotal", totIncl)
                                   .n("AvgCostExcl", it.costExcl)
                                   .n("AvgCostIncl", costIncl)
                                   .s("SourceBranch", kBranch)
                                   .n("BasePrice", l.excl)
                                   .s("BasePriceCode", l.priceCode)
                                   .s("PriceChange", "N")
                                   .n("ManQty", l.qty)
                                   .n("ManPrice", l.incl));
        }
        if (cash || payment)
            pay.rows.push_back(Row()
                                   .s("CO", kCO)
                                   .s("Branch", kBranch)
                                   .s("TxTp", d.txtp)
                                   .s("TillNo", till)
                                   .s("DocNo", d.docNo)
                                   .s("PayCode", payment ? "04" : "01")
                                   .i("LineNo", 1)
                                   .n("Amount", d.incl)
                                   .s("Status", "0")
                                   .s("CashUpNumber", payment ? "" : std::to_string(1000 + d.ap))
                                   .s("CashUpDate", payment ? "" : date)
                                   .s("TranDate", date)
                                   .s("Account", d.account)
                                   .s("SourceBranch", kBranch));
    }
    out.push_back(hdr);
    out.push_back(det);
    out.push_back(pay);
}

std::vector<TableData> DemoData::company() const
{
    std::vector<TableData> out;
    std::string today = todayText();
    std::string since = text(periods_.front().from);

    out.push_back({"SYSCompany",
                   {Row()
                        .s("CO", kCO)
                        .s("COName", "Demo Trading Company (Pty) Ltd")
                        .s("COBusAddress1", "12 Market Street")
                        .s("COBusAddress2", "Industria")
                        .s("COBusAddress3", "Johannesburg")
                        .s("COBusAddress4", "2093")
                        .s("COPostAddress1", "PO Box 1200")
                        .s("COPostAddress2", "Industria")
                        .s("COPostAddress3", "Johannesburg")
                        .s("COPostAddress4", "2042")
                        .s("COPhone", "011 555 0100")
                        .s("COFax", "011 555 0199")
                        .s("COEmail", "orders@demo-trading.example")
                        .s("CORegNo", "2010/012345/07")
                        .s("COVATNo", "4012345678")
                        .s("COGroup", "DEMO")
                        .s("COWebSite", "www.demo-trading.example")
                        .s("COBankName", "Demo Bank")
                        .s("COBranchName", "Market Street")
                        .s("COBranchCode", "250655")
                        .s("COAccNo", "62000000001")
                        .s("COAccName", "Demo Trading Company")
                        .s("SerialNo", "DEMO-0001")
                        .i("Branches", 1)
                        .s("ShortName", "Demo Trading")}});
    out.push_back({"SYSBranch",
                   {Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("BRName", "Demo Trading - Head Office")
                        .s("ShortName", "Head Office")
                        .s("BRBusAddress1", "12 Market Street")
                        .s("BRBusAddress2", "Industria")
                        .s("BRBusAddress3", "Johannesburg")
                        .s("BRBusAddress4", "2093")
                        .s("BRPostAddress1", "PO Box 1200")
                        .s("BRPostAddress2", "Industria")
                        .s("BRPostAddress3", "Johannesburg")
                        .s("BRPostAddress4", "2042")
                        .s("BRTel", "011 555 0100")
                        .s("BRFax", "011 555 0199")
                        .s("BREmail", "headoffice@demo-trading.example")
                        .s("TradingBranch", "Y")
                        .s("BranchCategory", "S")
                        .s("BranchType", "H")
                        .s("Online", "Y")
                        .s("BRWebSite", "www.demo-trading.example")
                        .s("Loyalty", "N")
                        .s("BRBankName", "Demo Bank")
                        .s("BRBranchName", "Market Street")
                        .s("BRBranchCode", "250655")
                        .s("BRAccNo", "62000000001")
                        .s("BRAccName", "Demo Trading Company")
                        .s("BRRegNo", "2010/012345/07")
                        .s("BRVATNo", "4012345678")}});
    out.push_back({"SYSBRShare",
                   {Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("SHSTK", kBranch)
                        .s("SHCRD", kBranch)
                        .s("SHDEB", kBranch)
                        .s("SHGLG", kBranch)
                        .s("SHPUR", kBranch)
                        .s("SHVIP", kBranch)}});

    TableData ap{"SYSAP", {}};
    for (const auto& p : periods_) {
        bool open = p.ap == currentAP_ || p.ap == currentAP_ - 1;
        ap.rows.push_back(Row()
                              .s("CO", kCO)
                              .i("AP", p.ap)
                              .s("FromDate", text(p.from))
                              .s("ToDate", text(p.to))
                              .s("YearEnd", p.from.m == 12 ? "Y" : "N")
                              .s("YearEndRun", "")
                              .s("APActive", p.ap <= currentAP_ ? "Y" : "N")
                              .s("APOpen", open ? "Y" : "N")
                              .i("GLYear", p.from.y));
    }
    out.push_back(ap);

    out.push_back({"SYSCurrencyMst",
                   {Row().s("CCYCode", "ZAR").s("CCYName", "South African Rand").s("CCYFactor", "M").s("CCYSymbol", "R").i(
                        "CCYNumCode", 710)}});
    out.push_back({"GLGBankMaster",
                   {Row()
                        .s("CO", kCO)
                        .s("BankCode", "BANK01")
                        .s("BankName", "Demo Bank")
                        .s("BranchName", "Market Street")
                        .s("BranchCode", "250655")
                        .s("BankAccNo", "62000000001")
                        .s("BankAccName", "Demo Trading Company")
                        .i("GLAccNo", 8400)}});
    out.push_back({"SYSDBConfig", {Row().s("DBVersion", "14.29.41").s("LastUpgrade", today)}});

    out.push_back({"SYSUser",
                   {Row()
                        .s("UserCode", "KWPUSER")
                        .s("UserPswd", "PLAVIND")
                        .s("UserName", "Remote Trade Desk")
                        .i("UserID", 900)
                        .s("Status", "A")
                        .s("DefCO", kCO)
                        .s("PswdDate", since)
                        .s("DefBranch", kBranch)
                        .s("DefSalesrep", "WEB01")
                        .s("DefAccount", "CASH")
                        .s("DefTillNo", "999")
                        .s("InUse", "N")
                        .s("UserGroup", "WEB")
                        .s("Supervisor", "N")
                        .s("AllowViewCost", "N")
                        .s("AllowViewProfit", "N")
                        .s("DefWH", "01")
                        .s("License", "Y")
                        .s("DefaultPrinter", "")
                        .s("UseSession", "N")
                        .s("EMail", "")
                        .s("CellNo", "")}});
    out.push_back({"SYSUserGroup",
                   {Row()
                        .s("CO", kCO)
                        .s("UserGroup", "WEB")
                        .s("GroupDesc", "Online customers")
                        .s("GroupType", "W")
                        .s("AllowViewCost", "N")
                        .s("AllowViewProfit", "N")}});
    out.push_back({"SYSUserComp", {Row().s("UserCode", "KWPUSER").s("CO", kCO).s("Branch", kBranch).s("ModCode", "KWP")}});
    out.push_back({"POSCOFTillMst",
                   {Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("TillNo", "999")
                        .s("VisUser", "KWPUSER")
                        .s("Name", "Web orders")
                        .s("Status", "A")}});
    out.push_back({"POSTillMaster",
                   {Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("TillNo", "001")
                        .s("CashierID", "C01")
                        .s("Name", "Front till 1")
                        .s("Status", "O")
                        .s("AdminTill", "N"),
                    Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("TillNo", "999")
                        .s("CashierID", "KWPUSER")
                        .s("Name", "Web orders")
                        .s("Status", "O")
                        .s("AdminTill", "N")}});

    TableData params{"SYSParameter", {}};
    struct Param {
        const char *branch, *mod;
        int no;
        const char *name, *value, *type;
    };
    static const Param kParams[] = {
        {"", "", 29, "Currency name", "Rand", "C"},
        {"", "", 30, "Company setting 30", "N", "C"},
        {"", "", 32, "Currency code", "ZAR", "C"},
        {"", "", 33, "Default selling price code", "P1", "C"},
        {"", "", 57, "SMTP port", "25", "C"},
        {"", "", 60, "Default sender e-mail address", "orders@demo-trading.example", "C"},
        {"", "", 69, "Default bank code", "BANK01", "C"},
        {"", "", 73, "Loyalty programme active", "N", "C"},
        {"001", "", 1, "Default warehouse", "01", "B"},
        {"001", "", 2, "Report warehouse", "01", "B"},
        {"001", "", 10, "Tender type 1", "01", "B"},
        {"001", "", 11, "Tender type 2", "02", "B"},
        {"001", "", 12, "Tender type 3", "03", "B"},
        {"001", "", 13, "Tender type 4", "04", "B"},
        {"001", "", 33, "Order line price code", "P1", "B"},
        {"001", "", 63, "Cash sale print form by account", "N", "B"},
        {"001", "", 83, "Order slips for the cash account", "N", "B"},
        {"001", "", 140, "Warehouse heading on slips", "N", "B"},
        {"001", "", 149, "Branch details replace company details", "N", "B"},
        {"001", "DEB", 37, "Balance-forward opening balance from the ledger", "Y", "M"},
        {"001", "POS", 15, "Document line print order", "8", "M"},
        {"001", "POS", 17, "Serial numbers on documents", "N", "M"},
        {"001", "TIL", 92, "Cage dispatching slips", "N", "M"},
        {"001", "SYS", 99, "SMS sender id", "DEMOTRADE", "M"},
    };
    for (const auto& p : kParams)
        params.rows.push_back(Row()
                                  .s("CO", kCO)
                                  .s("Branch", p.branch)
                                  .s("ModCode", p.mod)
                                  .s("UserCode", "")
                                  .i("ParamNo", p.no)
                                  .s("ParamName", p.name)
                                  .s("ParamValue", p.value)
                                  .s("ParamType", p.type));
    out.push_back(params);

    out.push_back({"SYSTax",
                   {Row().i("SeqNo", 1).s("TaxCode", "01").s("TaxDesc", "Standard rate").n("TaxRate", 15).s("SARSTaxCode", "01").s(
                        "SARSTaxDesc", "Standard rated supplies").s("SysLock", "Y"),
                    Row().i("SeqNo", 2).s("TaxCode", "00").s("TaxDesc", "Zero rated").n("TaxRate", 0).s("SARSTaxCode", "02").s(
                        "SARSTaxDesc", "Zero rated supplies").s("SysLock", "Y"),
                    Row().i("SeqNo", 3).s("TaxCode", "02").s("TaxDesc", "Exempt").n("TaxRate", 0).s("SARSTaxCode", "03").s(
                        "SARSTaxDesc", "Exempt supplies").s("SysLock", "Y")}});

    TableData grpAccess{"SYSGrpAccess", {}};
    static const char* const kAccess[] = {"Remote Trade Desk: use the module", "Place an order", "View my documents",
                                          "View my statement", "Change my online password"};
    for (int i = 0; i < 5; ++i)
        grpAccess.rows.push_back(Row()
                                     .s("CO", kCO)
                                     .s("UserGroup", "WEB")
                                     .s("ModCode", "KWP")
                                     .i("AccessNo", i + 1)
                                     .s("AccessName", kAccess[i])
                                     .s("Options", "Y"));
    out.push_back(grpAccess);
    out.push_back({"SysRepAccessLevel",
                   {Row().i("AccessLevel", 1).s("Description", "Customer documents"),
                    Row().i("AccessLevel", 2).s("Description", "Management reports")}});
    out.push_back({"SYSGrpRepAccess", {Row().s("CO", kCO).s("UserGroup", "WEB").i("AccessLevel", 1)}});

    TableData numbers{"SYSNumbers", {}};
    std::vector<std::tuple<std::string, std::string, long long>> series;
    for (const auto& [txtp, last] : lastNumbers_)
        series.emplace_back(txtp.substr(0, 3) == "DEB" ? "DEB" : "POS", txtp, last);
    series.emplace_back("DEB", "DEBQOT", 600000);
    series.emplace_back("DEB", "DEBSOR", 650000);
    series.emplace_back("POS", "POSPIK", 700000);
    series.emplace_back("UTL", "UTLGRD", 0);
    for (const auto& [mod, txtp, last] : series)
        numbers.rows.push_back(Row()
                                   .s("CO", kCO)
                                   .s("Branch", kBranch)
                                   .s("ModCode", mod)
                                   .s("TxTp", txtp)
                                   .s("FieldCode", "")
                                   .i("Number", last));
    out.push_back(numbers);

    out.push_back({"SYSSalesReps",
                   {Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("RepCode", "REP01")
                        .s("RepName", "Sales Desk")
                        .s("EarnComm", "N")
                        .s("Telephone", "011 555 0110")
                        .s("EMail", "sales@demo-trading.example"),
                    Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("RepCode", "WEB01")
                        .s("RepName", "Web Orders")
                        .s("EarnComm", "N")
                        .s("Telephone", "011 555 0120")
                        .s("EMail", "web@demo-trading.example")}});
    out.push_back({"SYSMessage",
                   {Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("ModCode", "POS")
                        .s("MsgCode", "MSG01")
                        .s("MsgName", "Slip footer")
                        .s("MsgText", "Thank you for your support!")}});

    TableData txtp{"SYSTxTp", {}};
    struct Tx {
        const char *mod, *tp, *desc, *drcr;
    };
    static const Tx kTx[] = {
        {"POS", "POSCSH", "Cash Sale", "D"},         {"POS", "POSASL", "Account Sale", "D"},
        {"POS", "POSCSR", "Cash Return", "C"},       {"POS", "POSART", "Account Return", "C"},
        {"POS", "POSPIK", "Picking Slip", "D"},      {"DEB", "DEBQOT", "Debtors Quotation", "D"},
        {"DEB", "DEBSOR", "Debtors Sales Order", "D"}, {"DEB", "DEBPMT", "Debtors Payment", "C"},
        {"DEB", "DEBJDR", "Debtors Debit Journal", "D"}, {"DEB", "DEBJCR", "Debtors Credit Journal", "C"},
    };
    int seq = 0;
    for (const auto& t : kTx)
        txtp.rows.push_back(Row()
                                .s("ModCode", t.mod)
                                .s("TxTp", t.tp)
                                .s("TxTpDesc", t.desc)
                                .s("DrCr", t.drcr)
                                .s("ApplyTax", "Y")
                                .s("AllowDiscount", "Y")
                                .s("AllowGL", "Y")
                                .s("TxTpType", "S")
                                .i("DefSeqNo", ++seq));
    out.push_back(txtp);

    out.push_back({"SYSTender",
                   {Row().s("CO", kCO).s("TenderType", "01").s("TenderDesc", "Cash").s("AllowSubTypes", "N").i("DisplaySeq", 1),
                    Row().s("CO", kCO).s("TenderType", "02").s("TenderDesc", "Cheque").s("AllowSubTypes", "N").i("DisplaySeq", 2),
                    Row().s("CO", kCO).s("TenderType", "03").s("TenderDesc", "Card").s("AllowSubTypes", "N").i("DisplaySeq", 3),
                    Row().s("CO", kCO).s("TenderType", "04").s("TenderDesc", "EFT").s("AllowSubTypes", "N").i("DisplaySeq", 4)}});
    out.push_back({"SYSForms",
                   {Row()
                        .s("FormCode", "SLIP1")
                        .s("FormName", "Till slip 80mm")
                        .s("FormType", "S")
                        // A name CUPS accepts for a queue: README shows the one command that makes it.
                        .s("DefaultPrinter", "VTXSLIP")
                        .s("ReportName", "")
                        .s("MsgModCode", "POS")
                        .s("MsgMod", "MSG01")
                        .s("DirectPrint", "Y"),
                    Row()
                        .s("FormCode", "QUOTE01")
                        .s("FormName", "Quotation")
                        .s("FormType", "R")
                        .s("DefaultPrinter", "")
                        .s("ReportName", "QUOTE01")
                        .s("DirectPrint", "N"),
                    Row()
                        .s("FormCode", "DEBPMT01")
                        .s("FormName", "Debtor payment receipt")
                        .s("FormType", "R")
                        .s("DefaultPrinter", "")
                        .s("ReportName", "DEBPMT01")
                        .s("DirectPrint", "N")}});
    TableData defForms{"SYSDefForms", {}};
    for (const char* tp : {"POSCSH", "POSASL", "POSCSR", "POSART"})
        defForms.rows.push_back(Row()
                                    .s("CO", kCO)
                                    .s("Branch", "")
                                    .s("TxTp", tp)
                                    .s("FormCode", "SLIP1")
                                    .s("FormName", "Till slip 80mm")
                                    .i("PrtCopies", 1)
                                    .s("DirectPrint", "Y"));
    defForms.rows.push_back(
        Row().s("CO", kCO).s("Branch", "").s("TxTp", "DEBQOT").s("FormCode", "QUOTE01").s("FormName", "Quotation").i("PrtCopies", 1));
    defForms.rows.push_back(Row()
                                .s("CO", kCO)
                                .s("Branch", "")
                                .s("TxTp", "DEBPMT")
                                .s("FormCode", "DEBPMT01")
                                .s("FormName", "Debtor payment receipt")
                                .i("PrtCopies", 1));
    out.push_back(defForms);

    out.push_back({"SYSWH",
                   {Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("WH", "01")
                        .s("WHName", "Main warehouse")
                        .s("WHAddress1", "12 Market Street")
                        .s("WHAddress2", "Industria")
                        .s("WHAddress3", "Johannesburg")
                        .s("WHAddress4", "2093")
                        .s("WHTel", "011 555 0130"),
                    Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("WH", "02")
                        .s("WHName", "Overflow store")
                        .s("WHAddress1", "14 Market Street")
                        .s("WHAddress2", "Industria")
                        .s("WHAddress3", "Johannesburg")
                        .s("WHAddress4", "2093")
                        .s("WHTel", "011 555 0131")}});
    out.push_back({"SYSRepImages",
                   {Row().s("CO", kCO).s("ImageCode", "IMGMAIN").s("ImageName", "Main window picture"),
                    Row().s("CO", kCO).s("ImageCode", "IMAGESMALL").s("ImageName", "Slip and report logo")}});

    // Employees: one has a birthday today (born in a year that has the day).
    char birthday[40], other[40];
    Date later = addDays(today_, 45);
    std::snprintf(birthday, sizeof birthday, "%04d/%02d/%02d", today_.y - 32, today_.m, today_.d);
    std::snprintf(other, sizeof other, "%04d/%02d/%02d", later.m == 2 && later.d == 29 ? 1984 : 1985, later.m, later.d);
    out.push_back({"EMPMaster",
                   {Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("EmplNo", "EMP001")
                        .s("EmplName", "Naledi Khumalo")
                        .s("BirthDate", birthday)
                        .s("IDNo", "9001010000001")
                        .s("Telephone", "011 555 0141")
                        .s("CellPhone", "0820000141")
                        .s("Status", "A"),
                    Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("EmplNo", "EMP002")
                        .s("EmplName", "Pieter van Wyk")
                        .s("BirthDate", other)
                        .s("IDNo", "8501010000002")
                        .s("Telephone", "011 555 0142")
                        .s("CellPhone", "0820000142")
                        .s("Status", "A")}});

    out.push_back(debMaster());
    out.push_back({"DEBContacts",
                   {Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("DebtorType", "D")
                        .s("Account", "ACC001")
                        .s("Title", "Ms")
                        .s("Name", "Lerato")
                        .s("Surname", "Dube")
                        .s("Designation", "Buyer")
                        .s("CellPhone", "0820000101")
                        .s("EMail", "accounts@greenway.example")
                        .s("MailStmt", "Y")
                        .s("MailInv", "Y")
                        .s("MailOTP", "N")
                        .s("SMSOTP", "Y")
                        .s("Status", "A")
                        .i("PrtySeq", 1)
                        .s("SMSTxans", "Y")
                        .s("SMSMarketing", "N")
                        .s("WhatsAppTxans", "Y"),
                    Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("DebtorType", "D")
                        .s("Account", "ACC001")
                        .s("Title", "Mr")
                        .s("Name", "Johan")
                        .s("Surname", "Pretorius")
                        .s("Designation", "Store manager")
                        .s("CellPhone", "0820000111")
                        .s("EMail", "manager@greenway.example")
                        .s("MailStmt", "N")
                        .s("MailInv", "Y")
                        .s("MailOTP", "N")
                        .s("SMSOTP", "N")
                        .s("Status", "A")
                        .i("PrtySeq", 2)
                        .s("SMSTxans", "N")
                        .s("SMSMarketing", "N")
                        .s("WhatsAppTxans", "N"),
                    Row()
                        .s("CO", kCO)
                        .s("Branch", kBranch)
                        .s("DebtorType", "D")
                        .s("Account", "ACC002")
                        .s("Title", "Mr")
                        .s("Name", "Sipho")
                        .s("Surname", "Nkosi")
                        .s("Designation", "Owner")
                        .s("CellPhone", "0820000202")
                        .s("EMail", "hello@hilltopcafe.example")
                        .s("MailStmt", "Y")
                        .s("MailInv", "Y")
                        .s("MailOTP", "N")
                        .s("SMSOTP", "Y")
                        .s("Status", "A")
                        .i("PrtySeq", 1)
                        .s("SMSTxans", "Y")
                        .s("SMSMarketing", "N")
                        .s("WhatsAppTxans", "N")}});

    TableData dept{"STKDept", {}};
    for (const auto& d : departments())
        dept.rows.push_back(Row().s("CO", kCO).s("DeptCode", d.code).s("Description", d.name));
    dept.rows.push_back(Row().s("CO", kCO).s("DeptCode", "BUL").s("Description", "Bulk & Catering"));
    out.push_back(dept);
    out.push_back(stkMaster());
    out.push_back(stkPrice());
    out.push_back(stkBalance());

    documentTables(out);
    out.push_back(debTxan());
    out.push_back(debBalance());
    return out;
}

// ---------------------------------------------------------------- pictures

// A 24-bit BMP: a band of the given colour with a lighter frame and stripe.
db::Blob makeBmp(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    int rowBytes = (width * 3 + 3) / 4 * 4;
    std::uint32_t dataSize = static_cast<std::uint32_t>(rowBytes * height);
    db::Blob out(54 + dataSize, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    put32(34, dataSize);
    put32(38, 2835);
    put32(42, 2835);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool frame = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
            bool stripe = (x + y) % 24 < 4;
            std::size_t at = 54 + static_cast<std::size_t>(y * rowBytes + x * 3);
            std::uint8_t f = frame ? 255 : stripe ? 200 : 0;
            out[at] = frame || stripe ? f : b;
            out[at + 1] = frame || stripe ? f : g;
            out[at + 2] = frame || stripe ? f : r;
        }
    }
    return out;
}

// ---------------------------------------------------------------- building

class Builder {
public:
    Builder(const std::string& folder, DemoOutcome& outcome) : folder_(folder), outcome_(outcome) {}

    bool open(db::Connection& con, const std::string& catalog)
    {
        // The builder is the one that makes the demo's databases.
        if (con.open(demoConnectionString(folder_, catalog) + "Create If Missing=True;"))
            return true;
        return fail(catalog + ": " + con.lastError().message);
    }

    bool ensureSchema(db::Connection& con, const std::string& label, const std::string& schemaText)
    {
        std::set<std::string> tables, indexes;
        std::map<std::string, std::set<std::string>> columns;
        auto t = con.query("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES");
        auto c = t ? con.query("SELECT TABLE_NAME, COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS") : std::nullopt;
        auto x = c ? con.query("SELECT name FROM SysIndexes") : std::nullopt;
        if (!x)
            return fail(label + ": " + con.lastError().message);
        for (const auto& r : t->rows)
            tables.insert(lower(r[0].toString()));
        for (const auto& r : c->rows)
            columns[lower(r[0].toString())].insert(lower(r[1].toString()));
        for (const auto& r : x->rows)
            indexes.insert(lower(r[0].toString()));
        for (const auto& def : parseSchema(schemaText)) {
            std::string batch;
            if (!tables.count(lower(def.name))) {
                batch = def.create + " ;\r\n";
                for (const auto& [name, sql] : def.indexes)
                    batch += sql + " ;\r\n";
                outcome_.created.push_back(label + "." + def.name);
            } else {
                const auto& have = columns[lower(def.name)];
                for (const auto& [name, sql] : def.columns)
                    if (!have.count(lower(name))) {
                        batch += "ALTER TABLE [dbo].[" + def.name + "] ADD " + sql + " ;\r\n";
                        outcome_.altered.push_back(label + "." + def.name + "." + name);
                    }
                for (const auto& [name, sql] : def.indexes)
                    if (!indexes.count(lower(name)))
                        batch += sql + " ;\r\n";
            }
            if (!batch.empty() && !con.execBatch(batch))
                return fail(label + "." + def.name + ": " + con.lastError().message);
        }
        return true;
    }

    // Writes a table's demo rows when it has none. Columns the row does not
    // name get '' (text) or 0 (numbers), as the suite's own programs leave
    // them; pictures stay null.
    bool fill(db::Connection& con, const std::string& label, const TableData& data)
    {
        auto count = con.query("SELECT COUNT(*) AS N FROM [" + data.table + "]");
        if (!count)
            return fail(label + "." + data.table + ": " + con.lastError().message);
        if (count->rows[0][0].toInt() > 0 || data.rows.empty())
            return true;
        auto info = con.query("SELECT COLUMN_NAME, DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = " +
                              q(data.table) + " ORDER BY ORDINAL_POSITION");
        if (!info)
            return fail(label + "." + data.table + ": " + con.lastError().message);
        std::vector<ColumnInfo> cols;
        for (const auto& r : info->rows)
            cols.push_back({r[0].toString(), lower(r[1].toString())});
        static const std::set<std::string> textTypes = {"nvarchar", "varchar", "nchar", "char", "ntext", "text"};
        static const std::set<std::string> numberTypes = {"int",  "bigint", "smallint", "tinyint", "bit",
                                                          "float", "real",  "money",    "decimal", "numeric"};
        std::string batch;
        for (const auto& row : data.rows) {
            std::map<std::string, std::string> given;
            for (const auto& [col, literal] : row.cells())
                given[lower(col)] = literal;
            std::string names, values;
            for (std::size_t i = 0; i < cols.size(); ++i) {
                std::string key = lower(cols[i].name);
                std::string literal;
                auto g = given.find(key);
                if (g != given.end()) {
                    literal = g->second;
                    given.erase(g);
                } else if (i == 0 && key == "recid") {
                    continue; // identity
                } else if (textTypes.count(cols[i].type)) {
                    literal = "''";
                } else if (numberTypes.count(cols[i].type)) {
                    literal = "0";
                } else {
                    continue;
                }
                names += (names.empty() ? "[" : ", [") + cols[i].name + "]";
                values += (values.empty() ? "" : ", ") + literal;
            }
            if (!given.empty())
                return fail(label + "." + data.table + ": the demo data names a column the table lacks: " +
                            given.begin()->first);
            batch += "INSERT INTO [" + data.table + "] (" + names + ") VALUES (" + values + ") ;\r\n";
        }
        if (!con.execBatch(batch))
            return fail(label + "." + data.table + ": " + con.lastError().message);
        outcome_.filled.push_back(label + "." + data.table);
        return true;
    }

    bool pictures(db::Connection& con)
    {
        struct Pic {
            const char* code;
            db::Blob data;
        };
        for (const Pic& p : {Pic{"IMGMAIN", makeBmp(240, 96, 0x1F, 0x6F, 0x3F)},
                             Pic{"IMAGESMALL", makeBmp(192, 64, 0x10, 0x10, 0x10)}})
            if (!con.execWithBlob("UPDATE SYSRepImages SET ImageData = :img WHERE CO = " + q(kCO) +
                                      " AND ImageCode = " + q(p.code) + " AND ImageData IS NULL",
                                  "img", p.data))
                return fail(std::string(kDemoCompanyDB) + ".SYSRepImages: " + con.lastError().message);
        return true;
    }

    bool writeFileIfChanged(const fs::path& file, const std::string& content, bool onlyWhenMissing)
    {
        std::error_code ec;
        if (fs::exists(file, ec)) {
            if (onlyWhenMissing)
                return true;
            std::ifstream in(file, std::ios::binary);
            std::stringstream have;
            have << in.rdbuf();
            if (have.str() == content)
                return true;
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << content;
        out.close();
        if (!out) {
            // A partial settings file would be read as a whole one.
            fs::remove(file, ec);
            return fail("cannot write " + file.string());
        }
        outcome_.files.push_back(file.filename().string());
        return true;
    }

    bool fail(const std::string& why)
    {
        outcome_.error = why;
        return false;
    }

private:
    std::string folder_;
    DemoOutcome& outcome_;
};

std::string settingsText(const std::string& host)
{
    return std::string("[COMMON]\n") + "Connector=SQLOLEDB.1\n" + "Host=" + host + "\n" + "User=" + kDemoDBUser + "\n" +
           "Pswd=" + kDemoDBPassword + "\n" + "DBName=" + kDemoCommonDB + "\n" + "\n[Local]\n" + "Host=" + host + "\n" +
           "User=" + kDemoDBUser + "\n" + "Pswd=" + kDemoDBPassword + "\n" + "DBName=" + kDemoLocalDB + "\n";
}

} // namespace

std::string machineToday()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    return text(Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday});
}

std::string demoConnectionString(const std::string& absoluteFolder, const std::string& catalog)
{
    return std::string("Provider=SQLOLEDB.1;User ID=") + kDemoDBUser + ";Password=" + kDemoDBPassword +
           ";Initial Catalog=" + catalog + ";Data Source=" + db::ConnectionString::quote("embedded:" + absoluteFolder) +
           ";Connect Timeout=15;Encrypt=Optional;MARS Connection=True;OLE DB Services=-1;Application Name=vtxdemo;";
}

DemoOutcome buildDemo(const std::string& folder, const std::string& today, bool pinClock)
{
    DemoOutcome outcome;
    outcome.today = today.empty() ? machineToday() : today;
    auto date = parseDate(outcome.today);
    if (!date) {
        outcome.error = "today must be a date written yyyy/mm/dd: " + outcome.today;
        return outcome;
    }
    if (folder.empty()) {
        outcome.error = "no folder given";
        return outcome;
    }
    std::error_code ec;
    std::string abs = fs::absolute(fs::path(folder), ec).lexically_normal().string();
    while (abs.size() > 1 && abs.back() == '/')
        abs.pop_back();
    outcome.folder = abs;
    std::string host = "embedded:" + abs;
    if (abs.find(';') != std::string::npos) {
        outcome.error = "the folder's path may not contain ';' (it goes into connection strings): " + abs;
        return outcome;
    }
    if (host.size() > kHostWidth) {
        outcome.error = "the folder's path is too long: the suite keeps the host \"" + host + "\" in " +
                        std::to_string(kHostWidth) + " characters; use a folder with a shorter path";
        return outcome;
    }
    fs::create_directories(abs, ec);
    if (!fs::is_directory(abs)) {
        outcome.error = "cannot create the folder " + abs;
        return outcome;
    }

    Builder b(abs, outcome);
    if (pinClock) {
        std::string clock = outcome.today.substr(0, 4) + "-" + outcome.today.substr(5, 2) + "-" + outcome.today.substr(8, 2);
        if (!b.writeFileIfChanged(fs::path(abs) / "engine.conf", "clock=" + clock + " 09:00:00\n", false))
            return outcome;
    }

    DemoData data(*date, host);
    if (!data.problem().empty()) {
        outcome.error = data.problem();
        return outcome;
    }
    {
        db::Connection con;
        if (!b.open(con, kDemoCommonDB) || !b.ensureSchema(con, kDemoCommonDB, schema_text::common()))
            return outcome;
        for (const auto& t : data.common())
            if (!b.fill(con, kDemoCommonDB, t))
                return outcome;
        std::string reportError;
        if (!installDemoReports(con, reportError)) {
            outcome.error = std::string(kDemoCommonDB) + "." + reportError;
            return outcome;
        }
    }
    {
        db::Connection con;
        if (!b.open(con, kDemoCompanyDB) || !b.ensureSchema(con, kDemoCompanyDB, schema_text::company()))
            return outcome;
        for (const auto& t : data.company())
            if (!b.fill(con, kDemoCompanyDB, t))
                return outcome;
        if (!b.pictures(con))
            return outcome;
    }
    {
        // The local database stays empty; the builder makes its file.
        db::Connection con;
        if (!b.open(con, kDemoLocalDB))
            return outcome;
    }
    if (!b.writeFileIfChanged(fs::path(abs) / kDemoSettingsFile, settingsText(host), true))
        return outcome;
    outcome.ok = true;
    return outcome;
}

} // namespace suite

namespace suite {

namespace {

const char* const kScaleWords[] = {"Maize",  "Rooibos", "Coffee", "Sugar", "Flour",  "Rice",   "Beans",  "Soap",
                                   "Tissue", "Candle",  "Juice",  "Milk",  "Cereal", "Pasta",  "Salt",   "Tea",
                                   "Cocoa",  "Jam",     "Oil",    "Vinegar", "Biscuit", "Polish", "Bleach", "Matches"};

std::string scaleCode(const char* prefix, long long i)
{
    char b[32];
    std::snprintf(b, sizeof b, "%s%06lld", prefix, i);
    return b;
}

// Rows go in as INSERTs of 500 rows, 20 of them to a transaction.
bool insertRows(db::Connection& con, const std::string& head, long long count,
                const std::function<std::string(long long)>& row, std::string& error)
{
    std::string batch;
    int statements = 0;
    for (long long i = 0; i < count;) {
        std::string text = head;
        for (long long j = 0; j < 500 && i < count; ++j, ++i)
            text += (j ? ", " : "") + row(i);
        batch += text + " ;\r\n";
        if (++statements == 20 || i == count) {
            if (!con.execBatch(batch)) {
                error = con.lastError().message;
                return false;
            }
            batch.clear();
            statements = 0;
        }
    }
    return true;
}

} // namespace

DemoOutcome growDemo(const std::string& folder, const DemoScale& scale)
{
    DemoOutcome outcome;
    std::error_code ec;
    const std::string abs = fs::absolute(folder, ec).lexically_normal().string();
    outcome.folder = abs;
    db::Connection con;
    if (!con.open(demoConnectionString(abs, kDemoCompanyDB))) {
        outcome.error = con.lastError().message;
        return outcome;
    }
    auto count = [&](const std::string& sql) {
        auto r = con.query(sql);
        return r && r->recordCount() ? r->value(0, 0).toInt() : -1LL;
    };
    // Grown once: a second run finds the rows and adds nothing.
    if (count("SELECT COUNT(*) FROM STKMaster WHERE CO = '01' AND Branch = '001' AND StockCode LIKE 'SC%'") == 0) {
        const auto& words = kScaleWords;
        const long long nw = static_cast<long long>(sizeof words / sizeof words[0]);
        if (!insertRows(con,
                        "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, Description2, "
                        "VATCode, DeptCode, Units, PackCase, Weight, SerialTrack, PackSize) VALUES ",
                        scale.items,
                        [&](long long i) {
                            const std::string s = scaleCode("SC", i);
                            return "('01', '001', 'S', '" + s + "', '" + s + "', '" + words[i % nw] + " " +
                                   words[(i / nw) % nw] + " " + std::to_string(i) + " 500g', '', '01', 'GRO', 1, 12, "
                                   "0.5, 'N', '500g')";
                        },
                        outcome.error) ||
            !insertRows(con, "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Excl, Incl) VALUES ",
                        scale.items * 2,
                        [&](long long i) {
                            const std::string s = scaleCode("SC", i / 2);
                            const double excl = 5 + ((i / 2) % 400) * 0.25 * (i % 2 ? 0.9 : 1);
                            char b[160];
                            std::snprintf(b, sizeof b, "('01', '001', '%s', '%s', '%s', %.2f, %.2f)", s.c_str(),
                                          s.c_str(), i % 2 ? "P2" : "P1", excl, excl * 1.15);
                            return std::string(b);
                        },
                        outcome.error) ||
            !insertRows(con, "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand) VALUES ", scale.items,
                        [&](long long i) {
                            return "('01', '001', '" + scaleCode("SC", i) + "', '01', " + std::to_string(i % 97) + ")";
                        },
                        outcome.error))
            return outcome;
        outcome.filled.push_back(std::string(kDemoCompanyDB) + ".STKMaster");
    }
    if (count("SELECT COUNT(*) FROM DEBTxan WHERE CO = '01' AND Branch = '001' AND Account LIKE 'SCA%'") == 0 &&
        scale.transactions > 0) {
        // The big account takes its share; the rest go round 2,000 accounts.
        const long long big = std::min(scale.bigAccountTransactions, scale.transactions);
        if (!insertRows(con,
                        "INSERT INTO DEBTxan (CO, Branch, DebtorType, Account, TxNo, AP, TranDate, TxTp, DocNo, DrCr, "
                        "Amount) VALUES ",
                        scale.transactions,
                        [&](long long i) {
                            const std::string account =
                                i < big ? std::string(kScaleAccount) : scaleCode("SCA", (i - big) % 2000);
                            const long long n = i < big ? i : (i - big) / 2000;
                            const int day = static_cast<int>(n % 365);
                            char date[16];
                            std::snprintf(date, sizeof date, "%04d/%02d/%02d", 2025 + day / 336,
                                          1 + (day % 336) / 28, 1 + day % 28);
                            const bool debit = n % 3 != 2;
                            char b[256];
                            std::snprintf(b, sizeof b, "('01', '001', 'A', '%s', %lld, %d, '%s', '%s', '%lld', '%s', %.2f)",
                                          account.c_str(), n + 1, 1 + day / 28, date, debit ? "POSASL" : "POSREC", i + 1,
                                          debit ? "D" : "C", debit ? 10 + n % 90 : 12.5 + n % 50);
                            return std::string(b);
                        },
                        outcome.error))
            return outcome;
        outcome.filled.push_back(std::string(kDemoCompanyDB) + ".DEBTxan");
    }
    if (count("SELECT COUNT(*) FROM DOCHeader WHERE CO = '01' AND DocNo LIKE 'SD%'") == 0 && scale.documents > 0) {
        static const char* const kinds[] = {"POSCSH", "POSASL", "POSCSR", "POSART", "DEBQOT"};
        if (!insertRows(con,
                        "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, TranDate, TranTime, Name, TotalExcl, "
                        "TotalVAT, TotalIncl) VALUES ",
                        scale.documents,
                        [&](long long i) {
                            const std::string account =
                                i % 50 == 0 ? std::string(kScaleAccount) : scaleCode("SCA", i % 2000);
                            const int day = static_cast<int>((i / 7) % 700);
                            char b[256];
                            std::snprintf(b, sizeof b,
                                          "('01', '00%lld', '%s', '%s', '%s', '%04d/%02d/%02d', '10:00:00', 'Scale "
                                          "customer', %.2f, %.2f, %.2f)",
                                          1 + i % 3, kinds[i % 5], scaleCode("SD", i).c_str(), account.c_str(),
                                          2025 + day / 336, 1 + (day % 336) / 28, 1 + day % 28, 10.0 + i % 90,
                                          (10.0 + i % 90) * 0.15, (10.0 + i % 90) * 1.15);
                            return std::string(b);
                        },
                        outcome.error))
            return outcome;
        outcome.filled.push_back(std::string(kDemoCompanyDB) + ".DOCHeader");
    }
    outcome.ok = true;
    return outcome;
}

} // namespace suite
