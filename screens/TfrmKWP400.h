#pragma once
// "My Account Details": the signed-in customer's account record, read-only,
// and the change of the account's online password.

#include "session/data/DataQuery.h"
#include "session/SysKWPMDI.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QToolButton>

class TfrmKWP400 : public TMdiChildForm {
    Q_OBJECT
public:
    explicit TfrmKWP400(QWidget* parent = nullptr);

    TQuery Query1;

    // The account boxes by their DEBMaster column ("Account", "BusAddress1" ...).
    QLineEdit* Box(const QString& column) const { return boxes_.value(column); }

    QGroupBox* grpPswd;
    QLineEdit* edPswd; // "Account Password": upper case, at most 10 characters, shown as "#"
    QPushButton* btnSavePswd;

    // Navigation bar.
    QGroupBox* grpOptions;
    QGroupBox* grpFunctions;
    QToolButton* dxExit;
    QToolButton* dxResetPswd;
    QAction* acExit;
    QAction* acResetPswd;

    void FormShow();
    void ExtractData();
    void dxResetPswdClick();
    void btnSavePswdClick();

protected:
    void showEvent(QShowEvent* e) override;
    void FormClose() override;

private:
    void closePasswordGroup();
    QMap<QString, QLineEdit*> boxes_;
    bool shown_ = false;
};
