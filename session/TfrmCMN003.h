#pragma once
// "System Message": a message, closed by the user or, when xTimer is above
// 0, by itself after xTimer milliseconds.

#include "SysModal.h"

class QLabel;
class QPushButton;
class QTimer;

class TfrmCMN003 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmCMN003(QWidget* parent = nullptr);

    QString xMessage;
    int xTimer = 0; // milliseconds; 0 keeps the dialog open until closed

    QString formCode() const override { return QStringLiteral("CMN003"); }
    QVariantMap fields() const override;
    void answer(const QString& reply) override;

    QLabel* lblMessage;
    QPushButton* btnClose;
    QTimer* tmrClose;

protected:
    void showEvent(QShowEvent* e) override;
};
