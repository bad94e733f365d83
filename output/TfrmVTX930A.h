#pragma once
// "WhatsApp Messaging": the notice that WhatsApp messaging is not set up
// for this installation. "Close", Esc and Enter close it.

#include "session/SysModal.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

class TfrmVTX930A : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmVTX930A(QWidget* parent = nullptr);

    QString formCode() const override { return QStringLiteral("VTX930A"); }
    QVariantMap fields() const override { return {{QStringLiteral("Notice"), lblNotice->text()}}; }
    void answer(const QString& reply) override;

    QLabel* lblNotice;
    QPushButton* btnClose;
    QStatusBar* sbStatus;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};
