#pragma once
// E-mail of the viewed report through the program's own SMTP form: the
// report is printed to a PDF in the PDF folder and "Send EMail" (REP000A)
// is shown with it attached.

#include "output/SysReportPDF.h"

class QWidget;

// The PDF is named by the trimmed account, the document number and the
// server's date (yyyymmdd) when there is an account, else by the report name;
// report "PUR010" is named "ORDER-" + account. The subject is xRepTitle, or
// "Account: <account> - <title>" when there is an account and no title.
void Send_SMTP_Mail(QWidget* owner, const QString& xRepName, const QString& xRepTitle, const QString& xAccount,
                    const QString& xDocNo, const TPrintReportToPDF& printToPDF);
