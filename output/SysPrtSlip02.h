#pragma once
// Till slip of print form "SLIP2": a compact receipt with a loyalty block;
// the drawer opens first for cash documents. SLIP3 is its short sibling.

#include "SysSlipEngine.h"

void sps2_PrintSlip();

// The layouts of "SLIP2" and (short = true) "SLIP3".
TSlipWriter sps2_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look, bool shortSlip = false);
