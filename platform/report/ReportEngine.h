#pragma once
// The program's own report engine: a JSON template (format in README.md of
// this folder) run over up to five datasets "SQL01".."SQL05" into pages of
// drawing operations, which are painted on any QPainter: the preview, a
// printer or a PDF file. Expressions are JavaScript run in a sandboxed
// QJSEngine in a child process (ReportScript.h): only the ECMAScript
// built-ins and the registered report functions, under a time-out per
// expression, a time budget for the run and a memory limit.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace report {

// One dataset as the engine reads it: column names and fully read rows.
// Blob columns hold QByteArray values.
struct Dataset {
    QStringList columns;
    QVector<QVector<QVariant>> rows;

    // -1 when there is no such column; names compare without regard to case.
    int columnIndex(const QString& name) const;
    void reindex();

private:
    QHash<QString, int> index_;
};

// A function that templates may call; registered once for the whole run.
struct ReportFunction {
    QString name;
    QString signature; // as listed to template designers
    QString category;
    std::function<QVariant(const QVariantList&)> call;
};

class FunctionRegistry {
public:
    static FunctionRegistry& instance();
    // A second registration of a name replaces the first.
    void add(ReportFunction f);
    const std::vector<ReportFunction>& functions() const { return functions_; }
    const ReportFunction* find(const QString& name) const;

private:
    std::vector<ReportFunction> functions_;
};

// Masks shared by templates and grids: "#,##0.00", "0.00;(0.00)", "0%"
// for numbers; Qt date letters ("yyyy/MM/dd", "dd MMM yyyy") for dates,
// read from text as yyyy/mm/dd or yyyy-mm-dd.
QString formatValue(const QVariant& value, const QString& mask);

// The digits of |value| rounded to `decimals` places, without a point
// ("101" for 1.005 at 2 places). Rounded in decimal from the value's text of
// 15 significant digits, halves away from zero, so that every printed
// figure and every amount in words agree. Empty for a non-finite value.
QString roundedDigits(double value, int decimals);
// The significant digits a figure may show: those a double carries exactly
// through its decimal text. Rounded digits longer than this are not shown
// (a mask prints "#" marks; amounts in words are refused).
constexpr int kExactDigits = 15;

// One drawing operation in page coordinates (points, 1/72 inch, from the
// top left corner of the paper).
struct Op {
    enum Kind { Text, Line, Box, Image } kind = Text;
    QRectF rect;
    QString text;
    int font = 0;   // index into Document::fonts
    int flags = 0;  // Qt::AlignmentFlag | Qt::TextWordWrap
    QColor color = Qt::black;
    QColor fill;    // invalid: no fill
    qreal pen = 0;  // line width in points; 0 draws no border for boxes
    QImage image;
};

struct Page {
    std::vector<Op> ops;
};

struct Document {
    QSizeF pageSize; // points
    std::vector<QFont> fonts; // point sizes as designed
    std::vector<Page> pages;
    QStringList errors; // failed expressions and images (the report went on)
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Reads a template; false with the reason for anything that is not a
    // template of this engine.
    bool load(const QByteArray& templateText, QString* error);
    // The datasets of this run by pipeline name ("SQL01" ...); not owned.
    void setDataset(const QString& name, const Dataset* data);
    // Lays the report out into pages (two passes when the template shows
    // the page count). False, with no pages, when nothing could be laid out
    // or the run was stopped (its time budget, its memory bound, the script
    // host's memory, an expression that could not be interrupted, the
    // cancel flag): error says which. May run on a thread of its own while
    // the application's thread handles its events: registered functions
    // are called there.
    bool run(Document& out, QString* error);

    // A runaway expression is interrupted after this long (2 s); it prints
    // the error marker and the report goes on.
    void setExpressionTimeout(int ms);
    // One run, from its first expression to its last page, may take this
    // long (30 s): script, layout and the page-count pass together.
    void setTimeBudget(int ms);
    // The script host's memory limit (256 MB of address space; it needs 80).
    void setMemoryLimit(int megabytes);
    // What the pages of one run (and the answers run ahead) may hold.
    void setMemoryBound(qint64 bytes);
    static constexpr qint64 kMaxRunBytes = qint64(256) << 20;
    // A template's text, and the pages of one report, at most.
    static constexpr qsizetype kMaxTemplateBytes = qsizetype(16) << 20;
    static constexpr int kMaxPages = 20000;
    // Stops the run soon after the flag is set (from another thread); set
    // before load, it stops the reading of the template as well, whose time
    // counts against the budget of the run that follows.
    void setCancel(const std::atomic<bool>* cancel);
    // Evaluates one expression in the sandbox (for tests and tools).
    QVariant evaluate(const QString& expression, QString* error = nullptr);

    // Marker printed in place of a failed expression.
    static QString errorMarker() { return QStringLiteral("#ERR"); }

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// Paints page index of doc so that the paper fills target (device pixels
// of the painter's device). With stop, asked between operations: once it
// answers true the page is left incomplete and false is returned. Safe on
// any thread (QImage, QPdfWriter devices).
bool renderPage(QPainter& painter, const Document& doc, int index, const QRectF& target, const std::function<bool()>& stop);
void renderPage(QPainter& painter, const Document& doc, int index, const QRectF& target);
// Paints the page's operations from firstOp on, at least one, until stop
// answers true; the operation to go on from (the page's operation count
// when it is done). The preview paints a page so, in slices.
int renderPageFrom(QPainter& painter, const Document& doc, int index, const QRectF& target, int firstOp,
                   const std::function<bool()>& stop);

// What one PDF or print job may take (30 s), checked between operations,
// as the cancel flag is.
constexpr int kOutputBudgetMs = 30000;

// Writes the document as a PDF file; false with the reason (naming the
// path) when the file cannot be written whole: it could not be made, a write
// failed (a full disk, a file size limit), the cancel flag was set or the
// budget ran out. The file then does not exist (one from before stays as it
// was). Safe on any thread; the document must not change meanwhile.
bool writePdf(const Document& doc, const QString& path, QString* error, const QString& title = {},
              const std::atomic<bool>* cancel = nullptr, int timeBudgetMs = kOutputBudgetMs);

} // namespace report
