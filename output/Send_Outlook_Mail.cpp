#include "Send_Outlook_Mail.h"

#include "output/SysReport.h"
#include "platform/net/SmtpClient.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace {

int mailProgramWaitMs = 10000;

// The first line the mail tool wrote about its failure, fit to show.
QString firstLine(const QByteArray& text)
{
    QString line = QString::fromUtf8(text.left(2000)).section(QLatin1Char('\n'), 0, 0).trimmed();
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return line.left(300);
}

} // namespace

void sg_SetMailProgramWait(int ms)
{
    if (ms > 0)
        mailProgramWaitMs = ms;
}

void Send_Outlook_Mail(QWidget* owner, const QString& xRepName, const QString& xRepTitle,
                       const TPrintReportToPDF& printToPDF)
{
    Q_UNUSED(owner);
    QDir().mkpath(Session.Env.PDFDir);
    const QString pdf = Session.Env.PDFDir + sg_SafePDFBaseName(xRepName) + QStringLiteral(".PDF");
    if (!printToPDF || !printToPDF(pdf))
        return;

    const QString subject = xRepTitle.trimmed().isEmpty() ? CurRepDescription : xRepTitle;
    // An argument list, never a shell line, and every value behind its own
    // option: the tool takes a bare argument starting "mailto:" as a whole
    // message (recipients, attachments and all) and one starting "-" as an
    // option. It refuses an option without a value, so an empty subject is left out.
    QStringList args{QStringLiteral("--utf8")};
    if (!subject.trimmed().isEmpty())
        args << QStringLiteral("--subject") << subject;
    args << QStringLiteral("--attach") << QFileInfo(pdf).absoluteFilePath();
    QStringList notPassed;
    for (const std::string& entry : net::splitAddressList(DefMailTo.trimmed().toStdString())) {
        net::MailAddress a;
        if (net::parseMailbox(entry, a))
            args << QStringLiteral("--to") << QString::fromStdString(a.address);
        else
            notPassed << QString::fromStdString(entry).simplified();
    }

    // xdg-email hands the message to the desktop's mail program and returns;
    // its exit code says whether that worked. A tool still running after the
    // wait is the mail program itself, left to the user (and not ended).
    auto* tool = new QProcess;
    tool->setWorkingDirectory(Session.Env.PDFDir);
    tool->setProcessChannelMode(QProcess::SeparateChannels);
    tool->start(QStringLiteral("xdg-email"), args);
    QString failure;
    if (!tool->waitForStarted(5000)) {
        failure = QStringLiteral("The mail program could not be started (xdg-email).");
        delete tool;
    } else {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(tool, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(mailProgramWaitMs);
        sg_SetCursor(QStringLiteral("BUSY"));
        // The window keeps painting; clicks wait until the tool has answered.
        // The tool may have ended already (its signal handled while the
        // cursor changed, before the loop ran): then there is nothing to wait for.
        // A loop run once the application quits returns at once (-1): the
        // wait ends then, or it would turn without end.
        while (tool->state() != QProcess::NotRunning && limit.isActive())
            if (loop.exec(QEventLoop::ExcludeUserInputEvents) == -1)
                break;
        sg_SetCursor(QStringLiteral("RESET"));
        if (tool->state() != QProcess::NotRunning) {
            QObject::connect(tool, &QProcess::finished, tool, &QObject::deleteLater);
        } else {
            if (tool->exitStatus() != QProcess::NormalExit || tool->exitCode() != 0) {
                const QString said = firstLine(tool->readAllStandardError());
                failure = QStringLiteral("The mail program could not open the message (xdg-email ended with code %1%2).")
                              .arg(tool->exitStatus() == QProcess::NormalExit ? tool->exitCode() : -1)
                              .arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said);
            }
            delete tool;
        }
    }

    QString text;
    if (!failure.isEmpty())
        text = failure + QStringLiteral("\r\nThe PDF file was saved as ") + pdf;
    if (!notPassed.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\r\n")) +
                QStringLiteral("Not passed on to the mail program (not an e-mail address): ") +
                notPassed.join(QStringLiteral("; "));
    if (!text.isEmpty())
        sg_MessageBox(text, !failure.isEmpty());
}
