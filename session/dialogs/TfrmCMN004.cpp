#include "session/dialogs/TfrmCMN004.h"

#include "session/dialogs/SysFormKit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCMN004::TfrmCMN004(QWidget* parent) : TModalForm(parent)
{
    setWindowTitle(QStringLiteral("System Prompt"));

    lblTitle = new QLabel;
    lblTitle->setFrameShape(QFrame::Box);
    lblTitle->setAlignment(Qt::AlignCenter);
    QFont f = lblTitle->font();
    f.setBold(true);
    lblTitle->setFont(f);

    lblMessage = new QLabel;
    lblMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMessage->setWordWrap(true);

    btnYes = new QPushButton(QStringLiteral(" Yes"));
    btnNo = new QPushButton(QStringLiteral(" No"));
    connect(btnYes, &QPushButton::clicked, this, &TfrmCMN004::btnYesClick);
    connect(btnNo, &QPushButton::clicked, this, &TfrmCMN004::btnNoClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnYes);
    buttons->addWidget(btnNo);
    buttons->addStretch(1);

    auto* main = new QVBoxLayout(this);
    main->addWidget(lblTitle);
    main->addWidget(lblMessage, 1);
    main->addLayout(buttons);

    resize(420, 200);
}

void TfrmCMN004::showEvent(QShowEvent* e)
{
    lblTitle->setText(xTitle);
    lblMessage->setText(sg_DisplayText(xMessage));
    TModalForm::showEvent(e);
}

void TfrmCMN004::keyPressEvent(QKeyEvent* e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        TModalForm::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Y: btnYes->click(); return;
    case Qt::Key_N: btnNo->click(); return;
    default: TModalForm::keyPressEvent(e);
    }
}

void TfrmCMN004::btnYesClick()
{
    xResult = true;
    xReturn = QStringLiteral("YES");
    accept();
}

void TfrmCMN004::btnNoClick()
{
    xResult = false;
    xReturn = QStringLiteral("NO");
    reject();
}

QVariantMap TfrmCMN004::fields() const
{
    return {{QStringLiteral("xTitle"), xTitle}, {QStringLiteral("xMessage"), xMessage}, {QStringLiteral("Title"), windowTitle()}};
}

void TfrmCMN004::answer(const QString& reply)
{
    if (reply == QLatin1String("YES"))
        btnYes->click();
    else if (reply == QLatin1String("NO"))
        btnNo->click();
    else
        reject();
}
