// Each window's status bar shows its own last message: two module windows
// of the real main window on the demo, driven with real keys.

#include "screens/TfrmKWP100.h"
#include "screens/TfrmKWP210.h"
#include "session/dialogs/SysFormKit.h"
#include "session/TfrmMAIN000.h"
#include "tests/support/DemoSession.h"
#include "tests/support/StatusMessage.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::DialogRecorder;
using testsupport::statusMessageOf;

class StatusWindows : public testsupport::DemoSession {
protected:
    template <class Form>
    Form* windowOf(TfrmMAIN000& main)
    {
        for (QMdiSubWindow* w : main.mdiArea->subWindowList())
            if (auto* f = qobject_cast<Form*>(w->widget()))
                return f;
        return nullptr;
    }

    // Types a quantity into the first item's Order Qty. cell and presses Enter.
    static void typeQty(TfrmKWP100& f, const QString& text)
    {
        TStringGrid& g = *f.grdOrder;
        g.setCurrentCell(0, 4); // "Order Qty."
        g.setFocus();
        QTest::keyClick(&g, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        processDeletes();
    }

    static void typePeriod(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    static QImage look(QStatusBar* bar) { return sg_StatusMessagePanel(bar, 1)->grab().toImage(); }
};

TEST_F(StatusWindows, AMessageShowsOnlyInTheWindowItIsAbout)
{
    DialogRecorder rec;
    TfrmMAIN000 main;
    startMain(main, rec);
    if (HasFatalFailure())
        return;
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.OpenModuleForm("KWP100", "Place Order");
    QPointer<TfrmKWP100> order = windowOf<TfrmKWP100>(main);
    ASSERT_FALSE(order.isNull());
    typeQty(*order, "1.5");
    if (HasFatalFailure())
        return;
    const testsupport::StatusMessage refused = statusMessageOf(order->statusBar());
    ASSERT_TRUE(refused.shown);
    EXPECT_EQ(refused.kind, "Error");
    EXPECT_EQ(refused.text, "Order Qty. \"1.5\" not taken: enter a whole number from 0 to 99999");
    const QImage orderLook = look(order->statusBar());

    // A period in the statement has its own message.
    main.OpenModuleForm("KWP210", "View My Statement");
    QPointer<TfrmKWP210> statement = windowOf<TfrmKWP210>(main);
    ASSERT_FALSE(statement.isNull());
    typePeriod(statement->edAPFrom, "1");
    typePeriod(statement->edAPTo, "14");
    const testsupport::StatusMessage noOpening = statusMessageOf(statement->statusBar());
    EXPECT_TRUE(noOpening.shown);
    EXPECT_EQ(noOpening.text, "No Opening Balance Found for : 0");
    const QImage statementLook = look(statement->statusBar());

    // The order screen, brought forward and painted again, still shows its own.
    main.OpenModuleForm("KWP100", "Place Order");
    QApplication::processEvents();
    EXPECT_EQ(statusMessageOf(order->statusBar()).text, refused.text);
    EXPECT_EQ(look(order->statusBar()), orderLook);
    EXPECT_NE(orderLook, statementLook);

    // A message in the order screen leaves the statement's as it was.
    typeQty(*order, "abc");
    EXPECT_EQ(statusMessageOf(order->statusBar()).text, "Order Qty. \"abc\" not taken: enter a whole number from 0 to 99999");
    EXPECT_EQ(statusMessageOf(statement->statusBar()).text, noOpening.text);
    EXPECT_EQ(look(statement->statusBar()), statementLook);

    // The frame's own status bar never took a message.
    EXPECT_FALSE(statusMessageOf(main.statusBar()).shown);
}

} // namespace
