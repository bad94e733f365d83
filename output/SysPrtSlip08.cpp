#include "SysPrtSlip08.h"

#include "SysPrtSlip07.h"
#include "SysSlipCalls.h"

void sps8_PrintSlip()
{
    sslip_RecordCall(QStringLiteral("sps8_PrintSlip"));
    const TSlipContext c = slp_SessionContext();
    slp_Print(sps7_Layout(slp_ReadDocument(), c, slp_Lookups(), true));
}
