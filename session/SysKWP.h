#pragma once
// The signed-in customer's account: the account check at sign-in and the
// account's price of a stock item.

#include <QString>

// Checks Session.Customer.Account of Session.Customer.CO and Branch against
// the typed Session.Customer.Password and loads the account into
// Session.Customer. False with the reason in Session.LastError.Message
// (empty after a reported database error).
bool skwp_LoadDebtorData();

// The account's price of a stock item: clears scratch; D1 excluding VAT,
// D2 including VAT (both 0 when there is no price row).
void skwp_GetDebtorPrice(const QString& StockCode, const QString& LinkCode, const QString& PriceCode);
