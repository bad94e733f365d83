#include "DocGrid.h"

TDocGrid::TDocGrid(std::vector<TStockListModel::Column> columns, QWidget* parent) : TDataGrid(parent)
{
    model_ = new TStockListModel(std::move(columns), this);
    filter = rows;
    setSourceModel(model_);
    verticalHeader()->setDefaultSectionSize(22);
    setAlternatingRowColors(true);
    header->setStretchLastSection(true);
    const auto& cols = model_->columns();
    for (int c = 0; c < static_cast<int>(cols.size()); ++c)
        setColumnHidden(c, cols[c].hidden);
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
    const int src = sourceRow(viewRow);
    if (src < 0)
        return {};
    const int col = model_->columnOf(field);
    if (col >= 0 && !model_->columns()[col].money)
        return model_->data(model_->index(src, col), Qt::DisplayRole).toString();
    // Any field of the row's result, shown or not.
    return QString::fromStdString(model_->result().value(static_cast<std::size_t>(src), field.toStdString()).toString());
}

bool TDocGrid::hasCurrentRow() const
{
    return filter->rowCount() > 0 && currentIndex().isValid() && !isGroupRow(currentIndex().row());
}

QString TDocGrid::currentValue(const QString& field) const
{
    return hasCurrentRow() ? value(currentIndex().row(), field) : QString();
}

void TDocGrid::selectRow(int viewRow)
{
    if (viewRow < 0 || viewRow >= model()->rowCount())
        return;
    setCurrentIndex(model()->index(viewRow, 0));
    QTableView::selectRow(viewRow);
}
