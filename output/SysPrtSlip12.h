#pragma once
// Till slip of print form "SLIP12": the SLIP4 layout with the slip logo,
// incl. prices only and the SLIP1 kit breakdown.

#include "SysSlipEngine.h"

void sps12_PrintSlip();
