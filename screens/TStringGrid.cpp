#include "TStringGrid.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QLocale& grouped()
{
    static const QLocale l(QLocale::English, QLocale::UnitedStates);
    return l;
}

bool parseNumber(const QString& text, double& value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok;
}

// Orders two raw cell texts: as numbers when both are numbers, else as text.
bool cellLess(const QString& a, const QString& b)
{
    double x = 0, y = 0;
    if (parseNumber(a, x) && parseNumber(b, y))
        return x < y;
    return QString::localeAwareCompare(a, b) < 0;
}

// Room for text in a cell of `width`: the style's margins off.
int textRoom(const QWidget* w, int width)
{
    const QStyle* st = w ? w->style() : QApplication::style();
    return width - (st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1) * 2;
}

// The number `text` in `room` pixels: as it is, in a smaller font, or "#" marks.
QString fitNumber(const QString& text, QFont& font, int room)
{
    constexpr qreal kFloorPt = 6;
    if (text.isEmpty() || QFontMetricsF(font).horizontalAdvance(text) <= room)
        return text;
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
    QFont f = font;
    for (qreal s = std::floor(size * 4) / 4 - 0.25; s >= std::min(size, kFloorPt); s -= 0.25) {
        f.setPointSizeF(s);
        if (QFontMetricsF(f).horizontalAdvance(text) <= room) {
            font = f;
            return text;
        }
    }
    f.setPointSizeF(std::min(size, kFloorPt));
    font = f;
    const qreal mark = QFontMetricsF(f).horizontalAdvance(QLatin1Char('#'));
    return QString(mark > 0 ? std::max(1, static_cast<int>(room / mark)) : 1, QLatin1Char('#'));
}

// Paints the numbers of a grid's number columns fitted to their cells.
class TFitNumberDelegate : public QStyledItemDelegate {
public:
    explicit TFitNumberDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!grid_->IsNumberColumn(index.column())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text = fitNumber(opt.text, opt.font, textRoom(opt.widget, opt.rect.width()));
        opt.fontMetrics = QFontMetrics(opt.font);
        opt.textElideMode = Qt::ElideNone;
        const QStyle* st = opt.widget ? opt.widget->style() : QApplication::style();
        st->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    }

private:
    TStringGrid* grid_;
};

} // namespace

// A cell keeps only its text: what it shows and how it is aligned come from
// its column's format when asked, so a large grid holds one string a cell.
// A text typed into the cell by the view's own editor is shown as typed.
class TStringGrid::TCell : public QTableWidgetItem {
public:
    TCell(int col, QString raw) : QTableWidgetItem(UserType), col_(col), raw_(std::move(raw)) {}

    QTableWidgetItem* clone() const override { return new TCell(*this); }

    QVariant data(int role) const override
    {
        switch (role) {
        case Qt::UserRole:
            return raw_;
        case Qt::DisplayRole:
        case Qt::EditRole: {
            const QVariant typed = QTableWidgetItem::data(role);
            if (typed.isValid())
                return typed;
            const auto* g = static_cast<const TStringGrid*>(tableWidget());
            return g ? g->display(column(), raw_) : raw_;
        }
        case Qt::TextAlignmentRole: {
            const auto* g = static_cast<const TStringGrid*>(tableWidget());
            return g ? QVariant(int(g->formats_.value(column()).align)) : QVariant();
        }
        default:
            return QTableWidgetItem::data(role);
        }
    }

    void setData(int role, const QVariant& value) override
    {
        if (role == Qt::UserRole)
            setRaw(value.toString());
        else
            QTableWidgetItem::setData(role, value);
    }

    void setRaw(const QString& raw)
    {
        raw_ = raw;
        // The cell shows its text again, not what was typed last.
        if (QTableWidgetItem::data(Qt::DisplayRole).isValid())
            QTableWidgetItem::setData(Qt::DisplayRole, QVariant());
    }
    const QString& raw() const { return raw_; }

private:
    int column() const { return col_ >= 0 ? col_ : QTableWidgetItem::column(); }

    int col_;
    QString raw_;
};

QString TStringGrid::ShownText(int col, int row, QFont* font) const
{
    const QTableWidgetItem* it = row >= 1 ? item(row - 1, col) : nullptr;
    const QVariant own = it ? it->data(Qt::FontRole) : QVariant();
    QFont f = own.isValid() ? own.value<QFont>() : this->font();
    QString text = it ? it->text() : QString();
    // The cell as the view paints it: its column less the grid line.
    if (IsNumberColumn(col))
        text = fitNumber(text, f, textRoom(this, columnWidth(col) - (showGrid() ? 1 : 0)));
    if (font)
        *font = f;
    return text;
}

TStringGrid::TStringGrid(const QStringList& headers, QWidget* parent) : QTableWidget(1, headers.size(), parent)
{
    setItemDelegate(new TFitNumberDelegate(this));
    setHorizontalHeaderLabels(headers);
    formats_.resize(headers.size());
    setItemPrototype(new TCell(-1, QString()));
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(22);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab would otherwise run from cell to cell and never leave the grid.
    setTabKeyNavigation(false);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
        const Qt::SortOrder order =
            col == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        SortDataRows(col, order);
    });
}

void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool tab = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    if (!tab || tabKeyNavigation()) {
        QTableWidget::closeEditor(editor, hint);
        return;
    }
    // The editor has handed its text over already (commitData comes first).
    QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
    focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}

TStringGrid::~TStringGrid()
{
    // The model outlives this part of the grid: it must not call back in.
    if (model())
        disconnect(model(), nullptr, this, nullptr);
    delete footer_.data();
}

void TStringGrid::SetFooterRows(int rows)
{
    footerRows_ = std::max(0, rows);
    if (footerRows_ == 0 || footer_) {
        placeFooter();
        return;
    }
    // A view of the same cells showing only the footer rows; its columns
    // follow the grid's widths and horizontal scrolling.
    footer_ = new QTableView(parentWidget());
    footer_->setObjectName(objectName() + QStringLiteral("Footer"));
    footer_->setModel(model());
    footer_->setItemDelegate(itemDelegate());
    footer_->horizontalHeader()->hide();
    footer_->verticalHeader()->hide();
    footer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer_->setFocusPolicy(Qt::NoFocus);
    footer_->setSelectionMode(QAbstractItemView::NoSelection);
    footer_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    footer_->setShowGrid(showGrid());
    footer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(horizontalHeader(), &QHeaderView::sectionResized, footer_, [this](int c, int, int w) { footer_->setColumnWidth(c, w); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, footer_->horizontalScrollBar(), &QScrollBar::setValue);
    QAbstractItemModel* m = model();
    connect(m, &QAbstractItemModel::rowsInserted, this, &TStringGrid::placeFooter);
    connect(m, &QAbstractItemModel::rowsRemoved, this, &TStringGrid::placeFooter);
    connect(m, &QAbstractItemModel::modelReset, this, &TStringGrid::placeFooter);
    connect(m, &QAbstractItemModel::layoutChanged, this, &TStringGrid::placeFooter);
    placeFooter();
}

void TStringGrid::placeFooter()
{
    if (!footer_)
        return;
    // The footer rows leave the grid's own rows and show in the strip.
    for (int r : std::as_const(hiddenFooter_))
        if (r < rowCount()) {
            setRowHidden(r, false);
            footer_->setRowHidden(r, true);
        }
    hiddenFooter_.clear();
    const int rows = std::min(footerRows_, rowCount());
    for (int r = 0; r < rowCount() - rows; ++r)
        footer_->setRowHidden(r, true);
    for (int r = rowCount() - rows; r < rowCount(); ++r) {
        setRowHidden(r, true);
        footer_->setRowHidden(r, false);
        hiddenFooter_ << r;
    }
    for (int c = 0; c < columnCount(); ++c)
        footer_->setColumnWidth(c, columnWidth(c));
    footer_->setFixedHeight(rows * verticalHeader()->defaultSectionSize() + 2 * footer_->frameWidth() + 1);
    footer_->setVisible(rows > 0);
}

void TStringGrid::SetRowCount(int count)
{
    structural([&] { setRowCount(std::max(1, count - 1)); });
}

template <typename F>
void TStringGrid::structural(F&& change)
{
    // Views must hear of rows coming and going as it happens: their headers,
    // selection and current cell follow the row count.
    if (updating_ == 0 || blockedBefore_) {
        change();
        return;
    }
    model()->blockSignals(false);
    change();
    model()->blockSignals(true);
}

void TStringGrid::BeginUpdate()
{
    if (updating_++ == 0)
        blockedBefore_ = model()->blockSignals(true);
}

void TStringGrid::EndUpdate()
{
    if (updating_ == 0 || --updating_ > 0)
        return;
    model()->blockSignals(blockedBefore_);
    if (blockedBefore_)
        return;
    QAbstractItemModel* m = model();
    if (rowCount() > 0 && columnCount() > 0)
        emit m->dataChanged(m->index(0, 0), m->index(rowCount() - 1, columnCount() - 1));
    if (columnCount() > 0)
        emit m->headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QString TStringGrid::Cells(int col, int row) const
{
    if (row == 0) {
        const QTableWidgetItem* h = horizontalHeaderItem(col);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* it = item(row - 1, col);
    if (!it)
        return QString();
    if (it->type() == QTableWidgetItem::UserType)
        return static_cast<const TCell*>(it)->raw();
    return it->data(Qt::UserRole).toString();
}

QTableWidgetItem* TStringGrid::newItem(int col, const QString& raw) const
{
    auto* it = new TCell(col, raw);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (col == editableColumn_)
        flags |= Qt::ItemIsEditable;
    it->setFlags(flags);
    return it;
}

QString TStringGrid::shared(const QString& text)
{
    // Texts that repeat down a grid (dates, types, branches, zeros) are kept once.
    if (text.size() > 24)
        return text;
    const auto known = texts_.constFind(text);
    if (known != texts_.cend())
        return *known;
    if (texts_.size() >= 65536)
        texts_.clear();
    texts_.insert(text);
    return text;
}

QTableWidgetItem* TStringGrid::cellItem(int col, int row)
{
    QTableWidgetItem* it = item(row - 1, col);
    if (!it) {
        it = newItem(col, QString());
        setItem(row - 1, col, it);
    }
    return it;
}

void TStringGrid::SetCells(int col, int row, const QString& text)
{
    if (row == 0) {
        QTableWidgetItem* h = horizontalHeaderItem(col);
        if (!h) {
            h = new QTableWidgetItem;
            setHorizontalHeaderItem(col, h);
        }
        h->setText(text);
        return;
    }
    if (row < 1 || row - 1 >= rowCount() || col < 0 || col >= columnCount())
        return;
    QTableWidgetItem* it = item(row - 1, col);
    if (!it) {
        // A new cell goes in whole: one change for the model.
        setItem(row - 1, col, newItem(col, shared(text)));
        return;
    }
    if (it->type() != QTableWidgetItem::UserType) {
        it->setData(Qt::UserRole, text);
        it->setData(Qt::DisplayRole, display(col, text));
        return;
    }
    auto* cell = static_cast<TCell*>(it);
    if (cell->raw() == text && !it->QTableWidgetItem::data(Qt::DisplayRole).isValid())
        return;
    cell->setRaw(shared(text));
    const QModelIndex i = model()->index(row - 1, col);
    emit model()->dataChanged(i, i);
}

void TStringGrid::SetFloat(int col, int row, double value)
{
    // The same text as "%.2f", without parsing a format.
    SetCells(col, row, QString::number(value, 'f', 2));
}

void TStringGrid::SetInteger(int col, int row, long long value)
{
    SetCells(col, row, QString::number(value));
}

double TStringGrid::Float(int col, int row) const
{
    double v = 0;
    return parseNumber(Cells(col, row), v) ? v : 0.0;
}

long long TStringGrid::Integer(int col, int row) const
{
    double v = 0;
    return parseNumber(Cells(col, row), v) ? static_cast<long long>(v) : 0;
}

void TStringGrid::SetCellColor(int col, int row, const QColor& color)
{
    if (row < 1 || row - 1 >= rowCount())
        return;
    cellItem(col, row)->setBackground(color);
}

QColor TStringGrid::CellColor(int col, int row) const
{
    const QTableWidgetItem* it = row >= 1 ? item(row - 1, col) : nullptr;
    return it ? it->background().color() : QColor();
}

void TStringGrid::SetColumnFormat(int col, Format format, Qt::Alignment align)
{
    if (col < 0 || col >= formats_.size())
        return;
    formats_[col] = {format, align};
}

QString TStringGrid::MoneyText(double value)
{
    return grouped().toString(value, 'f', 2);
}

QString TStringGrid::display(int col, const QString& raw) const
{
    const Format f = formats_.value(col).format;
    if (f == Format::Text || raw.isEmpty())
        return raw;
    // A grid shows the same few numbers again and again (zero totals,
    // quantities, prices): each is formatted once.
    QHash<QString, QString>& seen = f == Format::Money ? moneyShown_ : quantityShown_;
    const auto known = seen.constFind(raw);
    if (known != seen.cend())
        return *known;
    double v = 0;
    QString shown;
    if (!parseNumber(raw, v))
        shown = raw;
    else if (f == Format::Money)
        shown = MoneyText(v);
    else if (v == static_cast<double>(static_cast<long long>(v)))
        shown = grouped().toString(v, 'f', 0);
    else
        shown = grouped().toString(v, 'f', QLocale::FloatingPointShortest);
    if (seen.size() >= 4096)
        seen.clear();
    seen.insert(raw, shown);
    return shown;
}

void TStringGrid::ClearGrid(bool hasTotalsRow)
{
    structural([&] {
        clearContents();
        setRowCount(hasTotalsRow ? 2 : 1);
    });
    texts_.clear();
}

void TStringGrid::SortDataRows(int col, Qt::SortOrder order)
{
    const int rows = rowCount() - footerRows_;
    if (col < 0 || col >= columnCount() || rows < 2)
        return;
    std::vector<std::vector<QTableWidgetItem*>> data(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columnCount(); ++c)
            data[r].push_back(takeItem(r, c));
    auto raw = [col](const std::vector<QTableWidgetItem*>& row) {
        return row[col] ? row[col]->data(Qt::UserRole).toString() : QString();
    };
    std::stable_sort(data.begin(), data.end(), [&](const auto& a, const auto& b) {
        return order == Qt::AscendingOrder ? cellLess(raw(a), raw(b)) : cellLess(raw(b), raw(a));
    });
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columnCount(); ++c)
            setItem(r, c, data[r][c]);
    sortColumn_ = col;
    sortOrder_ = order;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(col, order);
}
