#include "SysPrtSlip08.h"

#include "SysSlipCalls.h"

void sps8_PrintSlip()
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("sps8_PrintSlip"));
}
