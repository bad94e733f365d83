#pragma once
// Dispatch note slip of a debtor dispatch (DEBDispHdr, DEBDispDet). The
// caller sets the two filters, each a whole clause from its leading
// " WHERE " with every value quoted, before the call.

#include "SysSlipEngine.h"

#include <QString>

extern QString ss_Disp1_HdrWhere; // filter of DEBDispHdr
extern QString ss_Disp1_DetWhere; // filter of DEBDispDet

void ss_Disp1_PrintDispatchNote();

// The note of a dispatch read into a document (header and lines).
TSlipWriter ss_Disp1_Layout(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look);
