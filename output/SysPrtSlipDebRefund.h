#pragma once
// Debtor cash refund slip from POSPayouts. The caller sets the document
// number and transaction type before the call.

#include <QString>

extern QString sdrf_DocNo;
extern QString sdrf_TxTp;

void sdrf_PrintRefund();
