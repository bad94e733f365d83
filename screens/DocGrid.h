#pragma once
// The read-only grid of the document screens: the rows of a query's result
// in fixed columns, sorted by a click on a header, and a filter button at the
// right edge of every header that keeps only the rows holding one value of
// that column (the shared data grid, session/DataGrid.h).

#include "TfrmKWP101.h"
#include "session/DataGrid.h"

class TDocGrid : public TDataGrid {
    Q_OBJECT
public:
    TDocGrid(std::vector<TStockListModel::Column> columns, QWidget* parent = nullptr);

    TStockListModel* model_;
    TGridRowsModel* filter; // the grid's filters and sort

    void setResult(const db::Result& result);
    void clear();
    // Rows shown (after the filters) and a field of a shown row.
    int rowCount() const;
    QString value(int viewRow, const QString& field) const;
    // The value of a field in the current row; empty when no row is current.
    QString currentValue(const QString& field) const;
    bool hasCurrentRow() const;
    void selectRow(int viewRow);
};
