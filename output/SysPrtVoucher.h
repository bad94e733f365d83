#pragma once
// Voucher slip of a stored voucher (POSVouchers); the stored voucher type
// decides the layout, a duplicate flag "Y" adds the duplicate line. The
// voucher is read in xBranch (empty: the session's branch); one that is not
// there is reported.

#include <QString>

void spv_PrintVoucher(const QString& xVoucherType, const QString& xVoucherNo, const QString& xDuplicate,
                      const QString& xBranch = QString());
