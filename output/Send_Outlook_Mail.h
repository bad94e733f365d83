#pragma once
// E-mail of the viewed report through the installed mail client: the report
// is printed to "<PDF folder><report name>.PDF" and a new message is opened
// in the desktop's mail program (xdg-email) with the PDF attached, the
// default recipient and the subject, for the user to complete and send.
// The mail tool's exit is waited for (up to 10 s, the window painting
// meanwhile): a failure is reported with the PDF's path, and so are entries
// of the default recipient that are no address and were left out.

#include "output/SysReportPDF.h"

class QWidget;

void Send_Outlook_Mail(QWidget* owner, const QString& xRepName, const QString& xRepTitle,
                       const TPrintReportToPDF& printToPDF);

// How long the mail tool's exit is waited for, in milliseconds (default
// 10 s); values below 1 keep the current wait.
void sg_SetMailProgramWait(int ms);
