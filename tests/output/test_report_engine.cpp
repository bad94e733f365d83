// The report engine on its own: templates, bands, groups, page count,
// masks, the expression sandbox and PDF output read back with pdftotext.

#include "platform/report/ReportEngine.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolOutput.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <map>
#include <vector>

using namespace report;

namespace {

QString pdfText(const QString& path)
{
    return testsupport::toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

int pdfPages(const QString& path)
{
    const QString out = testsupport::toolOutput(QStringLiteral("pdfinfo"), {path});
    for (const QString& line : out.split('\n'))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

Dataset lines(int n)
{
    Dataset d;
    d.columns = {"Dept", "Code", "Amount"};
    for (int i = 0; i < n; ++i)
        d.rows.push_back({i < n / 2 ? "BAKERY" : "DAIRY", QStringLiteral("ITEM%1").arg(i, 4, 10, QChar('0')), 1000.5 + i});
    return d;
}

const char* kListTemplate = R"J({
  "format": "vtx-report", "version": 1,
  "page": {"size": "A4", "margins": [15, 10, 15, 10]},
  "bands": [
    {"type": "title", "height": 12, "items": [
      {"type": "text", "x": 0, "y": 0, "w": 180, "h": 10, "text": "Stock List", "font": {"size": 16, "bold": true}}]},
    {"type": "columnHeader", "height": 6, "items": [
      {"type": "text", "x": 0, "y": 0, "w": 40, "text": "Code"},
      {"type": "text", "x": 120, "y": 0, "w": 60, "text": "Amount", "align": "right"},
      {"type": "line", "x1": 0, "y1": 6, "x2": 180, "y2": 6}]},
    {"type": "detail", "height": 5, "items": [
      {"type": "field", "x": 0, "y": 0, "w": 40, "field": "Code"},
      {"type": "expr", "x": 50, "y": 0, "w": 60, "expr": "SQL01.Code.toLowerCase() + '!'"},
      {"type": "field", "x": 120, "y": 0, "w": 60, "field": "Amount", "mask": "#,##0.00", "align": "right"}]},
    {"type": "summary", "height": 8, "items": [
      {"type": "text", "x": 0, "y": 0, "w": 40, "text": "Grand total"},
      {"type": "field", "x": 120, "y": 0, "w": 60, "field": "Amount", "aggregate": "sum", "mask": "#,##0.00", "align": "right"}]},
    {"type": "pageFooter", "height": 6, "items": [
      {"type": "expr", "x": 0, "y": 0, "w": 180, "expr": "'Page ' + PageNo + ' of ' + TotalPages", "align": "center"}]}
  ],
  "groups": [
    {"name": "dept", "field": "Dept",
     "header": {"height": 6, "items": [{"type": "field", "x": 0, "y": 0, "w": 80, "field": "Dept", "font": {"bold": true}}]},
     "footer": {"height": 6, "items": [
       {"type": "expr", "x": 0, "y": 0, "w": 80, "expr": "'Total ' + SQL01.Dept"},
       {"type": "field", "x": 120, "y": 0, "w": 60, "field": "Amount", "aggregate": "sum", "reset": "dept", "mask": "#,##0.00", "align": "right"}]}}
  ]
})J";

QStringList pageTexts(const Document& doc, int page)
{
    QStringList out;
    for (const Op& op : doc.pages[page].ops)
        if (op.kind == Op::Text)
            out << op.text;
    return out;
}

} // namespace

TEST(ReportEngine, ListWithGroupsTotalsAndPageCountRendersToPdf)
{
    Dataset d = lines(120);
    Engine e;
    QString err;
    ASSERT_TRUE(e.load(kListTemplate, &err)) << err.toStdString();
    e.setDataset("SQL01", &d);
    Document doc;
    ASSERT_TRUE(e.run(doc, &err));
    EXPECT_TRUE(doc.errors.isEmpty()) << doc.errors.join('\n').toStdString();
    const int pages = static_cast<int>(doc.pages.size());
    ASSERT_GE(pages, 3);
    // Every page ends with its footer and knows the page count.
    for (int p = 0; p < pages; ++p)
        EXPECT_TRUE(pageTexts(doc, p).contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages)));
    // Title only on the first page, column header on each.
    EXPECT_TRUE(pageTexts(doc, 0).contains("Stock List"));
    EXPECT_FALSE(pageTexts(doc, 1).contains("Stock List"));
    EXPECT_TRUE(pageTexts(doc, 1).contains("Code"));

    QStringList all;
    for (int p = 0; p < pages; ++p)
        all << pageTexts(doc, p);
    // Bakery: rows 0..59, 1000.5 + i; dairy rows 60..119.
    double bakery = 0, dairy = 0;
    for (int i = 0; i < 120; ++i)
        (i < 60 ? bakery : dairy) += 1000.5 + i;
    EXPECT_TRUE(all.contains("Total BAKERY"));
    EXPECT_TRUE(all.contains(formatValue(bakery, "#,##0.00")));
    EXPECT_TRUE(all.contains(formatValue(dairy, "#,##0.00")));
    EXPECT_TRUE(all.contains(formatValue(bakery + dairy, "#,##0.00")));
    EXPECT_TRUE(all.contains("item0007!"));

    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.str()) + "/list.pdf";
    ASSERT_TRUE(writePdf(doc, path, &err)) << err.toStdString();
    EXPECT_EQ(pdfPages(path), pages);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains("Stock List"));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of %1").arg(pages)));
    EXPECT_TRUE(text.contains("ITEM0119"));
    EXPECT_TRUE(text.contains("1,119.50"));
}

TEST(ReportEngine, SubDetailLinkedToMasterAndImagesFromBlobs)
{
    Dataset hdr;
    hdr.columns = {"DocNo", "Logo"};
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
    }
    hdr.rows = {{"A1", png}, {"A2", QByteArray()}};
    Dataset det;
    det.columns = {"DocNo", "Line"};
    det.rows = {{"A1", "a1-first"}, {"A2", "a2-only"}, {"A1", "a1-second"}};
    const char* tpl = R"J({"format": "vtx-report",
      "bands": [
        {"type": "detail", "height": 20, "items": [
          {"type": "field", "x": 0, "y": 0, "w": 30, "field": "DocNo"},
          {"type": "image", "x": 40, "y": 0, "w": 20, "h": 20, "field": "Logo"}]},
        {"type": "detail", "dataset": "SQL02", "link": {"master": "DocNo", "detail": "DocNo"}, "height": 5, "items": [
          {"type": "field", "x": 10, "y": 0, "w": 30, "field": "Line"}]}]})J";
    Engine e;
    QString err;
    ASSERT_TRUE(e.load(tpl, &err)) << err.toStdString();
    e.setDataset("SQL01", &hdr);
    e.setDataset("SQL02", &det);
    Document doc;
    ASSERT_TRUE(e.run(doc, &err));
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(pageTexts(doc, 0), (QStringList{"A1", "a1-first", "a1-second", "A2", "a2-only"}));
    int images = 0;
    for (const Op& op : doc.pages[0].ops)
        if (op.kind == Op::Image) {
            ++images;
            EXPECT_NEAR(op.rect.width(), op.rect.height() * 2, 0.01); // aspect kept: 20x10 in a square
        }
    EXPECT_EQ(images, 1); // the empty blob draws nothing
}

TEST(ReportEngine, UnrecognisedTemplatesAreRefused)
{
    Engine e;
    QString err;
    for (const char* bad : {"", "not json", "{\"bands\": []}", "{\"format\": \"other\"}", "PK\x03\x04binary"}) {
        err.clear();
        EXPECT_FALSE(e.load(bad, &err)) << bad;
        EXPECT_EQ(err, "Unrecognised report template");
    }
    EXPECT_FALSE(e.load(R"J({"format": "vtx-report", "bands": [{"type": "sideways"}]})J", &err));
    EXPECT_TRUE(err.contains("sideways"));
}

TEST(ReportEngine, FailingAndRunawayExpressionsPrintMarkerAndTheReportGoesOn)
{
    const char* tpl = R"J({"format": "vtx-report",
      "bands": [{"type": "detail", "height": 5, "items": [
        {"type": "expr", "x": 0, "y": 0, "w": 30, "expr": "SQL01.Code.nosuch.deeper"},
        {"type": "expr", "x": 30, "y": 0, "w": 30, "expr": "(function(){ while (true) {} })()"},
        {"type": "expr", "x": 60, "y": 0, "w": 30, "expr": "syntax error here ("},
        {"type": "field", "x": 90, "y": 0, "w": 30, "field": "Code"}]}]})J";
    Dataset d;
    d.columns = {"Code"};
    d.rows = {{"X1"}, {"X2"}};
    Engine e;
    e.setExpressionTimeout(200);
    QString err;
    ASSERT_TRUE(e.load(tpl, &err)) << err.toStdString();
    e.setDataset("SQL01", &d);
    Document doc;
    ASSERT_TRUE(e.run(doc, &err));
    EXPECT_EQ(pageTexts(doc, 0), (QStringList{"#ERR", "#ERR", "#ERR", "X1", "#ERR", "#ERR", "#ERR", "X2"}));
    EXPECT_TRUE(doc.errors.join('\n').contains("interrupted"));
}

// Templates are outside input: none may crash or freeze the program. Each
// hostile one ends the run in bounded time with the reason, and the engine
// runs the next report as before.
TEST(ReportEngine, HostileExpressionsStopTheRunAndTheProgramLivesOn)
{
    struct Case {
        const char* what;
        const char* expr;
        int timeoutMs, budgetMs, memoryMb;
        const char* reason;
    } cases[] = {
        // Grows by 200 MB a step: past the limit in a fraction of a second of
        // work, so that a starved machine still gets there within the time-out.
        {"memory", "(function(){ var a = []; for (;;) a.push('x'.repeat(1e8)); })()", 20000, 30000, 256, "memory"},
        // Seconds in one built-in that never looks at the interrupt (sort does,
        // and on a quiet machine finished each row within the grace).
        {"long native call", "JSON.stringify(new Array(1e7).fill('abc')).length", 300, 30000, 2048,
         "longer than 300 ms and could not be interrupted"},
        // The budget, or on a starved machine the kill of one late answer.
        {"loop in every row", "(function(){ while (true) {} })()", 100, 1000, 256, "longer than"},
    };
    Dataset d;
    d.columns = {"Code"};
    for (int i = 0; i < 1000; ++i)
        d.rows.push_back({QStringLiteral("R%1").arg(i)});
    for (const auto& c : cases) {
        const QByteArray tpl = QByteArray(R"J({"format": "vtx-report", "bands": [{"type": "detail", "height": 5, "items": [
            {"type": "field", "x": 0, "y": 0, "w": 30, "field": "Code"},
            {"type": "expr", "x": 30, "y": 0, "w": 60, "expr": ")J") + c.expr + R"J("}]}]})J";
        Engine e;
        e.setExpressionTimeout(c.timeoutMs);
        e.setTimeBudget(c.budgetMs);
        e.setMemoryLimit(c.memoryMb);
        QString err;
        ASSERT_TRUE(e.load(tpl, &err)) << err.toStdString();
        e.setDataset("SQL01", &d);
        Document doc;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(e.run(doc, &err)) << c.what;
        EXPECT_LT(t.elapsed(), 2 * 30000) << c.what; // twice the longest budget here
        EXPECT_TRUE(err.startsWith("The report was stopped")) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(c.reason)) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(doc.pages.empty()) << c.what;
    }
    Engine e;
    QString err;
    EXPECT_EQ(e.evaluate("SQL01.Code === undefined ? 6 * 7 : 0", &err).toInt(), 42) << err.toStdString();
}

// The script host is spawned, not forked from this process: a fork would
// leave every page here copy-on-write, so that writing to the report's rows
// afterwards faulted once per page (seconds for a large statement).
TEST(ReportEngine, StartingTheScriptHostLeavesThisProcesssMemoryAlone)
{
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<char> rows(64u << 20);
    for (std::size_t i = 0; i < rows.size(); i += page)
        rows[i] = 1;
    Engine e;
    QString err;
    ASSERT_EQ(e.evaluate("6 * 7", &err).toInt(), 42) << err.toStdString();
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    for (std::size_t i = 0; i < rows.size(); i += page)
        ++rows[i];
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_minflt - before.ru_minflt, static_cast<long>(rows.size() / page / 10));
}

TEST(ReportEngine, ExpressionsSeeRowsPagesAndTheirOwnGlobalsOnly)
{
    const char* tpl = R"J({"format": "vtx-report",
      "bands": [{"type": "detail", "height": 5, "items": [
        {"type": "expr", "x": 0, "y": 0, "w": 60, "expr": "SQL01.Code + '/' + SQL01.Qty * 2 + '/' + (SQL01.Note === '') + '/' + SQL01.Pic + '/' + PageNo"},
        {"type": "expr", "x": 60, "y": 0, "w": 60, "expr": "typeof n === 'undefined' ? (n = 1) : ++n"}]}]})J";
    Dataset d;
    d.columns = {"Code", "Qty", "Note", "Pic"};
    d.rows = {{"A1", 3, QVariant(), QByteArray("\x89PNG")}, {"B2", 4.5, "x", QByteArray()}};
    Engine e;
    QString err;
    ASSERT_TRUE(e.load(tpl, &err));
    e.setDataset("SQL01", &d);
    Document doc;
    ASSERT_TRUE(e.run(doc, &err)) << err.toStdString();
    EXPECT_EQ(pageTexts(doc, 0), (QStringList{"A1/6/true/null/1", "1", "B2/9/false/null/1", "2"}));
    // A second engine starts clean.
    Engine other;
    EXPECT_EQ(other.evaluate("typeof n", &err).toString(), "undefined") << err.toStdString();
}

// An expression that reads nothing but the rows it names, the page and the
// registered functions is run once for one state of those (the footer's
// report name once a run, the page count once a page); any other is run
// every time it is asked for, as a template's own state may change it.
TEST(ReportEngine, ExpressionsThatReadOnlyWhatTheyNameRunOnceForEachStateOfThat)
{
    struct Case {
        const char* expr; // F() is the case's own counting function
        bool once;        // per run; else per page
    } cases[] = {
        {"'Printed by ' + F()", true},
        {"F() + Math.round(2.5) + String(1.5) + parseInt('7')", true},
        {"F() == 1 ? 'x' : 'y'", true},
        {"F() >= 0 && 1 != 2 && 1 !== 3 && 1 <= 9", true},
        {"(n = F())", false},
        {"F() + (typeof n)", false},
        {"F() + Math.random()", false},
        {"F() + [1].length", false},
        {"F() + (function(){ return 1; })()", false},
        {"F() + (x => 1)(0)", false},
        {"F() + 'a'.constructor.constructor('return 1')()", false},
        {"F() + /=/.test('=')", false},
        {"F() + `${1}`", false},
        {"F() + (k <<= 1)", false},
        {"F() + (SQL01.Code += 'x')", false},
        {"F() + (SQL01.Code++)", false},
        {"F() + new Date().getDay()", false},
        {"F() + this", false},
        {"F() + {a: 1}.a", false},
    };
    std::vector<int> calls(std::size(cases));
    QString footer;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QString name = QStringLiteral("CountCalls%1").arg(i);
        FunctionRegistry::instance().add({name, "", "", [&calls, i](const QVariantList&) { return QVariant(++calls[i]); }});
        QString expr = QString::fromLatin1(cases[i].expr).replace("F()", name + "()");
        footer += QStringLiteral(R"J(,{"type": "expr", "x": 0, "y": 0, "w": 5, "h": 5, "expr": %1})J")
                      .arg(QString::fromUtf8(QJsonDocument(QJsonArray{expr}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
    }
    const QByteArray tpl = (QStringLiteral(R"J({"format": "vtx-report", "bands": [
        {"type": "detail", "height": 50, "items": [{"type": "field", "x": 0, "y": 0, "w": 30, "field": "Code"}]},
        {"type": "pageFooter", "height": 6, "items": [
          {"type": "expr", "x": 0, "y": 0, "w": 60, "expr": "'Page ' + PageNo + ' of ' + TotalPages + CountPages()"})J") +
                            footer + "]}]}")
                               .toUtf8();
    int pageCalls = 0;
    FunctionRegistry::instance().add({"CountPages", "", "", [&pageCalls](const QVariantList&) { return QVariant(++pageCalls > 0 ? "" : "-"); }});
    Dataset d;
    d.columns = {"Code"};
    for (int i = 0; i < 20; ++i)
        d.rows.push_back({QStringLiteral("R%1").arg(i)});
    Engine e;
    QString err;
    ASSERT_TRUE(e.load(tpl, &err)) << err.toStdString();
    e.setDataset("SQL01", &d);
    Document doc;
    ASSERT_TRUE(e.run(doc, &err)) << err.toStdString();
    const int pages = static_cast<int>(doc.pages.size());
    ASSERT_GE(pages, 3);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(calls[i], cases[i].once ? 1 : pages) << cases[i].expr;
    // The page count: once a page, in the second pass only, each page its own.
    EXPECT_EQ(pageCalls, pages);
    for (int p = 0; p < pages; ++p)
        EXPECT_TRUE(pageTexts(doc, p).contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages)));
    // A second run asks again.
    ASSERT_TRUE(e.run(doc, &err));
    EXPECT_EQ(calls[0], 2);
}

// The main detail band's expressions, when they read only what they name,
// run for many rows in one exchange with the script host, ahead of the rows'
// layout; each row still gets its own answer, a failing one included.
TEST(ReportEngine, ADetailBandsExpressionsRunManyRowsAheadEachRowAnsweredAsItsOwn)
{
    const char* tpl = R"J({"format": "vtx-report", "bands": [
        {"type": "detail", "height": 50, "items": [
          {"type": "expr", "x": 0, "y": 0, "w": 60, "expr": "SQL01.Code + '|' + SeenAt(SQL01.Code)"},
          {"type": "expr", "x": 60, "y": 0, "w": 30, "expr": "SQL01.Num.toFixed(1)"},
          {"type": "expr", "x": 90, "y": 0, "w": 30, "expr": "'fixed'"}]}]})J";
    Document doc;
    std::map<QString, int> pagesWhenSeen;
    FunctionRegistry::instance().add({"SeenAt", "", "", [&](const QVariantList& a) {
                                          pagesWhenSeen[a.value(0).toString()] = static_cast<int>(doc.pages.size());
                                          return QVariant(QStringLiteral("seen"));
                                      }});
    Dataset d;
    d.columns = {"Code", "Num"};
    constexpr int kRows = 300; // not a whole number of blocks
    for (int i = 0; i < kRows; ++i)
        d.rows.push_back({QStringLiteral("R%1").arg(i), i == 140 ? QVariant(QStringLiteral("text")) : QVariant(i / 2.0)});
    Engine e;
    QString err;
    ASSERT_TRUE(e.load(tpl, &err)) << err.toStdString();
    e.setDataset("SQL01", &d);
    ASSERT_TRUE(e.run(doc, &err)) << err.toStdString();
    QStringList texts;
    for (int p = 0; p < static_cast<int>(doc.pages.size()); ++p)
        texts << pageTexts(doc, p);
    QStringList expected;
    for (int i = 0; i < kRows; ++i)
        expected << QStringLiteral("R%1|seen").arg(i) << (i == 140 ? Engine::errorMarker() : QString::number(i / 2.0, 'f', 1))
                 << QStringLiteral("fixed");
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(static_cast<int>(pagesWhenSeen.size()), kRows);
    ASSERT_GT(doc.pages.size(), 20u);
    // Row 127 is far down the report, yet it ran while the first page was laid out.
    EXPECT_EQ(pagesWhenSeen["R127"], 1);
    EXPECT_LT(pagesWhenSeen["R299"], static_cast<int>(doc.pages.size()));
    ASSERT_FALSE(doc.errors.isEmpty());
    EXPECT_TRUE(doc.errors.front().contains("toFixed")) << doc.errors.front().toStdString();
}

// The page count is filled many pages at a time; an expression there that
// never ends still stops the run at its time budget.
TEST(ReportEngine, ARunawayPageCountStopsAtTheBudget)
{
    const char* tpl = R"J({"format": "vtx-report", "bands": [
        {"type": "detail", "height": 50, "items": [{"type": "field", "x": 0, "y": 0, "w": 30, "field": "Code"}]},
        {"type": "pageFooter", "height": 6, "items": [
          {"type": "expr", "x": 0, "y": 0, "w": 60, "expr": "TotalPages + (function(){ while (true) {} })()"}]}]})J";
    Dataset d;
    d.columns = {"Code"};
    for (int i = 0; i < 400; ++i)
        d.rows.push_back({QStringLiteral("R%1").arg(i)});
    Engine e;
    e.setExpressionTimeout(100);
    e.setTimeBudget(1000);
    QString err;
    ASSERT_TRUE(e.load(tpl, &err));
    e.setDataset("SQL01", &d);
    Document doc;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(e.run(doc, &err));
    // 80 pages of 100 ms each would take 8 s.
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(err.contains("longer than")) << err.toStdString();
    EXPECT_TRUE(doc.pages.empty());
}

TEST(ReportEngine, NumbersAreNeverCutTheyShrinkOrShowMarks)
{
    const char* tpl = R"J({"format": "vtx-report", "font": {"family": "DejaVu Sans", "size": 9},
      "bands": [{"type": "detail", "height": 6, "items": [
        {"type": "field", "x": 0, "y": 0, "w": 15, "field": "Qty", "mask": "#,##0.00", "align": "right"},
        {"type": "field", "x": 20, "y": 0, "w": 30, "field": "Qty", "mask": "#,##0.00", "align": "right"},
        {"type": "field", "x": 55, "y": 0, "w": 4, "field": "Qty", "mask": "#,##0.00", "align": "right"},
        {"type": "expr", "x": 60, "y": 0, "w": 10, "expr": "SQL01.Qty * 1000", "align": "right"},
        {"type": "field", "x": 75, "y": 0, "w": 10, "field": "Name"}]}]})J";
    Dataset d;
    d.columns = {"Qty", "Name"};
    d.rows = {{99999.0, "A rather long name"}};
    Engine e;
    QString err;
    ASSERT_TRUE(e.load(tpl, &err));
    e.setDataset("SQL01", &d);
    Document doc;
    ASSERT_TRUE(e.run(doc, &err)) << err.toStdString();
    const auto& ops = doc.pages[0].ops;
    ASSERT_EQ(ops.size(), 5u);
    QImage device(4, 4, QImage::Format_RGB32);
    device.setDotsPerMeterX(qRound(72 / 0.0254));
    device.setDotsPerMeterY(qRound(72 / 0.0254));
    auto fits = [&](const Op& op) { return QFontMetricsF(doc.fonts[op.font], &device).horizontalAdvance(op.text) <= op.rect.width(); };
    // 15 mm: the whole figure in a smaller font, not below the floor.
    EXPECT_EQ(ops[0].text, "99,999.00");
    EXPECT_TRUE(fits(ops[0]));
    EXPECT_LT(doc.fonts[ops[0].font].pointSizeF(), 9);
    EXPECT_GE(doc.fonts[ops[0].font].pointSizeF(), 6);
    // Room enough: as designed.
    EXPECT_EQ(ops[1].text, "99,999.00");
    EXPECT_EQ(doc.fonts[ops[1].font].pointSizeF(), 9);
    // Too narrow even at the floor: marks only.
    EXPECT_FALSE(ops[2].text.isEmpty());
    EXPECT_EQ(ops[2].text, QString(ops[2].text.size(), '#'));
    EXPECT_TRUE(fits(ops[2]));
    // A number from an expression without a mask: marks rather than a cut figure.
    EXPECT_TRUE(ops[3].text == "99999000" ? fits(ops[3]) : ops[3].text == QString(ops[3].text.size(), '#'))
        << ops[3].text.toStdString();
    EXPECT_TRUE(fits(ops[3]));
    // Text is left as it is.
    EXPECT_EQ(ops[4].text, "A rather long name");
    EXPECT_EQ(doc.fonts[ops[4].font].pointSizeF(), 9);

    testsupport::TempDir dir;
    const QString pdf = QString::fromStdString(dir.str()) + "/numbers.pdf";
    ASSERT_TRUE(writePdf(doc, pdf, &err));
    EXPECT_TRUE(pdfText(pdf).contains("99,999.00"));
}

TEST(ReportEngine, SandboxHasNoHostAccess)
{
    Engine e;
    for (const char* name : {"XMLHttpRequest", "Qt", "print", "console", "require", "process", "fetch", "gc"}) {
        QString err;
        EXPECT_EQ(e.evaluate(QStringLiteral("typeof ") + name, &err).toString(), "undefined") << name;
    }
    QString err;
    EXPECT_EQ(e.evaluate("Math.max(2, 7) + 'x'", &err).toString(), "7x");
}

TEST(ReportEngine, Masks)
{
    struct Case {
        QVariant v;
        const char* mask;
        const char* out;
    } cases[] = {
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {-1234.5, "#,##0.00", "-1,234.50"},
        {-1234.5, "#,##0.00;(#,##0.00)", "(1,234.50)"},
        {0.125, "0.00", "0.13"},
        {2.675, "0.00", "2.68"},
        {1.005, "#,##0.00", "1.01"},
        {1.00499999999999, "0.00", "1.00"}, // below the half in decimal
        {99999.995, "#,##0.00", "100,000.00"},
        {-0.004, "0.00", "0.00"},
        // Past 15 significant digits a figure would be changed: marks instead.
        {1e20, "#,##0", "###########################"},
        {999999999999999.0, "#,##0", "999,999,999,999,999"},
        {1000000000000000.0, "#,##0", "#####################"},
        {0.0, "#,##0.00", "0.00"},
        {"17.5", "R #,##0.00", "R 17.50"},
        {0.155, "0%", "16%"},
        {42, "0000", "0042"},
        {"abc", "#,##0.00", "abc"},
        {"2026/12/17", "dd MMM yyyy", "17 Dec 2026"},
        {"2026-01-05 10:00", "yyyy/MM/dd", "2026/01/05"},
        {12.0, "", "12"},
        {12.25, "", "12.25"},
        // Exactly half at the 15th digit rounds away from zero, as every
        // figure printed before (not to the even digit).
        {322127817199010.5, "#,##0", "322,127,817,199,011"},
        {-322127817199012.5, "#,##0", "-322,127,817,199,013"},
        {9999999999999.95, "0.0", "10000000000000.0"},
        {99999999999999.95, "0.0", "#################"}, // rounds to 16 digits
        {0.0, "0.00;-0.00;nil", "nil"},
        {-3.5, "0;minus 0", "minus 4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatValue(c.v, c.mask).toStdString(), c.out) << c.mask;
}

TEST(ReportEngine, RegisteredFunctionsAreCallable)
{
    FunctionRegistry::instance().add({"TwiceOf", "function TwiceOf(a: Integer): Integer;", "Test",
                                      [](const QVariantList& a) { return QVariant(a.value(0).toInt() * 2); }});
    Engine e;
    QString err;
    EXPECT_EQ(e.evaluate("TwiceOf(21)", &err).toInt(), 42) << err.toStdString();
    EXPECT_EQ(e.evaluate("TwiceOf('4') + 1", &err).toInt(), 9) << err.toStdString();
}
