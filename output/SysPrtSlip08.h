#pragma once
// Till slip of print form "SLIP8": an account-sale invoice with a customer
// signature line and, for account sales and returns, the balance and
// instalment block (the previous balance is not known here and prints 0.00).

#include "SysSlipEngine.h"

void sps8_PrintSlip();
