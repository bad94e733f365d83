#include "SysPrtSlip03.h"

#include "SysPrtSlip02.h"
#include "SysSlipCalls.h"

void sps3_PrintSlip()
{
    sslip_RecordCall(QStringLiteral("sps3_PrintSlip"));
    const TSlipContext c = slp_SessionContext();
    slp_Print(sps2_Layout(slp_ReadDocument(), c, slp_Lookups(), true));
}
