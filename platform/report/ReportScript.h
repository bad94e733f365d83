#pragma once
// The expression sandbox of the report engine. Expressions run in a child
// process of our own (vtxscript, beside the program) under a memory limit:
// a QJSEngine holding only the ECMAScript built-ins, the registered report
// functions (called back in this process), the current row of each dataset
// (SQL01.Name ...) and PageNo/TotalPages. One evaluation that runs past its
// time-out is interrupted (#ERR, the report goes on); one that cannot be
// interrupted (a long native call), a host that dies (out of memory) or a
// run whose expressions together pass the time budget stops the run.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <memory>
#include <vector>

namespace report {

struct Dataset;

class Script {
public:
    Script();
    ~Script();

    // The template's expressions, compiled in the host when the first one
    // is evaluated; a failure is reported each time that one is evaluated.
    // A text answer longer than its limit (at most wire::kMaxAnswerChars)
    // is cut by the host before it crosses.
    void compile(const std::vector<QString>& expressions, const std::vector<int>& answerLimits = {});
    void setTimeout(int ms);
    void setBudget(int ms);
    void setMemoryLimit(int megabytes);
    void setPage(int pageNo, int totalPages);
    void setRow(const QString& dataset, const Dataset* data, int row);
    // Forgets the rows handed to scripts (the datasets may have changed)
    // and starts a new run: its time budget counts from here.
    void resetRows();
    // Time the run spent before resetRows (reading its template): it counts
    // against the budget.
    void addSpent(qint64 ms);
    // A flag that stops the run when it is set (another thread's).
    void setCancel(const std::atomic<bool>* cancel);
    // Whether the run may go on: false once it was stopped, cancelled or
    // past its time budget; stopped() then says why.
    bool goOn();
    // Stops the run for the reason given (the first reason stays).
    void stopRun(const QString& reason);
    // What the answers run ahead for rows to come hold, in bytes.
    qint64 heldBytes() const;

    // Runs compiled expression n; on failure error holds the reason. One
    // expression runs once for one set of rows and page: again, it answers
    // the same. One that reads nothing but the rows it names, the page and
    // the registered functions runs once for one state of those.
    QVariant evaluate(int n, QString* error);
    // Runs those of the expressions not yet run for the current rows and
    // page in one exchange with the host (a band's expressions).
    void prefetch(const std::vector<int>& expressions);
    // The same, and for up to `rows` of the following rows of one dataset
    // (a detail band over its rows), when every one of the expressions
    // reads only what it names and not the page: their answers are kept
    // until those rows come.
    void prefetchRows(const std::vector<int>& expressions, const QString& dataset, int rows);
    QVariant evaluateSource(const QString& source, QString* error);

    // Expression n for the current rows and page, queued to run with the
    // others queued in one exchange with the host; flush() runs them and
    // answers in the order queued. Nothing else is evaluated in between.
    struct Answer {
        QVariant value;
        QString error;
    };
    void queue(int n);
    std::vector<Answer> flush();

    // Why the run must stop (empty while it may go on).
    QString stopped() const;
    // The path of the script host this process starts.
    static QString hostPath();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace report
