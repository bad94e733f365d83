#pragma once
// Till slip of print form "SLIP1": a full tax invoice with company and
// document block, item lines with combos, kits and serial numbers, totals,
// tenders, loyalty and rewards card, footer message, barcode, cut and the
// cash drawer. One call per copy, with the document read by the print
// dispatcher (gData's vQuery1..vQuery3) and the current print form set.

#include "SysSlipEngine.h"

void sps1_PrintSlip();

// The slip's bytes for a document (the layout itself, without the printer).
TSlipWriter sps1_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look);
