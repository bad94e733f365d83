#pragma once
// Foreign-currency change voucher slip of a stored voucher, read in xBranch
// (empty: the session's branch); one that is not there is reported.

#include <QString>

void spvccy_PrintVoucher(const QString& xVoucherType, const QString& xVoucherNo, const QString& xFlag,
                         const QString& xBranch = QString());
