#include "TfrmCMN002.h"

#include "SysFormKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmCMN002::TfrmCMN002(QWidget* parent) : TModalForm(parent)
{
    setWindowTitle(QStringLiteral("System  Information Message"));

    lblMessage = new QLabel;
    lblMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMessage->setWordWrap(true);

    btnClose = new QPushButton(QStringLiteral("Close"));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    buttons->addStretch(1);

    auto* main = new QVBoxLayout(this);
    main->addWidget(lblMessage, 1);
    main->addLayout(buttons);

    tmrClose = new QTimer(this);
    tmrClose->setSingleShot(true);
    connect(tmrClose, &QTimer::timeout, this, &QDialog::accept);

    resize(420, 180);
}

void TfrmCMN002::showEvent(QShowEvent* e)
{
    // The message stands after two line breaks, centred.
    lblMessage->setText(QStringLiteral("\n\n") + sg_DisplayText(xMessage));
    btnClose->setFocus();
    if (xTimer > 0)
        tmrClose->start(xTimer);
    TModalForm::showEvent(e);
}

QVariantMap TfrmCMN002::fields() const
{
    return {{QStringLiteral("xMessage"), xMessage}, {QStringLiteral("xTimer"), xTimer}, {QStringLiteral("Title"), windowTitle()}};
}

void TfrmCMN002::answer(const QString& reply)
{
    // Closing by the button, by Enter or by the timer all end the same way.
    Q_UNUSED(reply);
    btnClose->click();
}
