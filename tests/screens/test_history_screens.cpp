// "View my Documents", "View my Orders" and the detail view on the demo
// databases (today 2026/12/17): the lists, their keys and the print hand-off
// through the real dispatcher, driven through the real widgets.

#include "output/SysDocPrintControl.h"
#include "output/SysReport.h"
#include "output/SysSlipCalls.h"
#include "output/TfrmREP000.h"
#include "screens/ModuleForms.h"
#include "screens/TfrmKWP100.h"
#include "screens/TfrmKWP200.h"
#include "screens/TfrmKWP200A.h"
#include "screens/TfrmKWP220.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysKWPMDI.h"
#include "tests/support/CorpusText.h"
#include "tests/support/DemoSession.h"
#include "tests/support/MemoryPrinter.h"
#include "tests/support/StatusMessage.h"

#include <QApplication>
#include <QToolButton>
#include <QMdiArea>
#include <QMenu>
#include <QTimer>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

using testsupport::DialogRecorder;
namespace fs = std::filesystem;

using testsupport::corpusText;

// The text without its trailing blanks and with plain line ends (the corpus keeps neither).
QString rtrim(QString s)
{
    s.remove('\r');
    while (s.endsWith(' '))
        s.chop(1);
    return s;
}

QString describe(const testsupport::ShownForm& s)
{
    if (s.code == QLatin1String("CMN001"))
        return "CMN001 " + s.fields.value("xErrorNo").toString() + " " + s.fields.value("xMessage").toString().trimmed();
    if (s.code == QLatin1String("CMN002") || s.code == QLatin1String("CMN003") || s.code == QLatin1String("CMN004"))
        return s.code + " " + s.fields.value("xMessage").toString().trimmed();
    return s.code;
}

QStringList described(const DialogRecorder& rec)
{
    QStringList out;
    for (const auto& s : rec.shown)
        out << describe(s);
    return out;
}

} // namespace

static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class HistoryScreens : public testsupport::DemoSession {
protected:
    void SetUp() override
    {
        DemoSession::SetUp();
        if (HasFatalFailure())
            return;
        area = new QMdiArea;
        area->resize(1000, 700);
        area->show();
        area->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(area));
        smdi_SetMdiArea(area);
        sslip_ClearCalls();
    }
    void TearDown() override
    {
        if (area) {
            area->closeAllSubWindows();
            processDeletes();
            delete area;
        }
        smdi_SetMdiArea(nullptr);
        DemoSession::TearDown();
    }

    template <class Form> Form* open(const QString& code)
    {
        auto* f = qobject_cast<Form*>(smdi_CreateModuleForm(code, "title"));
        EXPECT_NE(f, nullptr);
        if (f) {
            area->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(area));
            smdi_PlaceAndShow(f, 5);
        }
        return f;
    }

    // A debtor payment's detail window, opened as the statement opens it.
    TfrmKWP200A* openPaymentDetail()
    {
        sg_ClearScratch("");
        Session.Scratch.S[1] = "ACC001";
        Session.Scratch.S[2] = "Greenway Supermarket";
        Session.Scratch.S[3] = "400004";
        Session.Scratch.S[4] = "DEBPMT";
        Session.Scratch.I[1] = 1;
        smdi_ShowChildForm([] { return new TfrmKWP200A; }, true, QString());
        return detailWindows().isEmpty() ? nullptr : detailWindows().last();
    }

    QList<TfrmKWP200A*> detailWindows() const
    {
        QList<TfrmKWP200A*> out;
        for (QMdiSubWindow* s : area->subWindowList())
            if (auto* d = qobject_cast<TfrmKWP200A*>(s->widget()))
                out << d;
        return out;
    }

    static QStringList column(const TDocGrid* g, const QString& field)
    {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r)
            out << g->value(r, field);
        return out;
    }

    void addOrders()
    {
        exec("INSERT INTO ORDHeader (CO, Branch, TxTp, DocNo, Account, TranDate, Name, Reference, TotalVAT, TotalIncl, "
             "Details, Status, SourceBranch, VATIndicator) VALUES "
             "('01', '001', 'DEBQOT', '700001', 'ACC001', '2026/12/10', 'Greenway Supermarket', 'REF-A', 3, 23, 'Web order', '0', '001', 'I'), "
             "('01', '001', 'DEBQOT', '700002', 'ACC001', '2026/12/15', 'Greenway Supermarket', 'REF-B', 1.5, 11.5, 'Web order', '0', '001', 'I'), "
             "('01', '002', 'DEBQOT', '700003', 'ACC001', '2026/12/16', 'Greenway Supermarket', 'REF-C', 0, 5, 'Other branch', '0', '002', 'I'), "
             "('01', '001', 'DEBQOT', '700004', 'ACC002', '2026/12/16', 'Hilltop Cafe', 'REF-D', 0, 5, 'Other account', '0', '001', 'I'), "
             "('01', '001', 'DEBSOR', '700005', 'ACC001', '2026/12/16', 'Greenway Supermarket', 'REF-E', 0, 5, 'Sales order', '0', '001', 'I') ;\r\n"
             "INSERT INTO ORDDetails (CO, Branch, TxTp, DocNo, Account, [LineNo], StockCode, LinkCode, Description1, Quantity, "
             "PriceIncl, LineVAT, LineTotalIncl) VALUES "
             "('01', '001', 'DEBQOT', '700002', 'ACC001', 2, 'DAI0002', 'DAI0002', 'Second line', 1, 1.5, 0.2, 1.5), "
             "('01', '001', 'DEBQOT', '700002', 'ACC001', 1, 'SNK0014', 'SNK0014', 'First line', 1234, 10, 1.3, 12340) ;");
    }

    QMdiArea* area = nullptr;
};

TEST_F(HistoryScreens, MyDocumentsListsTheLast30DaysNewestFirstAndEnterInToDateRebuilds)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP200* f = open<TfrmKWP200>("KWP200");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->edFromDate->text(), "2026/11/17");
    EXPECT_EQ(f->edToDate->text(), "2026/12/17");
    EXPECT_EQ(rtrim(f->Query1.Text()), corpusText("screens_documents.sql", "TfrmKWP200.BuildGrid"));
    // Sales and returns only, newest first; payments and older documents are not listed.
    EXPECT_EQ(column(f->cxGrid1DBTableView1, "DocNo"), (QStringList{"200010", "100003", "300001", "200008", "200007"}));
    EXPECT_EQ(column(f->cxGrid1DBTableView1, "TXTPDESC").first(), "Account Sale");
    EXPECT_EQ(f->cxGrid1DBTableView1->value(0, "TOTALINCL").contains('.'), true);
    EXPECT_TRUE(f->cxGrid1DBTableView1->isColumnHidden(4)); // "Total VAT"

    // Enter in "From Date" moves on; Enter in "To Date" rebuilds with the typed dates.
    f->edFromDate->setFocus();
    f->edFromDate->selectAll();
    QTest::keyClicks(f->edFromDate, "20261001");
    QTest::keyClick(f->edFromDate, Qt::Key_Return);
    EXPECT_TRUE(f->edToDate->hasFocus());
    EXPECT_EQ(f->cxGrid1DBTableView1->rowCount(), 5);
    QTest::keyClicks(f->edToDate, "20261130");
    QTest::keyClick(f->edToDate, Qt::Key_Return);
    EXPECT_EQ(column(f->cxGrid1DBTableView1, "DocNo"), (QStringList{"200007", "100001", "200005", "200003"}));
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(HistoryScreens, MyOrdersListsOnlyThisBranchsQuotationsOfTheAccount)
{
    addOrders();
    signIn("ACC001", "GREEN01");
    TfrmKWP220* f = open<TfrmKWP220>("KWP220");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "View my Orders");
    EXPECT_EQ(rtrim(f->Query1.Text()).trimmed(),
              corpusText("screens_documents.sql", "TfrmKWP220.BuildGrid").replace("'2051'", "'700002'").trimmed());
    EXPECT_EQ(column(f->cxGrid1DBTableView1, "DocNo"), (QStringList{"700002", "700001"}));
    EXPECT_EQ(f->cxGrid1DBTableView1->model()->headerData(0, Qt::Horizontal).toString(), "Order No.");

    // The filter button of "Reference" keeps one value's rows; "(All)" shows all again.
    TDocGrid* g = f->cxGrid1DBTableView1;
    EXPECT_EQ(g->filterValues(2), (QStringList{"REF-A", "REF-B"}));
    auto pick = [g](const QString& text) {
        QTimer::singleShot(0, [text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions())
                if (a->text() == text)
                    menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(g->header->viewport(), Qt::LeftButton, {}, g->header->filterButtonRect(2).center());
    };
    pick("REF-A");
    EXPECT_EQ(column(g, "DocNo"), (QStringList{"700001"}));
    EXPECT_TRUE(g->filter->hasFilter(2));
    pick("(All)");
    EXPECT_EQ(column(g, "DocNo"), (QStringList{"700002", "700001"}));
    // A blank value is a value of its own.
    g->filter->setColumnFilter(2, "");
    EXPECT_EQ(g->rowCount(), 0);
}

TEST_F(HistoryScreens, ViewingAnOrderOpensADetailWindowEachTime)
{
    addOrders();
    signIn("ACC001", "GREEN01");
    TfrmKWP220* f = open<TfrmKWP220>("KWP220");
    ASSERT_NE(f, nullptr);
    auto listed = [] {
        int n = 0;
        for (const TWindowListRow& r : Session.WindowList)
            n += r.FormName == "frmKWP200A" && r.FormTitle == "View Document Details";
        return n;
    };
    QTest::keyClick(f->cxGrid1DBTableView1, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(detailWindows().size(), 1);
    TfrmKWP200A* d = detailWindows()[0];
    EXPECT_EQ(d->box("Account")->text(), "ACC001");
    EXPECT_EQ(d->box("Name")->text(), "Greenway Supermarket");
    EXPECT_EQ(d->box("DOCNO")->text(), "700002");
    EXPECT_EQ(d->box("TxTpDesc")->text(), "Debtors Quotation");
    EXPECT_EQ(d->box("REFERENCE")->text(), "REF-B");
    EXPECT_EQ(d->box("TOTALINCL")->text(), "11.50");
    EXPECT_EQ(d->sType, 2);
    EXPECT_EQ(d->pgMain->currentIndex(), 0);
    EXPECT_TRUE(d->pgMain->isTabVisible(1));
    EXPECT_EQ(rtrim(d->Query1.Text()), corpusText("screens_documents.sql", "TfrmKWP200A.BuildGrid.2").replace("'2051'", "'700002'"));
    EXPECT_EQ(column(d->grdLines, "StockCode"), (QStringList{"SNK0014", "DAI0002"}));
    EXPECT_EQ(d->grdLines->model()->index(0, 3).data().toString(), "1,234.00");
    EXPECT_EQ(sg_StatusTextPanel(d->statusBar(), 0)->text(), "KWP200A");
    EXPECT_EQ(sg_StatusTextPanel(d->statusBar(), 1)->text(), "Debtors : View Document Details");

    // The same order again: a second window, both in the window list.
    f->dxViewDoc->click();
    EXPECT_EQ(detailWindows().size(), 2);
    EXPECT_EQ(listed(), 2);
    // Closing one (Esc) takes its row out of the list.
    QTest::keyClick(detailWindows()[0], Qt::Key_Escape);
    processDeletes();
    EXPECT_EQ(detailWindows().size(), 1);
    EXPECT_EQ(listed(), 1);
}

TEST_F(HistoryScreens, DetailOfAnotherBranchIsNotFoundAndPaymentsHaveNoLines)
{
    exec("INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, TranDate, Name, TotalIncl, Status, VATIndicator) "
         "VALUES ('01', '002', '002', 'POSCSH', '900001', 'ACC001', '2026/12/17', 'Greenway Supermarket', 50, '0', 'I') ;");
    signIn("ACC001", "GREEN01");
    TfrmKWP200* f = open<TfrmKWP200>("KWP200");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->cxGrid1DBTableView1->value(0, "DocNo"), "900001"); // listed whatever its branch
    f->cxGrid1DBTableView1->selectRow(0);
    f->acViewDoc->trigger();
    ASSERT_EQ(detailWindows().size(), 1);
    TfrmKWP200A* d = detailWindows()[0];
    const testsupport::StatusMessage status = testsupport::statusMessageOf(d->statusBar());
    EXPECT_TRUE(status.shown);
    EXPECT_EQ(status.kind, "Error");
    EXPECT_EQ(status.text, "Document NOT Found");
    EXPECT_EQ(d->box("DOCNO")->text(), "900001");
    EXPECT_EQ(d->box("TOTALINCL")->text(), "");

    // A debtor payment (as the statement opens it) has no "Detail Lines" tab.
    TfrmKWP200A* pay = openPaymentDetail();
    ASSERT_EQ(detailWindows().size(), 2);
    EXPECT_FALSE(pay->pgMain->isTabVisible(1));
    EXPECT_EQ(pay->box("TxTpDesc")->text(), "Debtors Payment");
    QTest::keyClick(pay, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(pay->pgMain->currentIndex(), 0);
}

TEST_F(HistoryScreens, SideButtonsShowTheirCaptionAndKeyWhole)
{
    signIn("ACC001", "GREEN01");
    for (const char* code : {"KWP200", "KWP220"}) {
        SCOPED_TRACE(code);
        TMdiChildForm* f = open<TMdiChildForm>(code);
        ASSERT_NE(f, nullptr);
        QApplication::processEvents();
        int keyed = 0;
        for (QToolButton* b : f->findChildren<QToolButton*>()) {
            if (!b->isVisible() || !b->text().contains('['))
                continue;
            ++keyed;
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
        EXPECT_GE(keyed, 3);
    }
}

TEST_F(HistoryScreens, PrintFromMyDocumentsHandsTheReprintFlagByVATIndicator)
{
    exec("UPDATE DOCHeader SET VATIndicator = 'N' WHERE DocNo = '200010' ;");
    signIn("ACC001", "GREEN01");
    TfrmKWP200* f = open<TfrmKWP200>("KWP200");
    ASSERT_NE(f, nullptr);
    DialogRecorder rec;
    testsupport::MemoryPrinter printer; // the slip prints, so the print is recorded

    // No: the request is filled, nothing printed.
    rec.replies = {"NO"};
    QTest::keyClick(f->cxGrid1DBTableView1, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(described(rec), QStringList{"CMN004 Print Document : [POSASL] - 200010 ?"});
    EXPECT_EQ(DocPrintRequest.sdpc_RePrint, "N");
    EXPECT_EQ(DocPrintRequest.sdpc_SourceBranch, "001");
    EXPECT_TRUE(sslip_Calls().isEmpty());
    EXPECT_EQ(ask("SELECT COUNT(*) FROM SYSPrintAudit"), "0");

    // Yes: the account sale's slip (form SLIP1 of the demo), first copy not a re-print.
    rec.shown.clear();
    rec.replies = {"YES"};
    f->dxPrintDoc->click();
    ASSERT_EQ(sslip_Calls().size(), 1);
    EXPECT_EQ(sslip_Calls()[0].Entry, "sps1_PrintSlip");
    EXPECT_EQ(sslip_Calls()[0].PrtRePrint, 0);
    EXPECT_EQ(ReportRequest.srRepTitle, "Document No.: 200010");
    EXPECT_EQ(ReportRequest.srOutPutType, "V");
    EXPECT_EQ(ask("SELECT Comment FROM SYSPrintAudit WHERE DocNo = '200010'"), "[SysDocPrintControl] - Re-Print Account Sale");

    // The next row (VATIndicator "I") is a re-print.
    sslip_ClearCalls();
    f->cxGrid1DBTableView1->selectRow(1);
    rec.replies = {"YES"};
    f->dxPrintDoc->click();
    EXPECT_EQ(DocPrintRequest.sdpc_RePrint, "Y");
    ASSERT_EQ(sslip_Calls().size(), 1);
    EXPECT_EQ(sslip_Calls()[0].PrtRePrint, 1);
}

TEST_F(HistoryScreens, ViewAndPrintDoNothingOnAnEmptyList)
{
    signIn("ACC003", "RIVER03");
    DialogRecorder rec;
    TfrmKWP200* f = open<TfrmKWP200>("KWP200");
    TfrmKWP220* o = open<TfrmKWP220>("KWP220");
    ASSERT_TRUE(f && o);
    EXPECT_EQ(f->cxGrid1DBTableView1->rowCount(), 0);
    EXPECT_EQ(o->cxGrid1DBTableView1->rowCount(), 0);
    for (QToolButton* b : {f->dxViewDoc, f->dxPrintDoc, o->dxViewDoc, o->dxPrintDoc})
        b->click();
    EXPECT_EQ(described(rec), QStringList{});
    EXPECT_TRUE(detailWindows().isEmpty());
}

// Tab runs from "From Date" to "To Date" and on to the list, the way the
// dates sit above it; the navigation buttons come before the dates.
TEST_F(HistoryScreens, MyDocumentsTabRunsFromTheDatesToTheList)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP200* f = open<TfrmKWP200>("KWP200");
    ASSERT_NE(f, nullptr);
    f->dxExit->setFocus();
    QTest::keyClick(f->dxExit, Qt::Key_Tab);
    EXPECT_TRUE(f->dxPrintDoc->hasFocus());
    QTest::keyClick(f->dxPrintDoc, Qt::Key_Tab);
    EXPECT_TRUE(f->edFromDate->hasFocus());
    QTest::keyClick(f->edFromDate, Qt::Key_Tab);
    EXPECT_TRUE(f->edToDate->hasFocus());
    QTest::keyClick(f->edToDate, Qt::Key_Tab);
    EXPECT_TRUE(f->cxGrid1DBTableView1->hasFocus());
    // Tab goes on out of the list (not from row to row), Shift+Tab back to the dates.
    QTest::keyClick(f->cxGrid1DBTableView1, Qt::Key_Tab);
    EXPECT_FALSE(f->cxGrid1DBTableView1->hasFocus());
    f->cxGrid1DBTableView1->setFocus();
    QTest::keyClick(f->cxGrid1DBTableView1, Qt::Key_Backtab);
    EXPECT_TRUE(f->edToDate->hasFocus());
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(HistoryScreens, DetailPagesTurnWithCtrlPageKeysAndTabLeavesEveryList)
{
    addOrders();
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP220* f = open<TfrmKWP220>("KWP220");
    ASSERT_NE(f, nullptr);
    auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    };
    ASSERT_TRUE(f->cxGrid1DBTableView1->hasFocus());
    key(Qt::Key_Tab);
    EXPECT_FALSE(f->cxGrid1DBTableView1->hasFocus());
    f->cxGrid1DBTableView1->setFocus();
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(detailWindows().size(), 1);
    TfrmKWP200A* d = detailWindows()[0];
    QTest::qWait(20);
    ASSERT_TRUE(d->isAncestorOf(QApplication::focusWidget()));

    // Ctrl+PgDn and Ctrl+PgUp turn the pages both ways round, the focus on the page shown.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int page;
    } turns[] = {{Qt::Key_PageDown, Qt::ControlModifier, 1}, {Qt::Key_PageDown, Qt::ControlModifier, 0},
                 {Qt::Key_PageUp, Qt::ControlModifier, 1},   {Qt::Key_PageUp, Qt::ControlModifier, 0},
                 {Qt::Key_2, Qt::ControlModifier, 1},        {Qt::Key_1, Qt::ControlModifier, 0}};
    for (const auto& t : turns) {
        key(t.key, t.mods);
        EXPECT_EQ(d->pgMain->currentIndex(), t.page);
        EXPECT_TRUE(d->pgMain->widget(t.page)->isAncestorOf(QApplication::focusWidget()));
    }
    // The lines' list lets Tab go too.
    key(Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), d->grdLines);
    key(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), d->grdLines);

    // A payment has one page: the keys leave it there.
    TfrmKWP200A* pay = openPaymentDetail();
    ASSERT_EQ(detailWindows().size(), 2);
    QTest::qWait(20);
    ASSERT_TRUE(pay->isAncestorOf(QApplication::focusWidget()));
    key(Qt::Key_PageDown, Qt::ControlModifier);
    key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(pay->pgMain->currentIndex(), 0);
    EXPECT_EQ(described(rec), QStringList{});
}

// A picture of "View my Documents" for a look by eye (VTX_SHOTS_DIR names the folder).
TEST_F(HistoryScreens, Screenshot)
{
    const QString shots = qEnvironmentVariable("VTX_SHOTS_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "VTX_SHOTS_DIR not set";
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP200* f = open<TfrmKWP200>("KWP200");
    ASSERT_NE(f, nullptr);
    area->grab().save(shots + "/KWP200.png");
}

// Sign in, save an order, open "My Orders" from the main window, print the
// order: one audit row, and the report runs over the print tables' rows.
TEST_F(HistoryScreens, EndToEndTheSavedOrderIsPrintedThroughTheDispatcher)
{
    area->close();
    DialogRecorder rec;
    TfrmMAIN000 main;
    startMain(main, rec);
    if (HasFatalFailure())
        return;

    // The order saved earlier, through the order screen.
    main.moduleButtons[0]->click();
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);
    QPointer<TfrmKWP100> order = qobject_cast<TfrmKWP100*>(main.mdiArea->subWindowList()[0]->widget());
    ASSERT_FALSE(order.isNull());
    int row = -1;
    for (int r = 1; r < order->grdOrder->RowCount(); ++r)
        if (order->grdOrder->Cells(16, r) == "DAI0002")
            row = r;
    ASSERT_GT(row, 0);
    ASSERT_TRUE(order->grdOrderSetQty(row, "4"));
    order->pgMain->setCurrentIndex(1);
    rec.replies = {"YES"};
    order->acSaveOrder->trigger();
    processDeletes();
    ASSERT_TRUE(order.isNull());
    const QString docNo = ask("SELECT DocNo FROM ORDHeader");
    ASSERT_EQ(docNo, "600001");
    rec.shown.clear();

    // "My Orders" from the main window's button.
    QPushButton* myOrders = nullptr;
    for (QPushButton* b : main.moduleButtons)
        if (b->text() == "My &Orders")
            myOrders = b;
    ASSERT_NE(myOrders, nullptr);
    QTest::mouseClick(myOrders, Qt::LeftButton);
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);
    auto* list = qobject_cast<TfrmKWP220*>(main.mdiArea->subWindowList()[0]->widget());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->cxGrid1DBTableView1->rowCount(), 1);
    EXPECT_EQ(list->cxGrid1DBTableView1->value(0, "DocNo"), docNo);
    if (const char* shots = std::getenv("VTX_SCREENSHOT_DIR")) {
        main.grab().save(QString::fromLocal8Bit(shots) + "/kwp220.png");
        list->dxViewDoc->click();
        QTest::qWait(50);
        main.grab().save(QString::fromLocal8Bit(shots) + "/kwp200a.png");
        if (auto* d = qobject_cast<TfrmKWP200A*>(main.mdiArea->activeSubWindow()->widget())) {
            d->pgMain->setCurrentIndex(1);
            main.grab().save(QString::fromLocal8Bit(shots) + "/kwp200a_lines.png");
            d->subWindow()->close();
            processDeletes();
        }
        main.moduleButtons[1]->click();
        QTest::qWait(50);
        main.grab().save(QString::fromLocal8Bit(shots) + "/kwp200.png");
        main.mdiArea->activeSubWindow()->close();
        processDeletes();
        main.mdiArea->setActiveSubWindow(list->subWindow());
    }

    // Print: the question, then the report over the print tables; the rows
    // are looked at while the report runs (its notice is on screen).
    db::Result hdr, det;
    rec.replies = {"YES"};
    QStringList reportTexts;
    rec.onShow = [&](TModalForm& m) {
        if (m.formCode() != QLatin1String("REP000"))
            return;
        hdr = sessionRows("SELECT * FROM #PRTINVHDR");
        det = sessionRows("SELECT * FROM #PRTINVDET ORDER BY [LineNo], RecID");
        // The viewer runs the demo's quotation form over those rows.
        auto& viewer = static_cast<TfrmREP000&>(m);
        viewer.show();
        (void)QTest::qWaitFor([&] { return viewer.Opened() || !viewer.isVisible(); }, 20000);
        for (const auto& page : viewer.Document().pages)
            for (const auto& op : page.ops)
                reportTexts << op.text;
        if (const char* shots = std::getenv("VTX_SCREENSHOT_DIR"))
            viewer.grab().save(QString::fromLocal8Bit(shots) + "/rep000.png");
    };
    const int runs = sr_ReportRunCount();
    QTest::mouseClick(list->dxPrintDoc, Qt::LeftButton);
    rec.onShow = nullptr;
    EXPECT_EQ(described(rec), (QStringList{"CMN004 Print Order: 600001 ?", "REP000"}));
    EXPECT_TRUE(reportTexts.contains("QUOTATION"));
    EXPECT_TRUE(reportTexts.contains("600001"));
    EXPECT_TRUE(reportTexts.contains("DAI0002"));
    EXPECT_FALSE(reportTexts.contains("#ERR"));
    EXPECT_EQ(rec.errorNumbers(), QStringList{});
    ASSERT_EQ(sr_ReportRunCount(), runs + 1);
    EXPECT_EQ(sr_LastReportRun().ModCode, "TIL");
    EXPECT_EQ(sr_LastReportRun().RepName, "QUOTE01");
    EXPECT_EQ(sr_LastReportRun().Request.srRepTitle, "Document No.: 600001");
    EXPECT_EQ(sr_LastReportRun().Request.srOutPutType, "V");

    ASSERT_EQ(hdr.recordCount(), 1u);
    EXPECT_EQ(hdr.value(0, "DocNo").toString(), "600001");
    EXPECT_EQ(hdr.value(0, "Account").toString(), "ACC001");
    EXPECT_EQ(hdr.value(0, "DOCType").toString(), "Q");
    EXPECT_EQ(hdr.value(0, "RePrint").toString(), "N");
    EXPECT_EQ(hdr.value(0, "DocBarCode").toString(), "610000600001");
    ASSERT_EQ(det.recordCount(), 1u);
    EXPECT_EQ(det.value(0, "StockCode").toString(), "DAI0002");
    EXPECT_EQ(det.value(0, "Quantity").toDouble(), 4.0);

    db::Result audit = rows("SELECT * FROM SYSPrintAudit");
    ASSERT_EQ(audit.recordCount(), 1u);
    EXPECT_EQ(audit.value(0, "TxTp").toString(), "DEBQOT");
    EXPECT_EQ(audit.value(0, "DocNo").toString(), "600001");
    EXPECT_EQ(audit.value(0, "ModCode").toString(), "POS");
    EXPECT_EQ(audit.value(0, "Comment").toString(), "[SysDocPrintControl] - Re-Print Quotation");
    EXPECT_EQ(audit.value(0, "DTOUser").toString(), "KWPUSER");
    // The tables are dropped once the report has run.
    EXPECT_FALSE(gData->Veltrix.query("SELECT COUNT(*) FROM #PRTINVHDR").has_value());
}

} // namespace
