// The error reporter, the shared dialogs (recorded through the modal seam and
// run for real on the offscreen platform), the screen cursor, the status
// panels and the placing of forms.

#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"
#include "session/dialogs/TfrmCMN001.h"
#include "session/dialogs/TfrmCMN002.h"
#include "session/dialogs/TfrmCMN003.h"
#include "session/dialogs/TfrmCMN004.h"
#include "session/dialogs/TfrmCMN008.h"
#include "tests/support/DialogRecorder.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using testsupport::DialogRecorder;

namespace {

class CleanSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Session.LastError;
        savedVersion_ = Session.Env.EXEVersion;
        Session.LastError = {};
        Session.Env.EXEVersion = QStringLiteral("1.00.00");
    }
    void TearDown() override
    {
        Session.LastError = saved_;
        Session.Env.EXEVersion = savedVersion_;
    }

private:
    TLastError saved_;
    QString savedVersion_;
};

QString field(const testsupport::ShownForm& f, const char* name)
{
    return f.fields.value(QString::fromLatin1(name)).toString();
}

// Runs `act` on the modal dialog that is up `ms` from now. A watchdog closes
// whatever is still up after 20 s, so that a broken dialog fails the test
// instead of hanging it.
void whenModal(int ms, std::function<void(QWidget*)> act)
{
    QTimer::singleShot(ms, qApp, [act] {
        QWidget* w = QApplication::activeModalWidget();
        act(w);
    });
}

class Watchdog {
public:
    Watchdog()
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
        });
        timer_.start(20000);
    }

private:
    QTimer timer_;
};

// A key as the user types it: to the widget that has the focus.
void typeKey(QWidget* dialog, Qt::Key key)
{
    ASSERT_NE(dialog, nullptr);
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

} // namespace

// --- the error reporter, recorded ----------------------------------------------

using ErrorReporter = CleanSession;

TEST_F(ErrorReporter, WithoutCommentHasNoSuggestionsAnd320Pixels)
{
    DialogRecorder rec;
    Session.LastError.Message = QStringLiteral("reason");
    sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on : SysUser"), QStringLiteral("SysLogin"),
                        QStringLiteral("GetUser"));
    ASSERT_EQ(rec.shown.size(), 1u);
    const auto& f = rec.shown[0];
    EXPECT_EQ(f.code, QStringLiteral("CMN001"));
    EXPECT_EQ(field(f, "Title"), QStringLiteral("System Error"));
    EXPECT_EQ(field(f, "xErrorNo"), QStringLiteral("999999"));
    EXPECT_EQ(field(f, "xMessage"), QStringLiteral("\rSQL Error on : SysUser"));
    EXPECT_EQ(field(f, "xComment"), QStringLiteral("\r"));
    EXPECT_EQ(field(f, "xPrgName"), QStringLiteral("SysLogin"));
    EXPECT_EQ(field(f, "xRoutine"), QStringLiteral("GetUser"));
    EXPECT_EQ(field(f, "xVersion"), QStringLiteral("1.00.00"));
    EXPECT_EQ(field(f, "xLogMsg"), QString());
    EXPECT_FALSE(f.fields.value(QStringLiteral("Suggestions")).toBool());
    EXPECT_EQ(f.fields.value(QStringLiteral("Height")).toInt(), 320);
    EXPECT_TRUE(Session.LastError.Message.isEmpty());
}

TEST_F(ErrorReporter, CommentShowsInTheSuggestionsAfterACarriageReturn)
{
    DialogRecorder rec;
    const struct {
        const char* comment;
        bool shown;
    } cases[] = {{"Please check your network connection.", true}, {"  \r\n", false}, {"", false}};
    for (const auto& c : cases) {
        Session.LastError.Comment = QString::fromUtf8(c.comment);
        sg_ShowErrorMessage(QStringLiteral("CMN-002"), QStringLiteral("m"), QStringLiteral("DataCMN"),
                            QStringLiteral("ConnectDB_Common"));
        const auto& f = rec.shown.back();
        EXPECT_EQ(f.fields.value(QStringLiteral("Suggestions")).toBool(), c.shown) << c.comment;
        EXPECT_EQ(f.fields.value(QStringLiteral("Height")).toInt() == 320, !c.shown) << c.comment;
        EXPECT_EQ(field(f, "xComment"), QStringLiteral("\r") + QString::fromUtf8(c.comment));
        EXPECT_TRUE(Session.LastError.Comment.isEmpty());
    }
}

TEST_F(ErrorReporter, SecondOfTwoErrorsShowsNoCommentOfTheFirst)
{
    DialogRecorder rec;
    Session.LastError.Message = QStringLiteral("Failed to connect");
    Session.LastError.Comment = QStringLiteral("Please verify the SQL Server driver.");
    Session.LastError.LogMessage = QStringLiteral("extra line");
    sg_ShowErrorMessage(QStringLiteral("VTX-004"), QStringLiteral("first"), QStringLiteral("DataVTX"),
                        QStringLiteral("ConnectDB_VTX"));
    sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("second"), QStringLiteral("X"), QStringLiteral("Y"));

    ASSERT_EQ(rec.errorNumbers(), (QStringList{QStringLiteral("VTX-004"), QStringLiteral("999999")}));
    EXPECT_EQ(field(rec.shown[0], "xComment"), QStringLiteral("\rPlease verify the SQL Server driver."));
    EXPECT_EQ(field(rec.shown[0], "xLogMsg"), QStringLiteral("extra line"));
    EXPECT_EQ(field(rec.shown[1], "xComment"), QStringLiteral("\r"));
    EXPECT_EQ(field(rec.shown[1], "xLogMsg"), QString());
    EXPECT_FALSE(rec.shown[1].fields.value(QStringLiteral("Suggestions")).toBool());
    EXPECT_TRUE(Session.LastError.Message.isEmpty());
    EXPECT_TRUE(Session.LastError.Comment.isEmpty());
    EXPECT_TRUE(Session.LastError.LogMessage.isEmpty());
}

TEST_F(ErrorReporter, EmptiesEveryScratchSlot)
{
    DialogRecorder rec;
    QString seenS1;
    rec.onShow = [&](TModalForm&) { seenS1 = Session.Scratch.S[1]; };
    Session.Scratch.S[1] = QStringLiteral("look-up value");
    Session.Scratch.S[15] = QStringLiteral("x");
    Session.Scratch.I[12] = 7;
    Session.Scratch.D[3] = 1.5;
    Session.Scratch.B[6] = true;
    sg_ShowErrorMessage(QStringLiteral("SLC-004"), QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("r"));
    EXPECT_TRUE(seenS1.isEmpty()); // emptied before the dialog shows
    EXPECT_TRUE(Session.Scratch.S[15].isEmpty());
    EXPECT_EQ(Session.Scratch.I[12], 0);
    EXPECT_EQ(Session.Scratch.D[3], 0.0);
    EXPECT_FALSE(Session.Scratch.B[6]);
}

TEST_F(ErrorReporter, NoPasswordReachesTheDialog)
{
    DialogRecorder rec;
    const QString savedPswd = Session.CommonDB.Pswd;
    Session.CommonDB.Pswd = QStringLiteral("Xy9!secret");
    Session.LastError.Comment = QStringLiteral("Login with Xy9!secret failed");
    Session.LastError.LogMessage = QStringLiteral("Pwd=Xy9!secret");
    sg_ShowErrorMessage(QStringLiteral("CMN-003"),
                        QStringLiteral("Unexpected error: Provider=SQLOLEDB.1;User ID=sa;Password=other-pw;Initial Catalog=C;"
                                       "\r\nUid=sa;PWD = third;x Xy9!secret"),
                        QStringLiteral("DataCMN"), QStringLiteral("ConnectDB_Common"));
    sg_MessageBox(QStringLiteral("bad Password=other-pw"));
    sg_ShowMessage(QStringLiteral("Xy9!secret"), 0);
    Session.CommonDB.Pswd = savedPswd;

    ASSERT_EQ(rec.shown.size(), 3u);
    for (const auto& f : rec.shown)
        for (auto it = f.fields.cbegin(); it != f.fields.cend(); ++it) {
            const QString v = it.value().toString();
            EXPECT_FALSE(v.contains(QStringLiteral("Xy9!secret")) || v.contains(QStringLiteral("other-pw")) ||
                         v.contains(QStringLiteral("third")))
                << f.code.toStdString() << "." << it.key().toStdString() << ": " << v.toStdString();
        }
    EXPECT_TRUE(field(rec.shown[0], "xMessage").contains(QStringLiteral("User ID=sa;Password=****;Initial Catalog=C;")));
}

TEST_F(ErrorReporter, MaskingHidesPasswordValuesAndLeavesOrdinaryWordsAlone)
{
    const TSession saved = Session;
    Session.Customer.Password = QStringLiteral("INVALID");
    Session.Env.SysUserPswd = QStringLiteral("600001");
    Session.CommonDB.Pswd = QStringLiteral("Xy9!secret");
    Session.CompanyDB.DBPswd = QStringLiteral("4711");
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"Password INVALID", "Password INVALID"},
        {"Order 600001 has been made", "Order 600001 has been made"},
        {"Account NOT Setup for Online Ordering", "Account NOT Setup for Online Ordering"},
        {"Uid=sa;PWD = third;Server=x", "Uid=sa;PWD = ****;Server=x"},
        {"User ID=sa;Password=other-pw;Initial Catalog=C;", "User ID=sa;Password=****;Initial Catalog=C;"},
        {"UPDATE DEBMaster SET ECommPswd = 'NEW123' WHERE Account = 'ACC001'",
         "UPDATE DEBMaster SET ECommPswd = '***' WHERE Account = 'ACC001'"},
        {"Login with Xy9!secret failed", "Login with **** failed"},
        {"port 4711 refused", "port **** refused"},
        {"doc 47110 and 14711 stay", "doc 47110 and 14711 stay"},
    };
    for (const Case& c : cases) {
        DialogRecorder rec;
        sg_MessageBox(QString::fromUtf8(c.text));
        ASSERT_EQ(rec.shown.size(), 1u);
        EXPECT_EQ(field(rec.shown[0], "Text").toStdString(), c.shown) << c.text;
    }
    Session = saved;
}

// --- the other dialogs, recorded -------------------------------------------------

using Dialogs = CleanSession;

TEST_F(Dialogs, InfoAndMessageCarryTheirTextAndTimer)
{
    DialogRecorder rec;
    sg_ShowInfoMessage(QStringLiteral("Order saved"), 1500);
    sg_ShowMessage(QStringLiteral("Nothing to print"), 0);
    ASSERT_EQ(rec.shown.size(), 2u);
    EXPECT_EQ(rec.shown[0].code, QStringLiteral("CMN002"));
    EXPECT_EQ(field(rec.shown[0], "Title"), QStringLiteral("System  Information Message"));
    EXPECT_EQ(field(rec.shown[0], "xMessage"), QStringLiteral("Order saved"));
    EXPECT_EQ(rec.shown[0].fields.value(QStringLiteral("xTimer")).toInt(), 1500);
    EXPECT_EQ(rec.shown[1].code, QStringLiteral("CMN003"));
    EXPECT_EQ(field(rec.shown[1], "Title"), QStringLiteral("System Message"));
    EXPECT_EQ(rec.shown[1].fields.value(QStringLiteral("xTimer")).toInt(), 0);
}

TEST_F(Dialogs, AskYesNoAnswersTrueOnlyForYes)
{
    const struct {
        const char* reply;
        bool result;
    } cases[] = {{"YES", true}, {"NO", false}, {"CLOSE", false}, {"CANCEL", false}};
    for (const auto& c : cases) {
        DialogRecorder rec;
        rec.replies = {QString::fromLatin1(c.reply)};
        EXPECT_EQ(sg_AskYesNo(QStringLiteral("Save Order"), QStringLiteral("Save this order?")), c.result) << c.reply;
        ASSERT_EQ(rec.shown.size(), 1u);
        EXPECT_EQ(rec.shown[0].code, QStringLiteral("CMN004"));
        EXPECT_EQ(field(rec.shown[0], "Title"), QStringLiteral("System Prompt"));
        EXPECT_EQ(field(rec.shown[0], "xTitle"), QStringLiteral("Save Order"));
        EXPECT_EQ(field(rec.shown[0], "xMessage"), QStringLiteral("\rSave this order?"));
    }
}

TEST_F(Dialogs, SecurityMessageIsCentredAndMovedRightByTheOffset)
{
    DialogRecorder rec;
    QPoint pos;
    QSize size;
    rec.onShow = [&](TModalForm& f) {
        pos = f.pos();
        size = f.size();
    };
    sg_ShowSecurityMessage(QStringLiteral("KWP-001"), QStringLiteral("TfrmKWP100"), QStringLiteral("FormShow"), 3);
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(rec.shown[0].code, QStringLiteral("CMN008"));
    EXPECT_EQ(field(rec.shown[0], "Title"), QStringLiteral("Security Access"));
    EXPECT_EQ(field(rec.shown[0], "xErrorNo"), QStringLiteral("KWP-001"));
    EXPECT_EQ(field(rec.shown[0], "xPrgName"), QStringLiteral("TfrmKWP100"));
    EXPECT_EQ(field(rec.shown[0], "xRoutine"), QStringLiteral("FormShow"));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(pos, QPoint((screen.width() - size.width()) / 2 + 30, (screen.height() - size.height()) / 2));
}

TEST_F(Dialogs, MessageBoxNamesItsKind)
{
    DialogRecorder rec;
    sg_MessageBox(QStringLiteral("Get Program Version FAILED"));
    sg_MessageBox(QStringLiteral("Done"), false);
    ASSERT_EQ(rec.shown.size(), 2u);
    EXPECT_EQ(field(rec.shown[0], "Text"), QStringLiteral("Get Program Version FAILED"));
    EXPECT_EQ(field(rec.shown[0], "Kind"), QStringLiteral("Error"));
    EXPECT_EQ(field(rec.shown[1], "Kind"), QStringLiteral("Information"));
}

// --- the real dialogs under exec() ----------------------------------------------

using RealDialogs = CleanSession;

TEST_F(RealDialogs, ErrorDialogFillsItsLabelsOnShowAndClosesOnEnter)
{
    Watchdog dog;
    Session.Env.EXEVersion = QStringLiteral("2.05.13");
    Session.LastError.LogMessage = QStringLiteral("log line");
    bool seen = false;
    whenModal(100, [&](QWidget* w) {
        auto* f = qobject_cast<TfrmCMN001*>(w);
        ASSERT_NE(f, nullptr);
        seen = true;
        EXPECT_EQ(f->windowTitle(), QStringLiteral("System Error"));
        EXPECT_EQ(f->lblErrorNo->text(), QStringLiteral("900001"));
        EXPECT_EQ(f->lblPrgName->text(), QStringLiteral("DataVTX"));
        EXPECT_EQ(f->lblRoutine->text(), QStringLiteral("vtx_ExecSQL"));
        EXPECT_EQ(f->lblLogMsg->text(), QStringLiteral("log line"));
        EXPECT_EQ(f->memMessage->toPlainText(), QStringLiteral("\nSQL Error on Command[1] : \nInvalid column"));
        EXPECT_FALSE(f->pnlSuggestions->isVisible());
        EXPECT_EQ(f->height(), 320);
        EXPECT_EQ(sg_StatusTextPanel(f->StatusBar1, 0)->text(), QStringLiteral("CMN001"));
        EXPECT_EQ(sg_StatusTextPanel(f->StatusBar1, 1)->text(), QStringLiteral("System Error"));
        EXPECT_EQ(sg_StatusTextPanel(f->StatusBar1, 2)->text(), QStringLiteral("Version : 2.05.13"));
        EXPECT_FALSE(f->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        typeKey(f, Qt::Key_Return);
    });
    sg_ShowErrorMessage(QStringLiteral("900001"), QStringLiteral("SQL Error on Command[1] : \rInvalid column"),
                        QStringLiteral("DataVTX"), QStringLiteral("vtx_ExecSQL"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(RealDialogs, ErrorDialogWithCommentShowsTheSuggestions)
{
    Watchdog dog;
    Session.LastError.Comment = QStringLiteral("Please contact your database administrator for assistance.");
    bool seen = false;
    whenModal(100, [&](QWidget* w) {
        auto* f = qobject_cast<TfrmCMN001*>(w);
        ASSERT_NE(f, nullptr);
        seen = true;
        EXPECT_TRUE(f->pnlSuggestions->isVisible());
        EXPECT_EQ(f->pnlSuggestions->title(), QStringLiteral("Suggestions / Solutions"));
        EXPECT_EQ(f->memComment->toPlainText(), QStringLiteral("\nPlease contact your database administrator for assistance."));
        EXPECT_GT(f->height(), 320);
        f->btnClose->click();
    });
    sg_ShowErrorMessage(QStringLiteral("CMN-003"), QStringLiteral("m"), QStringLiteral("DataCMN"), QStringLiteral("ConnectDB_Common"));
    EXPECT_TRUE(seen);
}

TEST_F(RealDialogs, MessagesCloseThemselvesAfterTheirTimer)
{
    const struct {
        const char* name;
        std::function<void(int)> show;
    } cases[] = {{"info", [](int ms) { sg_ShowInfoMessage(QStringLiteral("Saved"), ms); }},
                 {"message", [](int ms) { sg_ShowMessage(QStringLiteral("Saved"), ms); }}};
    for (const auto& c : cases) {
        Watchdog dog;
        QString shownText;
        whenModal(100, [&](QWidget* w) {
            if (auto* l = w ? w->findChild<QLabel*>() : nullptr)
                shownText = l->text();
        });
        QElapsedTimer t;
        t.start();
        c.show(1500);
        const qint64 elapsed = t.elapsed();
        EXPECT_GE(elapsed, 1400) << c.name;
        EXPECT_LT(elapsed, 15000) << c.name;
        EXPECT_TRUE(shownText.endsWith(QStringLiteral("Saved"))) << c.name;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
    }
}

TEST_F(RealDialogs, MessageWithoutTimerStaysOpenUntilClosed)
{
    Watchdog dog;
    bool openAfterTwoSeconds = false;
    QString shownText;
    whenModal(2000, [&](QWidget* w) {
        auto* f = qobject_cast<TfrmCMN003*>(w);
        ASSERT_NE(f, nullptr);
        openAfterTwoSeconds = f->isVisible();
        shownText = f->lblMessage->text();
        typeKey(f, Qt::Key_Return);
    });
    sg_ShowMessage(QStringLiteral("Nothing to print"), 0);
    EXPECT_TRUE(openAfterTwoSeconds);
    EXPECT_EQ(shownText, QStringLiteral("\nNothing to print"));
}

TEST_F(RealDialogs, InfoMessageShowsItsTextAfterTwoLineBreaks)
{
    Watchdog dog;
    QString shownText, title;
    whenModal(100, [&](QWidget* w) {
        auto* f = qobject_cast<TfrmCMN002*>(w);
        ASSERT_NE(f, nullptr);
        shownText = f->lblMessage->text();
        title = f->windowTitle();
        typeKey(f, Qt::Key_Enter);
    });
    sg_ShowInfoMessage(QStringLiteral("Order saved"), 0);
    EXPECT_EQ(shownText, QStringLiteral("\n\nOrder saved"));
    EXPECT_EQ(title, QStringLiteral("System  Information Message"));
}

TEST_F(RealDialogs, YesNoByKeyAndClosingWithoutAnswer)
{
    const struct {
        const char* name;
        std::function<void(TfrmCMN004*)> act;
        bool result;
    } cases[] = {
        {"key Y", [](TfrmCMN004* f) { typeKey(f, Qt::Key_Y); }, true},
        {"key N", [](TfrmCMN004* f) { typeKey(f, Qt::Key_N); }, false},
        {"Escape", [](TfrmCMN004* f) { typeKey(f, Qt::Key_Escape); }, false},
        {"window closed", [](TfrmCMN004* f) { f->close(); }, false},
        {"Yes button", [](TfrmCMN004* f) { f->btnYes->click(); }, true},
        {"No button", [](TfrmCMN004* f) { f->btnNo->click(); }, false},
    };
    for (const auto& c : cases) {
        Watchdog dog;
        QString title, message;
        whenModal(100, [&](QWidget* w) {
            auto* f = qobject_cast<TfrmCMN004*>(w);
            ASSERT_NE(f, nullptr) << c.name;
            title = f->lblTitle->text();
            message = f->lblMessage->text();
            c.act(f);
        });
        EXPECT_EQ(sg_AskYesNo(QStringLiteral("Delete Line"), QStringLiteral("Remove this line?")), c.result) << c.name;
        EXPECT_EQ(title, QStringLiteral("Delete Line")) << c.name;
        EXPECT_EQ(message, QStringLiteral("\nRemove this line?")) << c.name;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
    }
}

TEST_F(RealDialogs, SecurityMessageAndMessageBoxCloseOnEnter)
{
    Watchdog dog;
    QString errorNo, contact;
    whenModal(100, [&](QWidget* w) {
        auto* f = qobject_cast<TfrmCMN008*>(w);
        ASSERT_NE(f, nullptr);
        errorNo = f->lblErrorNo->text();
        contact = f->lblContact->text();
        typeKey(f, Qt::Key_Return);
    });
    sg_ShowSecurityMessage(QStringLiteral("KWP-001"), QStringLiteral("TfrmKWP100"), QStringLiteral("FormShow"), 0);
    EXPECT_EQ(errorNo, QStringLiteral("KWP-001"));
    EXPECT_EQ(contact, QStringLiteral("Contact the System Administrator for Access Rights"));

    bool boxSeen = false;
    whenModal(100, [&](QWidget* w) {
        ASSERT_NE(w, nullptr);
        boxSeen = w->windowTitle() == QStringLiteral("Error");
        typeKey(w, Qt::Key_Return);
    });
    sg_MessageBox(QStringLiteral("Get Program Version FAILED"));
    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// --- cursor ----------------------------------------------------------------------

TEST(Cursor, KindsIgnoreCaseAndUnknownKindsChangeNothing)
{
    auto shape = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? static_cast<int>(c->shape()) : -1;
    };
    sg_SetCursor(QStringLiteral("RESET"));
    const struct {
        const char* kind;
        int shape;
    } cases[] = {{"busy", Qt::WaitCursor}, {"WAIT", Qt::WaitCursor}, {"Hand", Qt::PointingHandCursor},
                 {"", Qt::PointingHandCursor}, {"SQL", Qt::BusyCursor}, {"BUSY", Qt::WaitCursor},
                 {"reset", -1}, {"WAIT", -1}};
    for (const auto& c : cases) {
        sg_SetCursor(QString::fromLatin1(c.kind));
        EXPECT_EQ(shape(), c.shape) << c.kind;
    }
}

// --- status panels ---------------------------------------------------------------

namespace {
QColor pixelOf(QWidget* w)
{
    return w->grab().toImage().pixelColor(1, 1);
}
} // namespace

TEST(StatusPanels, KindsDrawInTheirColours)
{
    QStatusBar bar;
    sg_SetupStatusPanels(&bar, {QStringLiteral("KWP100"), QStringLiteral("Place Order"), QStringLiteral("")}, {80, 0, 120});
    bar.resize(600, 26);
    bar.show();
    QApplication::processEvents();
    ASSERT_EQ(sg_StatusPanelCount(&bar), 3);
    TStatusPanel* panel = sg_StatusTextPanel(&bar, 1);
    ASSERT_NE(panel, nullptr);
    const QColor own = pixelOf(panel);

    const struct {
        const char* kind;
        QColor background;
        QColor text;
    } cases[] = {{"Msg", QColor(213, 255, 213), Qt::black},   {"Info", QColor(255, 243, 159), Qt::black},
                 {"Error", QColor(255, 0, 0), Qt::white},     {"Warn", QColor(255, 255, 0), Qt::black},
                 {"Alert", QColor(255, 166, 166), Qt::black}, {"Other", QColor(), Qt::black},
                 {"error", QColor(), Qt::black}};
    for (const auto& c : cases) {
        const TStatusKindStyle style = sg_StatusKindStyle(QString::fromLatin1(c.kind));
        EXPECT_EQ(style.background, c.background) << c.kind;
        EXPECT_EQ(style.text, c.text) << c.kind;

        sg_SetStatusMessage(QString::fromLatin1(c.kind), QStringLiteral("Order saved"), &bar, 1);
        EXPECT_TRUE(panel->ownerDrawn()) << c.kind;
        EXPECT_EQ(panel->messageKind(), QString::fromLatin1(c.kind));
        EXPECT_EQ(panel->messageText(), QStringLiteral("Order saved"));
        // Any other kind keeps the panel's own background.
        const QColor expected = c.background.isValid() ? c.background : panel->palette().color(panel->backgroundRole());
        EXPECT_EQ(pixelOf(panel), expected) << c.kind;
    }

    sg_ResetStatusPanel(&bar, 1);
    EXPECT_FALSE(panel->ownerDrawn());
    EXPECT_EQ(panel->text(), QStringLiteral("Place Order"));
    EXPECT_EQ(pixelOf(panel), own);
}

TEST(StatusPanels, AMessageDrawnIsWhatTheAccessibilityTreeReads)
{
    QStatusBar bar;
    sg_SetupStatusPanels(&bar, {QStringLiteral("KWP210"), QStringLiteral("Transaction Statement")}, {80, 0});
    bar.resize(600, 26);
    bar.show();
    QApplication::processEvents();
    TStatusPanel* panel = sg_StatusTextPanel(&bar, 1);
    ASSERT_NE(panel, nullptr);
    const auto name = [panel] { return QAccessible::queryAccessibleInterface(panel)->text(QAccessible::Name); };
    EXPECT_EQ(name(), "Transaction Statement");
    sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("No Transactions Found for Selected Period"), &bar, 1);
    EXPECT_EQ(name(), "Error: No Transactions Found for Selected Period");
    sg_SetStatusMessage(QStringLiteral("Info"), QStringLiteral("Loading Grid....."), &bar, 1);
    EXPECT_EQ(name(), "Info: Loading Grid.....");
    // A reset gives back the panel's own text, and a new text is read.
    sg_ResetStatusPanel(&bar, 1);
    EXPECT_EQ(name(), "Transaction Statement");
    sg_SetStatusPanelText(&bar, 1, QStringLiteral("View my Account Details"));
    EXPECT_EQ(name(), "View my Account Details");
}

TEST(StatusPanels, AButtonInPanelOneMovesMessagesOnePanelOn)
{
    QStatusBar bar;
    sg_SetupStatusPanels(&bar, {QStringLiteral("KWP200")}, {80});
    sg_AddStatusPanel(&bar, new QPushButton(QStringLiteral("Refresh")), 80);
    sg_SetupStatusPanels(&bar, {QStringLiteral("My Orders"), QStringLiteral("")});
    bar.resize(600, 26);
    bar.show();
    QApplication::processEvents();
    ASSERT_TRUE(sg_StatusPanel1IsButton(&bar));

    sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("No rows"), &bar, 1);
    EXPECT_TRUE(sg_StatusTextPanel(&bar, 2)->ownerDrawn());
    EXPECT_FALSE(sg_StatusTextPanel(&bar, 3)->ownerDrawn());
    EXPECT_EQ(sg_StatusMessagePanel(&bar, 1), sg_StatusTextPanel(&bar, 2));
    EXPECT_EQ(sg_StatusTextPanel(&bar, 2)->messageText(), QStringLiteral("No rows"));
    EXPECT_EQ(pixelOf(sg_StatusTextPanel(&bar, 2)), QColor(255, 0, 0));

    sg_SetStatusMessage(QStringLiteral("Msg"), QStringLiteral("Saved"), &bar, 2);
    EXPECT_EQ(pixelOf(sg_StatusTextPanel(&bar, 3)), QColor(213, 255, 213));

    sg_ResetStatusPanel(&bar, 1);
    EXPECT_FALSE(sg_StatusTextPanel(&bar, 2)->ownerDrawn());
    EXPECT_TRUE(sg_StatusTextPanel(&bar, 3)->ownerDrawn());

    // Numbers outside the six message panels and bars without panels are ignored.
    sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("x"), &bar, 7);
    sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("y"), nullptr, 4);
    EXPECT_EQ(sg_StatusMessagePanel(&bar, 7), nullptr);
    EXPECT_EQ(sg_StatusTextPanel(&bar, 3)->messageText(), QStringLiteral("Saved"));
}

// --- placing forms -----------------------------------------------------------------

TEST(Placing, CentreTopAndLeft)
{
    QWidget form;
    form.resize(301, 201);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const struct {
        int offset, extra;
    } cases[] = {{0, 0}, {3, 30}, {-2, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(sg_CentreTop(&form, c.offset), (screen.height() - 201) / 2 + c.extra) << c.offset;
        EXPECT_EQ(sg_CentreLeft(&form, c.offset), (screen.width() - 301) / 2 + c.extra) << c.offset;
    }
    // A form larger than the screen: div rounds toward zero.
    form.resize(screen.width() + 3, screen.height() + 5);
    EXPECT_EQ(sg_CentreTop(&form, 0), -2);
    EXPECT_EQ(sg_CentreLeft(&form, 0), -1);
}

TEST(Placing, PositionForm)
{
    const QString savedCat = Session.Branch.BranchCategory;
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const struct {
        const char* category;
        int line, col;
        bool stretch;
        int top, left; // added to the centred position
    } cases[] = {{"", 2, 3, false, 20 + 30, 30}, {"H", 2, 0, false, 30 + 30, 0}, {"R", 1, -4, false, 20 + 30, -4},
                 {"H", 0, 0, true, 30, 0},       {"S", -3, 1, true, -3 + 30, 10}};
    for (const auto& c : cases) {
        QWidget form;
        form.resize(400, 300);
        Session.Branch.BranchCategory = QString::fromLatin1(c.category);
        sg_PositionForm(&form, c.line, c.col, c.stretch);
        const int top = (screen.height() - 300) / 2 + c.top;
        EXPECT_EQ(form.pos(), QPoint((screen.width() - 400) / 2 + c.left, top)) << c.category << c.line << c.col;
        EXPECT_EQ(form.height(), c.stretch ? screen.height() - top - 30 : 300) << c.category << c.line;
        EXPECT_EQ(form.width(), 400);
    }
    Session.Branch.BranchCategory = savedCat;
}
