#pragma once
// Filter criteria of a grid: conditions on named columns (the names of
// sg_GridColumnName), all or any of which a row must meet. The saved filters
// of SysGridFilter keep them in FilterText as UTF-8 JSON:
//
//   {"format": "VTXFILTER1", "match": "all" | "any",
//    "conditions": [{"column": "Amount", "operator": ">", "value": "100"}, ...]}
//
// Operators: "=", "<>", "<", "<=", ">", ">=" (dates compare as dates when
// both sides are dates (sg_DateValue), numbers as numbers when both sides
// are numbers, texts without regard to case), "contains",
// "does not contain", "begins with", "ends with", "is blank", "is not blank".
// A condition on a column the grid does not have never matches.
//
// A view carries the filter applied to it (sg_SetGridFilter): a data grid
// (DataGrid.h) leaves out the rows that do not match, any other view hides
// them; the report viewer reads it back with sg_GridFilter and filters its
// dataset with it.

#include "platform/db/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractItemModel;
class QComboBox;
class QTableView;
class QTableWidget;
class QToolButton;

// True when the value is held as a number (not as text).
bool sg_IsNumberValue(const QVariant& v);
// The date (and time) a value holds: a date value, or a text as the grids
// show and users type dates, year first with "/" or "-", with or without
// leading zeros ("2026/9/30", "2026-09-30"), optionally a time ("10:05[:30]").
// Nothing when it is no such text or no real date.
std::optional<QDateTime> sg_DateValue(const QVariant& v);

struct TGridFilterCondition {
    QString Column;
    QString Operator;
    QString Value;
    bool operator==(const TGridFilterCondition&) const = default;
};

class TGridFilter {
public:
    bool MatchAll = true;
    QList<TGridFilterCondition> Conditions;

    static const QStringList& Operators();

    bool IsEmpty() const { return Conditions.isEmpty(); }
    QByteArray Save() const;
    // Nothing when the bytes are not saved criteria.
    static std::optional<TGridFilter> Load(const QByteArray& bytes);
    // The criteria as one readable line: ([Amount] > '100') AND ([Name] begins with 'A').
    QString FilterText() const;

    // valueOf answers a column's value in the row (an invalid QVariant when
    // the column does not exist).
    bool Matches(const std::function<QVariant(const QString& column)>& valueOf) const;
    bool MatchesRow(const QAbstractItemModel* model, int row) const;
    bool MatchesRow(const db::Result& result, std::size_t row) const;
    // The rows of the result that match, columns unchanged.
    db::Result Apply(const db::Result& result) const;
    // What is wrong with the criteria for the model's rows, for the user
    // ("... is not a date ..."): a comparison on a column of dates whose
    // value is not a date. Empty when nothing is.
    QString Problem(const QAbstractItemModel* model) const;

    bool operator==(const TGridFilter&) const = default;
};

// The filter applied to the view (empty when none).
TGridFilter sg_GridFilter(const QTableView* view);
// Applies the filter to the view: leaves out (or hides) the rows that do not
// match and shows the others; an empty filter shows every row.
void sg_SetGridFilter(QTableView* view, const TGridFilter& filter);

// Edits filter criteria for the columns of a grid: "all"/"any" and one line
// per condition (column, operator, value).
class TGridFilterEditor : public QWidget {
    Q_OBJECT
public:
    explicit TGridFilterEditor(QWidget* parent = nullptr);

    // The columns offered: names with their captions.
    void SetColumns(const QStringList& names, const QStringList& captions);
    void SetFilter(const TGridFilter& filter);
    TGridFilter Filter() const;

    QComboBox* cmbMatch;
    QTableWidget* grdConditions;
    QToolButton* btnAdd;
    QToolButton* btnRemove;
    QToolButton* btnClear;

    void AddCondition(const TGridFilterCondition& condition = {});

private:
    QStringList names_, captions_;
};
