/*
 * Turns the column layout of a table view into INI text and applies such text to a view again.
 * Storing reads the model and header into an in-memory INI content, which is then rendered as
 * lines and written to the stream as UTF-8. Restoring goes the other way: the stream is decoded
 * and split into sections, a parse step checks the result and builds a plain layout structure, and
 * the view is changed only once that has succeeded. Columns are tied to the text by name and not
 * by index, so a layout can still be applied after the model's columns have changed.
 */
#include "session/cxTextStorage.h"

#include "session/DataGrid.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QIODevice>
#include <QStringConverter>
#include <QStringDecoder>
#include <QTableView>

#include <optional>

namespace {

const QString kStore = QStringLiteral("Grid");
const QString kFormat = QStringLiteral("VTXGRID1");
// Upper limit for a stored width in pixels; parseLayout treats a larger one as "keep the current
// width".
constexpr int kMaxWidth = 4000;

// Section for the column shown at position n: 2 gives "Grid.Column2". Writer and parser both build
// the name here, so they stay in step.
QString columnSection(int n)
{
    return kStore + QStringLiteral(".Column") + QString::number(n);
}

// Line breaks must not reach the text raw, because FromLines splits at LF and would cut the value
// there. The backslash is doubled so that a value which really contains a backslash followed by n
// can be told apart from an escaped line break.
QString escapeValue(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (QChar c : v) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

// Scans left to right and consumes escapes in pairs, which separate search-and-replace passes
// would get wrong: two backslashes followed by n give one backslash and a plain n, not a line
// break. An unknown escape yields its second character, and a lone backslash at the end is kept.
QString unescapeValue(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c == QLatin1Char('\\') && i + 1 < v.size()) {
            const QChar n = v[++i];
            out += n == QLatin1Char('r') ? QChar(u'\r') : n == QLatin1Char('n') ? QChar(u'\n') : n;
        } else {
            out += c;
        }
    }
    return out;
}

struct StoredColumn {
    QString name;
    bool visible = true;
    int width = 0; // 0: keep
};

struct StoredLayout {
    QList<StoredColumn> columns;
    QString sortColumn;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    QStringList groups;
};

// The layout of the content, or nothing when it is not one.
std::optional<StoredLayout> parseLayout(const TcxIniContent& ini)
{
    // A missing key reads as an empty string, so text without a Format line is turned away here
    // too. The comparison is case-sensitive.
    if (ini.ReadString(kStore, QStringLiteral("Format")) != kFormat)
        return std::nullopt;
    bool ok = false;
    const int count = ini.ReadString(kStore, QStringLiteral("ColumnCount")).toInt(&ok);
    // Zero columns is a valid layout; a count that is no number, negative or above 10000 is not.
    if (!ok || count < 0 || count > 10000)
        return std::nullopt;
    StoredLayout layout;
    for (int n = 0; n < count; ++n) {
        const QString sec = columnSection(n);
        // One missing column section rejects the whole layout instead of applying a part of it.
        if (!ini.SectionExists(sec))
            return std::nullopt;
        StoredColumn c;
        c.name = ini.ReadString(sec, QStringLiteral("Name"));
        // Anything except "0" means visible, including a missing key, so a damaged entry does not
        // hide a column.
        c.visible = ini.ReadString(sec, QStringLiteral("Visible"), QStringLiteral("1")).trimmed() != QLatin1String("0");
        const int w = ini.ReadString(sec, QStringLiteral("Width")).toInt(&ok);
        // Widths from 1 to 4000 are taken over. A value such as 5000, -3 or "abc" becomes 0, which
        // leaves the column's width alone on restore.
        c.width = ok && w > 0 && w <= kMaxWidth ? w : 0;
        layout.columns << c;
    }
    layout.sortColumn = ini.ReadString(kStore, QStringLiteral("SortColumn"));
    layout.sortOrder = ini.ReadString(kStore, QStringLiteral("SortOrder")).compare(QLatin1String("Descending"), Qt::CaseInsensitive) == 0
                           ? Qt::DescendingOrder
                           : Qt::AscendingOrder;
    // GroupCount is optional: when it is absent the conversion clears ok, and the loop does not
    // run. The column count caps the loop, so an absurd GroupCount cannot make it run long.
    const int groups = ini.ReadString(kStore, QStringLiteral("GroupCount")).toInt(&ok);
    for (int n = 0; ok && n < groups && n < count; ++n)
        layout.groups << ini.ReadString(kStore, QStringLiteral("Group") + QString::number(n));
    return layout;
}

} // namespace

QString sg_GridColumnName(const QAbstractItemModel* model, int section)
{
    if (!model)
        return {};
    const QString field = model->headerData(section, Qt::Horizontal, GridFieldNameRole).toString();
    if (!field.isEmpty())
        return field;
    return model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
}

// --- TcxIniContent ---------------------------------------------------------------

QString TcxIniContent::ReadString(const QString& section, const QString& key, const QString& def) const
{
    // Section names are stored in lower case as map keys, which makes the lookup independent of
    // case.
    const auto it = sections_.constFind(section.toLower());
    if (it == sections_.cend())
        return def;
    for (const auto& kv : *it)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
            return kv.second;
    return def;
}

void TcxIniContent::WriteString(const QString& section, const QString& key, const QString& value)
{
    // The section's first spelling goes into order_, which ToLines needs because the map sorts its
    // keys: "grid.column10" would come before "grid.column2". The check has to precede the access
    // through sections_[id], since that access creates the entry.
    const QString id = section.toLower();
    if (!sections_.contains(id))
        order_ << section;
    auto& entries = sections_[id];
    for (auto& kv : entries)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
            // Writing an existing key again replaces its value in place, so the key keeps its
            // position and its first spelling.
            kv.second = value;
            return;
        }
    entries.append({key, value});
}

bool TcxIniContent::SectionExists(const QString& section) const
{
    return sections_.contains(section.toLower());
}

void TcxIniContent::Clear()
{
    order_.clear();
    sections_.clear();
}

QStringList TcxIniContent::ToLines() const
{
    QStringList lines;
    for (const QString& sec : order_) {
        lines << QLatin1Char('[') + sec + QLatin1Char(']');
        for (const auto& kv : sections_.value(sec.toLower()))
            lines << kv.first + QLatin1Char('=') + escapeValue(kv.second);
    }
    return lines;
}

void TcxIniContent::FromLines(const QStringList& lines)
{
    // Earlier content is dropped first. Within the new text, a repeated section is merged into the
    // first one and the last value of a repeated key wins.
    Clear();
    QString current;
    bool inSection = false;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
            continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            current = t.mid(1, t.size() - 2).trimmed();
            inSection = true;
            if (!sections_.contains(current.toLower())) {
                order_ << current;
                // The bare access inserts an empty entry. It lets SectionExists find a section
                // without keys, and keeps WriteString from adding the name to order_ a second
                // time.
                sections_[current.toLower()];
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines before the first section, lines without "=" and lines with nothing before
        // it.
        if (!inSection || eq <= 0)
            continue;
        // The value is cut from the untrimmed line, so spaces around it survive, while those
        // around the key are removed.
        WriteString(current, line.left(eq).trimmed(), unescapeValue(line.mid(eq + 1)));
    }
}

// --- stream reader and writer ----------------------------------------------------

bool TcxTextStreamReader::CanRead() const
{
    return stream_ && stream_->size() > 0;
}

void TcxTextStreamReader::BeginRead()
{
    if (!CanRead()) {
        Clear();
        return;
    }
    // A closed stream is opened here and left open. If opening fails, nothing is read and the
    // content ends up empty.
    if (!stream_->isOpen())
        stream_->open(QIODevice::ReadOnly);
    const QByteArray bytes = stream_->readAll();
    // Without a byte-order mark the text is taken as UTF-8. The decoder drops a mark it finds;
    // left in place, it would keep the first line from being recognised as a section header.
    const auto bom = QStringConverter::encodingForData(bytes);
    QStringDecoder decode(bom.value_or(QStringConverter::Utf8));
    const QString text = decode(bytes);
    FromLines(text.split(QLatin1Char('\n')));
}

bool TcxTextStreamWriter::EndWrite()
{
    if (!stream_)
        return false;
    if (!stream_->isOpen() && !stream_->open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = (ToLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    // A short or failed write gives a count other than the full size and so returns false. The
    // stream is not closed here.
    return stream_->write(bytes) == bytes.size();
}

// --- grid layouts -------------------------------------------------------------------

bool StoreGridToText(QTableView* view, QIODevice& stream)
{
    if (!view || !view->model())
        return false;
    const QAbstractItemModel* model = view->model();
    const QHeaderView* header = view->horizontalHeader();
    TcxTextStreamWriter writer(&stream);
    const int count = model->columnCount();
    writer.WriteString(kStore, QStringLiteral("Format"), kFormat);
    writer.WriteString(kStore, QStringLiteral("ColumnCount"), QString::number(count));
    // A data grid keeps its order while sorting by a click is switched off.
    const auto* grouped = qobject_cast<const TGridGroupModel*>(model);
    // For a plain view the header's sort indicator counts only while sorting is enabled; otherwise
    // -1 leads to a blank SortColumn.
    const int sorted = grouped ? grouped->rowsModel()->sortColumn() : view->isSortingEnabled() ? header->sortIndicatorSection() : -1;
    const Qt::SortOrder order = grouped ? grouped->rowsModel()->sortOrder() : header->sortIndicatorOrder();
    writer.WriteString(kStore, QStringLiteral("SortColumn"), sorted >= 0 && sorted < count ? sg_GridColumnName(model, sorted) : QString());
    writer.WriteString(kStore, QStringLiteral("SortOrder"),
                       order == Qt::DescendingOrder ? QStringLiteral("Descending") : QStringLiteral("Ascending"));
    if (grouped) {
        const QList<int>& groups = grouped->groupColumns();
        writer.WriteString(kStore, QStringLiteral("GroupCount"), QString::number(groups.size()));
        for (int n = 0; n < groups.size(); ++n)
            writer.WriteString(kStore, QStringLiteral("Group") + QString::number(n), sg_GridColumnName(model, groups[n]));
    }
    // Walks the positions on screen, so the section number records the order. With model columns
    // A, B, C shown as C, A, B, [Grid.Column0] names C.
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header->logicalIndex(visual);
        const QString sec = columnSection(visual);
        writer.WriteString(sec, QStringLiteral("Name"), sg_GridColumnName(model, logical));
        writer.WriteString(sec, QStringLiteral("Caption"), model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString());
        writer.WriteString(sec, QStringLiteral("Visible"), view->isColumnHidden(logical) ? QStringLiteral("0") : QStringLiteral("1"));
        // A hidden section reports width 0: store a usable width for when it is shown again.
        const int width = view->isColumnHidden(logical) ? 0 : view->columnWidth(logical);
        writer.WriteString(sec, QStringLiteral("Width"), QString::number(width > 0 ? width : header->defaultSectionSize()));
    }
    return writer.EndWrite();
}

bool RestoreGridFromText(QTableView* view, QIODevice& stream)
{
    if (!view || !view->model())
        return false;
    TcxTextStreamReader reader(&stream);
    if (!reader.CanRead())
        return false;
    reader.BeginRead();
    const auto layout = parseLayout(reader);
    if (!layout)
        return false;

    const QAbstractItemModel* model = view->model();
    QHeaderView* header = view->horizontalHeader();
    const int count = model->columnCount();
    // Marks columns already matched, so that duplicate names are paired off in turn: the second
    // "Amount" in the layout gets the second "Amount" column, not the first one again.
    QList<bool> placed(count, false);
    const auto find = [&](const QString& name) {
        for (int c = 0; c < count; ++c)
            if (!placed[c] && sg_GridColumnName(model, c).compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    };

    int position = 0;
    for (const StoredColumn& sc : layout->columns) {
        const int logical = find(sc.name);
        if (logical < 0)
            continue;
        placed[logical] = true;
        // The visual index is looked up afresh because earlier moves shift the others. For columns
        // A, B, C and a layout C, X, A: C moves from 2 to 0, X is unknown and uses up no position,
        // A already stands at 1, and B is left last.
        header->moveSection(header->visualIndex(logical), position++);
        if (sc.width > 0) {
            // The column is shown while its width is set; the stored visibility is applied
            // afterwards and decides the final state.
            if (view->isColumnHidden(logical))
                view->setColumnHidden(logical, false);
            view->setColumnWidth(logical, sc.width);
        }
        view->setColumnHidden(logical, !sc.visible);
    }
    // Columns the layout does not name already follow in their current order.

    const auto column = [&](const QString& name) {
        for (int c = 0; c < count; ++c)
            if (sg_GridColumnName(model, c).compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    };
    if (auto* grid = qobject_cast<TDataGrid*>(view)) {
        QList<int> groups;
        for (const QString& name : layout->groups)
            if (const int c = column(name); c >= 0)
                groups << c;
        // The list is passed on even when empty, so that a layout without groups replaces the
        // present grouping.
        grid->groups->setGroupColumns(groups);
        // The blank test matters because a column without field name and caption has an empty
        // name, which a blank SortColumn would otherwise match.
        if (const int c = column(layout->sortColumn); c >= 0 && !layout->sortColumn.isEmpty())
            grid->sortBy(c, layout->sortOrder);
        return true;
    }
    if (const int c = column(layout->sortColumn); c >= 0 && !layout->sortColumn.isEmpty()) {
        // With sorting switched off, only the header's indicator is set and the rows keep their
        // order.
        if (view->isSortingEnabled())
            view->sortByColumn(c, layout->sortOrder);
        else
            header->setSortIndicator(c, layout->sortOrder);
    }
    return true;
}
