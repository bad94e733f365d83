#pragma once
// Foreign-currency change voucher slip of a stored voucher.

#include <QString>

void spvccy_PrintVoucher(const QString& xVoucherType, const QString& xVoucherNo, const QString& xFlag);
