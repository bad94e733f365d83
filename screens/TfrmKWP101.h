#pragma once
// The stock list with the signed-in customer's price beside the system
// price, filtered by department and description. TfrmKWP101 "Select Stock
// Item" is the modal picker of the order screen (its choice goes to
// Session.Scratch S1 = StockCode, S2 = LinkCode); TfrmKWP300 "Browse Stock
// Items" shows the same list in a module window.

#include "session/data/DataQuery.h"
#include "session/SysModal.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

#include <vector>

// The rows of the list query, read-only; Qt::UserRole gives the raw value
// (number or text) that the headers sort by.
class TStockListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString caption;
        QString field;
        Qt::Alignment align;
        bool money = false;
        bool hidden = false;
    };

    explicit TStockListModel(std::vector<Column> columns, QObject* parent = nullptr);

    void setResult(const db::Result& result);
    void clear();
    const db::Result& result() const { return result_; }
    const std::vector<Column>& columns() const { return columns_; }
    int columnOf(const QString& field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Column> columns_;
    std::vector<int> resultColumn_; // result column of each list column, -1 when absent
    db::Result result_;
};

// The filters, the grid and the query that the picker and the browser share.
class TStockList : public QWidget {
    Q_OBJECT
public:
    // formCode "KWP101" (picker) or "KWP300" (browser).
    TStockList(const QString& formCode, QWidget* parent = nullptr);

    QString sMainSQL;    // select list with FROM and JOINs, built when shown
    QString sDeptSearch; // department code; empty or "*ALL*": every department
    QString sDescSearch; // description filter as typed

    TQuery Query1;

    QComboBox* cmbDept;        // text: description; item data: department code
    QLineEdit* edDescription1;
    QToolButton* btnSearch;
    QTableView* cxGrid1DBTableView1;
    QLabel* lblInfo;
    TStockListModel* model;
    QSortFilterProxyModel* sorter;

    // Filters, department combo, price codes and sMainSQL; then the list.
    void FormShow();
    void cmbDeptChange();
    void btnSearchClick();
    // Runs the list query and, when asked, puts the focus on the list; false
    // (after reporting) when it fails.
    bool BuildGrid(bool focusList = true);
    void LoadDeptCombo();

    // Rows shown and the value of a field in a shown row (view order).
    int rowCount() const;
    QString value(int viewRow, const QString& field) const;
    // The row under the cursor in the result set's terms, -1 when none.
    int currentRow() const;
    void selectRow(int viewRow);
    bool isColumnHidden(const QString& field) const;

private:
    QString formCode_;
};

class TfrmKWP101 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmKWP101(QWidget* parent = nullptr);

    QString formCode() const override { return QStringLiteral("KWP101"); }
    QVariantMap fields() const override;
    // "SELECT" or "OK" presses "Select Line" (the list is prepared first);
    // anything else closes.
    void answer(const QString& reply) override;

    TStockList* List;
    QPushButton* btnSelect;
    QPushButton* btnClose;
    QStatusBar* statusBar;

    // Runs once, when the dialog is first shown or answered.
    void FormShow();
    void btnSelectClick();
    void btnCloseClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

private:
    bool shown_ = false;
};

// The department code of the chosen item of a department combo, trimmed.
QString sg_GetComboColumn(const QComboBox* combo, int column);
