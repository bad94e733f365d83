// Templates are outside input: whatever one asks for (long answers, growing
// texts, many items, many pages), what a run makes this program hold and
// spend is bounded, the run ends with its reason, and the engine runs the
// next report as before.

#include "platform/report/ReportEngine.h"
#include "platform/report/ScriptWire.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace report;

namespace {

// The resident memory of this process now.
qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// One detail band over SQL01 holding the items given.
QByteArray detailTemplate(const QByteArray& items, double height = 5)
{
    return R"J({"format": "vtx-report", "page": {"size": "A4", "margins": [10, 10, 10, 10]},
      "font": {"family": "DejaVu Sans", "size": 9},
      "bands": [{"type": "detail", "height": )J" +
           QByteArray::number(height) + R"J(, "items": [)J" + items + "]}]}";
}

Dataset codes(int n, const QString& text = {})
{
    Dataset d;
    d.columns = {"Code", "Text"};
    for (int i = 0; i < n; ++i)
        d.rows.push_back({QStringLiteral("R%1").arg(i), text});
    return d;
}

bool run(Engine& e, const QByteArray& tpl, const Dataset& d, Document& doc, QString& err)
{
    if (!e.load(tpl, &err)) {
        ADD_FAILURE() << err.toStdString();
        return false;
    }
    e.setDataset("SQL01", &d);
    return e.run(doc, &err);
}

// The text operations of the document whose rectangle starts at x mm
// from the left margin (10 mm).
std::vector<const Op*> textsAt(const Document& doc, double xMm)
{
    std::vector<const Op*> out;
    for (const Page& p : doc.pages)
        for (const Op& op : p.ops)
            if (op.kind == Op::Text && std::abs(op.rect.left() - (10 + xMm) * 72 / 25.4) < 0.1)
                out.push_back(&op);
    return out;
}

constexpr double kPrintableMm = 297 - 20;

} // namespace

// An answer or a value longer than its item can show is cut to what it can
// show: a page of them holds a few kilobytes, not the megabytes asked for,
// and a growing item is at most a page high. Texts that fit are left alone.
TEST(ReportBounds, LongTextsAreCutToWhatTheirItemShows)
{
    const QString address = "1 Main Road\nGreenway\nCape Town\n8001";
    const QString words = QString("word ").repeated(200000);
    struct Case {
        const char* what;
        QByteArray item;
        int rows;
        QString text;         // the dataset's Text column
        int pages;            // expected, -1: any
        int maxChars;         // of any text operation of the item
        QString startsWith;   // every operation's text
        int maxLines = 0;     // of any text operation, 0: not checked
        qreal maxHeightMm = 0;
    } cases[] = {
        // A 16 MB text built once and answered in every row.
        {"global string in every row",
         R"J({"type": "expr", "x": 30, "y": 0, "w": 100, "expr": "(function(){var g=(function(){return this})(); return g.s || (g.s='x'.repeat(8e6))})()"})J",
         500, {}, -1, 1000, "xxxxxxxxxx"},
        // Three million lines in a growing item: one page of them a row.
        {"growing text of many lines", R"J({"type": "expr", "x": 30, "y": 0, "w": 100, "canGrow": true, "expr": "'a\\n'.repeat(3e6)"})J",
         100, {}, 100, 400, "a\na\na\n", 140, kPrintableMm + 1},
        {"growing text of a megabyte from the database", R"J({"type": "field", "x": 30, "y": 0, "w": 100, "canGrow": true, "field": "Text"})J",
         3, words, 3, wire::kMaxAnswerChars, "word word word ", 0, kPrintableMm + 1},
        {"fixed text of a megabyte", QByteArray(R"J({"type": "text", "x": 30, "y": 0, "w": 50, "align": "right", "text": ")J") +
                                         QByteArray(1 << 20, 'y') + "\"}",
         2, {}, 1, 500, "yyyyyyyyyy"},
        // What fits is never touched.
        {"address that fits", R"J({"type": "field", "x": 30, "y": 0, "w": 60, "h": 25, "valign": "top", "field": "Text"})J", 4, address,
         1, static_cast<int>(address.size()), address},
    };
    for (const auto& c : cases) {
        const Dataset d = codes(c.rows, c.text);
        Engine e;
        Document doc;
        QString err;
        const qint64 before = residentBytes();
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(run(e, detailTemplate(c.item), d, doc, err)) << c.what << ": " << err.toStdString();
        // Seconds of layout a row before: milliseconds now.
        EXPECT_LT(t.elapsed(), 20000) << c.what;
        // A run of 16 MB answers grew the program by gigabytes before.
        EXPECT_LT(residentBytes() - before, qint64(200) << 20) << c.what;
        EXPECT_TRUE(doc.errors.isEmpty()) << c.what << ": " << doc.errors.join('\n').toStdString();
        if (c.pages >= 0) {
            EXPECT_EQ(static_cast<int>(doc.pages.size()), c.pages) << c.what;
        }
        const std::vector<const Op*> ops = textsAt(doc, 30);
        ASSERT_EQ(static_cast<int>(ops.size()), c.rows) << c.what;
        for (const Op* op : ops) {
            EXPECT_LE(op->text.size(), c.maxChars) << c.what;
            EXPECT_TRUE(op->text.startsWith(c.startsWith)) << c.what << ": " << op->text.left(40).toStdString();
            if (c.maxLines > 0) {
                EXPECT_LE(op->text.count('\n') + 1, c.maxLines) << c.what;
            }
            if (c.maxHeightMm > 0) {
                EXPECT_LE(op->rect.height(), c.maxHeightMm * 72 / 25.4) << c.what;
                // Taller than a page: its first page's worth shows.
                EXPECT_TRUE(op->flags & Qt::AlignTop) << c.what;
            }
        }
    }
}

// The script host cuts what it sends: a whole answer, a failure's reason,
// a registered function's arguments.
TEST(ReportBounds, TheScriptHostSendsNoMoreThanAnAnswerHolds)
{
    FunctionRegistry::instance().add({"ArgLength", "function ArgLength(s: String): Integer;", "Test",
                                      [](const QVariantList& a) { return QVariant(static_cast<int>(a.value(0).toString().size())); }});
    Engine e;
    QString err;
    EXPECT_EQ(e.evaluate("'x'.repeat(1e6)", &err).toString().size(), wire::kMaxAnswerChars) << err.toStdString();
    EXPECT_FALSE(e.evaluate("(function(){ throw new Error('e'.repeat(1e6)) })()", &err).isValid());
    EXPECT_TRUE(err.contains("eeee"));
    EXPECT_LE(err.size(), wire::kMaxErrorChars);
    EXPECT_EQ(e.evaluate("ArgLength('x'.repeat(100))", &err).toInt(), 100) << err.toStdString();
    EXPECT_FALSE(e.evaluate("ArgLength('x'.repeat(1e6))", &err).isValid());
    EXPECT_TRUE(err.contains("longer than 32768 characters")) << err.toStdString();
}

// The program reads no frame larger than it expects from the host: the
// length is read, the frame is not.
TEST(ReportBounds, TheWireReadsNoFrameLargerThanAsked)
{
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const unsigned char head[4] = {0, 0, 0x40, 0}; // 4 MB to come
    ASSERT_EQ(::write(sv[1], head, 4), 4);
    QByteArray payload;
    bool tooLarge = false;
    EXPECT_FALSE(wire::readFrame(sv[0], payload, 1 << 20, &tooLarge));
    EXPECT_TRUE(tooLarge);
    EXPECT_TRUE(payload.isEmpty());
    ASSERT_TRUE(wire::sendFrame(sv[1], "small"));
    tooLarge = false;
    EXPECT_TRUE(wire::readFrame(sv[0], payload, 1 << 20, &tooLarge));
    EXPECT_EQ(payload, "small");
    EXPECT_FALSE(tooLarge);
    ::close(sv[0]);
    ::close(sv[1]);
}

// Many pages: a run whose pages pass its memory bound stops with the
// reason and no pages; the same engine then runs within the default bound.
TEST(ReportBounds, ARunWhosePagesPassTheirMemoryBoundStops)
{
    const QByteArray tpl = detailTemplate(R"J({"type": "field", "x": 0, "y": 0, "w": 30, "field": "Code"},
        {"type": "expr", "x": 40, "y": 0, "w": 30, "expr": "'Row ' + SQL01.Code"})J",
                                          kPrintableMm);
    const Dataset d = codes(20000);
    Engine e;
    e.setMemoryBound(2 << 20);
    Document doc;
    QString err;
    EXPECT_FALSE(run(e, tpl, d, doc, err));
    EXPECT_TRUE(err.contains("took more than 2 MB")) << err.toStdString();
    EXPECT_TRUE(doc.pages.empty());
    e.setMemoryBound(0);
    EXPECT_TRUE(run(e, tpl, d, doc, err)) << err.toStdString();
    EXPECT_EQ(doc.pages.size(), 20000u);
}

// The time budget covers the layout, not only the script; the cancel flag
// stops a run whether it waits on the script host or lays out pages. Each
// run ends long before it would on its own, and the engine goes on.
TEST(ReportBounds, TheBudgetCoversTheLayoutAndTheCancelFlagStopsARun)
{
    QByteArray manyItems;
    for (int i = 0; i < 100000; ++i)
        manyItems += QByteArray(i ? "," : "") + R"J({"type": "field", "x": 0, "y": 0, "w": 30, "canGrow": true, "field": "Code"})J";
    const QByteArray slowScript =
        R"J({"type": "expr", "x": 0, "y": 0, "w": 30, "expr": "(function(){ var t = Date.now(); while (Date.now() - t < 100) {} return 1; })()"})J";
    struct Case {
        const char* what;
        QByteArray items;
        int rows;
        int budgetMs;
        int cancelAfterMs; // -1: not cancelled
        const char* reason;
    } cases[] = {
        // 100,000 items a row take a good part of a second to lay out: 200
        // rows would take minutes.
        {"layout past the budget", manyItems, 200, 1000, -1, "longer than 1 s"},
        {"layout cancelled", manyItems, 200, 600000, 300, "stopped by the user"},
        // A tenth of a second a row in the script host: a minute in all.
        {"script cancelled", slowScript, 600, 600000, 300, "stopped by the user"},
    };
    const Dataset small = codes(3);
    for (const auto& c : cases) {
        const Dataset d = codes(c.rows);
        Engine e;
        e.setTimeBudget(c.budgetMs);
        std::atomic<bool> cancel{false};
        e.setCancel(&cancel);
        QString err;
        QElapsedTimer t;
        t.start();
        // Reading the template is part of the run: on a loaded machine the
        // budget may end there already.
        const bool loaded = e.load(detailTemplate(c.items), &err);
        EXPECT_TRUE(loaded || c.cancelAfterMs < 0) << c.what << ": " << err.toStdString();
        e.setDataset("SQL01", &d);
        std::thread canceller;
        if (c.cancelAfterMs >= 0)
            canceller = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.cancelAfterMs));
                cancel = true;
            });
        Document doc;
        if (loaded) {
            EXPECT_FALSE(e.run(doc, &err)) << c.what;
        }
        const qint64 ms = t.elapsed();
        if (canceller.joinable())
            canceller.join();
        EXPECT_LT(ms, 15000) << c.what;
        EXPECT_TRUE(err.contains(c.reason)) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(doc.pages.empty()) << c.what;
        // The next report runs.
        cancel = false;
        e.setTimeBudget(0);
        ASSERT_TRUE(e.load(detailTemplate(R"J({"type": "expr", "x": 0, "y": 0, "w": 30, "expr": "SQL01.Code + '!'"})J"), &err));
        e.setDataset("SQL01", &small);
        ASSERT_TRUE(e.run(doc, &err)) << c.what << ": " << err.toStdString();
        EXPECT_EQ(textsAt(doc, 0).back()->text, "R2!") << c.what;
    }
}

// Answers cross in a compact form of their own: every kind of value comes
// back as it went, failures by their index; a cut or padded message is
// refused rather than read past its end.
TEST(ReportBounds, AnswersCrossAsTheyWentAndABrokenMessageIsRefused)
{
    const QVariantList values = {QVariant(), QString("text é"), 2.5, true, 42, qlonglong(1) << 40,
                                 QDateTime(QDate(2026, 12, 17), QTime(10, 30)), QString()};
    QStringList errors(values.size());
    errors[1] = "ReferenceError: x is not defined";
    QByteArray bytes;
    wire::answers::write(bytes, values, errors);
    QVariantList back;
    QStringList backErrors;
    ASSERT_TRUE(wire::answers::read(bytes.constData(), bytes.constData() + bytes.size(), back, backErrors));
    ASSERT_EQ(back.size(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_EQ(back[i].metaType(), values[i].metaType()) << i;
        EXPECT_EQ(back[i], values[i]) << i;
    }
    EXPECT_EQ(backErrors, errors);
    for (const qsizetype cut : {qsizetype(0), qsizetype(3), bytes.size() / 2, bytes.size() - 1})
        EXPECT_FALSE(wire::answers::read(bytes.constData(), bytes.constData() + cut, back, backErrors)) << cut;
    const QByteArray padded = bytes + "x";
    EXPECT_FALSE(wire::answers::read(padded.constData(), padded.constData() + padded.size(), back, backErrors));
}

// Whatever a column is called, scripts see it as a member of its row.
TEST(ReportBounds, ColumnsOfAnyNameAreMembersOfTheirRow)
{
    Dataset d;
    d.columns = {"__proto__", "a b", "x\"y\\z", "Code"};
    d.rows = {{"P", "AB", "XY", "C1"}, {"Q", "CD", "ZW", "C2"}};
    const QByteArray tpl = detailTemplate(
        R"J({"type": "expr", "x": 0, "y": 0, "w": 80, "expr": "SQL01['__proto__'] + SQL01['a b'] + SQL01['x\"y\\\\z'] + SQL01.Code + typeof SQL01.hasOwnProperty"})J");
    Engine e;
    Document doc;
    QString err;
    ASSERT_TRUE(run(e, tpl, d, doc, err)) << err.toStdString();
    const std::vector<const Op*> ops = textsAt(doc, 0);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0]->text, "PABXYC1function");
    EXPECT_EQ(ops[1]->text, "QCDZWC2function");
}
