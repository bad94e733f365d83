#pragma once
// Every slip entry routine records its call here (which entry, its
// arguments, and the current print form it ran under), so that a caller
// can tell which slip a print reached and how often.

#include <QList>
#include <QString>
#include <QStringList>

struct TSlipCall {
    QString Entry;          // routine name, e.g. "sps1_PrintSlip"
    QStringList Args;       // its arguments (or the unit values it reads)
    QString PrtFormCode;    // Session.PrtFormCode at the call
    int PrtRePrint = 0;     // Session.PrtRePrint at the call
    QString PrtMsgText;     // Session.PrtMsgText at the call
    QString Printer;        // Session.User.DefaultPrinter at the call
};

void sslip_RecordCall(const QString& entry, const QStringList& args = {});
const QList<TSlipCall>& sslip_Calls();
void sslip_ClearCalls();
