#pragma once
// Customer sign-in: account number and online password.

#include "session/SysModal.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

class TfrmKWP999 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmKWP999(QWidget* parent = nullptr);

    // Inputs: company and branch of the service row, its host and database.
    QString xDefCO, xDefBranch, xDBHost, xDBname;

    QString formCode() const override { return QStringLiteral("KWP999"); }
    QVariantMap fields() const override;
    void answer(const QString& reply) override;

    QLineEdit* edUserCode;
    QLineEdit* edUserPswd;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QStatusBar* statusBar;

    bool VerifyDatabase();
    bool GetDebtor();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnOKClick();
    void btnCancelClick();
};
