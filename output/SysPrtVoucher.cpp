#include "SysPrtVoucher.h"

#include "SysSlipCalls.h"

void spv_PrintVoucher(const QString& xVoucherType, const QString& xVoucherNo, const QString& xDuplicate)
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("spv_PrintVoucher"), {xVoucherType, xVoucherNo, xDuplicate});
}
