#include "TfrmKWP300.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TfrmKWP300::TfrmKWP300(QWidget* parent)
    : TMdiChildForm(QStringLiteral("KWP300"), QStringLiteral("Browse Stock Items"), parent)
{
    auto* content = new QWidget(this);
    List = new TStockList(QStringLiteral("KWP300"), content);
    btnClose = new QPushButton(QStringLiteral("CLOSE"), content);
    btnClose->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* lay = new QVBoxLayout(content);
    lay->setContentsMargins(0, 0, 4, 4);
    lay->addWidget(List, 1);
    lay->addLayout(buttons);
    setContent(content);
    resize(960, 600);
    connect(btnClose, &QPushButton::clicked, this, &TfrmKWP300::btnCloseClick);
}

void TfrmKWP300::showEvent(QShowEvent* e)
{
    TMdiChildForm::showEvent(e);
    FormShow();
}

void TfrmKWP300::FormShow()
{
    if (shown_)
        return;
    shown_ = true;
    List->FormShow();
}

void TfrmKWP300::btnCloseClick()
{
    closeScreen();
}

void TfrmKWP300::FormClose()
{
    List->Query1.Close();
}
