#include "SysPrtSlip12.h"

#include "SysPrtSlip04.h"
#include "SysSlipCalls.h"

void sps12_PrintSlip()
{
    sslip_RecordCall(QStringLiteral("sps12_PrintSlip"));
    const TSlipContext c = slp_SessionContext();
    slp_Print(sps4_Layout(slp_ReadDocument(), c, slp_Lookups(), true));
}
