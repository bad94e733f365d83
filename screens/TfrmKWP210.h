#pragma once
// "View my Statement": the signed-in customer's account transactions for a
// range of accounting periods with an opening balance and running balances,
// the details of one transaction, the document behind it and the printed
// statement.

#include "TfrmKWP100.h"
#include "session/data/DataQuery.h"
#include "session/SysKWPMDI.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QToolButton>

class TfrmKWP210 : public TMdiChildForm {
    Q_OBJECT
public:
    explicit TfrmKWP210(QWidget* parent = nullptr);

    // Grid columns.
    enum Col {
        colDate = 0,
        colTxTp,
        colDocNo,
        colDetails,
        colReference,
        colDebit,
        colCredit,
        colBalance,
        colRecID,
        colPaymentDue,
        colSourceBranch,
        colDocBalance,
        colGLTrace,
        colAP,
    };

    TQuery Query1, Query2;

    // The periods as last validated.
    QString sFAP, sFAPFrom, sFAPTo;
    QString sTAP, sTAPFrom, sTAPTo;
    QString sAP, sAPFrom, sAPTo;
    int sPrevAP = 0;
    double sOpenBal = 0;

    QLineEdit* edAPFrom;
    QLineEdit* edAPTo;
    QToolButton* btnAPFrom; // look-up buttons
    QToolButton* btnAPTo;
    QLineEdit* edAPFromDates;
    QLineEdit* edAPToDates;
    QLineEdit* edBalance;
    TStringGrid* grdTxans;

    // Navigation bar.
    QGroupBox* grpOptions;
    QGroupBox* grpFunctions;
    QGroupBox* grpUtilities;
    QToolButton* dxViewDetails;
    QToolButton* dxViewDocument;
    QToolButton* dxExit;
    QToolButton* dxPrintStatement;
    QToolButton* dxPrevAP;
    QToolButton* dxNextAP;
    QAction* acViewDetails;
    QAction* acViewDocument;
    QAction* acExit;
    QAction* acPrintStatement;
    QAction* acPrevAP;
    QAction* acNextAP;

    void FormShow();
    void dxViewDetailsClick();
    void dxViewDocumentClick();
    void dxPrintStatementClick();
    void dxPrevAPClick();
    void dxNextAPClick();
    void edAPFromKeyPress(); // Enter
    void edAPToKeyPress();   // Enter
    void edAPFromClickBtn();
    void edAPToClickBtn();

    bool ValidateAP(const QString& kind); // "F" or "T"
    void BuildGrid();
    void GetOpeningBalance();
    void SelectPeriod(const QString& kind);
    void ClearGrid();

protected:
    void showEvent(QShowEvent* e) override;
    void FormClose() override;

private:
    void stepPeriods(int from, int to);
    void message(const QString& text);
    bool shown_ = false;
};
