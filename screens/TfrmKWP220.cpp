#include "TfrmKWP220.h"

#include "output/SysDocPrintControl.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QHBoxLayout>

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
    : TDocListForm(QStringLiteral("KWP220"), QStringLiteral("View my Orders"), listColumns(), parent)
{
    cxGrid1DBTableView1->setColumnWidth(0, 110);
    cxGrid1DBTableView1->setColumnWidth(1, 90);
    cxGrid1DBTableView1->setColumnWidth(2, 150);
    cxGrid1DBTableView1->setColumnWidth(4, 135);

    auto* content = new QWidget(this);
    auto* lay = new QHBoxLayout(content);
    lay->setContentsMargins(0, 0, 4, 4);
    lay->addWidget(navPanel);
    lay->addWidget(cxGrid1DBTableView1, 1);
    setContent(content);
    resize(820, 480);
}

void TfrmKWP220::FormShow()
{
    if (firstShow())
        BuildGrid();
}

bool TfrmKWP220::BuildGrid()
{
    if (!openList(QStringLiteral(" SELECT * From OrdHeader") + QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO) +
                      QStringLiteral(" AND Branch = ") + QuotedStr(Session.Branch.Branch) +
                      QStringLiteral(" AND Account = ") + QuotedStr(Session.Customer.Account) +
                      QStringLiteral(" AND TxTp = ") + QuotedStr(QStringLiteral("DEBQOT")) +
                      QStringLiteral(" ORDER BY Trandate DESC"),
                  QStringLiteral("ORDHeader")))
        return false;
    cxGrid1DBTableView1->setFocus();
    return true;
}

void TfrmKWP220::dxViewDocClick()
{
    if (cxGrid1DBTableView1->hasCurrentRow())
        viewDocument(Session.Customer.Account, Session.Customer.Name, 2);
}

void TfrmKWP220::dxPrintDocClick()
{
    TDocGrid* g = cxGrid1DBTableView1;
    if (!g->hasCurrentRow())
        return;
    const QString docNo = g->currentValue(QStringLiteral("DocNo"));
    requestCurrentRow();
    DocPrintRequest.sdpc_DocTitle = QStringLiteral("Quotation");
    DocPrintRequest.sdpc_RePrint = QStringLiteral("N");
    printDocument(QStringLiteral(" Print Order: ") + docNo + QStringLiteral(" ?"), docNo, g->currentValue(QStringLiteral("Account")));
}
