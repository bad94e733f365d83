#include "session/GridFilter.h"

#include "session/DataGrid.h"
#include "session/cxTextStorage.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const kFormat = "VTXFILTER1";
const char* const kViewProperty = "vtxGridFilter";

bool isComparison(const QString& op)
{
    return op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<") || op == QLatin1String("<=") ||
           op == QLatin1String(">") || op == QLatin1String(">=");
}

// -1, 0, 1; dates as dates when both sides read as dates, numbers as
// numbers when both sides read as numbers.
int compare(const QVariant& cell, const QString& value)
{
    if (!sg_IsNumberValue(cell)) {
        if (const auto b = sg_DateValue(value)) {
            if (const auto a = sg_DateValue(cell))
                return *a < *b ? -1 : *b < *a ? 1 : 0;
        }
    }
    bool okA = false, okB = false;
    const double b = value.trimmed().toDouble(&okB);
    const double a = sg_IsNumberValue(cell) ? (okA = true, cell.toDouble()) : cell.toString().trimmed().toDouble(&okA);
    if (okA && okB)
        return a < b ? -1 : a > b ? 1 : 0;
    const int c = QString::compare(cell.toString().trimmed(), value.trimmed(), Qt::CaseInsensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool conditionHolds(const TGridFilterCondition& c, const QVariant& cell)
{
    const QString text = cell.toString();
    const QString op = c.Operator;
    if (op == QLatin1String("is blank"))
        return text.trimmed().isEmpty();
    if (op == QLatin1String("is not blank"))
        return !text.trimmed().isEmpty();
    if (op == QLatin1String("contains"))
        return text.contains(c.Value, Qt::CaseInsensitive);
    if (op == QLatin1String("does not contain"))
        return !text.contains(c.Value, Qt::CaseInsensitive);
    if (op == QLatin1String("begins with"))
        return text.trimmed().startsWith(c.Value.trimmed(), Qt::CaseInsensitive);
    if (op == QLatin1String("ends with"))
        return text.trimmed().endsWith(c.Value.trimmed(), Qt::CaseInsensitive);
    // A blank is no date: of the comparisons with a date only "<>" holds for it.
    if (text.trimmed().isEmpty() && !sg_IsNumberValue(cell) && sg_DateValue(c.Value))
        return op == QLatin1String("<>");
    const int r = compare(cell, c.Value);
    if (op == QLatin1String("="))
        return r == 0;
    if (op == QLatin1String("<>"))
        return r != 0;
    if (op == QLatin1String("<"))
        return r < 0;
    if (op == QLatin1String("<="))
        return r <= 0;
    if (op == QLatin1String(">"))
        return r > 0;
    if (op == QLatin1String(">="))
        return r >= 0;
    return false;
}

QVariant cellValue(const QAbstractItemModel* model, int row, int column)
{
    const QModelIndex idx = model->index(row, column);
    const QVariant edit = model->data(idx, Qt::EditRole);
    if (sg_IsNumberValue(edit))
        return edit;
    const QVariant user = model->data(idx, Qt::UserRole);
    if (sg_IsNumberValue(user))
        return user;
    return QVariant(model->data(idx, Qt::DisplayRole).toString());
}

} // namespace

std::optional<QDateTime> sg_DateValue(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().isValid() ? std::optional<QDateTime>(v.toDate().startOfDay()) : std::nullopt;
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().isValid() ? std::optional<QDateTime>(v.toDateTime()) : std::nullopt;
    if (sg_IsNumberValue(v))
        return std::nullopt;
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})([/-])(\\d{1,2})\\2(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const auto m = form.match(v.toString().trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    const QTime t(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    return QDateTime(d, t);
}

bool sg_IsNumberValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

const QStringList& TGridFilter::Operators()
{
    static const QStringList ops = {QStringLiteral("="),           QStringLiteral("<>"),
                                    QStringLiteral("<"),           QStringLiteral("<="),
                                    QStringLiteral(">"),           QStringLiteral(">="),
                                    QStringLiteral("contains"),    QStringLiteral("does not contain"),
                                    QStringLiteral("begins with"), QStringLiteral("ends with"),
                                    QStringLiteral("is blank"),    QStringLiteral("is not blank")};
    return ops;
}

QByteArray TGridFilter::Save() const
{
    QJsonArray conditions;
    for (const auto& c : Conditions)
        conditions.append(QJsonObject{{QStringLiteral("column"), c.Column},
                                      {QStringLiteral("operator"), c.Operator},
                                      {QStringLiteral("value"), c.Value}});
    const QJsonObject root{{QStringLiteral("format"), QLatin1String(kFormat)},
                           {QStringLiteral("match"), MatchAll ? QStringLiteral("all") : QStringLiteral("any")},
                           {QStringLiteral("conditions"), conditions}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<TGridFilter> TGridFilter::Load(const QByteArray& bytes)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kFormat))
        return std::nullopt;
    TGridFilter f;
    f.MatchAll = root.value(QStringLiteral("match")).toString() != QLatin1String("any");
    for (const QJsonValue& v : root.value(QStringLiteral("conditions")).toArray()) {
        const QJsonObject o = v.toObject();
        TGridFilterCondition c{o.value(QStringLiteral("column")).toString(), o.value(QStringLiteral("operator")).toString(),
                               o.value(QStringLiteral("value")).toString()};
        if (c.Column.isEmpty() || !Operators().contains(c.Operator))
            return std::nullopt;
        f.Conditions << c;
    }
    return f;
}

QString TGridFilter::FilterText() const
{
    QStringList parts;
    for (const auto& c : Conditions) {
        QString part = QLatin1Char('[') + c.Column + QStringLiteral("] ") + c.Operator;
        if (c.Operator != QLatin1String("is blank") && c.Operator != QLatin1String("is not blank")) {
            QString v = c.Value;
            v.replace(QLatin1Char('\''), QLatin1String("''"));
            part += QStringLiteral(" '") + v + QLatin1Char('\'');
        }
        parts << QLatin1Char('(') + part + QLatin1Char(')');
    }
    return parts.join(MatchAll ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
}

bool TGridFilter::Matches(const std::function<QVariant(const QString&)>& valueOf) const
{
    if (Conditions.isEmpty())
        return true;
    for (const auto& c : Conditions) {
        const QVariant cell = valueOf(c.Column);
        const bool holds = cell.isValid() && conditionHolds(c, cell);
        if (MatchAll && !holds)
            return false;
        if (!MatchAll && holds)
            return true;
    }
    return MatchAll;
}

bool TGridFilter::MatchesRow(const QAbstractItemModel* model, int row) const
{
    return Matches([&](const QString& column) -> QVariant {
        for (int c = 0; c < model->columnCount(); ++c)
            if (sg_GridColumnName(model, c).compare(column, Qt::CaseInsensitive) == 0)
                return cellValue(model, row, c);
        return {};
    });
}

bool TGridFilter::MatchesRow(const db::Result& result, std::size_t row) const
{
    return Matches([&](const QString& column) -> QVariant {
        const int c = result.columnIndex(column.toStdString());
        if (c < 0)
            return {};
        const db::Value& v = result.value(row, static_cast<std::size_t>(c));
        if (v.type() == db::ValueType::Integer)
            return QVariant(v.toInt());
        if (v.type() == db::ValueType::Double)
            return QVariant(v.toDouble());
        return QVariant(QString::fromStdString(v.toString()));
    });
}

db::Result TGridFilter::Apply(const db::Result& result) const
{
    db::Result out;
    out.columns = result.columns;
    for (std::size_t r = 0; r < result.recordCount(); ++r)
        if (MatchesRow(result, r))
            out.rows.push_back(result.rows[r]);
    return out;
}

QString TGridFilter::Problem(const QAbstractItemModel* model) const
{
    if (!model)
        return {};
    for (const auto& c : Conditions) {
        if (!isComparison(c.Operator) || sg_DateValue(c.Value))
            continue;
        int column = -1;
        for (int i = 0; i < model->columnCount() && column < 0; ++i)
            if (sg_GridColumnName(model, i).compare(c.Column, Qt::CaseInsensitive) == 0)
                column = i;
        if (column < 0)
            continue;
        // A column of dates: every value that is not blank is one.
        bool any = false, dates = true;
        for (int r = 0; r < model->rowCount() && dates; ++r) {
            const QVariant v = cellValue(model, r, column);
            if (!sg_IsNumberValue(v) && v.toString().trimmed().isEmpty())
                continue;
            any = true;
            dates = sg_DateValue(v).has_value();
        }
        if (any && dates)
            return QStringLiteral("[") + c.Column + QStringLiteral("] ") + c.Operator + QStringLiteral(" '") + c.Value +
                   QStringLiteral("': the value is not a date (give it as yyyy/mm/dd)");
    }
    return {};
}

TGridFilter sg_GridFilter(const QTableView* view)
{
    if (!view)
        return {};
    return TGridFilter::Load(view->property(kViewProperty).toByteArray()).value_or(TGridFilter{});
}

void sg_SetGridFilter(QTableView* view, const TGridFilter& filter)
{
    if (!view)
        return;
    view->setProperty(kViewProperty, filter.IsEmpty() ? QByteArray() : filter.Save());
    // A data grid filters its rows model: hiding rows by their index would
    // hide the wrong ones once the rows change.
    if (auto* grouped = qobject_cast<TGridGroupModel*>(view->model())) {
        grouped->rowsModel()->setCriteria(filter);
        return;
    }
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    for (int row = 0; row < model->rowCount(); ++row)
        view->setRowHidden(row, !filter.MatchesRow(model, row));
}

// --- TGridFilterEditor -----------------------------------------------------------------

TGridFilterEditor::TGridFilterEditor(QWidget* parent) : QWidget(parent)
{
    cmbMatch = new QComboBox(this);
    cmbMatch->setObjectName(QStringLiteral("cmbMatch"));
    cmbMatch->addItem(QStringLiteral("all"));
    cmbMatch->addItem(QStringLiteral("any"));

    grdConditions = new QTableWidget(0, 3, this);
    grdConditions->setObjectName(QStringLiteral("grdConditions"));
    grdConditions->setHorizontalHeaderLabels({QStringLiteral("Column"), QStringLiteral("Condition"), QStringLiteral("Value")});
    grdConditions->verticalHeader()->hide();
    grdConditions->horizontalHeader()->setStretchLastSection(true);
    grdConditions->setColumnWidth(0, 170);
    grdConditions->setColumnWidth(1, 130);
    grdConditions->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdConditions->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the next control; the arrows move in it.
    grdConditions->setTabKeyNavigation(false);

    const auto tool = [this](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        return b;
    };
    btnAdd = tool("btnAdd", QStringLiteral("Add Condition"));
    btnRemove = tool("btnRemove", QStringLiteral("Remove Condition"));
    btnClear = tool("btnClear", QStringLiteral("Clear"));
    connect(btnAdd, &QToolButton::clicked, this, [this] { AddCondition(); });
    connect(btnRemove, &QToolButton::clicked, this, [this] {
        const int row = grdConditions->currentRow();
        if (row >= 0)
            grdConditions->removeRow(row);
    });
    connect(btnClear, &QToolButton::clicked, this, [this] { grdConditions->setRowCount(0); });
    // A field of a condition taking the focus makes its row the current one
    // (the fields are cell widgets, which the grid's cursor does not follow).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !grdConditions->isAncestorOf(now))
            return;
        for (int r = 0; r < grdConditions->rowCount(); ++r)
            for (int c = 0; c < grdConditions->columnCount(); ++c)
                if (QWidget* w = grdConditions->cellWidget(r, c); w && (w == now || w->isAncestorOf(now))) {
                    if (grdConditions->currentRow() != r)
                        grdConditions->setCurrentCell(r, c);
                    return;
                }
    });

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Rows must match"), this));
    top->addWidget(cmbMatch);
    top->addWidget(new QLabel(QStringLiteral("of these conditions"), this));
    top->addStretch(1);
    top->addWidget(btnAdd);
    top->addWidget(btnRemove);
    top->addWidget(btnClear);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addLayout(top);
    lay->addWidget(grdConditions, 1);
}

void TGridFilterEditor::SetColumns(const QStringList& names, const QStringList& captions)
{
    names_ = names;
    captions_ = captions;
}

void TGridFilterEditor::AddCondition(const TGridFilterCondition& condition)
{
    const int row = grdConditions->rowCount();
    grdConditions->insertRow(row);
    auto* column = new QComboBox(grdConditions);
    for (int i = 0; i < names_.size(); ++i)
        column->addItem(i < captions_.size() && !captions_[i].isEmpty() ? captions_[i] : names_[i], names_[i]);
    if (!condition.Column.isEmpty()) {
        int at = -1;
        for (int i = 0; i < names_.size(); ++i)
            if (names_[i].compare(condition.Column, Qt::CaseInsensitive) == 0)
                at = i;
        if (at < 0) {
            // A column the grid no longer has stays in the criteria as it was saved.
            column->addItem(condition.Column, condition.Column);
            at = column->count() - 1;
        }
        column->setCurrentIndex(at);
    }
    auto* op = new QComboBox(grdConditions);
    op->addItems(TGridFilter::Operators());
    if (!condition.Operator.isEmpty())
        op->setCurrentIndex(std::max<qsizetype>(0, TGridFilter::Operators().indexOf(condition.Operator)));
    auto* value = new QLineEdit(condition.Value, grdConditions);
    grdConditions->setCellWidget(row, 0, column);
    grdConditions->setCellWidget(row, 1, op);
    grdConditions->setCellWidget(row, 2, value);
    grdConditions->setCurrentCell(row, 0);
}

void TGridFilterEditor::SetFilter(const TGridFilter& filter)
{
    cmbMatch->setCurrentIndex(filter.MatchAll ? 0 : 1);
    grdConditions->setRowCount(0);
    for (const auto& c : filter.Conditions)
        AddCondition(c);
}

TGridFilter TGridFilterEditor::Filter() const
{
    TGridFilter f;
    f.MatchAll = cmbMatch->currentIndex() != 1;
    for (int row = 0; row < grdConditions->rowCount(); ++row) {
        auto* column = qobject_cast<QComboBox*>(grdConditions->cellWidget(row, 0));
        auto* op = qobject_cast<QComboBox*>(grdConditions->cellWidget(row, 1));
        auto* value = qobject_cast<QLineEdit*>(grdConditions->cellWidget(row, 2));
        if (!column || !op || !value || column->currentIndex() < 0)
            continue;
        f.Conditions << TGridFilterCondition{column->currentData().toString(), op->currentText(), value->text()};
    }
    return f;
}
