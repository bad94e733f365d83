// The text grid filled in one update against the same grid filled cell by
// cell: the same cells, headers and picture, one change for the views, rows
// still announced as they come, and the grid used by mouse and keys after.

#include "screens/TStringGrid.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

enum { colText, colQty, colMoney, colCount };

TStringGrid* newGrid()
{
    auto* g = new TStringGrid({"Description", "Qty", "Amount"});
    g->SetColumnFormat(colQty, TStringGrid::Format::Quantity, Qt::AlignCenter);
    g->SetColumnFormat(colMoney, TStringGrid::Format::Money, Qt::AlignRight | Qt::AlignVCenter);
    g->resize(420, 260);
    return g;
}

// What the order screen does: rows taken as items appear, cells set again
// for items already listed, a coloured column, a header set per line.
void fill(TStringGrid& g)
{
    const struct {
        const char* text;
        double qty;
        double amount;
    } lines[] = {{"Maize 1kg", 2, 1234.5}, {"Tea 250g", 0.5, 19.99}, {"Maize 1kg", 3, 1234.5},
                 {"", 12, 0},             {"Coffee 100g", 1e6, -7.25}};
    for (const auto& l : lines) {
        int r = 0;
        for (int i = 1; i < g.RowCount(); ++i)
            if (g.Cells(colText, i) == l.text && !g.Cells(colQty, i).isEmpty())
                r = i;
        if (r == 0) {
            if (!g.Cells(colQty, 1).isEmpty())
                g.SetRowCount(g.RowCount() + 1);
            r = g.RowCount() - 1;
            g.SetCells(colText, r, l.text);
        }
        g.SetFloat(colQty, r, g.Float(colQty, r) + l.qty);
        g.SetFloat(colMoney, r, l.amount);
        g.SetCellColor(colQty, r, QColor(0xFF, 0xFF, 0xC6));
        g.SetCells(colQty, 0, QString("Qty %1").arg(l.text));
        g.SetInteger(colMoney, 0, 7); // header rows take any text
    }
}

struct Cell {
    QVariant raw, shown, align, background;
    Qt::ItemFlags flags;
    bool operator==(const Cell&) const = default;
};

Cell cellAt(const TStringGrid& g, int row, int col)
{
    const QModelIndex i = g.model()->index(row, col);
    return {i.data(Qt::UserRole), i.data(Qt::DisplayRole), i.data(Qt::TextAlignmentRole), i.data(Qt::BackgroundRole),
            g.model()->flags(i)};
}

TEST(StringGrid, FilledInOneUpdateItShowsWhatCellByCellShows)
{
    std::unique_ptr<TStringGrid> one(newGrid()), each(newGrid());
    fill(*each);

    QSignalSpy changed(one->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy headers(one->model(), &QAbstractItemModel::headerDataChanged);
    QSignalSpy inserted(one->model(), &QAbstractItemModel::rowsInserted);
    one->BeginUpdate();
    one->BeginUpdate(); // nested: only the outer end tells
    fill(*one);
    one->EndUpdate();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(headers.count(), 0);
    one->EndUpdate();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(headers.count(), 1);
    // Views heard of each row as it came, as without the update.
    EXPECT_EQ(inserted.count(), 3);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), one->model()->index(0, 0));
    EXPECT_EQ(changed[0][1].toModelIndex(), one->model()->index(3, colCount - 1));

    ASSERT_EQ(one->RowCount(), each->RowCount());
    ASSERT_EQ(one->RowCount(), 5);
    for (int r = 0; r < one->rowCount(); ++r)
        for (int c = 0; c < colCount; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " col " << c);
            EXPECT_EQ(cellAt(*one, r, c), cellAt(*each, r, c));
        }
    for (int c = 0; c < colCount; ++c)
        EXPECT_EQ(one->Cells(c, 0), each->Cells(c, 0));
    EXPECT_EQ(one->Cells(colQty, 1), "5.00");
    EXPECT_EQ(one->model()->index(3, colQty).data().toString(), "1,000,000");
    EXPECT_EQ(one->model()->index(0, colMoney).data().toString(), "1,234.50");

    one->show();
    each->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(one.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(each.get()));
    EXPECT_EQ(one->grab().toImage(), each->grab().toImage());
}

TEST(StringGrid, AfterAnUpdateTheGridTakesClicksKeysAndSorting)
{
    std::unique_ptr<TStringGrid> g(newGrid());
    g->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g.get()));
    g->BeginUpdate();
    fill(*g);
    g->EndUpdate();

    const QRect cell = g->visualRect(g->model()->index(1, colMoney));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(g->currentRow(), 1);
    EXPECT_EQ(g->currentColumn(), colMoney);
    QTest::keyClick(g.get(), Qt::Key_Down);
    EXPECT_EQ(g->currentRow(), 2);

    // A click on the header sorts the rows by that column.
    QTest::mouseClick(g->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g->horizontalHeader()->sectionViewportPosition(colMoney) + 5, 5));
    QStringList amounts;
    for (int r = 1; r < g->RowCount(); ++r)
        amounts << g->Cells(colMoney, r);
    EXPECT_EQ(amounts, (QStringList{"-7.25", "0.00", "19.99", "1234.50"}));

    // Emptied inside an update: the views follow the rows going.
    QSignalSpy reset(g->model(), &QAbstractItemModel::modelReset);
    g->BeginUpdate();
    g->ClearGrid(false);
    g->EndUpdate();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(g->RowCount(), 2);
    EXPECT_EQ(g->Cells(colText, 1), "");
}

TEST(StringGrid, TabLeavesTheGridEvenFromACellEditorTheArrowsStayInIt)
{
    // A box before the grid and one after it, as on the order screen.
    QWidget form;
    auto* before = new QLineEdit(&form);
    TStringGrid* g = newGrid();
    g->setParent(&form);
    auto* after = new QLineEdit(&form);
    auto* lay = new QVBoxLayout(&form);
    lay->addWidget(before);
    lay->addWidget(g);
    lay->addWidget(after);
    g->SetEditableColumn(colQty);
    fill(*g);
    g->setEditTriggers(QAbstractItemView::AnyKeyPressed);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
        QCoreApplication::processEvents();
    };

    g->setFocus();
    g->setCurrentCell(0, colText);
    key(Qt::Key_Right);
    EXPECT_EQ(g->currentColumn(), colQty);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    key(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), g);
    EXPECT_EQ(g->currentColumn(), colQty); // the cursor stayed where it was
    key(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), before);

    // Typed into a cell, then Tab: the cell keeps the text, the focus goes on.
    g->setFocus();
    QTest::keyClicks(g, "7");
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_EQ(g->item(0, colQty)->data(Qt::DisplayRole).toString(), "7");
    EXPECT_EQ(g->currentRow(), 0);
    EXPECT_EQ(g->currentColumn(), colQty);
}

} // namespace

namespace {

TEST(StringGrid, ANumberTooWideForItsCellShrinksOrShowsMarksNeverCut)
{
    std::unique_ptr<TStringGrid> g(newGrid());
    g->SetRowCount(2);
    g->SetFloat(colMoney, 1, 99998999.0);
    g->SetCells(colText, 1, "A long description that a narrow column cuts short");
    const QString whole = "99,998,999.00";
    ASSERT_EQ(g->Cells(colMoney, 1), "99998999.00");
    const QFont normal = g->font();
    const int needs = QFontMetrics(normal).horizontalAdvance(whole);
    const int wide = needs + 40;
    enum Shown { Same, Smaller, Marks };
    const struct {
        int width;
        Shown shown;
    } cases[] = {{wide, Same}, {needs * 9 / 10, Smaller}, {needs / 3, Marks}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        g->setColumnWidth(colMoney, c.width);
        QFont font;
        const QString shown = g->ShownText(colMoney, 1, &font);
        if (c.shown == Marks) {
            EXPECT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown, QString(shown.size(), '#'));
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(shown), c.width);
            continue;
        }
        EXPECT_EQ(shown, whole);
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(shown), c.width);
        if (c.shown == Same)
            EXPECT_EQ(font.pointSizeF(), normal.pointSizeF());
        else
            EXPECT_LT(font.pointSizeF(), normal.pointSizeF());
    }
    // Text is left as the view shows it (cut short where it must).
    g->setColumnWidth(colText, 40);
    EXPECT_EQ(g->ShownText(colText, 1), "A long description that a narrow column cuts short");
}

} // namespace

TEST(StringGrid, TheTotalsRowStaysInSightWhileTheLinesScroll)
{
    QWidget page;
    auto* lay = new QVBoxLayout(&page);
    auto* g = new TStringGrid({"Code", "Total"}, &page);
    g->SetColumnFormat(1, TStringGrid::Format::Money, Qt::AlignRight | Qt::AlignVCenter);
    g->SetFooterRows(1);
    g->ClearGrid(true);
    lay->setSpacing(0);
    lay->addWidget(g, 1);
    lay->addWidget(g->FooterView());
    page.resize(400, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // 40 lines, more than the page shows, and the totals row under them.
    for (int n = 0; n < 40; ++n) {
        if (n > 0)
            g->insertRow(g->rowCount() - 1);
        g->SetCells(0, n + 1, QString("L%1").arg(n));
        g->SetFloat(1, n + 1, 1.25);
    }
    const int footer = g->RowCount() - 1;
    g->SetCells(0, footer, "TOTALS :");
    g->SetFloat(1, footer, 50);
    QApplication::processEvents();

    QTableView* strip = g->FooterView();
    ASSERT_NE(strip, nullptr);
    const auto stripShows = [strip](int column) {
        const QRect cell = strip->visualRect(strip->model()->index(strip->model()->rowCount() - 1, column));
        return strip->indexAt(cell.center()).data().toString();
    };
    for (const bool top : {true, false}) {
        SCOPED_TRACE(top ? "scrolled to the top" : "scrolled to the end");
        top ? g->scrollToTop() : g->scrollToBottom();
        QApplication::processEvents();
        EXPECT_TRUE(strip->isVisible());
        EXPECT_EQ(stripShows(0), "TOTALS :");
        EXPECT_EQ(stripShows(1), "50.00");
        EXPECT_TRUE(g->isRowHidden(footer - 1)) << "the grid itself leaves the totals row out";
        EXPECT_FALSE(g->isRowHidden(footer - 2));
        // The strip sits right under the grid, inside the page.
        EXPECT_EQ(strip->geometry().top(), g->geometry().bottom() + 1);
        EXPECT_LE(strip->geometry().bottom(), page.height());
    }
    EXPECT_EQ(g->Cells(0, footer), "TOTALS :");

    // A line added keeps the totals row last and in the strip only.
    g->insertRow(g->rowCount() - 1);
    QApplication::processEvents();
    EXPECT_TRUE(g->isRowHidden(g->rowCount() - 1));
    EXPECT_FALSE(g->isRowHidden(g->rowCount() - 2));
    EXPECT_EQ(stripShows(0), "TOTALS :");
}
