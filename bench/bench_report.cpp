// Report engine speed: a 10,000-row list report rendered to PDF, side by
// side with the same rows laid out as a QTextDocument table printed to PDF
// (Qt's own route). Prints pages per second of both and
//   BENCH report_pdf_vs_textdocument ratio=<engine pages/s / QTextDocument pages/s> goal>=3
// and the layout of the same rows with three expressions a row against the
// layout with fields only (the script host's cost per evaluation):
//   BENCH report_expressions_vs_fields ratio=<with expressions / fields only> goal<=4
// Reading a template of 100,000 items over 900 fonts against the same items
// in one font (reading stays linear in the items):
//   BENCH report_load_fonts_vs_one_font ratio=<900 fonts / one font> goal<=3
// Painting a page of 100 items of 'a' and 40,000 combining marks against
// the same items with 30 marks, as many as stream-safe text has:
//   BENCH report_paint_marks_vs_stream_safe ratio=<40,000 marks / 30 marks> goal<=2

#include "platform/report/ReportEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char* kTemplate = R"J({"format": "vtx-report",
  "page": {"size": "A4", "margins": [15, 10, 15, 10]},
  "font": {"family": "DejaVu Sans", "size": 8},
  "bands": [
    {"type": "title", "height": 10, "items": [{"type": "text", "x": 0, "y": 0, "w": 180, "h": 8, "text": "Stock list", "font": {"size": 14, "bold": true}}]},
    {"type": "columnHeader", "height": 6, "items": [
      {"type": "text", "x": 0, "y": 0, "w": 25, "h": 5, "text": "Code", "font": {"bold": true}},
      {"type": "text", "x": 26, "y": 0, "w": 80, "h": 5, "text": "Description", "font": {"bold": true}},
      {"type": "text", "x": 107, "y": 0, "w": 20, "h": 5, "text": "Qty", "align": "right", "font": {"bold": true}},
      {"type": "text", "x": 128, "y": 0, "w": 25, "h": 5, "text": "Price", "align": "right", "font": {"bold": true}},
      {"type": "text", "x": 154, "y": 0, "w": 26, "h": 5, "text": "Total", "align": "right", "font": {"bold": true}},
      {"type": "line", "x1": 0, "y1": 5.5, "x2": 180, "y2": 5.5}]},
    {"type": "detail", "height": 4.5, "items": [
      {"type": "field", "x": 0, "y": 0, "w": 25, "h": 4.5, "field": "Code"},
      {"type": "field", "x": 26, "y": 0, "w": 80, "h": 4.5, "field": "Description"},
      {"type": "field", "x": 107, "y": 0, "w": 20, "h": 4.5, "field": "Qty", "mask": "#,##0", "align": "right"},
      {"type": "field", "x": 128, "y": 0, "w": 25, "h": 4.5, "field": "Price", "mask": "#,##0.00", "align": "right"},
      {"type": "field", "x": 154, "y": 0, "w": 26, "h": 4.5, "field": "Total", "mask": "#,##0.00", "align": "right"}]},
    {"type": "summary", "height": 6, "items": [
      {"type": "field", "x": 154, "y": 0, "w": 26, "h": 5, "field": "Total", "aggregate": "sum", "mask": "#,##0.00", "align": "right"}]},
    {"type": "pageFooter", "height": 5, "items": [
      {"type": "expr", "x": 0, "y": 0, "w": 180, "h": 5, "expr": "'Page ' + PageNo + ' of ' + TotalPages", "align": "center"}]}]})J";

report::Dataset rows(int n)
{
    report::Dataset d;
    d.columns = {"Code", "Description", "Qty", "Price", "Total"};
    d.rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double qty = 1 + i % 17, price = 3.5 + (i % 250) * 1.37;
        d.rows.push_back({QStringLiteral("STK%1").arg(i, 5, 10, QChar('0')),
                          QStringLiteral("Stock item number %1 of the benchmark list").arg(i), qty, price, qty * price});
    }
    d.reindex();
    return d;
}

double engineRun(const report::Dataset& d, const QString& path, int* pages)
{
    QElapsedTimer t;
    t.start();
    report::Engine e;
    QString err;
    if (!e.load(kTemplate, &err)) {
        std::fprintf(stderr, "template: %s\n", qPrintable(err));
        return -1;
    }
    e.setDataset("SQL01", &d);
    report::Document doc;
    e.run(doc, &err);
    if (!report::writePdf(doc, path, &err)) {
        std::fprintf(stderr, "pdf: %s\n", qPrintable(err));
        return -1;
    }
    *pages = static_cast<int>(doc.pages.size());
    return t.nsecsElapsed() / 1e9;
}

// Pages of a PDF file as Qt writes it: one "/Type /Page" object per page.
int pdfPageCount(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray pdf = f.readAll();
    return static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page/") +
                            pdf.count("/Type /Page>") + pdf.count("/Type /Page "));
}

double textDocumentRun(const report::Dataset& d, const QString& path, int* pages)
{
    QElapsedTimer t;
    t.start();
    QString html;
    html.reserve(d.rows.size() * 200);
    html += "<h2>Stock list</h2><table width=\"100%\" cellspacing=\"0\" cellpadding=\"1\"><thead><tr><th align=left>Code</th>"
            "<th align=left>Description</th><th align=right>Qty</th><th align=right>Price</th><th align=right>Total</th></tr></thead>";
    for (const auto& r : d.rows)
        html += "<tr><td>" + r[0].toString() + "</td><td>" + r[1].toString() + "</td><td align=right>" +
                report::formatValue(r[2], "#,##0") + "</td><td align=right>" + report::formatValue(r[3], "#,##0.00") +
                "</td><td align=right>" + report::formatValue(r[4], "#,##0.00") + "</td></tr>";
    html += "</table>";
    QTextDocument doc;
    QFont f("DejaVu Sans");
    f.setPointSizeF(8);
    doc.setDefaultFont(f);
    doc.setHtml(html);
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 10, 15, 10), QPageLayout::Millimeter));
    doc.print(&writer);
    const double seconds = t.nsecsElapsed() / 1e9;
    *pages = pdfPageCount(path);
    return seconds;
}


// The same list with three expressions in every row instead of fields: what
// the script host costs per evaluation.
QByteArray expressionTemplate()
{
    QByteArray t(kTemplate);
    t.replace(R"J("type": "field", "x": 0, "y": 0, "w": 25, "h": 4.5, "field": "Code")J",
              R"J("type": "expr", "x": 0, "y": 0, "w": 25, "h": 4.5, "expr": "SQL01.Code.toLowerCase()")J");
    t.replace(R"J("type": "field", "x": 26, "y": 0, "w": 80, "h": 4.5, "field": "Description")J",
              R"J("type": "expr", "x": 26, "y": 0, "w": 80, "h": 4.5, "expr": "SQL01.Description + ' (' + SQL01.Qty + ')'")J");
    t.replace(R"J("type": "field", "x": 154, "y": 0, "w": 26, "h": 4.5, "field": "Total")J",
              R"J("type": "expr", "x": 154, "y": 0, "w": 26, "h": 4.5, "expr": "SQL01.Qty * SQL01.Price")J");
    return t;
}

double layoutRun(const report::Dataset& d, const QByteArray& tpl)
{
    QElapsedTimer t;
    t.start();
    report::Engine e;
    QString err;
    if (!e.load(tpl, &err)) {
        std::fprintf(stderr, "template: %s\n", qPrintable(err));
        return -1;
    }
    e.setDataset("SQL01", &d);
    report::Document doc;
    if (!e.run(doc, &err)) {
        std::fprintf(stderr, "run: %s\n", qPrintable(err));
        return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

QByteArray manyItems(int n, int fonts)
{
    QByteArray items;
    for (int i = 0; i < n; ++i) {
        items += i ? "," : "";
        items += R"J({"type": "text", "x": 0, "y": 0, "w": 30, "text": "x", "font": {"size": )J" +
                 QByteArray::number(6 + (i % fonts) * 0.01, 'f', 2) + "}}";
    }
    return R"J({"format": "vtx-report", "bands": [{"type": "detail", "height": 5, "items": [)J" + items + "]}]}";
}

double loadRun(const QByteArray& tpl)
{
    QElapsedTimer t;
    t.start();
    report::Engine e;
    QString err;
    if (!e.load(tpl, &err)) {
        std::fprintf(stderr, "template: %s\n", qPrintable(err));
        return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

// One page of 100 wrapped items of 'a' and `marks` combining acute accents.
report::Document marksPage(int marks)
{
    QByteArray items;
    for (int i = 0; i < 100; ++i)
        items += QByteArray(i ? "," : "") + R"J({"type": "expr", "x": 0, "y": 0, "w": 180, "h": 250, "wrap": true, "valign": "top", "expr": "'a' + '\u0301'.repeat()J" +
                 QByteArray::number(marks) + ")\"}";
    const QByteArray tpl = R"J({"format": "vtx-report", "bands": [{"type": "detail", "height": 260, "items": [)J" + items + "]}]}";
    report::Dataset one;
    one.columns = {"Code"};
    one.rows.push_back({QStringLiteral("A")});
    report::Engine e;
    QString err;
    report::Document doc;
    if (!e.load(tpl, &err) || (e.setDataset("SQL01", &one), !e.run(doc, &err)))
        std::fprintf(stderr, "marks: %s\n", qPrintable(err));
    return doc;
}

double paintRun(const report::Document& doc)
{
    QImage img(794, 1123, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QElapsedTimer t;
    t.start();
    QPainter p(&img);
    report::renderPage(p, doc, 0, QRectF(0, 0, 794, 1123));
    p.end();
    return t.nsecsElapsed() / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void line(const char* name, const std::vector<double>& ratios, const char* goal)
{
    const auto [mn, mx] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("BENCH %s ratio=%.3f goal%s min=%.3f median=%.3f max=%.3f\n", name, median(ratios), goal, *mn,
                median(ratios), *mx);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const report::Dataset d = rows(10000);
    constexpr int kRuns = 5;
    std::vector<double> engineTimes, pdfRatios, exprRatios, exprTimes;
    int enginePages = 0, textPages = 0;
    for (int round = 0; round < kRuns; ++round) {
        const double e = engineRun(d, dir.filePath("engine.pdf"), &enginePages);
        const double q = textDocumentRun(d, dir.filePath("textdocument.pdf"), &textPages);
        const double plain = layoutRun(d, kTemplate);
        const double withExpr = layoutRun(d, expressionTemplate());
        if (e < 0 || q < 0 || plain < 0 || withExpr < 0)
            return 1;
        engineTimes.push_back(e);
        pdfRatios.push_back((enginePages / e) / (textPages / q));
        exprTimes.push_back(withExpr);
        exprRatios.push_back(withExpr / plain);
    }
    const auto [emin, emax] = std::minmax_element(engineTimes.begin(), engineTimes.end());
    std::printf("# report engine to PDF: %d pages, min/median/max %.3f/%.3f/%.3f s over %d runs\n", enginePages, *emin,
                median(engineTimes), *emax, kRuns);
    const auto [xmin, xmax] = std::minmax_element(exprTimes.begin(), exprTimes.end());
    std::printf("# layout with 30,000 expressions: min/median/max %.3f/%.3f/%.3f s\n", *xmin, median(exprTimes), *xmax);
    line("report_pdf_vs_textdocument", pdfRatios, ">=3");
    line("report_expressions_vs_fields", exprRatios, "<=4");

    const QByteArray fontsTpl = manyItems(100000, 900), oneFontTpl = manyItems(100000, 1);
    const report::Document hostile = marksPage(40000), safe = marksPage(30);
    std::vector<double> loadRatios, paintRatios;
    for (int round = 0; round < kRuns; ++round) {
        const double many = loadRun(fontsTpl), one = loadRun(oneFontTpl);
        if (many < 0 || one < 0)
            return 1;
        loadRatios.push_back(many / one);
        paintRatios.push_back(paintRun(hostile) / paintRun(safe));
    }
    line("report_load_fonts_vs_one_font", loadRatios, "<=3");
    line("report_paint_marks_vs_stream_safe", paintRatios, "<=2");
    return 0;
}
