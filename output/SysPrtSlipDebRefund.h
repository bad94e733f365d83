#pragma once
// Debtor cash refund slip (customer and internal copy) from POSPayouts.
// The caller sets the document number and transaction type before the call.

#include "SysPrtDisb.h"

#include <QString>

extern QString sdrf_DocNo;
extern QString sdrf_TxTp;

void sdrf_PrintRefund();

TSlipWriter sdrf_Layout(const TSlipRecord& r, const QString& docNo, const TSlipCurrencySplit& split, const TSlipContext& c,
                        TSlipLookups& look);
