#pragma once
// Till slip of print form "SLIP4": a receipt with excl./incl. prices and
// VAT per line, sizes, per-line sales reps and kit promotion items. SLIP12
// is the same layout with the logo and the SLIP1 kit breakdown.

#include "SysSlipEngine.h"

void sps4_PrintSlip();

// The layouts of "SLIP4" and (slip12 = true) "SLIP12".
TSlipWriter sps4_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look, bool slip12 = false);
