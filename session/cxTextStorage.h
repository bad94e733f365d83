#pragma once
// Grid layouts as text. A grid here is a QTableView over any item model; its
// layout is the order, visibility and width of its columns, the column it
// is sorted by and the columns it is grouped by. StoreGridToText writes that as INI text into a stream and
// RestoreGridFromText applies such text to a view; the database keeps the
// text as it is (SysSaveGrids.GridSettings).
//
// The layout text, store name "Grid" (one section per column, in the order
// the columns are shown; lines end in CR LF; UTF-8 when written, a UTF-16 or
// UTF-8 byte-order mark is honoured when read):
//
//   [Grid]
//   Format=VTXGRID1          identifies the text; anything else is not a layout
//   ColumnCount=3            number of [Grid.ColumnN] sections, N = 0..count-1
//   SortColumn=Amount        name of the sorted column; blank: not sorted
//   SortOrder=Ascending      or Descending
//   GroupCount=1             columns a data grid is grouped by (optional)
//   Group0=TxTp              their names, outermost first
//   [Grid.Column0]
//   Name=Description1        the column's name (see sg_GridColumnName)
//   Caption=Item Description header text when stored (for reading only)
//   Visible=1                1 shown, 0 hidden
//   Width=300                pixels
//
// Values are the rest of the line after the first "="; a backslash, CR and
// LF inside a value are written as \\, \r and \n.
//
// Restoring matches columns by name without regard to case: the named
// columns come first in the layout's order with their visibility and width;
// columns the layout does not name follow in their current order and keep
// their visibility and width; names the view no longer has are skipped. A
// data grid (DataGrid.h) is grouped by the named columns it has, and is not
// grouped when the layout names none.
// Text that is not a layout changes nothing.

#include <QMap>
#include <QPair>
#include <qnamespace.h>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QIODevice;
class QTableView;

// Header role (horizontal sections) a model answers with a column's field
// name. A model that does not answer it names its columns by their captions.
inline constexpr int GridFieldNameRole = Qt::UserRole + 0x4746;

// The name of a column of a model: its field name, else its caption.
QString sg_GridColumnName(const QAbstractItemModel* model, int section);

// The in-memory INI content both stream classes work on.
class TcxIniContent {
public:
    QString ReadString(const QString& section, const QString& key, const QString& def = {}) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    bool SectionExists(const QString& section) const;
    void Clear();

    // The content as lines of INI text, and back (unknown lines are skipped).
    QStringList ToLines() const;
    void FromLines(const QStringList& lines);

private:
    QStringList order_; // sections in the order written
    QMap<QString, QList<QPair<QString, QString>>> sections_;
};

// Reads INI content from a stream instead of a file.
class TcxTextStreamReader : public TcxIniContent {
public:
    explicit TcxTextStreamReader(QIODevice* stream) : stream_(stream) {}
    // True when a stream is assigned and it holds something.
    bool CanRead() const;
    // Loads the stream's text from its current position, or empties the
    // content when there is nothing to read.
    void BeginRead();

private:
    QIODevice* stream_;
};

// Writes INI content into a stream instead of a file.
class TcxTextStreamWriter : public TcxIniContent {
public:
    explicit TcxTextStreamWriter(QIODevice* stream) : stream_(stream) {}
    // Writes the content as lines of text at the stream's position.
    bool EndWrite();

private:
    QIODevice* stream_;
};

// Stores the view's layout into the stream (store name "Grid").
bool StoreGridToText(QTableView* view, QIODevice& stream);
// Applies the layout text read from the stream; false (view unchanged)
// when the stream holds no layout.
bool RestoreGridFromText(QTableView* view, QIODevice& stream);
