#pragma once
// "Data Grid Filters": named filter criteria of a grid, kept per form and
// user in SysGridFilter (a filter is its company, branch and GridID); one is edited, saved, updated, deleted or applied to
// the grid (xReturn "OK"; "CANCEL" when the user leaves).

#include "session/data/DataQuery.h"
#include "session/GridFilter.h"
#include "session/SysModal.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableView;
class QTableWidget;
class QToolButton;
class QFrame;

class TfrmVTX150 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmVTX150(QWidget* parent = nullptr);

    QString xFormCode, xFormName, xSubKey;
    QTableView* xDBTableView = nullptr;

    QString formCode() const override { return QStringLiteral("VTX150"); }
    QVariantMap fields() const override;
    // "OK" applies the criteria in the editor; anything else exits.
    void answer(const QString& reply) override;

    void FormShow();
    void BuildGrid();

    QLineEdit* edFormCode;
    QLineEdit* edFormName;
    QLineEdit* edSelected;
    QLabel* lblID;
    TGridFilterEditor* FilterControl;
    QTableWidget* grdFilters;
    QFrame* pnlSave;
    QLineEdit* edFilterDesc;
    QPushButton* btnSaveAs;
    QPushButton* btnCancel;
    QPushButton* btnUpdate;
    QAction* acApply;
    QAction* acExit;
    QAction* acSelect;
    QAction* acSaveFilter;
    QAction* acDelete;
    QAction* acAllUsers;
    QAction* acUpdate;
    QStatusBar* StatusBar1;
    TQuery Query1;

    QString AllUsers() const { return sAllUsers; }
    int GridID() const { return sGridID; }

public slots:
    void acApplyExecute();
    void acExitExecute();
    void acSelectExecute();
    void acSaveFilterExecute();
    void acDeleteExecute();
    void acAllUsersExecute();
    void btnSaveAsClick();
    void btnCancelClick();
    void btnUpdateClick();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    // Inserts a new filter with the editor's criteria; false when it failed.
    bool saveNew(const QString& routine);
    // Runs one statement and the criteria update of the filter in one transaction.
    // The criteria fit the grid's rows; else the status bar says why.
    bool criteriaFit();
    bool writeWithCriteria(const QString& statement, const QString& key, const QString& routine);
    // The WHERE text of one filter: ids are numbered per company and branch,
    // so a filter is its company, branch and id (a blank branch: a row
    // stored before filters kept their branch).
    static QString filterKey(const QString& co, const QString& branch, int gridID);
    bool descriptionGiven();
    void showPanel(bool on);

    QString sAllUsers = QStringLiteral("N");
    int sGridID = 0;
    QString sCO, sBranch; // the selected filter's company and branch
    bool shown_ = false;
};
