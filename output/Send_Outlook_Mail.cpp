#include "Send_Outlook_Mail.h"

#include "output/SysReport.h"
#include "platform/net/SmtpClient.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QDir>
#include <QProcess>

void Send_Outlook_Mail(QWidget* owner, const QString& xRepName, const QString& xRepTitle,
                       const TPrintReportToPDF& printToPDF)
{
    Q_UNUSED(owner);
    QDir().mkpath(Session.Env.PDFDir);
    const QString pdf = Session.Env.PDFDir + sg_SafePDFBaseName(xRepName) + QStringLiteral(".PDF");
    if (!printToPDF || !printToPDF(pdf))
        return;

    const QString subject = xRepTitle.trimmed().isEmpty() ? CurRepDescription : xRepTitle;
    // An argument list, never a shell line; recipients are plain addresses
    // only, so none can pass for an option of the mail tool.
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject, QStringLiteral("--attach"), pdf};
    for (const std::string& a : net::splitAddressList(DefMailTo.trimmed().toStdString()))
        if (net::isPlainAddress(a))
            args << QString::fromStdString(a);

    if (!QProcess::startDetached(QStringLiteral("xdg-email"), args, Session.Env.PDFDir))
        sg_MessageBox(QStringLiteral("The mail program could not be started (xdg-email).\r\n"
                                     "The PDF file was saved as ") +
                          pdf,
                      true);
}
