#pragma once
// The read-only data grid of the document lists and the report viewer:
// a click on a header sorts by that column (numbers as numbers, dates as
// dates, texts without regard to case); every header has a filter button
// offering the column's values; column headers dragged into the group-by
// box group the rows by their values, one level per column, each group a
// row of its own with its row count that a click folds or unfolds.
//
// Models: the caller's source model -> TGridRowsModel (filters, sorts) ->
// TGridGroupModel (the rows in groups, as the view shows them). Columns are
// the same in all three.

#include "session/GridFilter.h"

#include <QFrame>
#include <QHeaderView>
#include <QList>
#include <QMap>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <vector>

class QHBoxLayout;
class QLabel;

// The most of a text a data grid's cell (or its filter menu) shows; a
// longer text shows its start and "…".
inline constexpr qsizetype kGridShownChars = 1000;
QString sg_GridShownText(const QString& text);

// Item data role answering a shown row's group level (0 the outermost); no
// value for a row of data.
inline constexpr int GridGroupLevelRole = Qt::UserRole + 0x4747;

// Filters the rows (one chosen text per column, and saved criteria) and
// sorts them by the values of a column. A cell's value is its Qt::UserRole
// data when the model answers it, else its shown text.
class TGridRowsModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum class Kind { Number, Date, Text };

    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setSourceModel(QAbstractItemModel* model) override;
    // A very long text shows cut (sg_GridShownText); other roles as the source's.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Keeps the rows whose column shows `value` (blank included); removeFilter drops it.
    void setColumnFilter(int column, const QString& value);
    void removeFilter(int column);
    void clearFilters();
    QString columnFilter(int column) const { return filters_.value(column); }
    bool hasFilter(int column) const { return filters_.contains(column); }

    // Saved criteria that rows must also meet; an empty filter keeps all.
    void setCriteria(const TGridFilter& criteria);
    const TGridFilter& criteria() const { return criteria_; }
    // Whether a row of the source model passes every filter in force.
    bool acceptsSourceRow(int sourceRow) const { return filterAcceptsRow(sourceRow, {}); }

    // What a column holds: numbers when every value that is not blank is a
    // number, dates when every one is a date, else texts.
    Kind columnKind(int column) const;
    // Orders two values of a column as its kind does (-1, 0, 1); blanks first.
    int compareValues(int column, const QVariant& a, const QVariant& b) const;
    QVariant sourceValue(int sourceRow, int column) const;
    // The distinct shown texts of a column over all rows, in sort order.
    QStringList columnValues(int column) const;

signals:
    // A column filter or the criteria changed.
    void filtersChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void forgetKinds() { kinds_.clear(); }
    void refilter();

    QMap<int, QString> filters_;
    TGridFilter criteria_;
    mutable QMap<int, Kind> kinds_;
};

// The rows of a TGridRowsModel as shown: without group columns the same
// rows; with them a group row before each run of rows holding the same
// values, nested in the order of the columns, the rows of a folded group
// left out.
class TGridGroupModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // One shown row: a group (level >= 0) or a row of the rows model.
    struct Line {
        int level = -1;
        int row = -1; // the rows model's row of a data line
        int count = 0; // rows in a group
        QString path; // identifies a group among its grouping
        QString caption;
    };

    explicit TGridGroupModel(TGridRowsModel* rows, QObject* parent = nullptr);
    TGridRowsModel* rowsModel() const { return rows_; }

    void setGroupColumns(const QList<int>& columns);
    const QList<int>& groupColumns() const { return groups_; }

    bool isGroupRow(int row) const;
    bool isExpanded(int row) const;
    void setExpanded(int row, bool expanded);
    // The rows model's row of a shown data row; -1 for a group row.
    int rowsRow(int row) const;
    // The shown rows; with allExpanded as if no group were folded.
    QList<Line> lines(bool allExpanded) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void groupColumnsChanged();

private:
    void rebuild();
    void beginChange();
    void endChange();
    void layoutAboutToChange();
    void layoutDone();

    TGridRowsModel* rows_;
    QList<int> groups_;
    QSet<QString> folded_; // paths of folded groups
    QList<Line> lines_;
    bool resetting_ = false;
    // Persistent indexes over a change of order: a data row by its place in
    // the rows model, a group row by its path.
    QList<QPersistentModelIndex> keptRows_;
    QStringList keptPaths_;
    QModelIndexList keptFrom_;
};

// A header with a filter button at the right edge of every section; a
// section dragged out of it onto the group-by box groups the grid.
class TGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TGridHeader(QWidget* parent = nullptr);
    // The button's rectangle inside the header's viewport.
    QRect filterButtonRect(int logicalIndex) const;
    void setFilterButtons(bool on);
    bool filterButtons() const { return buttons_; }
    // The section marked as the one the grid's keys act on; -1 none.
    void setMarkedSection(int logicalIndex);
    int markedSection() const { return marked_; }

signals:
    void filterButtonClicked(int logicalIndex, const QPoint& globalPos);
    // A section was dragged and let go at a point outside the header.
    void sectionDropped(int logicalIndex, const QPoint& globalPos);
    void sectionDragMoved(int logicalIndex, const QPoint& globalPos);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void paintSectionBody(QPainter* painter, const QRect& rect, int logicalIndex) const;

    bool buttons_ = true;
    int marked_ = -1;
    int pressed_ = -1;
    QPoint pressPos_;
    bool dragging_ = false;
    QLabel* dragLabel_ = nullptr;
};

// The box above a grid holding the columns it is grouped by, in order; a
// column's "x" takes it out of the grouping.
class TGridGroupBox : public QFrame {
    Q_OBJECT
public:
    explicit TGridGroupBox(QWidget* parent = nullptr);
    void setColumns(const QStringList& captions);
    // Where a column let go at a point would go among the grouped ones.
    int positionAt(const QPoint& globalPos) const;
    bool containsGlobal(const QPoint& globalPos) const;
    void setHighlighted(bool on);
    QList<QWidget*> chips() const { return chips_; }

    static QString emptyText();

signals:
    void removeClicked(int position);

private:
    QHBoxLayout* layout_;
    QLabel* hint_;
    QList<QWidget*> chips_;
};

class TDataGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDataGrid(QWidget* parent = nullptr);

    void setSourceModel(QAbstractItemModel* model);
    QAbstractItemModel* sourceModel() const { return rows->sourceModel(); }

    TGridRowsModel* rows;
    TGridGroupModel* groups;
    TGridHeader* header;

    // The group-by box, made on first use; the form places it above the grid.
    TGridGroupBox* groupByBox();
    void setGroupByBoxVisible(bool on);
    bool groupByBoxVisible() const;
    // Sorting by a click on a header and the filter buttons, on or off
    // together; the order and the filters in force stay.
    void setColumnSorting(bool on);
    bool columnSorting() const { return sorting_; }

    // Groups by a column at a place among the grouped ones (-1: last).
    void groupBy(int column, int position = -1);
    void ungroup(int column);
    void sortBy(int column, Qt::SortOrder order);

    // The source model's row of a shown row; -1 for a group row.
    int sourceRow(int viewRow) const;
    bool isGroupRow(int viewRow) const { return groups->isGroupRow(viewRow); }
    // Rows of data after the filters.
    int dataRowCount() const { return rows->rowCount(); }

    // What a column's filter button offers, and the menu it opens.
    QStringList filterValues(int column) const { return rows->columnValues(column); }
    void showFilterMenu(int column, const QPoint& globalPos);

    // The keys act on the current cell's column (marked in the header while
    // the grid has the focus): Alt+Down opens its filter, the Menu key or
    // Shift+F10 its menu, which sorts, filters and groups or ungroups by it.
    int currentColumn() const;
    void showColumnMenu(int column, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void dropSection(int column, const QPoint& globalPos);
    void showGroupColumns();
    void markCurrentColumn();
    // Where a menu opened by a key shows: below the column's header.
    QPoint keyMenuPoint(int column);
    // A column the keys may act on: shown, else the first one shown.
    int shownColumn(int column) const;

    TGridGroupBox* box_ = nullptr;
    bool sorting_ = true;
    // The keys' column while there is no current cell (no rows shown).
    int keyColumn_ = -1;
};
