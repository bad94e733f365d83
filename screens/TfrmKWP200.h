#pragma once
// "View my Documents": the signed-in customer's cash and account sales and
// returns between two dates, newest first; a row is viewed in the detail
// window or handed to the print dispatcher.

#include "DocGrid.h"
#include "session/data/DataQuery.h"
#include "session/SysKWPMDI.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QToolButton>

class TfrmKWP200 : public TMdiChildForm {
    Q_OBJECT
public:
    explicit TfrmKWP200(QWidget* parent = nullptr);

    TQuery Query1;

    QLineEdit* edFromDate; // "yyyy/mm/dd"
    QLineEdit* edToDate;
    TDocGrid* cxGrid1DBTableView1;
    QAction* acViewDoc;
    QAction* acPrintDoc;
    QAction* acExit;
    QGroupBox* grpOptions;
    QGroupBox* grpPrinting;
    QToolButton* dxViewDoc;
    QToolButton* dxPrintDoc;
    QToolButton* dxExit;

    // Runs once, when the window is first shown: the last 30 days.
    void FormShow();
    void dxViewDocClick();
    void dxPrintDocClick();
    void dxExitClick();
    // Runs the list query; false (after reporting) when it fails.
    bool BuildGrid();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FormClose() override;

private:
    bool shown_ = false;
};
