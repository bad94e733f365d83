#include "SysPrtSlip20.h"

#include "SysSlipCalls.h"

void sps20_PrintSlip()
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("sps20_PrintSlip"));
}
