/*
 * Lists one customer's documents between two dates and passes the current row on for viewing or
 * printing. The constructor places the date boxes above the grid and navigation panel inherited
 * from TDocListForm. FormShow fills in the dates before the first BuildGrid, which reads them
 * straight from the boxes; Enter in the second box runs it again. The view and print actions do
 * nothing without a current row.
 */
#include "TfrmKWP200.h"

#include "output/SysDocPrintControl.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The constructor sets widths by position, so moving an entry means changing the numbers there
// too. Position 4, Total VAT, is hidden and gets no width.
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
    : TDocListForm(QStringLiteral("KWP200"), QStringLiteral("View my Documents"), listColumns(), parent)
{
    edFromDate = new QLineEdit(this);
    edFromDate->setObjectName(QStringLiteral("edFromDate"));
    // The mask admits digits only and keeps the slashes in place, so text() has the year first, as
    // the query's date limits expect.
    edFromDate->setInputMask(QStringLiteral("9999/99/99"));
    edFromDate->setFixedWidth(100);
    edToDate = new QLineEdit(this);
    edToDate->setObjectName(QStringLiteral("edToDate"));
    edToDate->setInputMask(QStringLiteral("9999/99/99"));
    edToDate->setFixedWidth(100);
    edFromDate->installEventFilter(this);
    edToDate->installEventFilter(this);
    // Tab runs from the dates to the grid below them.
    setTabOrder(edToDate, cxGrid1DBTableView1);
    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("From Date"), this));
    dates->addWidget(edFromDate);
    dates->addSpacing(16);
    dates->addWidget(new QLabel(QStringLiteral("To Date"), this));
    dates->addWidget(edToDate);
    dates->addStretch(1);

    cxGrid1DBTableView1->setColumnWidth(0, 150);
    cxGrid1DBTableView1->setColumnWidth(1, 125);
    cxGrid1DBTableView1->setColumnWidth(2, 90);
    cxGrid1DBTableView1->setColumnWidth(3, 150);
    cxGrid1DBTableView1->setColumnWidth(5, 135);

    auto* right = new QVBoxLayout;
    right->addLayout(dates);
    right->addWidget(cxGrid1DBTableView1, 1);
    auto* content = new QWidget(this);
    auto* lay = new QHBoxLayout(content);
    lay->setContentsMargins(0, 0, 4, 4);
    lay->addWidget(navPanel);
    lay->addLayout(right, 1);
    setContent(content);
    resize(900, 520);
}

void TfrmKWP200::FormShow()
{
    // The default dates are set once; a later show keeps what the user has entered.
    if (!firstShow())
        return;
    edFromDate->setText(sg_GetServerDateStr(-30));
    edToDate->setText(sg_GetServerDateStr(0));
    BuildGrid();
}

bool TfrmKWP200::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the first date moves on and selects the second, so typing replaces it; Enter in the
    // second runs the search. With Ctrl held the key is left to the base class.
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
    return TDocListForm::eventFilter(watched, event);
}

bool TfrmKWP200::BuildGrid()
{
    sg_SetCursor(QStringLiteral("BUSY"));
    // Both date limits are inclusive, so equal dates give the documents of that one day. The inner
    // join supplies the type's description and leaves out a document whose type is not in SYSTxTp.
    // The second argument names the table.
    if (!openList(QStringLiteral("SELECT T0.*, T1.TxTpDesc  ") + QStringLiteral(" FROM DOCHeader T0 ") +
                      QStringLiteral(" INNER JOIN SYSTxTp T1 ") + QStringLiteral(" ON T0.TxTp = T1.TxTp ") +
                      QStringLiteral(" WHERE T0.CO = ") + QuotedStr(Session.Company.CO) +
                      QStringLiteral(" AND T0.Account = ") + QuotedStr(Session.Customer.Account) +
                      QStringLiteral(" AND T0.TxTp IN ( ") + QuotedStr(QStringLiteral("POSCSH")) + QLatin1Char(',') +
                      QuotedStr(QStringLiteral("POSASL")) + QLatin1Char(',') + QuotedStr(QStringLiteral("POSCSR")) +
                      QLatin1Char(',') + QuotedStr(QStringLiteral("POSART")) + QStringLiteral(")") +
                      QStringLiteral(" AND T0.TranDate >= ") + QuotedStr(edFromDate->text()) +
                      QStringLiteral(" AND T0.TranDate <= ") + QuotedStr(edToDate->text()) +
                      QStringLiteral(" ORDER BY T0.TranDate DESC "),
                  QStringLiteral("DOCHeader")))
        return false;
    sg_SetCursor(QStringLiteral("RESET"));
    // After a search the focus moves from the date box to the grid, so the arrow keys work on the
    // rows at once.
    cxGrid1DBTableView1->setFocus();
    return true;
}

void TfrmKWP200::dxViewDocClick()
{
    TDocGrid* g = cxGrid1DBTableView1;
    if (!g->hasCurrentRow())
        return;
    viewDocument(g->currentValue(QStringLiteral("Account")), g->currentValue(QStringLiteral("Name")), 1);
}

void TfrmKWP200::dxPrintDocClick()
{
    TDocGrid* g = cxGrid1DBTableView1;
    if (!g->hasCurrentRow())
        return;
    // Type and number are read first because the prompt needs both. With type POSCSH and number
    // 1001 it reads " Print Document : [POSCSH] - 1001 ?".
    const QString txTp = g->currentValue(QStringLiteral("TxTp"));
    const QString docNo = g->currentValue(QStringLiteral("DocNo"));
    requestCurrentRow();
    // These two fields are set after requestCurrentRow(), so the values given here are the ones in
    // force when printDocument() is called.
    DocPrintRequest.sdpc_PickMarker.clear();
    // Only an exact "N" in VATIndicator gives "N"; any other value, an empty one included, gives
    // "Y".
    DocPrintRequest.sdpc_RePrint =
        g->currentValue(QStringLiteral("VATIndicator")) == QLatin1String("N") ? QStringLiteral("N") : QStringLiteral("Y");
    printDocument(QStringLiteral(" Print Document : [") + txTp + QStringLiteral("] - ") + docNo + QStringLiteral(" ?"), docNo,
                  g->currentValue(QStringLiteral("Account")));
}
