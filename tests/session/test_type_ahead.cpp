// Keys typed ahead, as the window system queues them when typed in one go:
// the second key waits in the queue until the first one's window or prompt
// is there, never runs inside the code that builds it, and acts on it. The
// modal prompts are real (run by their own event loop), so a key typed
// after the one that opens a prompt answers it.

#include "screens/TfrmKWP100.h"
#include "screens/TfrmKWP200.h"
#include "session/SysModal.h"
#include "session/SysSession.h"
#include "session/TfrmMAIN000.h"
#include "session/dialogs/SysBusyWait.h"
#include "tests/support/DemoSession.h"
#include "tests/support/DialogRecorder.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using testsupport::DialogRecorder;

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

QString keyText(const Key& k)
{
    if (k.key == Qt::Key_Escape)
        return QString(QChar(27));
    if (k.key == Qt::Key_Return || k.key == Qt::Key_Enter)
        return QStringLiteral("\r");
    if (k.mods & (Qt::ControlModifier | Qt::AltModifier))
        return QString();
    if (k.key >= Qt::Key_A && k.key <= Qt::Key_Z)
        return QString(QChar('a' + (k.key - Qt::Key_A)));
    if (k.key >= Qt::Key_0 && k.key <= Qt::Key_9)
        return QString(QChar('0' + (k.key - Qt::Key_0)));
    return QString();
}

// Queued on the window system's queue for the window that has the focus,
// each press and release, before any of them is handled.
void queueKeys(QWindow* window, const std::vector<Key>& keys)
{
    for (const Key& k : keys) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, QEvent::KeyPress, k.key,
                                                                                             k.mods, keyText(k));
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, QEvent::KeyRelease,
                                                                                             k.key, k.mods, keyText(k));
    }
}

QString describe(const Key& k)
{
    return QKeySequence(k.key | k.mods).toString();
}

class TypeAhead : public testsupport::DemoSession {
protected:
    void SetUp() override
    {
        // As users run it: no screen reader.
        ASSERT_FALSE(QAccessible::isActive());
        DemoSession::SetUp();
    }

    // Prompts run for real; the report viewer is only recorded.
    void runPromptsForReal(DialogRecorder& rec)
    {
        rec.onShow = [&rec](TModalForm& m) {
            if (m.formCode() == QLatin1String("REP000"))
                return;
            // A prompt no key answers would hold the test: it is closed
            // after a while and the test fails.
            QPointer<TModalForm> form(&m);
            QTimer::singleShot(10000, &m, [form] {
                if (form && form->isVisible()) {
                    ADD_FAILURE() << form->formCode().toStdString() << " was left open";
                    form->reject();
                }
            });
            m.exec();
            rec.replies.push_front(DialogRecorder::kDriven);
        };
    }

    static void settle()
    {
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(20);
            processDeletes();
        }
    }

    static QStringList windows(TfrmMAIN000& main)
    {
        QStringList out;
        for (QMdiSubWindow* w : main.mdiArea->subWindowList())
            out << w->widget()->objectName();
        out.sort();
        return out;
    }

    static int rowOf(TfrmKWP100& f, const QString& stock)
    {
        for (int r = 1; r < f.grdOrder->RowCount(); ++r)
            if (f.grdOrder->Cells(16, r) == stock)
                return r;
        return -1;
    }
};

struct Case {
    const char* screen;    // the module window the first key is typed in ("" = the frame)
    std::vector<Key> keys; // typed in one go
    QStringList windows;   // the module windows open afterwards, besides the order window
    QStringList prompts;   // the modal forms shown, in order
    bool orderKept;        // the quantity typed into the order window is still there
    bool programClosed;
};

const Key kEsc{Qt::Key_Escape};
Key alt(Qt::Key k)
{
    return {k, Qt::AltModifier};
}
Key ctrl(Qt::Key k)
{
    return {k, Qt::ControlModifier};
}

TEST_F(TypeAhead, ASecondKeyTypedBeforeTheFirstHasActedGoesToWhatTheFirstOpened)
{
    const QStringList none;
    const std::vector<Case> cases = {
        // A module key and Esc: the module's window opens and closes again.
        {"", {alt(Qt::Key_I), kEsc}, none, none, true, false},
        {"", {alt(Qt::Key_S), kEsc}, none, none, true, false},
        {"", {alt(Qt::Key_O), kEsc}, none, none, true, false},
        {"", {alt(Qt::Key_V), kEsc}, none, none, true, false},
        {"", {alt(Qt::Key_D), kEsc}, none, none, true, false},
        // Another module key: both windows are there, the second in front.
        {"", {alt(Qt::Key_I), alt(Qt::Key_S)}, {"frmKWP200", "frmKWP210"}, none, true, false},
        {"", {alt(Qt::Key_V), alt(Qt::Key_D)}, {"frmKWP300", "frmKWP400"}, none, true, false},
        {"", {alt(Qt::Key_D), alt(Qt::Key_O)}, {"frmKWP220", "frmKWP400"}, none, true, false},
        // Alt+C closes the program (the order goes with it, as meant).
        {"", {alt(Qt::Key_I), alt(Qt::Key_C)}, none, none, false, true},
        {"", {alt(Qt::Key_S), alt(Qt::Key_C)}, none, none, false, true},
        // The order window brought forward, then Ins: the item picker, which Esc closes.
        {"", {alt(Qt::Key_P), {Qt::Key_Insert}, kEsc}, none, {"KWP101"}, true, false},
        // On "My Order", F10 asks whether to save; N keeps the order as it is.
        {"frmKWP100", {ctrl(Qt::Key_PageDown), {Qt::Key_F10}, {Qt::Key_N}}, none, {"CMN004"}, true, false},
        // On the documents list: Ctrl+Enter opens the document, Esc closes it.
        {"frmKWP200", {ctrl(Qt::Key_Return), kEsc}, {"frmKWP200"}, none, true, false},
        {"frmKWP200", {{Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier}, kEsc}, {"frmKWP200"}, none, true, false},
        // Ctrl+P asks; N answers the question, nothing is printed.
        {"frmKWP200", {ctrl(Qt::Key_P), {Qt::Key_N}}, {"frmKWP200"}, {"CMN004"}, true, false},
        // Ctrl+S on the statement asks; Y prints it (the viewer).
        {"frmKWP210", {ctrl(Qt::Key_S), {Qt::Key_Y}}, {"frmKWP210"}, {"CMN004", "REP000"}, true, false},
        // Enter on the "..." look-up of the statement's first period: the
        // period picker, which Esc closes.
        {"frmKWP210/btnAPFrom", {{Qt::Key_Return}, kEsc}, {"frmKWP210"}, {"VTX003"}, true, false},
        // Ins on the order: the item picker; Enter takes its current row.
        {"frmKWP100", {{Qt::Key_Insert}, {Qt::Key_Return}}, none, {"KWP101"}, true, false},
        // Ctrl+Enter on a statement line opens its document; Alt+I then opens the documents list.
        {"frmKWP210", {ctrl(Qt::Key_Return), alt(Qt::Key_I)}, {"frmKWP200", "frmKWP200A", "frmKWP210"}, none, true, false},
        // Esc on the frame with no window in front asks to exit; N stays.
        {"frame", {kEsc, {Qt::Key_N}}, none, {"CMN004"}, true, false},
    };

    for (const Case& c : cases) {
        QStringList typed;
        for (const Key& k : c.keys)
            typed << describe(k);
        SCOPED_TRACE((QString(c.screen) + " " + typed.join(", ")).toStdString());

        DialogRecorder rec;
        auto main = std::make_unique<TfrmMAIN000>();
        main->setAttribute(Qt::WA_DeleteOnClose, false);
        startMain(*main, rec, "ACC001", "GREEN01", QSize(1200, 800));
        if (HasFatalFailure())
            return;
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));

        // An order with a quantity typed, its editor still open.
        main->OpenModuleForm("KWP100", "Place an Order");
        QPointer<TfrmKWP100> order = qobject_cast<TfrmKWP100*>(main->mdiArea->activeSubWindow()->widget());
        ASSERT_FALSE(order.isNull());
        const int row = rowOf(*order, "DAI0002");
        ASSERT_GT(row, 0);
        order->grdOrder->setFocus();
        order->grdOrder->setCurrentCell(row - 1, 4);
        QTest::qWait(20);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
        QCoreApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_EQ(order->grdOrder->Cells(4, row), "7");

        // The window the first key is typed in, and the control in it.
        const QString screen = QString(c.screen).section('/', 0, 0);
        const QString control = QString(c.screen).section('/', 1);
        if (screen == "frame") {
            order->closeScreen();
            settle();
            ASSERT_TRUE(order.isNull());
        } else if (!screen.isEmpty() && screen != "frmKWP100") {
            main->OpenModuleForm(screen.mid(3), screen);
            settle();
            ASSERT_EQ(main->mdiArea->activeSubWindow()->widget()->objectName(), screen);
        }
        if (screen.isEmpty())
            main->moduleButtons[0]->setFocus();
        if (!control.isEmpty()) {
            QWidget* w = main->mdiArea->activeSubWindow()->widget()->findChild<QWidget*>(control);
            ASSERT_NE(w, nullptr);
            w->setFocus();
        }
        settle();
        rec.shown.clear();
        runPromptsForReal(rec);

        queueKeys(main->windowHandle(), c.keys);
        settle();

        QStringList prompts;
        for (const auto& s : rec.shown)
            prompts << s.code;
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(main->isHidden(), c.programClosed);
        if (!c.programClosed) {
            QStringList expected = c.windows;
            if (screen != "frame")
                expected << "frmKWP100";
            expected.removeDuplicates();
            expected.sort();
            EXPECT_EQ(windows(*main), expected);
        }
        if (c.orderKept) {
            if (screen != "frame") {
                ASSERT_FALSE(order.isNull());
                EXPECT_EQ(order->grdOrder->Cells(4, row), "7");
            }
        }
        rec.onShow = nullptr;
        closeAll();
        main->close();
        main.reset();
        settle();
    }
}

TEST(TypeAheadDuringAWait, KeysTypedWhileAFormWaitsGoToItAndOnceItHasGoneWaitForTheWaitsEndInOrder)
{
    // A window with a text box, and a form that waits on work.
    QWidget window;
    auto* box = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(box);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    QDialog form(&window);
    auto* formBox = new QLineEdit(&form);
    auto* bar = sg_NewBusyBar(&form);
    auto* lay = new QVBoxLayout(&form);
    lay->addWidget(formBox);
    lay->addWidget(bar);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    formBox->setFocus();

    TBusyWait busy(bar);
    QString formSaw, windowSawDuringWait = "(not looked)", windowSawAtEnd;
    QTimer::singleShot(50, &form, [&] { queueKeys(form.windowHandle(), {{Qt::Key_F}}); });
    QTimer::singleShot(150, &form, [&] {
        formSaw = formBox->text();
        form.hide();
        window.activateWindow();
    });
    QTimer::singleShot(250, &window, [&] { queueKeys(window.windowHandle(), {{Qt::Key_A}, {Qt::Key_B}}); });
    std::atomic<bool> looked{false};
    QTimer::singleShot(350, &window, [&] {
        windowSawDuringWait = box->text();
        looked = true;
    });
    QTimer::singleShot(0, &window, [&] {
        // The work lasts until the window has been looked at during the wait.
        busy.run([&](const std::atomic<bool>&) {
            for (int i = 0; i < 1000 && !looked; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        windowSawAtEnd = box->text();
    });
    for (int i = 0; i < 1000 && box->text() != "ab"; ++i)
        QTest::qWait(10);
    // The form took its key while shown; once it had gone, the keys typed
    // waited for the end of the wait and then came in the order typed.
    EXPECT_EQ(formSaw, "f");
    EXPECT_EQ(windowSawDuringWait, "");
    EXPECT_EQ(windowSawAtEnd, "");
    EXPECT_EQ(box->text(), "ab");
}

} // namespace
