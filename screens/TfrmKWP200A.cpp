/*
 * Shows one document, its header on one page and its lines on another, read-only. The caller
 * leaves the account, name, number, type and source in Session.Scratch, and FormShow picks them up
 * once. ExtractData then loads the header into the boxes and BuildGrid loads the lines; both find
 * the document through documentFilter, which takes its number from the DOCNO box, so that box must
 * be filled first. The source number decides whether the DOC or the ORD tables are read.
 */
#include "TfrmKWP200A.h"

#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysLoadData.h"
#include "session/SysSession.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {

// The constructor sets the widths of the first three columns by position. Quantity carries the
// money flag like the amounts.
std::vector<TStockListModel::Column> lineColumns()
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    return {
        {QStringLiteral("Stock Code"), QStringLiteral("StockCode"), left},
        {QStringLiteral("Link Code"), QStringLiteral("LinkCode"), left},
        {QStringLiteral("Description"), QStringLiteral("Description1"), left},
        {QStringLiteral("Quantity"), QStringLiteral("Quantity"), right, true},
        {QStringLiteral("Price Incl."), QStringLiteral("PriceIncl"), right, true},
        {QStringLiteral("V.A.T"), QStringLiteral("LineVAT"), right, true},
        {QStringLiteral("Total Incl."), QStringLiteral("LineTotalIncl"), right, true},
    };
}

// Header columns shown as amounts.
bool isMoney(const QString& field)
{
    // Names are compared in upper case because callers pass them both as written in the form and
    // as upper-case keys of boxes.
    static const QStringList money = {QStringLiteral("TOTALEXCL"), QStringLiteral("TOTALVAT"), QStringLiteral("TOTALINCL"),
                                      QStringLiteral("TOTALTAXABLE"), QStringLiteral("TOTALEXEMPT")};
    return money.contains(field.toUpper());
}

// A fixed locale gives the same look on every machine: 1234.5 becomes "1,234.50".
QString moneyText(double v)
{
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return grouped.toString(v, 'f', 2);
}

} // namespace

TfrmKWP200A::TfrmKWP200A(QWidget* parent)
    : TMdiChildForm(QStringLiteral("KWP200A"), QStringLiteral("View Document Details"), parent),
      Query1(QStringLiteral("Query1"), gData ? &gData->Veltrix : nullptr),
      Query2(QStringLiteral("Query2"), gData ? &gData->Veltrix : nullptr)
{
    sg_SetStatusPanelText(statusBar(), 1, QStringLiteral("Debtors : View Document Details"));

    acExit = new QAction(QStringLiteral("Exit"), this);
    acExit->setObjectName(QStringLiteral("acExit"));
    acPage0 = new QAction(QStringLiteral("Header Info"), this);
    acPage0->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    // The shortcut works only while the focus is inside this window, so other open windows can use
    // the same keys.
    acPage0->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    acPage1 = new QAction(QStringLiteral("Detail Lines"), this);
    acPage1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    acPage1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // An action's shortcut is live only once the action belongs to a widget; a parent object alone
    // is not enough.
    addAction(acPage0);
    addAction(acPage1);
    connect(acExit, &QAction::triggered, this, &TfrmKWP200A::closeScreen);
    connect(acPage0, &QAction::triggered, this, &TfrmKWP200A::acPage0Execute);
    connect(acPage1, &QAction::triggered, this, &TfrmKWP200A::acPage1Execute);

    // Creates a read-only box and records it in boxes under its upper-case field name. ExtractData
    // walks that map and reads a column of the same name for each box, so a new field needs just
    // one more call here, provided both header tables have the column.
    auto edit = [this](const QString& field, QWidget* parent) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("ed") + field);
        e->setReadOnly(true);
        if (isMoney(field))
            e->setAlignment(Qt::AlignRight);
        boxes[field.toUpper()] = e;
        return e;
    };
    auto form = [](QWidget* parent) {
        auto* f = new QFormLayout;
        f->setLabelAlignment(Qt::AlignRight);
        Q_UNUSED(parent);
        return f;
    };

    pgMain = new QTabWidget(this);
    pgHeader = new QWidget(pgMain);
    pgLines = new QWidget(pgMain);
    // The tab order is relied on elsewhere: page 0 is the header and page 1 the lines, and
    // FormShow and the page actions use these numbers.
    pgMain->addTab(pgHeader, QStringLiteral("Header Info"));
    pgMain->addTab(pgLines, QStringLiteral("Detail Lines"));
    sg_PageKeys(pgMain);

    // Left column: the customer and the document.
    auto* left = form(pgHeader);
    left->addRow(QStringLiteral("Account No."), edit(QStringLiteral("Account"), pgHeader));
    left->addRow(QStringLiteral("Debtors Name"), edit(QStringLiteral("Name"), pgHeader));
    left->addRow(QStringLiteral("Transaction Type"), edit(QStringLiteral("TxTpDesc"), pgHeader));
    left->addRow(QStringLiteral("Document No."), edit(QStringLiteral("DOCNO"), pgHeader));
    auto* address = new QGroupBox(QStringLiteral("[ Address ]"), pgHeader);
    auto* addrLay = new QVBoxLayout(address);
    // Makes the boxes for ADDRESS1 to ADDRESS4; the number is part of the column name. The
    // delivery address below is built the same way.
    for (int n = 1; n <= 4; ++n)
        addrLay->addWidget(edit(QStringLiteral("ADDRESS") + QString::number(n), address));
    left->addRow(address);
    left->addRow(QStringLiteral("Telephone"), edit(QStringLiteral("TELEPHONE"), pgHeader));
    left->addRow(QStringLiteral("Contact"), edit(QStringLiteral("CONTACT"), pgHeader));
    left->addRow(QStringLiteral("Fax No."), edit(QStringLiteral("FAX"), pgHeader));
    left->addRow(QStringLiteral("V.A.T No."), edit(QStringLiteral("VATNUMBER"), pgHeader));

    // Middle column: totals and delivery address.
    auto* middle = form(pgHeader);
    middle->addRow(QStringLiteral("Total Excl."), edit(QStringLiteral("TOTALEXCL"), pgHeader));
    middle->addRow(QStringLiteral("Total VAT"), edit(QStringLiteral("TOTALVAT"), pgHeader));
    middle->addRow(QStringLiteral("Total Incl."), edit(QStringLiteral("TOTALINCL"), pgHeader));
    middle->addRow(QStringLiteral("Taxable Sales"), edit(QStringLiteral("TOTALTAXABLE"), pgHeader));
    middle->addRow(QStringLiteral("Exempt Sales"), edit(QStringLiteral("TOTALEXEMPT"), pgHeader));
    auto* delivery = new QGroupBox(QStringLiteral("[ Delivery Address ]"), pgHeader);
    auto* delLay = new QVBoxLayout(delivery);
    for (int n = 1; n <= 4; ++n)
        delLay->addWidget(edit(QStringLiteral("DeliveryAddress") + QString::number(n), delivery));
    middle->addRow(delivery);

    // Right column: till, dates and notes.
    auto* right = form(pgHeader);
    auto* till = new QHBoxLayout;
    till->addWidget(edit(QStringLiteral("TILLNO"), pgHeader));
    right->addRow(QStringLiteral("Till No."), till);
    auto* ref = new QHBoxLayout;
    ref->addWidget(edit(QStringLiteral("REFERENCE"), pgHeader), 2);
    ref->addWidget(edit(QStringLiteral("TRANTIME"), pgHeader), 1);
    right->addRow(QStringLiteral("Reference"), ref);
    right->addRow(QStringLiteral("Delivery Method"), edit(QStringLiteral("DELIVERYMETHOD"), pgHeader));
    right->addRow(QStringLiteral("Supervisor"), edit(QStringLiteral("SUPERVISOR"), pgHeader));
    right->addRow(QStringLiteral("Details"), edit(QStringLiteral("DETAILS"), pgHeader));
    right->addRow(QStringLiteral("Payment Date"), edit(QStringLiteral("PAYMENTDATE"), pgHeader));
    right->addRow(QStringLiteral("Period"), edit(QStringLiteral("AP"), pgHeader));
    right->addRow(QStringLiteral("Document Date"), edit(QStringLiteral("TRANDATE"), pgHeader));
    right->addRow(QStringLiteral("Delivery Date"), edit(QStringLiteral("DELIVERYDATE"), pgHeader));
    auto* notes = new QGroupBox(QStringLiteral(" [ Notes ] "), pgHeader);
    // The notes are not a line edit and so not in boxes; ExtractData fills them separately.
    memNotes = new QPlainTextEdit(notes);
    memNotes->setObjectName(QStringLiteral("memNotes"));
    memNotes->setReadOnly(true);
    // Tab moves on to the next field instead of being kept by the text box.
    memNotes->setTabChangesFocus(true);
    (new QVBoxLayout(notes))->addWidget(memNotes);
    right->addRow(notes);

    auto* cols = new QHBoxLayout(pgHeader);
    cols->addLayout(left, 1);
    cols->addSpacing(8);
    cols->addLayout(middle, 1);
    cols->addSpacing(8);
    cols->addLayout(right, 1);

    grdLines = new TDocGrid(lineColumns(), pgLines);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    grdLines->setColumnWidth(0, 100);
    grdLines->setColumnWidth(1, 100);
    grdLines->setColumnWidth(2, 260);
    auto* linesLay = new QVBoxLayout(pgLines);
    linesLay->setContentsMargins(2, 2, 2, 2);
    linesLay->addWidget(grdLines);

    auto* content = new QWidget(this);
    auto* lay = new QVBoxLayout(content);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(pgMain);
    setContent(content);
    resize(980, 520);
}

void TfrmKWP200A::showEvent(QShowEvent* e)
{
    TMdiChildForm::showEvent(e);
    FormShow();
}

void TfrmKWP200A::FormShow()
{
    // The Scratch slots are shared by the session and may hold something else by the time of a
    // later show, so they are read on the first one only.
    if (shown_)
        return;
    shown_ = true;
    // These three boxes are filled before any query, so they still say which document was asked
    // for if the header cannot be found.
    box(QStringLiteral("Account"))->setText(Session.Scratch.S[1]);
    box(QStringLiteral("Name"))->setText(Session.Scratch.S[2]);
    box(QStringLiteral("DOCNO"))->setText(Session.Scratch.S[3]);
    sTxTp = Session.Scratch.S[4];
    sType = Session.Scratch.I[1];
    ExtractData();
    // Types beginning with DEBP have no lines page: a type "DEBPXX" hides the tab, "POSCSH" keeps
    // it.
    pgMain->setTabVisible(1, sTxTp.left(4) != QLatin1String("DEBP"));
    BuildGrid();
    pgMain->setCurrentIndex(0);
}

namespace {
// Gives the conditions as separate lines to append to a SELECT. Header and lines use the same
// four, company, branch, type and number, so they refer to the same document. Each line starts
// with a space, which keeps it apart from the text before it.
QStringList documentFilter(const QString& txTp, const QString& docNo)
{
    return {QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO),
            QStringLiteral(" AND Branch = ") + QuotedStr(Session.Branch.SHDEB), QStringLiteral(" AND TxTp = ") + QuotedStr(txTp),
            QStringLiteral(" AND DocNo = ") + QuotedStr(docNo)};
}
} // namespace

void TfrmKWP200A::ExtractData()
{
    // Source 1 reads the DOC tables and any other number the ORD tables. BuildGrid makes the same
    // choice, and the two must agree.
    const bool doc = sType == 1;
    const QString docNo = box(QStringLiteral("DOCNO"))->text();
    Query2.Close();
    Query2.SQL = QStringList{doc ? QStringLiteral("SELECT * FROM DOCHeader ") : QStringLiteral("SELECT * FROM ORDHeader ")};
    Query2.SQL << documentFilter(sTxTp, docNo);
    if (!Query2.Open()) {
        const QString error = Query2.ErrorText();
        Query2.Close();
        sg_ShowErrorMessage(QStringLiteral("108-001"),
                            (doc ? QStringLiteral("SQL Error on Table: DOCHeader :-") : QStringLiteral("SQL Error on Table: ORDHeader :-")) +
                                QLatin1Char('\r') + error,
                            QStringLiteral("KWP200A"), QStringLiteral("ExtractData"));
        return;
    }
    // Not an SQL error, so it is reported in the status bar rather than in a message. The
    // remaining boxes stay empty, and FormShow still goes on to the lines.
    if (Query2.IsEmpty()) {
        sg_ResetStatusPanel(statusBar(), 1);
        sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("Document NOT Found"), statusBar(), 1);
        return;
    }
    // Overwrites the account, name and number taken from Scratch with those of the record. The
    // type description is skipped, as it is looked up by type code after the loop.
    for (auto it = boxes.begin(); it != boxes.end(); ++it) {
        if (it.key() == QLatin1String("TXTPDESC"))
            continue;
        // The keys are upper case and serve as column names too. Amounts are read as numbers so
        // that they can be grouped and given two decimals.
        if (isMoney(it.key()))
            it.value()->setText(moneyText(Query2.AsFloat(it.key())));
        else
            it.value()->setText(Query2.AsString(it.key()));
    }
    box(QStringLiteral("TxTpDesc"))->setText(sld_GetTxDesc(sTxTp));
    // The colour is never taken off again here, which is enough because the window loads a single
    // document.
    if (Query2.AsString(QStringLiteral("Status")) == QLatin1String("W"))
        box(QStringLiteral("DOCNO"))->setStyleSheet(QStringLiteral("background-color: yellow;"));
    memNotes->setPlainText(Query2.AsString(QStringLiteral("Notes")));
}

void TfrmKWP200A::BuildGrid()
{
    const bool doc = sType == 1;
    Query1.Close();
    Query1.SQL = QStringList{doc ? QStringLiteral("SELECT * FROM DOCDETAILS ") : QStringLiteral("SELECT * FROM ORDDETAILS ")};
    // LineNo stands in brackets because LINENO is a reserved word in SQL Server. The sort shows
    // the lines in the document's own order.
    Query1.SQL << documentFilter(sTxTp, box(QStringLiteral("DOCNO"))->text()) << QStringLiteral(" ORDER BY [LineNo]");
    if (!Query1.Open()) {
        // As in ExtractData, the error text is fetched before the query is closed. The grid is
        // left as it was, which on the first load means empty.
        const QString error = Query1.ErrorText();
        Query1.Close();
        sg_ShowErrorMessage(QStringLiteral("108-002"),
                            (doc ? QStringLiteral("SQL Error on Table: DOCDETAILS :-") : QStringLiteral("SQL Error on Table: ORDDETAILS :-")) +
                                QLatin1Char('\r') + error,
                            QStringLiteral("KWP200A"), QStringLiteral("BuildGrid"));
        return;
    }
    grdLines->setResult(Query1.Result());
}

void TfrmKWP200A::acPage0Execute()
{
    pgMain->setCurrentIndex(0);
}

void TfrmKWP200A::acPage1Execute()
{
    // The shortcut still works while the tab is hidden, so this check keeps a document without a
    // lines page on its header.
    if (pgMain->isTabVisible(1))
        pgMain->setCurrentIndex(1);
}

// Both queries stay open after a successful load and are closed here together.
void TfrmKWP200A::FormClose()
{
    Query1.Close();
    Query2.Close();
}
