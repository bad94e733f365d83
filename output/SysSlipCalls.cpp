#include "SysSlipCalls.h"

#include "session/SysSession.h"

namespace {
QList<TSlipCall>& calls()
{
    static QList<TSlipCall> c;
    return c;
}
} // namespace

void sslip_RecordCall(const QString& entry, const QStringList& args)
{
    calls().append(TSlipCall{entry, args, Session.PrtFormCode, Session.PrtRePrint, Session.PrtMsgText,
                             Session.User.DefaultPrinter});
}

const QList<TSlipCall>& sslip_Calls()
{
    return calls();
}

void sslip_ClearCalls()
{
    calls().clear();
}
