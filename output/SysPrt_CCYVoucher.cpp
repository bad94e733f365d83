#include "SysPrt_CCYVoucher.h"

#include "SysSlipCalls.h"

void spvccy_PrintVoucher(const QString& xVoucherType, const QString& xVoucherNo, const QString& xFlag)
{
    // Layout not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("spvccy_PrintVoucher"), {xVoucherType, xVoucherNo, xFlag});
}
