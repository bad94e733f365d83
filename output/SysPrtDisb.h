#pragma once
// Till payout slip (POSDBP disbursement with cashier's and recipient's
// copies, POSDSR replenishment) from POSPayouts, with the currency split
// from POSTillCCYTxans when company parameter 30 is "Y". The payout blocks
// below are shared with the debtor refund slip.

#include "SysSlipEngine.h"

#include <QString>

void sdbp_PrintDisbursement(const QString& xDocNo, const QString& xTxTp);

// Amounts per currency of one payout: the home currency, then company
// parameters 80 to 84; each label is the currency code of its row.
struct TSlipCurrencySplit {
    double Total = 0;
    QString Label[6];
    double Amount[6] = {0, 0, 0, 0, 0, 0};
};

// The payout row into row (gData's vQuery3, left open); failures and a
// missing row are reported ("100398", "100397") under unit and routine.
bool slp_ReadPayout(const QString& unit, const QString& routine, const QString& table, const QString& docNo, const QString& txTp,
                    bool refund, TSlipRecord& row);
bool slp_ReadCurrencySplit(const QString& unit, const QString& routine, const QString& docNo, const QString& txTp,
                           const TSlipContext& c, TSlipCurrencySplit& split);
void slp_CurrencyBlock(TSlipWriter& w, const QString& heading, const TSlipCurrencySplit& split, const TSlipContext& c);
void slp_PayoutBody(TSlipWriter& w, const TSlipRecord& r, const QString& docNo, const QString& cashier, const TSlipContext& c,
                    const QStringList& middle, const QString& amountTitle);

TSlipWriter sdbp_Layout(const TSlipRecord& r, const QString& docNo, const QString& txTp, const TSlipCurrencySplit& split,
                        const TSlipContext& c, TSlipLookups& look);
