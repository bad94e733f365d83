#pragma once
// "Double Supervisor Over-Ride Required": two different supervisors
// authorise an access the user may only use with their consent.

#include "session/data/DataQuery.h"
#include "session/SysModal.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QStatusBar;

class TfrmCMN901 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmCMN901(QWidget* parent = nullptr);

    // Inputs: the access asked for (0 cannot be verified).
    QString xModCode;
    int xAccessNo = 0;
    // Results: xReturn "START", "OK" or "CANCEL"; the two authorising users.
    QString xAuthUser1, xAuthUser2;

    QString formCode() const override { return QStringLiteral("CMN901"); }
    QVariantMap fields() const override;
    // "OK" proceeds with the typed codes and passwords, "CANCEL" cancels,
    // anything else closes the window.
    void answer(const QString& reply) override;

    QGroupBox* grpSuper1;
    QGroupBox* grpSuper2;
    QLineEdit* edUserCode1;
    QLineEdit* edPassword1;
    QLineEdit* edUserCode2;
    QLineEdit* edPassword2;
    QPushButton* btnCancel;
    QPushButton* btnOK;
    QStatusBar* statusBar;

    TQuery qryUser;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // False when the dialog cannot be used and has to close.
    bool FormShow();
    void btnCancelClick();
    void btnOKClick();
    // Checks supervisor n (1 or 2); a failure is shown in the status bar.
    bool VerifySupervisor(int n);
    // True when the user's own option for the access is "Y" or "V".
    bool Allowed_To_OverRide(const QString& userGroup, const QString& userCode);

    bool shown_ = false;
};
