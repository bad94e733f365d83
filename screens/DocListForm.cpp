#include "DocListForm.h"

#include "TfrmKWP200A.h"
#include "output/SysDocPrintControl.h"
#include "output/SysReport.h"
#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

TDocListForm::TDocListForm(const QString& formCode, const QString& title, std::vector<TStockListModel::Column> columns,
                           QWidget* parent)
    : TMdiChildForm(formCode, title, parent),
      Query1(QStringLiteral("Query1"), gData ? &gData->Veltrix : nullptr)
{
    acViewDoc = newAction(QStringLiteral("View Document"), QStringLiteral("acViewDoc"), QKeySequence(Qt::CTRL | Qt::Key_Return),
                          QStringLiteral("View Document (Ctrl+Enter)"));
    acViewDoc->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    acPrintDoc = newAction(QStringLiteral("Print Document"), QStringLiteral("acPrintDoc"), QKeySequence(Qt::CTRL | Qt::Key_P),
                           QStringLiteral("Print Document (Ctrl+P)"));
    // Esc itself is the window's key.
    acExit = newAction(QStringLiteral("Exit"), QStringLiteral("acExit"), {}, QStringLiteral("Exit (Esc)"));
    connect(acViewDoc, &QAction::triggered, this, [this] { dxViewDocClick(); });
    connect(acPrintDoc, &QAction::triggered, this, [this] { dxPrintDocClick(); });
    connect(acExit, &QAction::triggered, this, &TDocListForm::dxExitClick);

    dxViewDoc = newNavButton(acViewDoc);
    dxExit = newNavButton(acExit);
    dxPrintDoc = newNavButton(acPrintDoc);
    grpOptions = newNavGroup(QStringLiteral("Options"), {dxViewDoc, dxExit});
    grpPrinting = newNavGroup(QStringLiteral("Printing"), {dxPrintDoc});
    navPanel = newNavPanel({grpOptions, grpPrinting});

    cxGrid1DBTableView1 = new TDocGrid(std::move(columns), this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    connect(cxGrid1DBTableView1, &QAbstractItemView::doubleClicked, this, [this] { dxViewDocClick(); });
}

void TDocListForm::showEvent(QShowEvent* e)
{
    TMdiChildForm::showEvent(e);
    FormShow();
}

bool TDocListForm::firstShow()
{
    if (shown_)
        return false;
    shown_ = true;
    return true;
}

void TDocListForm::dxExitClick()
{
    closeScreen();
}

void TDocListForm::FormClose()
{
    Query1.Close();
}

bool TDocListForm::openList(const QString& sql, const QString& table)
{
    cxGrid1DBTableView1->clear();
    Query1.Close();
    Query1.SQL = QStringList{sql};
    if (!Query1.Open()) {
        const QString error = Query1.ErrorText();
        Query1.Close();
        sg_SetCursor(QStringLiteral("RESET"));
        sg_ShowErrorMessage(QStringLiteral("200006"), QStringLiteral("SQL Error on Table: ") + table + QLatin1Char('\r') + error,
                            formCode(), QStringLiteral("BuildGrid"));
        return false;
    }
    cxGrid1DBTableView1->setResult(Query1.Result());
    return true;
}

void TDocListForm::viewDocument(const QString& account, const QString& name, int source)
{
    TDocGrid* g = cxGrid1DBTableView1;
    sg_ClearScratch(QString());
    Session.Scratch.S[1] = account;
    Session.Scratch.S[2] = name;
    Session.Scratch.S[3] = g->currentValue(QStringLiteral("DocNo"));
    Session.Scratch.S[4] = g->currentValue(QStringLiteral("TxTp"));
    Session.Scratch.I[1] = source;
    Session.PendingWindowTitle = QStringLiteral("View Document Details");
    smdi_ShowChildForm([] { return new TfrmKWP200A; }, true, QString());
}

void TDocListForm::requestCurrentRow()
{
    TDocGrid* g = cxGrid1DBTableView1;
    DocPrintRequest = TDocPrintRequest{};
    DocPrintRequest.sdpc_SourceBranch = g->currentValue(QStringLiteral("SourceBranch"));
    DocPrintRequest.sdpc_TxTp = g->currentValue(QStringLiteral("TxTp"));
    DocPrintRequest.sdpc_DocNo = g->currentValue(QStringLiteral("DocNo"));
    DocPrintRequest.sdpc_Account = g->currentValue(QStringLiteral("Account"));
}

void TDocListForm::printDocument(const QString& question, const QString& docNo, const QString& account)
{
    if (!sg_AskYesNo(QStringLiteral("Document Print"), question))
        return;
    sr_ResetReportParams();
    ReportRequest.srRepTitle = QStringLiteral("Document No.: ") + dm_Trim(docNo);
    ReportRequest.srDocNo = docNo;
    ReportRequest.srAccount = account;
    ReportRequest.srOutPutType = QStringLiteral("V");
    sdpc_PrintControl();
}
