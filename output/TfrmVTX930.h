#pragma once
// "WhatsApp Message": sends a message, with the report's PDF, to typed
// numbers (separated by ";") and to the account's ticked WhatsApp contacts
// through the vtxChat gateway (SysWhatsAppMessage). When every send
// succeeded the form closes by itself after two seconds; a failed send is
// shown and the form stays open. The balance check on opening and every
// send run off the user-interface thread behind a moving bar: Cancel (or
// Esc) stops them; a cancelled balance check closes the form, cancelled
// sends leave it open.

#include "session/SysModal.h"
#include "session/dialogs/SysBusyWait.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>

class TfrmVTX930 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmVTX930(QWidget* parent = nullptr);

    static constexpr int MaxNumbersLength = 100;
    static constexpr int MaxMessageLength = 150;

    // Inputs, read when the form is shown.
    QString xCellNo;
    QString xAccount;
    QString xAttachment;

    QString formCode() const override { return QStringLiteral("VTX930"); }
    QVariantMap fields() const override;
    // "SEND" presses "Send Message"; anything else cancels.
    void answer(const QString& reply) override;

    QLineEdit* edCellNo;
    QPlainTextEdit* memTitle;
    QLineEdit* edAttachment;
    QPushButton* btnBrowse;
    QTableWidget* grdContacts;
    QLabel* lblNote;
    QLabel* lblBalance;
    QPushButton* btnSend;
    QPushButton* btnCancel;
    QProgressBar* pbBusy; // shown while the gateway is waited for
    QStatusBar* sbStatus;
    QTimer* tmrClose;

    // True from showing until the balance check on opening has ended.
    bool Opening() const { return opening_; }
    bool Busy() const { return busy_.busy(); }
    // While a request runs: stops it instead of closing the form.
    void reject() override;

    // The tick box of a contact row; nullptr for the empty first row.
    QCheckBox* TickBox(int row) const;

    // The numbers of the last send, in the order they were tried, and those
    // that failed.
    QStringList SentTo, FailedTo;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void LoadWhatsAppGrid();
    void CheckBalance();
    bool ValidateMessage();
    void btnSendClick();
    void btnBrowseClick();
    void limitMessage();

    QStringList numberList_;
    bool sending_ = false;
    bool opening_ = false;
    TBusyWait busy_;
};
