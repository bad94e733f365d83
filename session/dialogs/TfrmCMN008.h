/*
 * Declares a notice whose opener fills three strings before showing it; the labels are its display
 * side.
 */
#pragma once
// "Security Access": tells the user that an access right is missing.

#include "session/SysModal.h"

class QLabel;
class QPushButton;

class TfrmCMN008 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmCMN008(QWidget* parent = nullptr);

    // Inputs, read at each show. A change made while the window is open reaches fields() but not
    // the labels.
    QString xErrorNo, xPrgName, xRoutine;

    QString formCode() const override { return QStringLiteral("CMN008"); }
    QVariantMap fields() const override;
    void answer(const QString& reply) override;

    QLabel* lblErrorNo;
    QLabel* lblPrgName;
    QLabel* lblRoutine;
    QLabel* lblContact;
    QPushButton* btnClose;

protected:
    void showEvent(QShowEvent* e) override;
};
