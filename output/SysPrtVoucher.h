#pragma once
// Voucher slip of a stored voucher (POSVouchers); the stored voucher type
// decides the layout, a duplicate flag "Y" adds the duplicate line.

#include <QString>

void spv_PrintVoucher(const QString& xVoucherType, const QString& xVoucherNo, const QString& xDuplicate);
