#include "TfrmKWP210.h"

#include "SysDEBCalcAgeing.h"
#include "TfrmKWP200A.h"
#include "TfrmKWP210A.h"
#include "repDEB105R.h"
#include "session/data/DataVTX.h"
#include "session/SysDeb.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysLoadData.h"
#include "session/SysModal.h"
#include "session/SysSession.h"
#include "session/dialogs/TfrmVTX003.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const QString kProgram = QStringLiteral("KWP210");

QString Q(const QString& v)
{
    return QuotedStr(v);
}

// The integer value of a period box (0 when it holds none).
int boxValue(const QLineEdit* e)
{
    return e->text().trimmed().toInt();
}

QString dates(const QString& from, const QString& to)
{
    return from + QStringLiteral("  -  ") + to;
}

} // namespace

TfrmKWP210::TfrmKWP210(QWidget* parent)
    : TMdiChildForm(QStringLiteral("KWP210"), QStringLiteral("View my Statement"), parent),
      Query1(QStringLiteral("Query1"), gData ? &gData->Veltrix : nullptr),
      Query2(QStringLiteral("Query2"), gData ? &gData->Veltrix : nullptr)
{
    sg_SetStatusPanelText(statusBar(), 1, QStringLiteral("Transaction Statement"));

    acViewDetails = newAction(QStringLiteral("View Txan Details"), QStringLiteral("acViewDetails"));
    acViewDocument = newAction(QStringLiteral("View Document"), QStringLiteral("acViewDocument"),
                               QKeySequence(Qt::CTRL | Qt::Key_Return), QStringLiteral("View Document (Ctrl+Enter)"));
    acViewDocument->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    acExit = newAction(QStringLiteral("Exit"), QStringLiteral("acExit"), {}, QStringLiteral("Exit (Esc)"));
    acPrintStatement = newAction(QStringLiteral("Print Statement"), QStringLiteral("acPrintStatement"),
                                 QKeySequence(Qt::CTRL | Qt::Key_S), QStringLiteral("Print Statement (Ctrl+S)"));
    acPrevAP = newAction(QStringLiteral("Prev.Period"), QStringLiteral("acPrevAP"), QKeySequence(Qt::CTRL | Qt::Key_Left),
                         QStringLiteral("Prev.Period (Ctrl+Left)"));
    acNextAP = newAction(QStringLiteral("Next Period"), QStringLiteral("acNextAP"), QKeySequence(Qt::CTRL | Qt::Key_Right),
                         QStringLiteral("Next Period (Ctrl+Right)"));
    connect(acViewDetails, &QAction::triggered, this, &TfrmKWP210::dxViewDetailsClick);
    connect(acViewDocument, &QAction::triggered, this, &TfrmKWP210::dxViewDocumentClick);
    connect(acExit, &QAction::triggered, this, &TfrmKWP210::closeScreen);
    connect(acPrintStatement, &QAction::triggered, this, &TfrmKWP210::dxPrintStatementClick);
    connect(acPrevAP, &QAction::triggered, this, &TfrmKWP210::dxPrevAPClick);
    connect(acNextAP, &QAction::triggered, this, &TfrmKWP210::dxNextAPClick);

    dxViewDetails = newNavButton(acViewDetails, QStringLiteral("dxViewDetails"));
    dxViewDocument = newNavButton(acViewDocument, QStringLiteral("dxViewDocument"));
    dxExit = newNavButton(acExit, QStringLiteral("dxExit"));
    dxPrintStatement = newNavButton(acPrintStatement, QStringLiteral("dxPrintStatement"));
    dxPrevAP = newNavButton(acPrevAP, QStringLiteral("dxPrevAP"));
    dxNextAP = newNavButton(acNextAP, QStringLiteral("dxNextAP"));
    grpOptions = newNavGroup(QStringLiteral("Options"), {dxViewDetails, dxViewDocument, dxExit});
    grpFunctions = newNavGroup(QStringLiteral("Functions"), {dxPrintStatement});
    grpUtilities = newNavGroup(QStringLiteral("Utilities"), {dxPrevAP, dxNextAP});
    QWidget* nav = newNavPanel({grpOptions, grpFunctions, grpUtilities});

    // Period boxes: digits only.
    auto periodBox = [this](const QString& name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaxLength(6);
        e->setFixedWidth(70);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), e));
        return e;
    };
    auto lookupButton = [this](const QString& name) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(QStringLiteral("..."));
        b->setToolTip(QStringLiteral("Select an Accounting Period"));
        return b;
    };
    auto readOnly = [this](const QString& name, int width) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setFixedWidth(width);
        return e;
    };
    edAPFrom = periodBox(QStringLiteral("edAPFrom"));
    edAPTo = periodBox(QStringLiteral("edAPTo"));
    btnAPFrom = lookupButton(QStringLiteral("btnAPFrom"));
    btnAPTo = lookupButton(QStringLiteral("btnAPTo"));
    edAPFromDates = readOnly(QStringLiteral("edAPFromDates"), 190);
    edAPToDates = readOnly(QStringLiteral("edAPToDates"), 190);
    edBalance = readOnly(QStringLiteral("edBalance"), 120);
    edBalance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Tab runs through each period box and its look-up, then to the statement.
    setTabOrder(edAPFrom, btnAPFrom);
    setTabOrder(btnAPFrom, edAPTo);
    setTabOrder(edAPTo, btnAPTo);
    connect(edAPFrom, &QLineEdit::returnPressed, this, &TfrmKWP210::edAPFromKeyPress);
    connect(edAPTo, &QLineEdit::returnPressed, this, &TfrmKWP210::edAPToKeyPress);
    connect(btnAPFrom, &QToolButton::clicked, this, &TfrmKWP210::edAPFromClickBtn);
    connect(btnAPTo, &QToolButton::clicked, this, &TfrmKWP210::edAPToClickBtn);

    auto* head = new QGridLayout;
    head->addWidget(new QLabel(QStringLiteral("From Period"), this), 0, 0);
    head->addWidget(edAPFrom, 0, 1);
    head->addWidget(btnAPFrom, 0, 2);
    head->addWidget(edAPFromDates, 0, 3);
    head->addWidget(new QLabel(QStringLiteral("To Period"), this), 1, 0);
    head->addWidget(edAPTo, 1, 1);
    head->addWidget(btnAPTo, 1, 2);
    head->addWidget(edAPToDates, 1, 3);
    head->setColumnStretch(4, 1);
    head->addWidget(new QLabel(QStringLiteral("Current Balance"), this), 0, 5);
    head->addWidget(edBalance, 0, 6);

    grdTxans = new TStringGrid({QStringLiteral("Date"), QStringLiteral("TxTp"), QStringLiteral("Doc.No"), QStringLiteral("Details"),
                                QStringLiteral("Reference"), QStringLiteral("Debit Amount"), QStringLiteral("Credit Amount"),
                                QStringLiteral("Balance"), QStringLiteral("RecID"), QStringLiteral("Payment Due"),
                                QStringLiteral("Source Branch"), QStringLiteral("Doc. Balance"), QStringLiteral("GL.Trace"),
                                QStringLiteral("AP")},
                               this);
    grdTxans->setObjectName(QStringLiteral("grdTxans"));
    // A statement reads top to bottom in date order; re-sorting would break the running balance.
    grdTxans->horizontalHeader()->setSectionsClickable(false);
    grdTxans->setSelectionBehavior(QAbstractItemView::SelectRows);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int c : {colDebit, colCredit, colBalance})
        grdTxans->SetColumnFormat(c, TStringGrid::Format::Money, right);
    grdTxans->setColumnWidth(colDate, 80);
    grdTxans->setColumnWidth(colTxTp, 60);
    grdTxans->setColumnWidth(colDocNo, 80);
    grdTxans->setColumnWidth(colReference, 120);
    // Details take what the fixed columns leave, so the visible columns fit without scrolling.
    grdTxans->horizontalHeader()->setSectionResizeMode(colDetails, QHeaderView::Stretch);
    for (int c : {colDebit, colCredit, colBalance})
        grdTxans->setColumnWidth(c, 95);
    connect(grdTxans, &QTableWidget::cellDoubleClicked, this, [this] { dxViewDetailsClick(); });
    setTabOrder(btnAPTo, grdTxans);

    auto* body = new QVBoxLayout;
    body->addLayout(head);
    body->addWidget(grdTxans, 1);

    auto* content = new QWidget(this);
    auto* lay = new QHBoxLayout(content);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(nav);
    lay->addLayout(body, 1);
    setContent(content);
    resize(990, 600);
}

void TfrmKWP210::showEvent(QShowEvent* e)
{
    TMdiChildForm::showEvent(e);
    if (shown_)
        return;
    FormShow();
}

void TfrmKWP210::FormClose()
{
    Query1.Close();
    Query2.Close();
}

void TfrmKWP210::message(const QString& text)
{
    sg_SetStatusMessage(QStringLiteral("Error"), text, statusBar(), 1);
}

void TfrmKWP210::FormShow()
{
    shown_ = true;
    const TSession& s = Session;
    edBalance->setText(TStringGrid::MoneyText(deb_GetDEBBalance(s.Customer.Account, s.Period.AP)));
    edAPFrom->setText(QString::number(s.Period.AP));
    if (ValidateAP(QStringLiteral("F"))) {
        edAPFrom->setText(sFAP);
        edAPFromDates->setText(dates(sFAPFrom, sFAPTo));
        edAPTo->setText(QString::number(s.Period.AP));
        if (ValidateAP(QStringLiteral("T"))) {
            edAPToDates->setText(dates(sTAPFrom, sTAPTo));
            BuildGrid();
            for (int c = colRecID; c <= colAP; ++c)
                grdTxans->setColumnHidden(c, true);
            return;
        }
    }
    message(QStringLiteral("The FROM PERIOD is invalid"));
    edAPFrom->setFocus();
}

bool TfrmKWP210::ValidateAP(const QString& kind)
{
    const bool from = kind == QLatin1String("F");
    const QString text = (from ? edAPFrom : edAPTo)->text().trimmed();
    TQuery& q = gData->vQuery1;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT * FROM SYSAP "), QStringLiteral(" WHERE CO = ") + Q(Session.Company.CO),
                        QStringLiteral(" AND AP = ") + Q(text)};
    if (!q.Open()) {
        const QString error = q.ErrorText();
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("105003"), QStringLiteral("Error Reading SYSAP") + QLatin1Char('\r') + error, kProgram,
                            QStringLiteral("ValidateAP"));
        return false;
    }
    if (q.IsEmpty()) {
        q.Close();
        return false;
    }
    sAP = q.AsString(QStringLiteral("AP"));
    sAPFrom = q.AsString(QStringLiteral("FROMDATE"));
    sAPTo = q.AsString(QStringLiteral("TODATE"));
    q.Close();
    if (from) {
        sFAP = sAP;
        sFAPFrom = sAPFrom;
        sFAPTo = sAPTo;
    } else {
        sTAP = sAP;
        sTAPFrom = sAPFrom;
        sTAPTo = sAPTo;
    }
    return true;
}

void TfrmKWP210::ClearGrid()
{
    sg_ResetStatusPanel(statusBar(), 1);
    grdTxans->clearContents();
    grdTxans->SetRowCount(2);
}

void TfrmKWP210::GetOpeningBalance()
{
    const TSession& s = Session;
    sOpenBal = 0;
    sPrevAP = sld_GetPrevAP(boxValue(edAPFrom), 1);
    if (sPrevAP == 0) {
        message(QStringLiteral("No Opening Balance Found for : 0"));
        return;
    }
    Query2.Close();
    Query2.SQL = QStringList{QStringLiteral("SELECT * FROM DEBBalance "), QStringLiteral(" WHERE CO = ") + Q(s.Company.CO),
                             QStringLiteral(" AND Branch = ") + Q(s.Branch.SHDEB),
                             QStringLiteral(" AND Account = ") + Q(s.Customer.Account),
                             QStringLiteral(" AND AP = ") + Q(QString::number(sPrevAP))};
    if (!Query2.Open()) {
        const QString error = Query2.ErrorText();
        Query2.Close();
        sg_ShowErrorMessage(QStringLiteral("105002"), QStringLiteral("SQL Error Reading DEBBalance ") + QLatin1Char('\r') + error,
                            kProgram, QStringLiteral("GetOpeningBalance"));
        return;
    }
    if (!Query2.IsEmpty()) {
        for (const char* c : {"DCURR", "D030", "D060", "D090", "D120", "D150", "D180", "DOVER"})
            sOpenBal += Query2.AsFloat(QString::fromLatin1(c));
    }
    Query2.Close();
}

void TfrmKWP210::BuildGrid()
{
    const TSession& s = Session;
    ClearGrid();
    const int from = boxValue(edAPFrom);
    const int to = boxValue(edAPTo);
    if (s.Customer.AccountType == QLatin1String("BF") && sfvtx_GetParamValue(QStringLiteral("DEB"), 37) == QLatin1String("Y")) {
        sOpenBal = sdca_Calc_CurrAP_Balance(s.Customer.Account, from);
        sPrevAP = sld_GetPrevAP(from, 1);
    } else {
        GetOpeningBalance();
    }

    grdTxans->SetCells(colDate, 1, sFAPFrom);
    grdTxans->SetCells(colTxTp, 1, QStringLiteral("OBAL"));
    grdTxans->SetCells(colDetails, 1, QStringLiteral("Opening Balance (") + QString::number(sPrevAP) + QStringLiteral(")"));
    grdTxans->SetFloat(colBalance, 1, sOpenBal);
    grdTxans->SetInteger(colRecID, 1, 0);
    grdTxans->SetInteger(colAP, 1, sPrevAP);

    Query1.Close();
    Query1.SQL = QStringList{QStringLiteral("SELECT * FROM DEBTxan ") + QStringLiteral(" WHERE CO = ") + Q(s.Customer.CO) +
                             QStringLiteral(" AND Branch = ") + Q(s.Customer.Branch) + QStringLiteral(" AND Account  = ") +
                             Q(s.Customer.Account) + QStringLiteral(" AND (AP >= ") + Q(QString::number(from)) +
                             QStringLiteral(" AND AP <= ") + Q(QString::number(to)) + QStringLiteral(")") +
                             QStringLiteral(" ORDER BY TranDate, RecID ")};
    if (!Query1.Open()) {
        const QString error = Query1.ErrorText();
        Query1.Close();
        sg_ShowErrorMessage(QStringLiteral("105001"), QStringLiteral("SQL Error on Table: DEBTxan :-") + QLatin1Char('\r') + error,
                            kProgram, QStringLiteral("BuildGrid"));
        return;
    }
    if (Query1.IsEmpty()) {
        Query1.Close();
        message(QStringLiteral("No Transactions Found for Selected Period"));
        return;
    }
    // In whole cents, as the printed statement keeps it.
    double balance = sg_RoundTo(2, sOpenBal);
    grdTxans->setUpdatesEnabled(false);
    for (Query1.First(); !Query1.Eof(); Query1.Next()) {
        const TQuery& q = Query1;
        auto text = [&q](const char* f) { return q.AsString(QString::fromLatin1(f)); };
        const QString drCr = text("DrCr");
        const double amount = q.AsFloat(QStringLiteral("Amount"));
        double debit = 0, credit = 0;
        if (drCr == QLatin1String("D")) {
            debit = amount;
            balance = sg_RoundTo(2, balance + sg_RoundTo(2, amount));
        } else if (drCr == QLatin1String("C")) {
            credit = amount;
            balance = sg_RoundTo(2, balance - sg_RoundTo(2, amount));
        }
        const int r = grdTxans->RowCount();
        grdTxans->SetRowCount(r + 1);
        grdTxans->SetCells(colDate, r, text("TranDate"));
        grdTxans->SetCells(colTxTp, r, text("TxTp"));
        grdTxans->SetCells(colDocNo, r, text("DocNo"));
        grdTxans->SetCells(colDetails, r, text("Details"));
        grdTxans->SetCells(colReference, r, text("Reference"));
        grdTxans->SetFloat(colDebit, r, debit);
        grdTxans->SetFloat(colCredit, r, credit);
        grdTxans->SetFloat(colBalance, r, balance);
        grdTxans->SetInteger(colRecID, r, q.AsInteger(QStringLiteral("RecID")));
        grdTxans->SetCells(colPaymentDue, r, text("PaymentDue"));
        grdTxans->SetCells(colSourceBranch, r, text("SourceBranch"));
        grdTxans->SetFloat(colDocBalance, r, sg_RoundTo(2, q.AsFloat(QStringLiteral("Balance"))));
        grdTxans->SetCells(colGLTrace, r, text("GLTrace"));
        grdTxans->SetCells(colAP, r, text("AP"));
    }
    grdTxans->setUpdatesEnabled(true);
    Query1.Close();
#ifdef __GLIBC__
    // The rows as read are many small blocks the allocator would keep for
    // the process once freed: give them back while the screen stays open.
    malloc_trim(0);
#endif
    // The short columns take what their texts need ("EFT GREENWAY 0848"
    // whole), and Details what is left.
    for (int c : {colDate, colTxTp, colDocNo, colReference})
        grdTxans->resizeColumnToContents(c);
    grdTxans->setFocus();
}

void TfrmKWP210::edAPFromKeyPress()
{
    sg_ResetStatusPanel(statusBar(), 1);
    if (edAPFrom->text().isEmpty()) {
        edAPFrom->setFocus();
        return;
    }
    if (!ValidateAP(QStringLiteral("F"))) {
        message(QStringLiteral("The FROM PERIOD is invalid"));
        edAPFrom->setFocus();
        return;
    }
    edAPFrom->setText(sFAP);
    edAPFromDates->setText(dates(sFAPFrom, sFAPTo));
    if (boxValue(edAPTo) == 0)
        edAPTo->setText(edAPFrom->text());
    edAPTo->setFocus();
    edAPTo->selectAll();
}

void TfrmKWP210::edAPToKeyPress()
{
    sg_ResetStatusPanel(statusBar(), 1);
    if (edAPTo->text().isEmpty()) {
        edAPTo->setFocus();
        return;
    }
    if (!ValidateAP(QStringLiteral("T"))) {
        message(QStringLiteral("The TO PERIOD is invalid"));
        edAPTo->setFocus();
        return;
    }
    edAPTo->setText(sTAP);
    edAPToDates->setText(dates(sTAPFrom, sTAPTo));
    sPrevAP = sld_GetPrevAP(boxValue(edAPFrom), 1);
    BuildGrid();
}

void TfrmKWP210::SelectPeriod(const QString& kind)
{
    int ap = 0;
    QString from, to;
    {
        TfrmVTX003 picker(nullptr);
        sg_ShowModal(picker);
        ap = picker.xAP;
        from = picker.xAPFrom;
        to = picker.xAPTo;
    }
    if (ap == 0)
        return; // left without a choice
    const bool isFrom = kind == QLatin1String("F");
    (isFrom ? edAPFrom : edAPTo)->setText(QString::number(ap));
    (isFrom ? edAPFromDates : edAPToDates)->setText(dates(from, to));
}

void TfrmKWP210::edAPFromClickBtn()
{
    SelectPeriod(QStringLiteral("F"));
}

void TfrmKWP210::edAPToClickBtn()
{
    SelectPeriod(QStringLiteral("T"));
}

void TfrmKWP210::stepPeriods(int from, int to)
{
    edAPFrom->setText(QString::number(from));
    if (!ValidateAP(QStringLiteral("F"))) {
        message(QStringLiteral("The From PERIOD is invalid"));
        edAPFrom->setFocus();
        return;
    }
    edAPFromDates->setText(dates(sFAPFrom, sFAPTo));
    sPrevAP = sld_GetPrevAP(from, 1);
    edAPTo->setText(QString::number(to));
    if (!ValidateAP(QStringLiteral("T"))) {
        message(QStringLiteral("The To PERIOD is invalid"));
        edAPTo->setFocus();
        return;
    }
    edAPToDates->setText(dates(sTAPFrom, sTAPTo));
    BuildGrid();
}

void TfrmKWP210::dxPrevAPClick()
{
    const int from = sld_GetPrevAP(boxValue(edAPFrom), 1);
    const int to = sld_GetPrevAP(boxValue(edAPTo), 1);
    stepPeriods(from, to);
}

void TfrmKWP210::dxNextAPClick()
{
    int from = sld_GetNextAP(boxValue(edAPFrom));
    int to = sld_GetNextAP(boxValue(edAPTo));
    if (Session.Period.AP < to) {
        from = Session.Period.AP;
        to = Session.Period.AP;
    }
    stepPeriods(from, to);
}

void TfrmKWP210::dxViewDetailsClick()
{
    const int row = grdTxans->currentRow() + 1;
    if (row < 1)
        return;
    const int recID = static_cast<int>(grdTxans->Integer(colRecID, row));
    if (recID == 0)
        return;
    TfrmKWP210A details(nullptr);
    sg_PositionForm(&details, 2, 0, false);
    details.xRecID = recID;
    sg_ShowModal(details);
}

void TfrmKWP210::dxViewDocumentClick()
{
    sg_ResetStatusPanel(statusBar(), 1);
    const int row = std::max(1, grdTxans->currentRow() + 1);
    const QString txTp = grdTxans->Cells(colTxTp, row);
    const QString docNo = grdTxans->Cells(colDocNo, row);
    if (txTp == QLatin1String("DEBJDR")) {
        message(QStringLiteral("Journals have no Documents"));
        return;
    }
    TScratchVars& sc = Session.Scratch;
    sc.S[1] = Session.Customer.Account;
    sc.S[2] = Session.Customer.Name;
    sc.S[3] = docNo;
    sc.S[4] = txTp;
    sc.I[1] = 1;
    smdi_ShowChildForm([] { return new TfrmKWP200A; }, true, QString());
}

void TfrmKWP210::dxPrintStatementClick()
{
    sg_ResetStatusPanel(statusBar(), 1);
    // The print takes its periods from the boxes, so both must name real periods.
    if (!ValidateAP(QStringLiteral("F"))) {
        message(QStringLiteral("The FROM PERIOD is invalid"));
        edAPFrom->setFocus();
        return;
    }
    edAPFromDates->setText(dates(sFAPFrom, sFAPTo));
    if (!ValidateAP(QStringLiteral("T"))) {
        message(QStringLiteral("The TO PERIOD is invalid"));
        edAPTo->setFocus();
        return;
    }
    edAPToDates->setText(dates(sTAPFrom, sTAPTo));
    if (!sg_AskYesNo(QStringLiteral("Debtors Statement"), QStringLiteral("Print Transaction Statement ?")))
        return;
    rep_DEB105R_Account = Session.Customer.Account;
    rep_DEB105R_FromAP = boxValue(edAPFrom);
    rep_DEB105R_ToAP = boxValue(edAPTo);
    rep_DEB105R_FromDate = sFAPFrom;
    rep_DEB105R_ToDate = sTAPTo;
    rep_DEB105R_PrintDate = sg_GetServerDateStr(0);
    rep_DEB105R_PrintStatement();
}
