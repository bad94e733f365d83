#pragma once
// The print dispatcher: prints or re-prints one stored document named by the
// print request. Screens fill DocPrintRequest afresh (and the report request
// of SysReport) and call sdpc_PrintControl.

#include <QString>

// The print request; every field is text, empty unless the caller sets it.
struct TDocPrintRequest {
    QString sdpc_SourceBranch; // branch that issued the document
    QString sdpc_TxTp;         // transaction type ("POSCSH", "DEBQOT" ...)
    QString sdpc_DocNo;
    QString sdpc_Account;
    QString sdpc_RePrint;   // "Y" = a re-print
    QString sdpc_PickMarker;
    QString sdpc_DocTitle;  // "Quotation", "Sales Order" ... or empty
};

// The one print request of the run.
extern TDocPrintRequest DocPrintRequest;

// Prints the document of DocPrintRequest. False only when no print form
// could be resolved.
bool sdpc_PrintControl();

// The request as it stood at the last sdpc_PrintControl call, and how many
// calls there were in this run.
const TDocPrintRequest& sdpc_LastPrintRequest();
int sdpc_PrintCount();
