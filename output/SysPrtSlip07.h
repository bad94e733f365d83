#pragma once
// Till slip of print form "SLIP7": a tax invoice for tile sales (tile lines
// with size and boxes, a discount total, box count). SLIP8, the account-sale
// invoice with a signature line and an instalment block, shares its frame.

#include "SysSlipEngine.h"

void sps7_PrintSlip();

// The layouts of "SLIP7" and (account = true) "SLIP8".
TSlipWriter sps7_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look, bool account = false);
