#include "SysDocPrintControl.h"

#include "session/SysFuncGlobal.h"

TDocPrintRequest DocPrintRequest;

namespace {
TDocPrintRequest& lastRequest()
{
    static TDocPrintRequest r;
    return r;
}
int& printCount()
{
    static int n = 0;
    return n;
}
} // namespace

bool sdpc_PrintControl()
{
    lastRequest() = DocPrintRequest;
    ++printCount();
    // Print forms, slips and reports are not wired in yet: the request is
    // kept and the user is told.
    sg_ShowMessage(QStringLiteral("Printing is not available yet"), 0);
    return true;
}

const TDocPrintRequest& sdpc_LastPrintRequest()
{
    return lastRequest();
}

int sdpc_PrintCount()
{
    return printCount();
}
