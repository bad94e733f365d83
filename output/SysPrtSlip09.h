#pragma once
// Till slip of print form "SLIP9": a tax invoice with the customer's
// cellphone and delivery address, excl.-VAT line amounts, the wallet tender
// and (till parameter 15) the sales rep per line.

#include "SysSlipEngine.h"

void sps9_PrintSlip();

TSlipWriter sps9_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look);
