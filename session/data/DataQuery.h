#pragma once
// A named query of a data module, in the way the program uses its queries:
// SQL text set as lines, Open() reads the whole result (client cursor: true
// record count, all rows in memory), then the rows are walked with
// First/Next/Eof and read by field name. Failures answer false and leave the
// database's message in ErrorText(); nothing throws.

#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

class TQuery {
public:
    TQuery(QString name, db::Connection* connection) : Name(std::move(name)), Connection(connection) {}

    QString Name;
    QStringList SQL;
    db::Connection* Connection = nullptr;
    // Seconds Open and ExecSQL wait for the server's answer; 0 = as long as
    // it takes, which is what every query of the program has but the checks.
    int CommandTimeout = 0;

    // Runs the SQL text and keeps its last result set.
    bool Open();
    // Runs the SQL text without a result (its own implicit transaction).
    bool ExecSQL();
    void Close();
    bool Active() const { return active_; }

    int RecordCount() const { return static_cast<int>(result_.recordCount()); }
    bool IsEmpty() const { return result_.empty(); }
    bool Eof() const { return row_ >= result_.recordCount(); }
    void First() { row_ = 0; }
    void Next()
    {
        if (row_ < result_.recordCount())
            ++row_;
    }
    int RecNo() const { return static_cast<int>(row_) + 1; }

    bool FieldExists(const QString& name) const { return result_.hasColumn(name.toStdString()); }
    const db::Value& Field(const QString& name) const { return result_.value(row_, name.toStdString()); }
    QString AsString(const QString& name) const { return QString::fromStdString(Field(name).toString()); }
    int AsInteger(const QString& name) const { return static_cast<int>(Field(name).toInt()); }
    double AsFloat(const QString& name) const { return Field(name).toDouble(); }
    QStringList FieldNames() const;

    // By position, for loops over many rows: look the name up once with
    // FieldIndex (-1 when the result has no such column, read as null).
    int FieldIndex(const QString& name) const { return result_.columnIndex(name.toStdString()); }
    const db::Value& Field(int column) const
    {
        return result_.value(row_, column < 0 ? ~std::size_t{0} : static_cast<std::size_t>(column));
    }
    QString AsString(int column) const { return QString::fromStdString(Field(column).toString()); }
    int AsInteger(int column) const { return static_cast<int>(Field(column).toInt()); }
    double AsFloat(int column) const { return Field(column).toDouble(); }

    const db::Result& Result() const { return result_; }
    QString ErrorText() const { return errorText_; }
    int ErrorCode() const { return errorCode_; }
    QString Text() const { return SQL.join(QStringLiteral("\r\n")); }

private:
    db::Result result_;
    std::size_t row_ = 0;
    bool active_ = false;
    QString errorText_;
    int errorCode_ = 0;
};
