#pragma once
// The report request of document output: a caller empties it with
// sr_ResetReportParams, fills the fields it needs and runs a stored report
// definition with sr_RunReport.

#include <QString>

// Every field is text and starts empty.
struct TReportRequest {
    QString srRepTitle;   // report title (viewer title, mail subject)
    QString srShortTitle; // title of a WhatsApp message
    QString srDocNo;      // document number (PDF file names)
    QString srAccount;    // customer account
    QString srOutPutType; // "V" from the screens, "N" after a reset
    // Appended unchanged to SQL text 1..5 of the report definition; each
    // holds a whole clause from its leading " WHERE ".
    QString srWhere01, srWhere02, srWhere03, srWhere04, srWhere05;
};

// The one report request of the run.
extern TReportRequest ReportRequest;
// Default e-mail recipient of the viewer; emptied by the reset.
extern QString DefMailTo;
// Key and description of the report definition loaded last.
extern QString CurRepName;
extern QString CurRepDescription;

// Empties the request (output type "N"), DefMailTo and the selection criteria.
void sr_ResetReportParams();
// Runs report RepName of module ModCode with the request as it stands; the
// request is not emptied.
void sr_RunReport(const QString& ModCode, const QString& RepName);

// One call of sr_RunReport as it was made.
struct TReportRun {
    QString ModCode;
    QString RepName;
    TReportRequest Request;
};
const TReportRun& sr_LastReportRun();
int sr_ReportRunCount();
