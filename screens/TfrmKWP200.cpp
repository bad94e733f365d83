#include "TfrmKWP200.h"

#include "TfrmKWP200A.h"
#include "output/SysDocPrintControl.h"
#include "output/SysReport.h"
#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace {

std::vector<TStockListModel::Column> listColumns()
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    return {
        {QStringLiteral("Doc.Type"), QStringLiteral("TXTPDESC"), left},
        {QStringLiteral("Document No."), QStringLiteral("DOCNO"), left},
        {QStringLiteral("Date"), QStringLiteral("TRANDATE"), left},
        {QStringLiteral("Reference"), QStringLiteral("REFERENCE"), left},
        {QStringLiteral("Total VAT"), QStringLiteral("TOTALVAT"), right, true, true},
        {QStringLiteral("Doc.Total (Incl)"), QStringLiteral("TOTALINCL"), right, true},
        {QStringLiteral("Details"), QStringLiteral("Details"), left},
    };
}

bool isEnter(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TfrmKWP200::TfrmKWP200(QWidget* parent)
    : TMdiChildForm(QStringLiteral("KWP200"), QStringLiteral("View my Documents"), parent),
      Query1(QStringLiteral("Query1"), gData ? &gData->Veltrix : nullptr)
{
    const TDocNavBar navBar = buildDocNavBar(this);
    acViewDoc = navBar.acViewDoc;
    acPrintDoc = navBar.acPrintDoc;
    acExit = navBar.acExit;
    grpOptions = navBar.grpOptions;
    grpPrinting = navBar.grpPrinting;
    dxViewDoc = navBar.dxViewDoc;
    dxPrintDoc = navBar.dxPrintDoc;
    dxExit = navBar.dxExit;
    connect(acViewDoc, &QAction::triggered, this, &TfrmKWP200::dxViewDocClick);
    connect(acPrintDoc, &QAction::triggered, this, &TfrmKWP200::dxPrintDocClick);
    connect(acExit, &QAction::triggered, this, &TfrmKWP200::dxExitClick);
    auto* nav = navBar.panel;

    edFromDate = new QLineEdit(this);
    edFromDate->setObjectName(QStringLiteral("edFromDate"));
    edFromDate->setInputMask(QStringLiteral("9999/99/99"));
    edFromDate->setFixedWidth(100);
    edToDate = new QLineEdit(this);
    edToDate->setObjectName(QStringLiteral("edToDate"));
    edToDate->setInputMask(QStringLiteral("9999/99/99"));
    edToDate->setFixedWidth(100);
    edFromDate->installEventFilter(this);
    edToDate->installEventFilter(this);
    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("From Date"), this));
    dates->addWidget(edFromDate);
    dates->addSpacing(16);
    dates->addWidget(new QLabel(QStringLiteral("To Date"), this));
    dates->addWidget(edToDate);
    dates->addStretch(1);

    cxGrid1DBTableView1 = new TDocGrid(listColumns(), this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setColumnWidth(0, 150);
    cxGrid1DBTableView1->setColumnWidth(1, 125);
    cxGrid1DBTableView1->setColumnWidth(2, 90);
    cxGrid1DBTableView1->setColumnWidth(3, 150);
    cxGrid1DBTableView1->setColumnWidth(5, 135);
    connect(cxGrid1DBTableView1, &QAbstractItemView::doubleClicked, this, [this] { dxViewDocClick(); });

    auto* right = new QVBoxLayout;
    right->addLayout(dates);
    right->addWidget(cxGrid1DBTableView1, 1);
    auto* content = new QWidget(this);
    auto* lay = new QHBoxLayout(content);
    lay->setContentsMargins(0, 0, 4, 4);
    lay->addWidget(nav);
    lay->addLayout(right, 1);
    setContent(content);
    resize(900, 520);
}

void TfrmKWP200::showEvent(QShowEvent* e)
{
    TMdiChildForm::showEvent(e);
    FormShow();
}

void TfrmKWP200::FormShow()
{
    if (shown_)
        return;
    shown_ = true;
    edFromDate->setText(sg_GetServerDateStr(-30));
    edToDate->setText(sg_GetServerDateStr(0));
    BuildGrid();
}

bool TfrmKWP200::eventFilter(QObject* watched, QEvent* event)
{
    if (isEnter(event) && !(static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier)) {
        if (watched == edFromDate) {
            edToDate->setFocus();
            edToDate->selectAll();
            return true;
        }
        if (watched == edToDate) {
            BuildGrid();
            return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

bool TfrmKWP200::BuildGrid()
{
    sg_SetCursor(QStringLiteral("BUSY"));
    cxGrid1DBTableView1->clear();
    Query1.Close();
    Query1.SQL = QStringList{QStringLiteral("SELECT T0.*, T1.TxTpDesc  ") + QStringLiteral(" FROM DOCHeader T0 ") +
                             QStringLiteral(" INNER JOIN SYSTxTp T1 ") + QStringLiteral(" ON T0.TxTp = T1.TxTp ") +
                             QStringLiteral(" WHERE T0.CO = ") + QuotedStr(Session.Company.CO) +
                             QStringLiteral(" AND T0.Account = ") + QuotedStr(Session.Customer.Account) +
                             QStringLiteral(" AND T0.TxTp IN ( ") + QuotedStr(QStringLiteral("POSCSH")) + QLatin1Char(',') +
                             QuotedStr(QStringLiteral("POSASL")) + QLatin1Char(',') + QuotedStr(QStringLiteral("POSCSR")) +
                             QLatin1Char(',') + QuotedStr(QStringLiteral("POSART")) + QStringLiteral(")") +
                             QStringLiteral(" AND T0.TranDate >= ") + QuotedStr(edFromDate->text()) +
                             QStringLiteral(" AND T0.TranDate <= ") + QuotedStr(edToDate->text()) +
                             QStringLiteral(" ORDER BY T0.TranDate DESC ")};
    if (!Query1.Open()) {
        const QString error = Query1.ErrorText();
        Query1.Close();
        sg_SetCursor(QStringLiteral("RESET"));
        sg_ShowErrorMessage(QStringLiteral("200006"), QStringLiteral("SQL Error on Table: DOCHeader") + QLatin1Char('\r') + error,
                            QStringLiteral("KWP200"), QStringLiteral("BuildGrid"));
        return false;
    }
    cxGrid1DBTableView1->setResult(Query1.Result());
    sg_SetCursor(QStringLiteral("RESET"));
    cxGrid1DBTableView1->setFocus();
    return true;
}

void TfrmKWP200::dxViewDocClick()
{
    TDocGrid* g = cxGrid1DBTableView1;
    if (!g->hasCurrentRow())
        return;
    sg_ClearScratch(QString());
    Session.Scratch.S[1] = g->currentValue(QStringLiteral("Account"));
    Session.Scratch.S[2] = g->currentValue(QStringLiteral("Name"));
    Session.Scratch.S[3] = g->currentValue(QStringLiteral("DocNo"));
    Session.Scratch.S[4] = g->currentValue(QStringLiteral("TxTp"));
    Session.Scratch.I[1] = 1;
    Session.PendingWindowTitle = QStringLiteral("View Document Details");
    smdi_ShowChildForm([] { return new TfrmKWP200A; }, true, QString());
}

void TfrmKWP200::dxPrintDocClick()
{
    TDocGrid* g = cxGrid1DBTableView1;
    if (!g->hasCurrentRow())
        return;
    const QString txTp = g->currentValue(QStringLiteral("TxTp"));
    const QString docNo = g->currentValue(QStringLiteral("DocNo"));
    const QString account = g->currentValue(QStringLiteral("Account"));
    DocPrintRequest = TDocPrintRequest{};
    DocPrintRequest.sdpc_SourceBranch = g->currentValue(QStringLiteral("SourceBranch"));
    DocPrintRequest.sdpc_TxTp = txTp;
    DocPrintRequest.sdpc_DocNo = docNo;
    DocPrintRequest.sdpc_Account = account;
    DocPrintRequest.sdpc_PickMarker.clear();
    DocPrintRequest.sdpc_RePrint =
        g->currentValue(QStringLiteral("VATIndicator")) == QLatin1String("N") ? QStringLiteral("N") : QStringLiteral("Y");
    if (!sg_AskYesNo(QStringLiteral("Document Print"),
                     QStringLiteral(" Print Document : [") + txTp + QStringLiteral("] - ") + docNo + QStringLiteral(" ?")))
        return;
    sr_ResetReportParams();
    ReportRequest.srRepTitle = QStringLiteral("Document No.: ") + dm_Trim(docNo);
    ReportRequest.srDocNo = docNo;
    ReportRequest.srAccount = account;
    ReportRequest.srOutPutType = QStringLiteral("V");
    sdpc_PrintControl();
}

void TfrmKWP200::dxExitClick()
{
    if (QMdiSubWindow* w = subWindow())
        w->close();
    else
        close();
}

void TfrmKWP200::FormClose()
{
    Query1.Close();
}
