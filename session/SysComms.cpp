#include "session/SysComms.h"

#include "session/data/DataShared.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSendSMS.h"
#include "session/SysSession.h"

#include "session/dialogs/SysBusyWait.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

TTxanSMSRequest TxanSMSRequest;

namespace {

const QString kUnit = QStringLiteral("SysComms");

int smsRunBoundMs = 30000;

bool isBlank(const QString& s)
{
    return dm_Trim(s).isEmpty();
}

void reportReadError(TQuery& q, const QString& message, const QString& program, const QString& routine)
{
    const QString error = q.ErrorText();
    q.Close();
    sg_ShowErrorMessage(QStringLiteral("999999"), message + QLatin1Char('\r') + error, program, routine);
}

// A money value as fixed-point text with 2 decimals, at most 8 significant
// digits (rounded half away from zero on the decimal digits); more integer
// digits than that give scientific form ("1.2345679E+08").
QString formatAmount(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0.0)
        return QStringLiteral("0.00");
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    // The value to 8 significant decimal digits: N * 10^(exp - 7).
    const QString e = QString::number(std::fabs(value), 'e', 7);
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    const int exp = e.mid(ePos + 1).toInt();
    QString digits = e.left(ePos);
    digits.remove(QLatin1Char('.'));
    if (exp >= 8) {
        const QString mantissa = digits.left(1) + QLatin1Char('.') + digits.mid(1);
        return sign + mantissa + QStringLiteral("E+") + QStringLiteral("%1").arg(exp, 2, 10, QLatin1Char('0'));
    }
    const qint64 n = digits.toLongLong();
    qint64 cents = 0;
    if (exp >= 5) {
        cents = n;
        for (int k = 0; k < exp - 5; ++k)
            cents *= 10;
    } else if (5 - exp <= 18) {
        qint64 divisor = 1;
        for (int k = 0; k < 5 - exp; ++k)
            divisor *= 10;
        cents = (n + divisor / 2) / divisor;
    }
    if (cents == 0)
        return QStringLiteral("0.00");
    return sign + QString::number(cents / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// Where the rules' messages are gathered before they go out.
std::vector<TSMSOutgoing>* outbox = nullptr;

// The rule's message to one recipient; a number that is not valid gets none.
void sendTo(const QString& cellNo)
{
    ClearSMSGlobals();
    SMSTo = cellNo;
    SMSText = TxanSMSRequest.Message;
    TSMSOutgoing m;
    if (outbox && PrepareSMSMessage(m))
        outbox->push_back(std::move(m));
}

// Sends the messages in order within one bound for them all; the ones the
// bound or the cancel leaves are failed with that reason. Runs off the
// window's thread.
std::vector<TSMSReply> sendAll(const std::vector<TSMSOutgoing>& messages, const std::atomic<bool>& cancel)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(smsRunBoundMs);
    std::vector<TSMSReply> replies(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const long left =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (cancel.load())
            replies[i].Error = QStringLiteral("Not sent: the program was closing.");
        else if (left <= 0)
            replies[i].Error = QStringLiteral("Not sent: the messages' time limit of %1 s was reached.")
                                   .arg(smsRunBoundMs / 1000.0);
        else
            replies[i] = TransmitSMSMessage(messages[i], left, &cancel);
    }
    return replies;
}

void logFailures(const QString& routine, const std::vector<TSMSOutgoing>& messages,
                 const std::vector<TSMSReply>& replies)
{
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (!replies[i].Sent)
            LogSMSFailure(routine, messages[i].To, replies[i]);
}

bool syssms_GetUsers()
{
    TQuery& q = gData->vQuery11;
    q.Close();
    q.SQL = {QStringLiteral("SELECT T0.*, T1.CellNo "),
             QStringLiteral(" FROM SysUserSMS T0 WITH (NOLOCK) "),
             QStringLiteral(" INNER JOIN SysUser T1 WITH (NOLOCK) ON T1.UserCode = T0.UserCode "),
             QStringLiteral(" WHERE T0.CO = ") + QuotedStr(Session.Company.CO),
             QStringLiteral(" AND T0.Branch = ") + QuotedStr(Session.Branch.Branch),
             QStringLiteral(" AND T0.TxTp = ") + QuotedStr(TxanSMSRequest.TxTp),
             QStringLiteral(" AND T0.MsgType = 'U'"),
             QStringLiteral(" AND T1.CellNo <> ''")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("SQL Error on Table: SysUserSMS :-"), kUnit, QStringLiteral("syssms_GetUsers"));
        return false;
    }
    for (q.First(); !q.Eof(); q.Next()) {
        const QString cellNo = q.AsString(QStringLiteral("CellNo"));
        if (!isBlank(cellNo))
            sendTo(cellNo);
    }
    q.Close();
    return true;
}

// The customer's contacts that take one kind of message ("SMSTxans" or
// "SMSOTP"), in their order of priority.
bool openContacts(const QString& flagColumn, const QString& routine)
{
    TQuery& q = gData->vQuery11;
    q.Close();
    q.SQL = {QStringLiteral("SELECT Account, Title, Name, Surname, CellPhone, Status "),
             QStringLiteral(" FROM DEBContacts WITH (NOLOCK) "),
             QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO),
             QStringLiteral(" AND Branch = ") + QuotedStr(Session.Branch.SHDEB),
             QStringLiteral(" AND Account = ") + QuotedStr(TxanSMSRequest.Account),
             QStringLiteral(" AND ") + flagColumn + QStringLiteral(" = 'Y'"),
             QStringLiteral(" ORDER BY PrtySeq ")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("SQL Error on Table: DEBContacts :-"), kUnit, routine);
        return false;
    }
    return true;
}

bool syssms_SendToDebtorContacts()
{
    if (!openContacts(QStringLiteral("SMSTxans"), QStringLiteral("syssms_SendToDebtorContacts")))
        return false;
    TQuery& q = gData->vQuery11;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString cellNo = q.AsString(QStringLiteral("CellPhone"));
        if (!isBlank(cellNo))
            sendTo(cellNo);
    }
    q.Close();
    return true;
}

bool syssms_SendOTPToDebtorContacts()
{
    if (!openContacts(QStringLiteral("SMSOTP"), QStringLiteral("syssms_SendOTPToDebtorContacts")))
        return false;
    TQuery& q = gData->vQuery11;
    // No blank check here: a blank number fails the cellphone check and is not sent.
    for (q.First(); !q.Eof(); q.Next())
        sendTo(q.AsString(QStringLiteral("CellPhone")));
    q.Close();
    return true;
}

// Opens the rules of the request's transaction type on vQuery10.
bool syssms_GetTxTp()
{
    TQuery& q = gData->vQuery10;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM SysTxanSMS WITH (NOLOCK) "),
             QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
             QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.Branch),
             QStringLiteral(" AND [TxTp] = ") + QuotedStr(TxanSMSRequest.TxTp),
             QStringLiteral(" AND [MsgType] <> 'O'")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("SQL Error on Table: SysTxanSMS :-"), kUnit, QStringLiteral("syssms_GetTxTp"));
        return false;
    }
    return true;
}

} // namespace

void syssms_ClearGlobals()
{
    TxanSMSRequest = TTxanSMSRequest{};
    TxanSMSRequest.UserCode = Session.User.UserCode;
}

QString syssms_ExpandTemplate(const QString& Template)
{
    const TTxanSMSRequest& r = TxanSMSRequest;
    // Values are computed only for placeholders the text holds (the dates
    // cost a server round trip).
    const std::pair<const char*, std::function<QString()>> placeholders[] = {
        {"@Account#", [&] { return r.Account; }},
        {"@AccName#", [&] { return r.AccName; }},
        {"@Amount#", [&] { return formatAmount(r.Amount).trimmed(); }},
        {"@TranDate#", [&] { return r.TranDate; }},
        {"@CurrDate#", [] { return sg_GetServerDateStr(0); }},
        {"@CurrDateTime#", [] { return sg_GetServerDateStr(0) + QLatin1Char(' ') + sg_GetTimeStr(); }},
        {"@User#", [&] { return r.UserCode; }},
        {"@RefNo#", [&] { return dm_Trim(r.RefNo); }},
        {"@DocNo#", [&] { return dm_Trim(r.DocNo); }},
        {"@Details#", [&] { return dm_Trim(r.Details); }},
        {"@Balance#", [&] { return formatAmount(r.Balance).trimmed(); }},
        {"@OTP#", [&] { return QString::number(r.OTP); }},
    };
    QString text = Template;
    for (const auto& [name, value] : placeholders) {
        const QString placeholder = QLatin1String(name);
        // One pass replaces every occurrence; a value holding its own
        // placeholder is not expanded again (it would never end).
        if (text.contains(placeholder))
            text.replace(placeholder, QLatin1Char(' ') + value() + QLatin1Char(' '));
    }
    text.replace(QLatin1Char('&'), QLatin1Char('n'));
    text.replace(QLatin1Char('H'), QLatin1Char('h'));
    return text;
}

namespace {

// The messages of every rule of the request's transaction type, read on the
// window's thread; false as syssms_SendSMS_By_TxTp.
bool collectTxTp(std::vector<TSMSOutgoing>& messages)
{
    outbox = &messages;
    struct Reset {
        ~Reset() { outbox = nullptr; }
    } reset;
    if (isBlank(TxanSMSRequest.TxTp))
        return false;
    if (!syssms_GetTxTp())
        return false;
    TQuery& rules = gData->vQuery10;
    if (rules.IsEmpty()) {
        rules.Close();
        return false;
    }
    for (rules.First(); !rules.Eof(); rules.Next()) {
        TxanSMSRequest.TxtHeader = rules.AsString(QStringLiteral("TxtHeader"));
        TxanSMSRequest.TxtTrailer = rules.AsString(QStringLiteral("TxtTrailer"));
        const QString msgType = rules.AsString(QStringLiteral("MsgType"));
        if (msgType != QLatin1String("U") && msgType != QLatin1String("C") && msgType != QLatin1String("N"))
            continue;

        const QString header = syssms_ExpandTemplate(TxanSMSRequest.TxtHeader);
        const QString trailer =
            isBlank(TxanSMSRequest.TxtTrailer) ? QString() : syssms_ExpandTemplate(TxanSMSRequest.TxtTrailer);
        TxanSMSRequest.Message = dm_Trim(header) + QLatin1Char(' ') + dm_Trim(trailer);
        if (isBlank(TxanSMSRequest.Message))
            continue;

        bool read = true;
        if (msgType == QLatin1String("U"))
            read = syssms_GetUsers();
        else if (msgType == QLatin1String("C"))
            read = syssms_SendToDebtorContacts();
        else
            read = syssms_SendOTPToDebtorContacts();
        if (!read) {
            rules.Close();
            return false;
        }
    }
    rules.Close();
    return true;
}

} // namespace

void SetSMSRunBound(int ms)
{
    if (ms > 0)
        smsRunBoundMs = ms;
}

bool syssms_SendSMS_By_TxTp()
{
    std::vector<TSMSOutgoing> messages;
    if (!collectTxTp(messages))
        return false;
    if (messages.empty())
        return true;
    std::vector<TSMSReply> replies;
    const std::atomic<bool> never{false};
    sg_RunOffUiThread([&] { replies = sendAll(messages, never); }, QEventLoop::ExcludeUserInputEvents, 50);
    replies.resize(messages.size());
    logFailures(QStringLiteral("syssms_SendSMS_By_TxTp"), messages, replies);
    return true;
}

namespace {

// A birthday run whose messages are out on a thread of their own; the
// database work stays on the window's thread, before and after.
struct TBirthdayRun {
    struct Employee {
        QString emplNo, cellPhone, idNo;
        std::size_t first = 0, count = 0; // its messages
    };
    QString today, co, branch;
    std::vector<Employee> employees;
    std::vector<TSMSOutgoing> messages;
    std::vector<TSMSReply> replies;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    // Lives on the window's thread and outlasts the worker: the worker's
    // word that it has ended goes to it, never to an object that may be gone.
    std::unique_ptr<QObject> notifier;
    std::thread worker;

    ~TBirthdayRun()
    {
        cancel = true;
        if (worker.joinable())
            worker.join();
    }
};

std::unique_ptr<TBirthdayRun> birthdayRun;

// Records each employee of the finished run with at least one message
// accepted by the gateway (served for today) and logs every failure.
bool recordBirthdayRun(TBirthdayRun& run)
{
    if (run.worker.joinable())
        run.worker.join();
    run.replies.resize(run.messages.size());
    logFailures(QStringLiteral("sli_Process_Birthday_SMSs"), run.messages, run.replies);
    if (!gData)
        return false;
    // The run may end while other work has statements of its own waiting.
    const QStringList pending = Session.SQLBatch1;
    const TLastError lastError = Session.LastError;
    bool ok = true;
    for (const TBirthdayRun::Employee& e : run.employees) {
        bool sent = false;
        for (std::size_t i = e.first; i < e.first + e.count; ++i)
            sent = sent || run.replies[i].Sent;
        // Nothing went out: nothing recorded, so a later sign-in today tries again.
        if (!sent)
            continue;
        sg_AddSQL(QStringLiteral("INSERT INTO EMPTxans ( [CO], [Branch], [EmplNo], [TranDate], [TxTp], [Details], "
                                 "[Reference], [DrCr], [Amount] ) VALUES ( ") +
                      QuotedStr(run.co) + QLatin1Char(',') + QuotedStr(run.branch) + QLatin1Char(',') +
                      QuotedStr(e.emplNo) + QLatin1Char(',') + QuotedStr(run.today) + QLatin1Char(',') +
                      QuotedStr(QStringLiteral("POSEMP")) + QLatin1Char(',') + QuotedStr(e.cellPhone) +
                      QLatin1Char(',') + QuotedStr(e.idNo) + QStringLiteral(",'','0')"),
                  QStringLiteral("NEW"));
        if (!gData->vtx_ExecSQL(1)) {
            ok = false;
            break;
        }
    }
    Session.SQLBatch1 = pending;
    if (ok)
        Session.LastError = lastError;
    return ok;
}

void finishBirthdayRun()
{
    if (!birthdayRun || !birthdayRun->done)
        return;
    std::unique_ptr<TBirthdayRun> run = std::move(birthdayRun);
    // This is the notifier's own call: it goes once the call has returned.
    run->notifier.release()->deleteLater();
    recordBirthdayRun(*run);
}

} // namespace

bool sli_Process_Birthday_SMSs()
{
    // One run at a time: the one still out covers today's list.
    if (birthdayRun)
        return false;
    const QString today = sg_GetServerDateStr(0);
    TQuery& q = gData->vLoadQuery2;
    q.Close();
    q.SQL = {QStringLiteral("SELECT T0.[EmplNo], T0.[EmplName], T0.[BirthDate], T0.[IDNo], T0.[Telephone], T0.[CellPhone], "),
             QStringLiteral(" COUNT(T1.[EmplNo]) AS SMSSent "),
             QStringLiteral(" FROM EMPMaster T0 WITH (NOLOCK) "),
             QStringLiteral(" LEFT OUTER JOIN EMPTxans T1 WITH (NOLOCK) "),
             QStringLiteral(" ON T1.[CO] = T0.[CO] AND T1.[Branch] = T0.[Branch] AND T1.[EmplNo] = T0.[EmplNo] "),
             QStringLiteral(" AND T1.[TranDate] = ") + QuotedStr(today) + QStringLiteral(" AND T1.[TxTp] = 'POSEMP'"),
             QStringLiteral(" WHERE T0.[CO] = ") + QuotedStr(Session.Company.CO) + QStringLiteral(" AND T0.[Branch] = ") +
                 QuotedStr(Session.Branch.Branch),
             QStringLiteral(" AND SUBSTRING(T0.[BirthDate], 6, 5) = SUBSTRING(") + QuotedStr(today) + QStringLiteral(", 6, 5) "),
             QStringLiteral(" GROUP BY T0.[EmplNo], T0.[EmplName], T0.[BirthDate], T0.[IDNo], T0.[Telephone], T0.[CellPhone] "),
             QStringLiteral(" ORDER BY T0.[EmplName] ")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("SQL Error on Table: [EMPMaster] :-"), QStringLiteral("SysLogIn"),
                        QStringLiteral("sli_Process_Birthday_SMSs"));
        return false;
    }
    if (q.IsEmpty()) {
        q.Close();
        return false;
    }
    auto run = std::make_unique<TBirthdayRun>();
    run->today = today;
    run->co = Session.Company.CO;
    run->branch = Session.Branch.Branch;
    for (q.First(); !q.Eof(); q.Next()) {
        // Served today already.
        if (q.AsInteger(QStringLiteral("SMSSent")) != 0)
            continue;
        TBirthdayRun::Employee e;
        e.emplNo = q.AsString(QStringLiteral("EmplNo"));
        e.cellPhone = q.AsString(QStringLiteral("CellPhone"));
        e.idNo = q.AsString(QStringLiteral("IDNo"));
        e.first = run->messages.size();
        syssms_ClearGlobals();
        TxanSMSRequest.TxTp = QStringLiteral("POSEMP");
        TxanSMSRequest.Account = e.emplNo;
        TxanSMSRequest.AccName = q.AsString(QStringLiteral("EmplName"));
        TxanSMSRequest.TranDate = q.AsString(QStringLiteral("BirthDate"));
        if (!collectTxTp(run->messages))
            continue;
        e.count = run->messages.size() - e.first;
        if (e.count > 0)
            run->employees.push_back(e);
    }
    q.Close();
    if (run->messages.empty())
        return true;

    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        run->replies = sendAll(run->messages, run->cancel);
        run->done = true;
        return recordBirthdayRun(*run);
    }
    // Out on a thread of its own: the sign-in goes on to the main window at
    // once, and the records are written back here when the run ends.
    TBirthdayRun* r = run.get();
    r->notifier = std::make_unique<QObject>();
    birthdayRun = std::move(run);
    r->worker = std::thread([r] {
        r->replies = sendAll(r->messages, r->cancel);
        r->done = true;
        QMetaObject::invokeMethod(r->notifier.get(), [] { finishBirthdayRun(); }, Qt::QueuedConnection);
    });
    return true;
}

bool sli_BirthdaySMSsRunning()
{
    return birthdayRun != nullptr;
}

void sli_EndBirthdaySMSs()
{
    if (!birthdayRun)
        return;
    std::unique_ptr<TBirthdayRun> run = std::move(birthdayRun);
    run->cancel = true;
    recordBirthdayRun(*run);
}
