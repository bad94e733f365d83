#include "SysPrtSlip03.h"

#include "SysSlipCalls.h"

void sps3_PrintSlip()
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("sps3_PrintSlip"));
}
