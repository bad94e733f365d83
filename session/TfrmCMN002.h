#pragma once
// "System  Information Message": an information message, closed by the
// user or, when xTimer is above 0, by itself after xTimer milliseconds.

#include "SysModal.h"

class QLabel;
class QPushButton;
class QTimer;

class TfrmCMN002 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmCMN002(QWidget* parent = nullptr);

    QString xMessage;
    int xTimer = 0; // milliseconds; 0 keeps the dialog open until closed

    QString formCode() const override { return QStringLiteral("CMN002"); }
    QVariantMap fields() const override;
    void answer(const QString& reply) override;

    QLabel* lblMessage;
    QPushButton* btnClose;
    QTimer* tmrClose;

protected:
    void showEvent(QShowEvent* e) override;
};
