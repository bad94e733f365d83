// The WhatsApp gateway client and its forms against an HTTPS gateway on
// 127.0.0.1 (a throwaway authority's certificate, trusted through the
// network layer's CA-bundle setting) that records the exact requests and
// answers CODE 0, CODE 1, text that is no JSON, or HTTP 500.

#include "NetPeer.h"

#include "output/SysWhatsAppMessage.h"
#include "output/TfrmVTX930.h"
#include "output/TfrmVTX930A.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/StallPeers.h"
#include "tests/support/SuiteSession.h"
#include "tests/support/StatusMessage.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <QTimer>

namespace {

using testsupport::DialogRecorder;
using testsupport::NetPeer;
using testsupport::TrustTestCa;

const QString kToken = QStringLiteral("tok-9f8e7d6c5b4a");
const QString kOk = QStringLiteral(R"({"CODE":"0","MESSAGE":"Queued"})");
const QString kRefused = QStringLiteral(R"({"CODE":"1","MESSAGE":"Insufficient prepaid credit"})");
const QString kBalance =
    QStringLiteral(R"({"CODE":"0","MESSAGE":"OK","ACCOUNT":"ACC9","CO":"VTX","STATUS":"A","BALANCE":"152.456"})");

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class WhatsAppTest : public testsupport::SuiteSession {
protected:
    void SetUp() override
    {
        SuiteSession::SetUp();
        Session.Branch.SHDEB = QStringLiteral("001");
        Session.Env.PDFDir = QString::fromStdString(dir->str()) + QStringLiteral("/PDF/");
        QDir().mkpath(Session.Env.PDFDir);
        pdf = Session.Env.PDFDir + QStringLiteral("ACC001-INV0042-20261217.PDF");
        QPdfWriter w(pdf);
        QPainter p(&w);
        p.drawText(QPointF(200, 400), QStringLiteral("Invoice INV0042"));
        p.end();
        swam_SetTimeouts(5000, 20000);
        swamAttachment.clear();
    }

    void gateway(const QString& base)
    {
        Session.Params.ParamTable = {{"SYS", 186, "", base}, {"SYS", 187, "", "VTX"},  {"SYS", 188, "", "USR1"},
                                     {"SYS", 189, "", kToken}, {"SYS", 190, "", "v1"}, {"SYS", 191, "", "ACC9"}};
    }
    QString base(const NetPeer& peer) const
    {
        return QStringLiteral("https://127.0.0.1:%1/vtx/").arg(peer.port());
    }

    static QString header(const QJsonObject& req, const QString& name)
    {
        for (const QJsonValue& h : req.value("headers").toArray())
            if (h.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
                return h.toArray().at(1).toString();
        return {};
    }
    static QByteArray body(const QJsonObject& req) { return QByteArray::fromBase64(req.value("body").toString().toLatin1()); }
    QStringList phones(const NetPeer& peer) const
    {
        QStringList out;
        for (int i = 1; i <= peer.count("req"); ++i) {
            const QString t = peer.record("req", i).value("target").toString();
            if (!t.contains("/Chat_PUT/"))
                continue;
            const qsizetype a = t.indexOf("&phone=") + 7;
            out << QUrl::fromPercentEncoding(t.mid(a, t.indexOf('&', a) - a).toUtf8());
        }
        return out;
    }

    void addContacts()
    {
        company("INSERT INTO DEBContacts ([CO],[Branch],[Account],[Name],[Surname],[CellPhone],[WhatsAppTxans]) VALUES "
                "('01','001','ACC001','Thandi','Mokoena','0825550001','Y'),"
                "('01','001','ACC001','Anna','Botha','0825550002','Y'),"
                "('01','001','ACC001','Piet','Nel','0825550003','N'),"
                "('01','001','ACC001','Blank','Cell','','Y'),"
                "('01','002','ACC001','Other','Branch','0825550004','Y'),"
                "('01','001','ACC002','Other','Account','0825550005','Y')");
    }

    QString pdf;
};

TEST_F(WhatsAppTest, SendRequestCarriesTheExactAddressHeadersAndThePdfPart)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{200, kOk}});
    gateway(base(peer));
    ASSERT_TRUE(swam_LoadSettings());
    swamPhone = QStringLiteral(" 0821234567 ");
    swamMessage = QStringLiteral("Invoice INV0042 & more");
    swamAttachment = pdf;
    ASSERT_TRUE(swam_SendMessage()) << swamResponse.toStdString();
    EXPECT_EQ(swamResponse, kOk);
    EXPECT_TRUE(Session.LastError.Message.isEmpty());

    ASSERT_EQ(peer.count("req"), 1);
    const QJsonObject req = peer.record("req", 1);
    EXPECT_EQ(req.value("method").toString(), "POST");
    EXPECT_EQ(req.value("target").toString(),
              "/vtx/API/v1/Chat_PUT/?action=SEND_PREPAID_PDF&co=VTX&usercode=USR1&messenger=&account=ACC9"
              "&phone=0821234567&message=Invoice%20INV0042%20%26%20more&deviceid&version");
    EXPECT_EQ(header(req, "Accept"), "*/*");
    EXPECT_EQ(header(req, "User-Agent"), "Mozilla/5.0 (compatible; MyApp/1.0");
    EXPECT_EQ(header(req, "Connection"), "keep-alive");
    EXPECT_EQ(header(req, "Authorization"), "Bearer " + kToken);
    EXPECT_TRUE(header(req, "Content-Type").startsWith("multipart/form-data; boundary="));

    const QByteArray b = body(req);
    const QByteArray disposition = "Content-Disposition: form-data; name=\"pdf\"; filename=\"ACC001-INV0042-20261217.PDF\"";
    ASSERT_TRUE(b.contains(disposition)) << b.left(300).toStdString();
    EXPECT_TRUE(b.contains("Content-Type: application/pdf\r\n\r\n" + fileBytes(pdf) + "\r\n--"));
}

TEST_F(WhatsAppTest, RefusedNonJsonAndServerErrorRepliesFailWithTheirReason)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    gateway(base(peer));
    ASSERT_TRUE(swam_LoadSettings());
    swamPhone = QStringLiteral("0821234567");
    swamMessage = QStringLiteral("Hello");
    swamAttachment.clear();

    struct Case {
        int status;
        QString body;
        QString reason;
    };
    const Case cases[] = {
        {200, kRefused, "WhatsApp Message Sending FAILED\r\rInsufficient prepaid credit"},
        {200, "<html>Gateway down</html>", "WhatsApp Message Sending FAILED\r\r"},
        {500, R"({"CODE":"0"})", "WhatsAPP Message Sending API Error\rHTTP status 500"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        peer.replies({{c.status, c.body}});
        EXPECT_FALSE(swam_SendMessage());
        EXPECT_EQ(Session.LastError.Message, c.reason);
        EXPECT_FALSE(swamResponse.contains(kToken));
        ++n;
        ASSERT_EQ(peer.count("req"), n);
        // No file part without an attachment.
        EXPECT_FALSE(body(peer.record("req", n)).contains("name=\"pdf\""));
    }
}

TEST_F(WhatsAppTest, PrepaidBalanceRequestAndReply)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{200, kBalance}, {200, kRefused}, {200, "not json"}});
    gateway(base(peer));
    ASSERT_TRUE(swam_LoadSettings());

    ASSERT_TRUE(swam_GetPrepaidBalance()) << Session.LastError.Message.toStdString();
    EXPECT_DOUBLE_EQ(Session.Scratch.D[1], 152.46);
    EXPECT_EQ(Session.Scratch.S[1], "VTX");
    EXPECT_EQ(Session.Scratch.S[2], "ACC9");
    EXPECT_EQ(Session.Scratch.S[3], "A");
    const QJsonObject req = peer.record("req", 1);
    EXPECT_EQ(req.value("target").toString(),
              "/vtx/API/v1/GET_CMS/?action=PREPAID_ACCOUNT&co=VTX&usercode=USR1&currency=ZAR&account=ACC9&deviceid&version");
    EXPECT_EQ(header(req, "Content-Type"), "application/json");
    // An empty multipart form: its closing delimiter alone.
    EXPECT_TRUE(body(req).startsWith("--") && body(req).endsWith("--\r\n") && !body(req).contains("Content-Disposition"));
    EXPECT_EQ(header(req, "Authorization"), "Bearer " + kToken);

    EXPECT_FALSE(swam_GetPrepaidBalance());
    EXPECT_EQ(Session.LastError.Message, "WhatsApp Message Sending FAILED\r\rInsufficient prepaid credit");
    EXPECT_FALSE(swam_GetPrepaidBalance());
    EXPECT_EQ(Session.LastError.Message, "WhatsApp Message Sending FAILED\r\r");
}

// A PDF that is not there or came out empty is never sent.
TEST_F(WhatsAppTest, AMissingOrEmptyPdfIsNotSent)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{200, kOk}});
    gateway(base(peer));
    ASSERT_TRUE(swam_LoadSettings());
    swamPhone = QStringLiteral("0821234567");
    swamMessage = QStringLiteral("Hello");
    const QString empty = Session.Env.PDFDir + QStringLiteral("EMPTY.PDF");
    QFile(empty).open(QIODevice::WriteOnly);
    swamAttachment = empty;
    EXPECT_FALSE(swam_SendMessage());
    EXPECT_EQ(Session.LastError.Message, "The PDF to send is empty: " + empty);
    swamAttachment = Session.Env.PDFDir + QStringLiteral("GONE.PDF");
    EXPECT_FALSE(swam_SendMessage());
    EXPECT_EQ(Session.LastError.Message, "The PDF to send is not there: " + swamAttachment);
    EXPECT_EQ(peer.count("req"), 0);
}

TEST_F(WhatsAppTest, TheTokenIsOnlyEverSentToAVerifiedHttpsGateway)
{
    NetPeer peer({"https"});
    peer.replies({{200, kOk}});
    // Not trusted: the certificate is refused and nothing is sent.
    gateway(base(peer));
    ASSERT_TRUE(swam_LoadSettings());
    swamPhone = QStringLiteral("0821234567");
    swamMessage = QStringLiteral("Hello");
    EXPECT_FALSE(swam_SendMessage());
    EXPECT_TRUE(Session.LastError.Message.startsWith("WhatsAPP Message Sending API Error\r"));
    EXPECT_FALSE(Session.LastError.Message.contains(kToken));
    // Plain http is refused before any connection.
    TrustTestCa trust;
    gateway(QStringLiteral("http://127.0.0.1:%1/vtx/").arg(peer.port()));
    ASSERT_TRUE(swam_LoadSettings());
    EXPECT_FALSE(swam_SendMessage());
    EXPECT_EQ(peer.count("req"), 0);
}

TEST_F(WhatsAppTest, ATokenHoldingALineBreakAddsNoHeaderAndSendsNothing)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{200, kOk}});
    gateway(base(peer));
    const QString token = QStringLiteral("tok-1\r\nX-Injected: 1");
    for (TParamRow& r : Session.Params.ParamTable)
        if (r.ParamNo == 189)
            r.ParamValue = token;
    ASSERT_TRUE(swam_LoadSettings());
    swamPhone = QStringLiteral("0821234567");
    swamMessage = QStringLiteral("Hello");
    EXPECT_FALSE(swam_SendMessage());
    EXPECT_EQ(Session.LastError.Message,
              "WhatsAPP Message Sending API Error\rA request header holds a line break; nothing was sent.");
    EXPECT_FALSE(swam_GetPrepaidBalance());
    EXPECT_FALSE(Session.LastError.Message.contains("tok-1"));
    EXPECT_EQ(peer.count("req"), 0);
}

TEST_F(WhatsAppTest, SettingsAreCheckedInOrderAndABlankCompanyCodeHasItsOwnMessage)
{
    struct Case {
        int blankParam;
        const char* message;
    };
    const Case cases[] = {
        {186, "URL is Blank \r\nSystem Parameter [186]"},
        {189, "Token is Blank \r\nSystem Parameter [189]"},
        {188, "vtxChat USER is Blank \r\nSystem Parameter [188]"},
        {190, "vtxChat Version is Blank \r\nSystem Parameter [190]"},
        {187, "vtxChat Company Code is Blank \r\nSystem Parameter [187]"},
        {0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blankParam);
        gateway(QStringLiteral("https://gateway.invalid/"));
        for (TParamRow& r : Session.Params.ParamTable)
            if (r.ParamNo == c.blankParam)
                r.ParamValue = QStringLiteral("  ");
        EXPECT_EQ(swam_LoadSettings(), c.blankParam == 0);
        EXPECT_EQ(swamCheckMessage, c.message);
        EXPECT_EQ(swamAction, "SEND_PREPAID_PDF");
    }
}

// --- the viewer's WhatsApp button and the forms ------------------------------------

TEST_F(WhatsAppTest, WithoutAGatewayTheNoticeIsShownOnlyWhenNoTokenIsSetEither)
{
    int printed = 0;
    auto print = [&](const QString&) { return ++printed, true; };
    DialogRecorder rec;
    QString statusCode;
    rec.onShow = [&](TModalForm& f) {
        if (auto* n = dynamic_cast<TfrmVTX930A*>(&f)) {
            n->show();
            statusCode = sg_StatusTextPanel(n->sbStatus, 0)->text();
            QTest::keyClick(n, Qt::Key_Escape);
        }
    };
    Session.Params.ParamTable = {{"SYS", 186, "", " "}, {"SYS", 189, "", ""}};
    Send_WhatsApp_Report(nullptr, QStringLiteral("ACC001"), QStringLiteral("Invoice"), pdf, print);
    EXPECT_EQ(rec.count("VTX930A"), 1);
    EXPECT_EQ(statusCode, "VTX930A");

    Session.Params.ParamTable = {{"SYS", 186, "", ""}, {"SYS", 189, "", kToken}};
    Send_WhatsApp_Report(nullptr, QStringLiteral("ACC001"), QStringLiteral("Invoice"), pdf, print);
    EXPECT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(printed, 0);
}

class WhatsAppFormTest : public WhatsAppTest {
protected:
    // Opens the form from the viewer's button and lets `drive` use it.
    void run(const QString& account, const std::function<void(TfrmVTX930&)>& drive)
    {
        rec.onShow = [&](TModalForm& f) {
            if (auto* form = dynamic_cast<TfrmVTX930*>(&f)) {
                form->show();
                (void)QTest::qWaitForWindowExposed(form);
                // The balance is asked behind the form's busy bar once it shows.
                QTRY_VERIFY_WITH_TIMEOUT(!form->Opening(), 10000);
                drive(*form);
            }
        };
        Send_WhatsApp_Report(nullptr, account, QStringLiteral("Invoice_INV0042"), pdf,
                             [&](const QString& path) { return printedTo = path, true; });
    }
    static void tick(TfrmVTX930& form, int row)
    {
        QCheckBox* box = form.TickBox(row);
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
        EXPECT_TRUE(box->isChecked());
    }

    DialogRecorder rec;
    QString printedTo;
};

TEST_F(WhatsAppFormTest, TickedContactsAndTypedNumbersAllReceiveTheMessageThenTheFormCloses)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{200, kBalance}, {200, kOk}});
    gateway(base(peer));
    addContacts();

    QStringList grid;
    QString balance, status;
    bool closed = false;
    int closeInterval = 0;
    run(QStringLiteral("ACC001"), [&](TfrmVTX930& form) {
        for (int r = 0; r < form.grdContacts->rowCount(); ++r)
            grid << form.grdContacts->item(r, 1)->text() + "|" + form.grdContacts->item(r, 2)->text();
        balance = form.lblBalance->isVisible() ? form.lblBalance->text() : QString();
        EXPECT_EQ(form.edAttachment->text(), pdf);
        EXPECT_EQ(form.memTitle->toPlainText(), "Invoice_INV0042");
        tick(form, 1);
        QTest::keyClicks(form.edCellNo, QStringLiteral("0831112222;0842223333"));
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
        status = testsupport::statusMessageOf(form.sbStatus).text;
        closeInterval = form.tmrClose->interval();
        EXPECT_TRUE(form.tmrClose->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
        closed = form.result() == QDialog::Accepted;
    });
    EXPECT_EQ(printedTo, pdf);
    EXPECT_EQ(grid, (QStringList{"Anna Botha|0825550002", "Thandi Mokoena|0825550001"}));
    EXPECT_EQ(balance, "Balance : 152.46");
    EXPECT_EQ(phones(peer), (QStringList{"0825550001", "0831112222", "0842223333"}));
    EXPECT_EQ(status, "Message Sent to 0842223333");
    EXPECT_EQ(closeInterval, 2000);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(rec.errorNumbers().isEmpty());
    // Every send carried the PDF.
    for (int i = 2; i <= peer.count("req"); ++i)
        EXPECT_TRUE(body(peer.record("req", i)).contains(fileBytes(pdf)));
}

TEST_F(WhatsAppFormTest, NumbersAreSplitAtSemicolonsAndBlanksAndEmptyPartsAreSkipped)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{200, kBalance}, {200, kOk}});
    gateway(base(peer));
    struct Case {
        QString typed;
        QStringList sent;
    };
    const QList<Case> cases = {
        {" 0821234567 ", {"0821234567"}},
        {"082 123 4567;0831112222", {"082", "123", "4567", "0831112222"}},
        {";;0821111111; ;0822222222;", {"0821111111", "0822222222"}},
        {"0821111111 0822222222", {"0821111111 0822222222"}},
    };
    QStringList before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        before = phones(peer);
        run(QString(), [&](TfrmVTX930& form) {
            EXPECT_FALSE(form.grdContacts->isVisible());
            QTest::keyClicks(form.edCellNo, c.typed);
            QTest::keyClick(&form, Qt::Key_F10);
            QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
        });
        EXPECT_EQ(phones(peer).mid(before.size()), c.sent);
    }
}

TEST_F(WhatsAppFormTest, AFailedSendIsShownAndTheFormStaysOpenForAnotherTry)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{200, kBalance}, {200, kOk}, {200, kRefused}, {200, kOk}});
    gateway(base(peer));
    QString status;
    bool stillOpen = false, timerActive = true, sendEnabled = false;
    QStringList failed;
    run(QString(), [&](TfrmVTX930& form) {
        QTest::keyClicks(form.edCellNo, QStringLiteral("0821111111;0822222222"));
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
        QTest::qWait(50);
        status = testsupport::statusMessageOf(form.sbStatus).text;
        failed = form.FailedTo;
        timerActive = form.tmrClose->isActive();
        stillOpen = form.isVisible();
        sendEnabled = form.btnSend->isEnabled();
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    EXPECT_EQ(failed, QStringList{"0822222222"});
    EXPECT_EQ(status, "Message NOT Sent to 0822222222");
    EXPECT_FALSE(timerActive);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(sendEnabled);
    ASSERT_EQ(rec.errorNumbers(), QStringList{"999-99"});
    const QVariantMap err = rec.shown.back().fields;
    EXPECT_TRUE(err.value("xMessage").toString().contains("Insufficient prepaid credit"));
    EXPECT_EQ(err.value("xPrgName").toString(), "VTX930");
}

TEST_F(WhatsAppFormTest, PressesWaitingWhileASendRunsSendNothingTwice)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{200, kBalance}, {200, kOk}});
    gateway(base(peer));
    run(QString(), [&](TfrmVTX930& form) {
        QTest::keyClicks(form.edCellNo, QStringLiteral("0821111111"));
        // Two more presses queue up; the send lets window messages run while it waits.
        QMetaObject::invokeMethod(form.btnSend, "click", Qt::QueuedConnection);
        QMetaObject::invokeMethod(form.btnSend, "click", Qt::QueuedConnection);
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
    });
    EXPECT_EQ(phones(peer), QStringList{"0821111111"});
}

TEST_F(WhatsAppFormTest, ValidationStopsTheSendWithItsMessage)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{200, kBalance}});
    gateway(base(peer));
    struct Case {
        QString number, message, attachment, status;
    };
    const QList<Case> cases = {
        {"", "Hello", "", "Enter the WhatsApp Number"},
        {"0821234567", " ", "", "Enter Message Text"},
        {"0821234567", "Hello", "/nonexistent/x.PDF", "File Attachment was NOT FOUND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        QString status;
        run(QString(), [&](TfrmVTX930& form) {
            form.memTitle->clear();
            QTest::keyClicks(form.memTitle, c.message);
            form.edAttachment->clear();
            QTest::keyClicks(form.edAttachment, c.attachment);
            QTest::keyClicks(form.edCellNo, c.number);
            QTest::mouseClick(form.btnSend, Qt::LeftButton);
            status = testsupport::statusMessageOf(form.sbStatus).text;
            EXPECT_TRUE(form.isVisible());
            QTest::keyClick(&form, Qt::Key_Escape);
        });
        EXPECT_EQ(status, c.status);
    }
    // Only balance requests reached the gateway.
    for (int i = 1; i <= peer.count("req"); ++i)
        EXPECT_TRUE(peer.record("req", i).value("target").toString().contains("/GET_CMS/"));
}

TEST_F(WhatsAppFormTest, AFailedBalanceOnOpeningIsReportedAndClosesTheForm)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{500, "oops"}});
    gateway(base(peer));
    bool closed = false;
    run(QString(), [&](TfrmVTX930& form) { QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 5000); closed = true; });
    EXPECT_TRUE(closed);
    ASSERT_EQ(rec.errorNumbers(), QStringList{"999-99"});
    EXPECT_EQ(rec.shown.back().fields.value("xRoutine").toString(), "WhatsAPP Settings : Formshow");
    EXPECT_EQ(rec.shown.back().fields.value("xMessage").toString(), "\rWhatsAPP Message Sending API Error\rHTTP status 500");
}

TEST_F(WhatsAppFormTest, ASlowGatewayFailsEachNumberWithinItsLimitWhileTheFormKeepsAnswering)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{200, kBalance}, {200, kOk}}, {0, 30});
    gateway(base(peer));
    const int limitMs = 1500;
    swam_SetTimeouts(5000, limitMs);
    qint64 elapsed = 0;
    int ticksWhileBusy = 0;
    QStringList failed;
    bool open = false;
    run(QString(), [&](TfrmVTX930& form) {
        QTest::keyClicks(form.edCellNo, QStringLiteral("0821111111;0822222222"));
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { ticksWhileBusy += form.Busy() && form.pbBusy->isVisible() && !form.btnSend->isEnabled(); });
        tick.start(20);
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(&form, Qt::Key_F10);
        elapsed = clock.elapsed();
        failed = form.FailedTo;
        open = form.isVisible();
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    EXPECT_EQ(failed, (QStringList{"0821111111", "0822222222"}));
    EXPECT_GE(elapsed, 2 * limitMs - 200);
    EXPECT_LT(elapsed, 2 * (2 * limitMs)); // two limits, with a margin of 2x
    EXPECT_GE(ticksWhileBusy, 30);
    EXPECT_TRUE(open);
    ASSERT_EQ(rec.errorNumbers(), QStringList{"999-99"});
    EXPECT_TRUE(rec.shown.back().fields.value("xMessage").toString().contains("WhatsAPP Message Sending API Error\r"));
    EXPECT_EQ(phones(peer), (QStringList{"0821111111", "0822222222"}));
}

TEST_F(WhatsAppFormTest, CancelStopsTheSendsAndKeepsTheFormWithTheNumbersNotSent)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{200, kBalance}, {200, kOk}}, {0, 30});
    gateway(base(peer));
    qint64 elapsed = 0;
    QString status;
    bool open = false;
    run(QString(), [&](TfrmVTX930& form) {
        QTest::keyClicks(form.edCellNo, QStringLiteral("0821111111;0822222222"));
        // Timed from the click on Cancel, however late a loaded machine runs it.
        QElapsedTimer clock;
        QTimer::singleShot(500, &form, [&form, &clock] {
            clock.start();
            QTest::mouseClick(form.btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
        elapsed = clock.isValid() ? clock.elapsed() : -1;
        status = testsupport::statusMessageOf(form.sbStatus).text;
        open = form.isVisible();
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    EXPECT_GE(elapsed, 0) << "the send ended before Cancel was clicked";
    EXPECT_LT(elapsed, 2000); // a cancel ends the wait within 1 s, with a margin of 2x
    EXPECT_EQ(status, "Sending Cancelled - Message NOT Sent to 0821111111; 0822222222");
    EXPECT_TRUE(open);
    EXPECT_TRUE(rec.errorNumbers().isEmpty());
    // The second number was never tried.
    EXPECT_EQ(phones(peer), QStringList{"0821111111"});
}

TEST_F(WhatsAppFormTest, TheBalanceIsAskedBehindTheBusyBarAndEscapeThereClosesTheFormQuietly)
{
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{200, kBalance}}, {1});
    gateway(base(peer));
    // Left to finish, then cancelled with Esc while it waits.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "finished");
        rec.shown.clear();
        bool opening = false, bar = false, sendEnabled = true, escaped = false, closed = false;
        int ticks = 0;
        QString balance;
        rec.onShow = [&](TModalForm& f) {
            auto* form = dynamic_cast<TfrmVTX930*>(&f);
            if (!form)
                return;
            // A timer of the user-interface thread looks at the form while the balance is awaited.
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                ++ticks;
                if (!form->Busy())
                    return;
                opening = form->Opening();
                bar = form->pbBusy->isVisible();
                sendEnabled = form->btnSend->isEnabled();
                if (cancel && !escaped && ticks > 10) {
                    escaped = true;
                    QTest::keyClick(form, Qt::Key_Escape);
                }
            });
            tick.start(20);
            form->show();
            QTRY_VERIFY_WITH_TIMEOUT(!form->Opening(), 5000);
            balance = form->lblBalance->isVisible() ? form->lblBalance->text() : QString();
            closed = !form->isVisible();
            if (!closed)
                QTest::keyClick(form, Qt::Key_Escape);
        };
        Send_WhatsApp_Report(nullptr, QString(), QStringLiteral("Invoice_INV0042"), pdf,
                             [](const QString&) { return true; });
        EXPECT_TRUE(opening);
        EXPECT_TRUE(bar);
        EXPECT_FALSE(sendEnabled);
        EXPECT_GE(ticks, 10);
        EXPECT_EQ(balance, cancel ? QString() : QStringLiteral("Balance : 152.46"));
        EXPECT_EQ(closed, cancel);
        EXPECT_TRUE(rec.errorNumbers().isEmpty());
    }
}

TEST_F(WhatsAppFormTest, EscapeEndsTheBalanceWaitAtOnceOnAGatewaySilentOrTricklingInTheHandshake)
{
    // Never a word after the connect; or a TLS record whose body comes a byte at a time.
    auto silent = testsupport::StallPeer::silent();
    auto trickling = testsupport::StallPeer::trickle(QByteArray("\x16\x03\x03\x01\x00", 5) + QByteArray(256, '\x01'), 300);
    swam_SetTimeouts(20000, 30000);
    for (const auto* peer : {silent.get(), trickling.get()}) {
        SCOPED_TRACE(peer == silent.get() ? "silent" : "trickling");
        gateway(QStringLiteral("https://%1/vtx/").arg(peer->hostPort()));
        rec.shown.clear();
        qint64 escAt = -1, closedAt = -1;
        int ticksWhileOpening = 0;
        rec.onShow = [&](TModalForm& f) {
            auto* form = dynamic_cast<TfrmVTX930*>(&f);
            if (!form)
                return;
            QElapsedTimer clock;
            clock.start();
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                if (!form->Opening())
                    return;
                if (++ticksWhileOpening == 25) {
                    escAt = clock.elapsed();
                    QTest::keyClick(form, Qt::Key_Escape);
                }
            });
            tick.start(20);
            form->show();
            QTRY_VERIFY_WITH_TIMEOUT(!form->Opening(), 40000);
            closedAt = clock.elapsed();
            if (form->isVisible())
                QTest::keyClick(form, Qt::Key_Escape);
        };
        Send_WhatsApp_Report(nullptr, QString(), QStringLiteral("Invoice_INV0042"), pdf,
                             [](const QString&) { return true; });
        ASSERT_GE(escAt, 0);
        // Within a second of the Esc; the limits left were 20 s and more.
        EXPECT_LT(closedAt - escAt, 2000);
        EXPECT_GE(peer->accepted(), 1);
        EXPECT_TRUE(rec.errorNumbers().isEmpty());
    }
}

// Pictures of the two forms for a look by eye, when VTX_SHOTS_DIR names a folder.
TEST_F(WhatsAppFormTest, Screenshot)
{
    const QString shots = qEnvironmentVariable("VTX_SHOTS_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "VTX_SHOTS_DIR not set";
    TrustTestCa trust;
    NetPeer peer({"https"});
    peer.replies({{200, kBalance}});
    gateway(base(peer));
    addContacts();
    run(QStringLiteral("ACC001"), [&](TfrmVTX930& form) {
        tick(form, 0);
        QTest::keyClicks(form.edCellNo, QStringLiteral("0831112222;0842223333"));
        form.grab().save(shots + "/VTX930.png");
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    TfrmVTX930A notice;
    notice.show();
    (void)QTest::qWaitForWindowExposed(&notice);
    notice.grab().save(shots + "/VTX930A.png");
}

} // namespace
