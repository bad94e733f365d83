#include "SysPrtSlipDebRefund.h"

#include "SysSlipCalls.h"

QString sdrf_DocNo;
QString sdrf_TxTp;

void sdrf_PrintRefund()
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("sdrf_PrintRefund"), {sdrf_DocNo, sdrf_TxTp});
}
