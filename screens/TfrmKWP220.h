#pragma once
// "View my Orders": the signed-in customer's saved orders (debtor quotations
// of this branch), newest first; an order is viewed in the detail window or
// printed through the print dispatcher.

#include "DocGrid.h"
#include "session/data/DataQuery.h"
#include "session/SysKWPMDI.h"

#include <QAction>
#include <QGroupBox>
#include <QToolButton>

class TfrmKWP220 : public TMdiChildForm {
    Q_OBJECT
public:
    explicit TfrmKWP220(QWidget* parent = nullptr);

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

    void FormShow();
    void dxViewDocClick();
    void dxPrintDocClick();
    void dxExitClick();
    bool BuildGrid();

protected:
    void showEvent(QShowEvent* e) override;
    void FormClose() override;

private:
    bool shown_ = false;
};
