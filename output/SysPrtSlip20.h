#pragma once
// Till slip of print form "SLIP20": a tax invoice close to SLIP4 that splits
// the cash tender by currency and prints change paid in a foreign currency
// as a change voucher.

#include "SysSlipEngine.h"

void sps20_PrintSlip();

TSlipWriter sps20_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look);
