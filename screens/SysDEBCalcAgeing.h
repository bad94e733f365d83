#pragma once
// Balances of a customer account from the company database's own routines.

#include <QString>

// The account's balance at the start of the period (every transaction of the
// earlier periods), from DEB_Get_OpeningBalance; 0 on failure.
double sdca_Calc_CurrAP_Balance(const QString& Account, int AP);
