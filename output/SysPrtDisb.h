#pragma once
// Till payout slip (POSDBP disbursement, POSDSR replenishment) from POSPayouts.

#include <QString>

void sdbp_PrintDisbursement(const QString& xDocNo, const QString& xTxTp);
