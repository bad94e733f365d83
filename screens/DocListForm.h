#pragma once
// What the document lists ("View my Documents", "View my Orders") share: the
// navigation panel ("View Document" and "Exit" under "Options", "Print
// Document" under "Printing", with their short-cuts), the grid of the list
// query, and how a row goes to the detail window or the print dispatcher.

#include "DocGrid.h"
#include "session/data/DataQuery.h"
#include "session/SysKWPMDI.h"

#include <QAction>
#include <QGroupBox>
#include <QToolButton>

class TDocListForm : public TMdiChildForm {
    Q_OBJECT
public:
    TQuery Query1;

    TDocGrid* cxGrid1DBTableView1;
    QAction* acViewDoc;
    QAction* acPrintDoc;
    QAction* acExit;
    QGroupBox* grpOptions;
    QGroupBox* grpPrinting;
    QToolButton* dxViewDoc;
    QToolButton* dxPrintDoc;
    QToolButton* dxExit;

    // Runs once, when the window is first shown.
    virtual void FormShow() = 0;
    virtual void dxViewDocClick() = 0;
    virtual void dxPrintDocClick() = 0;
    void dxExitClick();
    // Runs the list query; false (after reporting) when it fails.
    virtual bool BuildGrid() = 0;

protected:
    TDocListForm(const QString& formCode, const QString& title, std::vector<TStockListModel::Column> columns,
                 QWidget* parent);

    // The panel on the left, for the form's layout.
    QWidget* navPanel;

    void showEvent(QShowEvent* e) override;
    void FormClose() override;
    // The first showing, once: true only on the first call.
    bool firstShow();

    // Fills the grid from the list query; a failure is reported as "SQL
    // Error on Table: <table>" under the form's code.
    bool openList(const QString& sql, const QString& table);
    // Opens the detail window on the current row's document; `source` tells
    // it which list the document came from.
    void viewDocument(const QString& account, const QString& name, int source);
    // Asks `question` and sends the document in DocPrintRequest to the
    // print dispatcher for viewing.
    void printDocument(const QString& question, const QString& docNo, const QString& account);
    // DocPrintRequest reset and filled with the current row's branch, type,
    // document number and account.
    void requestCurrentRow();

private:
    bool shown_ = false;
};
