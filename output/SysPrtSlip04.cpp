#include "SysPrtSlip04.h"

#include "SysSlipCalls.h"

void sps4_PrintSlip()
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("sps4_PrintSlip"));
}
