// The report engine on its own: templates, bands, groups, page count,
// masks, the expression sandbox and PDF output read back with pdftotext.

#include "platform/report/ReportEngine.h"
#include "tests/support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

using namespace report;

namespace {

QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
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
        {0.0, "#,##0.00", "0.00"},
        {"17.5", "R #,##0.00", "R 17.50"},
        {0.155, "0%", "16%"},
        {42, "0000", "0042"},
        {"abc", "#,##0.00", "abc"},
        {"2026/12/17", "dd MMM yyyy", "17 Dec 2026"},
        {"2026-01-05 10:00", "yyyy/MM/dd", "2026/01/05"},
        {12.0, "", "12"},
        {12.25, "", "12.25"},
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
