#include "SysPrtSlip05.h"

#include "SysSlipCalls.h"

void sps5_PrintSlip()
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("sps5_PrintSlip"));
}
