#pragma once
// "System Prompt": a question answered " Yes" (key Y) or " No" (key N).

#include "session/SysModal.h"

class QLabel;
class QPushButton;

class TfrmCMN004 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmCMN004(QWidget* parent = nullptr);

    QString xTitle, xMessage;
    bool xResult = false; // stays false unless the user answers Yes

    QString formCode() const override { return QStringLiteral("CMN004"); }
    QVariantMap fields() const override;
    // "YES" and "NO" press the buttons; anything else closes unanswered.
    void answer(const QString& reply) override;

    QLabel* lblTitle;
    QLabel* lblMessage;
    QPushButton* btnYes;
    QPushButton* btnNo;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void btnYesClick();
    void btnNoClick();
};
