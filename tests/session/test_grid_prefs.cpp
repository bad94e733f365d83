// Grid preferences on a real embedded company database and real widgets:
// the layout text, saved layouts per company, user and screen, the column
// chooser driven by its keys, the export to a spreadsheet and the saved
// filters of the filter dialog.

#include "session/DataGrid.h"
#include "session/GridFilter.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysShell.h"
#include "session/dialogs/TfrmCMN005.h"
#include "session/dialogs/TfrmVTX150.h"
#include "session/cxTextStorage.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/Corpus.h"
#include "tests/support/CorpusText.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/SuiteSession.h"
#include "tests/support/StatusMessage.h"
#include "tests/support/ToolOutput.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStringEncoder>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>


#include <deque>
#include <cmath>
#include <limits>
#include <functional>

namespace {

namespace fs = std::filesystem;

QString corpusText(const std::string& name)
{
    return testsupport::corpusText("session_sms_grids.sql", name);
}

// A grid of named columns (field name in GridFieldNameRole, a caption shown)
// with a few rows of numbers and texts.
struct TestGrid {
    struct Col {
        const char* name;
        const char* caption;
    };
    explicit TestGrid(const std::vector<Col>& cols, int rows = 3)
    {
        model.setColumnCount(static_cast<int>(cols.size()));
        for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
            model.setHeaderData(c, Qt::Horizontal, QString::fromUtf8(cols[c].caption), Qt::DisplayRole);
            if (*cols[c].name)
                model.setHeaderData(c, Qt::Horizontal, QString::fromUtf8(cols[c].name), GridFieldNameRole);
        }
        for (int r = 0; r < rows; ++r) {
            QList<QStandardItem*> items;
            for (int c = 0; c < static_cast<int>(cols.size()); ++c)
                items << new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c));
            model.appendRow(items);
        }
        view.setModel(&model);
        view.resize(600, 300);
    }
    // Names of the shown columns in shown order.
    QStringList shown() const
    {
        QStringList out;
        const QHeaderView* h = view.horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            const int l = h->logicalIndex(v);
            if (!view.isColumnHidden(l))
                out << sg_GridColumnName(&model, l);
        }
        return out;
    }
    // Names of every column in shown order, hidden ones in brackets.
    QStringList order() const
    {
        QStringList out;
        const QHeaderView* h = view.horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            const int l = h->logicalIndex(v);
            const QString n = sg_GridColumnName(&model, l);
            out << (view.isColumnHidden(l) ? QLatin1Char('(') + n + QLatin1Char(')') : n);
        }
        return out;
    }
    int width(const QString& name) const
    {
        for (int c = 0; c < model.columnCount(); ++c)
            if (sg_GridColumnName(&model, c) == name)
                return view.horizontalHeader()->sectionSize(c);
        return -1;
    }
    void move(const QString& name, int to)
    {
        for (int c = 0; c < model.columnCount(); ++c)
            if (sg_GridColumnName(&model, c) == name)
                view.horizontalHeader()->moveSection(view.horizontalHeader()->visualIndex(c), to);
    }
    void hide(const QString& name)
    {
        for (int c = 0; c < model.columnCount(); ++c)
            if (sg_GridColumnName(&model, c) == name)
                view.setColumnHidden(c, true);
    }

    QStandardItemModel model;
    QTableView view;
};

QString layoutOf(QTableView& view)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::ReadWrite);
    EXPECT_TRUE(StoreGridToText(&view, b));
    return QString::fromUtf8(bytes);
}

bool restore(QTableView& view, const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    return RestoreGridFromText(&view, b);
}

// --- layout text -------------------------------------------------------------------------

TEST(GridLayoutText, RoundTripKeepsOrderVisibilityWidthAndSort)
{
    TestGrid a({{"StockCode", "Stock Code"}, {"Description1", "Item Description"}, {"Incl", "Price"}, {"", "No Field"}});
    a.view.setSortingEnabled(true);
    a.move("Incl", 0);
    a.hide("StockCode");
    a.view.setColumnWidth(1, 251);
    a.view.sortByColumn(2, Qt::DescendingOrder);
    const QString text = layoutOf(a.view);
    EXPECT_TRUE(text.startsWith("[Grid]\r\nFormat=VTXGRID1\r\nColumnCount=4\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("SortColumn=Incl\r\nSortOrder=Descending")) << text.toStdString();

    TestGrid b({{"StockCode", "Stock Code"}, {"Description1", "Item Description"}, {"Incl", "Price"}, {"", "No Field"}});
    b.view.setSortingEnabled(true);
    ASSERT_TRUE(restore(b.view, text.toUtf8()));
    EXPECT_EQ(b.order(), a.order());
    EXPECT_EQ(b.order(), (QStringList{"Incl", "(StockCode)", "Description1", "No Field"}));
    EXPECT_EQ(b.width("Description1"), 251);
    EXPECT_EQ(b.view.horizontalHeader()->sortIndicatorSection(), 2);
    EXPECT_EQ(b.view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(b.model.item(0, 2)->text(), "r2c2") << "rows sorted by the restored column";
    // A hidden column keeps the width it had: shown again it is not 0 wide.
    b.view.setColumnHidden(0, false);
    EXPECT_GT(b.width("StockCode"), 0);
}

TEST(GridLayoutText, MatchesColumnsByNameWhenTheGridChanged)
{
    TestGrid a({{"A", "a"}, {"B", "b"}, {"C", "c"}, {"Gone", "gone"}});
    a.move("C", 0);
    a.hide("B");
    const QString text = layoutOf(a.view);

    // Case of names differs, "Gone" is no more, "New" was added in the middle.
    TestGrid b({{"a", "a"}, {"New", "new"}, {"b", "b"}, {"c", "c"}});
    ASSERT_TRUE(restore(b.view, text.toUtf8()));
    EXPECT_EQ(b.order(), (QStringList{"c", "a", "(b)", "New"}));
}

TEST(GridLayoutText, EncodingsAndTextThatIsNoLayout)
{
    TestGrid a({{"A", "a"}, {"B", "b"}});
    a.move("B", 0);
    const QString text = layoutOf(a.view);

    struct Case {
        const char* what;
        QByteArray bytes;
        bool ok;
    };
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const std::vector<Case> cases = {
        {"UTF-16 with a byte-order mark, as the load hands it on", utf16(text), true},
        {"UTF-8", text.toUtf8(), true},
        {"empty", QByteArray(), false},
        {"an INI text of something else", "[Grid]\r\nFormat=OTHER\r\nColumnCount=1\r\n", false},
        {"a column section missing", "[Grid]\r\nFormat=VTXGRID1\r\nColumnCount=2\r\n[Grid.Column0]\r\nName=B\r\n", false},
        {"garbage", QByteArray("\x01\x02 not a layout \xff", 17), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestGrid b({{"A", "a"}, {"B", "b"}});
        b.hide("A");
        EXPECT_EQ(restore(b.view, c.bytes), c.ok);
        EXPECT_EQ(b.order(), c.ok ? (QStringList{"B", "A"}) : (QStringList{"(A)", "B"}));
    }
}

TEST(GridLayoutText, ValuesWithLineBreaksAndBackslashesSurvive)
{
    TcxIniContent ini;
    ini.WriteString("Grid.Column0", "Name", "Odd\\Name\r\nTwo=Lines");
    TcxIniContent back;
    back.FromLines(ini.ToLines());
    EXPECT_EQ(back.ReadString("grid.column0", "name"), "Odd\\Name\r\nTwo=Lines");
    EXPECT_EQ(ini.ToLines().size(), 2);
}

// --- saved layouts -------------------------------------------------------------------------

class GridPrefs : public testsupport::SuiteSession {
protected:
    void SetUp() override
    {
        suite::registerProcedures();
        SuiteSession::SetUp();
        Session.Env.AppDir = QString::fromStdString(dir->str()) + QLatin1Char('/');
        Session.User.AllowViewCost = QStringLiteral("N");
    }

    int layoutRows(const QString& co, const QString& user, const QString& screen)
    {
        auto r = gData->Veltrix.query("SELECT COUNT(*) AS N FROM SysSaveGrids WHERE CO = '" + co.toStdString() + "' AND UserCode = '" +
                                      user.toStdString() + "' AND ScreenID = '" + screen.toStdString() + "'");
        return r ? static_cast<int>(r->value(0, "N").toInt()) : -1;
    }
    QString storedLayout(const QString& screen)
    {
        auto r = gData->Veltrix.query("SELECT GridSettings FROM SysSaveGrids WHERE CO = '01' AND UserCode = 'KWPUSER' AND ScreenID = '" +
                                      screen.toStdString() + "'");
        return r && !r->empty() ? QString::fromStdString(r->value(0, "GridSettings").toString()) : QString();
    }
    bool save(QTableView& view, const QString& screen)
    {
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::ReadWrite);
        StoreGridToText(&view, b);
        b.seek(0);
        return sfvtx_SaveGridLayout(screen, b);
    }
};

TEST_F(GridPrefs, SavingTwiceKeepsOneRowPerCompanyUserAndScreen)
{
    testsupport::DialogRecorder rec;
    TestGrid g({{"A", "a"}, {"B", "b"}, {"C", "c"}});
    g.move("C", 0);
    ASSERT_TRUE(save(g.view, "REP000A"));
    g.hide("A");
    ASSERT_TRUE(save(g.view, "REP000A"));
    EXPECT_EQ(layoutRows("01", "KWPUSER", "REP000A"), 1);
    EXPECT_TRUE(storedLayout("REP000A").contains("Name=A\r\nCaption=a\r\nVisible=0"));

    // Another screen, user and company each get their own row.
    ASSERT_TRUE(save(g.view, "REP000B"));
    Session.User.UserCode = QStringLiteral("WEBUSR2");
    ASSERT_TRUE(save(g.view, "REP000A"));
    Session.Company.CO = QStringLiteral("02");
    ASSERT_TRUE(save(g.view, "REP000A"));
    EXPECT_EQ(layoutRows("01", "KWPUSER", "REP000A"), 1);
    EXPECT_EQ(layoutRows("01", "KWPUSER", "REP000B"), 1);
    EXPECT_EQ(layoutRows("01", "WEBUSR2", "REP000A"), 1);
    EXPECT_EQ(layoutRows("02", "WEBUSR2", "REP000A"), 1);
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(GridPrefs, LayoutTextWithQuotesIsBoundNotPasted)
{
    testsupport::DialogRecorder rec;
    TestGrid g({{"O'Neill'); DROP TABLE SysSaveGrids; --", "Quote's"}, {"B", "b"}});
    ASSERT_TRUE(save(g.view, "REP000A"));
    EXPECT_TRUE(storedLayout("REP000A").contains("Name=O'Neill'); DROP TABLE SysSaveGrids; --"));
    ASSERT_TRUE(save(g.view, "REP000A"));
    EXPECT_EQ(layoutRows("01", "KWPUSER", "REP000A"), 1);
}

TEST_F(GridPrefs, LoadAppliesTheUsersLayoutAndOnlyThat)
{
    TestGrid saved({{"A", "a"}, {"B", "b"}, {"C", "c"}});
    saved.move("C", 0);
    saved.hide("B");
    ASSERT_TRUE(save(saved.view, "REP000A"));

    testsupport::DialogRecorder rec;
    TestGrid g({{"A", "a"}, {"B", "b"}, {"C", "c"}});
    sfvtx_LoadGridLayout(&g.view, "REP000A");
    EXPECT_EQ(g.order(), (QStringList{"C", "A", "(B)"}));
    EXPECT_EQ(gData->vQuery1.SQL.join('\n'), corpusText("SysFuncVeltrix.sfvtx_LoadGridLayout"));
    EXPECT_FALSE(gData->vQuery1.Active());

    // No layout for this screen, another user, or a failing database: the built-in arrangement, silently.
    const std::vector<std::pair<std::function<void()>, QString>> noLayout = {
        {[] {}, "REP000E"},
        {[] { Session.User.UserCode = QStringLiteral("WEBUSR2"); }, "REP000A"},
        {[this] {
             Session.User.UserCode = QStringLiteral("KWPUSER");
             company("DROP TABLE SYSSaveGrids");
         },
         "REP000A"},
    };
    for (const auto& [arrange, screen] : noLayout) {
        arrange();
        TestGrid fresh({{"A", "a"}, {"B", "b"}, {"C", "c"}});
        sfvtx_LoadGridLayout(&fresh.view, screen);
        EXPECT_EQ(fresh.order(), (QStringList{"A", "B", "C"})) << screen.toStdString();
    }
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(GridPrefs, DeleteRemovesOnlyThatScreensLayout)
{
    testsupport::DialogRecorder rec;
    TestGrid g(std::vector<TestGrid::Col>{{"A", "a"}});
    ASSERT_TRUE(save(g.view, "REP000A"));
    ASSERT_TRUE(save(g.view, "REP000B"));
    EXPECT_TRUE(sfvtx_DeleteGridLayout("REP000A"));
    EXPECT_EQ(gData->vUpdSQL.SQL.join("\r\n"), corpusText("SysFuncVeltrix.sfvtx_DeleteGridLayout"));
    EXPECT_EQ(layoutRows("01", "KWPUSER", "REP000A"), 0);
    EXPECT_EQ(layoutRows("01", "KWPUSER", "REP000B"), 1);
    EXPECT_TRUE(rec.shown.empty());
}

// --- column chooser ----------------------------------------------------------------------------

// Shows each CMN005 for real and lets the script drive it with keys; other
// forms (error dialogs) are recorded and closed.
struct ChooserDriver {
    explicit ChooserDriver(std::function<void(TfrmCMN005&)> script) : script_(std::move(script))
    {
        sg_SetModalRunner([this](TModalForm& f) {
            shown << f.formCode();
            if (auto* d = qobject_cast<TfrmCMN005*>(&f)) {
                d->show();
                d->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(d));
                items = d->fields().value("Items").toStringList();
                script_(*d);
                if (d->isVisible())
                    d->reject();
                return d->result();
            }
            f.answer(QStringLiteral("CLOSE"));
            return f.result();
        });
    }
    ~ChooserDriver() { sg_SetModalRunner({}); }
    QStringList shown;
    QStringList items;

private:
    std::function<void(TfrmCMN005&)> script_;
};

TestGrid* costGrid()
{
    return new TestGrid({{"StockCode", "Stock Code"},
                         {"CostPrice", "Cost"},
                         {"Description1", "Description"},
                         {"grossprofit", "Profit"},
                         {"Incl", "Price"},
                         {"GPPerc", "GP %"},
                         {"Units", "Units"}});
}

TEST_F(GridPrefs, WithoutCostRightsCostColumnsAreNotOfferedAndMoveBehind)
{
    std::unique_ptr<TestGrid> g(costGrid());
    g->hide("GPPerc");
    g->hide("Units");
    ChooserDriver drive([](TfrmCMN005& d) {
        // Units (last, hidden) to the top and ticked; Stock Code unticked.
        QListWidget* list = d.clbColumns;
        list->setCurrentRow(list->count() - 1);
        QTest::keyClick(list, Qt::Key_Space);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_FALSE(d.acMoveUp->isEnabled());
        EXPECT_TRUE(d.acMoveDown->isEnabled());
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Space);
        QTest::keyClick(list, Qt::Key_F10);
    });
    sfvtx_CustomiseGrid(&g->view, "REP000C");
    EXPECT_EQ(drive.items, (QStringList{"Stock Code", "Description", "Price", "Units"}));
    EXPECT_EQ(g->order(), (QStringList{"Units", "(StockCode)", "Description1", "Incl", "CostPrice", "grossprofit", "(GPPerc)"}));
    EXPECT_EQ(drive.shown, QStringList{"CMN005"});
    // Saved as shown: a fresh grid loads the same arrangement.
    EXPECT_EQ(layoutRows("01", "KWPUSER", "REP000C"), 1);
    std::unique_ptr<TestGrid> fresh(costGrid());
    sfvtx_LoadGridLayout(&fresh->view, "REP000C");
    EXPECT_EQ(fresh->order(), g->order());
}

TEST_F(GridPrefs, WithCostRightsEveryColumnIsOffered)
{
    Session.User.AllowViewCost = QStringLiteral("Y");
    std::unique_ptr<TestGrid> g(costGrid());
    ChooserDriver drive([](TfrmCMN005& d) { QTest::keyClick(d.clbColumns, Qt::Key_Escape); });
    sfvtx_CustomiseGrid(&g->view, "REP000C");
    EXPECT_EQ(drive.items, (QStringList{"Stock Code", "Cost", "Description", "Profit", "Price", "GP %", "Units"}));
}

TEST_F(GridPrefs, ExitChangesNothingAndRestoreDefaultsOnlyDeletesTheSavedLayout)
{
    std::unique_ptr<TestGrid> g(costGrid());
    g->move("Incl", 0);
    ASSERT_TRUE(save(g->view, "REP000D"));
    const QStringList before = g->order();
    {
        // Esc after ticks and moves: nothing happens.
        ChooserDriver drive([](TfrmCMN005& d) {
            QTest::keyClick(d.clbColumns, Qt::Key_F3);
            QTest::keyClick(d.clbColumns, Qt::Key_Down, Qt::ControlModifier);
            QTest::keyClick(d.clbColumns, Qt::Key_Escape);
        });
        sfvtx_CustomiseGrid(&g->view, "REP000D");
        EXPECT_EQ(g->order(), before);
        EXPECT_EQ(layoutRows("01", "KWPUSER", "REP000D"), 1);
    }
    {
        ChooserDriver drive([](TfrmCMN005& d) {
            QTest::keyClick(d.clbColumns, Qt::Key_F3);
            QTest::keyClick(d.clbColumns, Qt::Key_F9);
        });
        sfvtx_CustomiseGrid(&g->view, "REP000D");
        EXPECT_EQ(g->order(), before);
        EXPECT_EQ(layoutRows("01", "KWPUSER", "REP000D"), 0);
        EXPECT_EQ(drive.shown, QStringList{"CMN005"});
    }
}

TEST_F(GridPrefs, ChooserKeysAtTheEndsOfTheList)
{
    TfrmCMN005 d;
    d.AddColumn("One", true, 0);
    d.AddColumn("Two", false, 1);
    d.AddColumn("Three", true, 2);
    d.clbColumns->setCurrentRow(0);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    const auto texts = [&] {
        QStringList out;
        for (int i = 0; i < d.clbColumns->count(); ++i)
            out << d.clbColumns->item(i)->text() + (d.clbColumns->item(i)->checkState() == Qt::Checked ? "+" : "-");
        return out;
    };
    QTest::keyClick(d.clbColumns, Qt::Key_Up, Qt::ControlModifier); // first: nothing
    EXPECT_EQ(texts(), (QStringList{"One+", "Two-", "Three+"}));
    EXPECT_EQ(d.clbColumns->currentRow(), 0);
    QTest::keyClick(d.clbColumns, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(d.clbColumns, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(texts(), (QStringList{"Two-", "Three+", "One+"}));
    EXPECT_EQ(d.clbColumns->currentRow(), 2);
    EXPECT_FALSE(d.acMoveDown->isEnabled());
    EXPECT_TRUE(d.acMoveUp->isEnabled());
    QTest::keyClick(d.clbColumns, Qt::Key_Down, Qt::ControlModifier); // last: nothing
    EXPECT_EQ(texts(), (QStringList{"Two-", "Three+", "One+"}));
    EXPECT_EQ(d.clbColumns->currentRow(), 2);
    QTest::keyClick(d.clbColumns, Qt::Key_F2);
    EXPECT_EQ(texts(), (QStringList{"Two+", "Three+", "One+"}));
    QTest::keyClick(d.clbColumns, Qt::Key_F3);
    EXPECT_EQ(texts(), (QStringList{"Two-", "Three-", "One-"}));
    EXPECT_EQ(d.windowTitle(), "Grid Customisation Settings");
    EXPECT_EQ(sg_StatusTextPanel(d.StatusBar1, 0)->text(), "CMN005");
    EXPECT_EQ(sg_StatusTextPanel(d.StatusBar1, 1)->text(), "Customise Grid Display Settings");
    QTest::keyClick(d.clbColumns, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.xApply || d.xSave || d.xDelete);
}

// --- export ---------------------------------------------------------------------------------------

using testsupport::unzipEntry;

TEST_F(GridPrefs, ExportWritesShownColumnsAndRowsAsNumbersAndTextsThenOpensTheFile)
{
    testsupport::DialogRecorder rec;
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels({"Code", "Amount", "Secret", "Name"});
    const auto row = [&](const QString& code, double amount, const QString& name) {
        auto* a = new QStandardItem(QString::number(amount, 'f', 2));
        a->setData(amount, Qt::UserRole);
        model.appendRow({new QStandardItem(code), a, new QStandardItem("x"), new QStandardItem(name)});
    };
    row("001", 1234.5, "O'Neill & <Sons>");
    row("002", -7, "hidden row");
    row("003", 0.25, "Ümlaut");
    QTableView view;
    view.setModel(&model);
    view.setColumnHidden(2, true);
    view.setRowHidden(1, true);
    view.horizontalHeader()->moveSection(3, 0);

    QStringList opened;
    sg_SetShellOpener([&](const QString& p) {
        opened << p;
        return true;
    });
    const QString path = sfvtx_ExportGridToExcel(&view, "DEB105R/../../escape");
    sg_SetShellOpener({});
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(opened, QStringList{path});
    const QFileInfo fi(path);
    EXPECT_EQ(fi.absolutePath(), QDir(Session.Env.AppDir + "TEMP").absolutePath()) << "the name cannot leave the folder";
    EXPECT_TRUE(QRegularExpression("^DEB105R_\\.\\._\\.\\._escape-\\d{8}-\\d{6}\\.xlsx$").match(fi.fileName()).hasMatch())
        << fi.fileName().toStdString();

    // Texts are written in the rows themselves (rows go to the file as they
    // are written), or in the shared strings.
    const QString sheet = unzipEntry(path, "xl/worksheets/sheet1.xml");
    const QString strings = sheet + unzipEntry(path, "xl/sharedStrings.xml");
    for (const char* s : {"Name", "Code", "Amount", "O'Neill &amp; &lt;Sons&gt;", "Ümlaut", "001", "003"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(s))) << s << "\n" << strings.toStdString();
    for (const char* s : {"Secret", "hidden row", "002"})
        EXPECT_FALSE(strings.contains(QString::fromUtf8(s))) << s;
    EXPECT_TRUE(sheet.contains("<v>1234.5</v>")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<v>0.25</v>"));
    EXPECT_FALSE(sheet.contains("<v>-7</v>"));
    EXPECT_TRUE(sheet.contains("<dimension ref=\"A1:C3\"/>")) << sheet.toStdString();
    EXPECT_TRUE(rec.shown.empty());

}

namespace {

// A grid's rows made on demand: `rows` rows of a text column and a figure.
class TallModel : public QAbstractTableModel {
public:
    TallModel(int rows, std::function<QVariant(int, int)> cell) : rows_(rows), cell_(std::move(cell)) {}
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::UserRole)
            return {};
        const QVariant v = cell_(i.row(), i.column());
        if (role == Qt::DisplayRole && sg_IsNumberValue(v))
            return QString::number(v.toDouble(), 'f', 2);
        return v;
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (role == Qt::DisplayRole && o == Qt::Horizontal)
            return s == 0 ? QStringLiteral("Details") : QStringLiteral("Amount");
        return QAbstractTableModel::headerData(s, o, role);
    }

private:
    int rows_;
    std::function<QVariant(int, int)> cell_;
};

QStringList xlsxFiles()
{
    return QDir(Session.Env.AppDir + "TEMP").entryList({"*.xlsx"}, QDir::Files);
}

} // namespace

TEST_F(GridPrefs, ExportOfWhatNoSheetHoldsWholeSaysSo)
{
    // A text longer than a cell holds (one with a surrogate pair at the cut),
    // infinite and undefined figures, and a data grid that shows a long
    // text's start: the file takes what it can, and the message says what
    // was cut or written as #ERR.
    const QString huge = QString(32766, 'a') + QString::fromUtf8("\U0001F600") + "tail";
    const QString long1 = QString(5000, 'b');
    TallModel model(4, [&](int r, int c) -> QVariant {
        if (c == 0)
            return r == 0 ? huge : r == 1 ? long1 : QString("row %1").arg(r);
        return r == 2 ? std::numeric_limits<double>::infinity() : r == 3 ? std::nan("") : 1.5 * r;
    });
    TDataGrid grid;
    grid.setSourceModel(&model);
    EXPECT_EQ(grid.model()->data(grid.model()->index(1, 0)).toString(), QString(1000, 'b') + QChar(0x2026))
        << "the grid shows the start of a long text";
    testsupport::DialogRecorder rec;
    QStringList opened;
    sg_SetShellOpener([&](const QString& p) {
        opened << p;
        return true;
    });
    const QString path = sfvtx_ExportGridToExcel(&grid, "long");
    sg_SetShellOpener({});
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(opened, QStringList{path});
    ASSERT_EQ(rec.shown.size(), 1u);
    const QString said = rec.shown.front().fields.value("xMessage").toString();
    EXPECT_TRUE(said.contains("1 text(s) longer than 32,767 characters, what an Excel cell holds, were cut to that length."))
        << said.toStdString();
    EXPECT_TRUE(said.contains("2 value(s) that are no finite number were written as #ERR.")) << said.toStdString();
    const QString sheet = unzipEntry(path, "xl/worksheets/sheet1.xml");
    EXPECT_FALSE(sheet.contains("<v>inf", Qt::CaseInsensitive)) << "no INF figure";
    EXPECT_FALSE(sheet.contains("<v>nan", Qt::CaseInsensitive));
    EXPECT_EQ(sheet.count("#ERR"), 2);
    EXPECT_TRUE(sheet.contains(long1)) << "the file takes the whole text the grid shows cut";
    EXPECT_TRUE(sheet.contains(QString(32766, 'a') + "</t>")) << "cut before the pair, not inside it";
}

TEST_F(GridPrefs, ExportOfMoreRowsThanASheetHoldsIsRefusedAndWritesNothing)
{
    TallModel model(1048576, [](int r, int c) -> QVariant { return c == 0 ? QVariant(QString("r")) : QVariant(double(r)); });
    QTableView view;
    view.setModel(&model);
    testsupport::DialogRecorder rec;
    const QStringList before = xlsxFiles();
    EXPECT_TRUE(sfvtx_ExportGridToExcel(&view, "tall").isEmpty());
    EXPECT_EQ(rec.errorNumbers(), QStringList{"999999"});
    ASSERT_EQ(rec.shown.size(), 1u);
    const QString said = rec.shown.front().fields.value("xMessage").toString();
    EXPECT_TRUE(said.contains("The grid has 1,048,576 rows; an Excel sheet holds at most 1,048,575 below its header. "
                              "Nothing was written"))
        << said.toStdString();
    EXPECT_EQ(xlsxFiles(), before);
}

TEST_F(GridPrefs, AnExportThatCannotBeWrittenNamesThePathAndReasonAndLeavesNoFile)
{
    TallModel model(20000, [](int r, int c) -> QVariant {
        return c == 0 ? QVariant(QString("A line of text that takes room %1").arg(r)) : QVariant(r * 1.25);
    });
    QTableView view;
    view.setModel(&model);
    QDir().mkpath(Session.Env.AppDir + "TEMP");
    testsupport::DialogRecorder rec;
    QStringList opened;
    sg_SetShellOpener([&](const QString& p) {
        opened << p;
        return true;
    });
    QString path;
    {
        const testsupport::FileSizeCap full(64 * 1024);
        path = sfvtx_ExportGridToExcel(&view, "full");
    }
    sg_SetShellOpener({});
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(rec.errorNumbers(), QStringList{"999999"});
    ASSERT_FALSE(rec.shown.empty());
    const QString said = rec.shown.front().fields.value("xMessage").toString();
    EXPECT_TRUE(said.contains("Export to Excel FAILED")) << said.toStdString();
    EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(Session.Env.AppDir + "TEMP/full-") + "\\d{8}-\\d{6}\\.xlsx")
                    .match(said)
                    .hasMatch())
        << said.toStdString();
    EXPECT_TRUE(xlsxFiles().isEmpty()) << xlsxFiles().join(", ").toStdString();
}

// --- saved filters ------------------------------------------------------------------------------

TEST(GridFilterCriteria, MatchSaveAndLoad)
{
    TGridFilter f;
    f.MatchAll = true;
    f.Conditions = {{"Amount", ">", "100"}, {"Name", "begins with", "o'"}};
    const auto back = TGridFilter::Load(f.Save());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, f);
    EXPECT_EQ(f.FilterText(), "([Amount] > '100') AND ([Name] begins with 'o''')");
    EXPECT_FALSE(TGridFilter::Load("not json").has_value());
    EXPECT_FALSE(TGridFilter::Load(R"({"format":"VTXFILTER1","conditions":[{"column":"A","operator":"DROP"}]})").has_value());

    db::Result r;
    r.columns = {"Name", "Amount"};
    r.rows = {{db::Value("O'Neill"), db::Value(250.0)}, {db::Value("Oscar"), db::Value(99.0)},
              {db::Value("Adams"), db::Value(1000LL)}, {db::Value(""), db::Value(5LL)}};
    struct Case {
        const char* what;
        bool all;
        QList<TGridFilterCondition> conditions;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"numbers compare as numbers", true, {{"Amount", ">", "100"}}, {"O'Neill", "Adams"}},
        {"all", true, {{"Amount", ">", "100"}, {"Name", "begins with", "o'"}}, {"O'Neill"}},
        {"any", false, {{"Amount", "<", "10"}, {"Name", "contains", "SCAR"}}, {"Oscar", ""}},
        {"texts without regard to case", true, {{"Name", "=", "adams"}}, {"Adams"}},
        {"blank", true, {{"Name", "is blank", ""}}, {""}},
        {"a column the data does not have", true, {{"Nope", "is blank", ""}}, {}},
        {"no conditions", true, {}, {"O'Neill", "Oscar", "Adams", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGridFilter g;
        g.MatchAll = c.all;
        g.Conditions = c.conditions;
        std::vector<std::string> names;
        for (const auto& row : g.Apply(r).rows)
            names.push_back(row[0].toString());
        EXPECT_EQ(names, c.names);
    }
}

TEST(GridFilterCriteria, DatesCompareAsDatesInEveryFormTheyAreGiven)
{
    // Dates as the grids show them, one with a time; the statement's
    // months either side of the ends of September and October.
    db::Result r;
    r.columns = {"TranDate"};
    for (const char* d : {"2026/09/05", "2026/09/30", "2026/10/01", "2026/10/31 14:05", "2026/11/01", "2026/11/02", "2027/01/15", ""})
        r.rows.push_back({db::Value(d)});
    struct Case {
        const char *op, *value;
        int kept;
    };
    const Case cases[] = {
        {">", "2026/9/30", 5},       {">", "2026/09/30", 5},  {">", "2026-9-30", 5},   {">", "2026-09-30", 5},
        {"<=", "2026-11-01", 5},     {"<=", "2026/11/1", 5},  {"=", "2026/9/5", 1},     {"<>", "2026-09-05", 7},
        {">=", "2026/10/31 14:05", 4}, {"<", "2027/1/15", 6}, {">", " 2026/10/1 ", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.value);
        TGridFilter g;
        g.Conditions = {{"TranDate", c.op, c.value}};
        EXPECT_EQ(static_cast<int>(g.Apply(r).recordCount()), c.kept);
    }

    // A value that is no date for a column of dates is named; a date, a
    // text operator or a column of texts is not.
    QStandardItemModel m(0, 2);
    m.setHorizontalHeaderLabels({"TranDate", "Details"});
    m.setHeaderData(0, Qt::Horizontal, QStringLiteral("TranDate"), GridFieldNameRole);
    m.setHeaderData(1, Qt::Horizontal, QStringLiteral("Details"), GridFieldNameRole);
    m.appendRow({new QStandardItem("2026/09/30"), new QStandardItem("Sale")});
    m.appendRow({new QStandardItem(""), new QStandardItem("2026/09/30")});
    m.appendRow({new QStandardItem("2026/10/01"), new QStandardItem("Return")});
    const struct {
        TGridFilterCondition condition;
        bool named;
    } checks[] = {
        {{"TranDate", ">", "30/09/2026"}, true}, {{"TranDate", "=", "2026/13/01"}, true}, {{"TranDate", "<", "yesterday"}, true},
        {{"TranDate", ">", "2026/9/30"}, false}, {{"TranDate", "contains", "2026/9"}, false}, {{"Details", ">", "S"}, false},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.condition.Value.toStdString());
        TGridFilter g;
        g.Conditions = {c.condition};
        const QString problem = g.Problem(&m);
        EXPECT_EQ(!problem.isEmpty(), c.named) << problem.toStdString();
        if (c.named)
            EXPECT_TRUE(problem.contains("'" + c.condition.Value + "': the value is not a date")) << problem.toStdString();
    }
}

class GridFilters : public GridPrefs {
protected:
    void SetUp() override
    {
        GridPrefs::SetUp();
        model.setColumnCount(2);
        model.setHorizontalHeaderLabels({"Account", "Balance"});
        model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Balance"), GridFieldNameRole);
        for (auto [acc, bal] : std::vector<std::pair<const char*, double>>{{"ACC001", 50}, {"ACC002", 500}, {"ACC003", 5000}}) {
            auto* b = new QStandardItem(QString::number(bal));
            b->setData(bal, Qt::EditRole);
            model.appendRow({new QStandardItem(acc), b});
        }
        view.setModel(&model);
        company("INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, Number) VALUES ('01', '001', 'UTL', 'UTLGRD', 0)");
    }

    // A filter row as stored: user, description, criteria.
    std::vector<std::tuple<std::string, std::string, std::string>> filters()
    {
        std::vector<std::tuple<std::string, std::string, std::string>> out;
        auto r = gData->Veltrix.query("SELECT UserCode, FilterDesc, FilterText FROM SysGridFilter ORDER BY GridID");
        for (std::size_t i = 0; r && i < r->recordCount(); ++i) {
            const db::Value& t = r->value(i, "FilterText");
            out.emplace_back(r->value(i, "UserCode").toString(), r->value(i, "FilterDesc").toString(),
                             t.type() == db::ValueType::Blob ? std::string(t.blob().begin(), t.blob().end()) : t.toString());
        }
        return out;
    }

    // Runs the dialog for real with the script; nested dialogs take `replies`.
    bool run(const std::function<void(TfrmVTX150&)>& script)
    {
        sg_SetModalRunner([&](TModalForm& f) {
            shown << f.formCode();
            if (auto* d = qobject_cast<TfrmVTX150*>(&f)) {
                d->show();
                d->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(d));
                script(*d);
                if (d->isVisible())
                    d->reject();
                return d->result();
            }
            f.answer(replies.empty() ? QStringLiteral("CLOSE") : replies.front());
            if (!replies.empty())
                replies.pop_front();
            return f.result();
        });
        const bool ok = sfvtx_ShowGridFilters("DEB105R", "Statement", "", &view);
        sg_SetModalRunner({});
        return ok;
    }

    static void condition(TfrmVTX150& d, int column, const QString& op, const QString& value)
    {
        QTest::mouseClick(d.FilterControl->btnAdd, Qt::LeftButton);
        const int row = d.FilterControl->grdConditions->rowCount() - 1;
        qobject_cast<QComboBox*>(d.FilterControl->grdConditions->cellWidget(row, 0))->setCurrentIndex(column);
        qobject_cast<QComboBox*>(d.FilterControl->grdConditions->cellWidget(row, 1))->setCurrentText(op);
        QTest::keyClicks(qobject_cast<QLineEdit*>(d.FilterControl->grdConditions->cellWidget(row, 2)), value);
    }
    static QString status(TfrmVTX150& d) { return testsupport::statusMessageOf(d.StatusBar1).text; }

    QStandardItemModel model;
    QTableView view;
    QStringList shown;
    std::deque<QString> replies;
};

TEST_F(GridFilters, SaveAsNeedsADescriptionThenStoresTheCriteria)
{
    const bool applied = run([](TfrmVTX150& d) {
        EXPECT_EQ(d.edFormCode->text(), "DEB105R");
        EXPECT_EQ(d.edFormName->text(), "Statement");
        EXPECT_EQ(d.Query1.SQL.join('\n').trimmed(), corpusText("TfrmVTX150.BuildGrid.1"));
        condition(d, 1, ">", "100");
        QTest::keyClick(&d, Qt::Key_F9);
        EXPECT_TRUE(d.pnlSave->isVisible());
        QTest::keyClicks(d.edFilterDesc, "   ");
        QTest::mouseClick(d.btnSaveAs, Qt::LeftButton);
        EXPECT_EQ(status(d), "Enter the Filter Description");
        EXPECT_EQ(d.grdFilters->rowCount(), 0);
        d.edFilterDesc->clear();
        QTest::keyClicks(d.edFilterDesc, "big o'balances");
        EXPECT_EQ(d.edFilterDesc->text(), "BIG O'BALANCES");
        QTest::mouseClick(d.btnSaveAs, Qt::LeftButton);
        EXPECT_FALSE(d.pnlSave->isVisible());
        ASSERT_EQ(d.grdFilters->rowCount(), 1);
        EXPECT_EQ(d.grdFilters->item(0, 1)->text(), "BIG O'BALANCES");
        EXPECT_EQ(d.grdFilters->item(0, 3)->text(), "1");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(applied);
    const auto rows = filters();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<0>(rows[0]), "KWPUSER");
    EXPECT_EQ(std::get<1>(rows[0]), "BIG O'BALANCES");
    const auto criteria = TGridFilter::Load(QByteArray::fromStdString(std::get<2>(rows[0])));
    ASSERT_TRUE(criteria.has_value());
    EXPECT_EQ(criteria->Conditions, (QList<TGridFilterCondition>{{"Balance", ">", "100"}}));
    EXPECT_EQ(shown, QStringList{"VTX150"});
    for (int r = 0; r < 3; ++r)
        EXPECT_FALSE(view.isRowHidden(r)) << "Exit leaves the grid unfiltered";
}

TEST_F(GridFilters, SelectAndApplyFiltersTheGrid)
{
    run([](TfrmVTX150& d) {
        condition(d, 1, ">=", "500");
        QTest::keyClick(&d, Qt::Key_F9);
        QTest::keyClicks(d.edFilterDesc, "FROM 500");
        QTest::mouseClick(d.btnSaveAs, Qt::LeftButton);
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    const bool applied = run([](TfrmVTX150& d) {
        EXPECT_EQ(d.FilterControl->grdConditions->rowCount(), 0);
        ASSERT_EQ(d.grdFilters->rowCount(), 1);
        d.grdFilters->setCurrentCell(0, 1);
        const QPoint at = d.grdFilters->visualItemRect(d.grdFilters->item(0, 1)).center();
        QTest::mouseClick(d.grdFilters->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(d.grdFilters->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(d.lblID->text(), "ID : 1");
        EXPECT_EQ(d.edSelected->text(), "FROM 500");
        EXPECT_EQ(d.FilterControl->Filter().Conditions, (QList<TGridFilterCondition>{{"Balance", ">=", "500"}}));
        QTest::keyClick(&d, Qt::Key_F10);
    });
    EXPECT_TRUE(applied);
    EXPECT_TRUE(view.isRowHidden(0));
    EXPECT_FALSE(view.isRowHidden(1));
    EXPECT_FALSE(view.isRowHidden(2));
    EXPECT_EQ(sg_GridFilter(&view).FilterText(), "([Balance] >= '500')");
}

TEST_F(GridFilters, AValueThatIsNoDateForAColumnOfDatesIsNamedAndNothingIsApplied)
{
    model.setColumnCount(3);
    model.setHeaderData(2, Qt::Horizontal, QStringLiteral("TranDate"), Qt::DisplayRole);
    model.setHeaderData(2, Qt::Horizontal, QStringLiteral("TranDate"), GridFieldNameRole);
    const char* dates[] = {"2026/09/30", "2026/10/01", "2026/11/02"};
    for (int r = 0; r < 3; ++r)
        model.setItem(r, 2, new QStandardItem(dates[r]));
    const bool applied = run([](TfrmVTX150& d) {
        condition(d, 2, ">", "30.09.2026");
        QTest::keyClick(&d, Qt::Key_F10);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(status(d), "[TranDate] > '30.09.2026': the value is not a date (give it as yyyy/mm/dd)");
        QLineEdit* value = qobject_cast<QLineEdit*>(d.FilterControl->grdConditions->cellWidget(0, 2));
        value->clear();
        QTest::keyClicks(value, "2026/9/30");
        QTest::keyClick(&d, Qt::Key_F10);
    });
    EXPECT_TRUE(applied);
    EXPECT_TRUE(view.isRowHidden(0));
    EXPECT_FALSE(view.isRowHidden(1));
    EXPECT_FALSE(view.isRowHidden(2));
}

TEST_F(GridFilters, AllUsersUpdateAnotherUsersFilterAndDelete)
{
    Session.User.UserCode = QStringLiteral("WEBUSR2");
    run([](TfrmVTX150& d) {
        condition(d, 0, "=", "ACC001");
        QTest::keyClick(&d, Qt::Key_F9);
        QTest::keyClicks(d.edFilterDesc, "ONE ACCOUNT");
        QTest::mouseClick(d.btnSaveAs, Qt::LeftButton);
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    Session.User.UserCode = QStringLiteral("KWPUSER");
    run([](TfrmVTX150& d) {
        EXPECT_EQ(d.grdFilters->rowCount(), 0) << "another user's filters are not listed";
        EXPECT_TRUE(d.grdFilters->isColumnHidden(0));
        d.acAllUsers->trigger();
        EXPECT_EQ(d.acAllUsers->text(), "Show This User");
        EXPECT_FALSE(d.grdFilters->isColumnHidden(0));
        ASSERT_EQ(d.grdFilters->rowCount(), 1);
        EXPECT_EQ(d.grdFilters->item(0, 0)->text(), "WEBUSR2");
        d.acSelect->trigger();
        condition(d, 1, "<", "100");
        d.FilterControl->cmbMatch->setCurrentIndex(1);
        QTest::keyClick(&d, Qt::Key_F9);
        EXPECT_EQ(d.edFilterDesc->text(), "ONE ACCOUNT");
        d.edFilterDesc->clear();
        QTest::keyClicks(d.edFilterDesc, "one or small");
        QTest::keyClick(d.edFilterDesc, Qt::Key_F8);
        EXPECT_FALSE(d.pnlSave->isVisible());
        EXPECT_EQ(d.GridID(), 0);
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    auto rows = filters();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<0>(rows[0]), "WEBUSR2");
    EXPECT_EQ(std::get<1>(rows[0]), "ONE OR SMALL");
    const auto criteria = TGridFilter::Load(QByteArray::fromStdString(std::get<2>(rows[0])));
    ASSERT_TRUE(criteria.has_value());
    EXPECT_FALSE(criteria->MatchAll);
    EXPECT_EQ(criteria->Conditions.size(), 2);

    // Delete asks first: No keeps it, Yes deletes it.
    replies = {"NO", "YES"};
    run([](TfrmVTX150& d) {
        d.acAllUsers->trigger();
        d.acDelete->trigger();
        EXPECT_EQ(d.grdFilters->rowCount(), 1);
        d.acDelete->trigger();
        EXPECT_EQ(d.grdFilters->rowCount(), 0);
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_TRUE(filters().empty());
    EXPECT_EQ(shown.count("CMN004"), 2);
}

TEST_F(GridFilters, EachFilterIsItsCompanyBranchAndIdAndOlderRowsStayUsable)
{
    // Ids are numbered per company and branch: the same id is another
    // branch's filter, another company's, and one stored before filters
    // kept their branch.
    TGridFilter theirs;
    theirs.Conditions = {{"Account", "=", "THEIRS"}};
    const QByteArray theirBytes = theirs.Save();
    for (const char* values : {"'01', '002', 1, 'OTHER BRANCH'", "'02', '001', 1, 'OTHER COMPANY'", "'01', NULL, 1, 'OLD ROW'"})
        ASSERT_TRUE(gData->Veltrix.execWithBlob(std::string("INSERT INTO SysGridFilter (CO, Branch, GridID, FilterDesc, UserCode, FormCode, SubKey, "
                                                            "FilterText) VALUES (") + values + ", 'KWPUSER', 'DEB105R', '', :c)",
                                                "c", db::Blob(theirBytes.begin(), theirBytes.end())))
            << gData->Veltrix.lastError().message;
    const auto stored = [] {
        std::string out;
        auto r = gData->Veltrix.query("SELECT CO, Branch, GridID, FilterDesc, FilterText FROM SysGridFilter ORDER BY CO, Branch, FilterDesc");
        for (std::size_t i = 0; r && i < r->recordCount(); ++i) {
            const db::Value& t = r->value(i, "FilterText");
            const auto f = TGridFilter::Load(QByteArray(reinterpret_cast<const char*>(t.blob().data()), static_cast<qsizetype>(t.blob().size())));
            out += r->value(i, "CO").toString() + "/" + r->value(i, "Branch").toString() + "/" + r->value(i, "GridID").toString() + " " +
                   r->value(i, "FilterDesc").toString() + " " + (f ? f->FilterText().toStdString() : "?") + "\n";
        }
        return out;
    };
    const auto pick = [](TfrmVTX150& d, const QString& desc) {
        const auto found = d.grdFilters->findItems(desc, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << desc.toStdString();
        const QPoint at = d.grdFilters->visualItemRect(found[0]).center();
        QTest::mouseClick(d.grdFilters->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(d.grdFilters->viewport(), Qt::LeftButton, {}, at);
    };
    run([&](TfrmVTX150& d) {
        EXPECT_EQ(d.grdFilters->rowCount(), 3);
        condition(d, 1, ">", "10");
        QTest::keyClick(&d, Qt::Key_F9);
        QTest::keyClicks(d.edFilterDesc, "MINE");
        QTest::mouseClick(d.btnSaveAs, Qt::LeftButton);
        ASSERT_EQ(d.grdFilters->rowCount(), 4);

        // The stored row of old is read and updated on its own.
        pick(d, "OLD ROW");
        EXPECT_EQ(d.lblID->text(), "ID : 1");
        EXPECT_EQ(d.FilterControl->Filter().Conditions, theirs.Conditions);
        d.FilterControl->SetFilter({});
        condition(d, 1, "<", "5");
        QTest::keyClick(&d, Qt::Key_F9);
        d.edFilterDesc->clear();
        QTest::keyClicks(d.edFilterDesc, "OLD ROW KEPT");
        QTest::keyClick(d.edFilterDesc, Qt::Key_F8);
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(stored(), "01//1 OLD ROW KEPT ([Balance] < '5')\n"
                        "01/001/1 MINE ([Balance] > '10')\n"
                        "01/002/1 OTHER BRANCH ([Account] = 'THEIRS')\n"
                        "02/001/1 OTHER COMPANY ([Account] = 'THEIRS')\n");

    replies = {"YES"};
    run([&](TfrmVTX150& d) {
        pick(d, "MINE");
        d.FilterControl->SetFilter({});
        condition(d, 0, "=", "ACC002");
        QTest::keyClick(&d, Qt::Key_F9);
        QTest::keyClick(d.edFilterDesc, Qt::Key_F8);
        pick(d, "OLD ROW KEPT");
        d.acDelete->trigger();
        EXPECT_EQ(d.grdFilters->rowCount(), 3);
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(stored(), "01/001/1 MINE ([Account] = 'ACC002')\n"
                        "01/002/1 OTHER BRANCH ([Account] = 'THEIRS')\n"
                        "02/001/1 OTHER COMPANY ([Account] = 'THEIRS')\n");
}

TEST_F(GridFilters, AFailedCriteriaWriteLeavesNoRowBehind)
{
    // The criteria column is gone: the insert and the criteria fail together.
    company("DROP TABLE SysGridFilter");
    company("CREATE TABLE [dbo].[SysGridFilter] ([RecID] int IDENTITY(1, 1) NOT NULL, [CO] nvarchar(10), [Branch] nvarchar(10), [GridID] int DEFAULT 0 NOT NULL, "
            "[UserCode] nvarchar(10), [FormCode] nvarchar(60), [SubKey] nvarchar(50), [FilterDesc] nvarchar(100))");
    run([](TfrmVTX150& d) {
        condition(d, 1, ">", "1");
        QTest::keyClick(&d, Qt::Key_F9);
        QTest::keyClicks(d.edFilterDesc, "WILL FAIL");
        QTest::mouseClick(d.btnSaveAs, Qt::LeftButton);
        EXPECT_TRUE(d.pnlSave->isVisible()) << "the description stays for another try";
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_TRUE(shown.contains("CMN001"));
    auto r = gData->Veltrix.query("SELECT COUNT(*) AS N FROM SysGridFilter");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value(0, "N").toInt(), 0);
}

} // namespace

// --- the data grid under header filters ---------------------------------------------------

namespace {

// Rows "R0000".. with a type that alternates A, B (so a filter on one type
// splits the rows into as many ranges as it keeps) and a group column.
void fillAlternating(QStandardItemModel& m, int rows)
{
    m.setColumnCount(3);
    m.setHorizontalHeaderLabels({"Doc", "Type", "Group"});
    for (int r = 0; r < rows; ++r)
        m.appendRow({new QStandardItem(QString("R%1").arg(r, 4, 10, QChar('0'))), new QStandardItem(r % 2 ? "B" : "A"),
                      new QStandardItem(r % 3 ? "G1" : "G2")});
}

} // namespace

TEST(DataGridFilters, AFilterChangeIsOneChangeOfTheGridHoweverManyRangesItSplitsInto)
{
    QStandardItemModel m;
    fillAlternating(m, 3000);
    TDataGrid grid;
    grid.resize(800, 600);
    grid.setSourceModel(&m);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    for (const bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "plain");
        if (grouped)
            grid.groupBy(2);
        // The current row: the one of R0010, which the filter keeps.
        const int r10 = [&] {
            for (int r = 0; r < grid.model()->rowCount(); ++r)
                if (grid.sourceRow(r) == 10)
                    return r;
            return -1;
        }();
        ASSERT_GE(r10, 0);
        grid.setCurrentIndex(grid.model()->index(r10, 0));
        int resets = 0, layouts = 0, ranges = 0;
        const QList<QMetaObject::Connection> watched = {
            QObject::connect(grid.groups, &QAbstractItemModel::modelReset, [&] { ++resets; }),
            QObject::connect(grid.groups, &QAbstractItemModel::layoutChanged, [&] { ++layouts; }),
            QObject::connect(grid.groups, &QAbstractItemModel::rowsRemoved, [&] { ++ranges; }),
            QObject::connect(grid.groups, &QAbstractItemModel::rowsInserted, [&] { ++ranges; })};
        grid.rows->setColumnFilter(1, "A");
        EXPECT_EQ(resets + layouts + ranges, 1);
        EXPECT_EQ(grid.dataRowCount(), 1500);
        EXPECT_EQ(grid.sourceRow(grid.currentIndex().row()), 10);
        for (int r = 0; r < grid.model()->rowCount(); ++r)
            if (!grid.isGroupRow(r))
                ASSERT_EQ(m.item(grid.sourceRow(r), 1)->text(), "A") << r;
        if (grouped) {
            EXPECT_EQ(grid.groups->data(grid.groups->index(0, 0), Qt::ToolTipRole).toString(), "Group : G1 (1000 rows)");
        }
        resets = layouts = ranges = 0;
        grid.rows->removeFilter(1);
        EXPECT_EQ(resets + layouts + ranges, 1);
        EXPECT_EQ(grid.dataRowCount(), 3000);
        EXPECT_EQ(grid.sourceRow(grid.currentIndex().row()), 10);
        for (const auto& c : watched)
            QObject::disconnect(c);
    }
}

TEST(DataGridFilters, AColumnOfManyValuesOffersThemInABoundedListWithASearchBox)
{
    QStandardItemModel m;
    m.setColumnCount(2);
    m.setHorizontalHeaderLabels({"Doc", "Details"});
    for (int r = 0; r < 5000; ++r)
        m.appendRow({new QStandardItem(QString::number(r)), new QStandardItem(QString("Sale %1").arg(r))});
    TDataGrid grid;
    grid.resize(800, 600);
    grid.setSourceModel(&m);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    int entries = -1, listHeight = -1, found = -1;
    // Once the popup is up and its search box has the focus.
    QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        entries = static_cast<int>(menu->actions().size());
        auto* search = menu->findChild<QLineEdit*>("edFilterSearch");
        auto* list = menu->findChild<QListView*>("lstFilterValues");
        ASSERT_TRUE(search && list);
        listHeight = list->height();
        EXPECT_EQ(QApplication::focusWidget(), search);
        QTest::keyClicks(search, "sale 4999");
        found = list->model()->rowCount();
        QTest::keyClick(search, Qt::Key_Return);
    }); });
    QTest::mouseClick(grid.header->viewport(), Qt::LeftButton, {}, grid.header->filterButtonRect(1).center());
    EXPECT_EQ(entries, 2) << "(All) and the list, not an entry per value";
    EXPECT_LE(listHeight, 300);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(grid.rows->columnFilter(1), "Sale 4999");
    ASSERT_EQ(grid.dataRowCount(), 1);
    EXPECT_EQ(grid.sourceRow(0), 4999);
}
