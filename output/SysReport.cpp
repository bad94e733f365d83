#include "SysReport.h"

#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

TReportRequest ReportRequest;
QString DefMailTo;
QString CurRepName;
QString CurRepDescription;

namespace {
TReportRun& lastRun()
{
    static TReportRun r;
    return r;
}
int& runCount()
{
    static int n = 0;
    return n;
}
} // namespace

void sr_ResetReportParams()
{
    ReportRequest = TReportRequest{};
    ReportRequest.srOutPutType = QStringLiteral("N");
    DefMailTo.clear();
    Session.SelectionCriteria = {qMakePair(QString(), QString())};
}

void sr_RunReport(const QString& ModCode, const QString& RepName)
{
    lastRun() = TReportRun{ModCode, RepName, ReportRequest};
    ++runCount();
    // The report viewer is not wired in yet: the run is kept and the user is told.
    sg_ShowMessage(QStringLiteral("Printing is not available yet"), 0);
}

const TReportRun& sr_LastReportRun()
{
    return lastRun();
}

int sr_ReportRunCount()
{
    return runCount();
}
