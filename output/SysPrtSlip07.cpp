#include "SysPrtSlip07.h"

#include "SysSlipCalls.h"

void sps7_PrintSlip()
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("sps7_PrintSlip"));
}
