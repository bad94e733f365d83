#pragma once
// Till slip of print form "SLIP5": an exit-door security pass (document and
// customer block, totals and tenders, no item lines). SLIP6 is the bulk-pickup
// slip built on it.

#include "SysSlipEngine.h"

void sps5_PrintSlip();

// The layouts of "SLIP5" and (bulk = true) "SLIP6", which draws a pick number
// and adds the picking slip.
TSlipWriter sps5_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look, bool bulk = false);
