// The order road on the demo databases (fixed today, pinned clock): the stock
// picker and browser, the order screen built from the account's last five
// invoices, and the order save with the rows it stores. The customer signs in
// through the real sign-in dialog; dialogs are recorded and answered.

#include "output/SysDocPrintControl.h"
#include "output/SysReport.h"
#include "platform/db/Connection.h"
#include "screens/ModuleForms.h"
#include "screens/TfrmKWP100.h"
#include "screens/TfrmKWP101.h"
#include "screens/TfrmKWP300.h"
#include "session/data/DataCMN.h"
#include "session/data/DataSYS.h"
#include "session/data/DataTIL.h"
#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysSession.h"
#include "session/SysTempTables.h"
#include "session/dialogs/TfrmKWP999.h"
#include "session/TfrmMAIN000.h"
#include "suite/demo/DemoBuilder.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/Corpus.h"
#include "tests/support/DemoSession.h"
#include "tests/support/CorpusText.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/SignInDialog.h"
#include "tests/support/TempDir.h"
#include "tests/support/StatusMessage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSignalBlocker>
#include <QClipboard>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>

namespace {

using testsupport::DialogRecorder;
using testsupport::TempDir;
namespace fs = std::filesystem;

const char* const kToday = "2026/12/17";

using testsupport::corpusText;

// The text without its trailing blanks (the corpus keeps none).
QString rtrim(QString s)
{
    while (s.endsWith(' '))
        s.chop(1);
    return s;
}

} // namespace

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// What a recorded form showed, in one line.
QString describe(const testsupport::ShownForm& s)
{
    if (s.code == QLatin1String("CMN001"))
        return "CMN001 " + s.fields.value("xErrorNo").toString() + " " + s.fields.value("xMessage").toString();
    if (s.code == QLatin1String("CMN002") || s.code == QLatin1String("CMN003"))
        return s.code + " " + s.fields.value("xMessage").toString();
    return s.code;
}

QStringList described(const DialogRecorder& rec, std::size_t from = 0)
{
    QStringList out;
    for (std::size_t i = from; i < rec.shown.size(); ++i)
        out << describe(rec.shown[i]);
    return out;
}

// Test items, all described "ZZ Test ..." so that one picker search lists them.
struct TestItem {
    const char* code;
    const char* vat;
    double p1Incl, p1Excl; // 0: no P1 price row
    double p2Incl, p2Excl; // 0: no P2 price row
    double costExcl, costIncl, rebateLast, rebateAvg, weight;
    int units;
    const char* packSize;
    const char* description;
};

const TestItem kItems[] = {
    {"ZSTD", "01", 12.65, 11.00, 11.50, 10.00, 8.2, 9.43, 0.15, 0.12, 2, 1, "1X2KG", "ZZ Test Sugar 2kg"},
    {"ZZERO", "00", 22.00, 22.00, 20.00, 20.00, 15.5, 15.5, 0.2, 0.18, 10, 1, "10KG", "ZZ Test Maize 10kg"},
    {"ZROUND", "01", 11.00, 9.57, 10.00, 8.70, 7, 8.05, 0, 0, 1.5, 6, "6X1L", "ZZ Test Juice 6x1L"},
    {"ZEXEMPT", "02", 10.00, 10.00, 10.00, 10.00, 6, 6, 0, 0, 0.5, 1, "1", "ZZ Test Stamp"},
    {"ZRATE", "03", 11.60, 10.00, 11.60, 10.00, 9, 10.44, 0, 0, 1, 1, "1", "ZZ Test Rated Item"},
    {"ZA1", "01", 23.00, 20.00, 23.00, 20.00, 15, 17.25, 0.1, 0.1, 1, 1, "1", "ZZ Test A1"},
    {"ZB2", "01", 46.00, 40.00, 46.00, 40.00, 30, 34.5, 0.2, 0.2, 2, 1, "1", "ZZ Test B2"},
    {"ZC3", "01", 5.75, 5.00, 5.75, 5.00, 4, 4.6, 0.5, 0.5, 3, 1, "", "ZZ Test C3 (no pack size)"},
    {"ZP1ONLY", "01", 5.75, 5.00, 0, 0, 4, 4.6, 0, 0, 1, 1, "1", "ZZ Test P1 Only"},
};

class OrderFixture : public testsupport::DemoSession {
protected:
    // The demo with the test items, kept apart from the plain one.
    std::string demoVariant() const override { return "demo-with-test-items"; }
    void extendDemo(const std::string& folder) override { addTestItems(folder); }

    int orderNumber() { return ask("SELECT Number FROM SYSNumbers WHERE ModCode = 'DEB' AND TxTp = 'DEBQOT'").toInt(); }

    static void addTestItems(const std::string& folder)
    {
        QString sql;
        for (const TestItem& t : kItems) {
            sql += QString("INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, Description2, "
                           "VATCode, DeptCode, SubDept, BarCode, Variant, Units, PackCase, Weight, SerialTrack, PackSize, "
                           "AvgCostExcl, AvgCostIncl, RebateLastExcl, RebateAvgExcl) VALUES ('01', '001', 'S', '%1', '%1', "
                           "'%2', 'TEST LINE', '%3', 'TST', 'TSTSUB', 'BC-%1', 'V1', %4, 12, %5, 'N', '%6', %7, %8, %9, %10) ;\r\n")
                       .arg(t.code, t.description, t.vat)
                       .arg(t.units)
                       .arg(t.weight)
                       .arg(t.packSize)
                       .arg(t.costExcl)
                       .arg(t.costIncl)
                       .arg(t.rebateLast)
                       .arg(t.rebateAvg);
            const std::pair<const char*, std::pair<double, double>> prices[] = {{"P1", {t.p1Incl, t.p1Excl}},
                                                                                {"P2", {t.p2Incl, t.p2Excl}}};
            for (const auto& [code, price] : prices)
                if (price.first != 0)
                    sql += QString("INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Excl, Incl) VALUES "
                                   "('01', '001', '%1', '%1', '%2', %3, %4) ;\r\n")
                               .arg(t.code, code)
                               .arg(price.second)
                               .arg(price.first);
        }
        // VAT code 03 changed its rate yesterday.
        sql += "INSERT INTO SYSTax (SeqNo, TaxCode, TaxDesc, TaxRate, FromDate, ToDate) VALUES (4, '03', 'Old levy', 14, "
               "'2020/01/01', '2026/12/16') ;\r\n"
               "INSERT INTO SYSTax (SeqNo, TaxCode, TaxDesc, TaxRate, FromDate, ToDate) VALUES (5, '03', 'New levy', 16, "
               "'2026/12/17', '') ;\r\n";
        execAt(folder, sql);
    }

    // A new order screen, shown (which opens it).
    TfrmKWP100* openOrderScreen() { return openModule<TfrmKWP100>("KWP100", "Place Order"); }

    // The program's own start, ACC001 signing in, in a window the order grid fits.
    void startMain(TfrmMAIN000& main, DialogRecorder& rec)
    {
        DemoSession::startMain(main, rec, "ACC001", "GREEN01", QSize(1200, 800));
    }

    // The same, with the frame the active window as on a desktop.
    void startActiveMain(TfrmMAIN000& main, DialogRecorder& rec)
    {
        startMain(main, rec);
        if (HasFatalFailure())
            return;
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    }

    static int rowOf(TfrmKWP100& f, const QString& stock, const QString& link)
    {
        for (int r = 1; r < f.grdOrder->RowCount(); ++r)
            if (f.grdOrder->Cells(16, r) == stock && f.grdOrder->Cells(17, r) == link)
                return r;
        return -1;
    }

    // "Add Item": the picker searches for `search` and takes the row of the item.
    static void addItem(DialogRecorder& rec, TfrmKWP100& f, const QString& stock, const QString& search = "ZZ Test")
    {
        bool found = false;
        rec.onShow = [&](TModalForm& m) {
            auto* picker = qobject_cast<TfrmKWP101*>(&m);
            if (!picker)
                return;
            picker->FormShow();
            picker->List->edDescription1->setText(search);
            picker->List->btnSearchClick();
            for (int r = 0; r < picker->List->rowCount(); ++r)
                if (picker->List->value(r, "StockCode") == stock) {
                    picker->List->selectRow(r);
                    found = true;
                    break;
                }
        };
        rec.replies = {"SELECT"};
        f.dxAddItemClick();
        rec.onShow = nullptr;
        EXPECT_TRUE(found) << stock.toStdString();
    }

};

// --- stock picker and browser ---------------------------------------------------------------

class StockPicker : public OrderFixture {};

TEST_F(StockPicker, ListsTheAccountsPriceBesideTheSystemPriceCappedAt500)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP101 picker;
    picker.FormShow();
    TStockList& l = *picker.List;

    // The department combo: "ALL Departments" first, then STKDept by description.
    ASSERT_EQ(l.cmbDept->count(), 10);
    EXPECT_EQ(l.cmbDept->itemText(0), "ALL Departments");
    EXPECT_EQ(l.cmbDept->itemData(0).toString(), "*ALL*");
    EXPECT_EQ(l.cmbDept->itemText(1), "Bakery");
    EXPECT_EQ(l.cmbDept->itemText(9), "Snacks & Sweets");
    EXPECT_EQ(rtrim(gData->vLoadQuery1.Text()), corpusText("screens_stock.sql", "TfrmKWP101.LoadDeptCombo"));

    // ACC001 buys at P2 while the company's default is P1: both prices show.
    EXPECT_FALSE(l.isColumnHidden("CustIncl"));
    EXPECT_TRUE(l.isColumnHidden("CustExcl"));
    EXPECT_TRUE(l.isColumnHidden("Excl"));
    EXPECT_EQ(rtrim(l.Query1.Text()), corpusText("screens_order.sql", "TfrmKWP101.BuildGrid.3"));
    // Every item has a P1 price except GRO0074; BUL0006 (units 0) no longer fails the list.
    EXPECT_EQ(l.rowCount(), 500);
    EXPECT_EQ(described(rec), QStringList{});
    EXPECT_EQ(sg_StatusTextPanel(picker.statusBar, 0)->text(), "KWP101");
    EXPECT_EQ(sg_StatusTextPanel(picker.statusBar, 1)->text(), "Select Stock Item");
    EXPECT_EQ(picker.windowTitle(), "Select Stock Item");

    // SNK0005 has no P2 price: "Your Price" 0.00.
    l.edDescription1->setText("Salted Potato");
    l.btnSearchClick();
    ASSERT_GE(l.rowCount(), 1);
    int snk = -1;
    for (int r = 0; r < l.rowCount(); ++r)
        if (l.value(r, "StockCode") == "SNK0005")
            snk = r;
    ASSERT_GE(snk, 0);
    const int yourPrice = l.model->columnOf("CustIncl");
    const int systemPrice = l.model->columnOf("Incl");
    EXPECT_EQ(l.sorter->index(snk, yourPrice).data().toString(), "0.00");
    EXPECT_EQ(l.sorter->index(snk, systemPrice).data().toString(), "22.99");
    EXPECT_EQ(l.sorter->index(snk, yourPrice).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);
}

TEST_F(StockPicker, DepartmentAndDescriptionFiltersCombine)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP101 picker;
    picker.FormShow();
    TStockList& l = *picker.List;
    auto countWhere = [&](const std::string& where) {
        return ask("SELECT COUNT(*) FROM STKMaster T0 WHERE T0.CO = '01' AND T0.Branch = '001' AND EXISTS (SELECT 1 FROM "
                   "STKPrice T1 WHERE T1.CO = T0.CO AND T1.Branch = T0.Branch AND T1.StockCode = T0.StockCode AND "
                   "T1.LinkCode = T0.LinkCode AND T1.PriceCode = 'P1') " +
                   where)
            .toInt();
    };

    // A department alone: every item of it, no cap.
    l.cmbDept->setCurrentIndex(l.cmbDept->findData("GRO"));
    l.cmbDeptChange();
    EXPECT_EQ(l.sDeptSearch, "GRO");
    EXPECT_TRUE(l.Query1.Text().startsWith("SELECT T0.StockCode"));
    EXPECT_TRUE(l.Query1.Text().contains(" AND T0.DeptCode = 'GRO' ORDER BY T0.Description1 "));
    EXPECT_EQ(l.rowCount(), countWhere("AND T0.DeptCode = 'GRO'"));

    // Department and description together.
    l.edDescription1->setText("  rice  ");
    l.btnSearchClick();
    EXPECT_TRUE(l.Query1.Text().endsWith(" AND T0.DeptCode = 'GRO' AND T0.Description1 LIKE '%rice%' ORDER BY T0.Description1 "));
    const int both = countWhere("AND T0.DeptCode = 'GRO' AND T0.Description1 LIKE '%rice%'");
    EXPECT_GT(both, 0);
    EXPECT_EQ(l.rowCount(), both);

    // "ALL Departments" with a blank description is the capped list again.
    l.cmbDept->setCurrentIndex(0);
    l.cmbDeptChange();
    l.edDescription1->setText("   ");
    l.btnSearchClick();
    EXPECT_EQ(l.sDeptSearch, "");
    EXPECT_TRUE(l.Query1.Text().startsWith("SELECT TOP(500) "));
    EXPECT_EQ(l.rowCount(), 500);

    // The Bulk & Catering department holds BUL0006 (units 0): listed, on-hand undivided.
    l.cmbDept->setCurrentIndex(l.cmbDept->findData("BUL"));
    l.cmbDeptChange();
    bool bul6 = false;
    for (int r = 0; r < l.rowCount(); ++r)
        bul6 = bul6 || l.value(r, "StockCode") == "BUL0006";
    EXPECT_TRUE(bul6);

    // DAI0010 has two balance rows and is listed twice; GRO0074 (no price) never.
    l.cmbDept->setCurrentIndex(0);
    l.cmbDeptChange();
    l.edDescription1->setText("Low Fat 1L");
    l.btnSearchClick();
    int dai10 = 0;
    for (int r = 0; r < l.rowCount(); ++r)
        dai10 += l.value(r, "StockCode") == "DAI0010";
    EXPECT_EQ(dai10, 2);
    l.edDescription1->setText("Festive Hamper");
    l.btnSearchClick();
    EXPECT_EQ(l.rowCount(), 0);

    // "%" and "_" typed by the user act as wildcards; hostile text is searched verbatim.
    l.edDescription1->setText("Milk%2L");
    l.btnSearchClick();
    EXPECT_GT(l.rowCount(), 0);
    const int stock = ask("SELECT COUNT(*) FROM STKMaster").toInt();
    for (const char* hostile : {"'; DELETE FROM STKMaster --", "#Quote; DROP TABLE STKPrice", "O'Brien \"quoted\" --"}) {
        l.edDescription1->setText(hostile);
        l.btnSearchClick();
        EXPECT_EQ(l.rowCount(), 0) << hostile;
        EXPECT_TRUE(l.Query1.Text().contains(QuotedStr(QString("%") + hostile + "%"))) << hostile;
    }
    EXPECT_EQ(ask("SELECT COUNT(*) FROM STKMaster").toInt(), stock);
    EXPECT_EQ(ask("SELECT COUNT(*) FROM STKPrice WHERE StockCode = 'DAI0002'").toInt(), 2);
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(StockPicker, TheChoiceGoesToScratchAndOnlyWhenARowIsSelected)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;

    // "Select Line" takes the current row.
    {
        Session.Scratch.S[1] = Session.Scratch.S[2] = "";
        TfrmKWP101 picker;
        rec.onShow = [&](TModalForm& m) {
            auto* picker = qobject_cast<TfrmKWP101*>(&m);
            if (!picker)
                return;
            auto& p = *picker;
            p.FormShow();
            p.List->edDescription1->setText("Brown Bread");
            p.List->btnSearchClick();
            p.List->selectRow(0);
        };
        rec.replies = {"SELECT"};
        EXPECT_EQ(sg_ShowModal(picker), QDialog::Accepted);
        EXPECT_EQ(picker.xReturn, "OK");
        EXPECT_EQ(Session.Scratch.S[1], picker.List->value(0, "StockCode"));
        EXPECT_FALSE(Session.Scratch.S[1].isEmpty());
        EXPECT_EQ(Session.Scratch.S[2], picker.List->value(0, "LinkCode"));
        EXPECT_FALSE(picker.List->Query1.Active()); // closed with the dialog
    }
    // Enter in the grid selects too; a sorted grid gives the row under the cursor.
    {
        TfrmKWP101 picker;
        picker.show();
        picker.List->edDescription1->setText("ZZ Test");
        picker.List->btnSearchClick();
        picker.List->cxGrid1DBTableView1->sortByColumn(picker.List->model->columnOf("StockCode"), Qt::DescendingOrder);
        picker.List->selectRow(0);
        QTest::keyClick(picker.List->cxGrid1DBTableView1, Qt::Key_Return);
        EXPECT_EQ(picker.result(), QDialog::Accepted);
        EXPECT_EQ(Session.Scratch.S[1], "ZZERO");
    }
    // "CLOSE" and "Select Line" on an empty list leave the slots as the caller left them.
    for (const char* reply : {"CLOSE", "SELECT"}) {
        Session.Scratch.S[1] = "KEEP1";
        Session.Scratch.S[2] = "KEEP2";
        TfrmKWP101 picker;
        rec.onShow = [&](TModalForm& m) {
            auto* picker = qobject_cast<TfrmKWP101*>(&m);
            if (!picker)
                return;
            auto& p = *picker;
            p.FormShow();
            p.List->edDescription1->setText("no such item anywhere");
            p.List->btnSearchClick();
        };
        rec.replies = {reply};
        EXPECT_EQ(sg_ShowModal(picker), QDialog::Rejected) << reply;
        EXPECT_EQ(picker.xReturn, "CANCEL");
        EXPECT_EQ(Session.Scratch.S[1], "KEEP1");
        EXPECT_EQ(Session.Scratch.S[2], "KEEP2");
    }
    // Select on an empty list, in a shown dialog, keeps it open.
    {
        TfrmKWP101 picker;
        picker.show();
        picker.List->edDescription1->setText("no such item anywhere");
        picker.List->btnSearchClick();
        picker.btnSelect->click();
        EXPECT_TRUE(picker.isVisible());
        picker.btnClose->click();
        EXPECT_FALSE(picker.isVisible());
    }
}

TEST_F(StockPicker, ADoubleClickOnARowChoosesItAsEnterDoes)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    Session.Scratch.S[1] = Session.Scratch.S[2] = "";
    TfrmKWP101 picker;
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    picker.List->edDescription1->setText("ZZ Test");
    picker.List->btnSearchClick();
    QTableView* v = picker.List->cxGrid1DBTableView1;
    ASSERT_GE(picker.List->rowCount(), 2);
    // The second row, though the cursor is on the first.
    const QPoint at = v->visualRect(v->model()->index(1, 0)).center();
    // A real double click arrives as a click followed by the double-click event.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.xReturn, "OK");
    EXPECT_EQ(Session.Scratch.S[1], picker.List->value(1, "StockCode"));
    EXPECT_EQ(Session.Scratch.S[2], picker.List->value(1, "LinkCode"));
    EXPECT_FALSE(picker.isVisible());
}

TEST_F(StockPicker, DefaultPriceCategoryHidesYourPrice)
{
    signIn("ACC002", "HILL02"); // buys at P1, the company's default
    DialogRecorder rec;
    TfrmKWP101 picker;
    picker.FormShow();
    EXPECT_TRUE(picker.List->isColumnHidden("CustIncl"));
    EXPECT_TRUE(picker.List->sMainSQL.contains(" T1.Incl,  0 AS CustExcl, 0 AS CustIncl , CASE WHEN"));
    EXPECT_FALSE(picker.List->sMainSQL.contains("T3"));
    EXPECT_EQ(picker.List->rowCount(), 500);
    picker.List->cmbDept->setCurrentIndex(picker.List->cmbDept->findData("BUL"));
    picker.List->cmbDeptChange();
    EXPECT_EQ(rtrim(picker.List->Query1.Text()), corpusText("screens_order.sql", "TfrmKWP101.BuildGrid.4"));
    EXPECT_GT(picker.List->rowCount(), 0);
}

// Tab from the list round the whole window, noting where it stops, until it
// is back on the list.
QList<QWidget*> tabRound(QWidget* list)
{
    QList<QWidget*> stops;
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        if (!at || at == list)
            break;
        stops << at;
    }
    return stops;
}

// Tab reaches the department list just before the description, and choosing
// a department with the arrows leaves the focus on the list.
void expectDepartmentListByKeys(TStockList& l)
{
    QTableView* grid = l.cxGrid1DBTableView1;
    grid->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), grid);
    const QList<QWidget*> stops = tabRound(grid);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    const auto dept = stops.indexOf(l.cmbDept);
    ASSERT_GE(dept, 0);
    ASSERT_LT(dept + 2, stops.size());
    EXPECT_EQ(stops[dept + 1], l.edDescription1);
    EXPECT_EQ(stops[dept + 2], l.btnSearch);

    while (QApplication::focusWidget() != l.cmbDept)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const int all = l.rowCount();
    QTest::keyClick(l.cmbDept, Qt::Key_Down);
    EXPECT_EQ(l.cmbDept->currentText(), "Bakery");
    EXPECT_EQ(l.sDeptSearch, l.cmbDept->itemData(1).toString());
    EXPECT_LT(l.rowCount(), all);
    EXPECT_EQ(QApplication::focusWidget(), l.cmbDept);
    QTest::keyClick(l.cmbDept, Qt::Key_Down);
    EXPECT_EQ(l.sDeptSearch, l.cmbDept->itemData(2).toString());
    EXPECT_EQ(QApplication::focusWidget(), l.cmbDept);
    // A description searched for still takes the focus to the list.
    QTest::keyClick(l.cmbDept, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), l.edDescription1);
    QTest::keyClicks(l.edDescription1, "a");
    QTest::keyClick(l.edDescription1, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), grid);
}

TEST_F(StockPicker, TabReachesTheDepartmentListWhichKeepsTheFocusWhenChosenFrom)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP101 picker;
    picker.show();
    picker.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    expectDepartmentListByKeys(*picker.List);
    EXPECT_EQ(described(rec), QStringList{});
}

class StockBrowser : public OrderFixture {};

TEST_F(StockBrowser, OpensAsAModuleWindowAndSearchesOnlyWhatWasTyped)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    auto* w = qobject_cast<TfrmKWP300*>(smdi_CreateModuleForm("KWP300", "View Items"));
    ASSERT_NE(w, nullptr);
    forms << w;
    EXPECT_EQ(w->windowTitle(), "Browse Stock Items");
    EXPECT_EQ(w->objectName(), "frmKWP300");
    w->show();
    TStockList& l = *w->List;
    EXPECT_EQ(l.rowCount(), 500);
    const auto& cols = l.model->columns();
    EXPECT_EQ(cols[l.model->columnOf("PackCase")].caption, "Packs/Case");
    EXPECT_EQ(cols[l.model->columnOf("StockCode")].caption, "StockCode");
    EXPECT_EQ(cols[l.model->columnOf("LinkCode")].caption, "LinkCode");
    EXPECT_EQ(sg_StatusTextPanel(w->statusBar(), 0)->text(), "KWP300");
    EXPECT_EQ(sg_StatusTextPanel(w->statusBar(), 1)->text(), "Browse Stock Items");

    // Enter in an empty description does nothing; with text it searches.
    l.edDescription1->setText("   ");
    l.sDescSearch = "untouched";
    QTest::keyClick(l.edDescription1, Qt::Key_Return);
    EXPECT_EQ(l.sDescSearch, "untouched");
    l.edDescription1->setText("Zesty");
    QTest::keyClick(l.edDescription1, Qt::Key_Return);
    EXPECT_EQ(l.sDescSearch, "Zesty");
    ASSERT_GE(l.rowCount(), 1);
    EXPECT_EQ(described(rec), QStringList{});

    // A failing list is reported under the browser's own name and stays empty.
    exec("DROP TABLE STKBalance ;");
    l.btnSearchClick();
    ASSERT_EQ(rec.errorNumbers(), QStringList{"999999"});
    EXPECT_TRUE(rec.shown[0].fields.value("xMessage").toString().startsWith("\rSQL Error on Table: TfrmKWP300 :-\r"));
    EXPECT_EQ(rec.shown[0].fields.value("xPrgName").toString(), "KWP300");
    EXPECT_EQ(rec.shown[0].fields.value("xRoutine").toString(), "BuildGrid");
    EXPECT_EQ(l.rowCount(), 0);

    QPointer<TfrmKWP300> guard(w);
    w->btnCloseClick();
    processDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(StockBrowser, TabReachesTheDepartmentListWhichKeepsTheFocusWhenChosenFrom)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    QMdiArea area;
    area.resize(1100, 700);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    smdi_SetMdiArea(&area);
    auto* w = qobject_cast<TfrmKWP300*>(smdi_CreateModuleForm("KWP300", "View Items"));
    ASSERT_NE(w, nullptr);
    smdi_PlaceAndShow(w, 10);
    QTest::qWait(20);
    expectDepartmentListByKeys(*w->List);
    EXPECT_EQ(described(rec), QStringList{});
    area.closeAllSubWindows();
    processDeletes();
    smdi_SetMdiArea(nullptr);
}

// --- order screen ---------------------------------------------------------------------------

class OrderScreen : public OrderFixture {};

TEST_F(OrderScreen, OpensWithTheLastFiveInvoicesMergedIntoOneItemList)
{
    // A line of a return filed under the newest invoice's number must not count.
    exec("INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, Account, TranDate, LineNo, StockCode, LinkCode, Description1, "
         "PackSize, Units, Quantity, PriceExcl, PriceIncl) VALUES ('01', '001', 'POSCSR', '200010', 'ACC001', '2026/12/16', "
         "1, 'CLN0011', 'CLN0011', 'Return line', '1', 1, 99, 1, 1.15) ;");
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP100* f = openOrderScreen();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(described(rec), QStringList{});
    EXPECT_EQ(f->windowTitle(), "Place an Order");
    EXPECT_EQ(f->pgMain->currentIndex(), 0);
    EXPECT_EQ(f->Query1.Text(), " SELECT TOP(5) DocNo, TxTp From DocHeader WHERE CO = '01' AND Branch = '001' AND Account = "
                                "'ACC001' AND TxTp IN ('POSASL','POSCSH') ORDER BY TranDate DESC ");
    EXPECT_EQ(rtrim(f->Query1.Text()), corpusText("screens_order.sql", "TfrmKWP100.Read_Documents.2"));

    TStringGrid& g = *f->grdOrder;
    // Newest first: 200010, 100003 (cash), 200008, 200007, 100001 (cash).
    EXPECT_EQ((QStringList{g.Cells(6, 0), g.Cells(7, 0), g.Cells(8, 0), g.Cells(9, 0), g.Cells(10, 0)}),
              (QStringList{"2026/12/16", "2026/12/11", "2026/12/04", "2026/11/27", "2026/11/13"}));
    // One row per item bought; the case of BEV0001 is an item of its own.
    QStringList items{"GRO0001/GRO0001",  "DAI0002/DAI0002", "DAI0020/DAI0020", "BEV0001/BEV0001",
                      "FRZ0017/FRZ0017",  "BAK0001/BAK0001", "SNK0014/SNK0014", "CLN0001/CLN0001",
                      "GRO0012/GRO0012",  "SNK0005/SNK0005", "GRO0029/GRO0029", "BEV0027/BEV0027",
                      "BEV0010/BEV0010",  "PER0006/PER0006", "BEV0001/BEV0001C"};
    QStringList listed;
    for (int r = 1; r < g.RowCount(); ++r)
        listed << g.Cells(16, r) + "/" + g.Cells(17, r);
    items.sort();
    listed.sort();
    EXPECT_EQ(listed, items);
    EXPECT_EQ(rowOf(*f, "CLN0011", "CLN0011"), -1);

    struct Expect {
        const char* stock;
        QStringList qty;     // Inv.01 .. Inv.05
        const char* price;   // the account's P2 price incl.
    };
    const Expect expected[] = {
        {"DAI0002", {"12", "6", "", "12", ""}, "29.43"},
        {"BAK0001", {"", "10", "5", "", ""}, "14.71"}, // a second line of one invoice overwrites
        {"SNK0005", {"", "", "24", "", "24"}, "0.00"}, // no P2 price
        {"GRO0001", {"5", "", "", "4", ""}, nullptr},
    };
    for (const Expect& e : expected) {
        const int r = rowOf(*f, e.stock, e.stock);
        ASSERT_GT(r, 0) << e.stock;
        QStringList qty;
        for (int c = 6; c <= 10; ++c)
            qty << g.Cells(c, r);
        EXPECT_EQ(qty, e.qty) << e.stock;
        if (e.price) {
            EXPECT_EQ(g.Cells(3, r), e.price) << e.stock;
        }
        EXPECT_EQ(g.Cells(4, r), "0");
        EXPECT_EQ(g.CellColor(4, r), QColor(0xFF, 0xFF, 0xC6));
    }
    const int dai = rowOf(*f, "DAI0002", "DAI0002");
    EXPECT_EQ(g.Cells(11, dai), "29.43"); // price on invoice 1
    EXPECT_EQ(g.Cells(18, dai), "29.43"); // zero-rated: excl = incl
    for (int c = 0; c <= 18; ++c)
        EXPECT_EQ(g.isColumnHidden(c), c >= 11) << c;
    // Money right-aligned with two decimals and thousands separators.
    const int bev = rowOf(*f, "BEV0001", "BEV0001C");
    EXPECT_EQ(g.Cells(3, bev), "220.04");
    g.SetFloat(3, bev, 1234.5);
    EXPECT_EQ(g.item(bev - 1, 3)->text(), "1,234.50");
    EXPECT_EQ(g.item(bev - 1, 3)->textAlignment() & Qt::AlignRight, Qt::AlignRight);

    // The side panel follows the cursor.
    EXPECT_EQ(f->edStockCode->text(), g.Cells(16, 1));
    EXPECT_EQ(f->edLinkCode->text(), g.Cells(17, 1));
    EXPECT_EQ(f->edDescription->text(), g.Cells(1, 1)); // the pack size
    g.setCurrentCell(dai - 1, 9);
    EXPECT_EQ(f->edStockCode->text(), "DAI0002");
    EXPECT_EQ(f->edInvoiceDate->text(), "2026/11/27");
    EXPECT_EQ(f->edInvoiceQty->text(), "12");
    EXPECT_EQ(f->edPriceIncl->text(), "29.43");

    // Invoice lines are read by number and type.
    f->CopyInvoiceLines("200010", "POSASL", "#INV001");
    EXPECT_EQ(f->Query2.Text(), corpusText("screens_order.sql", "TfrmKWP100.CopyInvoiceLines.3"));

    // The temp tables exist while the screen is open.
    for (const char* t : {"#INV001", "#INV005", "#Quote"})
        EXPECT_TRUE(gData->Veltrix.query(std::string("SELECT COUNT(*) AS N FROM ") + t).has_value()) << t;
    EXPECT_EQ(gData->Veltrix.query("SELECT COUNT(*) AS N FROM #INV003")->value(0, "N").toInt(), 6);
}

TEST_F(OrderScreen, ClosingDropsTheTempTablesAndLeavesTheWindowList)
{
    DialogRecorder rec;
    TfrmMAIN000 main;
    startMain(main, rec);
    if (HasFatalFailure())
        return;
    main.OpenModuleForm("KWP100", "Place Order");
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);
    QPointer<TfrmKWP100> f = qobject_cast<TfrmKWP100*>(main.mdiArea->subWindowList()[0]->widget());
    ASSERT_FALSE(f.isNull());
    EXPECT_GT(f->grdOrder->RowCount(), 2);
    ASSERT_EQ(Session.WindowList.size(), 1);
    EXPECT_EQ(Session.WindowList[0].FormName, "KWP100");
    // Opening it again brings the same window forward.
    main.OpenModuleForm("KWP100", "Place Order");
    EXPECT_EQ(main.mdiArea->subWindowList().size(), 1);
    ASSERT_TRUE(gData->Veltrix.query("SELECT COUNT(*) FROM #INV001").has_value());

    QTest::keyClick(f->grdOrder, Qt::Key_Escape); // Esc closes, from anywhere in the screen
    processDeletes();
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(main.mdiArea->subWindowList().size(), 0);
    EXPECT_TRUE(Session.WindowList.isEmpty() || Session.WindowList[0].FormName.isEmpty());
    for (const char* t : {"#INV001", "#INV002", "#INV003", "#INV004", "#INV005", "#Quote"}) {
        auto r = gData->Veltrix.query(std::string("SELECT OBJECT_ID('tempdb..") + t + "') AS Id");
        ASSERT_TRUE(r.has_value()) << t;
        EXPECT_TRUE(r->value(0, "Id").isNull()) << t;
    }
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(OrderScreen, AnAccountWithoutInvoicesCannotOpenIt)
{
    signIn("ACC003", "RIVER03");
    DialogRecorder rec;
    QPointer<TfrmKWP100> f = openOrderScreen();
    ASSERT_EQ(rec.errorNumbers(), QStringList{"999999"});
    EXPECT_EQ(rec.shown[0].fields.value("xMessage").toString(), "\rThere are no previous invoices listed on file");
    EXPECT_EQ(rec.shown[0].fields.value("xPrgName").toString(), "KWP100");
    EXPECT_EQ(rec.shown[0].fields.value("xRoutine").toString(), "Read_Documents");
    processDeletes();
    EXPECT_TRUE(f.isNull());
}

TEST_F(OrderScreen, OrderQtyTakesWholeNumbersUpTo99999Only)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP100* f = openOrderScreen();
    ASSERT_NE(f, nullptr);
    TStringGrid& g = *f->grdOrder;
    const int bak = rowOf(*f, "BAK0001", "BAK0001"); // 14.71
    const int dai = rowOf(*f, "DAI0002", "DAI0002"); // 29.43
    g.SetFloat(3, bak, 12.50);

    struct Case {
        const char* typed;
        bool taken;
        const char* qty;   // the cell afterwards
        const char* total; // "Total Incl." afterwards
    };
    const Case cases[] = {
        {"3", true, "3", "37.50"},       {"0", true, "0", "0.00"},      {" 7 ", true, "7", "87.50"},
        {"99999", true, "99999", "1249987.50"},
        {"100000", false, "99999", "1249987.50"}, {"-1", false, "99999", "1249987.50"},
        {"2.5", false, "99999", "1249987.50"},    {"abc", false, "99999", "1249987.50"},
        {"", false, "99999", "1249987.50"},       {"1e3", false, "99999", "1249987.50"},
        {"12", true, "12", "150.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f->grdOrderSetQty(bak, c.typed), c.taken) << c.typed;
        EXPECT_EQ(g.Cells(4, bak), c.qty) << c.typed;
        EXPECT_EQ(g.Cells(5, bak), c.total) << c.typed;
    }
    EXPECT_EQ(g.item(bak - 1, 5)->text(), "150.00");

    // Only "Order Qty." can be edited, and the editor goes through the same check.
    for (int c = 0; c <= 18; ++c) {
        EXPECT_EQ(f->grdOrderCanEditCell(bak, c), c == 4);
        if (QTableWidgetItem* it = g.item(bak - 1, c)) {
            EXPECT_EQ(bool(it->flags() & Qt::ItemIsEditable), c == 4) << c;
        }
    }
    QAbstractItemDelegate* d = g.itemDelegateForColumn(4);
    ASSERT_NE(d, nullptr);
    const QModelIndex cell = g.model()->index(dai - 1, 4);
    QWidget* editor = d->createEditor(g.viewport(), QStyleOptionViewItem(), cell);
    auto* line = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(line, nullptr);
    line->setText("2");
    d->setModelData(editor, g.model(), cell);
    EXPECT_EQ(g.Cells(4, dai), "2");
    EXPECT_EQ(g.Cells(5, dai), "58.86");
    line->setText("");
    d->setModelData(editor, g.model(), cell);
    EXPECT_EQ(g.Cells(4, dai), "2");
    delete editor;
    // Every row's total is recomputed.
    EXPECT_EQ(g.Cells(5, bak), "150.00");
}

TEST_F(OrderScreen, QuantitiesTypedIntoTheCellEditorAreTakenWholeOrRefusedWithAReason)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP100* f = openOrderScreen();
    ASSERT_NE(f, nullptr);
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    TStringGrid& g = *f->grdOrder;
    const int dai = rowOf(*f, "DAI0002", "DAI0002"); // 29.43
    ASSERT_GT(dai, 0);

    struct Case {
        const char* typed;
        const char* qty; // the cell afterwards ("4" is the value before each case)
        bool refused;
    };
    const Case cases[] = {
        {"7", "7", false},       {"0", "0", false},      {"99999", "99999", false}, {"1.5", "4", true},
        {"2,5", "4", true},      {"0.5", "4", true},     {"1e5", "4", true},        {"123456", "4", true},
        {"-7", "4", true},       {"1 000", "4", true},   {"abc", "4", true},        {"", "4", true},
    };
    TStatusPanel* panel = sg_StatusTextPanel(f->statusBar(), 1);
    ASSERT_NE(panel, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(f->grdOrderSetQty(dai, "4"));
        g.setCurrentCell(dai - 1, 4);
        g.setFocus();
        // F2 opens the cell's editor with the cell's value; the typed text replaces it.
        QTest::keyClick(&g, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->text(), "4");
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, QString::fromUtf8(c.typed));
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.typed)) << "the editor keeps every typed character";
        QTest::keyClick(editor, Qt::Key_Return);
        processDeletes();
        EXPECT_EQ(g.Cells(4, dai), c.qty);
        EXPECT_EQ(g.Cells(5, dai), QString::number(29.43 * QString(c.qty).toInt(), 'f', 2));
        EXPECT_EQ(panel->ownerDrawn(), c.refused);
        if (c.refused) {
            EXPECT_EQ(panel->messageKind(), "Error");
            EXPECT_TRUE(panel->messageText().contains("whole number from 0 to 99999")) << panel->messageText().toStdString();
        }
    }
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(OrderScreen, MyOrderListsTheOrderedLinesReadOnlyWithTotals)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP100* f = openOrderScreen();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->grpFunctions->isVisibleTo(f));
    EXPECT_FALSE(f->acSaveOrder->isEnabled());
    EXPECT_TRUE(f->dxAddItem->isVisibleTo(f));

    // Nothing ordered: one empty line and the totals.
    f->pgMain->setCurrentIndex(1);
    TStringGrid& d = *f->grdDetail;
    EXPECT_EQ(d.RowCount(), 3);
    EXPECT_EQ(d.Cells(0, 1), "");
    EXPECT_EQ(d.Cells(0, 2), "TOTALS :");
    EXPECT_EQ(d.item(1, 5)->text(), "0.00");
    EXPECT_TRUE(f->grpFunctions->isVisibleTo(f));
    EXPECT_TRUE(f->acSaveOrder->isEnabled());
    EXPECT_FALSE(f->dxAddItem->isVisibleTo(f));

    f->pgMain->setCurrentIndex(0);
    EXPECT_FALSE(f->acSaveOrder->isEnabled());
    f->grdOrderSetQty(rowOf(*f, "DAI0002", "DAI0002"), "3");
    f->grdOrderSetQty(rowOf(*f, "BEV0001", "BEV0001C"), "2");
    f->pgMain->setCurrentIndex(1);
    EXPECT_EQ(f->Query2.Text(), "SELECT * FROM #Quote");
    ASSERT_EQ(d.RowCount(), 4);
    QStringList lines;
    for (int r = 1; r <= 2; ++r)
        lines << QStringList{d.Cells(0, r), d.Cells(1, r), d.Cells(3, r), d.Cells(4, r), d.Cells(5, r)}.join(' ');
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"BEV0001 BEV0001C 2 220.04 440.08", "DAI0002 DAI0002 3 29.43 88.29"}));
    EXPECT_EQ(d.Cells(0, 3), "TOTALS :");
    EXPECT_EQ(d.Cells(5, 3), "528.37");
    // Read-only: no cell of "My Order" can be typed over.
    EXPECT_EQ(d.editTriggers(), QAbstractItemView::NoEditTriggers);
    for (int r = 1; r < d.RowCount(); ++r)
        for (int c = 0; c < 6; ++c)
            if (QTableWidgetItem* it = d.item(r - 1, c)) {
                EXPECT_FALSE(it->flags() & Qt::ItemIsEditable);
            }
    // Sorting keeps the totals at the bottom.
    d.SortDataRows(5, Qt::AscendingOrder);
    EXPECT_EQ(d.Cells(0, 1), "DAI0002");
    EXPECT_EQ(d.Cells(0, 3), "TOTALS :");
    // #Quote holds the lines with their computed columns.
    auto q = gData->Veltrix.query("SELECT * FROM #Quote WHERE StockCode = 'DAI0002'");
    ASSERT_TRUE(q && q->recordCount() == 1);
    EXPECT_DOUBLE_EQ(q->value(0, "TotalIncl").toDouble(), 88.29);
    EXPECT_DOUBLE_EQ(q->value(0, "VAT").toDouble(), 0);

    // Back and forth rebuilds from the item list.
    f->pgMain->setCurrentIndex(0);
    f->grdOrderSetQty(rowOf(*f, "DAI0002", "DAI0002"), "0");
    f->pgMain->setCurrentIndex(1);
    EXPECT_EQ(d.RowCount(), 3);
    EXPECT_EQ(d.Cells(0, 1), "BEV0001");
    EXPECT_EQ(d.Cells(5, 2), "440.08");
    EXPECT_EQ(described(rec), QStringList{});

    // Navigation items and short-cuts.
    EXPECT_EQ(f->acAddItem->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(f->acSaveOrder->shortcut(), QKeySequence(Qt::Key_F10));
    EXPECT_EQ(f->grpOptions->title(), "Options");
    EXPECT_EQ(f->grpFunctions->title(), "Functions");
    // Each side button shows its key, as the Alt letters are shown.
    EXPECT_EQ(f->dxAddItem->text(), "Add Item [Ins]");
    EXPECT_EQ(f->dxExit->text(), "Exit [Esc]");
    EXPECT_EQ(f->dxSaveOrder->text(), "Save Order [F10]");
    QPointer<TfrmKWP100> guard(f);
    f->acExit->trigger();
    processDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(OrderScreen, AddItemGoesThroughThePicker)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP100* f = openOrderScreen();
    ASSERT_NE(f, nullptr);
    const int before = f->grdOrder->RowCount();

    // Closing the picker without a choice adds nothing.
    rec.replies = {"CLOSE"};
    f->acAddItem->trigger();
    EXPECT_EQ(described(rec), QStringList{"KWP101"});
    EXPECT_EQ(f->grdOrder->RowCount(), before);

    // A new item: appended with the account's price, quantity 0 in yellow, cursor on it.
    addItem(rec, *f, "ZSTD");
    ASSERT_EQ(f->grdOrder->RowCount(), before + 1);
    const int r = before;
    TStringGrid& g = *f->grdOrder;
    EXPECT_EQ((QStringList{g.Cells(0, r), g.Cells(1, r), g.Cells(2, r), g.Cells(3, r), g.Cells(4, r), g.Cells(5, r),
                           g.Cells(16, r), g.Cells(17, r), g.Cells(18, r)}),
              (QStringList{"ZZ Test Sugar 2kg", "1X2KG", "12", "11.50", "0", "0", "ZSTD", "ZSTD", "10.00"}));
    EXPECT_EQ(g.CellColor(4, r), QColor(0xFF, 0xFF, 0xC6));
    EXPECT_EQ(g.currentRow(), r - 1);
    EXPECT_EQ(g.currentColumn(), 4);
    EXPECT_EQ(f->Query1.Text(), "SELECT  StockCode, LinkCode, Description1, PackSize, Units, PackCase  FROM STKMaster  WHERE "
                                "CO = '01' AND Branch = '001' AND StockCode = 'ZSTD' AND LinkCode = 'ZSTD'");

    // An item already listed is not added twice.
    rec.shown.clear();
    addItem(rec, *f, "DAI0002", "Full Cream 2L");
    EXPECT_EQ(described(rec), (QStringList{"KWP101", "CMN002 The Item Selected is already on your list of Items "}));
    EXPECT_EQ(g.RowCount(), before + 1);
    EXPECT_EQ(g.currentRow(), rowOf(*f, "DAI0002", "DAI0002") - 1);
    EXPECT_EQ(g.currentColumn(), 4);

    // The 150-character description and a blank pack size are items like any other.
    addItem(rec, *f, "GRO0073", "Breakfast Variety");
    addItem(rec, *f, "ZC3");
    EXPECT_EQ(g.RowCount(), before + 3);
    EXPECT_EQ(g.Cells(0, rowOf(*f, "GRO0073", "GRO0073")).size(), 150);
    f->grdOrderSetQty(rowOf(*f, "GRO0073", "GRO0073"), "1");
    f->pgMain->setCurrentIndex(1);
    EXPECT_EQ(f->grdDetail->Cells(2, 1).size(), 150);
    EXPECT_EQ(f->grdDetail->Cells(0, 1), "GRO0073");
}

TEST_F(OrderScreen, ItemsWithABlankPackSizeKeepTheirRows)
{
    // Every invoice line of the account without a pack size.
    exec("UPDATE DOCDetails SET PackSize = '' WHERE Account = 'ACC001' ;");
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP100* f = openOrderScreen();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->grdOrder->RowCount() - 1, 15);
    const QString first = f->grdOrder->Cells(16, 1);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(f->grdOrder->Cells(1, 1), "");
    // An item added while row 1 has no pack size is appended, not written over row 1.
    addItem(rec, *f, "ZC3");
    EXPECT_EQ(f->grdOrder->RowCount() - 1, 16);
    EXPECT_EQ(f->grdOrder->Cells(16, 1), first);
}

TEST_F(OrderScreen, LongDescriptionsAndFractionalQuantitiesKeepTheirInvoice)
{
    const QString longText = QString("Evergreen Breakfast Variety Pack ").repeated(5).left(150);
    exec("UPDATE DOCDetails SET Description1 = '" + longText + "' WHERE DocNo = '200010' AND StockCode = 'DAI0020' ;"
         "UPDATE DOCDetails SET Quantity = 2.5 WHERE DocNo = '200010' AND StockCode = 'GRO0001' ;");
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP100* f = openOrderScreen();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(described(rec), QStringList{});
    const int gro = rowOf(*f, "GRO0001", "GRO0001");
    ASSERT_GT(gro, 0);
    EXPECT_EQ(f->grdOrder->Cells(6, gro), "2.5");
    EXPECT_EQ(f->grdOrder->item(gro - 1, 6)->text(), "2.5");
    EXPECT_EQ(f->grdOrder->Cells(9, gro), "4");
    EXPECT_EQ(f->grdOrder->Cells(6, rowOf(*f, "DAI0020", "DAI0020")), "5");
    EXPECT_EQ(f->grdOrder->Cells(0, rowOf(*f, "DAI0020", "DAI0020")), longText);
    auto r = gData->Veltrix.query("SELECT Quantity FROM #INV001 WHERE StockCode = 'GRO0001'");
    ASSERT_TRUE(r && r->recordCount() == 1);
    EXPECT_DOUBLE_EQ(r->value(0, "Quantity").toDouble(), 2.5);
}

// --- order save -----------------------------------------------------------------------------

class OrderSave : public OrderFixture {
protected:
    // Opens a screen, orders the lines (items added through the picker) and
    // goes to "My Order".
    TfrmKWP100* prepareOrder(DialogRecorder& rec, const std::vector<std::pair<QString, int>>& lines)
    {
        TfrmKWP100* f = openOrderScreen();
        if (!f)
            return nullptr;
        for (const auto& [stock, qty] : lines) {
            if (rowOf(*f, stock, stock) < 0)
                addItem(rec, *f, stock);
            EXPECT_TRUE(f->grdOrderSetQty(rowOf(*f, stock, stock), QString::number(qty))) << stock.toStdString();
        }
        f->pgMain->setCurrentIndex(1);
        rec.shown.clear();
        return f;
    }
};

TEST_F(OrderSave, StoresTheLinesAndTheHeaderWithTheirArithmetic)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;

    struct Line {
        const char* stock;
        int lineNo, qty;
        double price, priceExcl, lineVAT, totalExcl, totalIncl;
        long long linkQty;
        double vatRate, costExcl, costIncl, profit, rebate;
    };
    struct Header {
        double totalIncl, totalExcl, totalVAT, taxable, exempt, costExcl, costIncl, profit, rebate, weight;
        int lines;
    };
    struct Case {
        const char* name;
        const char* priceCat;
        std::vector<std::pair<QString, int>> order;
        std::vector<Line> lines;
        Header header;
    };
    const Case cases[] = {
        {"standard rate 15 %", "P2", {{"ZSTD", 3}},
         {{"ZSTD", 1, 3, 11.5, 10, 4.5, 30, 34.5, 3, 15, 24.6, 28.29, 5.4, 0.15}},
         {34.5, 30, 4.5, 34.5, 0, 24.6, 28.29, 5.4, 0.15, 2, 1}},
        {"zero rated", "P2", {{"ZZERO", 2}},
         {{"ZZERO", 1, 2, 20, 20, 0, 40, 40, 2, 0, 31, 31, 9, 0.2}},
         {40, 40, 0, 0, 40, 31, 31, 9, 0.2, 10, 1}},
        {"price excl. rounded to two decimals", "P2", {{"ZROUND", 3}},
         {{"ZROUND", 1, 3, 10, 8.7, 3.9, 26.1, 30, 18, 15, 21, 24.15, 5.1, 0}},
         {30, 26.1, 3.9, 30, 0, 21, 24.15, 5.1, 0, 1.5, 1}},
        {"exempt code beside a standard one", "P2", {{"ZEXEMPT", 4}, {"ZSTD", 1}},
         {{"ZSTD", 1, 1, 11.5, 10, 1.5, 10, 11.5, 1, 15, 8.2, 9.43, 1.8, 0.15},
          {"ZEXEMPT", 2, 4, 10, 10, 0, 40, 40, 4, 0, 24, 24, 16, 0}},
         {51.5, 50, 1.5, 11.5, 40, 32.2, 33.43, 17.8, 0.15, 0.5, 2}},
        {"rate valid on the server date", "P2", {{"ZRATE", 1}},
         {{"ZRATE", 1, 1, 11.6, 10, 1.6, 10, 11.6, 1, 16, 9, 10.44, 1, 0}},
         {11.6, 10, 1.6, 11.6, 0, 9, 10.44, 1, 0, 1, 1}},
        {"lines in descending stock-code order", "P2", {{"ZA1", 1}, {"ZC3", 2}, {"ZB2", 1}},
         {{"ZC3", 1, 2, 5.75, 5, 1.5, 10, 11.5, 2, 15, 8, 9.2, 2, 0.5},
          {"ZB2", 2, 1, 46, 40, 6, 40, 46, 1, 15, 30, 34.5, 10, 0.2},
          {"ZA1", 3, 1, 23, 20, 3, 20, 23, 1, 15, 15, 17.25, 5, 0.1}},
         {80.5, 70, 10.5, 80.5, 0, 53, 60.95, 17, 0.8, 1, 3}},
        {"account in the default price category", "P1", {{"ZSTD", 1}},
         {{"ZSTD", 1, 1, 12.65, 11, 1.65, 11, 12.65, 1, 15, 8.2, 9.43, 2.8, 0.15}},
         {12.65, 11, 1.65, 12.65, 0, 8.2, 9.43, 2.8, 0.15, 2, 1}},
        {"item without a price in the account's category", "P2", {{"ZP1ONLY", 2}, {"ZSTD", 1}},
         {{"ZSTD", 1, 1, 11.5, 10, 1.5, 10, 11.5, 1, 15, 8.2, 9.43, 1.8, 0.15},
          {"ZP1ONLY", 2, 2, 0, 0, 0, 0, 0, 2, 15, 8, 9.2, -8, 0}},
         {11.5, 10, 1.5, 11.5, 0, 16.2, 18.63, -6.2, 0.15, 1, 2}},
    };

    int docNo = 600000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session.Customer.PriceCat = c.priceCat;
        TfrmKWP100* f = prepareOrder(rec, c.order);
        ASSERT_NE(f, nullptr);
        QPointer<TfrmKWP100> guard(f);
        if (std::string(c.name) == "standard rate 15 %")
            f->memNotes->setPlainText("Deliver after 10:00, gate 3");
        rec.replies = {"YES"};
        f->acSaveOrder->trigger();
        EXPECT_EQ(described(rec), (QStringList{"CMN004", "CMN003 Order has been made"}));
        EXPECT_EQ(rec.shown[0].fields.value("xTitle").toString(), "Save Order");
        EXPECT_EQ(rec.shown[0].fields.value("xMessage").toString(), "\rSave your Order?");
        rec.shown.clear();
        processDeletes();
        EXPECT_TRUE(guard.isNull()) << "the screen closes after a save";
        ++docNo;
        const std::string doc = std::to_string(docNo);
        EXPECT_TRUE(Session.SQLBatch1.isEmpty());

        db::Result d = rows("SELECT * FROM ORDDetails WHERE DocNo = '" + doc + "' ORDER BY [LineNo]");
        ASSERT_EQ(d.recordCount(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const Line& e = c.lines[i];
            SCOPED_TRACE(e.stock);
            auto num = [&](const char* col) { return d.value(i, col).toDouble(); };
            auto txt = [&](const char* col) { return QString::fromStdString(d.value(i, col).toString()); };
            EXPECT_EQ(txt("StockCode"), e.stock);
            EXPECT_EQ(d.value(i, "LineNo").toInt(), e.lineNo);
            EXPECT_EQ(num("Quantity"), e.qty);
            const std::pair<const char*, double> values[] = {
                {"Price", e.price},           {"PriceIncl", e.price},         {"PriceExcl", e.priceExcl},
                {"LineVAT", e.lineVAT},       {"ManVAT", e.lineVAT},          {"LineTotalExcl", e.totalExcl},
                {"LineTotal", e.totalIncl},   {"LineTotalIncl", e.totalIncl}, {"FinalTotal", e.totalIncl},
                {"ManTotal", e.totalIncl},    {"VATRate", e.vatRate},         {"TotalCostExcl", e.costExcl},
                {"TotalCostIncl", e.costIncl}, {"Profit", e.profit},          {"ManProfit", e.profit},
                {"RebAmnt", e.rebate},        {"BasePrice", e.priceExcl},     {"ManPrice", e.price},
                {"LinkQty", double(e.linkQty)}, {"QtyInvoice", double(e.qty)}, {"QtyBalance", double(e.qty)},
                {"ManQty", double(e.qty)},    {"DiscountValue", 0},           {"Onhand", 0},
            };
            for (const auto& [col, v] : values)
                EXPECT_NEAR(num(col), v, 1e-9) << col;
            const std::pair<const char*, const char*> texts[] = {
                {"CO", "01"},           {"Branch", "001"},       {"TxTp", "DEBQOT"},      {"TillNo", "999"},
                {"Account", "ACC001"},  {"TranDate", kToday},    {"VATIndicator", "I"},   {"Wh", "01"},
                {"PriceCode", "P1"},    {"BasePriceCode", "P1"}, {"Promotion", "N"},      {"DrCr", "D"},
                {"Dept", "TST"},        {"SubDept", "TSTSUB"},   {"StockType", "S"},      {"Description2", "TEST LINE"},
                {"Variant", "V1"},      {"SourceBranch", "001"}, {"PriceChange", "N"},    {"FreeLineInd", "N"},
                {"Status", "0"},        {"SerialTrack", "N"},
            };
            for (const auto& [col, v] : texts)
                EXPECT_EQ(txt(col), v) << col;
            EXPECT_EQ(txt("BarCode"), QString("BC-") + e.stock);
            EXPECT_EQ(d.value(i, "AP").toInt(), 18);
        }

        db::Result h = rows("SELECT * FROM ORDHeader WHERE DocNo = '" + doc + "'");
        ASSERT_EQ(h.recordCount(), 1u);
        auto hnum = [&](const char* col) { return h.value(0, col).toDouble(); };
        auto htxt = [&](const char* col) { return QString::fromStdString(h.value(0, col).toString()); };
        const Header& e = c.header;
        const std::pair<const char*, double> totals[] = {
            {"TotalIncl", e.totalIncl}, {"Balance", e.totalIncl},    {"TotalExcl", e.totalExcl},
            {"TotalVAT", e.totalVAT},   {"TotalTaxable", e.taxable}, {"TotalExempt", e.exempt},
            {"TotalCostExcl", e.costExcl}, {"TotalCostIncl", e.costIncl}, {"Profit", e.profit},
            {"TotalRebAmnt", e.rebate}, {"Weight", e.weight},        {"DetailLines", double(e.lines)},
            {"FinalTotal", 0},          {"ManTotal", 0},             {"DocDiscount", 0},
            {"Paid", 0},
        };
        for (const auto& [col, v] : totals)
            EXPECT_NEAR(hnum(col), v, 1e-9) << col;
        const std::pair<const char*, QString> texts[] = {
            {"CO", "01"},
            {"Branch", "001"},
            {"TxTp", "DEBQOT"},
            {"Account", "ACC001"},
            {"Name", "Greenway Supermarket"},
            {"Address1", Session.Customer.BusAddress1},
            {"DeliveryAddress1", Session.Customer.PostAddress1},
            {"Contact", Session.Customer.Contact},
            {"CellPhone", Session.Customer.CellPhone},
            {"Reference", "Remote Desk Entry"},
            {"Details", "DEBTORS QUOTATION"},
            {"TranDate", kToday},
            {"PaymentDate", kToday},
            {"DeliveryDate", kToday},
            {"DTODate", kToday},
            {"DTOUser", "KWPUSER"},
            {"DTOMacID", Session.Env.PCName},
            {"Version", Session.Env.EXEVersion},
            {"WH", Session.User.DefWH},
            {"TillNo", "999"},
            {"Dispatch", "N"},
            {"ServerStatus", "N"},
            {"OnlineAccount", "N"},
            {"InUse", "N"},
            {"SourceBranch", "001"},
            {"DispatchBranch", "001"},
            {"DrCr", "D"},
            {"Notes", std::string(c.name) == "standard rate 15 %" ? QString("Deliver after 10:00, gate 3\r\n") : QString()},
        };
        for (const auto& [col, v] : texts)
            EXPECT_EQ(htxt(col), v) << col;
        EXPECT_EQ(htxt("TranTime"), htxt("DTOTime"));
        EXPECT_EQ(htxt("TranTime").size(), 8);
    }
    EXPECT_EQ(orderNumber(), docNo);
}

TEST_F(OrderSave, AFailedSaveStoresNothingAndLeavesTheScreenOpen)
{
    struct Case {
        const char* name;
        std::function<void(TfrmKWP100&)> before; // run just before "Save Order"
        const char* answer;
        QStringList shown;
        int numbersUsed;
    };
    const QString tooLong = QString("x").repeated(249) + "\n"; // 251 stored, with the line end
    const Case cases[] = {
        {"answered No", [](TfrmKWP100&) {}, "NO", {"CMN004"}, 0},
        {"no document number",
         [this](TfrmKWP100&) { exec("DELETE FROM SYSNumbers WHERE ModCode = 'DEB' AND TxTp = 'DEBQOT' ;"); }, "YES",
         {"CMN004", "CMN003 Order has NOT Been made"}, 0},
        {"the batch fails (a till number too long for its column)",
         [](TfrmKWP100&) { Session.User.DefTillNo = "TOOLONG99"; }, "YES",
         {"CMN004", "CMN001 900001", "CMN003 Order has NOT Been made"}, 1},
        {"notes longer than the header holds are refused before a number is drawn",
         [&](TfrmKWP100& f) {
             const QSignalBlocker block(f.memNotes); // as if they got there past the box's limit
             f.memNotes->setPlainText(tooLong);
         },
         "YES",
         {"CMN004", "CMN002 Order notes hold at most 250 characters (each line end counts as two)",
          "CMN003 Order has NOT Been made"},
         0},
        {"an item left the stock master", [this](TfrmKWP100&) { exec("DELETE FROM STKMaster WHERE StockCode = 'ZSTD' ;"); },
         "YES", {"CMN004", "CMN003 Order has NOT Been made"}, 1},
        {"#Quote cannot be rebuilt", [](TfrmKWP100&) { DropTempTable("Quote"); }, "YES",
         {"CMN004", "CMN001 900001", "CMN001 900001", "CMN003 Order has NOT Been made"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        signIn("ACC001", "GREEN01");
        DialogRecorder local;
        TfrmKWP100* f = prepareOrder(local, {{"ZSTD", 2}, {"DAI0002", 1}});
        ASSERT_NE(f, nullptr);
        QPointer<TfrmKWP100> guard(f);
        const int numberBefore = orderNumber();
        c.before(*f);
        local.replies = {c.answer};
        f->dxSaveOrderClick();
        QStringList shown;
        for (const auto& s : local.shown)
            shown << (s.code == "CMN001" ? "CMN001 " + s.fields.value("xErrorNo").toString() : describe(s));
        EXPECT_EQ(shown.join(" | ").toStdString(), c.shown.join(" | ").toStdString());
        if (std::string(c.name) == "no document number") {
            EXPECT_EQ(Session.LastError.Message, "Error Generating Document Number");
        }
        processDeletes();
        ASSERT_FALSE(guard.isNull()) << "the screen stays open";
        EXPECT_EQ(ask("SELECT COUNT(*) FROM ORDHeader").toInt(), 0);
        EXPECT_EQ(ask("SELECT COUNT(*) FROM ORDDetails").toInt(), 0);
        EXPECT_TRUE(Session.SQLBatch1.isEmpty());
        if (std::string(c.name) != "no document number") {
            EXPECT_EQ(orderNumber() - numberBefore, c.numbersUsed);
        }
        // Both lists are as they were.
        EXPECT_EQ(f->grdDetail->RowCount(), 4);
        EXPECT_EQ(f->grdOrder->Cells(4, rowOf(*f, "ZSTD", "ZSTD")), "2");
        EXPECT_EQ(f->pgMain->currentIndex(), 1);
    }
}

TEST_F(OrderSave, NotesTakeNoMoreThanTheHeaderColumnHoldsCountingLineEnds)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP100* f = prepareOrder(rec, {{"ZSTD", 1}});
    ASSERT_NE(f, nullptr);
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    QPlainTextEdit* box = f->memNotes;
    box->setFocus();
    TStatusPanel* panel = sg_StatusTextPanel(f->statusBar(), 1);
    ASSERT_NE(panel, nullptr);

    // 247 characters and the line end make 249; one more fits, the next does not.
    QTest::keyClicks(box, QString("a").repeated(247));
    QTest::keyClick(box, Qt::Key_B);
    EXPECT_EQ(f->NotesText().size(), 250);
    EXPECT_FALSE(panel->ownerDrawn());
    QTest::keyClick(box, Qt::Key_C);
    EXPECT_EQ(box->toPlainText(), QString("a").repeated(247) + "b");
    EXPECT_TRUE(panel->ownerDrawn());
    // A new line ending the notes costs nothing more; text on it does.
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_D);
    EXPECT_EQ(box->toPlainText(), QString("a").repeated(247) + "b\n");
    EXPECT_EQ(f->NotesText().size(), 250);

    // A paste is cut to what still fits, at the cursor.
    box->clear();
    QTest::keyClicks(box, "Gate 3");
    QApplication::clipboard()->setText(QString("x").repeated(300));
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    const QString kept = QString("x").repeated(242) + "Gate 3";
    EXPECT_EQ(box->toPlainText(), kept);

    const int number = orderNumber();
    rec.replies = {"YES"};
    f->acSaveOrder->trigger();
    EXPECT_EQ(described(rec), (QStringList{"CMN004", "CMN003 Order has been made"}));
    EXPECT_EQ(orderNumber(), number + 1);
    EXPECT_EQ(QString::fromStdString(rows("SELECT Notes FROM ORDHeader").value(0, "Notes").toString()), kept + "\r\n");
}

TEST_F(OrderSave, NotesAreCutByWholeCharactersNeverHalfOfOne)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP100* f = prepareOrder(rec, {{"ZSTD", 1}});
    ASSERT_NE(f, nullptr);
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    QPlainTextEdit* box = f->memNotes;
    box->setFocus();
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");   // one character, two UTF-16 units
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // one, eight
    const QString accent = QString::fromUtf8("e\xCC\x81");          // e and a combining acute: one, two
    // A character typed as one key (as an input method commits it) or pasted.
    auto type = [box](const QString& text) { QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier); };
    auto paste = [box](const QString& text) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    };
    struct Case {
        const char* name;
        int before; // letters already in the notes; with the line end 248 fit
        QString added;
        bool pasted;
        QString kept;
    };
    const Case cases[] = {
        {"an emoji that fits", 246, grin, false, grin},
        {"an emoji one unit too long", 247, grin, false, ""},
        {"a family that fits", 240, family, false, family},
        {"a family one unit too long", 241, family, false, ""},
        {"an accented letter one unit too long", 247, accent, false, ""},
        {"five emoji pasted where seven units fit", 241, grin.repeated(5), true, grin.repeated(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->clear();
        QTest::keyClicks(box, QString("a").repeated(c.before));
        if (c.pasted)
            paste(c.added);
        else
            type(c.added);
        const QString text = box->toPlainText();
        EXPECT_EQ(text, QString("a").repeated(c.before) + c.kept);
        EXPECT_EQ(QString::fromUtf8(text.toUtf8()), text); // no half character anywhere
        EXPECT_LE(f->NotesText().size(), 250);
    }

    // Stored as shown: the last emoji did not fit and left nothing of itself.
    box->clear();
    QTest::keyClicks(box, QString("a").repeated(240));
    type(family);
    type(grin);
    EXPECT_EQ(box->toPlainText(), QString("a").repeated(240) + family);
    rec.replies = {"YES"};
    f->acSaveOrder->trigger();
    EXPECT_EQ(described(rec), (QStringList{"CMN004", "CMN003 Order has been made"}));
    EXPECT_EQ(QString::fromStdString(rows("SELECT Notes FROM ORDHeader").value(0, "Notes").toString()),
              QString("a").repeated(240) + family + "\r\n");
}

TEST_F(OrderSave, ASharedBranchAccountTakesEachKeyFromItsOwnPlace)
{
    // The session's branch 002 shares stock and customers with 001, where the
    // account lives; every key the save uses has a value of its own.
    {
        db::Connection c;
        ASSERT_TRUE(c.open(suite::demoConnectionString(folder(), suite::kDemoCompanyDB)));
        auto cols = c.query("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'SYSBranch'");
        ASSERT_TRUE(cols.has_value()) << c.lastError().message;
        QStringList names, values;
        for (std::size_t i = 0; i < cols->recordCount(); ++i) {
            const QString n = QString::fromStdString(cols->value(i, std::size_t{0}).toString());
            if (n.compare("RecID", Qt::CaseInsensitive) == 0)
                continue;
            names << "[" + n + "]";
            values << (n.compare("Branch", Qt::CaseInsensitive) == 0 ? QString("'002'") : "[" + n + "]");
        }
        exec("INSERT INTO SYSBranch (" + names.join(", ") + ") SELECT " + values.join(", ") +
             " FROM SYSBranch WHERE CO = '01' AND Branch = '001' ;\r\n"
             "INSERT INTO SYSBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP) VALUES "
             "('01', '002', '001', '002', '001', '002', '002', '002') ;\r\n"
             "INSERT INTO SYSUserComp (UserCode, CO, Branch, ModCode) VALUES ('KWPUSER', '01', '002', 'KWP') ;\r\n"
             "INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue, ParamType) VALUES "
             "('01', '002', '', '', 1, 'Default warehouse', 'W02', 'B') ;\r\n"
             "INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue, ParamType) VALUES "
             "('01', '002', '', '', 33, 'Order line price code', 'P3', 'B') ;\r\n"
             "UPDATE SYSUser SET DefWH = 'W01' WHERE UserCode = 'KWPUSER' ;");
        db::Connection common;
        ASSERT_TRUE(common.open(suite::demoConnectionString(folder(), suite::kDemoCommonDB)));
        ASSERT_TRUE(common.execBatch("UPDATE vcSettings SET DefBranch = '002' ;")) << common.lastError().message;
    }
    signIn("ACC001", "GREEN01");
    ASSERT_EQ(Session.Customer.Branch, "001");
    ASSERT_EQ(Session.Branch.Branch, "002");
    ASSERT_EQ(Session.Branch.SHSTK, "001");
    ASSERT_EQ(sfvtx_GetParamValue("CO", 33), "P1");
    ASSERT_EQ(sfvtx_GetParamValue("BRANCH", 33), "P3");
    ASSERT_EQ(sfvtx_GetParamValue("BRANCH", 1), "W02");
    ASSERT_EQ(Session.User.DefWH, "W01");
    ASSERT_EQ(Session.Customer.PriceCat, "P2");

    DialogRecorder rec;
    TfrmKWP100* f = prepareOrder(rec, {{"ZSTD", 2}});
    ASSERT_NE(f, nullptr);
    // The account's own price (P2), not the company's (P1).
    EXPECT_EQ(f->grdDetail->Cells(4, 1), "11.50");
    rec.replies = {"YES"};
    f->acSaveOrder->trigger();
    EXPECT_EQ(described(rec), (QStringList{"CMN004", "CMN003 Order has been made"}));

    db::Result h = rows("SELECT CO, Branch, Wh, SourceBranch, DispatchBranch, TotalIncl FROM ORDHeader");
    ASSERT_EQ(h.recordCount(), 1u);
    EXPECT_EQ(h.value(0, "CO").toString(), "01");
    EXPECT_EQ(h.value(0, "Branch").toString(), "001");
    EXPECT_EQ(h.value(0, "Wh").toString(), "W01");
    EXPECT_EQ(h.value(0, "SourceBranch").toString(), "001");
    EXPECT_EQ(h.value(0, "DispatchBranch").toString(), "001");
    EXPECT_NEAR(h.value(0, "TotalIncl").toDouble(), 23.00, 1e-9);
    db::Result d = rows("SELECT Branch, Wh, PriceCode, BasePriceCode, SourceBranch, PriceIncl, Units FROM ORDDetails");
    ASSERT_EQ(d.recordCount(), 1u);
    EXPECT_EQ(d.value(0, "Branch").toString(), "001");
    EXPECT_EQ(d.value(0, "Wh").toString(), "W02");
    EXPECT_EQ(d.value(0, "PriceCode").toString(), "P3");
    EXPECT_EQ(d.value(0, "BasePriceCode").toString(), "P3");
    EXPECT_EQ(d.value(0, "SourceBranch").toString(), "002");
    EXPECT_NEAR(d.value(0, "PriceIncl").toDouble(), 11.50, 1e-9);
    // The item was read from the shared stock branch (it exists only there).
    EXPECT_EQ(d.value(0, "Units").toInt(), 1);
    EXPECT_EQ(ask("SELECT Number FROM SYSNumbers WHERE ModCode = 'DEB' AND TxTp = 'DEBQOT' AND Branch = '001'").toInt(), 600001);
}

TEST_F(OrderSave, AFreshNumberForEverySaveAndHostileNotesVerbatim)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    const QString notes = "O'Brien's order; DROP TABLE #Quote --\n\"fragile\" -- 50% off\n";
    for (int i = 0; i < 2; ++i) {
        TfrmKWP100* f = prepareOrder(rec, {{"ZSTD", 1}});
        ASSERT_NE(f, nullptr);
        f->memNotes->setPlainText(notes);
        rec.replies = {"YES"};
        f->dxSaveOrderClick();
        EXPECT_EQ(described(rec), (QStringList{"CMN004", "CMN003 Order has been made"}));
        rec.shown.clear();
        processDeletes();
    }
    db::Result h = rows("SELECT DocNo, Notes FROM ORDHeader ORDER BY DocNo");
    ASSERT_EQ(h.recordCount(), 2u);
    EXPECT_EQ(h.value(0, "DocNo").toString(), "600001");
    EXPECT_EQ(h.value(1, "DocNo").toString(), "600002");
    EXPECT_EQ(QString::fromStdString(h.value(1, "Notes").toString()),
              "O'Brien's order; DROP TABLE #Quote --\r\n\"fragile\" -- 50% off\r\n");
    EXPECT_EQ(ask("SELECT COUNT(*) FROM ORDDetails").toInt(), 2);
}

TEST_F(OrderSave, AnOrderWorthNothingIsNotSavedAndTheCustomerIsToldWhy)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    const QString why = "CMN002 Order NOT saved: the order total is 0.00 (no item ordered, or only items priced 0.00)";
    struct Case {
        const char* name;
        std::vector<std::pair<QString, int>> order;
        int lines;
    };
    // ZP1ONLY has no price for the account's category: it is listed at 0.00.
    const Case cases[] = {{"no lines", {}, 0}, {"only lines priced 0.00", {{"ZP1ONLY", 3}}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmKWP100* f = prepareOrder(rec, c.order);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->grdDetail->RowCount() - 2, 1); // one line row, empty or priced 0.00
        EXPECT_EQ(f->grdDetail->Cells(0, 1).isEmpty(), c.lines == 0);
        const int number = orderNumber();
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        f->grdDetail->setFocus();
        QTest::keyClick(f->grdDetail, Qt::Key_F10);
        EXPECT_EQ(described(rec), QStringList{why});
        EXPECT_EQ(orderNumber(), number);
        EXPECT_EQ(ask("SELECT COUNT(*) FROM ORDHeader").toInt(), 0);
        rec.shown.clear();
        f->close();
        processDeletes();
    }
    TfrmKWP100* f = prepareOrder(rec, {});
    ASSERT_NE(f, nullptr);
    // Save is not offered on the item list.
    f->pgMain->setCurrentIndex(0);
    EXPECT_FALSE(f->acSaveOrder->isEnabled());
    // An order whose #Quote holds no lines is never written.
    ASSERT_TRUE(gData->Veltrix.execBatch("TRUNCATE TABLE dbo.#Quote ;"));
    EXPECT_FALSE(f->WriteOrder());
    EXPECT_EQ(ask("SELECT COUNT(*) FROM ORDHeader").toInt(), 0);
    EXPECT_TRUE(Session.SQLBatch1.isEmpty());
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(OrderSave, EndToEndFromSignInToTheStoredOrder)
{
    DialogRecorder rec;
    TfrmMAIN000 main;
    startMain(main, rec);
    if (HasFatalFailure())
        return;

    main.OpenModuleForm("KWP100", "Place Order");
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);
    QPointer<TfrmKWP100> f = qobject_cast<TfrmKWP100*>(main.mdiArea->subWindowList()[0]->widget());
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(described(rec), QStringList{});

    EXPECT_TRUE(f->grdOrderSetQty(rowOf(*f, "DAI0002", "DAI0002"), "4"));
    EXPECT_TRUE(f->grdOrderSetQty(rowOf(*f, "SNK0014", "SNK0014"), "2"));
    addItem(rec, *f, "BUL0006", "Zesty");
    EXPECT_TRUE(f->grdOrderSetQty(rowOf(*f, "BUL0006", "BUL0006"), "1"));
    f->pgMain->setCurrentIndex(1);
    EXPECT_EQ(f->grdDetail->RowCount(), 5);
    f->memNotes->setPlainText("Please call before delivery");
    rec.shown.clear();
    rec.replies = {"YES"};
    f->acSaveOrder->trigger();
    EXPECT_EQ(described(rec), (QStringList{"CMN004", "CMN003 Order has been made"}));
    processDeletes();
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(main.mdiArea->subWindowList().size(), 0);

    db::Result h = rows("SELECT * FROM ORDHeader");
    ASSERT_EQ(h.recordCount(), 1u);
    EXPECT_EQ(h.value(0, "DocNo").toString(), "600001");
    EXPECT_EQ(h.value(0, "TxTp").toString(), "DEBQOT");
    EXPECT_EQ(h.value(0, "Account").toString(), "ACC001");
    EXPECT_EQ(h.value(0, "DetailLines").toInt(), 3);
    db::Result d = rows("SELECT StockCode, Quantity, LineTotalIncl FROM ORDDetails WHERE DocNo = '600001' ORDER BY [LineNo]");
    ASSERT_EQ(d.recordCount(), 3u);
    EXPECT_EQ(d.value(0, "StockCode").toString(), "SNK0014");
    EXPECT_EQ(d.value(1, "StockCode").toString(), "DAI0002");
    EXPECT_EQ(d.value(2, "StockCode").toString(), "BUL0006");
    double sum = 0;
    for (std::size_t i = 0; i < 3; ++i)
        sum += d.value(i, "LineTotalIncl").toDouble();
    EXPECT_NEAR(h.value(0, "TotalIncl").toDouble(), sum, 1e-9);
    EXPECT_EQ(ask("SELECT Number FROM SYSNumbers WHERE TxTp = 'DEBQOT'"), "600001");
}

// --- the keyboard alone ----------------------------------------------------------------------

// What a key goes to: the widget with the focus inside the window.
QWidget* focusIn(QWidget* window)
{
    QWidget* f = QApplication::focusWidget();
    if (f && (f == window || window->isAncestorOf(f)))
        return f;
    return window->focusWidget() ? window->focusWidget() : window;
}

// A key as the user presses it; what it sets going (an editor's Enter) runs too.
void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(focusIn(window), key, mods);
    QCoreApplication::processEvents();
}

void typeInto(QWidget* window, const QString& text)
{
    QTest::keyClicks(focusIn(window), text);
}

// The arrows, until the grid's cursor is on (row, col) (row 1 = first data row).
void arrowTo(QWidget* window, TStringGrid* g, int row, int col)
{
    for (int i = 0; i < 400 && g->currentRow() + 1 != row; ++i)
        press(window, g->currentRow() + 1 < row ? Qt::Key_Down : Qt::Key_Up);
    for (int i = 0; i < 40 && g->currentColumn() != col; ++i)
        press(window, g->currentColumn() < col ? Qt::Key_Right : Qt::Key_Left);
    ASSERT_EQ(g->currentRow() + 1, row);
    ASSERT_EQ(g->currentColumn(), col);
}

TEST_F(OrderSave, AWholeOrderPlacedAndSavedWithKeysOnly)
{
    DialogRecorder rec;
    TfrmMAIN000 main;
    startActiveMain(main, rec);
    if (HasFatalFailure())
        return;
    // The window manager gives the frame its activation back after a dialog.
    auto backToMain = [&main] {
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    };
    // Dialogs are shown and answered through their own keys.
    rec.onShow = [&](TModalForm& m) {
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        if (m.formCode() == "KWP101") {
            // The list has the focus; back over the search button to the description.
            press(&m, Qt::Key_Backtab);
            press(&m, Qt::Key_Backtab);
            ASSERT_EQ(QApplication::focusWidget()->objectName(), "edDescription1");
            typeInto(&m, "Zesty");
            press(&m, Qt::Key_Return); // searches, and the list takes the focus
            ASSERT_EQ(QApplication::focusWidget()->objectName(), "cxGrid1DBTableView1");
            press(&m, Qt::Key_Return); // takes the row
        } else if (m.formCode() == "CMN004") {
            press(&m, Qt::Key_Y);
        } else {
            press(&m, Qt::Key_Return);
        }
        rec.replies.push_front(DialogRecorder::kDriven);
    };

    // The program starts on its first module button; Alt+P opens the order screen.
    ASSERT_EQ(QApplication::focusWidget(), main.moduleButtons[0]);
    press(&main, Qt::Key_P, Qt::AltModifier);
    // The button shows itself pressed for a moment first.
    for (int wait = 0; wait < 200 && main.mdiArea->subWindowList().isEmpty(); ++wait)
        QTest::qWait(10);
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);
    QPointer<TfrmKWP100> f = qobject_cast<TfrmKWP100*>(main.mdiArea->subWindowList()[0]->widget());
    ASSERT_FALSE(f.isNull());
    TStringGrid* g = f->grdOrder;
    ASSERT_EQ(QApplication::focusWidget(), g);

    // Quantities typed into the grid, Enter taking each.
    press(&main, Qt::Key_Home, Qt::ControlModifier);
    for (const auto& [stock, qty] : {std::pair<QString, QString>{"DAI0002", "4"}, {"SNK0014", "2"}}) {
        ASSERT_NO_FATAL_FAILURE(arrowTo(&main, g, rowOf(*f, stock, stock), 4));
        typeInto(&main, qty);
        press(&main, Qt::Key_Return);
        EXPECT_EQ(g->Cells(4, rowOf(*f, stock, stock)), qty) << stock.toStdString();
    }
    // Ins: the picker; its row comes back with the cursor on its quantity.
    press(&main, Qt::Key_Insert);
    backToMain();
    const int added = rowOf(*f, "BUL0006", "BUL0006");
    ASSERT_GT(added, 0);
    EXPECT_EQ(QApplication::focusWidget(), g);
    EXPECT_EQ(g->currentRow() + 1, added);
    EXPECT_EQ(g->currentColumn(), 4);
    typeInto(&main, "1");
    press(&main, Qt::Key_Return);
    EXPECT_EQ(g->Cells(4, added), "1");

    // Ctrl+PgDn: "My Order", on its grid; Tab leaves the grid for the notes.
    press(&main, Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(f->pgMain->currentIndex(), 1);
    EXPECT_EQ(f->grdDetail->RowCount(), 5);
    EXPECT_EQ(QApplication::focusWidget(), f->grdDetail);
    press(&main, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->memNotes);
    typeInto(&main, "Please call before delivery");

    // F10, Y to the question, Enter on the message: stored, the screen gone,
    // and the focus back on the button that opened it.
    rec.shown.clear();
    press(&main, Qt::Key_F10);
    EXPECT_EQ(described(rec), (QStringList{"CMN004", "CMN003 Order has been made"}));
    processDeletes();
    EXPECT_TRUE(f.isNull());
    backToMain();
    EXPECT_EQ(QApplication::focusWidget(), main.moduleButtons[0]);

    db::Result h = rows("SELECT DocNo, Notes, DetailLines FROM ORDHeader");
    ASSERT_EQ(h.recordCount(), 1u);
    EXPECT_EQ(h.value(0, "DocNo").toString(), "600001");
    EXPECT_EQ(h.value(0, "Notes").toString(), "Please call before delivery\r\n");
    db::Result d = rows("SELECT StockCode, Quantity FROM ORDDetails ORDER BY [LineNo]");
    ASSERT_EQ(d.recordCount(), 3u);
    EXPECT_EQ(d.value(0, "StockCode").toString(), "SNK0014");
    EXPECT_EQ(d.value(0, "Quantity").toInt(), 2);
    EXPECT_EQ(d.value(1, "StockCode").toString(), "DAI0002");
    EXPECT_EQ(d.value(1, "Quantity").toInt(), 4);
    EXPECT_EQ(d.value(2, "StockCode").toString(), "BUL0006");
    EXPECT_EQ(d.value(2, "Quantity").toInt(), 1);
    rec.onShow = nullptr;
}

TEST_F(OrderScreen, EachModuleButtonHasItsAltKeyAndGetsTheFocusBackWhenItsWindowCloses)
{
    DialogRecorder rec;
    TfrmMAIN000 main;
    startActiveMain(main, rec);
    if (HasFatalFailure())
        return;
    const std::pair<const char*, Qt::Key> modules[] = {{"KWP100", Qt::Key_P}, {"KWP200", Qt::Key_I}, {"KWP210", Qt::Key_S},
                                                       {"KWP220", Qt::Key_O}, {"KWP300", Qt::Key_V}, {"KWP400", Qt::Key_D}};
    ASSERT_EQ(main.moduleButtons.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const auto& [code, key] = modules[i];
        SCOPED_TRACE(code);
        QPushButton* button = main.moduleButtons[i];
        EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0);
        press(&main, key, Qt::AltModifier);
        for (int wait = 0; wait < 200 && main.mdiArea->subWindowList().isEmpty(); ++wait)
            QTest::qWait(10);
        ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);
        QWidget* form = main.mdiArea->subWindowList()[0]->widget();
        EXPECT_EQ(form->objectName(), QString("frm") + code);
        // The focus is somewhere in the module window, never on the frame.
        EXPECT_TRUE(form->isAncestorOf(QApplication::focusWidget()));
        press(&main, Qt::Key_Escape);
        processDeletes();
        ASSERT_EQ(main.mdiArea->subWindowList().size(), 0);
        QTest::qWait(10);
        EXPECT_EQ(QApplication::focusWidget(), button);
    }
    // Tab runs along the buttons to "Close"; Alt+C closes the program.
    main.moduleButtons[5]->setFocus();
    press(&main, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), main.btnMainExit);
    EXPECT_FALSE(main.isClosed());
    press(&main, Qt::Key_C, Qt::AltModifier);
    for (int wait = 0; wait < 200 && !main.isClosed(); ++wait)
        QTest::qWait(10);
    EXPECT_TRUE(main.isClosed());
}

// Keys as the window system hands them over when typed in one go: each one
// delivered before any timer or posted event runs.
void typeAhead(QWindow* window, const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>& keys)
{
    for (const auto& [key, mods] : keys) {
        const QString text = key == Qt::Key_Escape ? QString(QChar(27)) : QKeySequence(key).toString().toLower();
        qt_handleKeyEvent(window, QEvent::KeyPress, key, mods, text);
        qt_handleKeyEvent(window, QEvent::KeyRelease, key, mods, text);
    }
}

TEST_F(OrderScreen, AKeyTypedAfterAModuleKeyGoesToTheWindowThatOpens)
{
    DialogRecorder rec;
    TfrmMAIN000 main;
    startActiveMain(main, rec);
    if (HasFatalFailure())
        return;
    press(&main, Qt::Key_P, Qt::AltModifier);
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);
    QPointer<TfrmKWP100> order = qobject_cast<TfrmKWP100*>(main.mdiArea->subWindowList()[0]->widget());
    ASSERT_FALSE(order.isNull());
    const int row = rowOf(*order, "DAI0002", "DAI0002");
    ASSERT_GT(row, 0);
    ASSERT_NO_FATAL_FAILURE(arrowTo(&main, order->grdOrder, row, 4));
    // 7 typed, its editor still open.
    typeInto(&main, "7");
    ASSERT_NE(QApplication::focusWidget(), order->grdOrder);
    ASSERT_TRUE(order->isAncestorOf(QApplication::focusWidget()));

    const std::pair<Qt::Key, const char*> modules[] = {{Qt::Key_S, "frmKWP210"}, {Qt::Key_I, "frmKWP200"}, {Qt::Key_V, "frmKWP300"}};
    for (const auto& [key, form] : modules) {
        SCOPED_TRACE(form);
        const int windowsBefore = Session.WindowInstance;
        typeAhead(main.windowHandle(), {{key, Qt::AltModifier}, {Qt::Key_Escape, Qt::NoModifier}});
        processDeletes();
        // The Alt key's window opened, and the Esc closed it.
        EXPECT_EQ(Session.WindowInstance, windowsBefore + 1);
        ASSERT_FALSE(order.isNull()) << "the order window took the Esc";
        ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);
        EXPECT_EQ(main.mdiArea->subWindowList()[0]->widget(), order.data());
        EXPECT_EQ(described(rec), QStringList{});
    }
    // The quantity typed is still there.
    main.mdiArea->setActiveSubWindow(main.mdiArea->subWindowList()[0]);
    EXPECT_EQ(order->grdOrder->Cells(4, row), "7");
}

// --- the main window with module windows open ------------------------------------------------

TEST_F(OrderScreen, EscClosesTheActiveModuleWindowAndAsksOnlyOnTheBareFrame)
{
    DialogRecorder rec;
    TfrmMAIN000 main;
    startActiveMain(main, rec);
    if (HasFatalFailure())
        return;

    main.OpenModuleForm("KWP300", "Browse Stock Item");
    main.OpenModuleForm("KWP100", "Place an Order");
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 2);
    QPointer<QWidget> order = main.mdiArea->activeSubWindow()->widget();
    ASSERT_EQ(order->objectName(), "frmKWP100");
    auto* grid = static_cast<TfrmKWP100*>(order.data())->grdOrder;
    grid->setFocus();
    QTest::qWait(20);
    ASSERT_TRUE(order->isAncestorOf(QApplication::focusWidget()));

    // Esc in a module window closes that window; nothing is asked.
    rec.defaultReply = "YES";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    processDeletes();
    EXPECT_TRUE(order.isNull());
    EXPECT_EQ(described(rec), QStringList{});
    EXPECT_FALSE(main.isClosed());

    // The stock browser is active next; Esc closes it too.
    ASSERT_EQ(main.mdiArea->subWindowList().size(), 1);
    QMdiSubWindow* browser = main.mdiArea->subWindowList()[0];
    main.mdiArea->setActiveSubWindow(browser);
    QTest::qWait(20);
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : static_cast<QWidget*>(browser), Qt::Key_Escape);
    processDeletes();
    EXPECT_EQ(main.mdiArea->subWindowList().size(), 0);
    EXPECT_EQ(described(rec), QStringList{});
    EXPECT_FALSE(main.isClosed());

    // With no module window, Esc asks; No keeps the program open.
    rec.replies = {"NO"};
    focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : static_cast<QWidget*>(&main), Qt::Key_Escape);
    EXPECT_EQ(described(rec), QStringList{"CMN004"});
    EXPECT_FALSE(main.isClosed());
}

TEST_F(OrderScreen, TheProgramAndItsModuleWindowsFitA1024By768Screen)
{
    DialogRecorder rec;
    TfrmMAIN000 main;
    startMain(main, rec);
    if (HasFatalFailure())
        return;
    main.resize(1024, 768);
    QTest::qWait(20);
    EXPECT_LE(main.width(), 1024);
    EXPECT_LE(main.height(), 768);
    // Whole and visible inside the given widget.
    auto inside = [](QWidget* w, QWidget* frame) {
        return w->isVisibleTo(frame) && frame->rect().contains(QRect(w->mapTo(frame, QPoint(0, 0)), w->size()));
    };
    QList<QWidget*> panel{main.btnMainExit, main.imgCustomer, main.lblAccount};
    for (QPushButton* b : main.moduleButtons)
        panel << b;
    for (QWidget* w : panel)
        EXPECT_TRUE(inside(w, &main)) << w->objectName().toStdString() << " " << w->metaObject()->className();

    for (const char* code : {"KWP100", "KWP300"}) {
        SCOPED_TRACE(code);
        main.OpenModuleForm(code, code);
        QMdiSubWindow* sub = main.mdiArea->activeSubWindow();
        ASSERT_NE(sub, nullptr);
        QTest::qWait(20);
        QWidget* view = main.mdiArea->viewport();
        EXPECT_TRUE(view->rect().contains(sub->geometry()))
            << sub->geometry().width() << "x" << sub->geometry().height() << " in " << view->width() << "x" << view->height();
        auto* form = qobject_cast<TMdiChildForm*>(sub->widget());
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(inside(form->statusBar(), view));
        int buttons = 0;
        for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(form)) {
                ++buttons;
                EXPECT_TRUE(inside(b, view)) << b->text().toStdString();
            }
        EXPECT_GT(buttons, 0);
        if (std::string(code) == "KWP100")
            main.grab().save(QDir::temp().filePath("vtx-fit-1024.png"));
        sub->close();
        processDeletes();
    }
}

TEST_F(OrderScreen, AModuleWindowSqueezedByAShrunkFrameGrowsBackWhenTheFrameDoes)
{
    DialogRecorder rec;
    TfrmMAIN000 main;
    startMain(main, rec);
    if (HasFatalFailure())
        return;
    main.resize(1024, 768);
    QTest::qWait(20);
    main.OpenModuleForm("KWP100", "Place an Order");
    QMdiSubWindow* sub = main.mdiArea->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    QTest::qWait(20);
    const QRect placed = sub->geometry();
    // Shrunk as far as it goes, the window brought forward there (which
    // fits it in), then the frame back to its size.
    main.resize(1, 1);
    QTest::qWait(20);
    ASSERT_LT(main.mdiArea->viewport()->height(), placed.height());
    main.OpenModuleForm("KWP100", "Place an Order");
    ASSERT_EQ(main.mdiArea->activeSubWindow(), sub);
    EXPECT_LT(sub->height(), placed.height());
    main.resize(1024, 768);
    QTest::qWait(20);
    EXPECT_EQ(sub->size(), placed.size());
    EXPECT_TRUE(main.mdiArea->viewport()->rect().contains(sub->geometry()));
    // Brought forward again, it keeps that size.
    main.OpenModuleForm("KWP100", "Place an Order");
    EXPECT_EQ(sub->size(), placed.size());
    // A window the user made smaller stays as the user left it.
    sub->resize(placed.width() - 200, placed.height() - 100);
    main.resize(1100, 768);
    QTest::qWait(20);
    EXPECT_EQ(sub->size(), placed.size() - QSize(200, 100));
}

// --- print hand-off -------------------------------------------------------------------------

TEST(OrderPrintHandOff, RequestsAreKeptAndTheUserIsTold)
{
    DialogRecorder rec;
    sr_ResetReportParams();
    EXPECT_EQ(ReportRequest.srOutPutType, "N");
    ReportRequest.srRepTitle = "Document No.: 600001";
    ReportRequest.srDocNo = "600001";
    ReportRequest.srAccount = "ACC001";
    ReportRequest.srOutPutType = "V";
    const int runs = sr_ReportRunCount();
    sr_RunReport("DEB", "DEB105R");
    EXPECT_EQ(sr_ReportRunCount(), runs + 1);
    EXPECT_EQ(sr_LastReportRun().ModCode, "DEB");
    EXPECT_EQ(sr_LastReportRun().RepName, "DEB105R");
    EXPECT_EQ(sr_LastReportRun().Request.srRepTitle, "Document No.: 600001");
    EXPECT_EQ(ReportRequest.srDocNo, "600001"); // the run does not empty the request
    EXPECT_EQ(described(rec), (QStringList{"REP000"}));
    DefMailTo = "x@example.com";
    sr_ResetReportParams();
    EXPECT_EQ(ReportRequest.srDocNo, "");
    EXPECT_EQ(DefMailTo, "");
}

} // namespace
