#include "SysPrtSlip_Dispatch1.h"

#include "SysSlipCalls.h"

QString ss_Disp1_HdrWhere;
QString ss_Disp1_DetWhere;

void ss_Disp1_PrintDispatchNote()
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("ss_Disp1_PrintDispatchNote"), {ss_Disp1_HdrWhere, ss_Disp1_DetWhere});
}
