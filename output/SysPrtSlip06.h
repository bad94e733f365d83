#pragma once
// Till slip of print form "SLIP6": a bulk-pickup slip under a new pick number
// (drawn at every print) followed, in the same job, by the picking slip.

#include "SysSlipEngine.h"

void sps6_PrintSlip();
