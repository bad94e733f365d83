#include "Send_SMTP_Mail.h"

#include "output/TfrmREP000A.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QDir>

void Send_SMTP_Mail(QWidget* owner, const QString& xRepName, const QString& xRepTitle, const QString& xAccount,
                    const QString& xDocNo, const TPrintReportToPDF& printToPDF)
{
    const QString account = xAccount.trimmed();
    QString baseName = xRepName;
    QString subject;
    if (!account.isEmpty()) {
        baseName = account + QLatin1Char('-') + xDocNo + QLatin1Char('-') + sg_DateToYMD(sg_GetServerDateStr(0));
        subject = QStringLiteral("Account: ") + xAccount + QStringLiteral(" - ") + xRepTitle;
    }
    if (xRepName == QLatin1String("PUR010"))
        baseName = QStringLiteral("ORDER-") + xAccount;
    if (!xRepTitle.trimmed().isEmpty())
        subject = xRepTitle;

    QDir().mkpath(Session.Env.PDFDir);
    const QString pdf = Session.Env.PDFDir + sg_SafePDFBaseName(baseName) + QStringLiteral(".PDF");
    if (!printToPDF || !printToPDF(pdf))
        return;

    TfrmREP000A form(owner);
    form.edAttachment->setText(pdf);
    form.edSubject->setText(subject);
    form.move(sg_CentreLeft(&form, 0), sg_CentreTop(&form, 0));
    sg_ShowModal(form);
}
