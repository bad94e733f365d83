#pragma once
// The report request and the print-form look-up of document output: a caller
// empties the report request with sr_ResetReportParams, fills the fields it
// needs and runs a stored report definition with sr_RunReport; the print
// dispatcher empties the print-form request with sr_ResetFormParams, sets the
// transaction type and resolves the form with sr_GetFormDetails.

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

// The print-form look-up: request (type, document, branch) and result.
struct TPrintFormInfo {
    QString srFormTxTp;   // request: transaction type of the document
    QString srFormBranch; // request: document's branch (the dispatcher's; not reset)
    QString srFormDocNo;  // request: document number (the dispatcher's)
    QString srFormCode;   // result: "SLIP1" ... "SLIP20", "CASHREFUND" or a report form
    int srPrtCopies = 0;
    QString srPrtMsgModCode;
    QString srPrtMsgCode;
    QString srReportName;  // blank for a raw slip form
    QString srPrinterName; // printer the slips go to; blank keeps the session's
    QString srPrinterFrom; // the setting that named srPrinterName
    QString srMsgText;     // footer message
};

// The one print-form look-up of the run.
extern TPrintFormInfo PrintFormInfo;

// Empties the request and result, all but srFormBranch; copies 0.
void sr_ResetFormParams();
// Resolves the print form of PrintFormInfo.srFormTxTp ("DEBPMC" is looked up
// as "DEBPMT", "POSVSA" as "POSASL"). False: no usable form, the reason in
// Session.LastError.Message (read failures are also reported at once).
bool sr_GetFormDetails();
// The SYSDefForms step: the session branch's row, else the all-branches
// row, fills form code, copies and message codes. True also when no row fits.
bool sr_GetDefaultForm(const QString& TxTp);
