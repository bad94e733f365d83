#pragma once
// The expression sandbox of the report engine: a QJSEngine holding only the
// ECMAScript built-ins, the registered report functions, the current row of
// each dataset (SQL01.Name ...) and PageNo/TotalPages. A watchdog thread
// interrupts an expression that runs longer than the time-out.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace report {

struct Dataset;

class Script {
public:
    Script();
    ~Script();

    // Compiles the template's expressions; failures are kept and reported
    // each time the expression is evaluated.
    void compile(const std::vector<QString>& expressions, QStringList* errors);
    void setTimeout(int ms);
    void setPage(int pageNo, int totalPages);
    void setRow(const QString& dataset, const Dataset* data, int row);
    // Forgets the rows handed to scripts (the datasets may have changed).
    void resetRows();

    // Runs compiled expression n; on failure error holds the reason.
    QVariant evaluate(int n, QString* error);
    QVariant evaluateSource(const QString& source, QString* error);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace report
