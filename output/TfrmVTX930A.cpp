#include "TfrmVTX930A.h"

#include "session/dialogs/SysFormKit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

TfrmVTX930A::TfrmVTX930A(QWidget* parent) : TModalForm(parent)
{
    setWindowTitle(QStringLiteral("WhatsApp Messaging"));
    auto* lay = new QVBoxLayout(this);
    lblNotice = new QLabel(QStringLiteral("WhatsApp Messaging is not set up for this installation.\n\n"
                                          "Please contact your system administrator or supplier\n"
                                          "to activate WhatsApp Messaging."),
                           this);
    lblNotice->setAlignment(Qt::AlignCenter);
    lblNotice->setFrameShape(QFrame::Box);
    lblNotice->setMargin(16);
    QFont f = lblNotice->font();
    f.setPointSize(f.pointSize() + 2);
    lblNotice->setFont(f);
    lay->addWidget(lblNotice, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setDefault(true);
    row->addWidget(btnClose);
    row->addStretch(1);
    lay->addLayout(row);
    sbStatus = sg_NewStatusBar(this, QStringLiteral("VTX930A"), QStringLiteral("WhatsApp Messaging"));
    lay->addWidget(sbStatus);
    resize(460, 240);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmVTX930A::answer(const QString& reply)
{
    Q_UNUSED(reply);
    btnClose->click();
}

void TfrmVTX930A::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    TModalForm::keyPressEvent(e);
}
