#include "TfrmKWP100.h"

#include "OrderCalc.h"
#include "TfrmKWP101.h"
#include "platform/db/Value.h"
#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysKWP.h"
#include "session/SysLoadData.h"
#include "session/SysModal.h"
#include "session/SysSession.h"
#include "session/SysTempTables.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace {

const QString kProgram = QStringLiteral("KWP100");

// Columns of the item list.
enum OrderCol {
    colDescription = 0,
    colPackSize = 1,
    colPackCase = 2,
    colPriceIncl = 3,
    colOrderQty = 4,
    colTotalIncl = 5,
    colInv01 = 6,      // 6..10: quantity on invoice 1..5
    colPrice01 = 11,   // 11..15: price on invoice 1..5
    colStockCode = 16,
    colLinkCode = 17,
    colPriceExcl = 18,
};

const QColor kQtyColour(0xFF, 0xFF, 0xC6);

QString numberText(double v)
{
    return QString::fromStdString(db::formatNumber(v));
}

QString Q(const QString& v)
{
    return QuotedStr(v);
}

QString QI(long long v)
{
    return QuotedStr(QString::number(v));
}

// ORDHeader.Notes holds this many characters, the CR LF after each line included.
constexpr int kNotesMax = 250;

// The notes as the save writes them: each line followed by CR LF.
QString storedNotes(const QString& text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    QString out;
    for (const QString& l : lines)
        out += l + QStringLiteral("\r\n");
    return out;
}

// Takes whole characters (grapheme clusters, never half of one) back from
// before `pos` until the stored notes fit; answers where `pos` ends up.
int cutNotesToFit(QString& text, int pos)
{
    while (pos > 0) {
        const int excess = static_cast<int>(storedNotes(text).size()) - kNotesMax;
        if (excess <= 0)
            break;
        // k units taken back shorten the stored notes by at most 2k + 2 (line
        // ends, and the CR LF of a last line emptied), so a big excess goes in
        // steps that can never take too much, a small one a character at a time.
        const int units = excess >= 5 ? (excess - 3) / 2 : 1;
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
        characters.setPosition(pos);
        int start = pos;
        while (pos - start < units) {
            const int previous = static_cast<int>(characters.toPreviousBoundary());
            if (previous < 0)
                break;
            start = previous;
        }
        if (start == pos)
            break;
        text.remove(start, pos - start);
        pos = start;
    }
    return pos;
}

// The columns of one row and their quoted values, in statement order.
using TColumns = std::vector<std::pair<const char*, QString>>;

QString insertStatement(const QString& table, const TColumns& columns)
{
    QStringList names, values;
    for (const auto& [name, value] : columns) {
        names << QLatin1Char('[') + QLatin1String(name) + QLatin1Char(']');
        values << value;
    }
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" ( ") + names.join(QStringLiteral(", ")) +
           QStringLiteral(" ) VALUES ( ") + values.join(QLatin1Char(',')) + QStringLiteral(")");
}

// The columns that name the order in its header and in each of its lines.
TColumns documentKey(const TSession& s, const QString& docNo, const QString& tranDate)
{
    return {{"CO", QuotedStr(s.Customer.CO)},          {"Branch", QuotedStr(s.Customer.Branch)},
            {"TxTp", QuotedStr(QStringLiteral("DEBQOT"))}, {"Tillno", QuotedStr(s.User.DefTillNo)},
            {"DocNo", QuotedStr(docNo)},                {"Account", QuotedStr(s.Customer.Account)},
            {"TranDate", QuotedStr(tranDate)}};
}

// A whole number of at most five digits; anything else is refused.
bool parseOrderQty(const QString& text, int& qty)
{
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,5}$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch())
        return false;
    qty = t.toInt();
    return true;
}

// The "Order Qty." editor takes the text as typed: the form's check accepts
// it whole or refuses it with a reason, so nothing typed is silently dropped.
class TQtyDelegate : public QStyledItemDelegate {
public:
    TQtyDelegate(std::function<void(int, const QString&)> commit, QObject* parent)
        : QStyledItemDelegate(parent), commit_(std::move(commit))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* ed = new QLineEdit(parent);
        ed->setObjectName(QStringLiteral("edOrderQty"));
        ed->setAlignment(Qt::AlignCenter);
        return ed;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::UserRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        commit_(index.row() + 1, static_cast<QLineEdit*>(editor)->text());
    }

private:
    std::function<void(int, const QString&)> commit_;
};

} // namespace

// --- TfrmKWP100 --------------------------------------------------------------------

TfrmKWP100::TfrmKWP100(QWidget* parent)
    : TMdiChildForm(QStringLiteral("KWP100"), QStringLiteral("Place an Order"), parent),
      Query1(QStringLiteral("Query1"), gData ? &gData->Veltrix : nullptr),
      Query2(QStringLiteral("Query2"), gData ? &gData->Veltrix : nullptr)
{
    // Navigation bar.
    acAddItem = newAction(QStringLiteral("Add Item"), QStringLiteral("acAddItem"), QKeySequence(Qt::Key_Insert),
                          QStringLiteral("Add Item (Ins)"));
    // Esc itself is the window's key.
    acExit = newAction(QStringLiteral("Exit"), QStringLiteral("acExit"), {}, QStringLiteral("Exit (Esc)"));
    acSaveOrder = newAction(QStringLiteral("Save Order"), QStringLiteral("acSaveOrder"), QKeySequence(Qt::Key_F10),
                            QStringLiteral("Save Order (F10)"));
    connect(acAddItem, &QAction::triggered, this, &TfrmKWP100::dxAddItemClick);
    connect(acExit, &QAction::triggered, this, &TfrmKWP100::dxExitClick);
    connect(acSaveOrder, &QAction::triggered, this, &TfrmKWP100::dxSaveOrderClick);

    dxAddItem = newNavButton(acAddItem);
    dxExit = newNavButton(acExit);
    dxSaveOrder = newNavButton(acSaveOrder);
    grpOptions = newNavGroup(QStringLiteral("Options"), {dxAddItem, dxExit});
    grpFunctions = newNavGroup(QStringLiteral("Functions"), {dxSaveOrder});
    QWidget* nav = newNavPanel({grpOptions, grpFunctions});

    // Page "My Item List".
    grdOrder = new TStringGrid({QStringLiteral("Item Description"), QStringLiteral("Pack Size"), QStringLiteral("Packs/Case"),
                                QStringLiteral("Price Incl."), QStringLiteral("Order Qty."), QStringLiteral("Total Incl."),
                                QStringLiteral("Inv.01"), QStringLiteral("Inv.02"), QStringLiteral("Inv.03"),
                                QStringLiteral("Inv.04"), QStringLiteral("Inv.05"), QStringLiteral("Price01"),
                                QStringLiteral("Price02"), QStringLiteral("Price03"), QStringLiteral("Price04"),
                                QStringLiteral("Price05"), QStringLiteral("StockCode"), QStringLiteral("LinkCode"),
                                QStringLiteral("PriceExcl")},
                               this);
    grdOrder->setObjectName(QStringLiteral("grdOrder"));
    const Qt::Alignment centre = Qt::AlignCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    grdOrder->SetColumnFormat(colPackCase, TStringGrid::Format::Text, centre);
    grdOrder->SetColumnFormat(colPriceIncl, TStringGrid::Format::Money, right);
    grdOrder->SetColumnFormat(colOrderQty, TStringGrid::Format::Text, centre);
    grdOrder->SetColumnFormat(colTotalIncl, TStringGrid::Format::Money, right);
    for (int n = 0; n < 5; ++n) {
        grdOrder->SetColumnFormat(colInv01 + n, TStringGrid::Format::Quantity, centre);
        grdOrder->SetColumnFormat(colPrice01 + n, TStringGrid::Format::Money, right);
    }
    grdOrder->SetEditableColumn(colOrderQty);
    grdOrder->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    grdOrder->setItemDelegateForColumn(
        colOrderQty, new TQtyDelegate([this](int row, const QString& text) { grdOrderSetQty(row, text); }, grdOrder));
    grdOrder->setColumnWidth(colDescription, 280);
    connect(grdOrder, &QTableWidget::currentCellChanged, this, [this](int row, int col, int prevRow, int) {
        if (row < 0)
            return;
        if (row != prevRow)
            grdOrderRowChanging(row + 1);
        grdOrderCellChanging(col, row + 1);
    });

    auto readOnly = [this](const QString& name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        return e;
    };
    edStockCode = readOnly(QStringLiteral("edStockCode"));
    edLinkCode = readOnly(QStringLiteral("edLinkCode"));
    edDescription = readOnly(QStringLiteral("edDescription"));
    edPriceIncl = readOnly(QStringLiteral("edPriceIncl"));
    edInvoiceDate = readOnly(QStringLiteral("edInvoiceDate"));
    edInvoiceQty = readOnly(QStringLiteral("edInvoiceQty"));
    auto* side = new QHBoxLayout;
    auto* left = new QFormLayout;
    auto* codes = new QHBoxLayout;
    codes->addWidget(edStockCode);
    codes->addWidget(edLinkCode);
    left->addRow(QStringLiteral("Stock Code"), codes);
    left->addRow(QStringLiteral("Description"), edDescription);
    auto* rightForm = new QFormLayout;
    rightForm->addRow(QStringLiteral("Selling Price"), edPriceIncl);
    rightForm->addRow(QStringLiteral("Invoice Date"), edInvoiceDate);
    rightForm->addRow(QStringLiteral("Invoiced Qty."), edInvoiceQty);
    side->addLayout(left, 2);
    side->addLayout(rightForm, 1);

    pgPage0 = new QWidget(this);
    auto* p0 = new QVBoxLayout(pgPage0);
    p0->addWidget(grdOrder, 1);
    p0->addLayout(side);

    // Page "My Order".
    grdDetail = new TStringGrid({QStringLiteral("Stock Code"), QStringLiteral("Link Code"), QStringLiteral("Description"),
                                 QStringLiteral("Quantity"), QStringLiteral("Price Incl."), QStringLiteral("Total Incl.")},
                                this);
    grdDetail->setObjectName(QStringLiteral("grdDetail"));
    grdDetail->SetColumnFormat(3, TStringGrid::Format::Quantity, centre);
    grdDetail->SetColumnFormat(4, TStringGrid::Format::Money, right);
    grdDetail->SetColumnFormat(5, TStringGrid::Format::Money, right);
    grdDetail->SetFooterRows(1);
    grdDetail->setColumnWidth(2, 280);
    // The save stores what this grid holds, so nothing in it may be typed over.
    grdDetail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDetail->ClearGrid(true);
    auto* notesBox = new QGroupBox(QStringLiteral("[ Order Notes ]"), this);
    memNotes = new QPlainTextEdit(notesBox);
    memNotes->setObjectName(QStringLiteral("memNotes"));
    memNotes->setMaximumHeight(90);
    // Tab goes on to the next control: the notes need no tab characters.
    memNotes->setTabChangesFocus(true);
    connect(memNotes, &QPlainTextEdit::textChanged, this, &TfrmKWP100::memNotesChange);
    (new QVBoxLayout(notesBox))->addWidget(memNotes);
    pgPage1 = new QWidget(this);
    auto* p1 = new QVBoxLayout(pgPage1);
    // The totals row under the lines, in sight however far they scroll.
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    lines->addWidget(grdDetail, 1);
    lines->addWidget(grdDetail->FooterView());
    p1->addLayout(lines, 1);
    p1->addWidget(notesBox);

    pgMain = new QTabWidget(this);
    pgMain->setObjectName(QStringLiteral("pgMain"));
    pgMain->addTab(pgPage0, QStringLiteral("My Item List"));
    pgMain->addTab(pgPage1, QStringLiteral("My Order"));
    connect(pgMain, &QTabWidget::currentChanged, this, &TfrmKWP100::pgMainChange);
    sg_PageKeys(pgMain);

    auto* content = new QWidget(this);
    auto* lay = new QHBoxLayout(content);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(nav);
    lay->addWidget(pgMain, 1);
    setContent(content);
    resize(1100, 640);

    pgMainChange(0);
}

void TfrmKWP100::showEvent(QShowEvent* e)
{
    TMdiChildForm::showEvent(e);
    if (shown_)
        return;
    shown_ = true;
    if (!FormShow())
        QMetaObject::invokeMethod(this, [this] { closeScreen(); }, Qt::QueuedConnection);
}

bool TfrmKWP100::FormShow()
{
    shown_ = true;
    pgMain->setCurrentIndex(0);
    if (!Read_Documents())
        return false;
    if (!CreateTempTables()) {
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("Error Creating Temp-Tables"), kProgram,
                            QStringLiteral("FormShow"));
        return false;
    }
    LoadInvoiceLines();
    BuildGrid();
    // The side panel's "Description" shows the row's pack size.
    edStockCode->setText(grdOrder->Cells(colStockCode, 1));
    edLinkCode->setText(grdOrder->Cells(colLinkCode, 1));
    edDescription->setText(grdOrder->Cells(colPackSize, 1));
    return true;
}

bool TfrmKWP100::Read_Documents()
{
    const TSession& s = Session;
    Query1.Close();
    // The type goes with the number: the line read matches both.
    Query1.SQL = QStringList{QStringLiteral(" SELECT TOP(5) DocNo, TxTp From DocHeader") + QStringLiteral(" WHERE CO = ") +
                             Q(s.Company.CO) + QStringLiteral(" AND Branch = ") + Q(s.Branch.SHDEB) +
                             QStringLiteral(" AND Account = ") + Q(s.Customer.Account) + QStringLiteral(" AND TxTp IN (") +
                             Q(QStringLiteral("POSASL")) + QStringLiteral(",") + Q(QStringLiteral("POSCSH")) +
                             QStringLiteral(")") + QStringLiteral(" ORDER BY TranDate DESC ")};
    if (!Query1.Open()) {
        const QString error = Query1.ErrorText();
        Query1.Close();
        sg_ShowErrorMessage(QStringLiteral("200006"), QStringLiteral("SQL Error on Table: DOCHeader") + QLatin1Char('\r') + error,
                            kProgram, QStringLiteral("Read_Documents"));
        return false;
    }
    if (Query1.IsEmpty()) {
        Query1.Close();
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("There are no previous invoices listed on file"),
                            kProgram, QStringLiteral("Read_Documents"));
        return false;
    }
    return true;
}

bool TfrmKWP100::CreateTempTables()
{
    // Descriptions are as wide as the stock master's, and invoiced
    // quantities keep their fractions.
    for (int n = 1; n <= 5; ++n) {
        CreateTempTable(QStringLiteral("INV00") + QString::number(n));
        AddTempTableField(QStringLiteral("TranDate"), QStringLiteral("C"), 10);
        AddTempTableField(QStringLiteral("StockCode"), QStringLiteral("C"), 25);
        AddTempTableField(QStringLiteral("LinkCode"), QStringLiteral("C"), 25);
        AddTempTableField(QStringLiteral("Description1"), QStringLiteral("C"), 150);
        AddTempTableField(QStringLiteral("PackSize"), QStringLiteral("C"), 10);
        AddTempTableField(QStringLiteral("Units"), QStringLiteral("I"), 0);
        AddTempTableField(QStringLiteral("PackCase"), QStringLiteral("I"), 0);
        AddTempTableField(QStringLiteral("Quantity"), QStringLiteral("F"), 0);
        AddTempTableField(QStringLiteral("PriceExcl"), QStringLiteral("F"), 0);
        AddTempTableField(QStringLiteral("PriceIncl"), QStringLiteral("F"), 0);
        if (!ExecCreateTempTable())
            return false;
    }
    CreateTempTable(QStringLiteral("Quote"));
    AddTempTableField(QStringLiteral("StockCode"), QStringLiteral("C"), 25);
    AddTempTableField(QStringLiteral("LinkCode"), QStringLiteral("C"), 25);
    AddTempTableField(QStringLiteral("Description"), QStringLiteral("C"), 150);
    AddTempTableField(QStringLiteral("Quantity"), QStringLiteral("I"), 0);
    AddTempTableField(QStringLiteral("PriceExcl"), QStringLiteral("F"), 0);
    AddTempTableField(QStringLiteral("PriceIncl"), QStringLiteral("F"), 0);
    AddTempTableField(QStringLiteral("VAT"), QStringLiteral("F"), 0);
    AddTempTableField(QStringLiteral("TotalExcl"), QStringLiteral("F"), 0);
    AddTempTableField(QStringLiteral("TotalIncl"), QStringLiteral("F"), 0);
    return ExecCreateTempTable();
}

bool TfrmKWP100::LoadInvoiceLines()
{
    int n = 0;
    for (Query1.First(); !Query1.Eof() && n < 5; Query1.Next()) {
        ++n;
        CopyInvoiceLines(Query1.AsString(QStringLiteral("DocNo")), Query1.AsString(QStringLiteral("TxTp")),
                         QStringLiteral("#INV00") + QString::number(n));
    }
    return true;
}

bool TfrmKWP100::CopyInvoiceLines(const QString& docNo, const QString& txTp, const QString& tableName)
{
    const TSession& s = Session;
    Query2.Close();
    Query2.SQL = QStringList{
        QStringLiteral(" SELECT T0.TranDate, T0.StockCode, T0.LinkCode, T0.Description1, T0.PackSize, T0.Units, T0.Quantity,  ") +
        QStringLiteral(" T0.PriceExcl, T0.PriceIncl, T1.PackCase ") + QStringLiteral(" FROM DOCDetails T0") +
        QStringLiteral(" INNER JOIN STKMaster T1 ") + QStringLiteral(" ON T1.CO = T0.CO ") +
        QStringLiteral(" AND T1.Branch = ") + Q(s.Branch.SHSTK) + QStringLiteral(" AND T1.StockCode = T0.StockCode ") +
        QStringLiteral(" AND T1.LinkCode = T0.LinkCode ") + QStringLiteral(" WHERE T0.CO = ") + Q(s.Company.CO) +
        QStringLiteral(" AND T0.Branch = ") + Q(s.Branch.SHDEB) + QStringLiteral(" AND T0.Account = ") +
        Q(s.Customer.Account) + QStringLiteral(" AND T0.DocNo = ") + Q(docNo) + QStringLiteral(" AND T0.TxTp = ") + Q(txTp)};
    if (!Query2.Open()) {
        const QString error = Query2.ErrorText();
        Query2.Close();
        sg_ShowErrorMessage(QStringLiteral("200006"), QStringLiteral("SQL Error on Table: DOCDetails") + QLatin1Char('\r') + error,
                            kProgram, QStringLiteral("CopyInvoiceLines"));
        return false;
    }
    if (Query2.IsEmpty()) {
        Query2.Close();
        return true;
    }
    // One statement run for every line, its values bound: a thousand lines
    // make an opening, and a text of literals per line costs several times as much.
    // The first five columns are text, two whole numbers, the rest amounts.
    static const char* const kColumns[] = {"TranDate", "StockCode", "LinkCode", "Description1", "PackSize",
                                           "Units",    "PackCase",  "Quantity", "PriceExcl",    "PriceIncl"};
    constexpr int kCount = static_cast<int>(std::size(kColumns));
    int fields[kCount];
    TColumns tokens;
    db::Params values;
    for (int c = 0; c < kCount; ++c) {
        fields[c] = Query2.FieldIndex(QLatin1String(kColumns[c]));
        tokens.emplace_back(kColumns[c], QLatin1Char(':') + QLatin1String(kColumns[c]));
        values.emplace_back(kColumns[c], db::Value());
    }
    bool first = true;
    auto next = [&] {
        if (!std::exchange(first, false))
            Query2.Next();
        if (Query2.Eof())
            return false;
        for (int c = 0; c < kCount; ++c)
            values[static_cast<std::size_t>(c)].second =
                c < 5   ? db::Value(Query2.AsString(fields[c]).toStdString())
                : c < 7 ? db::Value(static_cast<long long>(Query2.AsInteger(fields[c])))
                        : db::Value(Query2.AsFloat(fields[c]));
        return true;
    };
    // A failure names the line's statement with its values written in.
    auto failedLine = [&] {
        TColumns written;
        for (int c = 0; c < kCount; ++c)
            written.emplace_back(kColumns[c], c < 5   ? Q(Query2.AsString(fields[c]))
                                              : c < 7 ? QI(Query2.AsInteger(fields[c]))
                                                      : QuotedNum(Query2.AsFloat(fields[c])));
        return insertStatement(tableName, written);
    };
    const QString sql = insertStatement(tableName, tokens);
    Query2.First();
    gData->vtx_ExecEach(sql, values, next, failedLine);
    Query2.Close();
    return true;
}

int TfrmKWP100::takeItemRow()
{
    // Row 1 is free only while it has no stock code: an item may well have a
    // blank pack size.
    if (!grdOrder->Cells(colStockCode, 1).trimmed().isEmpty())
        grdOrder->SetRowCount(grdOrder->RowCount() + 1);
    return grdOrder->RowCount() - 1;
}

bool TfrmKWP100::BuildGrid()
{
    // Where each item already is: stock code and link code, both trimmed.
    auto key = [](const QString& stock, const QString& link) { return stock.trimmed() + QChar(0x1F) + link.trimmed(); };
    QHash<QString, int> rows;
    for (int r = 1; r < grdOrder->RowCount(); ++r) {
        const QString stock = grdOrder->Cells(colStockCode, r);
        if (!stock.trimmed().isEmpty())
            rows.insert(key(stock, grdOrder->Cells(colLinkCode, r)), r);
    }

    // First the invoices' lines are read, each item's price as the item is
    // first met; then the grid takes all its new rows at once and is filled.
    struct TLine {
        int invoice;
        QString key, stock, link, description, packSize, quantity, tranDate;
        int packCase;
        double priceIncl;
        bool first;        // the item's first line: it takes a row
        double excl, incl; // its price, on the first line
    };
    std::vector<TLine> lines;
    QSet<QString> listed;
    for (auto it = rows.keyBegin(); it != rows.keyEnd(); ++it)
        listed.insert(*it);
    bool ok = true;
    {
        // The lines and the prices read as one state of the database, in one read transaction.
        const db::SharedReads reads(gData->Veltrix);
        for (int n = 1; n <= 5 && ok; ++n) {
            const QString table = QStringLiteral("INV00") + QString::number(n);
            Query2.Close();
            Query2.SQL = QStringList{QStringLiteral("SELECT * FROM ") + QStringLiteral("#INV00") + QString::number(n)};
            if (!Query2.Open()) {
                const QString error = Query2.ErrorText();
                Query2.Close();
                sg_ShowErrorMessage(QStringLiteral("200006"), QStringLiteral("SQL Error on Table: ") + table + QLatin1Char('\r') + error,
                                    kProgram, QStringLiteral("BuildGrid"));
                ok = false;
                break;
            }
            const int fStockCode = Query2.FieldIndex(QStringLiteral("StockCode"));
            const int fLinkCode = Query2.FieldIndex(QStringLiteral("LinkCode"));
            const int fDescription1 = Query2.FieldIndex(QStringLiteral("Description1"));
            const int fPackSize = Query2.FieldIndex(QStringLiteral("PackSize"));
            const int fPackCase = Query2.FieldIndex(QStringLiteral("PackCase"));
            const int fTranDate = Query2.FieldIndex(QStringLiteral("TranDate"));
            const int fQuantity = Query2.FieldIndex(QStringLiteral("Quantity"));
            const int fPriceIncl = Query2.FieldIndex(QStringLiteral("PriceIncl"));
            for (Query2.First(); !Query2.Eof(); Query2.Next()) {
                TLine l{n,
                        {},
                        Query2.AsString(fStockCode),
                        Query2.AsString(fLinkCode),
                        Query2.AsString(fDescription1),
                        Query2.AsString(fPackSize),
                        numberText(Query2.AsFloat(fQuantity)),
                        Query2.AsString(fTranDate),
                        Query2.AsInteger(fPackCase),
                        Query2.AsFloat(fPriceIncl),
                        false,
                        0,
                        0};
                l.key = key(l.stock, l.link);
                if (!listed.contains(l.key)) {
                    listed.insert(l.key);
                    l.first = true;
                    skwp_GetDebtorPrice(l.stock, l.link, Session.Customer.PriceCat);
                    l.excl = Session.Scratch.D[1];
                    l.incl = Session.Scratch.D[2];
                }
                lines.push_back(std::move(l));
            }
            Query2.Close();
        }
    }

    // The row of each line. A new item takes row 1 while row 1 has no stock
    // code (an item may well have a blank pack size), else a new last row.
    int rowCount = grdOrder->RowCount();
    QString row1Stock = grdOrder->Cells(colStockCode, 1);
    std::vector<int> rowOf(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int r = lines[i].first ? 0 : rows.value(lines[i].key, 0);
        if (r == 0) {
            if (!row1Stock.trimmed().isEmpty())
                ++rowCount;
            r = rowCount - 1;
            rows.insert(lines[i].key, r);
        }
        if (r == 1)
            row1Stock = lines[i].stock;
        rowOf[i] = r;
    }

    // One change for the views at the end, not one per cell or row.
    grdOrder->setUpdatesEnabled(false);
    grdOrder->BeginUpdate();
    if (rowCount > grdOrder->RowCount())
        grdOrder->SetRowCount(rowCount);
    // Rows whose order quantity and total were set to nought in this build:
    // once is enough however many invoices list the item.
    QSet<int> reset;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TLine& l = lines[i];
        const int r = rowOf[i];
        if (l.first) {
            grdOrder->SetCells(colDescription, r, l.description);
            grdOrder->SetCells(colPackSize, r, l.packSize);
            grdOrder->SetInteger(colPackCase, r, l.packCase);
            grdOrder->SetFloat(colPriceExcl, r, l.excl);
            grdOrder->SetFloat(colPriceIncl, r, l.incl);
        }
        if (!reset.contains(r)) {
            reset.insert(r);
            grdOrder->SetInteger(colOrderQty, r, 0);
            grdOrder->SetCellColor(colOrderQty, r, kQtyColour);
            grdOrder->SetInteger(colTotalIncl, r, 0);
        }
        grdOrder->SetCells(colTotalIncl + l.invoice, r, l.quantity);
        grdOrder->SetFloat(colPrice01 - 1 + l.invoice, r, l.priceIncl);
        grdOrder->SetCells(colStockCode, r, l.stock);
        grdOrder->SetCells(colLinkCode, r, l.link);
        // The invoice's column is headed by the date of its last line.
        if (i + 1 == lines.size() || lines[i + 1].invoice != l.invoice) {
            grdOrder->SetCells(colTotalIncl + l.invoice, 0, l.tranDate);
            if (QTableWidgetItem* h = grdOrder->horizontalHeaderItem(colTotalIncl + l.invoice))
                h->setTextAlignment(Qt::AlignCenter);
        }
    }
    if (ok) {
        for (int c = colPrice01; c <= colPriceExcl; ++c)
            grdOrder->setColumnHidden(c, true);
        grdOrder->setFocus();
    }
    grdOrder->EndUpdate();
    grdOrder->setUpdatesEnabled(true);
    return ok;
}

bool TfrmKWP100::grdOrderCanEditCell(int row, int col) const
{
    Q_UNUSED(row);
    return col == colOrderQty;
}

bool TfrmKWP100::grdOrderSetQty(int row, const QString& text)
{
    int qty = 0;
    if (row < 1 || row >= grdOrder->RowCount())
        return false;
    if (!parseOrderQty(text, qty)) {
        sg_SetStatusMessage(QStringLiteral("Error"),
                            QStringLiteral("Order Qty. \"") + text + QStringLiteral("\" not taken: enter a whole number from 0 to 99999"),
                            statusBar(), 1);
        return false;
    }
    sg_ResetStatusPanel(statusBar(), 1);
    grdOrder->SetInteger(colOrderQty, row, qty);
    grdOrderEditCellDone(colOrderQty, row);
    return true;
}

void TfrmKWP100::grdOrderEditCellDone(int col, int row)
{
    Q_UNUSED(row);
    if (col != colOrderQty)
        return;
    for (int r = 1; r < grdOrder->RowCount(); ++r)
        grdOrder->SetFloat(colTotalIncl, r, grdOrder->Float(colPriceIncl, r) * grdOrder->Float(colOrderQty, r));
}

void TfrmKWP100::grdOrderCellChanging(int newCol, int newRow)
{
    if (newCol < colInv01 || newCol > colInv01 + 4 || newRow < 1)
        return;
    edPriceIncl->setText(grdOrder->Cells(newCol + 5, newRow));
    edInvoiceDate->setText(grdOrder->Cells(newCol, 0));
    edInvoiceQty->setText(grdOrder->Cells(newCol, newRow));
}

void TfrmKWP100::grdOrderRowChanging(int newRow)
{
    if (newRow < 1)
        return;
    edStockCode->setText(grdOrder->Cells(colStockCode, newRow));
    edLinkCode->setText(grdOrder->Cells(colLinkCode, newRow));
    edDescription->setText(grdOrder->Cells(colPackSize, newRow));
}

void TfrmKWP100::dxExitClick()
{
    closeScreen();
}

void TfrmKWP100::dxAddItemClick()
{
    sg_ClearScratch(QString());
    {
        TfrmKWP101 picker(nullptr);
        sg_PositionForm(&picker, 2, 0, false);
        sg_ShowModal(picker);
    }
    const QString S1 = Session.Scratch.S[1];
    const QString S2 = Session.Scratch.S[2];
    if (S1.isEmpty())
        return;
    for (int r = 1; r < grdOrder->RowCount(); ++r) {
        if (grdOrder->Cells(colStockCode, r) == S1 && grdOrder->Cells(colLinkCode, r) == S2) {
            sg_ShowInfoMessage(QStringLiteral("The Item Selected is already on your list of Items "), 0);
            grdOrder->setCurrentCell(r - 1, colOrderQty);
            grdOrder->setFocus();
            return;
        }
    }

    Query1.Close();
    Query1.SQL = QStringList{QStringLiteral("SELECT  StockCode, LinkCode, Description1, PackSize, Units, PackCase ") +
                             QStringLiteral(" FROM STKMaster ") + QStringLiteral(" WHERE CO = ") + Q(Session.Company.CO) +
                             QStringLiteral(" AND Branch = ") + Q(Session.Branch.SHSTK) + QStringLiteral(" AND StockCode = ") +
                             Q(S1) + QStringLiteral(" AND LinkCode = ") + Q(S2)};
    if (!Query1.Open()) {
        const QString error = Query1.ErrorText();
        Query1.Close();
        sg_ShowErrorMessage(QStringLiteral("200006"), QStringLiteral("SQL Error on Table: STKMaster") + QLatin1Char('\r') + error,
                            kProgram, QStringLiteral("dxAddItemClick"));
        return;
    }
    if (Query1.IsEmpty()) {
        Query1.Close();
        return;
    }
    const int r = takeItemRow();
    skwp_GetDebtorPrice(S1, S2, Session.Customer.PriceCat);
    grdOrder->SetCells(colDescription, r, Query1.AsString(QStringLiteral("Description1")));
    grdOrder->SetCells(colPackSize, r, Query1.AsString(QStringLiteral("PackSize")));
    grdOrder->SetInteger(colPackCase, r, Query1.AsInteger(QStringLiteral("PackCase")));
    grdOrder->SetFloat(colPriceIncl, r, Session.Scratch.D[2]);
    grdOrder->SetInteger(colOrderQty, r, 0);
    grdOrder->SetInteger(colTotalIncl, r, 0);
    grdOrder->SetCells(colStockCode, r, Query1.AsString(QStringLiteral("StockCode")));
    grdOrder->SetCells(colLinkCode, r, Query1.AsString(QStringLiteral("LinkCode")));
    grdOrder->SetFloat(colPriceExcl, r, Session.Scratch.D[1]);
    grdOrder->SetCellColor(colOrderQty, r, kQtyColour);
    Query1.Close();
    grdOrder->setCurrentCell(r - 1, colOrderQty);
    grdOrder->setFocus();
}

void TfrmKWP100::pgMainChange(int page)
{
    if (page != 1) {
        grpFunctions->setVisible(false);
        acSaveOrder->setEnabled(false);
        dxAddItem->setVisible(true);
        return;
    }
    acSaveOrder->setEnabled(true);
    dxAddItem->setVisible(false);
    grpFunctions->setVisible(true);

    grdDetail->ClearGrid(true);
    sg_AddSQL(QStringLiteral("TRUNCATE TABLE dbo.#Quote"), QStringLiteral("NEW"));
    gData->vtx_ExecSQL(1);
    sg_ClearSQL();
    for (int r = 1; r < grdOrder->RowCount(); ++r) {
        const long long q = grdOrder->Integer(colOrderQty, r);
        if (q == 0)
            continue;
        const double incl = grdOrder->Float(colPriceIncl, r);
        const double excl = grdOrder->Float(colPriceExcl, r);
        const QStringList values{Q(grdOrder->Cells(colStockCode, r)),
                                 Q(grdOrder->Cells(colLinkCode, r)),
                                 Q(grdOrder->Cells(colDescription, r)),
                                 QI(q),
                                 QuotedNum(excl),
                                 QuotedNum(incl),
                                 QuotedNum(q * incl - q * excl),
                                 QuotedNum(q * excl),
                                 QuotedNum(q * incl)};
        sg_AddSQL(QStringLiteral("INSERT INTO #Quote ( ") +
                      QStringLiteral("[StockCode], [LinkCode], [Description], [Quantity], [PriceExcl], ") +
                      QStringLiteral("[PriceIncl], [VAT], [TotalExcl], [TotalIncl] ") + QStringLiteral(") VALUES ( ") +
                      values.join(QLatin1Char(',')) + QStringLiteral(")"),
                  QString());
    }
    gData->vtx_ExecSQL(1);

    Query2.Close();
    Query2.SQL = QStringList{QStringLiteral("SELECT * FROM #Quote")};
    if (!Query2.Open()) {
        const QString error = Query2.ErrorText();
        Query2.Close();
        sg_ShowErrorMessage(QStringLiteral("200006"), QStringLiteral("SQL Error on Table: Quote") + QLatin1Char('\r') + error,
                            kProgram, QStringLiteral("pgMainChange"));
        return;
    }
    for (Query2.First(); !Query2.Eof(); Query2.Next()) {
        if (!grdDetail->Cells(0, 1).trimmed().isEmpty())
            grdDetail->insertRow(grdDetail->rowCount() - 1);
        const int r = grdDetail->RowCount() - 2;
        grdDetail->SetCells(0, r, Query2.AsString(QStringLiteral("StockCode")));
        grdDetail->SetCells(1, r, Query2.AsString(QStringLiteral("LinkCode")));
        grdDetail->SetCells(2, r, Query2.AsString(QStringLiteral("Description")));
        grdDetail->SetInteger(3, r, Query2.AsInteger(QStringLiteral("Quantity")));
        grdDetail->SetFloat(4, r, Query2.AsFloat(QStringLiteral("PriceIncl")));
        grdDetail->SetFloat(5, r, Query2.AsFloat(QStringLiteral("TotalIncl")));
    }
    Query2.Close();
    const int footer = grdDetail->RowCount() - 1;
    double total = 0;
    for (int r = 1; r <= grdDetail->RowCount() - 2; ++r)
        total += grdDetail->Float(5, r);
    grdDetail->SetCells(0, footer, QStringLiteral("TOTALS :"));
    grdDetail->SetFloat(5, footer, total);
    QFont bold = grdDetail->font();
    bold.setBold(true);
    for (int c = 0; c < grdDetail->columnCount(); ++c)
        if (QTableWidgetItem* it = grdDetail->item(footer - 1, c))
            it->setFont(bold);
}

void TfrmKWP100::dxSaveOrderClick()
{
    const int lastLine = grdDetail->RowCount() - 2;
    double total = 0;
    for (int r = 1; r <= lastLine; ++r)
        total += grdDetail->Float(5, r);
    // An order worth nothing is never saved; the customer is told why.
    if (total == 0) {
        sg_ShowInfoMessage(QStringLiteral("Order NOT saved: the order total is 0.00 (no item ordered, or only items priced 0.00)"),
                           0);
        return;
    }
    if (!sg_AskYesNo(QStringLiteral("Save Order"), QStringLiteral("Save your Order?")))
        return;

    sg_AddSQL(QStringLiteral("TRUNCATE TABLE dbo.#Quote"), QStringLiteral("NEW"));
    bool rebuilt = gData->vtx_ExecSQL(1);
    sg_ClearSQL();
    int lines = 0;
    for (int r = 1; r <= lastLine; ++r) {
        const QString lineTotal = Q(grdDetail->Cells(5, r));
        sg_AddSQL(QStringLiteral("INSERT INTO #Quote ( ") +
                      QStringLiteral("[StockCode], [LinkCode], [Description], [Quantity], [PriceIncl], ") +
                      QStringLiteral("[VAT], [TotalExcl], [TotalIncl] ") + QStringLiteral(") VALUES ( ") +
                      QStringList{Q(grdDetail->Cells(0, r)), Q(grdDetail->Cells(1, r)), Q(grdDetail->Cells(2, r)),
                                  Q(grdDetail->Cells(3, r)), Q(grdDetail->Cells(4, r)), lineTotal, lineTotal, lineTotal}
                          .join(QLatin1Char(',')) +
                      QStringLiteral(")"),
                  QString());
        ++lines;
    }
    rebuilt = gData->vtx_ExecSQL(1) && rebuilt;
    // A #Quote that may hold something else than these lines is never saved.
    if (!rebuilt || lines == 0) {
        sg_ClearSQL();
        sg_ShowMessage(QStringLiteral("Order has NOT Been made"), 0);
        return;
    }

    if (WriteOrder()) {
        sg_ShowMessage(QStringLiteral("Order has been made"), 0);
        closeScreen();
    } else {
        sg_ShowMessage(QStringLiteral("Order has NOT Been made"), 0);
    }
}

QString TfrmKWP100::NotesText() const
{
    return storedNotes(memNotes->toPlainText());
}

void TfrmKWP100::memNotesChange()
{
    QString text = memNotes->toPlainText();
    if (storedNotes(text).size() <= kNotesMax)
        return;
    // What was just typed or pasted sits before the cursor: take it back
    // from there until the notes fit their column.
    int pos = cutNotesToFit(text, memNotes->textCursor().position());
    if (storedNotes(text).size() > kNotesMax)
        pos = qMin(pos, cutNotesToFit(text, static_cast<int>(text.size())));
    {
        const QSignalBlocker block(memNotes);
        memNotes->setPlainText(text);
        QTextCursor c = memNotes->textCursor();
        c.setPosition(qMin(pos, static_cast<int>(text.size())));
        memNotes->setTextCursor(c);
    }
    sg_SetStatusMessage(QStringLiteral("Error"),
                        QStringLiteral("Order notes hold at most 250 characters (each line end counts as two)"),
                        statusBar(), 1);
}

bool TfrmKWP100::WriteOrder()
{
    sg_ClearSQL();
    TOrderTotals totals;
    Session.LastError.Message.clear();
    const QString notes = NotesText();
    const TSession& s = Session;
    // Notes the header cannot hold would fail the whole batch after a number was drawn.
    if (notes.size() > kNotesMax) {
        sg_ShowInfoMessage(QStringLiteral("Order notes hold at most 250 characters (each line end counts as two)"), 0);
        return false;
    }

    sg_GenerateDocNo(s.Customer.CO, s.Customer.Branch, QStringLiteral("DEB"), QStringLiteral("DEBQOT"), sDocNo);
    if (sDocNo.trimmed() == QLatin1String("0")) {
        Session.LastError.Message = QStringLiteral("Error Generating Document Number");
        return false;
    }

    Query1.Close();
    Query1.SQL = QStringList{QStringLiteral("SELECT * FROM #Quote ") + QStringLiteral(" ORDER BY StockCode Desc ")};
    if (!Query1.Open()) {
        const QString error = Query1.ErrorText();
        Query1.Close();
        sg_ShowErrorMessage(QStringLiteral("200006"), QStringLiteral("SQL Error on Table: Quote") + QLatin1Char('\r') + error,
                            kProgram, QStringLiteral("WriteOrder"));
        return false;
    }
    sg_ClearSQL();
    // An order without lines is never written.
    if (Query1.IsEmpty()) {
        Query1.Close();
        return false;
    }

    const QString serverDate = sg_GetServerDateStr(0);
    const QString stationTime = sg_GetTimeStr();
    int lineNo = 0;
    for (Query1.First(); !Query1.Eof(); Query1.Next()) {
        ++lineNo;
        const QString stockCode = Query1.AsString(QStringLiteral("StockCode"));
        const QString linkCode = Query1.AsString(QStringLiteral("LinkCode"));
        const int Qty = Query1.AsInteger(QStringLiteral("Quantity"));
        const double PriceIncl = Query1.AsFloat(QStringLiteral("PriceIncl"));
        const QString branchPrice = s.Params.BRANCH[33];
        const QString branchWh = s.Params.BRANCH[1];
        const int AP = s.Period.AP;

        Query2.Close();
        Query2.SQL = QStringList{QStringLiteral("SELECT * FROM STKMaster"), QStringLiteral(" WHERE CO = ") + Q(s.Company.CO),
                                 QStringLiteral(" AND Branch = ") + Q(s.Branch.SHSTK),
                                 QStringLiteral(" AND StockCode = ") + Q(stockCode),
                                 QStringLiteral(" AND LinkCode = ") + Q(linkCode)};
        if (!Query2.Open()) {
            const QString error = Query2.ErrorText();
            Query2.Close();
            Query1.Close();
            sg_ClearSQL();
            sg_ShowErrorMessage(QStringLiteral("100030"), QStringLiteral("Error Reading StkMaster") + QLatin1Char('\r') + error,
                                kProgram, QStringLiteral("WriteOrder"));
            return false;
        }
        if (Query2.IsEmpty()) {
            Query2.Close();
            Query1.Close();
            sg_ClearSQL();
            return false;
        }
        auto text = [this](const char* field) { return Query2.AsString(QString::fromLatin1(field)); };
        auto num = [this](const char* field) { return Query2.AsFloat(QString::fromLatin1(field)); };
        const int Units = Query2.AsInteger(QStringLiteral("Units"));
        const double Weight = num("Weight");
        const double AvgCostExcl = num("AvgCostExcl");
        const double AvgCostIncl = num("AvgCostIncl");
        const double RebateLastExcl = num("RebateLastExcl");
        const double RebateAvgExcl = num("RebateAvgExcl");
        const QString VATCode = text("VATCode");

        const double VATRate = sfvtx_GetVATRate(VATCode, QString());
        const TOrderLineInput in{Qty, PriceIncl, VATRate, Units, AvgCostExcl, AvgCostIncl, RebateLastExcl, Weight};
        const TOrderLine calc = ord_CalcLine(in);
        ord_AddLine(totals, in, calc);
        const double PriceExcl = calc.PriceExcl;
        const double LineTotalIncl = calc.LineTotalIncl;
        const double LineTotalExcl = calc.LineTotalExcl;
        const double LineVAT = calc.LineVAT;
        const long long LinkQty = calc.LinkQty;
        const double TotalCostExcl = calc.TotalCostExcl;
        const double TotalCostIncl = calc.TotalCostIncl;
        const double Profit = calc.Profit;

        const QString zero = Q(QStringLiteral("0"));
        const QString empty = Q(QString());
        TColumns line = documentKey(s, sDocNo, serverDate);
        line.insert(line.end(), {
            {"LineNo", QI(lineNo)},
            {"StockCode", Q(text("StockCode"))},
            {"LinkCode", Q(text("LinkCode"))},
            {"Description1", Q(text("Description1"))},
            {"Description2", Q(text("Description2"))},
            {"Quantity", QI(Qty)},
            {"Price", QuotedNum(PriceIncl)},
            {"PriceExcl", QuotedNum(PriceExcl)},
            {"PriceIncl", QuotedNum(PriceIncl)},
            {"DiscountType", empty},
            {"DiscountValue", zero},
            {"LineDiscount", zero},
            {"LineVAT", QuotedNum(LineVAT)},
            {"LineTotal", QuotedNum(LineTotalIncl)},
            {"LineTotalExcl", QuotedNum(LineTotalExcl)},
            {"LineTotalIncl", QuotedNum(LineTotalIncl)},
            {"LinkQty", QI(LinkQty)},
            {"VATCode", Q(VATCode)},
            {"VATRate", QuotedNum(VATRate)},
            {"VATIndicator", Q(QStringLiteral("I"))},
            {"CostExcl", QuotedNum(AvgCostExcl)},
            {"CostIncl", QuotedNum(AvgCostIncl)},
            {"TotalCostExcl", QuotedNum(TotalCostExcl)},
            {"TotalCostIncl", QuotedNum(TotalCostIncl)},
            {"Profit", QuotedNum(Profit)},
            {"Wh", Q(branchWh)},
            {"Salesrep", Q(s.User.DefSalesRep)},
            {"Dept", Q(text("DeptCode"))},
            {"Subdept", Q(text("SubDept"))},
            {"Units", QI(Units)},
            {"Weight", QuotedNum(Weight)},
            {"StockType", Q(text("StockType"))},
            {"AP", QI(AP)},
            {"Text1", empty},
            {"Text2", empty},
            {"PriceCode", Q(branchPrice)},
            {"Promotion", Q(QStringLiteral("N"))},
            {"PromotionType", empty},
            {"PromotionCode", empty},
            {"AuthoriseCode", empty},
            {"PackSize", Q(text("PackSize"))},
            {"Serialtrack", Q(text("SerialTrack"))},
            {"Serialcount", zero},
            {"OldPrice", zero},
            {"Sqmbox", empty},
            {"TileSize", empty},
            {"Tilegrade", empty},
            {"Noofbox", zero},
            {"Cases", zero},
            {"Palettes", zero},
            {"DispatchQty", zero},
            {"DispatchReturns", zero},
            {"DispatchBalance", zero},
            {"Status", zero},
            {"BaseType", empty},
            {"Baseref", empty},
            {"Baseline", empty},
            {"RebAmnt", QuotedNum(RebateLastExcl)},
            {"Freelineind", Q(QStringLiteral("N"))},
            {"CreditnoteReason", empty},
            {"BarCode", Q(text("BarCode"))},
            {"EodDate", empty},
            {"Supervisor", empty},
            {"SapDocNo", empty},
            {"Qtyinvoice", QI(Qty)},
            {"QtyReturned", zero},
            {"QtyBalance", QI(Qty)},
            {"Basedocamnt", zero},
            {"Basedocbal", zero},
            {"Basepayamnt", zero},
            {"Basepaydisc", zero},
            {"Dimensions", empty},
            {"DrCr", Q(QStringLiteral("D"))},
            {"TotalDiscount", zero},
            {"FinalTotal", QuotedNum(LineTotalIncl)},
            {"ManProfit", QuotedNum(Profit)},
            {"ManDiscount", zero},
            {"ManVAT", QuotedNum(LineVAT)},
            {"ManTotal", QuotedNum(LineTotalIncl)},
            {"Onhand", zero},
            {"Avgweeksale", zero},
            {"AvgCostExcl", QuotedNum(AvgCostExcl)},
            {"AvgCostIncl", QuotedNum(AvgCostIncl)},
            {"Supervisor2", empty},
            {"Rebavgamnt", QuotedNum(RebateAvgExcl)},
            {"Variant", Q(text("Variant"))},
            {"SourceBranch", Q(s.Branch.Branch)},
            {"BasePrice", QuotedNum(PriceExcl)},
            {"BasePriceCode", Q(branchPrice)},
            {"Pricechange", Q(QStringLiteral("N"))},
            {"Salegroup", empty},
            {"ManQty", QI(Qty)},
            {"ManPrice", QuotedNum(PriceIncl)},
            {"DispatchBranch", empty},
            {"Dispatchbox", zero},
            {"SplitCode", zero},
            {"SplitQty", zero},
            {"SplitUnits", zero},
            {"SplitPriceExcl", zero},
            {"SplitPriceIncl", zero},
            {"Loyaltypnts", zero},
            {"PickQty", zero},
            {"Pickbox", zero},
        });
        sg_AddSQL(insertStatement(QStringLiteral("ORDDetails"), line), QString());
        Query2.Close();
    }
    Query1.Close();

    const QString zero = Q(QStringLiteral("0"));
    const QString empty = Q(QString());
    TColumns header = documentKey(s, sDocNo, serverDate);
    header.insert(header.end(), {
        {"Trantime", Q(stationTime)},
        {"Name", Q(s.Customer.Name)},
        {"Address1", Q(s.Customer.BusAddress1)},
        {"Address2", Q(s.Customer.BusAddress2)},
        {"Address3", Q(s.Customer.BusAddress3)},
        {"Address4", Q(s.Customer.BusAddress4)},
        {"Contact", Q(s.Customer.Contact)},
        {"TelePhone", Q(s.Customer.Telephone)},
        {"Fax", Q(s.Customer.Fax)},
        {"VATnumber", Q(s.Customer.VatNumber)},
        {"Salesrep", Q(s.User.DefSalesRep)},
        {"Reference", Q(QStringLiteral("Remote Desk Entry"))},
        {"BaseType", empty},
        {"Baseref", empty},
        {"VATIndicator", Q(QStringLiteral("I"))},
        {"DocDiscount", zero},
        {"TotalVAT", QuotedNum(totals.TotalVAT)},
        {"TotalExcl", QuotedNum(totals.TotalExcl)},
        {"TotalIncl", QuotedNum(totals.TotalIncl)},
        {"TotalTaxable", QuotedNum(totals.TotalTaxable)},
        {"Totalexempt", QuotedNum(totals.TotalExempt)},
        {"TotalCostExcl", QuotedNum(totals.TotalCostExcl)},
        {"TotalCostIncl", QuotedNum(totals.TotalCostIncl)},
        {"Profit", QuotedNum(totals.TotalProfit)},
        {"AP", QI(s.Period.AP)},
        {"Wh", Q(s.User.DefWH)},
        {"PaymentDate", Q(serverDate)},
        {"Details", Q(QStringLiteral("DEBTORS QUOTATION"))},
        {"Notes", Q(notes)},
        {"DeliveryMethod", empty},
        {"DeliveryDate", Q(serverDate)},
        {"Dispatch", Q(QStringLiteral("N"))},
        {"Cash", zero},
        {"Cheques", zero},
        {"Creditcards", zero},
        {"Vouchers", zero},
        {"Transfers", zero},
        {"TenderAmount1", zero},
        {"TenderAmount2", zero},
        {"TenderAmount3", zero},
        {"TenderAmount4", zero},
        {"Tendered", zero},
        {"Tenderchange", zero},
        {"Roundingdown", zero},
        {"Roundingup", zero},
        {"DTODate", Q(serverDate)},
        {"DTOTime", Q(stationTime)},
        {"DTOUser", Q(s.User.UserCode)},
        {"DTOMacID", Q(s.Env.PCName)},
        {"Cashupnumber", zero},
        {"CashUpdate", empty},
        {"Cashuptime", empty},
        {"Ufield1", empty},
        {"Ufield2", empty},
        {"Ufield3", empty},
        {"Ufield4", empty},
        {"Unallocated", Q(QStringLiteral("N"))},
        {"Returninvoice", empty},
        {"Deposit", zero},
        {"Paid", zero},
        {"Balance", QuotedNum(totals.TotalIncl)},
        {"Refinv", empty},
        {"Orderby", empty},
        {"PurchaseOrder", empty},
        {"Termdays", zero},
        {"Status", zero},
        {"Printcount", zero},
        {"Sbo_timestamp", empty},
        {"DeliveryAddress1", Q(s.Customer.PostAddress1)},
        {"DeliveryAddress2", Q(s.Customer.PostAddress2)},
        {"DeliveryAddress3", Q(s.Customer.PostAddress3)},
        {"DeliveryAddress4", Q(s.Customer.PostAddress4)},
        {"EodDate", empty},
        {"Supervisor", empty},
        {"SapDocNo", empty},
        {"Serverstatus", Q(QStringLiteral("N"))},
        {"ServerDate", empty},
        {"Servertime", empty},
        {"DCurr", zero},
        {"D030", zero},
        {"D060", zero},
        {"D090", zero},
        {"D120", zero},
        {"D150", zero},
        {"D180", zero},
        {"Dover", zero},
        {"Totallinedisc", zero},
        {"TotalRebAmnt", QuotedNum(totals.TotalRebate)},
        {"Weight", QuotedNum(totals.LastWeight)},
        {"Cases", zero},
        {"Pallets", zero},
        {"Dimensions", zero},
        {"DrCr", Q(QStringLiteral("D"))},
        {"Detaillines", QI(lineNo)},
        {"TotalDiscount", zero},
        {"FinalTotal", zero},
        {"ManProfit", zero},
        {"ManDiscount", zero},
        {"ManVAT", zero},
        {"ManTotal", zero},
        {"Version", Q(s.Env.EXEVersion)},
        {"Scanuser", empty},
        {"ScanDate", empty},
        {"Scantime", empty},
        {"SourceBranch", Q(s.Customer.Branch)},
        {"Inuse", Q(QStringLiteral("N"))},
        {"CellPhone", Q(s.Customer.CellPhone)},
        {"DocdiscVAT", zero},
        {"Dropsafe", zero},
        {"DispatchBranch", Q(s.Customer.Branch)},
        {"OnlineAccount", Q(QStringLiteral("N"))},
        {"Wallets", zero},
        {"Loyaltypnts", zero},
    });
    sg_AddSQL(insertStatement(QStringLiteral("ORDHeader"), header), QString());
    return gData->vtx_ExecSQL(1);
}

void TfrmKWP100::FormClose()
{
    Query1.Close();
    Query2.Close();
    if (!gData)
        return;
    for (const char* table : {"INV005", "INV004", "INV003", "INV002", "INV001", "Quote"})
        DropTempTable(QString::fromLatin1(table));
}
