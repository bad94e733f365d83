// The report viewer on real embedded databases: where a definition is found
// (company, Common, cloud), the 50-byte template rule, the SQL texts, the
// cloud download, the keys of the preview, the data grids and the PDF file.

#include "output/SysReport.h"
#include "platform/db/LayerSettings.h"
#include "output/TfrmREP000.h"
#include "output/TfrmREP000P.h"
#include "output/TfrmREP999.h"
#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"
#include "session/SysShell.h"
#include "session/dialogs/SysFormKit.h"
#include "session/dialogs/TfrmVTX150.h"
#include "suite/demo/DemoReports.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/IppProxy.h"
#include "tests/support/PrivateCups.h"
#include "tests/support/StallPeers.h"
#include "tests/support/TdsStub.h"
#include "tests/support/SuiteSession.h"
#include "tests/support/ToolOutput.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QDir>
#include <QTableView>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QTabBar>
#include <QTabWidget>


#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include <cups/ipp.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

using testsupport::DialogRecorder;

// A list of n rows, about 45 to a page.
const char* kListTemplate = R"J({"format": "vtx-report",
  "page": {"size": "A4", "margins": [15, 10, 15, 10]},
  "bands": [
    {"type": "title", "height": 10, "items": [{"type": "expr", "x": 0, "y": 0, "w": 180, "h": 8, "expr": "'List ' + ReportName()"}]},
    {"type": "detail", "height": 5.5, "items": [
      {"type": "field", "x": 0, "y": 0, "w": 40, "field": "Code"},
      {"type": "field", "x": 100, "y": 0, "w": 40, "field": "Amount", "mask": "#,##0.00", "align": "right"}]},
    {"type": "pageFooter", "height": 6, "items": [
      {"type": "expr", "x": 0, "y": 0, "w": 180, "expr": "'Page ' + PageNo + ' of ' + TotalPages", "align": "center"}]}]})J";

QString pdfText(const QString& path)
{
    return testsupport::toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

std::string quoted(const std::string& s)
{
    return QuotedStr(QString::fromStdString(s)).toStdString();
}

class ReportViewer : public testsupport::SuiteSession {
protected:
    void SetUp() override
    {
        SuiteSession::SetUp();
        Session.Env.AppDir = QString::fromStdString(dir->str()) + "/";
        Session.Company.COName = "Viewer Test Co";
        company("CREATE TABLE RepLines (Code nvarchar(20), Amount float, Grp nvarchar(5))");
        std::string batch;
        for (int i = 1; i <= 150; ++i)
            batch += "INSERT INTO RepLines (Code, Amount, Grp) VALUES ('L" + std::to_string(1000 + i) + "', " + std::to_string(i) +
                     ".25, '" + (i % 2 ? "ODD" : "EVEN") + "') ;\n";
        company(batch);
        opened.clear();
        TfrmREP000::OpenExternal = [this](const QString& path, bool select) { opened << (select ? "select:" : "") + path; };
    }

    struct Def {
        std::string sql[5], orderBy[5], groupBy[5];
        std::string description = "Test list";
        std::string templateFile;
        std::string blob = kListTemplate;
    };

    static std::string columns(bool common)
    {
        std::string c = common ? "[Suite], [ModCode], " : "[CO], [ModCode], ";
        c += "[RepName], [Template], [Description]";
        for (int n = 1; n <= 5; ++n) {
            const std::string nn = "0" + std::to_string(n);
            c += ", [SQL" + nn + "], [OrderBy" + nn + "], [GroupBy" + nn + "]";
        }
        return c + ", [ReportTemplate]";
    }
    static std::string values(const std::string& first, const std::string& mod, const std::string& name, const Def& d)
    {
        std::string v = quoted(first) + ", " + quoted(mod) + ", " + quoted(name) + ", " + quoted(d.templateFile) + ", " + quoted(d.description);
        for (int n = 0; n < 5; ++n)
            v += ", " + quoted(d.sql[n]) + ", " + quoted(d.orderBy[n]) + ", " + quoted(d.groupBy[n]);
        return v + ", :tpl";
    }
    static db::Blob bytes(const std::string& s) { return db::Blob(s.begin(), s.end()); }

    void addLocal(const std::string& name, const Def& d)
    {
        ASSERT_TRUE(gData->Veltrix.execWithBlob("INSERT INTO SysReports (" + columns(false) + ") VALUES (" + values("01", "TIL", name, d) + ")",
                                                "tpl", bytes(d.blob)))
            << gData->Veltrix.lastError().message;
    }
    void addCommon(db::Connection& con, const std::string& mod, const std::string& name, const Def& d)
    {
        ASSERT_TRUE(con.execWithBlob("INSERT INTO vcSysReports (" + columns(true) + ") VALUES (" + values("VELTRIX", mod, name, d) + ")",
                                     "tpl", bytes(d.blob)))
            << con.lastError().message;
    }
    static Def listDef(const std::string& description = "Test list")
    {
        Def d;
        d.sql[0] = "SELECT Code, Amount FROM RepLines";
        d.orderBy[0] = "Code";
        d.description = description;
        return d;
    }

    // Shows the viewer as sr_RunReport would and waits until it has opened
    // its report or closed itself.
    bool open(TfrmREP000& v)
    {
        v.show();
        (void)QTest::qWaitFor([&] { return v.Opened() || !v.isVisible(); }, 20000);
        return v.Opened();
    }

    std::unique_ptr<TfrmREP000> viewer(const QString& name)
    {
        auto v = std::make_unique<TfrmREP000>();
        v->xModCode = "TIL";
        v->xRepName = name;
        v->xOutPutType = "N";
        return v;
    }

    // A list report open in the viewer, the viewer the active window (null when not).
    std::unique_ptr<TfrmREP000> activeViewer(const std::string& name)
    {
        addLocal(name, listDef("Tab list"));
        auto v = viewer(QString::fromStdString(name));
        if (!open(*v))
            return nullptr;
        v->activateWindow();
        return QTest::qWaitForWindowActive(v.get()) ? std::move(v) : nullptr;
    }

    // The cloud control database "VeltrixControl" in a folder of its own,
    // named by the Common database's CLOUDSVR row.
    std::unique_ptr<db::Connection> cloud()
    {
        const std::string folder = dir->str() + "/cloud";
        std::filesystem::create_directories(folder);
        auto con = std::make_unique<db::Connection>();
        EXPECT_TRUE(con->open(testsupport::embeddedConnString(folder, "VeltrixControl")));
        EXPECT_TRUE(con->execBatch(testsupport::readFile(std::filesystem::path(VTX_SUITE_DIR) / "schema" / "common.sql")));
        common("INSERT INTO vcControl (Suite, Code, Details, DBConnector, DBUser, DBPswd) VALUES ('VELTRIX', 'CLOUDSVR', " +
               quoted("embedded:" + folder) + ", 'SQLOLEDB.1', 'sa', 'x')");
        return con;
    }

    int commonRows(const std::string& name)
    {
        auto r = cData->VeltrixCommon.query("SELECT COUNT(*) AS N FROM vcSysReports WHERE RepName = " + quoted(name));
        return r ? static_cast<int>(r->rows[0][0].toInt()) : -1;
    }

    QStringList opened;
};

TEST_F(ReportViewer, CompanyDefinitionWinsOverCommonAndTheCommonOneIsUsedWhenAlone)
{
    DialogRecorder rec;
    Def local = listDef("From the company");
    local.blob = QString::fromUtf8(kListTemplate).replace("'List '", "'Company list '").toStdString();
    addLocal("RPTA", local);
    addCommon(cData->VeltrixCommon, "TIL", "RPTA", listDef("From Common"));
    addCommon(cData->VeltrixCommon, "TIL", "RPTB", listDef("Only Common"));
    {
        auto v = viewer("RPTA");
        ASSERT_TRUE(open(*v)) << rec.errorNumbers().join(',').toStdString();
        EXPECT_EQ(v->FoundLocalReport(), "YES");
        EXPECT_EQ(CurRepDescription, "From the company");
        EXPECT_EQ(v->Document().pages[0].ops[0].text, "Company list (RPTA) - From the company");
    }
    {
        auto v = viewer("RPTB");
        ASSERT_TRUE(open(*v));
        EXPECT_EQ(v->FoundLocalReport(), "NO");
        EXPECT_EQ(CurRepName, "RPTB");
        EXPECT_EQ(v->Document().pages[0].ops[0].text, "List (RPTB) - Only Common");
    }
    EXPECT_EQ(rec.count("REP999"), 0);
}

TEST_F(ReportViewer, TemplateOfFiftyBytesOrLessComesFromTheTemplateFile)
{
    DialogRecorder rec;
    const QString file = QString::fromStdString(dir->str()) + "/list-from-file.json";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kListTemplate).replace("'List '", "'File list '"));
    }
    for (int size : {50, 1}) {
        Def d = listDef();
        d.blob = std::string(static_cast<std::size_t>(size), 'x');
        d.templateFile = file.toStdString();
        const std::string name = "SMALL" + std::to_string(size);
        addCommon(cData->VeltrixCommon, "TIL", name, d);
        auto v = viewer(QString::fromStdString(name));
        ASSERT_TRUE(open(*v)) << size;
        EXPECT_TRUE(v->Document().pages[0].ops[0].text.startsWith("File list")) << size;
    }
    // 51 bytes are a template of their own: these are no template at all.
    Def d = listDef();
    d.blob = std::string(51, 'x');
    d.templateFile = file.toStdString();
    addCommon(cData->VeltrixCommon, "TIL", "BIG51", d);
    auto v = viewer("BIG51");
    EXPECT_FALSE(open(*v));
    EXPECT_EQ(rec.errorNumbers(), QStringList{"REP000-05"});
    EXPECT_TRUE(rec.shown.back().fields.value("xMessage").toString().contains("Unrecognised report template"));
}

TEST_F(ReportViewer, BuildSQLAppendsEachWhereToItsOwnTextThenGroupAndOrder)
{
    DialogRecorder rec;
    Def d;
    d.sql[0] = "SELECT Code, Amount FROM RepLines";
    d.orderBy[0] = "Code DESC";
    d.sql[1] = "SELECT Grp, COUNT(*) AS N FROM RepLines";
    d.groupBy[1] = "Grp";
    d.orderBy[1] = "Grp";
    d.sql[2] = "SELECT 1 AS One";
    d.groupBy[2] = "   "; // blank after trimming: nothing appended
    d.sql[4] = "SELECT Code FROM RepLines";
    d.orderBy[3] = "Code"; // no SQL04: the order alone makes no text
    addLocal("SQLS", d);
    auto v = viewer("SQLS");
    v->xWhere01 = " WHERE Amount > 100";
    v->xWhere02 = "   ";
    v->xWhere04 = " WHERE 1 = 0";
    v->xWhere05 = " WHERE Code = 'L1001'";
    ASSERT_TRUE(open(*v)) << rec.errorNumbers().join(',').toStdString();
    EXPECT_EQ(v->RunSQL(1), "SELECT Code, Amount FROM RepLines WHERE Amount > 100 ORDER BY Code DESC");
    EXPECT_EQ(v->RunSQL(2), "SELECT Grp, COUNT(*) AS N FROM RepLines GROUP BY Grp ORDER BY Grp");
    EXPECT_EQ(v->RunSQL(3), "SELECT 1 AS One");
    EXPECT_EQ(v->RunSQL(4), "");
    EXPECT_EQ(v->RunSQL(5), "SELECT Code FROM RepLines WHERE Code = 'L1001'");
    EXPECT_EQ(v->Dataset(1).rows.size(), 51);
    EXPECT_EQ(v->Dataset(2).rows.size(), 2);
    EXPECT_EQ(v->Dataset(4).rows.size(), 0);
    EXPECT_EQ(v->Dataset(5).rows.size(), 1);
}

TEST_F(ReportViewer, FailuresAreReportedAndCloseTheViewer)
{
    DialogRecorder rec;
    Def noMaster;
    noMaster.sql[1] = "SELECT Code FROM RepLines";
    addLocal("NOMASTER", noMaster);
    Def badSql = listDef();
    badSql.sql[0] = "SELECT Nothing FROM NoSuchTable";
    addLocal("BADSQL", badSql);
    Def badTemplate = listDef();
    badTemplate.blob = "{\"format\": \"vtx-report\", \"bands\": [{\"type\": \"upside-down\"}], \"pad\": \"..........\"}";
    addLocal("BADTPL", badTemplate);
    Def noFile = listDef();
    noFile.blob = "";
    noFile.templateFile = "no-such-template.json";
    addLocal("NOFILE", noFile);

    struct Case {
        const char* name;
        const char* error;
    } cases[] = {{"NOMASTER", "REP000-01"}, {"BADSQL", "REP000-04"}, {"BADTPL", "REP000-05"}, {"NOFILE", "REP000-05"}};
    for (const auto& c : cases) {
        rec.shown.clear();
        auto v = viewer(c.name);
        EXPECT_FALSE(open(*v)) << c.name;
        EXPECT_FALSE(v->isVisible()) << c.name;
        EXPECT_EQ(rec.errorNumbers(), QStringList{c.error}) << c.name;
    }
    rec.shown.clear();
    auto v = viewer("NOWHERE");
    EXPECT_FALSE(open(*v));
    // No cloud settings: the download fails, and the viewer says so.
    EXPECT_EQ(rec.count("REP999"), 1);
    EXPECT_EQ(rec.errorNumbers(), QStringList{"999-01"});
    EXPECT_EQ(rec.shown.back().code, "MSGBOX");
    EXPECT_EQ(rec.shown.back().fields.value("Text").toString(), "Load Cloud Report Failed: NOWHERE");
}

TEST_F(ReportViewer, DatasetThatWouldChangeDataIsRefusedAndChangesNothing)
{
    DialogRecorder rec;
    auto sum = [] {
        auto r = gData->Veltrix.query("SELECT COUNT(*) AS N, SUM(Amount) AS S FROM RepLines");
        return r ? r->rows[0][0].toString() + "/" + r->rows[0][1].toString() : std::string("?");
    };
    const std::string before = sum();
    Def update = listDef();
    update.sql[0] = "UPDATE RepLines SET Amount = 0";
    update.orderBy[0].clear();
    addLocal("WRITES1", update);
    Def second = listDef();
    second.sql[1] = "SELECT Code FROM RepLines; DELETE FROM RepLines";
    addLocal("WRITES2", second);
    for (const char* name : {"WRITES1", "WRITES2"}) {
        rec.shown.clear();
        auto v = viewer(name);
        EXPECT_FALSE(open(*v)) << name;
        ASSERT_EQ(rec.errorNumbers(), QStringList{"REP000-04"}) << name;
        EXPECT_TRUE(rec.shown.front().fields.value("xMessage").toString().contains("SQL Error on Report Dataset: SQL0"))
            << rec.shown.front().fields.value("xMessage").toString().toStdString();
    }
    EXPECT_EQ(sum(), before);
}

TEST_F(ReportViewer, TemplateThatOutgrowsItsMemoryOrTimeStopsTheReportWithAMessage)
{
    DialogRecorder rec;
    Def hostile = listDef();
    hostile.blob = R"J({"format": "vtx-report", "bands": [{"type": "detail", "height": 5, "items": [
      {"type": "expr", "x": 0, "y": 0, "w": 40, "expr": "new Array(2e9).fill(1).length"}]}]})J";
    addLocal("GREEDY", hostile);
    auto v = viewer("GREEDY");
    EXPECT_FALSE(open(*v));
    EXPECT_FALSE(v->isVisible());
    ASSERT_EQ(rec.errorNumbers(), QStringList{"REP000-06"});
    // Memory or, on a slow machine, the time-out comes first: either stops it.
    EXPECT_TRUE(rec.shown.front().fields.value("xMessage").toString().contains("The report was stopped"))
        << rec.shown.front().fields.value("xMessage").toString().toStdString();
    // The program lives on: the next report opens.
    addLocal("AFTER", listDef());
    auto next = viewer("AFTER");
    EXPECT_TRUE(open(*next));
    EXPECT_GT(next->PageCount(), 1);
}

// Runs report name through sr_RunReport, the viewer modal as in the
// program; while it is shown, step is called with it every 50 ms (with
// whether it is laying a report out) until it closes. The viewer is freed
// by sr_RunReport afterwards, as in the program. True when it had opened
// its report.
bool runModal(DialogRecorder& rec, const QString& name, const std::function<void(TfrmREP000&)>& step)
{
    rec.defaultReply = DialogRecorder::kDriven;
    bool opened = false;
    rec.onShow = [&](TModalForm& f) {
        if (f.formCode() != QLatin1String("REP000"))
            return;
        auto& v = static_cast<TfrmREP000&>(f);
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, &v, [&] { step(v); });
        poll.start();
        f.exec();
        opened = v.Opened();
    };
    sr_RunReport("TIL", name);
    rec.onShow = nullptr;
    return opened;
}

// The key goes where the window system sends it: the focus widget of the
// active window, else the active window.
void pressInActiveWindow(int key)
{
    QWidget* target = QApplication::activeWindow();
    if (QWidget* focus = QApplication::focusWidget(); focus && target && focus->window() == target)
        target = focus;
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

// The program closing (its main window closed) while a report is laid out
// on its worker, which waits on the window's thread for a registered
// function: the run ends at once and the program's loop returns well
// within 2 s, where on its own the run would go on for half a minute.
TEST_F(ReportViewer, TheProgramClosingEndsARunAtOnce)
{
    DialogRecorder rec;
    Def slow = listDef();
    slow.blob = R"J({"format": "vtx-report", "bands": [{"type": "detail", "height": 5, "items": [
      {"type": "field", "x": 0, "y": 0, "w": 30, "field": "Code"},
      {"type": "expr", "x": 40, "y": 0, "w": 30, "expr": "SQL01.Code + CompanyName() + (function(){ var t = Date.now(); while (Date.now() - t < 300) {} return 1; })()"}]}]})J";
    addLocal("SLOWQUIT", slow);
    QElapsedTimer building, sinceQuit;
    bool quitAsked = false, returned = false;
    QTimer::singleShot(0, [&] {
        runModal(rec, "SLOWQUIT", [&](TfrmREP000& v) {
            if (!v.Building() || quitAsked)
                return;
            if (!building.isValid())
                building.start();
            if (building.elapsed() < 700)
                return;
            quitAsked = true;
            sinceQuit.start();
            QCoreApplication::quit();
        });
        returned = true;
    });
    QCoreApplication::exec();
    const qint64 ms = sinceQuit.isValid() ? sinceQuit.elapsed() : -1;
    ASSERT_TRUE(quitAsked);
    EXPECT_TRUE(returned);
    EXPECT_LT(ms, 2000);
    EXPECT_TRUE(rec.errorNumbers().isEmpty()) << rec.errorNumbers().join(',').toStdString();
}

// A report that takes half a minute to lay out (its script or its layout)
// stops within a second of Esc, Close or the window's close button; the
// window handles its events all along, and the next report opens.
TEST_F(ReportViewer, EscOrCloseStopsALongRunPromptlyAndTheNextReportOpens)
{
    DialogRecorder rec;
    Def slowScript = listDef();
    slowScript.blob = R"J({"format": "vtx-report", "bands": [{"type": "detail", "height": 5, "items": [
      {"type": "field", "x": 0, "y": 0, "w": 30, "field": "Code"},
      {"type": "expr", "x": 40, "y": 0, "w": 30, "expr": "(function(){ var t = Date.now(); while (Date.now() - t < 300) {} return 1; })()"}]}]})J";
    addLocal("SLOWSCRIPT", slowScript);
    // Seconds of measuring texts, within the memory bound.
    Def slowLayout = listDef();
    slowLayout.sql[0] = "SELECT a.Code FROM RepLines a, RepLines b WHERE b.Amount < 5";
    slowLayout.orderBy[0].clear();
    slowLayout.blob = R"J({"format": "vtx-report", "bands": [{"type": "detail", "height": 5, "items": [)J";
    for (int i = 0; i < 2000; ++i)
        slowLayout.blob += std::string(i ? "," : "") + R"J({"type": "text", "x": 0, "y": 0, "w": 30, "canGrow": true, "text": "wide\nwide"})J";
    slowLayout.blob += "]}]}";
    addLocal("SLOWLAYOUT", slowLayout);
    addLocal("AFTER", listDef());

    enum How { EscKey, CloseButton, WindowClose };
    struct Case {
        const char* what;
        const char* report;
        How how;
    } cases[] = {{"Esc during the script", "SLOWSCRIPT", EscKey},
                 {"Close during the layout", "SLOWLAYOUT", CloseButton},
                 {"window closed during the script", "SLOWSCRIPT", WindowClose}};
    for (const auto& c : cases) {
        rec.shown.clear();
        QElapsedTimer building, sinceStop;
        int ticksWhileBuilding = 0;
        bool stopped = false, wasActive = false;
        const bool opened = runModal(rec, c.report, [&](TfrmREP000& v) {
            if (!v.Building() || stopped)
                return;
            ++ticksWhileBuilding;
            if (!building.isValid())
                building.start();
            if (building.elapsed() < 1000)
                return;
            stopped = true;
            sinceStop.start();
            switch (c.how) {
            case EscKey:
                wasActive = QApplication::activeWindow() == &v;
                pressInActiveWindow(Qt::Key_Escape);
                break;
            case CloseButton:
                QTest::mouseClick(v.btnClose, Qt::LeftButton);
                break;
            case WindowClose:
                v.close();
                break;
            }
        });
        ASSERT_TRUE(stopped) << c.what;
        // Within a second on a quiet machine; on its own the run would go on
        // for many seconds, to end with the report or a message.
        EXPECT_LT(sinceStop.elapsed(), 5000) << c.what;
        EXPECT_FALSE(opened) << c.what;
        if (c.how == EscKey) {
            EXPECT_TRUE(wasActive) << c.what;
        }
        // A run on the window's thread would have let no timer tick.
        EXPECT_GE(ticksWhileBuilding, 8) << c.what;
        EXPECT_TRUE(rec.errorNumbers().isEmpty()) << c.what << ": " << rec.errorNumbers().join(',').toStdString();

        int pages = 0;
        EXPECT_TRUE(runModal(rec, "AFTER", [&](TfrmREP000& v) {
            if (v.Opened() && pages == 0) {
                pages = v.PageCount();
                pressInActiveWindow(Qt::Key_Escape);
            }
        })) << c.what;
        EXPECT_GT(pages, 1) << c.what;
    }
}

// The 16 MB answer of every row that grew the program by gigabytes: the
// viewer opens with each row's text cut to what its item shows; a run
// stopped by the script host's memory closes the viewer with its reason;
// the program goes on to the next report.
TEST_F(ReportViewer, LongAnswersAreCutAndAStoppedRunLeavesTheProgramGoingOn)
{
    DialogRecorder rec;
    Def greedy = listDef();
    greedy.sql[0] = "SELECT a.Code FROM RepLines a, RepLines b WHERE b.Amount < 5";
    greedy.orderBy[0].clear();
    greedy.blob = R"J({"format": "vtx-report", "bands": [{"type": "detail", "height": 5, "items": [
      {"type": "field", "x": 0, "y": 0, "w": 30, "field": "Code"},
      {"type": "expr", "x": 40, "y": 0, "w": 100, "expr": "(function(){var g=(function(){return this})(); return g.s || (g.s='x'.repeat(8e6))})()"}]}]})J";
    addLocal("GLOBALSTRING", greedy);
    Def hostile = listDef();
    hostile.blob = R"J({"format": "vtx-report", "bands": [{"type": "detail", "height": 5, "items": [
      {"type": "expr", "x": 0, "y": 0, "w": 40, "expr": "new Array(2e9).fill(1).length"}]}]})J";
    addLocal("HOSTMEMORY", hostile);
    addLocal("AFTER", listDef());

    int rows = 0;
    qsizetype longest = 0;
    runModal(rec, "GLOBALSTRING", [&](TfrmREP000& v) {
        if (!v.Opened() || rows > 0)
            return;
        for (const report::Page& p : v.Document().pages)
            for (const report::Op& op : p.ops)
                if (op.text.startsWith('x')) {
                    ++rows;
                    longest = std::max(longest, op.text.size());
                }
        pressInActiveWindow(Qt::Key_Escape);
    });
    EXPECT_EQ(rows, 600);
    EXPECT_LE(longest, 1000);
    EXPECT_TRUE(rec.errorNumbers().isEmpty()) << rec.errorNumbers().join(',').toStdString();

    EXPECT_FALSE(runModal(rec, "HOSTMEMORY", [](TfrmREP000&) {}));
    ASSERT_EQ(rec.errorNumbers(), QStringList{"REP000-06"});
    EXPECT_TRUE(rec.shown.back().fields.value("xMessage").toString().contains("The report was stopped"));

    int pages = 0;
    runModal(rec, "AFTER", [&](TfrmREP000& v) {
        if (v.Opened() && pages == 0) {
            pages = v.PageCount();
            pressInActiveWindow(Qt::Key_Escape);
        }
    });
    EXPECT_GT(pages, 1);
    EXPECT_EQ(rec.count("REP000"), 3);
}

TEST_F(ReportViewer, CloudDefinitionIsDownloadedOnceThenReadFromCommon)
{
    DialogRecorder rec;
    auto cl = cloud();
    Def d = listDef("Cloud list");
    addCommon(*cl, "TIL", "CLOUD1", d);
    {
        auto v = viewer("CLOUD1");
        ASSERT_TRUE(open(*v)) << rec.errorNumbers().join(',').toStdString();
        EXPECT_EQ(rec.count("REP999"), 1);
        EXPECT_EQ(CurRepDescription, "Cloud list");
    }
    EXPECT_EQ(commonRows("CLOUD1"), 1);
    auto copied = cData->VeltrixCommon.query("SELECT * FROM vcSysReports WHERE RepName = 'CLOUD1'");
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->value(0, "ReportTemplate").blob(), bytes(d.blob));
    EXPECT_EQ(copied->value(0, "SQL01").toString(), d.sql[0]);
    EXPECT_EQ(copied->value(0, "ModCode").toString(), "TIL");
    {
        auto v = viewer("CLOUD1");
        ASSERT_TRUE(open(*v));
        EXPECT_EQ(rec.count("REP999"), 1); // no second download
    }
}

TEST_F(ReportViewer, DownloadUpdatesTheCommonRowAndLeavesAnotherModulesRowAlone)
{
    DialogRecorder rec;
    auto cl = cloud();
    Def fresh = listDef("New text");
    addCommon(*cl, "TIL", "UPD1", fresh);
    addCommon(*cl, "TIL", "OTHERMOD", fresh);
    Def stale = listDef("Old text");
    stale.blob = "";
    addCommon(cData->VeltrixCommon, "TIL", "UPD1", stale);
    addCommon(cData->VeltrixCommon, "XXX", "OTHERMOD", stale);

    TfrmREP999 update;
    update.xRepName = "UPD1";
    update.xModCode = "TIL";
    sg_ShowModal(update);
    EXPECT_EQ(update.xReturn, "1");
    EXPECT_EQ(commonRows("UPD1"), 1);
    auto row = cData->VeltrixCommon.query("SELECT * FROM vcSysReports WHERE RepName = 'UPD1'");
    EXPECT_EQ(row->value(0, "Description").toString(), "New text");
    EXPECT_EQ(row->value(0, "ReportTemplate").blob(), bytes(fresh.blob));

    TfrmREP999 other;
    other.xRepName = "OTHERMOD";
    other.xModCode = "TIL";
    sg_ShowModal(other);
    EXPECT_EQ(other.xReturn, "1"); // the existence test holds, the update finds nothing
    EXPECT_EQ(commonRows("OTHERMOD"), 1);
    row = cData->VeltrixCommon.query("SELECT * FROM vcSysReports WHERE RepName = 'OTHERMOD'");
    EXPECT_EQ(row->value(0, "ModCode").toString(), "XXX");
    EXPECT_EQ(row->value(0, "Description").toString(), "Old text");

    // So the viewer still finds a blank template there and gives up.
    rec.shown.clear();
    auto v = viewer("OTHERMOD");
    EXPECT_FALSE(open(*v));
    EXPECT_EQ(rec.count("REP999"), 1);

    TfrmREP999 missing;
    missing.xRepName = "NOTONCLOUD";
    sg_ShowModal(missing);
    EXPECT_EQ(missing.xReturn, "0");
    EXPECT_EQ(rec.errorNumbers().last(), "999-02");
    EXPECT_EQ(commonRows("NOTONCLOUD"), 0);

    TfrmREP999 cancelled;
    cancelled.xRepName = "UPD1";
    rec.replies = {"CANCEL"};
    sg_ShowModal(cancelled);
    EXPECT_EQ(cancelled.xReturn, "0");
}

TEST_F(ReportViewer, KeysTurnPagesAndZoomAndCtrlGShowsTheDataGrid)
{
    DialogRecorder rec;
    addLocal("KEYS", listDef());
    auto v = viewer("KEYS");
    ASSERT_TRUE(open(*v));
    const int pages = v->PageCount();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(v->edPageNo->text(), "1");
    EXPECT_EQ(v->edZoom->text(), "100 %");
    EXPECT_FALSE(v->pgcMain->tabBar()->isVisible());

    QWidget* target = v->focusWidget() ? v->focusWidget() : v.get();
    QTest::keyClick(target, Qt::Key_End);
    EXPECT_EQ(v->CurrentPage(), pages);
    EXPECT_EQ(v->edPageNo->text(), QString::number(pages));
    QTest::keyClick(target, Qt::Key_Home);
    EXPECT_EQ(v->edPageNo->text(), "1");
    QTest::keyClick(target, Qt::Key_PageDown);
    EXPECT_EQ(v->edPageNo->text(), "2");
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(target, Qt::Key_Left);
    EXPECT_EQ(v->edZoom->text(), "94 %");
    QTest::keyClick(target, Qt::Key_Right);
    EXPECT_EQ(v->edZoom->text(), "96 %");
    // Below 55 % the arrows turn pages; zoom stops at 50 %.
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(target, Qt::Key_Left);
    EXPECT_EQ(v->edZoom->text(), "50 %");
    QTest::keyClick(target, Qt::Key_Home);
    QTest::keyClick(target, Qt::Key_Down);
    EXPECT_EQ(v->edPageNo->text(), "2");
    QTest::keyClick(target, Qt::Key_Up);
    EXPECT_EQ(v->edPageNo->text(), "1");

    QTest::keyClick(target, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(v->pgcMain->currentIndex(), 1);
    EXPECT_TRUE(v->pgcMain->tabBar()->isVisible());
    EXPECT_FALSE(v->pgcMain->tabBar()->isTabVisible(0));
    EXPECT_EQ(v->pgcGrids->currentIndex(), 0);
    EXPECT_EQ(v->grdData[0]->model()->rowCount(), 150);
    EXPECT_EQ(v->grdData[0]->model()->columnCount(), 2);
    EXPECT_EQ(v->grdData[1]->model()->rowCount(), 0);

    // Filtering the grid builds the report again from page 1 over its rows.
    TGridFilter below10;
    below10.Conditions = {{"Amount", "<", "10"}};
    sg_SetGridFilter(v->grdData[0], below10);
    EXPECT_EQ(v->grdData[0]->model()->rowCount(), 9);
    EXPECT_EQ(v->Dataset(1).rows.size(), 9);
    EXPECT_EQ(v->PageCount(), 1);

    QTest::keyClick(v->focusWidget() ? v->focusWidget() : v.get(), Qt::Key_Escape);
    EXPECT_FALSE(v->isVisible());
}

// --- the data grids -------------------------------------------------------------------------------

// What a user sees in a grid, top to bottom: a group row as "> " and its
// caption, a row of data as its text in the column.
QStringList shownRows(TDataGrid* g, int column)
{
    QStringList out;
    QAbstractItemModel* m = g->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        if (g->isRowHidden(r))
            continue;
        if (g->isGroupRow(r))
            out << "> " + m->data(m->index(r, 0), Qt::ToolTipRole).toString();
        else
            out << m->data(m->index(r, column)).toString();
    }
    return out;
}

QPoint sectionPoint(TDataGrid* g, int column)
{
    return QPoint(g->header->sectionViewportPosition(column) + 8, g->header->viewport()->height() / 2);
}

void clickHeader(TDataGrid* g, int column)
{
    QTest::mouseClick(g->header->viewport(), Qt::LeftButton, {}, sectionPoint(g, column));
}

// Presses a header, pulls it up out of the header row and lets it go over
// the group-by box, right of the columns grouped already.
void dragToGroupBox(TDataGrid* g, int column)
{
    QWidget* header = g->header->viewport();
    TGridGroupBox* box = g->groupByBox();
    const QPoint start = sectionPoint(g, column);
    const QPoint target = header->mapFromGlobal(box->mapToGlobal(QPoint(box->width() - 10, box->height() / 2)));
    QTest::mousePress(header, Qt::LeftButton, {}, start);
    QTest::mouseMove(header, start + QPoint(2, -12));
    QTest::mouseMove(header, target);
    QTest::mouseRelease(header, Qt::LeftButton, {}, target);
}

// Opens a header's filter menu with a click on its button and picks an entry.
void pickFilter(TDataGrid* g, int column, const QString& entry)
{
    QTimer::singleShot(0, [entry] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->text() == entry)
                menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(g->header->viewport(), Qt::LeftButton, {}, g->header->filterButtonRect(column).center());
}

using testsupport::unzipEntry;

// Clicks "Export Grid to Excel"; the file it wrote and would have opened.
QString exportGrid(TfrmREP000& v)
{
    QStringList opened;
    sg_SetShellOpener([&](const QString& p) {
        opened << p;
        return true;
    });
    QTest::mouseClick(v.btnExport, Qt::LeftButton);
    sg_SetShellOpener({});
    EXPECT_EQ(opened.size(), 1);
    return opened.value(0);
}

QString documentText(const report::Document& d)
{
    QStringList texts;
    for (const auto& page : d.pages)
        for (const auto& op : page.ops)
            texts << op.text;
    return texts.join('\n');
}

TEST_F(ReportViewer, AnAppliedSavedFilterShowsTheMatchingRowsInGridExportAndPreview)
{
    DialogRecorder rec;
    addLocal("FILTERED", listDef());
    auto v = viewer("FILTERED");
    ASSERT_TRUE(open(*v));
    QTest::keyClick(v.get(), Qt::Key_G, Qt::ControlModifier);
    TDataGrid* g = v->grdData[0];
    ASSERT_EQ(shownRows(g, 0).size(), 150);

    // The matching rows are the last eleven of the dataset.
    rec.onShow = [](TModalForm& f) {
        auto* d = qobject_cast<TfrmVTX150*>(&f);
        ASSERT_NE(d, nullptr);
        d->show();
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        QTest::mouseClick(d->FilterControl->btnAdd, Qt::LeftButton);
        qobject_cast<QComboBox*>(d->FilterControl->grdConditions->cellWidget(0, 0))->setCurrentText("Amount");
        qobject_cast<QComboBox*>(d->FilterControl->grdConditions->cellWidget(0, 1))->setCurrentText(">=");
        QTest::keyClicks(qobject_cast<QLineEdit*>(d->FilterControl->grdConditions->cellWidget(0, 2)), "140");
        QTest::keyClick(d, Qt::Key_F10);
    };
    rec.replies = {DialogRecorder::kDriven};
    QTest::mouseClick(v->btnFilter, Qt::LeftButton);
    ASSERT_EQ(rec.count("VTX150"), 1);

    QStringList expected;
    for (int i = 140; i <= 150; ++i)
        expected << "L" + QString::number(1000 + i);
    EXPECT_EQ(shownRows(g, 0), expected);

    const QString file = exportGrid(*v);
    const QString sheet = unzipEntry(file, "xl/worksheets/sheet1.xml");
    // Texts go in the rows themselves (the rows are streamed to the file).
    const QString strings = sheet + unzipEntry(file, "xl/sharedStrings.xml");
    EXPECT_TRUE(sheet.contains("<dimension ref=\"A1:B12\"/>")) << sheet.toStdString();
    for (const QString& code : expected)
        EXPECT_TRUE(strings.contains(code)) << code.toStdString();
    EXPECT_FALSE(strings.contains("L1139"));

    EXPECT_EQ(v->PageCount(), 1);
    const QString preview = documentText(v->Document());
    EXPECT_TRUE(preview.contains("L1140") && preview.contains("L1150")) << preview.toStdString();
    EXPECT_FALSE(preview.contains("L1001"));
    EXPECT_FALSE(preview.contains("L1139"));
    EXPECT_TRUE(rec.errorNumbers().isEmpty());
}

// A header filter left in force when a saved filter is applied: the grid,
// the preview (which is what prints), the PDF and the XLSX all hold the
// rows passing both; taking the header filter off brings the report back
// with the grid.
TEST_F(ReportViewer, HeaderAndSavedFiltersTogetherFilterGridPreviewPdfAndExport)
{
    DialogRecorder rec;
    Def d = listDef();
    d.sql[0] = "SELECT Code, Amount, Grp FROM RepLines";
    addLocal("BOTHFILTERS", d);
    auto v = viewer("BOTHFILTERS");
    ASSERT_TRUE(open(*v));
    QTest::keyClick(v.get(), Qt::Key_G, Qt::ControlModifier);
    TDataGrid* g = v->grdData[0];
    pickFilter(g, 2, "EVEN");
    ASSERT_EQ(shownRows(g, 0).size(), 75);
    // The preview follows the header filter at once.
    EXPECT_EQ(v->Dataset(1).rows.size(), 75);
    EXPECT_FALSE(documentText(v->Document()).contains("L1001"));

    rec.onShow = [](TModalForm& f) {
        auto* dlg = qobject_cast<TfrmVTX150*>(&f);
        ASSERT_NE(dlg, nullptr);
        dlg->show();
        dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg));
        QTest::mouseClick(dlg->FilterControl->btnAdd, Qt::LeftButton);
        qobject_cast<QComboBox*>(dlg->FilterControl->grdConditions->cellWidget(0, 0))->setCurrentText("Amount");
        qobject_cast<QComboBox*>(dlg->FilterControl->grdConditions->cellWidget(0, 1))->setCurrentText(">=");
        QTest::keyClicks(qobject_cast<QLineEdit*>(dlg->FilterControl->grdConditions->cellWidget(0, 2)), "140");
        QTest::keyClick(dlg, Qt::Key_F10);
    };
    rec.replies = {DialogRecorder::kDriven};
    QTest::mouseClick(v->btnFilter, Qt::LeftButton);
    rec.onShow = nullptr;
    ASSERT_EQ(rec.count("VTX150"), 1);

    const QStringList expected{"L1140", "L1142", "L1144", "L1146", "L1148", "L1150"};
    EXPECT_EQ(shownRows(g, 0), expected);
    QStringList inDataset;
    for (const auto& row : v->Dataset(1).rows)
        inDataset << row[0].toString();
    EXPECT_EQ(inDataset, expected);

    const QString sheet = unzipEntry(exportGrid(*v), "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("<dimension ref=\"A1:C7\"/>")) << sheet.toStdString();

    auto codesIn = [](const QString& text) {
        QStringList codes;
        for (const auto& m : QRegularExpression("L1\\d{3}").globalMatch(text))
            codes << m.captured(0);
        return codes;
    };
    EXPECT_EQ(codesIn(documentText(v->Document())), expected);
    QTest::mouseClick(v->btnPDF, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(codesIn(testsupport::toolOutput("pdftotext", {opened[0], "-"})), expected);

    pickFilter(g, 2, "(All)");
    EXPECT_EQ(shownRows(g, 0).size(), 11);
    EXPECT_EQ(v->Dataset(1).rows.size(), 11);
    EXPECT_EQ(codesIn(documentText(v->Document())).size(), 11);
    EXPECT_TRUE(rec.errorNumbers().isEmpty());
}

// "Print to PDF" on a full disk (a file size limit stands for it): the
// failure is shown with the path and the reason, no file or part of one is
// left in the PDF folder, and nothing is opened or said to be written.
TEST_F(ReportViewer, APdfThatCannotBeWrittenIsReportedAndLeavesNoFile)
{
    DialogRecorder rec;
    addLocal("FULLDISK", listDef());
    auto v = viewer("FULLDISK");
    ASSERT_TRUE(open(*v));
    const QDir pdfDir(Session.Env.AppDir + "PDF");
    const QStringList before = pdfDir.entryList(QDir::Files | QDir::Hidden);
    rec.replies = {"OK"};
    {
        const testsupport::FileSizeCap full(4 << 10);
        ASSERT_TRUE(full.applied());
        QTest::mouseClick(v->btnPDF, Qt::LeftButton);
    }
    ASSERT_EQ(rec.errorNumbers(), QStringList{"REP000-06"});
    const QVariantMap& box = rec.shown.back().fields;
    const QString text = box.value("xMessage").toString() + box.value("xComment").toString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(pdfDir.absolutePath()))) << text.toStdString();
    EXPECT_TRUE(opened.isEmpty()) << opened.join(',').toStdString();
    EXPECT_TRUE(v->PDFLocation().isEmpty());
    EXPECT_EQ(pdfDir.entryList(QDir::Files | QDir::Hidden), before);
}

// The file is written but no program on the desktop can open it: the user
// is told where it is, after the XLSX export and after "Print to PDF".
TEST_F(ReportViewer, AnExportNoProgramCanOpenNamesTheFileWritten)
{
    DialogRecorder rec;
    addLocal("NOLAUNCHER", listDef());
    auto v = viewer("NOLAUNCHER");
    ASSERT_TRUE(open(*v));
    QTest::keyClick(v.get(), Qt::Key_G, Qt::ControlModifier);
    QStringList tried;
    sg_SetShellOpener([&](const QString& p) {
        tried << p;
        return false;
    });
    TfrmREP000::OpenExternal = &TfrmREP000::OpenWithDesktop;
    rec.replies = {"OK", "OK"};
    QTest::mouseClick(v->btnExport, Qt::LeftButton);
    QTest::mouseClick(v->btnPDF, Qt::LeftButton);
    sg_SetShellOpener({});
    ASSERT_EQ(tried.size(), 2);
    EXPECT_TRUE(tried[0].endsWith(".xlsx") && QFileInfo::exists(tried[0])) << tried[0].toStdString();
    EXPECT_EQ(tried[1], v->PDFLocation());
    QList<QVariantMap> boxes;
    for (const auto& f : rec.shown)
        if (f.code == "MSGBOX")
            boxes << f.fields;
    ASSERT_EQ(boxes.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QVariantMap& m = boxes[i];
        EXPECT_EQ(m.value("Kind").toString(), "Information");
        EXPECT_TRUE(m.value("Text").toString().endsWith(QDir::toNativeSeparators(tried[i]))) << m.value("Text").toString().toStdString();
    }
}

// A PDF that cannot be written: "Print to PDF" opens nothing, and neither
// mail nor WhatsApp goes on to its form or the mail program; each says once
// which file could not be written.
TEST_F(ReportViewer, APdfThatCannotBeWrittenIsReportedAndNothingIsOpenedOrSent)
{
    DialogRecorder rec;
    addLocal("NOPDF", listDef());
    auto v = viewer("NOPDF");
    ASSERT_TRUE(open(*v));
    // The PDF folder is a file: no PDF can be made in it.
    Session.Env.PDFDir = Session.Env.AppDir + "PDF/";
    QDir(Session.Env.AppDir + "PDF").removeRecursively();
    {
        QFile blocker(Session.Env.AppDir + "PDF");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    Session.Params.ParamTable = {{"SYS", 186, "", "https://127.0.0.1:9/"}, {"SYS", 189, "", "token"}};
    testsupport::TempDir emptyBin;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(emptyBin.str())); // no mail program to start

    QTest::mouseClick(v->btnPDF, Qt::LeftButton);
    v->chkOutlook->setChecked(true);
    QTest::mouseClick(v->btnEmail, Qt::LeftButton);
    v->chkOutlook->setChecked(false);
    QTest::mouseClick(v->btnEmail, Qt::LeftButton);
    QTest::mouseClick(v->btnWhatsApp, Qt::LeftButton);
    qputenv("PATH", oldPath);

    EXPECT_TRUE(opened.isEmpty()) << opened.join(" ").toStdString();
    EXPECT_EQ(rec.errorNumbers(), (QStringList{"REP000-06", "REP000-06", "REP000-06", "REP000-06"}));
    EXPECT_EQ(rec.count("REP000A"), 0);
    EXPECT_EQ(rec.count("VTX930"), 0);
    EXPECT_EQ(rec.count("MSGBOX"), 0); // no word from a mail program
    for (const auto& f : rec.shown)
        if (f.code == "CMN001")
            EXPECT_TRUE(f.fields.value("xMessage").toString().contains("PDF file could not be written: " + Session.Env.AppDir + "PDF/"))
                << f.fields.value("xMessage").toString().toStdString();
    EXPECT_TRUE(v->PDFLocation().isEmpty());
}

// A full disk while the PDF is written: the cut file is not left behind,
// the user is told, and it is neither opened nor handed to the mail program.
TEST_F(ReportViewer, APdfCutShortByAFullDiskIsReportedRemovedAndNeitherOpenedNorMailed)
{
    DialogRecorder rec;
    addLocal("FULLDISK", listDef());
    auto v = viewer("FULLDISK");
    ASSERT_TRUE(open(*v));
    Session.Env.PDFDir = Session.Env.AppDir + "PDF/";
    QDir().mkpath(Session.Env.PDFDir);
    testsupport::TempDir emptyBin;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(emptyBin.str())); // a started mail program would be reported
    {
        testsupport::FileSizeCap cap(4096);
        QTest::mouseClick(v->btnPDF, Qt::LeftButton);
        v->chkOutlook->setChecked(true);
        QTest::mouseClick(v->btnEmail, Qt::LeftButton);
    }
    qputenv("PATH", oldPath);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(" ").toStdString();
    EXPECT_EQ(rec.errorNumbers(), (QStringList{"REP000-06", "REP000-06"}));
    EXPECT_EQ(rec.count("MSGBOX"), 0);
    EXPECT_EQ(QDir(Session.Env.PDFDir).entryList(QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_TRUE(v->PDFLocation().isEmpty());

    // With room again the same buttons work.
    QTest::mouseClick(v->btnPDF, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_GT(QFileInfo(opened[0]).size(), 4096);
}

// The Folder button when no program opens folders: the user is told where
// the folder is, before any PDF was made and after one.
TEST_F(ReportViewer, TheFolderButtonNamesTheFolderWhenNoProgramOpensIt)
{
    DialogRecorder rec;
    addLocal("NOFOLDER", listDef());
    auto v = viewer("NOFOLDER");
    ASSERT_TRUE(open(*v));
    QStringList tried;
    sg_SetShellOpener([&](const QString& p) {
        tried << p;
        return p.endsWith(".PDF"); // files open, folders do not
    });
    TfrmREP000::OpenExternal = &TfrmREP000::OpenWithDesktop;
    const QString pdfFolder = QFileInfo(Session.Env.AppDir + "PDF").absoluteFilePath();
    QTest::mouseClick(v->btnPDFFolder, Qt::LeftButton);
    QTest::mouseClick(v->btnPDF, Qt::LeftButton); // opened: no message
    QTest::mouseClick(v->btnPDFFolder, Qt::LeftButton);
    sg_SetShellOpener({});
    ASSERT_EQ(tried.size(), 3);
    EXPECT_EQ(tried[0], pdfFolder);
    EXPECT_EQ(tried[1], v->PDFLocation());
    EXPECT_EQ(tried[2], pdfFolder);
    QStringList texts;
    for (const auto& f : rec.shown)
        if (f.code == "MSGBOX")
            texts << f.fields.value("Text").toString();
    const QString told = "No program could open the folder. It is:\r" + QDir::toNativeSeparators(pdfFolder);
    EXPECT_EQ(texts, (QStringList{told, told}));
}

class ViewerGrids : public ReportViewer {
protected:
    void SetUp() override
    {
        ReportViewer::SetUp();
        // Numbers and dates whose texts sort otherwise than their values.
        company("CREATE TABLE GridLines (Code nvarchar(10), Amount float, TxDate nvarchar(10), TxTp nvarchar(6))");
        company("INSERT INTO GridLines (Code, Amount, TxDate, TxTp) VALUES "
                "('C01', 100.5, '2026/2/1', 'POSASL'), ('C02', 9.25, '2026/10/1', 'POSCSH'), ('C03', 25, '2026/1/5', 'POSASL'), "
                "('C04', -3, '2026/1/15', 'DEBPMT'), ('C05', 1000, '2026/12/1', 'POSCSH'), ('C06', 9.5, '2026/3/9', 'POSASL')");
        Def d;
        d.sql[0] = "SELECT Code, Amount, TxDate, TxTp FROM GridLines";
        d.orderBy[0] = "Code";
        addLocal("GRIDS", d);
    }

    // A viewer on its data grid page.
    std::unique_ptr<TfrmREP000> gridPage()
    {
        auto v = viewer("GRIDS");
        EXPECT_TRUE(open(*v));
        QTest::keyClick(v.get(), Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(v->pgcMain->currentIndex(), 1);
        return v;
    }
};

TEST_F(ViewerGrids, AHeaderClickSortsNumbersAsNumbersAndDatesAsDates)
{
    DialogRecorder rec;
    auto v = gridPage();
    TDataGrid* g = v->grdData[0];
    EXPECT_EQ(shownRows(g, 0), (QStringList{"C01", "C02", "C03", "C04", "C05", "C06"}));
    clickHeader(g, 1);
    EXPECT_EQ(shownRows(g, 0), (QStringList{"C04", "C02", "C06", "C03", "C01", "C05"}));
    clickHeader(g, 1);
    EXPECT_EQ(shownRows(g, 0), (QStringList{"C05", "C01", "C03", "C06", "C02", "C04"}));
    clickHeader(g, 2);
    EXPECT_EQ(shownRows(g, 2), (QStringList{"2026/1/5", "2026/1/15", "2026/2/1", "2026/3/9", "2026/10/1", "2026/12/1"}));

    // Sorting switched off: a click changes nothing and the filter buttons go.
    QTest::mouseClick(v->btnSorting, Qt::LeftButton);
    EXPECT_FALSE(g->header->filterButtons());
    clickHeader(g, 0);
    EXPECT_EQ(shownRows(g, 2), (QStringList{"2026/1/5", "2026/1/15", "2026/2/1", "2026/3/9", "2026/10/1", "2026/12/1"}));
    QTest::mouseClick(v->btnSorting, Qt::LeftButton);
    EXPECT_TRUE(g->header->filterButtons());
    clickHeader(g, 0);
    EXPECT_EQ(shownRows(g, 0), (QStringList{"C01", "C02", "C03", "C04", "C05", "C06"}));
}

TEST_F(ViewerGrids, FilterButtonsOfferTheColumnsValuesAndKeepOne)
{
    DialogRecorder rec;
    auto v = gridPage();
    TDataGrid* g = v->grdData[0];
    EXPECT_EQ(g->filterValues(1), (QStringList{"-3", "9.25", "9.5", "25", "100.5", "1000"}));
    pickFilter(g, 3, "POSCSH");
    EXPECT_EQ(shownRows(g, 0), (QStringList{"C02", "C05"}));
    pickFilter(g, 3, "(All)");
    EXPECT_EQ(shownRows(g, 0).size(), 6);
}

TEST_F(ViewerGrids, HeadersDraggedIntoTheGroupByBoxGroupAndNestTheRows)
{
    DialogRecorder rec;
    auto v = gridPage();
    TDataGrid* g = v->grdData[0];
    TGridGroupBox* box = g->groupByBox();
    EXPECT_TRUE(box->isVisible());
    clickHeader(g, 1);
    dragToGroupBox(g, 3);
    EXPECT_EQ(g->groups->groupColumns(), QList<int>{3});
    EXPECT_EQ(box->chips().size(), 1);
    EXPECT_EQ(shownRows(g, 0), (QStringList{"> TxTp : DEBPMT (1 row)", "C04", "> TxTp : POSASL (3 rows)", "C06", "C03", "C01",
                                            "> TxTp : POSCSH (2 rows)", "C02", "C05"}));
    // A drag that ends back on the header neither groups nor sorts.
    QWidget* header = g->header->viewport();
    QTest::mousePress(header, Qt::LeftButton, {}, sectionPoint(g, 0));
    QTest::mouseMove(header, sectionPoint(g, 0) + QPoint(0, -30));
    QTest::mouseMove(header, sectionPoint(g, 0));
    QTest::mouseRelease(header, Qt::LeftButton, {}, sectionPoint(g, 0));
    EXPECT_EQ(g->groups->groupColumns(), QList<int>{3});
    EXPECT_EQ(g->rows->sortColumn(), 1);

    // A second column nests inside the first.
    dragToGroupBox(g, 2);
    EXPECT_EQ(g->groups->groupColumns(), (QList<int>{3, 2}));
    QStringList rows = shownRows(g, 0);
    EXPECT_EQ(rows.mid(0, 5), (QStringList{"> TxTp : DEBPMT (1 row)", "> TxDate : 2026/1/15 (1 row)", "C04", "> TxTp : POSASL (3 rows)",
                                           "> TxDate : 2026/1/5 (1 row)"}));

    // A click on a group row folds it, another unfolds it.
    const int posasl = static_cast<int>(rows.indexOf("> TxTp : POSASL (3 rows)"));
    const QPoint at = g->visualRect(g->model()->index(posasl, 1)).center();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
    if (const QString shots = qEnvironmentVariable("VTX_SHOTS_DIR"); !shots.isEmpty())
        v->grab().save(shots + "/REP000-grid.png");
    EXPECT_EQ(shownRows(g, 0), (QStringList{"> TxTp : DEBPMT (1 row)", "> TxDate : 2026/1/15 (1 row)", "C04", "> TxTp : POSASL (3 rows)",
                                            "> TxTp : POSCSH (2 rows)", "> TxDate : 2026/10/1 (1 row)", "C02", "> TxDate : 2026/12/1 (1 row)",
                                            "C05"}));
    // The export holds every row, its groups unfolded.
    const QString exported = exportGrid(*v);
    const QString strings = unzipEntry(exported, "xl/worksheets/sheet1.xml") + unzipEntry(exported, "xl/sharedStrings.xml");
    for (const char* s : {"TxTp : POSASL (3 rows)", "C01", "C03", "C06", "2026/3/9"})
        EXPECT_TRUE(strings.contains(s)) << s;
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(shownRows(g, 0).size(), 15);

    // The box can be hidden and shown; its "x" ends a column's grouping.
    QTest::mouseClick(v->btnGroupBox, Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
    QTest::mouseClick(v->btnGroupBox, Qt::LeftButton);
    EXPECT_TRUE(box->isVisible());
    QTest::mouseClick(box->chips()[0]->findChild<QToolButton*>("btnUngroup"), Qt::LeftButton);
    EXPECT_EQ(g->groups->groupColumns(), QList<int>{2});
    QTest::mouseClick(box->chips()[0]->findChild<QToolButton*>("btnUngroup"), Qt::LeftButton);
    EXPECT_EQ(shownRows(g, 0), (QStringList{"C04", "C02", "C06", "C03", "C01", "C05"}));
    EXPECT_TRUE(rec.errorNumbers().isEmpty());
}

// The menu that pops up next: Down until `entry` is the active item, then
// Enter, as a keyboard user chooses.
void chooseByKeys(const QString& entry, QStringList* offered = nullptr)
{
    QTimer::singleShot(0, [entry, offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        if (offered)
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    *offered << a->text();
        for (int i = 0; i < 20 && !(menu->activeAction() && menu->activeAction()->text() == entry); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text() == entry) << entry.toStdString();
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

TEST_F(ViewerGrids, FilterGroupAndSortByKeysOnTheCurrentColumn)
{
    DialogRecorder rec;
    auto v = gridPage();
    TDataGrid* g = v->grdData[0];
    g->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), g);
    auto key = [g](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(g, k, m); };
    key(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Right);
    ASSERT_EQ(g->currentColumn(), 3);
    // The header marks the column the keys act on.
    EXPECT_EQ(g->header->markedSection(), 3);

    // Alt+Down: the column's filter, its values offered.
    QStringList offered;
    chooseByKeys("POSCSH", &offered);
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(offered, (QStringList{"(All)", "DEBPMT", "POSASL", "POSCSH"}));
    EXPECT_EQ(shownRows(g, 0), (QStringList{"C02", "C05"}));
    EXPECT_EQ(g->currentColumn(), 3);
    chooseByKeys("(All)");
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(shownRows(g, 0).size(), 6);

    // Shift+F10: the column's menu groups by it; the Menu key ungroups.
    offered.clear();
    chooseByKeys("Group by TxTp", &offered);
    key(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(offered, (QStringList{"Sort Ascending", "Sort Descending", "Filter TxTp...\tAlt+Down", "Group by TxTp"}));
    EXPECT_EQ(g->groups->groupColumns(), QList<int>{3});
    EXPECT_EQ(g->groupByBox()->chips().size(), 1);
    EXPECT_EQ(shownRows(g, 0).first(), "> TxTp : DEBPMT (1 row)");
    // The cursor may now be on a group row: the column stays the one chosen.
    EXPECT_EQ(g->currentColumn(), 3);
    chooseByKeys("Stop Grouping by TxTp");
    key(Qt::Key_Menu);
    EXPECT_TRUE(g->groups->groupColumns().isEmpty());
    EXPECT_EQ(shownRows(g, 0).size(), 6);

    // and sorts by it, as a click on its header does.
    key(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 5 && g->currentColumn() != 1; ++i)
        key(g->currentColumn() < 1 ? Qt::Key_Right : Qt::Key_Left);
    ASSERT_EQ(g->currentColumn(), 1);
    chooseByKeys("Sort Descending");
    key(Qt::Key_Menu);
    EXPECT_EQ(shownRows(g, 0), (QStringList{"C05", "C01", "C03", "C06", "C02", "C04"}));
    EXPECT_EQ(g->header->sortIndicatorSection(), 1);

    // With sorting switched off the menu only groups, and Alt+Down opens nothing.
    QTest::mouseClick(v->btnSorting, Qt::LeftButton);
    g->setFocus();
    offered.clear();
    chooseByKeys("Group by Amount", &offered);
    key(Qt::Key_Menu);
    EXPECT_EQ(offered, QStringList{"Group by Amount"});
    EXPECT_EQ(g->groups->groupColumns(), QList<int>{1});
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(rec.errorNumbers().isEmpty());
}

TEST_F(ViewerGrids, ASavedLayoutKeepsSortAndGroupingAndLoadingLeavesTheStatusBar)
{
    DialogRecorder rec;
    {
        auto v = gridPage();
        TDataGrid* g = v->grdData[0];
        dragToGroupBox(g, 3);
        clickHeader(g, 1);
        clickHeader(g, 1);
        rec.replies = {"SAVE"};
        QTest::mouseClick(v->btnCustomise, Qt::LeftButton);
        ASSERT_EQ(rec.count("CMN005"), 1);
    }
    auto v = gridPage();
    TDataGrid* g = v->grdData[0];
    EXPECT_EQ(g->groups->groupColumns(), QList<int>{3});
    EXPECT_EQ(g->rows->sortColumn(), 1);
    EXPECT_EQ(g->rows->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(g->header->sortIndicatorSection(), 1);
    EXPECT_EQ(shownRows(g, 0), (QStringList{"> TxTp : DEBPMT (1 row)", "C04", "> TxTp : POSASL (3 rows)", "C01", "C03", "C06",
                                            "> TxTp : POSCSH (2 rows)", "C05", "C02"}));
    EXPECT_EQ(g->groupByBox()->chips().size(), 1);
    // "Loading Grid....." is gone once the grids are filled.
    const int panel = 1 + (sg_StatusPanel1IsButton(v->StatusBar1) ? 1 : 0);
    ASSERT_NE(sg_StatusTextPanel(v->StatusBar1, panel), nullptr);
    EXPECT_FALSE(sg_StatusTextPanel(v->StatusBar1, panel)->ownerDrawn());
    EXPECT_TRUE(rec.errorNumbers().isEmpty());
}

TEST_F(ReportViewer, PrintToPdfNamesTheFileByRequestAndWritesTheReport)
{
    DialogRecorder rec;
    addLocal("PDFLIST", listDef("Pdf list"));
    auto v = viewer("PDFLIST");
    v->xOutPutType = "V";
    v->xAccount = " ACC001 ";
    v->xDocNo = "600001";
    ASSERT_TRUE(open(*v));
    QTest::mouseClick(v->btnPDF, Qt::LeftButton);
    const QString expected = Session.Env.AppDir + "PDF/ACC001-600001-" + sg_DateToYMD(sg_GetServerDateStr(0)) + ".PDF";
    ASSERT_EQ(opened, QStringList{expected});
    EXPECT_EQ(v->PDFLocation(), expected);
    const QString text = pdfText(expected);
    EXPECT_TRUE(text.contains("List (PDFLIST) - Pdf list"));
    EXPECT_TRUE(text.contains("L1150"));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of %1").arg(v->PageCount())));
    // A second print the same day writes the same name.
    QTest::mouseClick(v->btnPDF, Qt::LeftButton);
    EXPECT_EQ(opened.last(), expected);
    QTest::mouseClick(v->btnPDFFolder, Qt::LeftButton);
    EXPECT_EQ(opened.last(), "select:" + expected);

    // Other output types go by report name and time stamp; names from data
    // cannot leave the PDF folder.
    v->xOutPutType = "N";
    v->xRepName = "../../PDFLIST";
    EXPECT_EQ(QFileInfo(v->PDFFileName()).absolutePath(), QFileInfo(Session.Env.AppDir + "PDF").absoluteFilePath());
    EXPECT_TRUE(QFileInfo(v->PDFFileName()).fileName().contains("PDFLIST-")) << v->PDFFileName().toStdString();
    v->xOutPutType = "V";
    v->xAccount = "../..";
    v->xDocNo = "a/b\\c";
    const QFileInfo info(v->PDFFileName());
    EXPECT_EQ(info.absolutePath(), QFileInfo(Session.Env.AppDir + "PDF").absoluteFilePath());
}

// The pages of a long report as one in sight shows them: rendered apart,
// at the zoom it is seen at.
QImage renderedAlone(const report::Document& doc, int page, const QSize& size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    report::renderPage(p, doc, page - 1, QRectF(QPointF(0, 0), QSizeF(size)));
    return img;
}

// What the preview shows of page, compared with the page rendered alone:
// the part of it inside the view, pixel for pixel.
void expectShown(TfrmREP000& v, int page)
{
    report::PageView* view = v.ppViewer1;
    QCoreApplication::processEvents();
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect rect = view->pageRect(page);
    const QRect seen = rect & QRect(QPoint(0, 0), shot.size());
    ASSERT_FALSE(seen.isEmpty()) << "page " << page << " is not in sight";
    const QImage alone = renderedAlone(v.Document(), page, rect.size());
    EXPECT_EQ(shot.copy(seen), alone.copy(seen.translated(-rect.topLeft()))) << "page " << page;
}

TEST_F(ReportViewer, ALongReportOpensRenderingOnlyThePagesInSight)
{
    DialogRecorder rec;
    Def d = listDef("Long list");
    // 150 x 20 rows, some 65 pages.
    d.sql[0] = "SELECT a.Code, a.Amount + b.Amount AS Amount FROM RepLines a, RepLines b WHERE b.Amount < 21";
    d.orderBy[0] = "a.Code, b.Amount";
    addLocal("LONG", d);
    auto v = viewer("LONG");
    ASSERT_TRUE(open(*v)) << rec.errorNumbers().join(',').toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    const int pages = v->PageCount();
    ASSERT_GE(pages, 60);
    report::PageView* view = v->ppViewer1;
    // Opening renders the first page and what else is in sight, no more.
    QTRY_VERIFY(view->renderedPages() >= 1);
    EXPECT_LE(view->renderedPages(), 2);
    expectShown(*v, 1);

    // Turning to the last page renders it (and its neighbour in sight) only.
    const int before = view->renderedPages();
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(v->edPageNo->text(), QString::number(pages));
    expectShown(*v, pages);
    EXPECT_LE(view->renderedPages() - before, 2);
    // Back to the first: kept, not rendered again.
    const int atEnd = view->renderedPages();
    QTest::keyClick(view, Qt::Key_Home);
    expectShown(*v, 1);
    EXPECT_EQ(view->renderedPages(), atEnd);
    // Another zoom renders the page at that zoom.
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(v->edZoom->text(), "98 %");
    expectShown(*v, 1);
    EXPECT_LE(view->renderedPages(), atEnd + 2);
}

TEST_F(ReportViewer, ButtonsTurnPagesAndFitThePageTheMouseScrollsIt)
{
    DialogRecorder rec;
    addLocal("BTNS", listDef());
    auto v = viewer("BTNS");
    ASSERT_TRUE(open(*v));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    const int pages = v->PageCount();
    ASSERT_GE(pages, 3);
    report::PageView* view = v->ppViewer1;
    const auto viewport = [view] {
        QCoreApplication::processEvents();
        return view->viewport()->rect();
    };

    QTest::mouseClick(v->btnLast, Qt::LeftButton);
    EXPECT_EQ(v->edPageNo->text(), QString::number(pages));
    expectShown(*v, pages);
    QTest::mouseClick(v->btnFirst, Qt::LeftButton);
    EXPECT_EQ(v->edPageNo->text(), "1");
    QTest::mouseClick(v->btnNext, Qt::LeftButton);
    EXPECT_EQ(v->edPageNo->text(), "2");
    // The page turned to shows from its top.
    EXPECT_GT(view->pageRect(2).top(), 0);
    EXPECT_LT(view->pageRect(2).top(), viewport().height() / 4);
    expectShown(*v, 2);
    QTest::mouseClick(v->btnPrior, Qt::LeftButton);
    EXPECT_EQ(v->edPageNo->text(), "1");

    // Whole page: all of the current page in sight.
    QTest::mouseClick(v->btnNext, Qt::LeftButton);
    QTest::mouseClick(v->btnWholePage, Qt::LeftButton);
    EXPECT_EQ(v->edPageNo->text(), "2");
    EXPECT_TRUE(viewport().contains(view->pageRect(2))) << v->edZoom->text().toStdString();
    EXPECT_EQ(v->edZoom->text(), QString::number(v->ZoomPercent()) + " %");
    EXPECT_LT(v->ZoomPercent(), 100);
    expectShown(*v, 2);
    // Page width: the page and its margins fill the width.
    QTest::mouseClick(v->btnPageWidth, Qt::LeftButton);
    const QRect wide = view->pageRect(2);
    const int width = viewport().width();
    EXPECT_NEAR(wide.left(), width - wide.right() - 1, 2);
    EXPECT_GT(wide.width(), width * 8 / 10);
    EXPECT_EQ(v->edZoom->text(), QString::number(v->ZoomPercent()) + " %");
    EXPECT_EQ(v->edPageNo->text(), "2");
    // and keeps filling it when the window grows.
    v->resize(v->width() + 100, v->height());
    QTRY_COMPARE(view->viewport()->width(), width + 100);
    const QRect wider = view->pageRect(v->CurrentPage());
    EXPECT_GT(wider.width(), wide.width() + 80);
    QTest::mouseClick(v->btn100, Qt::LeftButton);
    EXPECT_EQ(v->edZoom->text(), "100 %");

    // Dragging the page scrolls it; the page field follows.
    QTest::mouseClick(v->btnFirst, Qt::LeftButton);
    const int top = view->pageRect(1).top();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(300, 400));
    QTest::mouseMove(view->viewport(), QPoint(300, 300));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(view->pageRect(1).top(), top - 100);
    // The wheel scrolls down into page 2, which then takes most of the view.
    for (int i = 0; i < 40 && v->CurrentPage() == 1; ++i) {
        QWheelEvent wheel(QPointF(300, 300), view->viewport()->mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
    EXPECT_EQ(v->edPageNo->text(), "2");
    expectShown(*v, 2);
    // Below 55 % the wheel turns whole pages.
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(v->edZoom->text(), "50 %");
    QTest::mouseClick(v->btnFirst, Qt::LeftButton);
    QWheelEvent down(QPointF(300, 300), view->viewport()->mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &down);
    EXPECT_EQ(v->edPageNo->text(), "2");
}

TEST_F(ReportViewer, TabReachesPdfFolderAndWhatsAppWhichSpacePresses)
{
    DialogRecorder rec;
    auto v = activeViewer("TABPDF");
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->ppViewer1->isAncestorOf(QApplication::focusWidget()) || v->ppViewer1->hasFocus());
    auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    // From the preview, Tab goes round the buttons to "PDF".
    for (int i = 0; i < 20 && QApplication::focusWidget() != v->btnPDF; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), v->btnPDF);
    key(Qt::Key_Space);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(".PDF")) << opened[0].toStdString();
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), v->btnPDFFolder);
    key(Qt::Key_Space);
    EXPECT_EQ(opened.last(), "select:" + opened[0]);
    // On over "E-Mail" and the Outlook box.
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), v->btnEmail);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), v->btnWhatsApp);
}

// Tab from where the focus is until it comes back there: the stops on the way.
QList<QWidget*> tabRound(Qt::Key key)
{
    QWidget* start = QApplication::focusWidget();
    QList<QWidget*> stops;
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QWidget* at = QApplication::focusWidget();
        if (!at || at == start)
            break;
        stops << at;
    }
    return stops;
}

// The stops of `want` among `stops`, in the order met.
QList<QWidget*> among(const QList<QWidget*>& stops, const QList<QWidget*>& want)
{
    QList<QWidget*> out;
    for (QWidget* w : stops)
        if (want.contains(w))
            out << w;
    return out;
}

TEST_F(ReportViewer, TabGoesRoundEveryControlAndTheZoomButtonsHaveKeys)
{
    DialogRecorder rec;
    auto v = activeViewer("TABALL");
    ASSERT_TRUE(v);
    QWidget* preview = QApplication::focusWidget();
    ASSERT_TRUE(preview == v->ppViewer1 || v->ppViewer1->isAncestorOf(preview));

    // Every control of the bar, left to right, then the preview again.
    const QList<QWidget*> bar{v->btnPrint, v->btnPageWidth, v->btnWholePage, v->btn100,      v->btnFirst,
                              v->btnPrior, v->btnNext,      v->btnLast,      v->btnPDF,      v->btnPDFFolder,
                              v->btnEmail, v->chkOutlook,   v->btnWhatsApp,  v->btnGrid,     v->btnClose};
    QList<QWidget*> stops = tabRound(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), preview);
    EXPECT_EQ(among(stops, bar), bar);
    for (QWidget* w : stops)
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    // Shift+Tab goes the same way back.
    QList<QWidget*> back = tabRound(Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), preview);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, stops);

    // The zoom buttons' keys; the check box's key ticks it.
    auto alt = [&](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k, Qt::AltModifier); };
    alt(Qt::Key_P);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->ZoomPercent() < 100; }, 5000));
    EXPECT_EQ(v->edZoom->text(), QString::number(v->ZoomPercent()) + " %");
    const int whole = v->ZoomPercent();
    alt(Qt::Key_W);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->ZoomPercent() > whole; }, 5000));
    alt(Qt::Key_1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->ZoomPercent() == 100; }, 5000));
    EXPECT_EQ(v->edZoom->text(), "100 %");
    EXPECT_FALSE(v->chkOutlook->isChecked());
    alt(Qt::Key_O);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->chkOutlook->isChecked(); }, 5000));

    // On the data page the grid's tools, the dataset tabs and the grid are
    // on the way too, and Tab still comes round.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
    ASSERT_EQ(v->pgcMain->currentIndex(), 1);
    v->grdData[0]->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), v->grdData[0]);
    stops = tabRound(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), v->grdData[0]);
    const QList<QWidget*> tools{v->btnCustomise, v->btnGroupBox, v->btnSorting, v->btnExport, v->btnFilter};
    EXPECT_EQ(among(stops, tools), tools);
    EXPECT_EQ(among(stops, bar), bar);
    EXPECT_TRUE(rec.errorNumbers().isEmpty());
}

TEST_F(ReportViewer, RunReportOpensTheViewerWithTheRequest)
{
    DialogRecorder rec;
    sr_ResetReportParams();
    ReportRequest.srRepTitle = "Statement";
    ReportRequest.srAccount = "ACC001";
    ReportRequest.srWhere02 = " WHERE x = 'y'";
    sr_RunReport("DEB", "DEB105R");
    ASSERT_EQ(rec.count("REP000"), 1);
    const QVariantMap f = rec.shown.back().fields;
    EXPECT_EQ(f.value("xModCode"), "DEB");
    EXPECT_EQ(f.value("xRepName"), "DEB105R");
    EXPECT_EQ(f.value("xRepTitle"), "Statement");
    EXPECT_EQ(f.value("xAccount"), "ACC001");
    EXPECT_EQ(f.value("xOutPutType"), "N");
    EXPECT_EQ(f.value("xWhere02"), " WHERE x = 'y'");
}

TEST_F(ReportViewer, DemoStatementRendersFromItsStoredDefinition)
{
    DialogRecorder rec;
    std::string error;
    ASSERT_TRUE(suite::installDemoReports(cData->VeltrixCommon, error)) << error;
    ASSERT_TRUE(suite::installDemoReports(cData->VeltrixCommon, error)) << error; // again: nothing added
    EXPECT_EQ(commonRows("DEB105R"), 1);
    company("CREATE TABLE #DEB105R (RecID int IDENTITY(1,1), Account nvarchar(10), Name nvarchar(50), BusAddress1 nvarchar(40), "
            "BusAddress2 nvarchar(40), BusAddress3 nvarchar(40), BusAddress4 nvarchar(40), BusPostCode nvarchar(6), Terms nvarchar(50), "
            "DCurr float, D030 float, D060 float, D090 float, D120 float, D150 float, D180 float, DOver float, "
            "DCurrName nvarchar(10), D30Name nvarchar(10), D60Name nvarchar(10), D90Name nvarchar(10), D120Name nvarchar(10), "
            "D150Name nvarchar(10), D180Name nvarchar(10), TotalBalance float, StmtDate nvarchar(10), FromAP int, ToAP int, "
            "FromDate nvarchar(10), ToDate nvarchar(10), TranDate nvarchar(10), TxTp nvarchar(10), DocNo nvarchar(20), "
            "Details nvarchar(50), Reference nvarchar(50), Debit float, Credit float, Balance float, AmountDUE float, "
            "LastPaidDate nvarchar(10), LastPaidAmnt float, ImageSmall image)");
    company("INSERT INTO #DEB105R (Account, Name, BusAddress1, TxTp, Details, TranDate, Debit, Credit, Balance, DCurr, DCurrName, "
            "TotalBalance, AmountDUE, LastPaidAmnt) VALUES "
            "('ACC001', 'Greenway Supermarket', '1 Main Road', 'OPENBAL', 'Opening Balance : 17', '2026/11/01', 0, 0, 100, 350.5, "
            "'December', 350.5, 350.5, 0), "
            "('ACC001', 'Greenway Supermarket', '1 Main Road', 'POSASL', 'Invoice', '2026/11/05', 250.5, 0, 350.5, 350.5, "
            "'December', 350.5, 350.5, 0)");
    auto v = std::make_unique<TfrmREP000>();
    v->xModCode = "DEB";
    v->xRepName = "DEB105R";
    ASSERT_TRUE(open(*v)) << rec.errorNumbers().join(',').toStdString();
    EXPECT_TRUE(v->Document().errors.isEmpty()) << v->Document().errors.join('\n').toStdString();
    const QString path = Session.Env.AppDir + "statement.pdf";
    ASSERT_TRUE(v->PrintToPDFFile(path));
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains("STATEMENT"));
    EXPECT_TRUE(text.contains("Greenway Supermarket"));
    EXPECT_TRUE(text.contains("Opening Balance : 17"));
    EXPECT_TRUE(text.contains("250.50"));
    EXPECT_TRUE(text.contains("R 350.50"));
    EXPECT_TRUE(text.contains("Page 1 of 1"));
    if (qEnvironmentVariableIsSet("VTX_KEEP_PDF"))
        QFile::copy(path, qEnvironmentVariable("VTX_KEEP_PDF"));
}

TEST_F(ReportViewer, DemoStatementHasItsHeadingOnEveryPageAndNothingUndefinedWithoutRows)
{
    DialogRecorder rec;
    std::string error;
    ASSERT_TRUE(suite::installDemoReports(cData->VeltrixCommon, error)) << error;
    company("CREATE TABLE #DEB105R (RecID int IDENTITY(1,1), Account nvarchar(10), Name nvarchar(50), BusAddress1 nvarchar(40), "
            "BusAddress4 nvarchar(40), BusPostCode nvarchar(6), FromDate nvarchar(10), ToDate nvarchar(10), TranDate nvarchar(10), "
            "TxTp nvarchar(10), Details nvarchar(100), Debit float, Credit float, Balance float, TotalBalance float, "
            "AmountDUE float, LastPaidDate nvarchar(10), LastPaidAmnt float, ImageSmall image)");
    QString rows;
    for (int n = 0; n < 150; ++n)
        rows += QString("%1('ACC001', 'Greenway Supermarket', '1 Main Road', 'Industria', '2092', '2026/11/01', '2026/11/30', "
                        "'2026/11/05', 'POSASL', 'Line %2', 1.5, 0, %3, 225, 225, '2026/11/20', 100)")
                    .arg(n ? ", " : "")
                    .arg(n)
                    .arg(1.5 * (n + 1));
    company("INSERT INTO #DEB105R (Account, Name, BusAddress1, BusAddress4, BusPostCode, FromDate, ToDate, TranDate, TxTp, "
            "Details, Debit, Credit, Balance, TotalBalance, AmountDUE, LastPaidDate, LastPaidAmnt) VALUES " + rows.toStdString());
    const auto run = [&] {
        auto v = std::make_unique<TfrmREP000>();
        v->xModCode = "DEB";
        v->xRepName = "DEB105R";
        EXPECT_TRUE(open(*v)) << rec.errorNumbers().join(',').toStdString();
        EXPECT_TRUE(v->Document().errors.isEmpty()) << v->Document().errors.join('\n').toStdString();
        QStringList pages;
        for (const auto& page : v->Document().pages) {
            QStringList texts;
            for (const auto& op : page.ops)
                texts << op.text;
            pages << texts.join('\n');
        }
        return pages;
    };
    const QStringList pages = run();
    ASSERT_GE(pages.size(), 2);
    for (const QString& page : pages) {
        EXPECT_TRUE(page.contains("STATEMENT")) << page.toStdString();
        EXPECT_TRUE(page.contains("Greenway Supermarket"));
        EXPECT_TRUE(page.contains("2026/11/01 - 2026/11/30"));
    }
    EXPECT_TRUE(pages.last().contains("2026/11/20   R 100.00"));

    // A statement without rows (a filter that keeps none): blanks, never
    // "undefined" or "#ERR".
    company("DELETE FROM #DEB105R");
    const QString empty = run().join('\n');
    EXPECT_TRUE(empty.contains("STATEMENT"));
    EXPECT_TRUE(empty.contains("Last Payment:"));
    EXPECT_FALSE(empty.contains("undefined")) << empty.toStdString();
    EXPECT_FALSE(empty.contains("#ERR")) << empty.toStdString();
    EXPECT_FALSE(empty.contains("NaN")) << empty.toStdString();
}

// --- Print and the print server ----------------------------------------------------

// What a printer's raw port receives: every connection's bytes, until quiet.
class DevicePort {
public:
    DevicePort()
    {
        thread_ = std::thread([this] {
            std::vector<int> conns;
            while (!stop_) {
                std::vector<pollfd> fds{{listener_.fd(), POLLIN, 0}};
                for (int c : conns)
                    fds.push_back({c, POLLIN, 0});
                ::poll(fds.data(), fds.size(), 20);
                if (fds[0].revents & POLLIN) {
                    const int c = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
                    if (c >= 0)
                        conns.push_back(c);
                }
                for (std::size_t i = 1; i < fds.size(); ++i)
                    if (fds[i].revents & (POLLIN | POLLHUP)) {
                        char buf[65536];
                        const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
                        if (n > 0) {
                            std::lock_guard<std::mutex> lock(m_);
                            got_.append(buf, static_cast<int>(n));
                        }
                    }
            }
            for (int c : conns)
                ::close(c);
        });
    }
    ~DevicePort()
    {
        stop_ = true;
        thread_.join();
    }
    int port() const { return listener_.port(); }
    QByteArray received() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return got_;
    }

private:
    testsupport::LoopbackListener listener_{4};
    mutable std::mutex m_;
    QByteArray got_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Copies of a PDF file in what a printer received.
int pdfCount(const QByteArray& bytes)
{
    return static_cast<int>(bytes.count("%PDF-"));
}

TEST_F(ReportViewer, PrintWithAPrintServerThatDoesNotAnswerSaysSoInTimeAndPrintsNothing)
{
    // An answer to IPP as it starts: status line, headers, then nothing.
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 9\r\n\r\n";
    struct Case {
        const char* label;
        std::function<std::unique_ptr<testsupport::StallPeer>()> peer;
        bool ctrlP;
    } cases[] = {
        {"silent, the Print button", [] { return testsupport::StallPeer::silent(); }, false},
        {"a byte every 300 ms, Ctrl+P", [&] { return testsupport::StallPeer::trickle(reply, 300); }, true},
        {"holds after its status line", [&] { return testsupport::StallPeer::trickle(reply, 5, 17); }, false},
    };
    DialogRecorder rec;
    addLocal("PRNLIST", listDef());
    auto v = viewer("PRNLIST");
    ASSERT_TRUE(open(*v));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        rec.shown.clear();
        auto peer = c.peer();
        testsupport::UsePrintServer server(peer->hostPort().toStdString());
        // Should the print wait on the server without a bound, the server
        // lets go after a minute so that the test ends (and fails).
        testsupport::Watchdog dog(60000, [&] { peer->release(); });
        testsupport::UiPulse pulse;
        QElapsedTimer clock;
        clock.start();
        if (c.ctrlP)
            QTest::keyClick(v.get(), Qt::Key_P, Qt::ControlModifier);
        else
            QTest::mouseClick(v->btnPrint, Qt::LeftButton);
        const qint64 ms = clock.elapsed();
        dog.disarm();
        EXPECT_FALSE(dog.fired());
        EXPECT_GE(peer->accepted(), 1);
        // 5 s for the printers' answer.
        EXPECT_LT(ms, 15000);
        EXPECT_GE(pulse.ticks(), 20) << ms << " ms";
        EXPECT_LT(pulse.longestGapMs(), 1000) << ms << " ms";
        ASSERT_EQ(rec.errorNumbers(), QStringList{"REP000-07"});
        const QString msg = rec.shown.front().fields.value("xMessage").toString();
        EXPECT_TRUE(msg.contains("cannot reach the print server: no answer within 5 s")) << msg.toStdString();
        EXPECT_EQ(rec.count("REP000P"), 0);
        EXPECT_TRUE(v->isVisible());
    }
}

class ReportViewerPrinting : public ReportViewer {
protected:
    void SetUp() override
    {
        ReportViewer::SetUp();
        if (!std::filesystem::exists("/usr/sbin/cupsd") || !std::filesystem::exists("/usr/lib/cups/backend/socket"))
            GTEST_SKIP() << "cupsd or its socket backend is not installed (scripts/setup installs them)";
        cups = std::make_unique<testsupport::PrivateCups>(device.port());
        ASSERT_TRUE(cups->started);
        ASSERT_TRUE(std::filesystem::exists(cups->socketPath)) << cups->log();
        // 150 lines: four pages.
        addLocal("PRNLIST", listDef());
    }
    void TearDown() override
    {
        cups.reset();
        ReportViewer::TearDown();
    }
    // Waits until the printer has had copies PDF files (or 30 s).
    QByteArray printed(int copies)
    {
        (void)QTest::qWaitFor([&] { return pdfCount(device.received()) >= copies && device.received().contains("%%EOF"); },
                              30000);
        QTest::qWait(300);
        return device.received();
    }

    DevicePort device;
    std::unique_ptr<testsupport::PrivateCups> cups;
};

TEST_F(ReportViewerPrinting, TheDialogOffersThePrintServersPrintersAndPrintsThePagesChosen)
{
    // A temporary folder of this test's own, to see the job's file go.
    const QString tmp = QString::fromStdString(dir->str()) + "/tmp";
    ASSERT_TRUE(QDir().mkpath(tmp));
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.toLocal8Bit());
    struct RestoreTmp {
        QByteArray saved;
        ~RestoreTmp()
        {
            if (saved.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", saved);
        }
    } restoreTmp{savedTmp};
    ASSERT_EQ(QDir::tempPath(), tmp);
    DialogRecorder rec;
    auto v = viewer("PRNLIST");
    ASSERT_TRUE(open(*v));
    ASSERT_EQ(v->PageCount(), 4);
    QTest::keyClick(v.get(), Qt::Key_PageDown);
    QTest::keyClick(v.get(), Qt::Key_PageDown);
    ASSERT_EQ(v->CurrentPage(), 3);
    // Cancelled: nothing printed, the viewer stays.
    QTest::keyClick(v.get(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(rec.count("REP000P"), 1);
    EXPECT_EQ(rec.shown.front().fields.value("Printers").toStringList(), QStringList{"SLIPRAW"});
    EXPECT_EQ(rec.shown.front().fields.value("Printer").toString(), "SLIPRAW");
    EXPECT_TRUE(rec.errorNumbers().isEmpty()) << rec.errorNumbers().join(',').toStdString();
    EXPECT_TRUE(v->isVisible());

    // The current page, twice: the printer gets the one page as a PDF, two copies.
    rec.shown.clear();
    rec.replies = {DialogRecorder::kDriven};
    rec.onShow = [](TModalForm& f) {
        auto& d = static_cast<TfrmREP000P&>(f);
        d.rbCurrent->setChecked(true);
        d.edCopies->setValue(2);
        d.btnOK->click();
    };
    QTest::mouseClick(v->btnPrint, Qt::LeftButton);
    rec.onShow = nullptr;
    EXPECT_TRUE(rec.errorNumbers().isEmpty()) << rec.errorNumbers().join(',').toStdString();
    // Printed: the viewer closes.
    EXPECT_FALSE(v->isVisible());
    EXPECT_EQ(v->result(), QDialog::Accepted);
    const QByteArray job = printed(2);
    ASSERT_EQ(pdfCount(job), 2) << cups->log();
    const QByteArray one = job.left(job.indexOf("%PDF-", 5));
    // One page only, of the four.
    EXPECT_EQ(one.count("/Type /Page\n") + one.count("/Type /Page "), 1) << one.left(400).toStdString();
    // The job's file is gone from the temporary folder.
    EXPECT_TRUE(QDir(tmp).entryList(QDir::Files).isEmpty()) << QDir(tmp).entryList(QDir::Files).join(',').toStdString();
}

// A job whose file cannot be made is reported; nothing goes to the server
// and the viewer stays.
TEST_F(ReportViewerPrinting, AJobThatCannotBeWrittenIsReportedAndTheViewerStays)
{
    // The temporary folder is a plain file: nothing can be made in it.
    const QByteArray notAFolder = QByteArray(dir->str().c_str()) + "/not-a-folder";
    QFile plain(QString::fromLocal8Bit(notAFolder));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", notAFolder);
    struct RestoreTmp {
        QByteArray saved;
        ~RestoreTmp()
        {
            if (saved.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", saved);
        }
    } restoreTmp{savedTmp};
    DialogRecorder rec;
    rec.replies = {"OK"};
    auto v = viewer("PRNLIST");
    ASSERT_TRUE(open(*v));
    QTest::keyClick(v.get(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(rec.errorNumbers(), QStringList{"REP000-07"});
    const QString msg = rec.shown.back().fields.value("xMessage").toString();
    EXPECT_TRUE(msg.contains("Report NOT printed")) << msg.toStdString();
    EXPECT_TRUE(v->isVisible());
    EXPECT_NE(v->result(), QDialog::Accepted);
    QTest::qWait(300);
    EXPECT_EQ(pdfCount(device.received()), 0);
}

// The print dialog on its own: the default printer chosen, the pages as the
// user sets them by keys, a range that never runs backwards.
TEST(ReportPrintDialog, OffersThePrintersAndTakesThePagesAsTyped)
{
    std::vector<rawprint::PrinterInfo> printers(2);
    printers[0].name = "OFFICE";
    printers[0].info = "Office laser";
    printers[1].name = "STORE";
    printers[1].state = 5;
    printers[1].accepting = false;
    TfrmREP000P d(printers, "STORE", 5, 2);
    EXPECT_EQ(d.Printer(), "STORE");
    EXPECT_TRUE(d.lblState->text().contains("Stopped")) << d.lblState->text().toStdString();
    EXPECT_EQ(d.fields().value("Printers").toStringList(), (QStringList{"OFFICE", "STORE"}));
    EXPECT_EQ(d.FromPage(), 1);
    EXPECT_EQ(d.ToPage(), 5);
    d.rbCurrent->setChecked(true);
    EXPECT_EQ(d.FromPage(), 2);
    EXPECT_EQ(d.ToPage(), 2);
    // Typing a first page past the last picks "Pages" and moves the last along.
    d.edFrom->selectAll();
    QTest::keyClicks(d.edFrom, "4");
    EXPECT_TRUE(d.rbPages->isChecked());
    EXPECT_EQ(d.FromPage(), 4);
    EXPECT_EQ(d.ToPage(), 5);
    d.edTo->selectAll();
    QTest::keyClicks(d.edTo, "3");
    EXPECT_EQ(d.FromPage(), 3);
    EXPECT_EQ(d.ToPage(), 3);
    d.edCopies->selectAll();
    QTest::keyClicks(d.edCopies, "3");
    EXPECT_EQ(d.Copies(), 3);
    d.cbPrinter->setCurrentIndex(0);
    EXPECT_EQ(d.Printer(), "OFFICE");
    EXPECT_TRUE(d.lblState->text().startsWith("Ready")) << d.lblState->text().toStdString();
    // Esc cancels.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

// The print server answers some requests and not others (a proxy in front
// of the private scheduler holds one kind): the print fails in time with the
// reason, the window paints meanwhile, and the viewer never closes as if the
// report were printed.
TEST_F(ReportViewerPrinting, APrintServerThatStopsAnsweringAtAnyStepFailsInTimeAndTheViewerStays)
{
    using Proxy = testsupport::IppProxy;
    struct Case {
        const char* label;
        int op;
        Proxy::Rule rule;
        bool dialog; // the step comes after the print dialog
    } cases[] = {
        {"the printers (CUPS-Get-Printers) unanswered", IPP_OP_CUPS_GET_PRINTERS, {Proxy::Act::Silent}, false},
        {"the default printer (CUPS-Get-Default) not answered", IPP_OP_CUPS_GET_DEFAULT, {Proxy::Act::NoAnswer}, false},
        {"the job's creation (Create-Job) unanswered", IPP_OP_CREATE_JOB, {Proxy::Act::Silent}, true},
        {"the document (Send-Document) taken but not answered", IPP_OP_SEND_DOCUMENT, {Proxy::Act::NoAnswer}, true},
        {"the document no longer read after 100 bytes", IPP_OP_SEND_DOCUMENT, {Proxy::Act::StopReading, 100}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const int held = c.op;
        const Proxy::Rule rule = c.rule;
        Proxy proxy(cups->socketPath, [held, rule](int op) { return op == held ? rule : Proxy::Rule{}; });
        testsupport::UsePrintServer server(proxy.hostPort());
        DialogRecorder rec;
        rec.replies = {"OK"};
        auto v = viewer("PRNLIST");
        ASSERT_TRUE(open(*v));
        testsupport::Watchdog dog(60000, [&] { proxy.release(); });
        testsupport::UiPulse pulse;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(v->btnPrint, Qt::LeftButton);
        const qint64 ms = clock.elapsed();
        dog.disarm();
        EXPECT_FALSE(dog.fired()) << "the print waited on the server without a bound";
        const std::vector<int> ops = proxy.ops();
        QStringList seen;
        for (int op : ops)
            seen << QString::number(op, 16);
        EXPECT_NE(std::find(ops.begin(), ops.end(), held), ops.end()) << seen.join(',').toStdString();
        EXPECT_EQ(rec.count("REP000P"), c.dialog ? 1 : 0);
        ASSERT_EQ(rec.errorNumbers(), QStringList{"REP000-07"});
        const QString msg = rec.shown.back().fields.value("xMessage").toString();
        EXPECT_TRUE(msg.contains("cannot reach the print server")) << msg.toStdString();
        // 5 s for the answer held; a job is then withdrawn (Cancel-Job: 5 s to connect, 5 s for the answer).
        EXPECT_LT(ms, 2 * (5000 + 5000 + 5000)) << msg.toStdString();
        EXPECT_GE(pulse.ticks(), 4000 / 50 / 4) << ms << " ms";
        EXPECT_LT(pulse.longestGapMs(), 1000) << ms << " ms";
        EXPECT_TRUE(v->isVisible()) << "the viewer closed as if the report were printed";
        EXPECT_NE(v->result(), QDialog::Accepted);
        if (c.op == IPP_OP_SEND_DOCUMENT)
            EXPECT_NE(std::find(ops.begin(), ops.end(), IPP_OP_CANCEL_JOB), ops.end()) << "the job was not withdrawn";
    }
}

// Answers that come, slowly (a loaded server): the print goes through, and
// the window paints all along.
TEST_F(ReportViewerPrinting, ASlowPrintServerStillPrintsAndTheWindowPaints)
{
    using Proxy = testsupport::IppProxy;
    Proxy proxy(cups->socketPath, [](int) { return Proxy::Rule{Proxy::Act::Slow, 0, 1500}; });
    testsupport::UsePrintServer server(proxy.hostPort());
    DialogRecorder rec;
    rec.replies = {"OK"};
    auto v = viewer("PRNLIST");
    ASSERT_TRUE(open(*v));
    testsupport::UiPulse pulse;
    QTest::keyClick(v.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(rec.errorNumbers().isEmpty()) << rec.errorNumbers().join(',').toStdString();
    EXPECT_EQ(v->result(), QDialog::Accepted);
    EXPECT_LT(pulse.longestGapMs(), 1000);
    EXPECT_EQ(pdfCount(printed(1)), 1) << cups->log();
}

// Esc or the window's Close while Print waits on a silent server ends the
// wait at once: the viewer closes, nothing is reported.
TEST_F(ReportViewerPrinting, EscOrCloseEndsAPrintWaitAtOnce)
{
    using Proxy = testsupport::IppProxy;
    struct Case {
        const char* label;
        int op;
        bool escape; // else the window's close
    } cases[] = {
        {"Esc while the printers are asked", IPP_OP_CUPS_GET_PRINTERS, true},
        {"Close while the document is handed over", IPP_OP_SEND_DOCUMENT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const int held = c.op;
        Proxy proxy(cups->socketPath, [held](int op) { return op == held ? Proxy::Rule{Proxy::Act::Silent} : Proxy::Rule{}; });
        testsupport::UsePrintServer server(proxy.hostPort());
        DialogRecorder rec;
        rec.replies = {"OK"};
        auto v = viewer("PRNLIST");
        ASSERT_TRUE(open(*v));
        testsupport::Watchdog dog(60000, [&] { proxy.release(); });
        QElapsedTimer clock;
        qint64 asked = -1;
        TfrmREP000* w = v.get();
        QTimer stopper;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            const std::vector<int> ops = proxy.ops();
            if (asked >= 0 || !w->Printing() || std::find(ops.begin(), ops.end(), held) == ops.end())
                return;
            asked = clock.elapsed();
            if (c.escape)
                QTest::keyClick(w, Qt::Key_Escape);
            else
                w->close();
        });
        stopper.start(20);
        clock.start();
        QTest::mouseClick(v->btnPrint, Qt::LeftButton);
        const qint64 ms = clock.elapsed();
        stopper.stop();
        dog.disarm();
        EXPECT_FALSE(dog.fired());
        ASSERT_GE(asked, 0) << "the wait was not seen";
        EXPECT_FALSE(v->isVisible());
        EXPECT_NE(v->result(), QDialog::Accepted);
        EXPECT_TRUE(rec.errorNumbers().isEmpty()) << rec.errorNumbers().join(',').toStdString();
        // At once, not at the 5 s bound (the job withdrawn on a connection of its own).
        EXPECT_LT(ms - asked, 2500) << ms << " ms";
    }
}

TEST_F(ReportViewer, CloudDownloadFromAServerThatDoesNotAnswerGivesUpInTimeAndTheWindowPaints)
{
    // The cloud server takes the login, then says nothing more.
    testsupport::tds::Stub stub;
    stub.onBatch([](const std::string& text) {
        return text.rfind("SET ANSI_NULLS", 0) == 0 ? testsupport::tds::Stub::kGoSilent : std::string();
    });
    struct CheckTimeout {
        int saved = db::LayerSettings::instance().checkTimeoutSeconds;
        CheckTimeout() { db::LayerSettings::instance().checkTimeoutSeconds = 1; }
        ~CheckTimeout() { db::LayerSettings::instance().checkTimeoutSeconds = saved; }
    } checkTimeout;
    common("INSERT INTO vcControl (Suite, Code, Details, DBConnector, DBUser, DBPswd) VALUES ('VELTRIX', 'CLOUDSVR', '127.0.0.1," +
           std::to_string(stub.port()) + "', 'SQLOLEDB.1', 'sa', 'x')");
    DialogRecorder rec;
    testsupport::Watchdog dog(90000, [&] { stub.releaseSilent(); });
    testsupport::UiPulse pulse;
    QElapsedTimer clock;
    clock.start();
    auto v = viewer("NOWHERE");
    EXPECT_FALSE(open(*v));
    const qint64 ms = clock.elapsed();
    dog.disarm();
    EXPECT_FALSE(dog.fired()) << "the connect waited on the server without a bound";
    EXPECT_EQ(rec.count("REP999"), 1);
    EXPECT_TRUE(rec.errorNumbers().contains("999-02")) << rec.errorNumbers().join(',').toStdString();
    // Three attempts of a 1 s check, 1 s and 2 s apart.
    EXPECT_GE(ms, 5000);
    EXPECT_LT(ms, 2 * 6000 + 10000);
    EXPECT_GE(pulse.ticks(), 6000 / 50 / 4) << ms << " ms";
    EXPECT_LT(pulse.longestGapMs(), 3000) << ms << " ms";
}

} // namespace
