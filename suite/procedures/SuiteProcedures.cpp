// The company database's stored procedures on the embedded engine.
//
// Document numbers live in SYSNumbers (CO, Branch, ModCode, TxTp, Number):
// each call adds one to the series' row and answers the new value; a series
// without a row answers 0. The call commits on its own, so a number once
// handed out stays used whatever the caller's later batch does.
//
// Balances come from DEBTxan, where a line's signed amount is Amount for
// DrCr exactly 'D', -Amount for exactly 'C' and 0 for any other mark (the
// statement's own rule, so its running balance and these figures agree), and
// AP is the accounting period:
//   current balance  = sum of signed amounts with AP <= period
//   opening balance  = sum of signed amounts with AP <  period
// Ageing (the statement's D007, D014, D021, D030 and AmountDUE) is as at the
// date the statement prints: the earlier of the engine's today and the
// period's last date from SYSAP (today when the period has no row), so a
// period still to come is aged as at today.
// A balance of 0 or more is made of the newest debits (older debits are
// taken as paid first); each such debit is aged by the days from its TranDate
// to that date: up to 7 days in D007, 8 to 14 in D014, 15 to 21 in D021,
// older in D030. A negative balance is a credit the account may use at once:
// all of it stands in D007. AmountDUE is the current balance.

#include "suite/procedures/SuiteProcedures.h"

#include "platform/db/EmbeddedProcedures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace suite {

namespace {

using db::Error;
using db::Result;
using db::Value;
using db::embedded::ProcContext;

bool needArgs(const std::string& proc, const std::vector<Value>& args, std::size_t n, Error& err)
{
    if (args.size() >= n)
        return true;
    err = {"Procedure or function '" + proc + "' expects parameter #" + std::to_string(args.size() + 1) +
               ", which was not supplied.",
           201, "42000"};
    return false;
}

Result oneRow(std::vector<std::string> cols, std::vector<Value> vals)
{
    Result r;
    r.columns = std::move(cols);
    r.rows.push_back(std::move(vals));
    return r;
}

bool generateNumber(ProcContext& ctx, const std::vector<Value>& args, Result& out, Error& err)
{
    if (!needArgs("VELTRIX_GENERATE_NUMBER", args, 4, err))
        return false;
    std::vector<Value> key{args[0].toString(), args[1].toString(), args[2].toString(), args[3].toString()};
    Result r;
    if (!ctx.exec("UPDATE SYSNumbers SET Number = Number + 1 WHERE CO = ?1 AND Branch = ?2 AND ModCode = ?3 AND TxTp = ?4",
                  key, err) ||
        !ctx.query("SELECT Number FROM SYSNumbers WHERE CO = ?1 AND Branch = ?2 AND ModCode = ?3 AND TxTp = ?4 LIMIT 1",
                   key, r, err))
        return false;
    long long number = r.empty() ? 0 : r.rows[0][0].toInt();
    out = oneRow({"NUMBER"}, {Value(number)});
    return true;
}

// Marks compare as stored: a lower-case 'd' is no debit on the statement either.
const char* kSigned = "CASE WHEN DrCr = 'D' COLLATE BINARY THEN Amount WHEN DrCr = 'C' COLLATE BINARY THEN -Amount ELSE 0 END";

bool balance(ProcContext& ctx, const std::vector<Value>& args, const char* op, double& total, Error& err)
{
    Result r;
    std::string sql = std::string("SELECT COALESCE(SUM(") + kSigned +
                      "), 0) FROM DEBTxan WHERE CO = ?1 AND Branch = ?2 AND Account = ?3 AND AP " + op + " CAST(?4 AS INTEGER)";
    if (!ctx.query(sql, {args[0].toString(), args[1].toString(), args[2].toString(), args[3].toString()}, r, err))
        return false;
    total = std::round((r.empty() ? 0.0 : r.rows[0][0].toDouble()) * 10000.0) / 10000.0;
    return true;
}

bool currentBalance(ProcContext& ctx, const std::vector<Value>& args, Result& out, Error& err)
{
    double total = 0;
    if (!needArgs("DEB_Get_CurrentBalance", args, 4, err) || !balance(ctx, args, "<=", total, err))
        return false;
    out = oneRow({"OpeningBalance"}, {Value(total)});
    return true;
}

bool openingBalance(ProcContext& ctx, const std::vector<Value>& args, Result& out, Error& err)
{
    double total = 0;
    if (!needArgs("DEB_Get_OpeningBalance", args, 4, err) || !balance(ctx, args, "<", total, err))
        return false;
    out = oneRow({"OpeningBalance"}, {Value(total)});
    return true;
}

long long dayNumber(const std::string& date)
{
    int y = 0, m = 0, d = 0;
    if (std::sscanf(date.c_str(), "%d%*1[/-]%d%*1[/-]%d", &y, &m, &d) != 3)
        return 0;
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool aged(ProcContext& ctx, const std::vector<Value>& args, const char* name, Result& out, Error& err)
{
    double total = 0;
    if (!needArgs(name, args, 4, err) || !balance(ctx, args, "<=", total, err))
        return false;
    double b[4] = {0, 0, 0, 0};
    if (total < 0) {
        b[0] = total;
    } else if (total > 0) {
        Result ap;
        if (!ctx.query("SELECT ToDate FROM SYSAP WHERE CO = ?1 AND AP = CAST(?2 AS INTEGER) LIMIT 1",
                       {args[0].toString(), args[3].toString()}, ap, err))
            return false;
        const long long today = dayNumber(ctx.now().substr(0, 10));
        long long asAtDay = today;
        if (!ap.empty())
            asAtDay = std::min(today, dayNumber(ap.rows[0][0].toString()));
        Result debits;
        if (!ctx.query("SELECT TranDate, Amount FROM DEBTxan WHERE CO = ?1 AND Branch = ?2 AND Account = ?3 AND "
                       "AP <= CAST(?4 AS INTEGER) AND DrCr = 'D' COLLATE BINARY ORDER BY TranDate DESC, RecID DESC",
                       {args[0].toString(), args[1].toString(), args[2].toString(), args[3].toString()}, debits, err))
            return false;
        double left = total;
        for (const auto& row : debits.rows) {
            if (left <= 0)
                break;
            double part = std::min(left, row[1].toDouble());
            left -= part;
            long long age = asAtDay - dayNumber(row[0].toString());
            int bucket = age <= 7 ? 0 : age <= 14 ? 1 : age <= 21 ? 2 : 3;
            b[bucket] += part;
        }
        b[3] += left; // balance older than any debit on file
    }
    for (double& v : b)
        v = std::round(v * 10000.0) / 10000.0;
    out = oneRow({"D007", "D014", "D021", "D030", "AmountDUE"},
                 {Value(b[0]), Value(b[1]), Value(b[2]), Value(b[3]), Value(total)});
    return true;
}

} // namespace

void registerProcedures()
{
    static const bool done = [] {
        using db::embedded::registerProcedure;
        // Each takes four arguments, by position or by these names.
        const std::vector<std::string> series = {"@CO", "@Branch", "@ModCode", "@TxTp"};
        const std::vector<std::string> account = {"@CO", "@Branch", "@Account", "@AP"};
        registerProcedure("VELTRIX_GENERATE_NUMBER", series, generateNumber);
        registerProcedure("DEB_Get_CurrentBalance", account, currentBalance);
        registerProcedure("DEB_Get_OpeningBalance", account, openingBalance);
        registerProcedure("DEB_Statement_Positive_Balances", account,
                          [](ProcContext& c, const std::vector<Value>& a, Result& o, Error& e) {
                              return aged(c, a, "DEB_Statement_Positive_Balances", o, e);
                          });
        registerProcedure("DEB_Statement_Negative_Balances", account,
                          [](ProcContext& c, const std::vector<Value>& a, Result& o, Error& e) {
                              return aged(c, a, "DEB_Statement_Negative_Balances", o, e);
                          });
        return true;
    }();
    (void)done;
}

} // namespace suite
