#pragma once
// "System Error": the dialog of every reported failure.

#include "session/SysModal.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

class TfrmCMN001 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmCMN001(QWidget* parent = nullptr);

    QString xErrorNo, xMessage, xComment, xPrgName, xRoutine, xLogMsg, xVersion;

    QString formCode() const override { return QStringLiteral("CMN001"); }
    QVariantMap fields() const override;
    void answer(const QString& reply) override;

    // Hides the suggestions panel; the dialog is then 320 pixels high.
    void hideSuggestions();
    bool suggestionsShown() const;

    QLabel* lblErrorNo;
    QLabel* lblPrgName;
    QLabel* lblRoutine;
    QLabel* lblLogMsg;
    QPlainTextEdit* memMessage;
    QGroupBox* pnlSuggestions;
    QPlainTextEdit* memComment;
    QPushButton* btnClose;
    QStatusBar* StatusBar1;

protected:
    void showEvent(QShowEvent* e) override;
};
