#pragma once
// E-mail of the viewed report through the installed mail client: the report
// is printed to "<PDF folder><report name>.PDF" and a new message is opened
// in the desktop's mail program (xdg-email) with the PDF attached, the
// default recipient and the subject, for the user to complete and send.

#include "output/SysReportPDF.h"

class QWidget;

void Send_Outlook_Mail(QWidget* owner, const QString& xRepName, const QString& xRepTitle,
                       const TPrintReportToPDF& printToPDF);
