#pragma once
// "Supervisor Over-Ride Code Required": one supervisor authorises an access
// the user may only use with a supervisor's consent.

#include "session/data/DataQuery.h"
#include "session/SysModal.h"

class QLineEdit;
class QPushButton;
class QStatusBar;

class TfrmCMN900 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmCMN900(QWidget* parent = nullptr);

    // Inputs: the access asked for.
    QString xModCode;
    int xAccessNo = 0;
    // xReturn: "START" while open, then "OK", "CANCEL" or "ERROR".

    QString formCode() const override { return QStringLiteral("CMN900"); }
    QVariantMap fields() const override;
    // "OK" proceeds with the typed code and password, "CANCEL" cancels,
    // anything else closes the window.
    void answer(const QString& reply) override;

    QLineEdit* edSuperCode;
    QLineEdit* edPassword;
    QPushButton* btnCancel;
    QPushButton* btnProceed;
    QStatusBar* statusBar;

    TQuery qryUser;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void btnCancelClick();
    void btnProceedClick();
    // True when the supervisor's own option for the access is "Y" or "G".
    bool LoadSuperAccess(const QString& userGroup, const QString& userCode);

    bool shown_ = false;
};
