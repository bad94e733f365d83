#include "TfrmKWP220.h"

#include "TfrmKWP200A.h"
#include "output/SysDocPrintControl.h"
#include "output/SysReport.h"
#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace {

std::vector<TStockListModel::Column> listColumns()
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    return {
        {QStringLiteral("Order No."), QStringLiteral("DOCNO"), left},
        {QStringLiteral("Date"), QStringLiteral("TRANDATE"), left},
        {QStringLiteral("Reference"), QStringLiteral("REFERENCE"), left},
        {QStringLiteral("Total VAT"), QStringLiteral("TOTALVAT"), right, true, true},
        {QStringLiteral("Doc.Total (Incl)"), QStringLiteral("TOTALINCL"), right, true},
        {QStringLiteral("Details"), QStringLiteral("Details"), left},
    };
}

} // namespace

TfrmKWP220::TfrmKWP220(QWidget* parent)
    : TMdiChildForm(QStringLiteral("KWP220"), QStringLiteral("View my Orders"), parent),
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
    connect(acViewDoc, &QAction::triggered, this, &TfrmKWP220::dxViewDocClick);
    connect(acPrintDoc, &QAction::triggered, this, &TfrmKWP220::dxPrintDocClick);
    connect(acExit, &QAction::triggered, this, &TfrmKWP220::dxExitClick);
    auto* nav = navBar.panel;

    cxGrid1DBTableView1 = new TDocGrid(listColumns(), this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setColumnWidth(0, 110);
    cxGrid1DBTableView1->setColumnWidth(1, 90);
    cxGrid1DBTableView1->setColumnWidth(2, 150);
    cxGrid1DBTableView1->setColumnWidth(4, 135);
    connect(cxGrid1DBTableView1, &QAbstractItemView::doubleClicked, this, [this] { dxViewDocClick(); });

    auto* content = new QWidget(this);
    auto* lay = new QHBoxLayout(content);
    lay->setContentsMargins(0, 0, 4, 4);
    lay->addWidget(nav);
    lay->addWidget(cxGrid1DBTableView1, 1);
    setContent(content);
    resize(820, 480);
}

void TfrmKWP220::showEvent(QShowEvent* e)
{
    TMdiChildForm::showEvent(e);
    FormShow();
}

void TfrmKWP220::FormShow()
{
    if (shown_)
        return;
    shown_ = true;
    BuildGrid();
}

bool TfrmKWP220::BuildGrid()
{
    cxGrid1DBTableView1->clear();
    Query1.Close();
    Query1.SQL = QStringList{QStringLiteral(" SELECT * From OrdHeader") + QStringLiteral(" WHERE CO = ") +
                             QuotedStr(Session.Company.CO) + QStringLiteral(" AND Branch = ") + QuotedStr(Session.Branch.Branch) +
                             QStringLiteral(" AND Account = ") + QuotedStr(Session.Customer.Account) +
                             QStringLiteral(" AND TxTp = ") + QuotedStr(QStringLiteral("DEBQOT")) +
                             QStringLiteral(" ORDER BY Trandate DESC")};
    if (!Query1.Open()) {
        const QString error = Query1.ErrorText();
        Query1.Close();
        sg_SetCursor(QStringLiteral("RESET"));
        sg_ShowErrorMessage(QStringLiteral("200006"), QStringLiteral("SQL Error on Table: ORDHeader") + QLatin1Char('\r') + error,
                            QStringLiteral("KWP220"), QStringLiteral("BuildGrid"));
        return false;
    }
    cxGrid1DBTableView1->setResult(Query1.Result());
    cxGrid1DBTableView1->setFocus();
    return true;
}

void TfrmKWP220::dxViewDocClick()
{
    TDocGrid* g = cxGrid1DBTableView1;
    if (!g->hasCurrentRow())
        return;
    sg_ClearScratch(QString());
    Session.Scratch.S[1] = Session.Customer.Account;
    Session.Scratch.S[2] = Session.Customer.Name;
    Session.Scratch.S[3] = g->currentValue(QStringLiteral("DocNo"));
    Session.Scratch.S[4] = g->currentValue(QStringLiteral("TxTp"));
    Session.Scratch.I[1] = 2;
    Session.PendingWindowTitle = QStringLiteral("View Document Details");
    smdi_ShowChildForm([] { return new TfrmKWP200A; }, true, QString());
}

void TfrmKWP220::dxPrintDocClick()
{
    TDocGrid* g = cxGrid1DBTableView1;
    if (!g->hasCurrentRow())
        return;
    const QString docNo = g->currentValue(QStringLiteral("DocNo"));
    const QString account = g->currentValue(QStringLiteral("Account"));
    DocPrintRequest = TDocPrintRequest{};
    DocPrintRequest.sdpc_SourceBranch = g->currentValue(QStringLiteral("SourceBranch"));
    DocPrintRequest.sdpc_TxTp = g->currentValue(QStringLiteral("TxTp"));
    DocPrintRequest.sdpc_DocNo = docNo;
    DocPrintRequest.sdpc_Account = account;
    DocPrintRequest.sdpc_DocTitle = QStringLiteral("Quotation");
    DocPrintRequest.sdpc_RePrint = QStringLiteral("N");
    if (!sg_AskYesNo(QStringLiteral("Document Print"), QStringLiteral(" Print Order: ") + docNo + QStringLiteral(" ?")))
        return;
    sr_ResetReportParams();
    ReportRequest.srRepTitle = QStringLiteral("Document No.: ") + dm_Trim(docNo);
    ReportRequest.srDocNo = docNo;
    ReportRequest.srAccount = account;
    ReportRequest.srOutPutType = QStringLiteral("V");
    sdpc_PrintControl();
}

void TfrmKWP220::dxExitClick()
{
    if (QMdiSubWindow* w = subWindow())
        w->close();
    else
        close();
}

void TfrmKWP220::FormClose()
{
    Query1.Close();
}
