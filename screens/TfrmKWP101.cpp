/*
 * Builds a price list query, runs it, shows the rows in a sortable grid and lets a modal dialog
 * hand one row back. TStockList::FormShow settles the price codes and composes sMainSQL; later
 * searches only wrap a WHERE and ORDER BY around it, so FormShow has to run before any search. The
 * whole result goes into TStockListModel, and a sort proxy reorders it for the view, so a view row
 * and a result row are different numbers. The dialog maps its current row back to the result,
 * stores two codes in Session.Scratch and closes, with xReturn going from START to OK or CANCEL.
 */
#include "TfrmKWP101.h"

#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysSession.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The fixed US English locale keeps amounts alike on every machine: 1234.5 gives "1,234.50"
// whatever the regional settings say.
QString moneyText(double v)
{
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return grouped.toString(v, 'f', 2);
}

// The type is tested before the cast, since only a key event may be read as a QKeyEvent.
// Key_Return is the main key and Key_Enter the one on the number pad.
bool isEnter(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The order here is the column order of the grid. The optional fourth and fifth values are the
// money and hidden flags. The browser differs in three captions only; the field names are the
// same, so columnOf() finds them in both windows.
std::vector<TStockListModel::Column> listColumns(bool browser)
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    return {
        {QStringLiteral("Item Description"), QStringLiteral("Description1"), left},
        {QStringLiteral("Pack Size"), QStringLiteral("PackSize"), centre},
        {QStringLiteral("Units/Pack"), QStringLiteral("Units"), centre},
        {browser ? QStringLiteral("Packs/Case") : QStringLiteral("Pack/Case"), QStringLiteral("PackCase"), centre},
        {QStringLiteral("Your Price"), QStringLiteral("CustIncl"), right, true},
        {QStringLiteral("System Price"), QStringLiteral("Incl"), right, true},
        {browser ? QStringLiteral("StockCode") : QStringLiteral("Stock Code"), QStringLiteral("StockCode"), left},
        {browser ? QStringLiteral("LinkCode") : QStringLiteral("Link Code"), QStringLiteral("LinkCode"), left},
        {QStringLiteral("Your Price Excl"), QStringLiteral("CustExcl"), right, true, true},
        {QStringLiteral("Default Price Excl."), QStringLiteral("Excl"), right, true, true},
    };
}

} // namespace

// Column 0 is the visible text and any other number the item data. For the first department entry,
// column 0 gives "ALL Departments" and column 1 gives "*ALL*". A null combo or one with nothing
// chosen gives an empty string.
QString sg_GetComboColumn(const QComboBox* combo, int column)
{
    if (!combo || combo->currentIndex() < 0)
        return {};
    const QString text = column == 0 ? combo->currentText() : combo->currentData().toString();
    return text.trimmed();
}

// --- TStockListModel ----------------------------------------------------------

TStockListModel::TStockListModel(std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{
    // Every column starts unmapped, so data() has no values to give until a result arrives. The
    // size comes from columns_ because the parameter has already been moved from.
    resultColumn_.assign(columns_.size(), -1);
}

// Looks up each column's place in the result once, by field name, so that data() need not search
// for every cell. A field the query does not return is mapped to -1 and its cells stay blank.
void TStockListModel::setResult(const db::Result& result)
{
    // The reset tells the proxy and the view to drop their old indexes. The view loses its current
    // row with them, which is why BuildGrid selects a row again afterwards.
    beginResetModel();
    result_ = result;
    for (std::size_t c = 0; c < columns_.size(); ++c)
        resultColumn_[c] = result_.columnIndex(columns_[c].field.toStdString());
    endResetModel();
}

// Goes through setResult so that the reset signals and the column map stay in step with the
// result. The captions remain, as they come from columns_.
void TStockListModel::clear()
{
    setResult(db::Result{});
}

// The match is exact, including case, and the number returned is a position in the list, not in
// the query result. An unknown field gives -1.
int TStockListModel::columnOf(const QString& field) const
{
    for (std::size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].field == field)
            return static_cast<int>(c);
    return -1;
}

int TStockListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children. The same holds for
    // the column count.
    return parent.isValid() ? 0 : static_cast<int>(result_.recordCount());
}

int TStockListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TStockListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Column& col = columns_[index.column()];
    const int rc = resultColumn_[index.column()];
    // Answered before the check for an unmapped column, so alignment does not depend on the query
    // having returned the field.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(col.align);
    if (rc < 0)
        return {};
    const db::Value& v = result_.value(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(rc));
    const bool number = v.type() == db::ValueType::Integer || v.type() == db::ValueType::Double;
    // Money columns are formatted here for the eye only; the sort uses the raw value given under
    // UserRole below.
    if (role == Qt::DisplayRole) {
        if (col.money)
            return moneyText(v.toDouble());
        return QString::fromStdString(v.toString());
    }
    // Numbers go out as doubles so that they sort by size: as text "10.00" would come before
    // "9.00", as numbers 9 comes before 10. The type is taken from the value itself, not from the
    // column's money flag.
    if (role == Qt::UserRole)
        return number ? QVariant(v.toDouble()) : QVariant(QString::fromStdString(v.toString()));
    return {};
}

QVariant TStockListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(columns_.size()))
        return columns_[section].caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// --- TStockList ----------------------------------------------------------------

TStockList::TStockList(const QString& formCode, QWidget* parent)
    : QWidget(parent), Query1(QStringLiteral("Query1"), gData ? &gData->Veltrix : nullptr), formCode_(formCode)
{
    // Only builds and connects the widgets; no query runs until FormShow. The form code picks the
    // captions and the Enter rule below, and is kept for the error messages.
    const bool browser = formCode == QLatin1String("KWP300");

    auto* deptBox = new QGroupBox(QStringLiteral("[ Search by Departments ]"), this);
    cmbDept = new QComboBox(deptBox);
    cmbDept->setObjectName(QStringLiteral("cmbDept"));
    cmbDept->setMinimumWidth(260);
    (new QHBoxLayout(deptBox))->addWidget(cmbDept);

    auto* descBox = new QGroupBox(QStringLiteral("[ Search by Description ]"), this);
    edDescription1 = new QLineEdit(descBox);
    edDescription1->setObjectName(QStringLiteral("edDescription1"));
    btnSearch = new QToolButton(descBox);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    btnSearch->setToolTip(QStringLiteral("Search"));
    auto* descLay = new QHBoxLayout(descBox);
    descLay->addWidget(edDescription1, 1);
    descLay->addWidget(btnSearch);

    auto* filters = new QHBoxLayout;
    filters->addWidget(deptBox);
    filters->addWidget(descBox, 1);

    model = new TStockListModel(listColumns(browser), this);
    // The proxy sits between model and view, so a click on a header reorders rows without a new
    // query. Indexes from the grid belong to the proxy and must be mapped before they are used on
    // the model.
    sorter = new QSortFilterProxyModel(this);
    sorter->setSourceModel(model);
    sorter->setSortRole(Qt::UserRole);
    sorter->setSortCaseSensitivity(Qt::CaseInsensitive);
    cxGrid1DBTableView1 = new QTableView(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setModel(sorter);
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the list for the buttons; the arrows move in it.
    cxGrid1DBTableView1->setTabKeyNavigation(false);
    // No column sorted until the user asks: the list keeps the query's order.
    cxGrid1DBTableView1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the section the indicator points to, so the indicator must
    // already be at -1 when this line runs.
    cxGrid1DBTableView1->setSortingEnabled(true);
    cxGrid1DBTableView1->verticalHeader()->setVisible(false);
    cxGrid1DBTableView1->verticalHeader()->setDefaultSectionSize(22);
    cxGrid1DBTableView1->setAlternatingRowColors(true);
    // These are the starting flags. FormShow later shows or hides CustIncl according to the price
    // codes.
    const auto& cols = model->columns();
    for (int c = 0; c < static_cast<int>(cols.size()); ++c)
        cxGrid1DBTableView1->setColumnHidden(c, cols[c].hidden);
    cxGrid1DBTableView1->setColumnWidth(0, 300);

    lblInfo = new QLabel(QStringLiteral("Only 500 lines are displayed above. To view other items, use the description or "
                                        "department search features"),
                         this);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addLayout(filters);
    lay->addWidget(cxGrid1DBTableView1, 1);
    lay->addWidget(lblInfo);

    // activated fires only when the user picks an entry, not when code fills the combo or sets its
    // index. Otherwise LoadDeptCombo would start searches before sMainSQL exists.
    connect(cmbDept, &QComboBox::activated, this, [this](int) { cmbDeptChange(); });
    connect(btnSearch, &QToolButton::clicked, this, &TStockList::btnSearchClick);
    // Tab runs department, description, search, list, as they stand on the
    // screen. (No focus proxy: Tab would land on it before the department.)
    QWidget::setTabOrder(cmbDept, edDescription1);
    QWidget::setTabOrder(edDescription1, btnSearch);
    QWidget::setTabOrder(btnSearch, cxGrid1DBTableView1);

    // The browser searches on Enter only when there is something to search for.
    connect(edDescription1, &QLineEdit::returnPressed, this, [this, browser] {
        // In the picker an empty text goes through, which removes the description filter and
        // reloads the list.
        if (browser && edDescription1->text().trimmed().isEmpty())
            return;
        btnSearchClick();
    });
}

// Order matters: the combo is filled before its code is read, and sMainSQL is complete before
// BuildGrid uses it. sMainSQL is assigned afresh, so a second call does not append to the old
// text.
void TStockList::FormShow()
{
    sDeptSearch.clear();
    sDescSearch.clear();

    LoadDeptCombo();
    // Entry 0 is added before the department query runs, so it exists even when that query fails.
    // Its code "*ALL*" is what sDeptSearch receives next.
    cmbDept->setCurrentIndex(0);
    sDeptSearch = sg_GetComboColumn(cmbDept, 1);

    const QString DP = sfvtx_GetParamValue(QStringLiteral("CO"), 33);
    QString CP = Session.Customer.PriceCat;
    // With equal codes the customer's price would only repeat the system price, so its column is
    // hidden and the second price join left out. With DP "A" and CP "B" the column shows and T3 is
    // joined on "B"; with "A" and "A" CP is emptied and custPrice is false.
    const bool samePrice = DP == CP;
    cxGrid1DBTableView1->setColumnHidden(model->columnOf(QStringLiteral("CustIncl")), samePrice);
    if (samePrice)
        CP.clear();
    const bool custPrice = !CP.trimmed().isEmpty();

    // Starts after the word SELECT, because BuildGrid puts either SELECT or SELECT TOP(500) in
    // front.
    sMainSQL = QStringLiteral("T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.PackCase, ") +
               QStringLiteral(" T0.Units, T1.Excl, T1.Incl, ");
    // Both branches return CustExcl and CustIncl, so the model finds these fields either way.
    // COALESCE gives 0 for an item that has no price row under the customer's code.
    if (custPrice)
        sMainSQL += QStringLiteral(" COALESCE(T3.Excl,0) AS CustExcl, COALESCE(T3.Incl,0) AS CustIncl, ");
    else
        sMainSQL += QStringLiteral(" 0 AS CustExcl, 0 AS CustIncl ") + QStringLiteral(",");
    // An item with no units keeps its on-hand as it is: dividing by 0 would
    // fail the whole list.
    sMainSQL += QStringLiteral(" CASE WHEN T0.Units <> 0 THEN ROUND( (T2.Onhand / T0.Units),2) ELSE T2.Onhand END AS Onhand ") +
                QStringLiteral(" FROM STKMaster T0");
    // An inner join: an item without a price row under DP is left out of the list. The customer
    // price and balance joins are outer joins and do not drop items.
    sMainSQL += QStringLiteral(" INNER JOIN STKPrice T1 ") + QStringLiteral(" ON  (T1.CO = T0.CO) ") +
                QStringLiteral(" AND (T1.Branch = T0.Branch) ") + QStringLiteral(" AND (T1.StockCode = T0.StockCode) ") +
                QStringLiteral(" AND (T1.LinkCode = T0.LinkCode) ") + QStringLiteral(" AND (T1.PriceCode = ") +
                QuotedStr(DP) + QStringLiteral(")");
    // Must go by the same condition as the select list above, which names T3 only when custPrice
    // is true.
    if (custPrice)
        sMainSQL += QStringLiteral(" LEFT OUTER JOIN STKPrice T3 ") + QStringLiteral(" ON  (T3.CO = T0.CO) ") +
                    QStringLiteral(" AND (T3.Branch = T0.Branch) ") + QStringLiteral(" AND (T3.StockCode = T0.StockCode) ") +
                    QStringLiteral(" AND (T3.LinkCode = T0.LinkCode) ") + QStringLiteral(" AND (T3.PriceCode = ") +
                    QuotedStr(CP) + QStringLiteral(")");
    sMainSQL += QStringLiteral(" LEFT OUTER JOIN STKBalance T2 ") + QStringLiteral(" ON  (T0.CO = T2.CO) ") +
                QStringLiteral(" AND (T0.Branch = T2.Branch) ") + QStringLiteral(" AND (T0.StockCode = T2.StockCode) ");

    BuildGrid();
}

// The description filter of the last search stays in force. Text typed since then but not yet
// searched for is not taken up here.
void TStockList::cmbDeptChange()
{
    sDeptSearch = sg_GetComboColumn(cmbDept, 1);
    // The list stays where the choice is made: the arrows choose on.
    BuildGrid(false);
}

// Takes over the typed text and keeps the chosen department, so the two filters work together.
void TStockList::btnSearchClick()
{
    sDescSearch = edDescription1->text();
    BuildGrid();
}

bool TStockList::BuildGrid(bool focusList)
{
    // "*ALL*" is turned into an empty string here, so the tests below need to know only one form
    // of "no department".
    if (sDeptSearch.trimmed() == QLatin1String("*ALL*"))
        sDeptSearch.clear();
    const QString desc = sDescSearch.trimmed();
    const QString where = QStringLiteral(" WHERE T0.CO = ") + QuotedStr(Session.Company.CO) +
                          QStringLiteral(" AND T0.Branch = ") + QuotedStr(Session.Branch.SHSTK);
    QString sql;
    // Any filter lifts the row limit. Department "12" with the text "milk" adds a test for
    // DeptCode 12 and a LIKE on %milk%, which finds the word anywhere in the description; both
    // must hold.
    if (!sDeptSearch.trimmed().isEmpty() || !desc.isEmpty()) {
        sql = QStringLiteral("SELECT ") + sMainSQL + where;
        if (!sDeptSearch.isEmpty())
            sql += QStringLiteral(" AND T0.DeptCode = ") + QuotedStr(sDeptSearch);
        if (!desc.isEmpty())
            sql += QStringLiteral(" AND T0.Description1 LIKE ") + QuotedStr(QStringLiteral("%") + desc + QStringLiteral("%"));
        sql += QStringLiteral(" ORDER BY T0.Description1 ");
    } else {
        // With no filter at all the list is cut at 500 rows. The ORDER BY decides which ones: the
        // first 500 by description.
        sql = QStringLiteral("SELECT TOP(500) ") + sMainSQL + where + QStringLiteral(" ORDER BY T0.Description1 ");
    }

    Query1.Close();
    Query1.SQL = QStringList{sql};
    if (!Query1.Open()) {
        // The error text is taken before Close, so the message does not depend on what closing
        // leaves behind.
        const QString error = Query1.ErrorText();
        Query1.Close();
        // Empties the grid so that rows of the previous search do not stand under the new filter.
        model->clear();
        sg_ShowErrorMessage(QStringLiteral("999999"),
                            QStringLiteral("SQL Error on Table: Tfrm") + formCode_ + QStringLiteral(" :-") +
                                QLatin1Char('\r') + error,
                            formCode_, QStringLiteral("BuildGrid"));
        return false;
    }
    // Loading resets the view, so the first row is made current again and Enter has something to
    // act on. Row 0 is counted in view order: after a sort by header it is the top row as
    // displayed.
    model->setResult(Query1.Result());
    if (rowCount() > 0)
        selectRow(0);
    if (focusList)
        cxGrid1DBTableView1->setFocus();
    return true;
}

void TStockList::LoadDeptCombo()
{
    cmbDept->clear();
    // Added before the query, so the combo has a usable entry even if the departments cannot be
    // read.
    cmbDept->addItem(QStringLiteral("ALL Departments"), QStringLiteral("*ALL*"));
    // This query object belongs to gData rather than to the list, so it is closed before use and
    // again on both ways out.
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT DeptCode, Description ") + QStringLiteral(" FROM STKDept ") +
                        QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO) +
                        QStringLiteral(" ORDER BY Description ")};
    if (!q.Open()) {
        const QString error = q.ErrorText();
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("800001"), QStringLiteral("SQL Error: STKDept") + QLatin1Char('\r') + error,
                            formCode_, QStringLiteral("LoadDeptCombo"));
        return;
    }
    // The description becomes the text and the code the item data, the layout sg_GetComboColumn
    // relies on when asked for column 1.
    for (q.First(); !q.Eof(); q.Next())
        cmbDept->addItem(q.AsString(QStringLiteral("Description")), q.AsString(QStringLiteral("DeptCode")));
    q.Close();
}

int TStockList::rowCount() const
{
    return sorter->rowCount();
}

// The field is looked up in the query result, not among the grid columns, so hidden fields and
// those without a column, such as Onhand, can be read too. A row outside the view gives an empty
// string.
QString TStockList::value(int viewRow, const QString& field) const
{
    const QModelIndex source = sorter->mapToSource(sorter->index(viewRow, 0));
    if (!source.isValid())
        return {};
    return QString::fromStdString(model->result().value(static_cast<std::size_t>(source.row()), field.toStdString()).toString());
}

// Returns a row of the result, not of the view. If three rows are shown in reverse order, the
// cursor on the top line gives 2.
int TStockList::currentRow() const
{
    const QModelIndex current = cxGrid1DBTableView1->currentIndex();
    if (!current.isValid())
        return -1;
    return sorter->mapToSource(current).row();
}

void TStockList::selectRow(int viewRow)
{
    if (viewRow < 0 || viewRow >= rowCount())
        return;
    // Puts the cursor in the first column that is visible, so that it does not land in a hidden
    // cell.
    int column = 0;
    while (column < model->columnCount() && cxGrid1DBTableView1->isColumnHidden(column))
        ++column;
    cxGrid1DBTableView1->setCurrentIndex(sorter->index(viewRow, column));
}

bool TStockList::isColumnHidden(const QString& field) const
{
    return cxGrid1DBTableView1->isColumnHidden(model->columnOf(field));
}

// --- TfrmKWP101 -----------------------------------------------------------------

TfrmKWP101::TfrmKWP101(QWidget* parent) : TModalForm(parent)
{
    setObjectName(QStringLiteral("frmKWP101"));
    setWindowTitle(QStringLiteral("Select Stock Item"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    List = new TStockList(QStringLiteral("KWP101"), this);
    btnClose = new QPushButton(QStringLiteral("CLOSE"), this);
    btnSelect = new QPushButton(QStringLiteral("Select Line"), this);
    // In a dialog, push buttons are auto-default, and Enter in the description box would press one
    // of them as well as start the search.
    for (QPushButton* b : {btnClose, btnSelect})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnClose);

    statusBar = sg_NewStatusBar(this, QStringLiteral("KWP101"), QStringLiteral("Select Stock Item"));

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 0);
    lay->addWidget(List, 1);
    lay->addLayout(buttons);
    lay->addWidget(statusBar);
    resize(960, 600);

    connect(btnSelect, &QPushButton::clicked, this, &TfrmKWP101::btnSelectClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmKWP101::btnCloseClick);
    // The grid has the focus after a search and receives the keys first, so Enter has to be caught
    // on its way there.
    List->cxGrid1DBTableView1->installEventFilter(this);
    // A double-click on a row chooses it, as Enter does.
    connect(List->cxGrid1DBTableView1, &QAbstractItemView::doubleClicked, this, &TfrmKWP101::btnSelectClick);
}

// After a list for all departments has been built, sDeptSearch is reported as empty, since
// BuildGrid clears "*ALL*".
QVariantMap TfrmKWP101::fields() const
{
    return {{QStringLiteral("Title"), windowTitle()},
            {QStringLiteral("xReturn"), xReturn},
            {QStringLiteral("sDeptSearch"), List->sDeptSearch},
            {QStringLiteral("sDescSearch"), List->sDescSearch}};
}

void TfrmKWP101::answer(const QString& reply)
{
    // The dialog may be answered without having been shown, so the list is prepared here; if it
    // was shown, the call does nothing.
    FormShow();
    if (reply == QLatin1String("SELECT") || reply == QLatin1String("OK"))
        btnSelectClick();
    // Also catches a selection that could not be made. "SELECT" on an empty list returns without
    // accepting, so the dialog closes with xReturn CANCEL.
    if (result() != QDialog::Accepted)
        btnCloseClick();
}

void TfrmKWP101::showEvent(QShowEvent* e)
{
    TModalForm::showEvent(e);
    FormShow();
}

void TfrmKWP101::FormShow()
{
    // A window can get several show events. Without this guard a later one would reset the filters
    // and run the queries again.
    if (shown_)
        return;
    shown_ = true;
    xReturn = QStringLiteral("START");
    List->FormShow();
}

bool TfrmKWP101::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the key from the grid as well. Enter in the description box does not
    // pass here; it arrives through returnPressed.
    if (watched == List->cxGrid1DBTableView1 && isEnter(event)) {
        btnSelectClick();
        return true;
    }
    return TModalForm::eventFilter(watched, event);
}

void TfrmKWP101::btnSelectClick()
{
    const int row = List->currentRow();
    // Without a current row nothing happens and the dialog stays open.
    if (row < 0 || row >= static_cast<int>(List->model->result().recordCount()))
        return;
    const db::Result& r = List->model->result();
    // The codes are stored before accept(), so they are in place when the caller gets control
    // back. They are read by field name, independent of the grid's column order.
    Session.Scratch.S[1] = QString::fromStdString(r.value(static_cast<std::size_t>(row), "StockCode").toString());
    Session.Scratch.S[2] = QString::fromStdString(r.value(static_cast<std::size_t>(row), "LinkCode").toString());
    xReturn = QStringLiteral("OK");
    accept();
}

void TfrmKWP101::btnCloseClick()
{
    // Only an undecided state becomes CANCEL; an "OK" already set is kept.
    if (xReturn.isEmpty() || xReturn == QLatin1String("START"))
        xReturn = QStringLiteral("CANCEL");
    reject();
}

// In QDialog both accept() and reject() end in done(), so the query is closed whichever way the
// dialog ends.
void TfrmKWP101::done(int r)
{
    List->Query1.Close();
    TModalForm::done(r);
}
