#pragma once
// "Place an Order": the signed-in customer's item list built from the last
// five invoices (one quantity column per invoice), quantities to order, items
// added through the stock picker, the "My Order" page with the ordered lines,
// and the save as a debtor quotation ("DEBQOT").

#include "session/data/DataQuery.h"
#include "screens/TStringGrid.h"
#include "session/SysKWPMDI.h"

#include <QAction>
#include <QColor>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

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
    bool shown_ = false;
};
