#pragma once
// The text grid of the order screens: cells addressed as Cells(col, row),
// numbers kept as text and shown through a column format, sorting that keeps
// a totals row at the bottom.

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTableWidget>

// A grid of text cells addressed as Cells(col, row): row 0 is the header,
// data rows start at 1, RowCount() counts the header. Numbers are kept as
// their text (floats with two decimals) and shown through the column's
// display format. Clicking a header sorts the data rows (a totals row at the
// bottom stays there). Tab leaves the grid for the next control; the arrows
// move between cells.
class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    enum class Format {
        Text,
        Quantity, // thousands separators, no decimals unless the value has a fraction
        Money,    // thousands separators, two decimals
    };

    TStringGrid(const QStringList& headers, QWidget* parent = nullptr);
    // The footer strip views this grid's cells: it goes with the grid.
    ~TStringGrid() override;

    // A money value as a Money column shows it ("1,011.71").
    static QString MoneyText(double value);

    int RowCount() const { return rowCount() + 1; }
    void SetRowCount(int count);
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    void SetFloat(int col, int row, double value); // stored as "%.2f"
    void SetInteger(int col, int row, long long value);
    double Float(int col, int row) const;
    long long Integer(int col, int row) const;
    void SetCellColor(int col, int row, const QColor& color);
    QColor CellColor(int col, int row) const;
    void SetColumnFormat(int col, Format format, Qt::Alignment align);
    // A number is never cut short in its cell: its font shrinks until it
    // fits, down to 6 pt; narrower still the cell shows "#" marks. What the
    // cell (col, row) shows in its width now, and the font it is shown in.
    QString ShownText(int col, int row, QFont* font = nullptr) const;
    bool IsNumberColumn(int col) const { return formats_.value(col).format != Format::Text; }
    void SetEditableColumn(int col) { editableColumn_ = col; }
    // Rows kept at the bottom when sorting (the totals row). They float:
    // the grid leaves them out and FooterView, a strip of the same cells
    // the form places right under the grid, shows them, so they stay in
    // sight while the rows scroll.
    void SetFooterRows(int rows);
    QTableView* FooterView() const { return footer_; }
    // Empties the data rows, leaving one (and the totals row when asked).
    void ClearGrid(bool hasTotalsRow);
    void SortDataRows(int col, Qt::SortOrder order);

    // Filling many cells: between BeginUpdate and EndUpdate the views hear of
    // no single cell or header change; the outermost EndUpdate tells them
    // once about the whole grid. Rows added or removed meanwhile are still
    // announced as they happen.
    void BeginUpdate();
    void EndUpdate();

protected:
    // Tab in a cell editor takes the cell and leaves the grid, as Tab does
    // outside the editor.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    class TCell;
    QTableWidgetItem* newItem(int col, const QString& raw) const;
    QString shared(const QString& text);
    QTableWidgetItem* cellItem(int col, int row);
    // Runs a change of the rows with the model's signals on.
    template <typename F>
    void structural(F&& change);
    QString display(int col, const QString& raw) const;
    struct ColumnFormat {
        Format format = Format::Text;
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    };
    QList<ColumnFormat> formats_;
    int editableColumn_ = -1;
    int footerRows_ = 0;
    QPointer<QTableView> footer_;
    QList<int> hiddenFooter_; // the rows of the grid hidden as the strip shows them
    void placeFooter();
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    // Shown texts of numbers already formatted, by format.
    mutable QHash<QString, QString> quantityShown_, moneyShown_;
    QSet<QString> texts_;
    int updating_ = 0;
    bool blockedBefore_ = false;
};
