#pragma once
// Customer look-ups of the signed-in company (Session.Company.CO) in the
// branch whose customer data this branch uses (Session.Branch.SHDEB).

#include <QString>

// The account's name; found by account number or by CRM account number.
// Clears scratch; S1 DefBranch, S2 Status, S3 Telephone, S4 Telephone2,
// S5 Grading, S6 Account, S7 CRMAccNo, S8 AccountType, S9 PreAuthInd,
// S10 TermFrom, S11 TermFromType, S12 GroupType, I1 TermFromValue,
// D1 CreditLimit. Empty when there is no such account.
QString deb_GetDebtorName(const QString& Account);

// The account's balance up to and including the period, from the company
// database's DEB_Get_CurrentBalance; 0 on failure.
double deb_GetDEBBalance(const QString& Account, int AP);

// The open balance of one document of the account. Clears scratch;
// D1 Balance, D2 PaidAmount. 0 when there is no such document.
double deb_Get_TxanBalance(const QString& Account, const QString& TxTp, const QString& DocNo);

// The date of the account's last payment. Clears scratch; S1 TranDate,
// D1 Amount. Empty when the account has no payments.
QString deb_GetLastPaidDate(const QString& Account);
