#include "TfrmREP000A.h"

#include "output/SysReport.h"
#include "output/SysReportPDF.h"
#include "platform/net/SmtpClient.h"
#include "session/data/DataShared.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

int implicitTlsPort = 465;
int connectTimeoutMs = 10000;
int totalTimeoutMs = 30000;

QString coParam(int n)
{
    return sfvtx_GetParamValue(QStringLiteral("CO"), n);
}

bool hasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

} // namespace

void sg_SetImplicitTLSPort(int port)
{
    implicitTlsPort = port;
}

int sg_ImplicitTLSPort()
{
    return implicitTlsPort;
}

void sg_SetMailServerTimeouts(int connectMs, int totalMs)
{
    if (connectMs > 0)
        connectTimeoutMs = connectMs;
    if (totalMs > 0)
        totalTimeoutMs = totalMs;
}

TfrmREP000A::TfrmREP000A(QWidget* parent) : TModalForm(parent)
{
    setWindowTitle(QStringLiteral("Send EMail"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edSender = new QLineEdit(this);
    edFromAddress = new QLineEdit(this);
    edToAddress = new QLineEdit(this);
    edSubject = new QLineEdit(this);
    edAttachment = new QLineEdit(this);
    edAttachment->setReadOnly(true);
    edAttachment->setFocusPolicy(Qt::StrongFocus);
    form->addRow(QStringLiteral("Sender"), edSender);
    form->addRow(QStringLiteral("Sent from Address"), edFromAddress);
    form->addRow(QStringLiteral("Send to Address"), edToAddress);
    form->addRow(QStringLiteral("Subject"), edSubject);
    form->addRow(QStringLiteral("Attachment File"), edAttachment);
    lay->addLayout(form);
    lay->addWidget(new QLabel(QStringLiteral("Mail Body Text"), this));
    memBody = new QPlainTextEdit(this);
    memBody->setTabChangesFocus(true);
    lay->addWidget(memBody, 1);
    auto* buttons = new QHBoxLayout;
    pbBusy = sg_NewBusyBar(this);
    busy_.setBar(pbBusy);
    buttons->addWidget(pbBusy);
    buttons->addStretch(1);
    btnSendMail = new QPushButton(QStringLiteral("Send Mail [F10]"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel [Esc]"), this);
    btnSendMail->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnSendMail);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);
    sbStatus = sg_NewStatusBar(this, QStringLiteral("REP000A"), QStringLiteral("Send EMail"));
    lay->addWidget(sbStatus);
    resize(560, 420);

    connect(btnSendMail, &QPushButton::clicked, this, &TfrmREP000A::btnSendMailClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QVariantMap TfrmREP000A::fields() const
{
    return {{QStringLiteral("Sender"), edSender->text()},
            {QStringLiteral("FromAddress"), edFromAddress->text()},
            {QStringLiteral("ToAddress"), edToAddress->text()},
            {QStringLiteral("Subject"), edSubject->text()},
            {QStringLiteral("edAttachment"), edAttachment->text()}};
}

void TfrmREP000A::answer(const QString& reply)
{
    if (reply == QLatin1String("SEND"))
        btnSendMail->click();
    if (result() != QDialog::Accepted)
        setResult(QDialog::Rejected);
}

void TfrmREP000A::showEvent(QShowEvent* e)
{
    TModalForm::showEvent(e);
    edSender->setText(Session.Company.COName);
    QString from = coParam(60);
    if (!Session.User.EMail.trimmed().isEmpty())
        from = Session.User.EMail;
    if (from.trimmed().isEmpty())
        from = Session.Company.COEMail;
    edFromAddress->setText(from);
    if (!DefMailTo.trimmed().isEmpty())
        edToAddress->setText(DefMailTo);
    edToAddress->setFocus();
}

void TfrmREP000A::reject()
{
    if (busy_.busy()) {
        busy_.cancel();
        return;
    }
    TModalForm::reject();
}

void TfrmREP000A::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        btnSendMail->click();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    TModalForm::keyPressEvent(e);
}

void TfrmREP000A::btnSendMailClick()
{
    if (busy_.busy())
        return;
    sg_ResetStatusPanel(sbStatus, 1);
    auto refuse = [this](const QString& text, QWidget* focus) {
        sg_SetStatusMessage(QStringLiteral("Error"), text, sbStatus, 1);
        if (focus)
            focus->setFocus();
    };
    if (edFromAddress->text().trimmed().isEmpty())
        return refuse(QStringLiteral("From EMail Address Cannot be Blank"), edFromAddress);
    if (edToAddress->text().trimmed().isEmpty())
        return refuse(QStringLiteral("The TO EMail Address Cannot be Blank"), edToAddress);
    if (edSubject->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Enter the Mail Subject"), edSubject);
    // Header values come from the database and the report too: a line break
    // there would let text pose as further mail headers.
    if (hasLineBreak(edSender->text()))
        return refuse(QStringLiteral("The Sender cannot hold a line break"), edSender);
    if (hasLineBreak(edSubject->text()))
        return refuse(QStringLiteral("The Subject cannot hold a line break"), edSubject);

    net::MailMessage m;
    m.fromName = edSender->text().trimmed().toStdString();
    m.fromAddress = edFromAddress->text().trimmed().toStdString();
    if (hasLineBreak(edFromAddress->text()) || !net::isPlainAddress(m.fromAddress))
        return refuse(QStringLiteral("Invalid From EMail Address: ") + edFromAddress->text().simplified(), edFromAddress);
    std::string bad;
    if (!net::parseAddressList(edToAddress->text().toStdString(), m.to, bad))
        return refuse(QStringLiteral("Invalid TO EMail Address: ") + QString::fromStdString(bad).simplified(),
                      edToAddress);
    if (m.to.empty())
        return refuse(QStringLiteral("The TO EMail Address Cannot be Blank"), edToAddress);
    m.subject = edSubject->text().trimmed().toStdString();
    m.body = memBody->toPlainText().toStdString();
    // A PDF that was not written whole is never sent.
    if (const QString problem = sg_PdfAttachmentProblem(edAttachment->text()); !problem.isEmpty())
        return refuse(problem, nullptr);
    m.attachments.push_back({edAttachment->text().toStdString(), {}, "application/pdf"});

    const QString host = coParam(56).trimmed();
    const QString portText = coParam(57).trimmed();
    bool portOk = false;
    const int port = portText.toInt(&portOk);
    if (!portOk || port < 1 || port > 65535) {
        sg_ShowErrorMessage(QStringLiteral("000A-01"),
                            QStringLiteral("The Mail Server Port is not a whole number: '") + portText +
                                QStringLiteral("'\r\nCompany Parameter [57]"),
                            QStringLiteral("REP000A"), QStringLiteral("btnSendMailClick"));
        return;
    }

    net::SmtpServer server;
    server.host = host.toStdString();
    server.port = port;
    server.implicitTls = port == implicitTlsPort;
    server.user = coParam(58).toStdString();
    server.password = coParam(59).toStdString();
    server.connectTimeoutMs = connectTimeoutMs;
    server.totalTimeoutMs = totalTimeoutMs;

    btnSendMail->setEnabled(false);
    sg_SetStatusMessage(QStringLiteral("Info"), QStringLiteral("Sending Mail....."), sbStatus, 1);
    net::SmtpResult r;
    busy_.run([&](const std::atomic<bool>& cancel) {
        server.cancel = &cancel;
        r = net::sendMail(server, m);
    });
    btnSendMail->setEnabled(true);

    if (r.sent) {
        sent_ = true;
        sg_SetStatusMessage(QStringLiteral("Msg"), QStringLiteral("EMail Sent"), sbStatus, 1);
        accept();
        return;
    }
    if (r.cancelled) {
        // The user's own choice: no error report, the form stays for another try.
        sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("Sending Cancelled"), sbStatus, 1);
        return;
    }
    const QString reason = QString::fromStdString(r.error);
    dm_AppendErrorLog(QStringLiteral("SendMail_Error.log"), QStringLiteral("REP000A"), QStringLiteral("btnSendMailClick"),
                      r.code, QStringLiteral("Host : ") + coParam(56) + QStringLiteral(" | ") + reason);
    Session.LastError.LogMessage = QStringLiteral("Company Parameters: [56]/[57]/[58]/[59]");
    sg_ShowErrorMessage(QStringLiteral("000A-01"),
                        QStringLiteral("Failed to Connect to to the Mail Server") + QStringLiteral("\r\n") +
                            QStringLiteral("Host : ") + coParam(56) + QStringLiteral("\r\r") + reason,
                        QStringLiteral("REP000A"), QStringLiteral("btnSendMailClick"));
    Session.LastError.Message = reason;
    reject();
}
