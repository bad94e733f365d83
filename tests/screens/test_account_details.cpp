// "My Account Details" on the demo: the account record as shown, and the
// online password change through the real editor and button, proved by
// signing in again through the real sign-in dialog.

#include "screens/ModuleForms.h"
#include "screens/TfrmKWP400.h"
#include "session/dialogs/SysFormKit.h"
#include "tests/screens/AccountScreensFixture.h"
#include "tests/support/StatusMessage.h"

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QTest>

using namespace accounttests;

namespace {

class AccountDetails : public AccountScreensFixture {
protected:
    TfrmKWP400* openScreen() { return openModule<TfrmKWP400>("KWP400", "View my Account"); }

    // The screen in the main window's area, as the "My Details" button opens
    // it; the area closes with this.
    struct InMainWindow {
        InMainWindow()
        {
            area.resize(1000, 700);
            area.show();
            area.activateWindow();
            active = QTest::qWaitForWindowActive(&area);
            smdi_SetMdiArea(&area);
            form = qobject_cast<TfrmKWP400*>(smdi_CreateModuleForm("KWP400", "View my Account"));
            if (form) {
                smdi_PlaceAndShow(form, 10);
                QTest::qWait(20);
            }
        }
        ~InMainWindow()
        {
            area.closeAllSubWindows();
            processDeletes();
            smdi_SetMdiArea(nullptr);
        }
        QMdiArea area;
        bool active = false;
        TfrmKWP400* form = nullptr;
    };

    // "Reset Password", the new password typed, "Save" clicked.
    static void changePassword(TfrmKWP400& f, const QString& typed)
    {
        QTest::mouseClick(f.dxResetPswd, Qt::LeftButton);
        ASSERT_TRUE(f.grpPswd->isEnabled());
        ASSERT_TRUE(f.btnSavePswd->isVisible());
        QTest::keyClicks(f.edPswd, typed);
        QTest::mouseClick(f.btnSavePswd, Qt::LeftButton);
    }

    QString storedPassword(const char* account = "ACC001")
    {
        return ask(std::string("SELECT ECommPswd FROM DEBMaster WHERE Account = '") + account + "'");
    }

    // Status panel 1 as the customer sees it: a message while one is drawn there.
    static QString panel1(const TMdiChildForm& f)
    {
        const testsupport::StatusMessage m = testsupport::statusMessageOf(f.statusBar());
        return m.shown ? m.kind + ": " + m.text : QString();
    }
};

TEST_F(AccountDetails, ShowsTheAccountButNeverThePassword)
{
    signIn("ACC002", "HILL02");
    DialogRecorder rec;
    TfrmKWP400* f = openScreen();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "My Account Details");
    EXPECT_EQ(sg_StatusTextPanel(f->statusBar(), 0)->text(), "KWP400");
    EXPECT_EQ(sg_StatusTextPanel(f->statusBar(), 1)->text(), "View my Account Details");
    EXPECT_EQ(queryText(f->Query1.SQL).replace("'ACC002'", "'ACC001'"), corpusText("screens_account.sql", "TfrmKWP400.ExtractData"));

    const std::pair<const char*, const char*> shown[] = {
        {"Account", "ACC002"},         {"Name", "Hilltop Cafe"},
        {"TradeName", "Hilltop Coffee & Eats"},
        {"BusAddress1", "3 Kloof Street"}, {"BusAddress4", "Western Cape"},
        {"BusPostCode", "8001"},        {"PostAddress1", "PO Box 102"},
        {"PostCode", "8001"},           {"Telephone", "021 555 0202"},
        {"Email", "hello@hilltopcafe.example"}, {"Contact", "Sipho Nkosi"},
        {"CellPhone", "0820000202"},    {"CORegNo", "2018/000202/07"},
    };
    for (const auto& [column, value] : shown)
        EXPECT_EQ(f->Box(column)->text(), value) << column;
    for (QLineEdit* e : f->findChildren<QLineEdit*>())
        if (e != f->edPswd) {
            EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
            // Drawn as read-only, not as a white box that takes typing.
            EXPECT_EQ(e->palette().color(QPalette::Base), e->palette().color(QPalette::Window)) << e->objectName().toStdString();
            EXPECT_NE(e->text(), "HILL02") << e->objectName().toStdString();
        }

    // The password group is closed: no caption, disabled, no save button; its box empty and masked.
    EXPECT_EQ(f->grpPswd->title(), "");
    EXPECT_FALSE(f->grpPswd->isEnabled());
    EXPECT_FALSE(f->btnSavePswd->isVisible());
    EXPECT_EQ(f->edPswd->text(), "");
    EXPECT_EQ(f->edPswd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(described(rec), QStringList{});

    // "Reset Password" opens it with its caption.
    QTest::mouseClick(f->dxResetPswd, Qt::LeftButton);
    EXPECT_EQ(f->grpPswd->title(), "[ Reset Password ]");
    EXPECT_TRUE(f->grpPswd->isEnabled());
    EXPECT_TRUE(f->btnSavePswd->isVisible());
    EXPECT_TRUE(f->edPswd->hasFocus() || !f->isActiveWindow());
}

TEST_F(AccountDetails, OpensWithTheFocusOnTheFirstFieldNotOnExit)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    InMainWindow w;
    ASSERT_TRUE(w.active);
    TfrmKWP400* f = w.form;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), f->Box("BusAddress1"));
    // Tab goes on through the fields.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f->Box("BusAddress2"));
}

TEST_F(AccountDetails, AfterTheSaveTheFocusGoesOnToTheFormsNextControl)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    InMainWindow w;
    ASSERT_TRUE(w.active);
    TfrmKWP400* f = w.form;
    ASSERT_NE(f, nullptr);
    auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    // Back along the fields to "Reset Password"; Space opens the group.
    for (int i = 0; i < 30 && QApplication::focusWidget() != f->dxResetPswd; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), f->dxResetPswd);
    key(Qt::Key_Space);
    ASSERT_EQ(QApplication::focusWidget(), f->edPswd);
    QTest::keyClicks(f->edPswd, "next26");
    key(Qt::Key_Return);
    EXPECT_EQ(panel1(*f), "Msg: Password Updated");
    EXPECT_EQ(storedPassword(), "NEXT26");
    EXPECT_FALSE(f->grpPswd->isEnabled());

    // Something of the form has the focus, outside the shut group, and Tab
    // goes on from there inside the form.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(f->isAncestorOf(focus)) << focus->objectName().toStdString();
    EXPECT_FALSE(f->grpPswd->isAncestorOf(focus));
    key(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(f->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(AccountDetails, NewPasswordSignsInAfterSigningOut)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP400* f = openScreen();
    ASSERT_NE(f, nullptr);
    // Typed in lower case with a quote: the box types it as the sign-in does.
    changePassword(*f, "new'pw 26");
    EXPECT_EQ(panel1(*f), "Msg: Password Updated");
    EXPECT_EQ(described(rec), QStringList{});
    EXPECT_EQ(storedPassword(), "NEW'PW 26");
    EXPECT_EQ(rtrim(gData->vUpdSQL.Text()).replace("NEW''PW 26", "MY''PASS26"),
              corpusText("screens_account.sql", "TfrmKWP400.btnSavePswdClick"));
    // The group closes again and keeps nothing typed.
    EXPECT_FALSE(f->grpPswd->isEnabled());
    EXPECT_EQ(f->grpPswd->title(), "");
    EXPECT_FALSE(f->btnSavePswd->isVisible());
    EXPECT_EQ(f->edPswd->text(), "");

    signOut();
    DialogRecorder refused;
    EXPECT_EQ(signIn("ACC001", "GREEN01", &refused), "START");
    EXPECT_EQ(described(refused), (QStringList{"KWP999", "CMN001 999999 Password INVALID"}));

    signOut();
    EXPECT_EQ(signIn("ACC001", "new'pw 26"), "OK");
    EXPECT_EQ(Session.Customer.Account, "ACC001");
}

TEST_F(AccountDetails, NewPasswordGoesToTheRowTheSignInReads)
{
    // Debtors are shared from branch 003, where the account stands too (with
    // a password of its own); the sign-in reads the row of its own branch 001.
    exec("UPDATE SYSBRShare SET SHDEB = '003' ;"
         "INSERT INTO DEBMaster (CO, Branch, Account, Name, ECommInd, ECommPswd) "
         "VALUES ('01', '003', 'ACC001', 'Greenway Shared Debtors', 'Y', 'BRANCH3') ;");
    signIn("ACC001", "GREEN01");
    ASSERT_EQ(Session.Branch.SHDEB, "003");
    DialogRecorder rec;
    TfrmKWP400* f = openScreen();
    ASSERT_NE(f, nullptr);
    // The details are the shared branch's.
    EXPECT_EQ(f->Box("Name")->text(), "Greenway Shared Debtors");
    changePassword(*f, "FRESH26");
    EXPECT_EQ(panel1(*f), "Msg: Password Updated");
    EXPECT_EQ(described(rec), QStringList{});
    EXPECT_EQ(ask("SELECT ECommPswd FROM DEBMaster WHERE Account = 'ACC001' AND Branch = '001'"), "FRESH26");
    EXPECT_EQ(ask("SELECT ECommPswd FROM DEBMaster WHERE Account = 'ACC001' AND Branch = '003'"), "BRANCH3");

    signOut();
    DialogRecorder refused;
    EXPECT_EQ(signIn("ACC001", "GREEN01", &refused), "START");
    EXPECT_EQ(described(refused), (QStringList{"KWP999", "CMN001 999999 Password INVALID"}));
    signOut();
    EXPECT_EQ(signIn("ACC001", "FRESH26"), "OK");
}

TEST_F(AccountDetails, PasswordBoxTakesAtMostTenCharacters)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP400* f = openScreen();
    ASSERT_NE(f, nullptr);
    changePassword(*f, "abcdefghijKL");
    EXPECT_EQ(storedPassword(), "ABCDEFGHIJ");
    EXPECT_EQ(panel1(*f), "Msg: Password Updated");
}

TEST_F(AccountDetails, BlankPasswordIsRefusedAndNothingIsWritten)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP400* f = openScreen();
    ASSERT_NE(f, nullptr);
    for (const char* typed : {"", "   "}) {
        changePassword(*f, typed);
        EXPECT_EQ(panel1(*f), "Error: The Password can NOT be blank") << typed;
        EXPECT_EQ(storedPassword(), "GREEN01");
        // The group stays open for another try.
        EXPECT_TRUE(f->grpPswd->isEnabled());
        EXPECT_TRUE(f->btnSavePswd->isVisible());
        f->edPswd->clear();
    }
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(AccountDetails, NoRowChangedIsNotReportedAsUpdated)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP400* f = openScreen();
    ASSERT_NE(f, nullptr);
    // The back office moves the account away while the screen is open.
    exec("UPDATE DEBMaster SET Account = 'ACC001X' WHERE Account = 'ACC001' ;");
    changePassword(*f, "OTHER9");
    EXPECT_EQ(panel1(*f), "Error: Password NOT Updated");
    EXPECT_EQ(storedPassword("ACC001X"), "GREEN01");
    EXPECT_EQ(described(rec), QStringList{});
    EXPECT_FALSE(f->grpPswd->isEnabled());
}

TEST_F(AccountDetails, FailedUpdateNeverWritesTheNewPasswordAnywhere)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP400* f = openScreen();
    ASSERT_NE(f, nullptr);
    exec("DROP TABLE DEBMaster ;");
    changePassword(*f, "SECRET77");
    ASSERT_EQ(rec.errorNumbers(), QStringList{"900001"});
    EXPECT_FALSE(rec.shown[0].fields.value("xMessage").toString().contains("SECRET77"));
    EXPECT_NE(panel1(*f), "Msg: Password Updated");
    EXPECT_FALSE(f->grpPswd->isEnabled());

    QFile dump(appDir + "SQL/SQLError-Veltrix.TXT");
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_TRUE(text.startsWith("UPDATE DEBMaster SET  ECommPswd = '***' WHERE CO = '01'")) << text.toStdString();
    EXPECT_FALSE(text.contains("SECRET77"));
}

} // namespace
