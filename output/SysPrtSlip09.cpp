#include "SysPrtSlip09.h"

#include "SysSlipCalls.h"

void sps9_PrintSlip()
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("sps9_PrintSlip"));
}
