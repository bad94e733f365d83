#pragma once
// "Send EMail": mails the report's PDF through the company's SMTP server
// (company parameters 56 host, 57 port, 58 user, 59 password, 60 default
// sender). Port 465 speaks TLS from the first byte; any other port must
// offer STARTTLS. The password is never shown or logged. The send runs off
// the user-interface thread behind a moving bar; Cancel (or Esc) stops it
// and keeps the form open. A failure shows its reason and writes it to
// LOGS/SendMail_Error.log.

#include "session/SysModal.h"
#include "session/dialogs/SysBusyWait.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

class TfrmREP000A : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmREP000A(QWidget* parent = nullptr);

    QString formCode() const override { return QStringLiteral("REP000A"); }
    QVariantMap fields() const override;
    // "SEND" presses "Send Mail"; anything else cancels.
    void answer(const QString& reply) override;

    QLineEdit* edSender;
    QLineEdit* edFromAddress;
    QLineEdit* edToAddress;
    QLineEdit* edSubject;
    QLineEdit* edAttachment; // the PDF path, read-only
    QPlainTextEdit* memBody;
    QPushButton* btnSendMail;
    QPushButton* btnCancel;
    QProgressBar* pbBusy; // shown while the mail is being sent
    QStatusBar* sbStatus;

    // True once a send reached the server and was accepted.
    bool MailSent() const { return sent_; }
    bool Sending() const { return busy_.busy(); }

    // While a send runs: stops it instead of closing the form.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void btnSendMailClick();
    bool sent_ = false;
    TBusyWait busy_;
};

// The port that is spoken to with TLS from the first byte (465). Tests move
// it to their own server's port.
void sg_SetImplicitTLSPort(int port);
int sg_ImplicitTLSPort();
// Time limits of the mail transfer in milliseconds (defaults 10 s to
// connect, 30 s for the whole send); values below 1 keep the current limit.
void sg_SetMailServerTimeouts(int connectMs, int totalMs);
