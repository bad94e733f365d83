#pragma once
// A message dialog with a "Close" button that closes itself after xTimer
// milliseconds when xTimer is above 0. The information message and the
// plain message differ only in title, code and the breaks before the text.

#include "session/SysModal.h"

class QLabel;
class QPushButton;
class QTimer;

class TTimedMessageForm : public TModalForm {
    Q_OBJECT
public:
    TTimedMessageForm(const QString& code, const QString& title, int leadingBreaks, QWidget* parent = nullptr);

    QString xMessage;
    int xTimer = 0; // milliseconds; 0 keeps the dialog open until closed

    QString formCode() const override { return code_; }
    QVariantMap fields() const override;
    void answer(const QString& reply) override;

    QLabel* lblMessage;
    QPushButton* btnClose;
    QTimer* tmrClose;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString code_;
    int leadingBreaks_;
};
