#include "SysPrtSlip01.h"

#include "SysSlipCalls.h"

void sps1_PrintSlip()
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("sps1_PrintSlip"));
}
