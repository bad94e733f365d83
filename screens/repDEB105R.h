#pragma once
// The customer's statement as a report: #DEB105R holds one opening row and
// one row per account transaction of the periods, each carrying the account's
// name, addresses, terms, aged balances and last payment, and is handed to
// the report runner as report "DEB105R" of module "DEB" (or the statement
// form configured for the signed-in user).

#include <QString>

// The statement request, filled by the caller before printing.
extern QString rep_DEB105R_Account;
extern int rep_DEB105R_FromAP;
extern int rep_DEB105R_ToAP;
extern QString rep_DEB105R_FromDate;  // first date of the from period
extern QString rep_DEB105R_ToDate;    // last date of the to period (server date for the current period)
extern QString rep_DEB105R_PrintDate; // statement date

// The columns of a #DEB105R row in the order its INSERT names them; a row's
// own values (TranDate to AmountDUE) start at rep_DEB105R_RowOwnFrom.
inline constexpr int rep_DEB105R_RowValues = 48;
inline constexpr int rep_DEB105R_RowOwnFrom = 37;
extern const char* const rep_DEB105R_RowColumns[rep_DEB105R_RowValues];

// Builds the statement and runs its report; false only when #DEB105R could
// not be created.
bool rep_DEB105R_PrintStatement();

// The print in its three stages (rep_DEB105R_PrintStatement runs them in
// turn): fill #DEB105R, run the report on it, drop it.
enum class TStatementFill {
    NoTable,   // #DEB105R could not be created
    NoAccount, // no DEBMaster row: nothing is printed
    Filled,
};
TStatementFill rep_DEB105R_FillStatement();
void rep_DEB105R_RunStatementReport();
void rep_DEB105R_EndStatement();

// The terms text of an account: "C.O.D" for 0 days, "30 Days FROM  Invoice "
// and the like above 0; empty for a negative value.
QString rep_DEB105R_TermsText(int termFromValue, const QString& termFromType, const QString& termFrom);
