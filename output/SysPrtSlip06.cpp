#include "SysPrtSlip06.h"

#include "SysPrtSlip05.h"
#include "SysSlipCalls.h"

void sps6_PrintSlip()
{
    sslip_RecordCall(QStringLiteral("sps6_PrintSlip"));
    const TSlipContext c = slp_SessionContext();
    slp_Print(sps5_Layout(slp_ReadDocument(), c, slp_Lookups(), true));
}
