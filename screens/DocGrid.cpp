#include "DocGrid.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

// --- TDocGridFilter --------------------------------------------------------------

void TDocGridFilter::setColumnFilter(int column, const QString& value)
{
    filters_[column] = value;
    invalidateFilter();
}

void TDocGridFilter::removeFilter(int column)
{
    filters_.remove(column);
    invalidateFilter();
}

void TDocGridFilter::clearFilters()
{
    filters_.clear();
    invalidateFilter();
}

bool TDocGridFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    for (auto it = filters_.constBegin(); it != filters_.constEnd(); ++it) {
        const QModelIndex i = sourceModel()->index(sourceRow, it.key(), sourceParent);
        if (sourceModel()->data(i, Qt::DisplayRole).toString() != it.value())
            return false;
    }
    return true;
}

// --- TDocGridHeader --------------------------------------------------------------

TDocGridHeader::TDocGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

QRect TDocGridHeader::filterButtonRect(int logicalIndex) const
{
    const int x = sectionViewportPosition(logicalIndex);
    const int w = sectionSize(logicalIndex);
    const int size = qMin(14, height() - 4);
    return QRect(x + w - size - 3, (height() - size) / 2, size, size);
}

void TDocGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const int size = qMin(14, rect.height() - 4);
    const QRect b(rect.right() - size - 2, rect.top() + (rect.height() - size) / 2, size, size);
    auto* grid = qobject_cast<TDocGrid*>(parentWidget());
    const bool active = grid && grid->filter->hasFilter(logicalIndex);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(active ? QColor(0, 90, 200) : QColor(120, 120, 120));
    painter->setBrush(active ? QColor(0, 90, 200) : QColor(160, 160, 160));
    const QPointF tri[3] = {QPointF(b.left() + 3, b.top() + 5), QPointF(b.right() - 3, b.top() + 5),
                            QPointF(b.center().x() + 0.5, b.bottom() - 4)};
    painter->drawPolygon(tri, 3);
    painter->restore();
}

void TDocGridHeader::mousePressEvent(QMouseEvent* e)
{
    const int section = logicalIndexAt(e->position().toPoint());
    if (section >= 0 && e->button() == Qt::LeftButton && filterButtonRect(section).contains(e->position().toPoint())) {
        emit filterButtonClicked(section, e->globalPosition().toPoint());
        return;
    }
    QHeaderView::mousePressEvent(e);
}

// --- TDocGrid ---------------------------------------------------------------------

TDocGrid::TDocGrid(std::vector<TStockListModel::Column> columns, QWidget* parent) : QTableView(parent)
{
    model_ = new TStockListModel(std::move(columns), this);
    filter = new TDocGridFilter(this);
    filter->setSourceModel(model_);
    filter->setSortRole(Qt::UserRole);
    filter->setSortCaseSensitivity(Qt::CaseInsensitive);
    header = new TDocGridHeader(this);
    setHorizontalHeader(header);
    setModel(filter);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the list for the next control; the arrows move in it.
    setTabKeyNavigation(false);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(22);
    setAlternatingRowColors(true);
    header->setStretchLastSection(true);
    const auto& cols = model_->columns();
    for (int c = 0; c < static_cast<int>(cols.size()); ++c)
        setColumnHidden(c, cols[c].hidden);
    connect(header, &TDocGridHeader::filterButtonClicked, this, &TDocGrid::showFilterMenu);
}

void TDocGrid::setResult(const db::Result& result)
{
    model_->setResult(result);
    if (model_->rowCount() > 0)
        selectRow(0);
}

void TDocGrid::clear()
{
    model_->clear();
}

int TDocGrid::rowCount() const
{
    return filter->rowCount();
}

QString TDocGrid::value(int viewRow, const QString& field) const
{
    const int col = model_->columnOf(field);
    const QModelIndex src = filter->mapToSource(filter->index(viewRow, 0));
    if (!src.isValid())
        return {};
    if (col >= 0 && !model_->columns()[col].money)
        return model_->data(model_->index(src.row(), col), Qt::DisplayRole).toString();
    // Any field of the row's result, shown or not.
    return QString::fromStdString(model_->result().value(static_cast<std::size_t>(src.row()), field.toStdString()).toString());
}

bool TDocGrid::hasCurrentRow() const
{
    return filter->rowCount() > 0 && currentIndex().isValid();
}

QString TDocGrid::currentValue(const QString& field) const
{
    return hasCurrentRow() ? value(currentIndex().row(), field) : QString();
}

void TDocGrid::selectRow(int viewRow)
{
    if (viewRow < 0 || viewRow >= filter->rowCount())
        return;
    setCurrentIndex(filter->index(viewRow, 0));
    QTableView::selectRow(viewRow);
}

QStringList TDocGrid::filterValues(int column) const
{
    QSet<QString> seen;
    QStringList out;
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QString t = model_->data(model_->index(r, column), Qt::DisplayRole).toString();
        if (!seen.contains(t)) {
            seen.insert(t);
            out << t;
        }
    }
    out.sort(Qt::CaseInsensitive);
    return out;
}

void TDocGrid::showFilterMenu(int column, const QPoint& globalPos)
{
    QMenu menu(this);
    QAction* all = menu.addAction(QStringLiteral("(All)"));
    all->setCheckable(true);
    all->setChecked(!filter->hasFilter(column));
    const QStringList values = filterValues(column);
    for (const QString& v : values) {
        QAction* a = menu.addAction(v.isEmpty() ? QStringLiteral("(Blanks)") : v);
        a->setData(v);
        a->setCheckable(true);
        a->setChecked(filter->hasFilter(column) && filter->columnFilter(column) == v);
    }
    QAction* chosen = menu.exec(globalPos);
    if (!chosen)
        return;
    if (chosen == all)
        filter->removeFilter(column);
    else
        filter->setColumnFilter(column, chosen->data().toString());
    header->viewport()->update();
    if (filter->rowCount() > 0)
        selectRow(0);
}
