#include "SysPrtDisb.h"

#include "SysSlipCalls.h"

void sdbp_PrintDisbursement(const QString& xDocNo, const QString& xTxTp)
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("sdbp_PrintDisbursement"), {xDocNo, xTxTp});
}
