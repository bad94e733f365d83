// Mailing a report's PDF: through the program's SMTP form against loopback
// SMTP servers (STARTTLS with AUTH, implicit TLS, one without STARTTLS) that
// present a certificate of a throwaway authority, and through the desktop
// mail client, replaced on PATH by a recorder. The forms are driven with
// real key presses and clicks; dialogs are recorded.

#include "NetPeer.h"

#include "output/Send_Outlook_Mail.h"
#include "output/Send_SMTP_Mail.h"
#include "output/SysReport.h"
#include "output/TfrmREP000A.h"
#include "platform/net/SmtpClient.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/SuiteSession.h"
#include "tests/support/StatusMessage.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QApplication>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

using testsupport::DialogRecorder;
using testsupport::NetPeer;
using testsupport::TempDir;
using testsupport::TrustTestCa;

// A small real PDF at path, as the viewer would print it.
bool writePdf(const QString& path, const QString& text)
{
    QPdfWriter w(path);
    w.setTitle(text);
    QPainter p(&w);
    if (!p.isActive())
        return false;
    p.drawText(QPointF(200, 400), text);
    p.end();
    return QFileInfo(path).size() > 0;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

struct MimePart {
    QByteArray headers, body;
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : headers.split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith(name.toLower() + ':'))
                return l.mid(name.size() + 1).trimmed();
        }
        return {};
    }
    QByteArray decoded() const { return QByteArray::fromBase64(body); }
};

// The top headers and the parts of a multipart mail.
struct Mail {
    MimePart top;
    QList<MimePart> parts;
};

Mail parseMail(const QByteArray& text)
{
    Mail m;
    const qsizetype split = text.indexOf("\r\n\r\n");
    m.top.headers = text.left(split);
    const QByteArray type = m.top.header("Content-Type");
    const qsizetype b = type.indexOf("boundary=\"");
    const QByteArray boundary = "--" + type.mid(b + 10, type.indexOf('"', b + 10) - b - 10);
    const QList<QByteArray> chunks = text.mid(split + 4).split('\n');
    MimePart* cur = nullptr;
    bool inHeaders = false;
    for (const QByteArray& raw : chunks) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (line == boundary || line == boundary + "--") {
            m.parts.append(MimePart{});
            cur = &m.parts.last();
            inHeaders = true;
            continue;
        }
        if (!cur)
            continue;
        if (inHeaders) {
            if (line.isEmpty())
                inHeaders = false;
            else
                cur->headers += line + "\n";
        } else {
            cur->body += line;
        }
    }
    if (!m.parts.isEmpty() && m.parts.last().headers.isEmpty())
        m.parts.removeLast();
    return m;
}

class MailTest : public testsupport::SuiteSession {
protected:
    void SetUp() override
    {
        SuiteSession::SetUp();
        pdfDir = QString::fromStdString(dir->str()) + QStringLiteral("/PDF/");
        Session.Env.AppDir = QString::fromStdString(dir->str()) + QLatin1Char('/');
        Session.Env.PDFDir = pdfDir;
        Session.Env.LogsDir = QString::fromStdString(dir->str()) + QStringLiteral("/LOGS/");
        Session.Company.COName = QStringLiteral("Green Valley Traders");
        Session.Company.COEMail = QStringLiteral("office@greenvalley.test");
        sr_ResetReportParams();
        sg_SetMailServerTimeouts(5000, 30000);
    }
    void TearDown() override
    {
        sg_SetImplicitTLSPort(465);
        SuiteSession::TearDown();
    }

    void mailSettings(int port, const QString& user = QStringLiteral("mailer"),
                      const QString& password = QStringLiteral("Pa55-word"))
    {
        Session.Params.ParamTable = {{"CO", 56, "", "127.0.0.1"},
                                     {"CO", 57, "", QString::number(port)},
                                     {"CO", 58, "", user},
                                     {"CO", 59, "", password},
                                     {"CO", 60, "", "reports@greenvalley.test"}};
    }

    // The mail settings of a loopback server, and a default recipient.
    void settingsFor(const NetPeer& peer)
    {
        mailSettings(peer.port());
        DefMailTo = QStringLiteral("buyer@client.test");
    }

    // The viewer's print routine: writes a PDF and keeps the path it was given.
    TPrintReportToPDF printer()
    {
        return [this](const QString& path) {
            printedTo << path;
            return writePdf(path, QStringLiteral("Invoice INV0042"));
        };
    }

    // Shows the mail form through the recorder, typing the body and pressing
    // "Send Mail" as a user would.
    void sendThroughForm(DialogRecorder& rec, const QString& body = QStringLiteral("Please find your invoice."))
    {
        rec.onShow = [&, body](TModalForm& f) {
            if (f.formCode() != QLatin1String("REP000A"))
                return;
            auto& form = static_cast<TfrmREP000A&>(f);
            form.show();
            QTest::keyClicks(form.memBody, body);
            QTest::mouseClick(form.btnSendMail, Qt::LeftButton);
            formStillOpen = form.isVisible();
            formFields = form.fields();
            formStatus = testsupport::statusMessageOf(form.sbStatus).text;
        };
    }

    QString logFile() const { return Session.Env.LogsDir + QStringLiteral("SendMail_Error.log"); }

    QString pdfDir;
    QStringList printedTo;
    bool formStillOpen = false;
    QVariantMap formFields;
    QString formStatus; // the form's status panel 1 after "Send Mail"
};

TEST_F(MailTest, StartTlsWithAuthDeliversThePdfIntactNamedByAccountDocumentAndDate)
{
    TrustTestCa trust;
    NetPeer peer({"smtp", "starttls", "mailer", "Pa55-word"});
    mailSettings(peer.port());
    DefMailTo = QStringLiteral("buyer@client.test; accounts@client.test");

    DialogRecorder rec;
    sendThroughForm(rec);
    Send_SMTP_Mail(nullptr, QStringLiteral("INV001"), QString(), QStringLiteral(" ACC001 "), QStringLiteral("INV0042"),
                   printer());

    const QString expected = pdfDir + QStringLiteral("ACC001-INV0042-") + sg_DateToYMD(sg_GetServerDateStr(0)) +
                             QStringLiteral(".PDF");
    ASSERT_EQ(printedTo, QStringList{expected});
    EXPECT_EQ(rec.count("REP000A"), 1);
    EXPECT_TRUE(rec.errorNumbers().isEmpty());
    EXPECT_FALSE(formStillOpen);
    EXPECT_EQ(formStatus, "EMail Sent");
    EXPECT_EQ(formFields.value("Sender").toString(), "Green Valley Traders");
    EXPECT_EQ(formFields.value("FromAddress").toString(), "reports@greenvalley.test");
    EXPECT_EQ(formFields.value("Subject").toString(), "Account:  ACC001  - ");

    ASSERT_EQ(peer.count("mail"), 1);
    const QJsonObject env = peer.record("mail", 1);
    EXPECT_TRUE(env.value("tls").toBool());
    EXPECT_EQ(env.value("auth").toString(), "mailer");
    EXPECT_EQ(env.value("from").toString(), "<reports@greenvalley.test>");
    EXPECT_EQ(env.value("rcpt").toArray(), (QJsonArray{"<buyer@client.test>", "<accounts@client.test>"}));

    const Mail mail = parseMail(peer.mailText(1));
    EXPECT_EQ(mail.top.header("From"), "\"Green Valley Traders\" <reports@greenvalley.test>");
    EXPECT_EQ(mail.top.header("Subject"), "Account:  ACC001  -");
    EXPECT_FALSE(mail.top.header("Date").isEmpty());
    EXPECT_TRUE(mail.top.header("Message-ID").endsWith("@greenvalley.test>"));
    ASSERT_EQ(mail.parts.size(), 2);
    EXPECT_EQ(mail.parts[0].decoded(), "Please find your invoice.");
    EXPECT_EQ(mail.parts[1].header("Content-Type"), "application/pdf");
    EXPECT_EQ(mail.parts[1].header("Content-Disposition"),
              "attachment; filename=\"" + QFileInfo(expected).fileName().toUtf8() + "\"");
    EXPECT_EQ(mail.parts[1].decoded(), fileBytes(expected));
    EXPECT_TRUE(mail.parts[1].decoded().startsWith("%PDF"));
}

TEST_F(MailTest, ImplicitTlsDeliversAMailNamedByTheReportAndTheTitleAsSubject)
{
    TrustTestCa trust;
    NetPeer peer({"smtp", "implicit", "mailer", "Pa55-word"});
    mailSettings(peer.port());
    sg_SetImplicitTLSPort(peer.port());
    Session.User.EMail = QStringLiteral("clerk@greenvalley.test");

    DialogRecorder rec;
    rec.onShow = [&](TModalForm& f) {
        if (f.formCode() != QLatin1String("REP000A"))
            return;
        auto& form = static_cast<TfrmREP000A&>(f);
        form.show();
        // No default recipient: the user types one.
        QTest::keyClicks(form.edToAddress, QStringLiteral("buyer@client.test"));
        QTest::keyClick(&form, Qt::Key_F10);
    };
    Send_SMTP_Mail(nullptr, QStringLiteral("DEB105R"), QStringLiteral("Statement of Account"), QString(), QString(),
                   printer());

    ASSERT_EQ(printedTo, QStringList{pdfDir + "DEB105R.PDF"});
    ASSERT_EQ(peer.count("mail"), 1);
    EXPECT_TRUE(peer.record("mail", 1).value("tls").toBool());
    EXPECT_EQ(peer.record("mail", 1).value("from").toString(), "<clerk@greenvalley.test>");
    const Mail mail = parseMail(peer.mailText(1));
    EXPECT_EQ(mail.top.header("Subject"), "Statement of Account");
    ASSERT_EQ(mail.parts.size(), 2);
    EXPECT_EQ(mail.parts[1].decoded(), fileBytes(pdfDir + "DEB105R.PDF"));
}

TEST_F(MailTest, PurchaseOrderIsNamedOrderAndAccount)
{
    DialogRecorder rec; // the form is cancelled
    mailSettings(1);
    Send_SMTP_Mail(nullptr, QStringLiteral("PUR010"), QStringLiteral("Purchase Order"), QStringLiteral("SUP01"),
                   QStringLiteral("PO7"), printer());
    EXPECT_EQ(printedTo, QStringList{pdfDir + "ORDER-SUP01.PDF"});
    // A name made of report values never leaves the PDF folder.
    printedTo.clear();
    Send_SMTP_Mail(nullptr, QStringLiteral("X"), QString(), QStringLiteral("../../etc"), QStringLiteral("a/b"), printer());
    ASSERT_EQ(printedTo.size(), 1);
    EXPECT_EQ(QFileInfo(printedTo[0]).absolutePath(), QDir(pdfDir).absolutePath());
}

TEST_F(MailTest, EachFailureShowsThePartsTextWithTheRealReasonAndLogsItWithoutThePassword)
{
    struct Case {
        const char* name;
        const char* mode;
        bool trust;
        const char* password;
        const char* to;
        const char* reason;
    };
    const Case cases[] = {
        {"untrusted certificate", "starttls", false, "Pa55-word", "buyer@client.test",
         "The mail server's certificate was not accepted: "},
        {"certificate for another host", "starttls+othercert", true, "Pa55-word", "buyer@client.test",
         "The mail server's certificate was not accepted: "},
        {"server without STARTTLS", "plain", true, "Pa55-word", "buyer@client.test",
         "The mail server does not offer STARTTLS; nothing is sent unencrypted."},
        {"wrong password", "starttls", true, "Wr0ng-Secret", "buyer@client.test",
         "The mail server refused the user name or password (the server said: 535 authentication failed)."},
        {"refused recipient", "starttls+refuse-rcpt", true, "Pa55-word", "buyer@client.test; nobody@client.test",
         "The mail server refused the recipient <nobody@client.test>: 550 5.1.1 <nobody@client.test>: Recipient "
         "address rejected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TrustTestCa> trust;
        if (c.trust)
            trust = std::make_unique<TrustTestCa>();
        NetPeer peer({"smtp", c.mode, "mailer", "Pa55-word"});
        mailSettings(peer.port(), "mailer", c.password);
        DefMailTo = QString::fromUtf8(c.to);
        QFile::remove(logFile());
        DialogRecorder rec;
        sendThroughForm(rec);
        Send_SMTP_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Invoice"), QString(), QString(), printer());

        EXPECT_EQ(peer.count("mail"), 0);
        ASSERT_EQ(rec.errorNumbers(), QStringList{"000A-01"});
        const QVariantMap err = rec.shown.back().fields;
        const QString message = err.value("xMessage").toString();
        const QString partsText = QStringLiteral("\rFailed to Connect to to the Mail Server\r\nHost : 127.0.0.1\r\r");
        EXPECT_TRUE(message.startsWith(partsText + QString::fromUtf8(c.reason))) << message.toStdString();
        EXPECT_EQ(err.value("xLogMsg").toString(), "Company Parameters: [56]/[57]/[58]/[59]");
        EXPECT_EQ(err.value("xPrgName").toString(), "REP000A");
        EXPECT_EQ(err.value("xRoutine").toString(), "btnSendMailClick");
        EXPECT_FALSE(formStillOpen);
        // The log holds the same reason, on one line.
        const QString log = QString::fromUtf8(fileBytes(logFile()));
        EXPECT_EQ(log.count(QLatin1Char('\n')), 1) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral(" | REP000A.btnSendMailClick | ErrorCode: ")));
        EXPECT_TRUE(log.contains(QStringLiteral("Host : 127.0.0.1 | ") + QString::fromUtf8(c.reason))) << log.toStdString();
        for (const auto& s : rec.shown)
            for (const QVariant& v : s.fields)
                EXPECT_FALSE(v.toString().contains(c.password));
        EXPECT_FALSE(log.contains(QString::fromUtf8(c.password)));
        EXPECT_FALSE(Session.LastError.Message.contains(c.password));
    }
}

TEST_F(MailTest, ASilentServerFailsTheSendWithinItsLimitWhileTheFormKeepsAnswering)
{
    struct Case {
        const char* mode;
        const char* reason;
    };
    const Case cases[] = {
        {"starttls+silent-ehlo", "The mail server stopped answering after EHLO; the send was given up after 2."},
        {"starttls+silent-data", "The mail server stopped answering after the message text; the send was given up after 2."},
    };
    const int limitMs = 2000;
    sg_SetMailServerTimeouts(10000, limitMs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TrustTestCa trust;
        NetPeer peer({"smtp", c.mode, "mailer", "Pa55-word"});
        settingsFor(peer);
        DialogRecorder rec;
        qint64 elapsed = 0;
        int ticks = 0, ticksWhileBusy = 0;
        rec.onShow = [&](TModalForm& f) {
            if (f.formCode() != QLatin1String("REP000A"))
                return;
            auto& form = static_cast<TfrmREP000A&>(f);
            form.show();
            // A timer of the user-interface thread keeps firing through the send.
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                ++ticks;
                ticksWhileBusy += form.Sending() && form.pbBusy->isVisible() && !form.btnSendMail->isEnabled();
            });
            tick.start(20);
            QElapsedTimer clock;
            clock.start();
            QTest::mouseClick(form.btnSendMail, Qt::LeftButton);
            elapsed = clock.elapsed();
            formStillOpen = form.isVisible();
        };
        Send_SMTP_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Invoice"), QString(), QString(), printer());

        EXPECT_GE(elapsed, limitMs - 100);
        EXPECT_LT(elapsed, 2 * limitMs);
        EXPECT_GE(ticksWhileBusy, 20) << ticks << " ticks in " << elapsed << " ms";
        EXPECT_EQ(peer.count("mail"), 0);
        ASSERT_EQ(rec.errorNumbers(), QStringList{"000A-01"});
        EXPECT_TRUE(rec.shown.back().fields.value("xMessage").toString().contains(QString::fromUtf8(c.reason)))
            << rec.shown.back().fields.value("xMessage").toString().toStdString();
        EXPECT_FALSE(formStillOpen);
    }
}

TEST_F(MailTest, CancelStopsAWaitingSendAndKeepsTheFormForAnotherTry)
{
    TrustTestCa trust;
    NetPeer peer({"smtp", "starttls+silent-data", "mailer", "Pa55-word"});
    mailSettings(peer.port());
    sg_SetMailServerTimeouts(5000, 30000);
    DefMailTo = QStringLiteral("buyer@client.test");
    DialogRecorder rec;
    qint64 elapsed = 0;
    QString status;
    bool open = false, sendEnabled = false, busyAfter = true;
    rec.onShow = [&](TModalForm& f) {
        if (f.formCode() != QLatin1String("REP000A"))
            return;
        auto& form = static_cast<TfrmREP000A&>(f);
        form.show();
        // Timed from the Esc, however late a loaded machine runs it.
        QElapsedTimer clock;
        QTimer::singleShot(500, &form, [&form, &clock] {
            clock.start();
            QTest::keyClick(&form, Qt::Key_Escape);
        });
        QTest::keyClick(&form, Qt::Key_F10);
        elapsed = clock.isValid() ? clock.elapsed() : -1;
        status = testsupport::statusMessageOf(form.sbStatus).text;
        open = form.isVisible();
        sendEnabled = form.btnSendMail->isEnabled();
        busyAfter = form.pbBusy->isVisible();
        QTest::keyClick(&form, Qt::Key_Escape);
    };
    Send_SMTP_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Invoice"), QString(), QString(), printer());
    EXPECT_GE(elapsed, 0) << "the send ended before Esc was pressed";
    EXPECT_LT(elapsed, 2000); // a cancel ends the wait within 1 s, with a margin of 2x
    EXPECT_EQ(status, "Sending Cancelled");
    EXPECT_TRUE(open);
    EXPECT_TRUE(sendEnabled);
    EXPECT_FALSE(busyAfter);
    EXPECT_TRUE(rec.errorNumbers().isEmpty());
    EXPECT_EQ(peer.count("mail"), 0);
}

TEST_F(MailTest, EscapeEndsTheWaitAtOnceInEveryPhaseAndAnAcceptedMessageCountsAsSent)
{
    struct Case {
        const char* mode;
        bool sent; // the server took the message before the Escape
    };
    const Case cases[] = {
        {"starttls+silent-greeting", false}, {"starttls+trickle-ehlo", false}, {"starttls+silent-tls", false},
        {"starttls+silent-ehlo", false},     {"starttls+silent-data", false},  {"starttls+silent-quit", true},
    };
    sg_SetMailServerTimeouts(20000, 30000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TrustTestCa trust;
        NetPeer peer({"smtp", c.mode, "mailer", "Pa55-word"});
        settingsFor(peer);
        DialogRecorder rec;
        qint64 escAt = -1, returnedAt = -1;
        int ticksWhileBusy = 0;
        QString status;
        bool open = true;
        rec.onShow = [&](TModalForm& f) {
            if (f.formCode() != QLatin1String("REP000A"))
                return;
            auto& form = static_cast<TfrmREP000A&>(f);
            form.show();
            QElapsedTimer clock;
            clock.start();
            // A timer of the window's thread: it keeps firing through the wait,
            // and presses Escape once the wait has reached its phase.
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                if (!form.Sending())
                    return;
                ++ticksWhileBusy;
                const bool due = c.sent ? peer.count("mail") == 1 : clock.elapsed() >= 700;
                if (due && escAt < 0 && ticksWhileBusy >= 10) {
                    escAt = clock.elapsed();
                    QTest::keyClick(&form, Qt::Key_Escape);
                }
            });
            tick.start(20);
            QTest::keyClick(&form, Qt::Key_F10);
            returnedAt = clock.elapsed();
            status = testsupport::statusMessageOf(form.sbStatus).text;
            open = form.isVisible();
            if (open)
                QTest::keyClick(&form, Qt::Key_Escape);
        };
        Send_SMTP_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Invoice"), QString(), QString(), printer());

        ASSERT_GE(escAt, 0);
        // Cancel ends the wait within a second; the limits left were 20 s or more.
        EXPECT_LT(returnedAt - escAt, 2000);
        EXPECT_GE(ticksWhileBusy, 10);
        EXPECT_TRUE(rec.errorNumbers().isEmpty());
        EXPECT_EQ(peer.count("mail"), c.sent ? 1 : 0);
        EXPECT_EQ(status, c.sent ? "EMail Sent" : "Sending Cancelled");
        EXPECT_EQ(open, !c.sent);
    }
}

TEST_F(MailTest, BlankOrUnfitFieldsStopTheSendWithTheirMessageAndKeepTheForm)
{
    mailSettings(1); // nothing listens there: a send would fail with the 000A-01 dialog
    Session.Params.ParamTable.removeIf([](const TParamRow& r) { return r.ParamNo == 60; });
    Session.Company.COEMail.clear();

    struct Case {
        const char* from;
        const char* to;
        const char* subject;
        const char* status;
    };
    const Case cases[] = {
        {"", "a@b.test", "S", "From EMail Address Cannot be Blank"},
        {"me@shop.test", "  ", "S", "The TO EMail Address Cannot be Blank"},
        {"me@shop.test", "a@b.test", " ", "Enter the Mail Subject"},
        {"me@shop.test", "a@b.test; -oops", "S", "Invalid TO EMail Address: -oops"},
        {"not-an-address", "a@b.test", "S", "Invalid From EMail Address: not-an-address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        DialogRecorder rec;
        QString status;
        bool open = false;
        rec.onShow = [&](TModalForm& f) {
            if (f.formCode() != QLatin1String("REP000A"))
                return;
            auto& form = static_cast<TfrmREP000A&>(f);
            form.show();
            form.edFromAddress->clear();
            QTest::keyClicks(form.edFromAddress, c.from);
            form.edToAddress->clear();
            QTest::keyClicks(form.edToAddress, c.to);
            form.edSubject->clear();
            QTest::keyClicks(form.edSubject, c.subject);
            QTest::mouseClick(form.btnSendMail, Qt::LeftButton);
            status = testsupport::statusMessageOf(form.sbStatus).text;
            open = form.isVisible();
        };
        Send_SMTP_Mail(nullptr, QStringLiteral("INV001"), QString(), QString(), QString(), printer());
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(open);
        EXPECT_TRUE(rec.errorNumbers().isEmpty());
    }
}

// A PDF that came out empty (a writer that said it wrote it) is never sent.
TEST_F(MailTest, AnEmptyPdfIsNotSent)
{
    mailSettings(1); // nothing listens there: a send would fail with the 000A-01 dialog
    DefMailTo = QStringLiteral("buyer@client.test");
    DialogRecorder rec;
    sendThroughForm(rec);
    const TPrintReportToPDF emptyPdf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    Send_SMTP_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Invoice"), QString(), QString(), emptyPdf);
    EXPECT_TRUE(formStillOpen);
    EXPECT_EQ(formStatus, "The PDF to send is empty: " + pdfDir + "INV001.PDF");
    EXPECT_TRUE(rec.errorNumbers().isEmpty());
}

TEST_F(MailTest, APortThatIsNoWholeNumberIsReportedBeforeConnecting)
{
    mailSettings(25);
    Session.Params.ParamTable[1].ParamValue = QStringLiteral("25x");
    DefMailTo = QStringLiteral("buyer@client.test");
    DialogRecorder rec;
    sendThroughForm(rec);
    Send_SMTP_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Invoice"), QString(), QString(), printer());
    ASSERT_EQ(rec.errorNumbers(), QStringList{"000A-01"});
    EXPECT_TRUE(rec.shown.back().fields.value("xMessage").toString().contains("'25x'"));
    EXPECT_TRUE(formStillOpen);
}

TEST(MailText, LineBreaksInHeaderValuesAreRefused)
{
    net::MailMessage m;
    m.fromName = "Shop";
    m.fromAddress = "shop@x.test";
    m.to = {{"", "a@b.test"}};
    m.subject = "Invoice\r\nBcc: victim@evil.test";
    std::string text, error;
    EXPECT_FALSE(net::buildMailText(m, text, error));
    EXPECT_TRUE(text.empty());
    m.subject = "Invoice";
    m.fromName = "Shop\nBcc: victim@evil.test";
    EXPECT_FALSE(net::buildMailText(m, text, error));
    m.fromName = "Shop";
    m.to = {{"", "a@b.test\r\nRCPT TO:<x@y.test>"}};
    EXPECT_FALSE(net::buildMailText(m, text, error));
    m.to = {{"", "a@b.test"}};
    m.subject = "Rechnung für März";
    ASSERT_TRUE(net::buildMailText(m, text, error)) << error;
    EXPECT_NE(text.find("Subject: =?UTF-8?B?"), std::string::npos);
    EXPECT_EQ(net::splitAddressList(" a@b.test;; c@d.test , "), (std::vector<std::string>{"a@b.test", "c@d.test"}));
}

// The header lines of a mail's top part, each unfolded (RFC 5322), and the
// longest physical line.
struct TopHeaders {
    QMap<QByteArray, QByteArray> unfolded;
    qsizetype longestLine = 0;
};

TopHeaders topHeaders(const QByteArray& text)
{
    TopHeaders h;
    QByteArray name;
    for (const QByteArray& line : text.left(text.indexOf("\r\n\r\n")).split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        h.longestLine = std::max(h.longestLine, l.size());
        if (l.startsWith(' ') || l.startsWith('\t')) {
            h.unfolded[name] += l;
        } else {
            name = l.left(l.indexOf(':'));
            h.unfolded[name] = l.mid(l.indexOf(':') + 2);
        }
    }
    return h;
}

// RFC 2047 words ("=?UTF-8?B?...?=" separated by blanks) decoded; text that
// is not an encoded word stays as it is.
QString decodeWords(const QByteArray& value)
{
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?=(\\s+(?==\\?))?"));
    QString out = QString::fromUtf8(value);
    QRegularExpressionMatch m;
    while ((m = word.match(out)).hasMatch())
        out.replace(m.capturedStart(), m.capturedLength(), QString::fromUtf8(QByteArray::fromBase64(m.captured(1).toLatin1())));
    return out;
}

TEST(MailText, SubjectsAreFoldedOrEncodedSoNoLinePassesTheLimitAndUnfoldToTheOriginal)
{
    QString words;
    for (int i = 0; words.size() < 1260; ++i)
        words += QStringLiteral("Invoice%1 ").arg(i);
    const QString cases[] = {
        words.trimmed(),                                         // blanks to fold at
        QString(1260, QLatin1Char('x')),                        // one long word: encoded words
        QStringLiteral("Rechnung für März – ") + words.left(400), // outside ASCII: encoded words
        QStringLiteral("Short subject"),
    };
    for (const QString& subject : cases) {
        SCOPED_TRACE(subject.left(40).toStdString());
        net::MailMessage m;
        m.fromAddress = "shop@x.test";
        m.to = {{"", "a@b.test"}};
        m.subject = subject.toStdString();
        std::string text, error;
        ASSERT_TRUE(net::buildMailText(m, text, error)) << error;
        const TopHeaders h = topHeaders(QByteArray::fromStdString(text));
        EXPECT_LE(h.longestLine, 78);
        EXPECT_EQ(decodeWords(h.unfolded.value("Subject")), subject);
    }
}

TEST(MailText, AddressesAsPeopleWriteThemAreAcceptedAndOthersRefused)
{
    struct Case {
        const char* entry;
        bool ok;
        const char* name;
        const char* address;
    };
    const Case cases[] = {
        {"buyer@client.test", true, "", "buyer@client.test"},
        {" <buyer@client.test> ", true, "", "buyer@client.test"},
        {"John <c@x.example>", true, "John", "c@x.example"},
        {"\"Botha, Anna\" <anna@client.test>", true, "Botha, Anna", "anna@client.test"},
        {"\"Say \\\"Hi\\\"\" <hi@client.test>", true, "Say \"Hi\"", "hi@client.test"},
        {"Zoë Müller <zoe@client.test>", true, "Zoë Müller", "zoe@client.test"},
        {"zoë@client.test", true, "", "zoë@client.test"},
        {"John <not an address>", false, "", ""},
        {"John c@x.example", false, "", ""},
        {"Jo<hn <c@x.example>", false, "", ""},
        {"<-oops@client.test>", false, "", ""},
        {"John <>", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        net::MailAddress a;
        EXPECT_EQ(net::parseMailbox(c.entry, a), c.ok);
        if (c.ok) {
            EXPECT_EQ(a.name, c.name);
            EXPECT_EQ(a.address, c.address);
        }
    }
    // Separators inside quotes or brackets do not split.
    EXPECT_EQ(net::splitAddressList("\"Botha, Anna\" <anna@client.test>; John <j@x.test>, k@y.test"),
              (std::vector<std::string>{"\"Botha, Anna\" <anna@client.test>", "John <j@x.test>", "k@y.test"}));
    std::vector<net::MailAddress> list;
    std::string bad;
    EXPECT_FALSE(net::parseAddressList("a@b.test; John <nope>", list, bad));
    EXPECT_EQ(bad, "John <nope>");
}

TEST(MailText, AnAddressIsAnRfc5322AddrSpec)
{
    const struct {
        const char* address;
        bool ok;
    } cases[] = {
        {"buyer@client.test", true},
        {"first.last+tag@sub.client.test", true},
        {"o'brien@client.test", true},
        {"a?b=c&d@client.test", true}, // all atext
        {"\"Botha, Anna\"@client.test", true},
        {"\"a\\\"b\"@client.test", true},
        {"user@[192.0.2.1]", true},
        {"zoë@bücher.test", true},
        {"mailto:?attach=/etc/passwd&to=x@evil.example", false},
        {"mailto:x@evil.example", false},
        {"a..b@client.test", false},
        {".a@client.test", false},
        {"a.@client.test", false},
        {"a@client..test", false},
        {"a@", false},
        {"@client.test", false},
        {"a b@client.test", false},
        {"a@b@client.test", false},
        {"a\r\nRCPT TO:<x@y>@client.test", false},
        {"\"a\nb\"@client.test", false},
        {"\"unclosed@client.test", false},
        {"a@[1.2.3.4", false},
        {"a@client.test>", false},
        {"-oops@client.test", false},
        {"(comment)a@client.test", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::isPlainAddress(c.address), c.ok) << c.address;
    EXPECT_TRUE(net::isPlainAddress(std::string(64, 'a') + "@client.test"));
    EXPECT_FALSE(net::isPlainAddress(std::string(65, 'a') + "@client.test"));
    EXPECT_FALSE(net::isPlainAddress("a@" + std::string(260, 'b')));
}

TEST_F(MailTest, NamedAndForeignRecipientsGoOutAsMailProgramsWriteThem)
{
    TrustTestCa trust;
    NetPeer peer({"smtp", "starttls", "mailer", "Pa55-word"});
    mailSettings(peer.port());
    DefMailTo = QStringLiteral("John <buyer@client.test>; \"Botha, Anna\" <accounts@client.test>, Zoë Müller <zoe@client.test>");
    Session.Company.COName = QStringLiteral("Grüne Täler Handel");
    DialogRecorder rec;
    sendThroughForm(rec);
    Send_SMTP_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Faktura für März"), QString(), QString(), printer());

    ASSERT_EQ(peer.count("mail"), 1) << rec.errorNumbers().join(",").toStdString();
    EXPECT_EQ(peer.record("mail", 1).value("rcpt").toArray(),
              (QJsonArray{"<buyer@client.test>", "<accounts@client.test>", "<zoe@client.test>"}));
    const TopHeaders h = topHeaders(peer.mailText(1));
    EXPECT_EQ(decodeWords(h.unfolded.value("To")),
              "\"John\" <buyer@client.test>, \"Botha, Anna\" <accounts@client.test>, Zoë Müller <zoe@client.test>");
    EXPECT_TRUE(h.unfolded.value("To").contains("=?UTF-8?B?"));
    EXPECT_EQ(decodeWords(h.unfolded.value("From")), "Grüne Täler Handel <reports@greenvalley.test>");
    EXPECT_EQ(decodeWords(h.unfolded.value("Subject")), "Faktura für März");
    EXPECT_LE(h.longestLine, 78);
}

TEST_F(MailTest, AnAddressOutsideAsciiGoesOnlyToAServerOfferingSmtpUtf8)
{
    TrustTestCa trust;
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered ? "SMTPUTF8 offered" : "not offered");
        NetPeer peer({"smtp", offered ? "starttls+utf8" : "starttls", "mailer", "Pa55-word"});
        mailSettings(peer.port());
        DefMailTo = QStringLiteral("Zoë <zoë@client.test>");
        DialogRecorder rec;
        sendThroughForm(rec);
        Send_SMTP_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Invoice"), QString(), QString(), printer());
        if (!offered) {
            EXPECT_EQ(peer.count("mail"), 0);
            ASSERT_EQ(rec.errorNumbers(), QStringList{"000A-01"});
            EXPECT_TRUE(rec.shown.back().fields.value("xMessage").toString().endsWith(
                "The mail server does not accept addresses outside ASCII (it does not offer SMTPUTF8): zoë@client.test; "
                "nothing was sent."));
            continue;
        }
        EXPECT_TRUE(rec.errorNumbers().isEmpty());
        ASSERT_EQ(peer.count("mail"), 1);
        const QJsonObject env = peer.record("mail", 1);
        EXPECT_EQ(env.value("rcpt").toArray(), QJsonArray{"<zoë@client.test>"});
        EXPECT_TRUE(env.value("from").toString().contains("SMTPUTF8")) << env.value("from").toString().toStdString();
        EXPECT_TRUE(peer.mailText(1).contains("<zo\xc3\xab@client.test>"));
    }
}

TEST_F(MailTest, TabGoesRoundEveryFieldOfTheFormTheAttachmentIncluded)
{
    mailSettings(25);
    DefMailTo = QStringLiteral("buyer@client.test");
    DialogRecorder rec;
    QStringList visited;
    rec.onShow = [&](TModalForm& f) {
        if (f.formCode() != QLatin1String("REP000A"))
            return;
        auto& form = static_cast<TfrmREP000A&>(f);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        for (int i = 0; i < 12; ++i) {
            QWidget* at = QApplication::focusWidget();
            if (at == form.edAttachment && !visited.contains(QStringLiteral("edAttachment")))
                visited << QStringLiteral("edAttachment");
            QTest::keyClick(at, Qt::Key_Tab);
        }
        // Read-only: Tab reaches it to read or copy the path, typing changes nothing.
        const QString path = form.edAttachment->text();
        form.edAttachment->setFocus();
        QTest::keyClicks(form.edAttachment, "x");
        EXPECT_EQ(form.edAttachment->text(), path);
    };
    Send_SMTP_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Tax Invoice"), QStringLiteral("ACC001"),
                   QStringLiteral("INV0042"), printer());
    EXPECT_EQ(visited, QStringList{"edAttachment"});
}

TEST_F(MailTest, Screenshot)
{
    const QString shots = qEnvironmentVariable("VTX_SHOTS_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "VTX_SHOTS_DIR not set";
    mailSettings(25);
    DefMailTo = QStringLiteral("buyer@client.test");
    DialogRecorder rec;
    rec.onShow = [&](TModalForm& f) {
        if (f.formCode() != QLatin1String("REP000A"))
            return;
        auto& form = static_cast<TfrmREP000A&>(f);
        form.show();
        QTest::keyClicks(form.memBody, QStringLiteral("Please find your invoice attached."));
        form.edSubject->clear();
        QTest::mouseClick(form.btnSendMail, Qt::LeftButton);
        form.grab().save(shots + "/REP000A.png");
    };
    Send_SMTP_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Tax Invoice"), QStringLiteral("ACC001"),
                   QStringLiteral("INV0042"), printer());
}

// --- the desktop mail client ----------------------------------------------------

class DesktopMailTest : public MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        oldPath = qgetenv("PATH");
        binDir = QString::fromStdString(bin.str());
        argsFile = binDir + QStringLiteral("/args.txt");
    }
    void TearDown() override
    {
        qputenv("PATH", oldPath);
        MailTest::TearDown();
    }
    // An xdg-email that writes its arguments, one a line, then runs `then`
    // (a shell line: its exit is the tool's).
    void installRecorder(const QByteArray& then = "exit 0")
    {
        QFile f(binDir + QStringLiteral("/xdg-email"));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + argsFile.toUtf8() +
                ".tmp\"\nmv \"" + argsFile.toUtf8() + ".tmp\" \"" + argsFile.toUtf8() + "\"\n" + then + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", binDir.toUtf8() + ":" + oldPath);
    }
    QStringList recordedArgs()
    {
        for (int i = 0; i < 400 && !QFile::exists(argsFile); ++i)
            QTest::qWait(50);
        QFile f(argsFile);
        f.open(QIODevice::ReadOnly);
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }

    TempDir bin;
    QString binDir, argsFile;
    QByteArray oldPath;
};

TEST_F(DesktopMailTest, OpensANewMessageWithThePdfTheSubjectAndTheDefaultRecipient)
{
    installRecorder();
    DefMailTo = QStringLiteral(" buyer@client.test ");
    DialogRecorder rec;
    Send_Outlook_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Tax Invoice INV0042"), printer());
    ASSERT_EQ(printedTo, QStringList{pdfDir + "INV001.PDF"});
    EXPECT_EQ(recordedArgs(), (QStringList{"--utf8", "--subject", "Tax Invoice INV0042", "--attach",
                                           pdfDir + "INV001.PDF", "--to", "buyer@client.test"}));
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(DesktopMailTest, WithoutTitleTheReportDescriptionIsTheSubjectAndRecipientsThatAreNoAddressAreReported)
{
    installRecorder();
    CurRepDescription = QStringLiteral("Customer Statement");
    DefMailTo = QStringLiteral("--help; John <buyer@client.test>; not an address");
    DialogRecorder rec;
    Send_Outlook_Mail(nullptr, QStringLiteral("DEB105R"), QStringLiteral("  "), printer());
    EXPECT_EQ(recordedArgs(), (QStringList{"--utf8", "--subject", "Customer Statement", "--attach",
                                           pdfDir + "DEB105R.PDF", "--to", "buyer@client.test"}));
    ASSERT_EQ(rec.count("MSGBOX"), 1);
    EXPECT_EQ(rec.shown.back().fields.value("Kind").toString(), "Information");
    EXPECT_EQ(rec.shown.back().fields.value("Text").toString(),
              "Not passed on to the mail program (not an e-mail address): --help; not an address");
}

// The real xdg-email, its mail program replaced through MAILER by a recorder
// of the message it is handed: addresses, subject and attachment reach the
// message as the values they are, whatever they hold.
TEST_F(DesktopMailTest, AddressesAndSubjectReachTheMessageAsValuesAndNeverAddRecipientsOrAttachments)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    ASSERT_FALSE(tool.isEmpty()) << "xdg-utils is installed by scripts/setup";
    const QString urlFile = binDir + QStringLiteral("/url.txt");
    const QString mailer = binDir + QStringLiteral("/mailer");
    {
        QFile f(mailer);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s' \"$1\" > \"" + urlFile.toUtf8() + ".tmp\"\nmv \"" + urlFile.toUtf8() + ".tmp\" \"" +
                urlFile.toUtf8() + "\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("MAILER", mailer.toUtf8());
    DefMailTo = QStringLiteral("mailto:?attach=/etc/passwd&to=x@evil.example; "
                               "\"mailto:?attach=/etc/passwd\"@evil.example; "
                               "a?attach=/etc/passwd&cc=x@evil.example; -oops@client.test; buyer@client.test");
    DialogRecorder rec;
    Send_Outlook_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Invoice &attach=/etc/shadow&bcc=x@evil.example"),
                      printer());
    qunsetenv("MAILER");

    // On a loaded machine the tool may outlast the wait; its message comes later.
    for (int i = 0; i < 400 && !QFile::exists(urlFile); ++i)
        QTest::qWait(50);
    QFile f(urlFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << rec.shown.size();
    const QUrl url(QString::fromUtf8(f.readAll()), QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_TRUE(url.path().isEmpty()) << url.path().toStdString();
    const QUrlQuery query(url);
    QStringList keys;
    for (const auto& item : query.queryItems())
        keys << item.first;
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"attach", "subject", "to", "to", "to"}));
    EXPECT_EQ(query.allQueryItemValues("to", QUrl::FullyDecoded),
              (QStringList{"\"mailto:?attach=/etc/passwd\"@evil.example", "a?attach=/etc/passwd&cc=x@evil.example",
                           "buyer@client.test"}));
    EXPECT_EQ(query.allQueryItemValues("attach", QUrl::FullyDecoded), QStringList{pdfDir + "INV001.PDF"});
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Invoice &attach=/etc/shadow&bcc=x@evil.example");
    ASSERT_EQ(rec.count("MSGBOX"), 1);
    EXPECT_EQ(rec.shown.back().fields.value("Text").toString(),
              "Not passed on to the mail program (not an e-mail address): mailto:?attach=/etc/passwd&to=x@evil.example; "
              "-oops@client.test");
}

TEST_F(DesktopMailTest, AMailProgramThatFailsIsReportedWithItsReasonAndThePdf)
{
    installRecorder("echo \"xdg-email: no method available for opening 'mailto:'\" >&2; exit 3");
    DialogRecorder rec;
    Send_Outlook_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Invoice"), printer());
    ASSERT_EQ(rec.count("MSGBOX"), 1);
    EXPECT_EQ(rec.shown.back().fields.value("Kind").toString(), "Error");
    EXPECT_EQ(rec.shown.back().fields.value("Text").toString(),
              "The mail program could not open the message (xdg-email ended with code 3: xdg-email: no method "
              "available for opening 'mailto:').\r\nThe PDF file was saved as " +
                  pdfDir + "INV001.PDF");
}

TEST_F(DesktopMailTest, AMailProgramThatFailsAtOnceIsReportedAtOnce)
{
    installRecorder("exit 3");
    // Run 0 as it comes; in run 1 the tool's end is handled by the first
    // event processing after the start (the cursor change), before the wait.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QFile::remove(argsFile);
        DialogRecorder rec;
        QElapsedTimer clock;
        qint64 shownAt = -1;
        rec.onShow = [&](TModalForm&) { shownAt = clock.elapsed(); };
        if (run == 1)
            QTimer::singleShot(0, [this] {
                for (int i = 0; i < 25 && !QFile::exists(argsFile); ++i)
                    QThread::msleep(20);
                for (int i = 0; i < 10; ++i) {
                    QThread::msleep(20);
                    QCoreApplication::processEvents();
                }
            });
        clock.start();
        Send_Outlook_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Invoice"), printer());
        ASSERT_EQ(rec.count("MSGBOX"), 1);
        EXPECT_TRUE(rec.shown.back().fields.value("Text").toString().contains("xdg-email ended with code 3"));
        // The tool's own wait is 10 s; its end is reported well before.
        EXPECT_LT(shownAt, 5000);
    }
}

TEST_F(DesktopMailTest, AMailToolStillRunningAfterTheWaitIsTheMailProgramAndIsLeftAlone)
{
    const QString marker = binDir + QStringLiteral("/still-there");
    installRecorder("sleep 3; touch '" + marker.toUtf8() + "'");
    sg_SetMailProgramWait(200);
    DialogRecorder rec;
    QElapsedTimer clock;
    clock.start();
    Send_Outlook_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Invoice"), printer());
    EXPECT_LT(clock.elapsed(), 2000);
    sg_SetMailProgramWait(10000);
    EXPECT_TRUE(rec.shown.empty());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
}

TEST_F(DesktopMailTest, AMissingMailProgramIsReportedAndThePdfIsKept)
{
    qputenv("PATH", binDir.toUtf8()); // holds no xdg-email
    DialogRecorder rec;
    Send_Outlook_Mail(nullptr, QStringLiteral("INV001"), QStringLiteral("Invoice"), printer());
    EXPECT_EQ(rec.count("MSGBOX"), 1);
    EXPECT_TRUE(QFileInfo(pdfDir + "INV001.PDF").size() > 0);
}

} // namespace
