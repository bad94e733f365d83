// Keys that act on what has the focus: Enter on a tool button presses it,
// "Remove Condition" removes the condition being edited, the error dialog's
// texts are read, scrolled and copied by keys, and side buttons show their key.

#include "session/GridFilter.h"
#include "session/dialogs/SysFormKit.h"
#include "session/dialogs/TfrmCMN001.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, mods);
}

TEST(Keys, EnterPressesTheToolButtonThatHasTheFocusAndOnlyThatOne)
{
    QDialog dlg;
    auto* lay = new QVBoxLayout(&dlg);
    auto* edit = new QLineEdit(&dlg);
    auto* lookup = new QToolButton(&dlg);
    lookup->setText("...");
    auto* ok = new QPushButton("OK", &dlg);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    lay->addWidget(edit);
    lay->addWidget(lookup);
    lay->addWidget(ok);
    QSignalSpy lookups(lookup, &QToolButton::clicked);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    edit->setFocus();
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), lookup);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        press(key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(dlg.isVisible()) << "Enter went to the dialog's default button";
    }
    EXPECT_EQ(lookups.count(), 2);
    // Ctrl+Enter is not the button's; elsewhere Enter is the dialog's.
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(lookups.count(), 2);
    edit->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(lookups.count(), 2);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(Keys, RemoveConditionRemovesTheConditionThatHoldsTheFocus)
{
    QDialog dlg;
    auto* editor = new TGridFilterEditor(&dlg);
    (new QVBoxLayout(&dlg))->addWidget(editor);
    editor->SetColumns({"Account", "Amount"}, {"Account", "Amount"});
    editor->AddCondition();
    editor->AddCondition();
    QTableWidget* g = editor->grdConditions;
    ASSERT_EQ(g->rowCount(), 2);
    auto* first = qobject_cast<QLineEdit*>(g->cellWidget(0, 2));
    auto* second = qobject_cast<QLineEdit*>(g->cellWidget(1, 2));
    ASSERT_TRUE(first && second);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    second->setFocus();
    QTest::keyClicks(second, "second");
    // Shift+Tab back into the first row's value, which is typed in.
    for (int i = 0; i < 8 && QApplication::focusWidget() != first; ++i)
        press(Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), first);
    QTest::keyClicks(first, "first");
    // Then Remove Condition, by the mouse and by keys.
    QTest::mouseClick(editor->btnRemove, Qt::LeftButton);
    ASSERT_EQ(g->rowCount(), 1);
    EXPECT_EQ(qobject_cast<QLineEdit*>(g->cellWidget(0, 2))->text(), "second");

    editor->AddCondition();
    auto* third = qobject_cast<QLineEdit*>(g->cellWidget(1, 2));
    qobject_cast<QLineEdit*>(g->cellWidget(0, 2))->setFocus();
    editor->btnRemove->setFocus();
    press(Qt::Key_Return);
    ASSERT_EQ(g->rowCount(), 1);
    EXPECT_EQ(g->cellWidget(0, 2), third);
}

TEST(Keys, TheSystemErrorTextsAreReachedByTabScrolledAndCopied)
{
    QString longText;
    for (int i = 1; i <= 60; ++i)
        longText += QString("line %1 of the error\r").arg(i);
    TfrmCMN001 form;
    form.xErrorNo = "999999";
    form.xMessage = longText;
    form.xComment = "Please contact your database administrator for assistance.";
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_EQ(QApplication::focusWidget(), form.btnClose);
    QSet<QWidget*> reached;
    for (int i = 0; i < 6; ++i) {
        press(Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    EXPECT_TRUE(reached.contains(form.memMessage));
    EXPECT_TRUE(reached.contains(form.memComment));
    EXPECT_TRUE(reached.contains(form.btnClose));

    // Scrolled by keys, the whole text selected and copied, nothing changed.
    form.memMessage->setFocus();
    const int top = form.memMessage->verticalScrollBar()->value();
    press(Qt::Key_PageDown);
    press(Qt::Key_PageDown);
    EXPECT_GT(form.memMessage->verticalScrollBar()->value(), top);
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().contains("line 60 of the error"));
    press(Qt::Key_X);
    EXPECT_EQ(form.memMessage->toPlainText().count("line "), 60);
    // Enter still closes the dialog from the texts.
    press(Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
}

TEST(Keys, SideButtonsShowTheirKeys)
{
    QWidget owner;
    struct Case {
        QKeySequence key;
        QString tip;
        QString shown;
    };
    const std::vector<Case> cases = {
        {QKeySequence(Qt::Key_F10), {}, "Save [F10]"},
        {QKeySequence(Qt::Key_Insert), {}, "Save [Ins]"},
        {QKeySequence(Qt::CTRL | Qt::Key_Return), {}, "Save [Ctrl+Enter]"},
        {QKeySequence(Qt::CTRL | Qt::Key_S), {}, "Save [Ctrl+S]"},
        // The window's own key, named in the tool tip.
        {{}, "Save (Esc)", "Save [Esc]"},
        {{}, {}, "Save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        auto* a = new QAction("Save", &owner);
        a->setShortcut(c.key);
        if (!c.tip.isEmpty())
            a->setToolTip(c.tip);
        QToolButton* b = sg_NavItem(a, &owner);
        EXPECT_EQ(b->text(), c.shown);
        EXPECT_EQ(a->text(), "Save");
    }
}

} // namespace
