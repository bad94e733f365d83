#include "SysPrtSlip02.h"

#include "SysSlipCalls.h"

void sps2_PrintSlip()
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("sps2_PrintSlip"));
}
