#pragma once
// "Transaction Details": one account transaction (DEBTxan row) with its
// payment, ageing and time-stamp details, read-only.

#include "session/data/DataQuery.h"
#include "session/SysModal.h"

#include <QLineEdit>
#include <QMap>
#include <QStatusBar>
#include <QTabWidget>

class TfrmKWP210A : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmKWP210A(QWidget* parent = nullptr);

    int xRecID = 0; // DEBTxan.RecID of the transaction

    QString formCode() const override { return QStringLiteral("KWP210A"); }
    QVariantMap fields() const override;
    void answer(const QString& reply) override;

    void FormShow();
    void ExtractData();

    // The read-only boxes by their label ("Txan.No.", "VAT Code/Rate" ...).
    QLineEdit* Box(const QString& label) const { return boxes_.value(label); }
    QLineEdit* edDrCr; // "DR" or "CR" beside the amount
    QTabWidget* pgMain;
    QStatusBar* StatusBar1;
    TQuery Query1;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    QMap<QString, QLineEdit*> boxes_;
    bool shown_ = false;
};
