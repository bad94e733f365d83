#pragma once
// "Place an Order": the signed-in customer's item list built from the last
// five invoices (one quantity column per invoice), quantities to order, items
// added through the stock picker, the "My Order" page with the ordered lines,
// and the save as a debtor quotation ("DEBQOT").

#include "session/DataQuery.h"
#include "session/SysKWPMDI.h"

#include <QAction>
#include <QColor>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

// A grid of text cells addressed as Cells(col, row): row 0 is the header,
// data rows start at 1, RowCount() counts the header. Numbers are kept as
// their text (floats with two decimals) and shown through the column's
// display format. Clicking a header sorts the data rows (a totals row at the
// bottom stays there).
class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    enum class Format {
        Text,
        Quantity, // thousands separators, no decimals unless the value has a fraction
        Money,    // thousands separators, two decimals
    };

    TStringGrid(const QStringList& headers, QWidget* parent = nullptr);

    int RowCount() const { return rowCount() + 1; }
    void SetRowCount(int count);
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    void SetFloat(int col, int row, double value); // stored as "%.2f"
    void SetInteger(int col, int row, long long value);
    double Float(int col, int row) const;
    long long Integer(int col, int row) const;
    void SetCellColor(int col, int row, const QColor& color);
    QColor CellColor(int col, int row) const;
    void SetColumnFormat(int col, Format format, Qt::Alignment align);
    void SetEditableColumn(int col) { editableColumn_ = col; }
    // Rows kept at the bottom when sorting (the totals row).
    void SetFooterRows(int rows) { footerRows_ = rows; }
    // Empties the data rows, leaving one (and the totals row when asked).
    void ClearGrid(bool hasTotalsRow);
    void SortDataRows(int col, Qt::SortOrder order);

private:
    QTableWidgetItem* cellItem(int col, int row);
    QString display(int col, const QString& raw) const;
    struct ColumnFormat {
        Format format = Format::Text;
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    };
    QList<ColumnFormat> formats_;
    int editableColumn_ = -1;
    int footerRows_ = 0;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

class TfrmKWP100 : public TMdiChildForm {
    Q_OBJECT
public:
    explicit TfrmKWP100(QWidget* parent = nullptr);

    TQuery Query1, Query2;
    QString sDocNo; // number of the order being saved

    QTabWidget* pgMain;
    QWidget* pgPage0; // "My Item List"
    QWidget* pgPage1; // "My Order"
    TStringGrid* grdOrder;
    TStringGrid* grdDetail;
    QPlainTextEdit* memNotes;
    QLineEdit* edStockCode;
    QLineEdit* edLinkCode;
    QLineEdit* edDescription;
    QLineEdit* edPriceIncl;
    QLineEdit* edInvoiceDate;
    QLineEdit* edInvoiceQty;

    // Navigation bar.
    QGroupBox* grpOptions;
    QGroupBox* grpFunctions;
    QToolButton* dxAddItem;
    QToolButton* dxExit;
    QToolButton* dxSaveOrder;
    QAction* acAddItem;
    QAction* acExit;
    QAction* acSaveOrder;

    // Opening: false when the screen cannot be used (it then closes).
    bool FormShow();
    void dxExitClick();
    void dxAddItemClick();
    void pgMainChange(int page);
    void dxSaveOrderClick();

    bool grdOrderCanEditCell(int row, int col) const;
    // A typed "Order Qty." for a row; false (nothing changed) when refused.
    bool grdOrderSetQty(int row, const QString& text);
    void grdOrderEditCellDone(int col, int row);
    void grdOrderCellChanging(int newCol, int newRow);
    void grdOrderRowChanging(int newRow);

    bool Read_Documents();
    bool CreateTempTables();
    bool LoadInvoiceLines();
    bool CopyInvoiceLines(const QString& docNo, const QString& txTp, const QString& tableName);
    bool BuildGrid();
    bool WriteOrder();

    // The order notes as stored: each line followed by CR LF.
    QString NotesText() const;
    // Keeps the notes within what ORDHeader.Notes holds.
    void memNotesChange();

protected:
    void showEvent(QShowEvent* e) override;
    void FormClose() override;

private:
    // Row 1 when it is still free, otherwise a new last row.
    int takeItemRow();
    void closeScreen();
    bool shown_ = false;
};
