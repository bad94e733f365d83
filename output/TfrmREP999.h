#pragma once
// "Download Report Template from the Cloud": copies one report definition
// from the cloud control database into the Common database. xReturn answers
// "1" when the download succeeded and "0" otherwise.

#include "session/SysModal.h"

class QLabel;
class QPlainTextEdit;
class QStatusBar;
class QTimer;

class TfrmREP999 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmREP999(QWidget* parent = nullptr);

    QString xRepName, xModCode;

    QString formCode() const override { return QStringLiteral("REP999"); }
    QVariantMap fields() const override;
    // A recorded run: "CANCEL" presses Esc at once; anything else lets the
    // form run as shown (settings, connection, timer and download).
    void answer(const QString& reply) override;

    // The copy itself, on the remote connection of the company data module.
    bool Download_Cloud_Report();

    QLabel* lblTitle;
    QPlainTextEdit* memMessage;
    QStatusBar* StatusBar1;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
    void Timer1Timer();
    bool started_ = false;
};
