#include "SysPrtSlip06.h"

#include "SysSlipCalls.h"

void sps6_PrintSlip()
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("sps6_PrintSlip"));
}
