#pragma once
// "Select an Accounting Period": the periods of the session company in a
// grid; the chosen one is handed back in the x-fields (xAP stays 0 when the
// user leaves without a choice).

#include "session/data/DataQuery.h"
#include "session/SysModal.h"

class QAction;
class QStatusBar;
class QTableWidget;
class QToolButton;

class TfrmVTX003 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmVTX003(QWidget* parent = nullptr);

    int xAP = 0;
    QString xAPFrom, xAPTo, xAPDates;

    QString formCode() const override { return QStringLiteral("VTX003"); }
    QVariantMap fields() const override;
    // "SELECT" or "OK" takes the current row (the current period unless
    // moved); anything else leaves without a choice.
    void answer(const QString& reply) override;

    // Empties the x-fields, fills the grid and puts it on the current period.
    void FormShow();

    QTableWidget* grdPeriods;
    QToolButton* dxSelect;
    QToolButton* dxExit;
    QAction* acSelect;
    QAction* acExit;
    QStatusBar* StatusBar1;
    TQuery Query1;

public slots:
    void acSelectExecute();
    void acExitExecute();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildGrid();
    bool shown_ = false;
};
