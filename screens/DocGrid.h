#pragma once
// The read-only grid of the document screens: the rows of a query's result
// in fixed columns, sorted by a click on a header, and a filter button at the
// right edge of every header that keeps only the rows holding one value of
// that column.

#include "TfrmKWP101.h"

#include <QHeaderView>
#include <QMap>
#include <QSortFilterProxyModel>
#include <QTableView>

// Keeps the rows whose column text equals the chosen value, per column.
class TDocGridFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Keeps the rows whose column shows `value` (blank included); removeFilter drops it.
    void setColumnFilter(int column, const QString& value);
    void removeFilter(int column);
    void clearFilters();
    QString columnFilter(int column) const { return filters_.value(column); }
    bool hasFilter(int column) const { return filters_.contains(column); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QMap<int, QString> filters_;
};

// A header that draws a filter button in each section and reports a click on it.
class TDocGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TDocGridHeader(QWidget* parent = nullptr);
    // The button's rectangle inside a section.
    QRect filterButtonRect(int logicalIndex) const;

signals:
    void filterButtonClicked(int logicalIndex, const QPoint& globalPos);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* e) override;
};

class TDocGrid : public QTableView {
    Q_OBJECT
public:
    TDocGrid(std::vector<TStockListModel::Column> columns, QWidget* parent = nullptr);

    TStockListModel* model_;
    TDocGridFilter* filter;
    TDocGridHeader* header;

    void setResult(const db::Result& result);
    void clear();
    // Rows shown (after the filters) and a field of a shown row.
    int rowCount() const;
    QString value(int viewRow, const QString& field) const;
    // The value of a field in the current row; empty when no row is current.
    QString currentValue(const QString& field) const;
    bool hasCurrentRow() const;
    void selectRow(int viewRow);

    // The distinct texts of a column, sorted: what its filter button offers.
    QStringList filterValues(int column) const;
    // Opens the filter menu of a column at a point (the button's click).
    void showFilterMenu(int column, const QPoint& globalPos);
};
