#include "session/DataGrid.h"

#include "session/cxTextStorage.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>

namespace {

// Room at the right of a header section for its filter button.
constexpr int kButtonSpace = 18;
// Up to this many values a filter button offers them as menu entries; more
// go in a list of bounded height with a search box.
constexpr int kFilterMenuEntries = 40;

} // namespace

QString sg_GridShownText(const QString& text)
{
    if (text.size() <= kGridShownChars)
        return text;
    qsizetype n = kGridShownChars;
    if (text[n - 1].isHighSurrogate())
        --n;
    return text.left(n) + QChar(0x2026);
}

namespace {

bool isBlank(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    return !sg_IsNumberValue(v) && v.toString().trimmed().isEmpty();
}

std::optional<double> numberOf(const QVariant& v)
{
    if (sg_IsNumberValue(v))
        return v.toDouble();
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString t = v.toString().trimmed();
    if (!plain.match(t).hasMatch())
        return std::nullopt;
    return t.toDouble();
}

// The system's dates are text "yyyy/mm/dd", sometimes with a time.
std::optional<QDateTime> dateOf(const QVariant& v)
{
    return sg_DateValue(v);
}

int sign(double d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

QString blankText(const QString& text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("(Blanks)") : text;
}

} // namespace

// --- TGridRowsModel ----------------------------------------------------------------

void TGridRowsModel::setSourceModel(QAbstractItemModel* model)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    // Connected before the proxy's own handlers, so a re-sort sees the new kinds.
    if (model) {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &TGridRowsModel::forgetKinds);
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &TGridRowsModel::forgetKinds);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TGridRowsModel::forgetKinds);
        connect(model, &QAbstractItemModel::dataChanged, this, &TGridRowsModel::forgetKinds);
        connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, &TGridRowsModel::forgetKinds);
        connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, &TGridRowsModel::forgetKinds);
    }
    forgetKinds();
    QSortFilterProxyModel::setSourceModel(model);
}

void TGridRowsModel::setColumnFilter(int column, const QString& value)
{
    filters_[column] = value;
    refilter();
    emit filtersChanged();
}

void TGridRowsModel::removeFilter(int column)
{
    filters_.remove(column);
    refilter();
    emit filtersChanged();
}

void TGridRowsModel::clearFilters()
{
    filters_.clear();
    refilter();
    emit filtersChanged();
}

void TGridRowsModel::setCriteria(const TGridFilter& criteria)
{
    criteria_ = criteria;
    refilter();
    emit filtersChanged();
}

QVariant TGridRowsModel::data(const QModelIndex& index, int role) const
{
    QVariant v = QSortFilterProxyModel::data(index, role);
    // A cell shows the start of a very long text: measuring and drawing
    // megabytes of it would hold the window for seconds. Its value (and an
    // export) keep it whole.
    if (role == Qt::DisplayRole && v.typeId() == QMetaType::QString) {
        const QString shown = sg_GridShownText(v.toString());
        if (shown.size() != v.toString().size())
            return shown;
    }
    return v;
}

void TGridRowsModel::refilter()
{
    // One change of layout for the whole grid: filtering again row range by
    // row range would announce (and have the grouping rebuild for) every
    // range that comes or goes, thousands on a long grid.
    invalidate();
}

QVariant TGridRowsModel::sourceValue(int sourceRow, int column) const
{
    const QModelIndex i = sourceModel()->index(sourceRow, column);
    const QVariant v = sourceModel()->data(i, Qt::UserRole);
    return v.isValid() ? v : sourceModel()->data(i, Qt::DisplayRole);
}

TGridRowsModel::Kind TGridRowsModel::columnKind(int column) const
{
    const auto it = kinds_.constFind(column);
    if (it != kinds_.cend())
        return *it;
    bool numbers = true, dates = true, any = false;
    const int n = sourceModel() ? sourceModel()->rowCount() : 0;
    for (int r = 0; r < n && (numbers || dates); ++r) {
        const QVariant v = sourceValue(r, column);
        if (isBlank(v))
            continue;
        any = true;
        numbers = numbers && numberOf(v).has_value();
        dates = dates && !sg_IsNumberValue(v) && dateOf(v).has_value();
    }
    const Kind k = !any ? Kind::Text : numbers ? Kind::Number : dates ? Kind::Date : Kind::Text;
    kinds_.insert(column, k);
    return k;
}

int TGridRowsModel::compareValues(int column, const QVariant& a, const QVariant& b) const
{
    const bool blankA = isBlank(a), blankB = isBlank(b);
    if (blankA || blankB)
        return blankA == blankB ? 0 : blankA ? -1 : 1;
    switch (columnKind(column)) {
    case Kind::Number:
        return sign(numberOf(a).value_or(0) - numberOf(b).value_or(0));
    case Kind::Date: {
        const QDateTime x = dateOf(a).value_or(QDateTime()), y = dateOf(b).value_or(QDateTime());
        return x < y ? -1 : y < x ? 1 : 0;
    }
    case Kind::Text:
        break;
    }
    const int c = QString::compare(a.toString().trimmed(), b.toString().trimmed(), Qt::CaseInsensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

QStringList TGridRowsModel::columnValues(int column) const
{
    QStringList texts;
    QList<QVariant> values;
    QSet<QString> seen;
    const int n = sourceModel() ? sourceModel()->rowCount() : 0;
    for (int r = 0; r < n; ++r) {
        const QString t = sourceModel()->data(sourceModel()->index(r, column), Qt::DisplayRole).toString();
        if (seen.contains(t))
            continue;
        seen.insert(t);
        texts << t;
        values << sourceValue(r, column);
    }
    // Each value's key worked out once: tens of thousands of values sort
    // without reading each one again at every comparison.
    const Kind kind = columnKind(column);
    struct Key {
        bool blank;
        double number;
        QDateTime date;
        QString text;
    };
    std::vector<Key> keys(static_cast<std::size_t>(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        Key& k = keys[static_cast<std::size_t>(i)];
        k.blank = isBlank(values[i]);
        if (k.blank)
            continue;
        if (kind == Kind::Number)
            k.number = numberOf(values[i]).value_or(0);
        else if (kind == Kind::Date)
            k.date = dateOf(values[i]).value_or(QDateTime());
        else
            k.text = values[i].toString().trimmed();
    }
    const auto compareKeys = [kind](const Key& a, const Key& b) {
        if (a.blank || b.blank)
            return a.blank == b.blank ? 0 : a.blank ? -1 : 1;
        switch (kind) {
        case Kind::Number:
            return sign(a.number - b.number);
        case Kind::Date:
            return a.date < b.date ? -1 : b.date < a.date ? 1 : 0;
        case Kind::Text:
            break;
        }
        const int c = QString::compare(a.text, b.text, Qt::CaseInsensitive);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    std::vector<int> order(static_cast<std::size_t>(texts.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compareKeys(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
        return c != 0 ? c < 0 : texts[a] < texts[b];
    });
    QStringList out;
    out.reserve(texts.size());
    for (int i : order)
        out << texts[i];
    return out;
}

bool TGridRowsModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    for (auto it = filters_.constBegin(); it != filters_.constEnd(); ++it) {
        const QModelIndex i = sourceModel()->index(sourceRow, it.key(), sourceParent);
        if (sourceModel()->data(i, Qt::DisplayRole).toString() != it.value())
            return false;
    }
    return criteria_.IsEmpty() || criteria_.MatchesRow(sourceModel(), sourceRow);
}

bool TGridRowsModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    return compareValues(left.column(), sourceValue(left.row(), left.column()), sourceValue(right.row(), right.column())) < 0;
}

// --- TGridGroupModel ---------------------------------------------------------------

TGridGroupModel::TGridGroupModel(TGridRowsModel* rows, QObject* parent) : QAbstractTableModel(parent), rows_(rows)
{
    connect(rows_, &QAbstractItemModel::modelAboutToBeReset, this, &TGridGroupModel::beginChange);
    connect(rows_, &QAbstractItemModel::modelReset, this, &TGridGroupModel::endChange);
    connect(rows_, &QAbstractItemModel::rowsAboutToBeInserted, this, &TGridGroupModel::beginChange);
    connect(rows_, &QAbstractItemModel::rowsInserted, this, &TGridGroupModel::endChange);
    connect(rows_, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TGridGroupModel::beginChange);
    connect(rows_, &QAbstractItemModel::rowsRemoved, this, &TGridGroupModel::endChange);
    connect(rows_, &QAbstractItemModel::columnsAboutToBeInserted, this, &TGridGroupModel::beginChange);
    connect(rows_, &QAbstractItemModel::columnsInserted, this, &TGridGroupModel::endChange);
    connect(rows_, &QAbstractItemModel::columnsAboutToBeRemoved, this, &TGridGroupModel::beginChange);
    connect(rows_, &QAbstractItemModel::columnsRemoved, this, &TGridGroupModel::endChange);
    connect(rows_, &QAbstractItemModel::layoutAboutToBeChanged, this, &TGridGroupModel::layoutAboutToChange);
    connect(rows_, &QAbstractItemModel::layoutChanged, this, &TGridGroupModel::layoutDone);
    connect(rows_, &QAbstractItemModel::dataChanged, this, [this] {
        beginChange();
        endChange();
    });
    connect(rows_, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    rebuild();
}

void TGridGroupModel::beginChange()
{
    if (resetting_)
        return;
    resetting_ = true;
    beginResetModel();
}

void TGridGroupModel::endChange()
{
    if (!resetting_)
        return;
    QList<int> kept;
    for (int c : groups_)
        if (c < rows_->columnCount())
            kept << c;
    const bool lost = kept != groups_;
    groups_ = kept;
    rebuild();
    resetting_ = false;
    endResetModel();
    if (lost)
        emit groupColumnsChanged();
}

void TGridGroupModel::layoutAboutToChange()
{
    if (resetting_)
        return;
    emit layoutAboutToBeChanged();
    keptFrom_ = persistentIndexList();
    keptRows_.clear();
    keptPaths_.clear();
    for (const QModelIndex& i : std::as_const(keptFrom_)) {
        const Line& l = lines_.value(i.row());
        keptRows_ << (l.level < 0 && l.row >= 0 ? QPersistentModelIndex(rows_->index(l.row, i.column())) : QPersistentModelIndex());
        keptPaths_ << (l.level >= 0 ? l.path : QString());
    }
}

void TGridGroupModel::layoutDone()
{
    if (resetting_)
        return;
    rebuild();
    QHash<int, int> byRow;
    QHash<QString, int> byPath;
    for (int i = 0; i < lines_.size(); ++i) {
        if (lines_[i].level < 0)
            byRow.insert(lines_[i].row, i);
        else
            byPath.insert(lines_[i].path, i);
    }
    QModelIndexList to;
    for (int k = 0; k < keptFrom_.size(); ++k) {
        const int column = keptFrom_[k].column();
        int at = -1;
        if (keptRows_[k].isValid())
            at = byRow.value(keptRows_[k].row(), -1);
        else if (!keptPaths_[k].isEmpty())
            at = byPath.value(keptPaths_[k], -1);
        to << (at >= 0 ? index(at, column) : QModelIndex());
    }
    changePersistentIndexList(keptFrom_, to);
    keptFrom_.clear();
    keptRows_.clear();
    keptPaths_.clear();
    emit layoutChanged();
}

void TGridGroupModel::setGroupColumns(const QList<int>& columns)
{
    QList<int> valid;
    for (int c : columns)
        if (c >= 0 && c < rows_->columnCount() && !valid.contains(c))
            valid << c;
    beginResetModel();
    groups_ = valid;
    folded_.clear();
    rebuild();
    endResetModel();
    emit groupColumnsChanged();
}

QList<TGridGroupModel::Line> TGridGroupModel::lines(bool allExpanded) const
{
    QList<Line> out;
    const int n = rows_->rowCount();
    if (groups_.isEmpty()) {
        out.reserve(n);
        for (int r = 0; r < n; ++r)
            out << Line{-1, r, 0, {}, {}};
        return out;
    }
    const auto value = [this](int row, int column) {
        const QModelIndex i = rows_->index(row, column);
        const QVariant v = rows_->data(i, Qt::UserRole);
        return v.isValid() ? v : rows_->data(i, Qt::DisplayRole);
    };
    // The groups follow the order of their column's values; a group column
    // that is also the sort column follows that order's direction.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::vector<QVariant>> keys(order.size());
    for (int r = 0; r < n; ++r)
        for (int c : groups_)
            keys[static_cast<std::size_t>(r)].push_back(value(r, c));
    const auto compareKey = [&](int a, int b, int level) {
        const int column = groups_[level];
        const int c = rows_->compareValues(column, keys[static_cast<std::size_t>(a)][static_cast<std::size_t>(level)],
                                           keys[static_cast<std::size_t>(b)][static_cast<std::size_t>(level)]);
        return rows_->sortColumn() == column && rows_->sortOrder() == Qt::DescendingOrder ? -c : c;
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (int level = 0; level < groups_.size(); ++level)
            if (const int c = compareKey(a, b, level))
                return c < 0;
        return false;
    });

    const std::function<void(int, int, int, const QString&)> walk = [&](int level, int begin, int end, const QString& parent) {
        if (level == groups_.size()) {
            for (int i = begin; i < end; ++i)
                out << Line{-1, order[static_cast<std::size_t>(i)], 0, {}, {}};
            return;
        }
        const int column = groups_[level];
        const QString caption = rows_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        for (int i = begin; i < end;) {
            int j = i + 1;
            while (j < end && compareKey(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)], level) == 0)
                ++j;
            const QString text = rows_->data(rows_->index(order[static_cast<std::size_t>(i)], column), Qt::DisplayRole).toString();
            const QString path = parent + QChar(0x1f) + text;
            const int count = j - i;
            out << Line{level, -1, count, path,
                        caption + QStringLiteral(" : ") + blankText(text) +
                            (count == 1 ? QStringLiteral(" (1 row)") : QStringLiteral(" (%1 rows)").arg(count))};
            if (allExpanded || !folded_.contains(path))
                walk(level + 1, i, j, path);
            i = j;
        }
    };
    walk(0, 0, n, QString());
    return out;
}

void TGridGroupModel::rebuild()
{
    lines_ = lines(false);
}

bool TGridGroupModel::isGroupRow(int row) const
{
    return row >= 0 && row < lines_.size() && lines_[row].level >= 0;
}

bool TGridGroupModel::isExpanded(int row) const
{
    return isGroupRow(row) && !folded_.contains(lines_[row].path);
}

void TGridGroupModel::setExpanded(int row, bool expanded)
{
    if (!isGroupRow(row) || isExpanded(row) == expanded)
        return;
    const QString path = lines_[row].path;
    if (expanded)
        folded_.remove(path);
    else
        folded_.insert(path);
    // Only the rows under this group come or go: the view keeps its place.
    const QList<Line> next = lines(false);
    const int diff = static_cast<int>(next.size() - lines_.size());
    if (diff > 0) {
        beginInsertRows({}, row + 1, row + diff);
        lines_ = next;
        endInsertRows();
    } else if (diff < 0) {
        beginRemoveRows({}, row + 1, row - diff);
        lines_ = next;
        endRemoveRows();
    }
    emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
}

int TGridGroupModel::rowsRow(int row) const
{
    return row >= 0 && row < lines_.size() && lines_[row].level < 0 ? lines_[row].row : -1;
}

int TGridGroupModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int TGridGroupModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_->columnCount();
}

QVariant TGridGroupModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= lines_.size())
        return {};
    const Line& l = lines_[index.row()];
    if (l.level >= 0) {
        if (role == GridGroupLevelRole)
            return l.level;
        if (role == Qt::ToolTipRole)
            return l.caption;
        return {};
    }
    return rows_->data(rows_->index(l.row, index.column()), role);
}

QVariant TGridGroupModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal)
        return rows_->headerData(section, orientation, role);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TGridGroupModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= lines_.size())
        return Qt::NoItemFlags;
    const Line& l = lines_[index.row()];
    if (l.level >= 0)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return rows_->flags(rows_->index(l.row, index.column()));
}

void TGridGroupModel::sort(int column, Qt::SortOrder order)
{
    rows_->sort(column, order);
}

// --- TGridHeader -------------------------------------------------------------------

TGridHeader::TGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

void TGridHeader::setFilterButtons(bool on)
{
    buttons_ = on;
    viewport()->update();
}

QRect TGridHeader::filterButtonRect(int logicalIndex) const
{
    const int x = sectionViewportPosition(logicalIndex);
    const int w = sectionSize(logicalIndex);
    const int size = qMin(14, height() - 4);
    return QRect(x + w - size - 3, (height() - size) / 2, size, size);
}

QSize TGridHeader::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (buttons_)
        size.rwidth() += kButtonSpace;
    return size;
}

void TGridHeader::setMarkedSection(int logicalIndex)
{
    if (marked_ == logicalIndex)
        return;
    marked_ = logicalIndex;
    viewport()->update();
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    paintSectionBody(painter, rect, logicalIndex);
    // A bar under the caption of the column the keys act on.
    if (logicalIndex == marked_)
        painter->fillRect(QRect(rect.left() + 1, rect.bottom() - 2, rect.width() - 2, 3), palette().color(QPalette::Highlight));
}

void TGridHeader::paintSectionBody(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!buttons_) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The caption and the sort arrow keep clear of the button.
    QStyleOptionHeader back;
    initStyleOption(&back);
    back.rect = rect;
    back.section = logicalIndex;
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &back, painter, this);
    painter->restore();
    painter->save();
    QHeaderView::paintSection(painter, rect.adjusted(0, 0, -kButtonSpace, 0), logicalIndex);
    painter->restore();
    const int size = qMin(14, rect.height() - 4);
    const QRect b(rect.right() - size - 2, rect.top() + (rect.height() - size) / 2, size, size);
    const auto* rowsModel = [this]() -> const TGridRowsModel* {
        for (const QAbstractItemModel* m = model(); m;) {
            if (auto* r = qobject_cast<const TGridRowsModel*>(m))
                return r;
            if (auto* g = qobject_cast<const TGridGroupModel*>(m))
                m = g->rowsModel();
            else
                break;
        }
        return nullptr;
    }();
    const bool active = rowsModel && rowsModel->hasFilter(logicalIndex);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(active ? QColor(0, 90, 200) : QColor(120, 120, 120));
    painter->setBrush(active ? QColor(0, 90, 200) : QColor(160, 160, 160));
    // A funnel, so it is not taken for the sort arrow beside it.
    const qreal cx = b.center().x() + 0.5;
    const QPointF funnel[6] = {QPointF(b.left() + 2, b.top() + 3), QPointF(b.right() - 1, b.top() + 3), QPointF(cx + 1.5, b.center().y()),
                               QPointF(cx + 1.5, b.bottom() - 1), QPointF(cx - 1.5, b.bottom() - 2.5), QPointF(cx - 1.5, b.center().y())};
    painter->drawPolygon(funnel, 6);
    painter->restore();
}

void TGridHeader::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const int section = logicalIndexAt(pos);
    if (buttons_ && section >= 0 && e->button() == Qt::LeftButton && filterButtonRect(section).contains(pos)) {
        emit filterButtonClicked(section, e->globalPosition().toPoint());
        return;
    }
    pressed_ = e->button() == Qt::LeftButton ? section : -1;
    pressPos_ = pos;
    dragging_ = false;
    QHeaderView::mousePressEvent(e);
}

void TGridHeader::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (pressed_ >= 0 && (e->buttons() & Qt::LeftButton)) {
        // A header pulled up or down out of the header row is being dragged.
        if (!dragging_ && (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance() &&
            (pos.y() < 0 || pos.y() >= viewport()->height())) {
            dragging_ = true;
            if (!dragLabel_) {
                dragLabel_ = new QLabel(this, Qt::ToolTip);
                dragLabel_->setFrameShape(QFrame::Box);
                dragLabel_->setMargin(3);
            }
            dragLabel_->setText(model() ? model()->headerData(pressed_, Qt::Horizontal, Qt::DisplayRole).toString() : QString());
            dragLabel_->adjustSize();
            dragLabel_->show();
        }
        if (dragging_) {
            const QPoint global = e->globalPosition().toPoint();
            dragLabel_->move(global + QPoint(8, 8));
            emit sectionDragMoved(pressed_, global);
            return;
        }
    }
    QHeaderView::mouseMoveEvent(e);
}

void TGridHeader::mouseReleaseEvent(QMouseEvent* e)
{
    if (!dragging_) {
        pressed_ = -1;
        QHeaderView::mouseReleaseEvent(e);
        return;
    }
    const int section = pressed_;
    dragging_ = false;
    pressed_ = -1;
    if (dragLabel_)
        dragLabel_->hide();
    // The header ends its press off every section, so the drag sorts nothing.
    QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-1, -1), e->globalPosition(), e->button(), e->buttons(), e->modifiers());
    QHeaderView::mouseReleaseEvent(&away);
    emit sectionDropped(section, e->globalPosition().toPoint());
}

// --- TGridGroupBox -----------------------------------------------------------------

TGridGroupBox::TGridGroupBox(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("GroupByBox"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumHeight(34);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(6, 4, 6, 4);
    layout_->setSpacing(6);
    hint_ = new QLabel(emptyText(), this);
    hint_->setEnabled(false);
    layout_->addWidget(hint_);
    layout_->addStretch(1);
}

QString TGridGroupBox::emptyText()
{
    return QStringLiteral("Drag a column header here to group by that column");
}

void TGridGroupBox::setColumns(const QStringList& captions)
{
    qDeleteAll(chips_);
    chips_.clear();
    hint_->setVisible(captions.isEmpty());
    for (int i = 0; i < captions.size(); ++i) {
        auto* chip = new QFrame(this);
        chip->setObjectName(QStringLiteral("GroupColumn%1").arg(i));
        chip->setFrameShape(QFrame::Box);
        auto* lay = new QHBoxLayout(chip);
        lay->setContentsMargins(6, 1, 2, 1);
        lay->setSpacing(2);
        lay->addWidget(new QLabel(captions[i], chip));
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("btnUngroup"));
        remove->setText(QStringLiteral("x"));
        remove->setToolTip(QStringLiteral("Stop grouping by ") + captions[i]);
        remove->setAutoRaise(true);
        remove->setFocusPolicy(Qt::NoFocus);
        lay->addWidget(remove);
        connect(remove, &QToolButton::clicked, this, [this, i] { emit removeClicked(i); });
        layout_->insertWidget(layout_->count() - 1, chip);
        chip->show();
        chips_ << chip;
    }
}

bool TGridGroupBox::containsGlobal(const QPoint& globalPos) const
{
    return isVisible() && rect().contains(mapFromGlobal(globalPos));
}

int TGridGroupBox::positionAt(const QPoint& globalPos) const
{
    const QPoint at = mapFromGlobal(globalPos);
    int position = 0;
    for (QWidget* chip : chips_)
        if (chip->geometry().center().x() < at.x())
            ++position;
    return position;
}

void TGridGroupBox::setHighlighted(bool on)
{
    setFrameShadow(on ? QFrame::Sunken : QFrame::Plain);
    setBackgroundRole(on ? QPalette::Highlight : QPalette::Window);
    setAutoFillBackground(on);
}

// --- TDataGrid ---------------------------------------------------------------------

TDataGrid::TDataGrid(QWidget* parent) : QTableView(parent)
{
    rows = new TGridRowsModel(this);
    groups = new TGridGroupModel(rows, this);
    header = new TGridHeader(this);
    setHorizontalHeader(header);
    setModel(groups);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the next control; the arrows move in it.
    setTabKeyNavigation(false);
    // Rows stay in their order until a header is clicked.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    verticalHeader()->setVisible(false);
    connect(header, &TGridHeader::filterButtonClicked, this, &TDataGrid::showFilterMenu);
    connect(header, &TGridHeader::sectionDropped, this, &TDataGrid::dropSection);
    connect(header, &TGridHeader::sectionDragMoved, this, [this](int, const QPoint& global) {
        if (box_)
            box_->setHighlighted(box_->containsGlobal(global));
    });
    connect(groups, &TGridGroupModel::groupColumnsChanged, this, &TDataGrid::showGroupColumns);
}

void TDataGrid::setSourceModel(QAbstractItemModel* model)
{
    rows->setSourceModel(model);
}

TGridGroupBox* TDataGrid::groupByBox()
{
    if (!box_) {
        box_ = new TGridGroupBox(parentWidget());
        connect(box_, &TGridGroupBox::removeClicked, this, [this](int position) {
            const QList<int> columns = groups->groupColumns();
            if (position >= 0 && position < columns.size())
                ungroup(columns[position]);
        });
        showGroupColumns();
    }
    return box_;
}

void TDataGrid::setGroupByBoxVisible(bool on)
{
    groupByBox()->setVisible(on);
}

bool TDataGrid::groupByBoxVisible() const
{
    return box_ && !box_->isHidden();
}

void TDataGrid::setColumnSorting(bool on)
{
    sorting_ = on;
    const int column = header->sortIndicatorSection();
    const Qt::SortOrder order = header->sortIndicatorOrder();
    setSortingEnabled(on);
    header->setSortIndicator(column, order);
    header->setSortIndicatorShown(on);
    header->setSectionsClickable(on);
    header->setFilterButtons(on);
}

void TDataGrid::groupBy(int column, int position)
{
    QList<int> columns = groups->groupColumns();
    const int was = static_cast<int>(columns.indexOf(column));
    if (was >= 0) {
        columns.removeAt(was);
        if (position > was)
            --position;
    }
    if (position < 0 || position > columns.size())
        position = static_cast<int>(columns.size());
    columns.insert(position, column);
    groups->setGroupColumns(columns);
}

void TDataGrid::ungroup(int column)
{
    QList<int> columns = groups->groupColumns();
    columns.removeAll(column);
    groups->setGroupColumns(columns);
}

void TDataGrid::sortBy(int column, Qt::SortOrder order)
{
    {
        const QSignalBlocker quiet(header);
        header->setSortIndicator(column, order);
    }
    header->viewport()->update();
    groups->sort(column, order);
}

int TDataGrid::sourceRow(int viewRow) const
{
    const int r = groups->rowsRow(viewRow);
    return r < 0 ? -1 : rows->mapToSource(rows->index(r, 0)).row();
}

void TDataGrid::dropSection(int column, const QPoint& globalPos)
{
    if (!box_)
        return;
    box_->setHighlighted(false);
    if (box_->containsGlobal(globalPos))
        groupBy(column, box_->positionAt(globalPos));
}

void TDataGrid::showGroupColumns()
{
    if (!box_)
        return;
    QStringList captions;
    for (int c : groups->groupColumns())
        captions << groups->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    box_->setColumns(captions);
}

void TDataGrid::showFilterMenu(int column, const QPoint& globalPos)
{
    QMenu menu(this);
    QAction* all = menu.addAction(QStringLiteral("(All)"));
    all->setCheckable(true);
    all->setChecked(!rows->hasFilter(column));
    const QStringList values = filterValues(column);
    const QString current = rows->hasFilter(column) ? rows->columnFilter(column) : QString();
    std::optional<QString> picked;
    if (values.size() <= kFilterMenuEntries) {
        for (const QString& v : values) {
            QAction* a = menu.addAction(v.isEmpty() ? QStringLiteral("(Blanks)") : sg_GridShownText(v));
            a->setData(v);
            a->setCheckable(true);
            a->setChecked(rows->hasFilter(column) && current == v);
        }
    } else {
        // Many values: a search box over a list of bounded height, which
        // makes items only for the lines in sight.
        auto* panel = new QWidget(&menu);
        panel->setObjectName(QStringLiteral("pnlFilterValues"));
        auto* search = new QLineEdit(panel);
        search->setObjectName(QStringLiteral("edFilterSearch"));
        search->setPlaceholderText(QStringLiteral("Search"));
        search->setClearButtonEnabled(true);
        auto* list = new QListView(panel);
        list->setObjectName(QStringLiteral("lstFilterValues"));
        list->setUniformItemSizes(true);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setFixedSize(std::max(220, header->sectionSize(column)), 300);
        auto* model = new QStringListModel(panel);
        QStringList shown;
        shown.reserve(values.size());
        for (const QString& v : values)
            shown << (v.isEmpty() ? QStringLiteral("(Blanks)") : sg_GridShownText(v));
        model->setStringList(shown);
        auto* found = new QSortFilterProxyModel(panel);
        found->setSourceModel(model);
        found->setFilterCaseSensitivity(Qt::CaseInsensitive);
        list->setModel(found);
        const int at = rows->hasFilter(column) ? static_cast<int>(values.indexOf(current)) : -1;
        if (at >= 0)
            list->setCurrentIndex(found->index(at, 0));
        auto* lay = new QVBoxLayout(panel);
        lay->setContentsMargins(4, 4, 4, 4);
        lay->addWidget(search);
        lay->addWidget(list);
        auto* action = new QWidgetAction(&menu);
        action->setDefaultWidget(panel);
        menu.addAction(action);
        const auto choose = [&, list, found](const QModelIndex& i) {
            if (!i.isValid())
                return;
            picked = values.value(found->mapToSource(i).row());
            menu.close();
        };
        connect(search, &QLineEdit::textChanged, found, [found, list](const QString& text) {
            found->setFilterFixedString(text);
            if (found->rowCount() > 0)
                list->setCurrentIndex(found->index(0, 0));
        });
        // Enter in the box takes the first value found; Down goes to the list.
        connect(search, &QLineEdit::returnPressed, list, [list, choose] { choose(list->currentIndex()); });
        connect(list, &QListView::activated, list, choose);
        connect(list, &QListView::clicked, list, choose);
        QTimer::singleShot(0, search, [search] { search->setFocus(); });
        // Down from the box moves into the list.
        auto* down = new QAction(search);
        down->setShortcut(Qt::Key_Down);
        down->setShortcutContext(Qt::WidgetShortcut);
        search->addAction(down);
        connect(down, &QAction::triggered, list, [list, found] {
            list->setFocus();
            if (!list->currentIndex().isValid() && found->rowCount() > 0)
                list->setCurrentIndex(found->index(0, 0));
        });
    }
    QAction* chosen = menu.exec(globalPos);
    if (chosen == all)
        rows->removeFilter(column);
    else if (chosen && chosen->data().isValid())
        rows->setColumnFilter(column, chosen->data().toString());
    else if (picked)
        rows->setColumnFilter(column, *picked);
    else
        return;
    header->viewport()->update();
    if (model()->rowCount() > 0) {
        // The first row, on the column filtered (the keys' column stays);
        // the grid selects whole rows.
        setCurrentIndex(model()->index(0, column));
    }
}

void TDataGrid::paintEvent(QPaintEvent* e)
{
    QTableView::paintEvent(e);
    if (groups->groupColumns().isEmpty() || model()->rowCount() == 0)
        return;
    // A group row is one band across the shown columns: caption, count and
    // whether it is folded.
    QPainter p(viewport());
    const int first = std::max(0, rowAt(0));
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = model()->rowCount() - 1;
    const int width = std::min(viewport()->width(), header->length() - horizontalOffset());
    QFont bold = font();
    bold.setBold(true);
    for (int r = first; r <= last; ++r) {
        if (!isGroupRow(r))
            continue;
        const QRect band(0, rowViewportPosition(r), width, rowHeight(r));
        const bool selected = selectionModel() && selectionModel()->isRowSelected(r, {});
        p.fillRect(band.adjusted(0, 0, 0, -1), palette().color(selected ? QPalette::Highlight : QPalette::Button));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(band.bottomLeft(), band.bottomRight());
        const int level = groups->data(groups->index(r, 0), GridGroupLevelRole).toInt();
        const int x = 4 + level * 18;
        const int cy = band.center().y();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
        if (groups->isExpanded(r)) {
            const QPointF tri[3] = {QPointF(x, cy - 3), QPointF(x + 9, cy - 3), QPointF(x + 4.5, cy + 3)};
            p.drawPolygon(tri, 3);
        } else {
            const QPointF tri[3] = {QPointF(x + 2, cy - 5), QPointF(x + 2, cy + 4), QPointF(x + 7, cy - 0.5)};
            p.drawPolygon(tri, 3);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setFont(bold);
        p.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
        p.drawText(band.adjusted(x + 14, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   groups->data(groups->index(r, 0), Qt::ToolTipRole).toString());
    }
}

void TDataGrid::mousePressEvent(QMouseEvent* e)
{
    const QModelIndex at = indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && at.isValid() && isGroupRow(at.row())) {
        setCurrentIndex(at);
        groups->setExpanded(at.row(), !groups->isExpanded(at.row()));
        e->accept();
        return;
    }
    QTableView::mousePressEvent(e);
}

int TDataGrid::shownColumn(int column) const
{
    if (column >= 0 && column < header->count() && !header->isSectionHidden(column))
        return column;
    for (int v = 0; v < header->count(); ++v)
        if (const int c = header->logicalIndex(v); !header->isSectionHidden(c))
            return c;
    return -1;
}

int TDataGrid::currentColumn() const
{
    // A group row is one cell across: the column is the one last on a row of data.
    const QModelIndex current = currentIndex();
    return shownColumn(current.isValid() && !isGroupRow(current.row()) ? current.column() : keyColumn_);
}

void TDataGrid::markCurrentColumn()
{
    header->setMarkedSection(hasFocus() ? currentColumn() : -1);
}

void TDataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid() && !isGroupRow(current.row()))
        keyColumn_ = current.column();
    markCurrentColumn();
}

void TDataGrid::focusInEvent(QFocusEvent* e)
{
    QTableView::focusInEvent(e);
    markCurrentColumn();
}

void TDataGrid::focusOutEvent(QFocusEvent* e)
{
    QTableView::focusOutEvent(e);
    markCurrentColumn();
}

QPoint TDataGrid::keyMenuPoint(int column)
{
    const QModelIndex current = currentIndex();
    if (current.isValid())
        scrollTo(model()->index(current.row(), column));
    const int x = std::clamp(header->sectionViewportPosition(column), 0, std::max(0, header->viewport()->width() - 1));
    return header->viewport()->mapToGlobal(QPoint(x, header->viewport()->height()));
}

void TDataGrid::showColumnMenu(int column, const QPoint& globalPos)
{
    if (column < 0 || column >= header->count())
        return;
    const QString caption = groups->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    QMenu menu(this);
    QAction* ascending = nullptr;
    QAction* descending = nullptr;
    QAction* filter = nullptr;
    // Sorting and filters go with the header's own (the "Sorting" switch).
    if (sorting_) {
        ascending = menu.addAction(QStringLiteral("Sort Ascending"));
        descending = menu.addAction(QStringLiteral("Sort Descending"));
        filter = menu.addAction(QStringLiteral("Filter ") + caption + QStringLiteral("...\tAlt+Down"));
        menu.addSeparator();
    }
    const bool grouped = groups->groupColumns().contains(column);
    QAction* group = menu.addAction((grouped ? QStringLiteral("Stop Grouping by ") : QStringLiteral("Group by ")) + caption);
    QAction* chosen = menu.exec(globalPos);
    if (!chosen)
        return;
    if (chosen == ascending || chosen == descending)
        sortBy(column, chosen == ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    else if (chosen == filter)
        showFilterMenu(column, globalPos);
    else if (chosen == group) {
        grouped ? ungroup(column) : groupBy(column);
        keyColumn_ = column;
        markCurrentColumn();
    }
}

void TDataGrid::contextMenuEvent(QContextMenuEvent* e)
{
    if (e->reason() == QContextMenuEvent::Keyboard) {
        const int column = currentColumn();
        showColumnMenu(column, keyMenuPoint(column));
    } else {
        showColumnMenu(columnAt(e->pos().x()), e->globalPos());
    }
    e->accept();
}

void TDataGrid::keyPressEvent(QKeyEvent* e)
{
    // The current column's filter, as its header button opens it.
    if (e->key() == Qt::Key_Down && e->modifiers() == Qt::AltModifier) {
        if (const int column = currentColumn(); sorting_ && column >= 0)
            showFilterMenu(column, keyMenuPoint(column));
        return;
    }
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
        const int column = currentColumn();
        showColumnMenu(column, keyMenuPoint(column));
        return;
    }
    // With no row shown the arrows still choose the column the keys act on,
    // so a filter that keeps nothing can be taken off again.
    if (model()->rowCount() == 0 && e->modifiers() == Qt::NoModifier && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
        const int step = e->key() == Qt::Key_Right ? 1 : -1;
        for (int v = header->visualIndex(currentColumn()) + step; v >= 0 && v < header->count(); v += step)
            if (const int c = header->logicalIndex(v); !header->isSectionHidden(c)) {
                keyColumn_ = c;
                break;
            }
        markCurrentColumn();
        return;
    }
    const int row = currentIndex().row();
    if (isGroupRow(row) && e->modifiers() == Qt::NoModifier) {
        switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Minus:
            groups->setExpanded(row, false);
            return;
        case Qt::Key_Right:
        case Qt::Key_Plus:
            groups->setExpanded(row, true);
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(e);
}
