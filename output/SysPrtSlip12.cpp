#include "SysPrtSlip12.h"

#include "SysSlipCalls.h"

void sps12_PrintSlip()
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("sps12_PrintSlip"));
}
