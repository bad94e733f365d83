#include "session/dialogs/TimedMessageForm.h"

#include "session/dialogs/SysFormKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TTimedMessageForm::TTimedMessageForm(const QString& code, const QString& title, int leadingBreaks, QWidget* parent)
    : TModalForm(parent), code_(code), leadingBreaks_(leadingBreaks)
{
    setWindowTitle(title);

    lblMessage = new QLabel;
    lblMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMessage->setWordWrap(true);

    QHBoxLayout* buttons = sg_CloseButtonRow(this, btnClose);

    auto* main = new QVBoxLayout(this);
    main->addWidget(lblMessage, 1);
    main->addLayout(buttons);

    tmrClose = new QTimer(this);
    tmrClose->setSingleShot(true);
    connect(tmrClose, &QTimer::timeout, this, &QDialog::accept);

    resize(420, 180);
}

void TTimedMessageForm::showEvent(QShowEvent* e)
{
    // The message stands centred after its line breaks.
    lblMessage->setText(QString(leadingBreaks_, QLatin1Char('\n')) + sg_DisplayText(xMessage));
    btnClose->setFocus();
    if (xTimer > 0)
        tmrClose->start(xTimer);
    TModalForm::showEvent(e);
}

QVariantMap TTimedMessageForm::fields() const
{
    return {{QStringLiteral("xMessage"), xMessage}, {QStringLiteral("xTimer"), xTimer}, {QStringLiteral("Title"), windowTitle()}};
}

void TTimedMessageForm::answer(const QString& reply)
{
    // Closing by the button, by Enter or by the timer all end the same way.
    Q_UNUSED(reply);
    btnClose->click();
}
