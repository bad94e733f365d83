#pragma once
// The print dispatcher: prints or re-prints one stored document named by the
// print request. Screens fill DocPrintRequest afresh (and the report request
// of SysReport) and call sdpc_PrintControl. A document printed through a
// report is first copied into the session temp tables #PRTINVHDR,
// #PRTINVDET, #PRTINVSER and #PRTINVKIT, which the report definitions read.

#include <QList>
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

// What the dispatcher keeps while it works on one request; set afresh by
// every sdpc_PrintControl.
struct TDocPrintState {
    QString DetailOrder; // ORDER BY of the document line query; empty: none
    QString VoucherType; // kind of the voucher being re-printed
    // The audit values of the current print.
    QString AuditBranch, AuditTxTp, AuditDocNo, AuditPrtTxTp, AuditPrtDocNo, AuditModCode, AuditComment;
    // The customer values of the current print (sdpc_Get_DEBMaster).
    QString TradeName, EMail, CORegNo, SaleType, LicenseNo, LicenseExpDate;
    int TermFromValue = 0;
};
extern TDocPrintState DocPrintState;

// Prints the document of DocPrintRequest. False only when no print form
// could be resolved (after reporting it).
bool sdpc_PrintControl();

// Reads header, lines and payments of a DOC document into gData's
// vQuery1..vQuery3; false after reporting.
bool sdpc_Read_Document();
// Reads header and lines of an order into vQuery1 and vQuery2 and takes the
// order's account; false after reporting.
bool sp_Read_OrderDocument();
// True when the voucher of the request exists; keeps its kind.
bool sdpc_Read_Voucher();
// Appends the audit row of the current audit values to SQLBatch1.
void sdpc_WritePrintAudit();

// One print routine per kind of print.
void sdpc_Print_OrderDocument();
void sdpc_Print_DebtorPayment();
void sdpc_Print_DispatchNote();
void sdpc_Print_DeliveryOrder();
void sdpc_Print_Voucher();
void sdpc_Print_DebtorRefund();
void sdpc_Print_TillPayout();
void sdpc_Print_DocumentReport();

// --- report print tables -----------------------------------------------------

// One column of a print table: type letter as the temp-table builder takes
// it ("C" with its size, "X", "F", "I", "P").
struct TPrintColumn {
    const char* name;
    const char* type;
    int size;
};
// The columns of "PRTINVHDR", "PRTINVDET", "PRTINVSER" or "PRTINVKIT", in
// table order (RecID not included); empty for other names.
const QList<TPrintColumn>& sdpc_PrintTableColumns(const QString& table);

// Creates the four tables, each replacing an older one; false when the
// temp-table builder fails.
bool sdpc_Create_PrintTables();
// Fill the tables from the order (or DOC) document in vQuery1/vQuery2 as one
// batch; the batch's result.
bool sdpc_Write_OrderPrintTables();
bool sdpc_Write_DocPrintTables();
// Drops the four tables.
void sdpc_Drop_PrintTables();

// Helpers of the row builders.
bool sdpc_Get_DEBMaster();
double sp_GetOnhandStock(const QString& StockCode, const QString& WH);
double sdpc_GetSalesOrder(const QString& StockCode, const QString& WH);
QString sdpc_Verify_SerialItem(const QString& StockCode, const QString& LinkCode);
void sdpc_Read_Serials(const QString& StockCode, const QString& LinkCode);
bool sdpc_WriteSerails(const QString& DocNo, const QString& StockCode, const QString& LinkCode);
bool sdpc_WriteKITLines(const QString& DocNo, const QString& StockCode);
// The document-kind letter of a title ("Quotation" gives "Q"); empty for others.
QString sdpc_DocKind(const QString& title);
// "61" and the document number's first ten characters, padded with zeros.
QString sdpc_DocBarCode(const QString& docNo);
