// Every stage of a report run under its bounds: reading the template,
// the layout, painting a page, the PDF file. Hostile templates end with the
// bound they pass named; figures that cannot be shown as they are print
// "#" marks; a failure prints "#ERR" in its item and is listed.

#include "platform/report/PageView.h"
#include "platform/report/ReportEngine.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <thread>

using namespace report;

namespace {

QByteArray templateWith(const QByteArray& items, const QByteArray& page = R"J("size": "A4")J", double height = 5)
{
    return R"J({"format": "vtx-report", "page": {)J" + page + R"J(}, "font": {"family": "DejaVu Sans", "size": 9},
      "bands": [{"type": "detail", "height": )J" +
           QByteArray::number(height) + R"J(, "items": [)J" + items + "]}]}";
}

Dataset rows(int n)
{
    Dataset d;
    d.columns = {"Code"};
    for (int i = 0; i < n; ++i)
        d.rows.push_back({QStringLiteral("R%1").arg(i)});
    return d;
}

QByteArray textItems(int n, bool ownFont)
{
    QByteArray items;
    for (int i = 0; i < n; ++i) {
        items += i ? "," : "";
        items += R"J({"type": "text", "x": 0, "y": 0, "w": 30, "text": "x")J";
        if (ownFont)
            items += R"J(, "font": {"size": )J" + QByteArray::number(6 + i * 0.001, 'f', 3) + "}";
        items += "}";
    }
    return items;
}

// A document of `pages` pages of one text each, laid out by the engine.
Document pagesOfOneLine(int pages)
{
    const Dataset d = rows(pages);
    Engine e;
    QString err;
    EXPECT_TRUE(e.load(templateWith(R"J({"type": "field", "x": 0, "y": 0, "w": 30, "field": "Code"})J", R"J("size": "A4")J", 250), &err));
    e.setDataset("SQL01", &d);
    Document doc;
    EXPECT_TRUE(e.run(doc, &err)) << err.toStdString();
    return doc;
}

QStringList texts(const Document& doc)
{
    QStringList out;
    for (const Page& p : doc.pages)
        for (const Op& op : p.ops)
            if (op.kind == Op::Text)
                out << op.text;
    return out;
}

bool allMarks(const QString& s)
{
    return !s.isEmpty() && s == QString(s.size(), QLatin1Char('#'));
}

} // namespace

// Past a bound the template is refused or the run stopped, with the bound
// named and as a stopped run (the viewer's "REP000-06"); within it (by
// half, or at it), the report runs.
TEST(ReportStages, HostileTemplatesEndWithTheBoundTheyPass)
{
    const QByteArray oneText = R"J({"type": "text", "x": 0, "y": 0, "w": 30, "text": "x"})J";
    struct Case {
        const char* what;
        QByteArray tpl;
        int rows;
        const char* reason; // nullptr: the report runs
    } cases[] = {
        {"page of 5000 x 5000 mm", templateWith(oneText, R"J("width": 5000, "height": 5000)J"), 1, "page of 5000 x 5000 mm"},
        {"page of 2400 mm", templateWith(oneText, R"J("width": 200, "height": 2400)J"), 1, "outside 10 to 1200 mm"},
        {"page of no size", templateWith(oneText, R"J("width": 0, "height": 297)J"), 1, "outside 10 to 1200 mm"},
        {"margins wider than the page", templateWith(oneText, R"J("size": "A4", "margins": [150, 10, 150, 10])J"), 1,
         "margins leave no room"},
        {"A0 page", templateWith(oneText, R"J("width": 841, "height": 1189)J"), 1, nullptr},
        {"2,000 fonts", templateWith(textItems(2000, true)), 1, "more than 1000 fonts"},
        {"500 fonts", templateWith(textItems(499, true)), 1, nullptr},
        {"font of 100,000 pt", templateWith(R"J({"type": "text", "x": 0, "y": 0, "w": 30, "text": "x", "font": {"size": 100000}})J"), 1,
         "font size of 100000 pt is outside 1 to 500 pt"},
        {"font of 0 pt", templateWith(R"J({"type": "text", "x": 0, "y": 0, "w": 30, "text": "x", "font": {"size": 0}})J"), 1,
         "outside 1 to 500 pt"},
        {"font of 250 pt", templateWith(R"J({"type": "text", "x": 0, "y": 0, "w": 30, "text": "x", "font": {"size": 250}})J"), 1, nullptr},
        {"200,000 items", templateWith(textItems(200000, false)), 1, "more than 100000 items"},
        {"40,000 pages", templateWith(oneText, R"J("size": "A4")J", 250), 40000, "more than 20000 pages"},
        {"template of 32 MB", templateWith(oneText).replace("\"x\"}", "\"" + QByteArray(32 << 20, 'x') + "\"}"), 1,
         "larger than 16 MB"},
    };
    for (const auto& c : cases) {
        const Dataset d = rows(c.rows);
        Engine e;
        QString err;
        Document doc;
        const bool ok = e.load(c.tpl, &err) && (e.setDataset("SQL01", &d), e.run(doc, &err));
        if (!c.reason) {
            EXPECT_TRUE(ok) << c.what << ": " << err.toStdString();
            continue;
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(err.startsWith("The report was stopped")) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(c.reason)) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(doc.pages.empty()) << c.what;
    }
}

// Reading a template is the run's first stage: the cancel flag stops it,
// and its time counts against the run's budget.
TEST(ReportStages, ReadingTheTemplateIsUnderTheCancelAndTheBudget)
{
    const QByteArray many = templateWith(textItems(100000, false));
    std::atomic<bool> cancel{true};
    Engine e;
    e.setCancel(&cancel);
    QString err;
    EXPECT_FALSE(e.load(many, &err));
    EXPECT_TRUE(err.contains("stopped by the user")) << err.toStdString();

    // 100,000 items take far longer than a millisecond to read.
    cancel = false;
    e.setTimeBudget(1);
    EXPECT_FALSE(e.load(many, &err));
    EXPECT_TRUE(err.contains("longer than 0.001 s")) << err.toStdString();

    // Within the budget: the next report reads and runs.
    e.setTimeBudget(0);
    ASSERT_TRUE(e.load(templateWith(R"J({"type": "field", "x": 0, "y": 0, "w": 30, "field": "Code"})J"), &err)) << err.toStdString();
    const Dataset d = rows(2);
    e.setDataset("SQL01", &d);
    Document doc;
    ASSERT_TRUE(e.run(doc, &err)) << err.toStdString();
    EXPECT_EQ(texts(doc), QStringList({"R0", "R1"}));
}

// NaN, the infinities and figures whose digits are not all exact never
// print as "nan", "inf" or in exponent form: "#" marks, masked or not,
// summed or not. Figures that are exact print every digit.
TEST(ReportStages, FiguresThatCannotBeShownPrintMarks)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* mask;
        const char* shown; // nullptr: "#" marks
    } cases[] = {
        {std::nan(""), "", nullptr},
        {inf, "", nullptr},
        {-inf, "", nullptr},
        {std::nan(""), "#,##0.00", nullptr},
        {inf, "R #,##0.00", nullptr},
        {-inf, "0.00;(0.00)", nullptr},
        {1e15, "", "1000000000000000"},
        {-2e20, "", "-200000000000000000000"},
        {12345678901234567.0, "", nullptr},
        {999999999999999.0, "", "999999999999999"},
        {123456789012.345, "", "123456789012.345"},
        {1.23e-7, "", "0.000000123"},
        {-2.5e-5, "", "-0.000025"},
        {1e-20, "", "0"},
        {0.1 + 0.2, "", "0.3"},
    };
    for (const auto& c : cases) {
        const QString s = formatValue(c.value, QString::fromLatin1(c.mask));
        if (c.shown)
            EXPECT_EQ(s.toStdString(), c.shown) << c.value << " " << c.mask;
        else
            EXPECT_TRUE(allMarks(s)) << c.value << " " << c.mask << ": " << s.toStdString();
    }

    // Through a run: expressions that divide by zero, and a sum that
    // overflows, on an item wide enough for any figure.
    Dataset d;
    d.columns = {"Amount"};
    d.rows = {{std::numeric_limits<double>::max()}, {std::numeric_limits<double>::max()}};
    const QByteArray tpl = R"J({"format": "vtx-report",
      "bands": [{"type": "detail", "height": 5, "items": [
          {"type": "expr", "x": 0, "y": 0, "w": 60, "expr": "0/0"},
          {"type": "expr", "x": 60, "y": 0, "w": 60, "expr": "-1/0", "mask": "#,##0.00"}]},
        {"type": "summary", "height": 5, "items": [
          {"type": "field", "x": 0, "y": 0, "w": 60, "field": "Amount", "aggregate": "sum"},
          {"type": "field", "x": 60, "y": 0, "w": 60, "field": "Amount", "aggregate": "sum", "mask": "#,##0.00"}]}]})J";
    Engine e;
    QString err;
    ASSERT_TRUE(e.load(tpl, &err)) << err.toStdString();
    e.setDataset("SQL01", &d);
    Document doc;
    ASSERT_TRUE(e.run(doc, &err)) << err.toStdString();
    const QStringList shown = texts(doc);
    ASSERT_EQ(shown.size(), 6);
    for (const QString& s : shown)
        EXPECT_TRUE(allMarks(s)) << s.toStdString();
}

// Whatever an expression throws, and an error whose text cannot be read,
// fails that item only: "#ERR", an entry in the run's error list, and the
// report goes on.
TEST(ReportStages, ThrownValuesAndUnreadableErrorsFailTheirItemOnly)
{
    struct Case {
        const char* what;
        const char* expr;
        const char* reason;
    } cases[] = {
        {"thrown text", "(function(){ throw 'no stock' })()", "no stock"},
        {"thrown number", "(function(){ throw 12345 })()", "12345"},
        {"thrown object", "(function(){ throw {code: 7} })()", "Uncaught exception"},
        {"error whose message never ends",
         "(function(){ var e = new Error('x'); Object.defineProperty(e, 'message', {get: function(){ while (true) {} }}); throw e; })()",
         "could not be read"},
        {"thrown object whose text never ends", "(function(){ throw {toString: function(){ while (true) {} }} })()",
         "could not be read"},
        {"error as the answer", "new RangeError('out of range')", "out of range"},
    };
    QByteArray items = R"J({"type": "field", "x": 0, "y": 0, "w": 20, "field": "Code"})J";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        items += R"J(, {"type": "expr", "x": 30, "y": 0, "w": 100, "expr": ")J" + QByteArray(cases[i].expr).replace("'", "\\u0027") + "\"}";
    const Dataset d = rows(2);
    Engine e;
    e.setExpressionTimeout(300);
    QString err;
    ASSERT_TRUE(e.load(templateWith(items), &err)) << err.toStdString();
    e.setDataset("SQL01", &d);
    Document doc;
    ASSERT_TRUE(e.run(doc, &err)) << err.toStdString();
    const QStringList shown = texts(doc);
    const int perRow = 1 + static_cast<int>(std::size(cases));
    ASSERT_EQ(shown.size(), 2 * perRow);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(shown[row * perRow], QStringLiteral("R%1").arg(row));
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(shown[row * perRow + 1 + static_cast<int>(i)], "#ERR") << cases[i].what << " row " << row;
    }
    for (const auto& c : cases) {
        const bool listed = std::any_of(doc.errors.begin(), doc.errors.end(), [&](const QString& s) { return s.contains(c.reason); });
        EXPECT_TRUE(listed) << c.what << ": " << doc.errors.join(" | ").toStdString();
    }
    // A thrown value never comes back as an answer.
    EXPECT_FALSE(e.evaluate("(function(){ throw 'text' })()", &err).isValid());
    EXPECT_TRUE(err.contains("text")) << err.toStdString();
    EXPECT_EQ(e.evaluate("(function(){ try { throw 1 } catch (x) { return 'caught' } })()", &err).toString(), "caught");
}

// A character with tens of thousands of combining marks takes seconds to
// shape: no more than 30 follow one character; ordinary accents are left.
TEST(ReportStages, ShapingAPageIsBounded)
{
    const QByteArray tpl = templateWith(
        R"J({"type": "expr", "x": 0, "y": 0, "w": 180, "h": 250, "wrap": true, "valign": "top", "expr": "'a' + '\u0301'.repeat(20000) + 'b'"},
            {"type": "expr", "x": 0, "y": 0, "w": 180, "expr": "'Cafe\u0301 \u00e9\u0323\u0302'"})J",
        R"J("size": "A4")J", 260);
    const Dataset d = rows(1);
    Engine e;
    QString err;
    ASSERT_TRUE(e.load(tpl, &err)) << err.toStdString();
    e.setDataset("SQL01", &d);
    Document doc;
    ASSERT_TRUE(e.run(doc, &err)) << err.toStdString();
    const QStringList shown = texts(doc);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("a") + QString(30, QChar(0x301)) + QStringLiteral("b"));
    EXPECT_EQ(shown[1], QString::fromUtf8("Cafe\u0301 \u00e9\u0323\u0302"));
    // Painting it is a matter of milliseconds now; the page is whole.
    QImage img(595, 842, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    EXPECT_TRUE(renderPage(p, doc, 0, QRectF(0, 0, 595, 842), [] { return false; }));
}

// A PDF that cannot be written whole (a file size limit stands for a full
// disk; the cancel flag) is reported with its path, leaves no file and no
// part of one, and a file of that name from before stays as it was.
TEST(ReportStages, APdfIsWrittenWholeOrNotAtAll)
{
    testsupport::TempDir tmp;
    const QString root = QString::fromStdString(tmp.path().string());
    const Document doc = pagesOfOneLine(400);
    const QString path = root + "/report.pdf";
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    before.write("earlier file");
    before.close();

    const auto leftOver = [&] { return QDir(root).entryList(QDir::Files | QDir::Hidden); };
    QString err;
    // A long document fails while it is written; a short one only at the
    // last flush of what was buffered.
    const Document shortDoc = pagesOfOneLine(1);
    for (const Document* d : {&doc, &shortDoc}) {
        bool written = false;
        {
            const testsupport::FileSizeCap full(4 << 10);
            ASSERT_TRUE(full.applied());
            written = writePdf(*d, path, &err, "Full disk");
        }
        EXPECT_FALSE(written) << d->pages.size() << " pages";
        EXPECT_TRUE(err.contains(QDir::toNativeSeparators(path))) << err.toStdString();
        EXPECT_EQ(leftOver(), QStringList({"report.pdf"}));
    }
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "earlier file");
    again.close();

    // Cancelled: nothing written.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(writePdf(doc, root + "/cancelled.pdf", &err, {}, &cancel));
    EXPECT_TRUE(err.contains("stopped by the user")) << err.toStdString();
    EXPECT_EQ(leftOver(), QStringList({"report.pdf"}));

    // Off the window's thread, whole.
    bool ok = false;
    std::thread worker([&] { ok = writePdf(doc, path, &err, "Whole"); });
    worker.join();
    EXPECT_TRUE(ok) << err.toStdString();
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
}

// A run laid out on a thread of its own that waits for a registered
// function on the window's thread gives way to the cancel even when that
// thread handles no events (the program closing).
TEST(ReportStages, ACancelEndsARunWaitingForTheWindowsThread)
{
    std::atomic<int> calls{0};
    FunctionRegistry::instance().add({"CountCall", "function CountCall: Integer;", "Test", [&](const QVariantList&) {
                                          return QVariant(++calls);
                                      }});
    const Dataset d = rows(3);
    Engine e;
    QString err;
    ASSERT_TRUE(e.load(templateWith(R"J({"type": "expr", "x": 0, "y": 0, "w": 30, "expr": "CountCall()"})J"), &err));
    e.setDataset("SQL01", &d);
    std::atomic<bool> cancel{false};
    e.setCancel(&cancel);
    Document doc;
    bool ran = true;
    auto done = std::async(std::launch::async, [&] { ran = e.run(doc, &err); });
    // This thread handles no events: the call waits. The cancel ends it.
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    cancel = true;
    const bool ended = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended);
    while (!ended && done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    done.get();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(err.contains("stopped by the user")) << err.toStdString();
    EXPECT_EQ(calls.load(), 0);
    // The call asked for is dropped when it comes.
    QCoreApplication::processEvents();
}

// The preview paints a page in slices: one paint renders for a bounded
// time (here, one operation), the window handles its events in between,
// and the page ends whole, as it renders alone. Its image stays within
// 16 megapixels whatever the page and the zoom.
TEST(ReportStages, ThePreviewPaintsAPageInSlices)
{
    Document doc;
    doc.pageSize = QSizeF(595, 842);
    doc.fonts.push_back(QFont("DejaVu Sans", 9));
    doc.pages.emplace_back();
    for (int i = 0; i < 40; ++i) {
        Op op;
        op.rect = QRectF(40, 40 + i * 18, 300, 16);
        op.text = QStringLiteral("Line %1").arg(i);
        op.flags = Qt::AlignLeft | Qt::AlignVCenter;
        doc.pages.back().ops.push_back(op);
    }
    PageView view;
    view.setPaintSlice(0);
    view.resize(700, 900);
    view.setDocument(&doc);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.viewport()->repaint();
    EXPECT_FALSE(view.pageReady(1));
    EXPECT_EQ(view.renderedPages(), 0);
    QTRY_VERIFY(view.pageReady(1));
    EXPECT_EQ(view.renderedPages(), 1);
    const QRect rect = view.pageRect(1);
    const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage alone(rect.size(), QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::white);
    {
        QPainter p(&alone);
        renderPage(p, doc, 0, QRectF(QPointF(0, 0), QSizeF(rect.size())));
    }
    const QRect seen = rect & QRect(QPoint(0, 0), shot.size());
    EXPECT_EQ(shot.copy(seen), alone.copy(seen.translated(-rect.topLeft())));

    for (const QSize s : {QSize(20000, 20000), QSize(4000, 60000), QSize(1000, 1000)}) {
        const QSize img = PageView::imageSize(s);
        EXPECT_LE(qint64(img.width()) * img.height(), qint64(16) << 20) << s.width() << "x" << s.height();
        EXPECT_NEAR(double(img.width()) / img.height(), double(s.width()) / s.height(), 0.01);
    }
    EXPECT_EQ(PageView::imageSize(QSize(1000, 1000)), QSize(1000, 1000));
}
