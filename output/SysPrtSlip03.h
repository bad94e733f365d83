#pragma once
// Till slip of print form "SLIP3": a short receipt (no item codes, no
// contacts, no serial numbers); the drawer opens first for cash documents.

#include "SysSlipEngine.h"

void sps3_PrintSlip();
