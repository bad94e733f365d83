#include "session/SysSendSMS.h"

#include "session/data/DataShared.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysModal.h"
#include "session/dialogs/SysBusyWait.h"
#include "platform/net/HttpClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>

QString SMSTo;
QString SMSText;
QString SMSFrom;
TSMSReply LastSMSReply;

namespace {

int connectTimeoutMs = net::HttpClient::DefaultConnectTimeoutMs;
int totalTimeoutMs = net::HttpClient::DefaultTotalTimeoutMs;

std::string encoded(const QString& value)
{
    return net::percentEncode(value.toUtf8().toStdString());
}

QString asciiOnly(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4())
        out += c < 0x80 ? QChar(static_cast<char16_t>(c)) : QLatin1Char('?');
    return out;
}

qsizetype skipWs(const QString& s, qsizetype i)
{
    while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t') || s[i] == QLatin1Char('\r') ||
                            s[i] == QLatin1Char('\n')))
        ++i;
    return i;
}

// s[i] is the opening quote; answers the index after the closing one.
qsizetype skipString(const QString& s, qsizetype i)
{
    for (++i; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\'))
            ++i;
        else if (s[i] == QLatin1Char('"'))
            return i + 1;
    }
    return i;
}

qsizetype skipValue(const QString& s, qsizetype i)
{
    if (i >= s.size())
        return i;
    if (s[i] == QLatin1Char('"'))
        return skipString(s, i);
    if (s[i] == QLatin1Char('{') || s[i] == QLatin1Char('[')) {
        int depth = 0;
        while (i < s.size()) {
            const QChar c = s[i];
            if (c == QLatin1Char('"')) {
                i = skipString(s, i);
                continue;
            }
            if (c == QLatin1Char('{') || c == QLatin1Char('['))
                ++depth;
            else if ((c == QLatin1Char('}') || c == QLatin1Char(']')) && --depth == 0)
                return i + 1;
            ++i;
        }
        return i;
    }
    while (i < s.size() && s[i] != QLatin1Char(',') && s[i] != QLatin1Char('}') && s[i] != QLatin1Char(']') &&
           skipWs(s, i) == i)
        ++i;
    return i;
}

QString decodeString(const QString& quoted)
{
    return QJsonDocument::fromJson((QLatin1Char('[') + quoted + QLatin1Char(']')).toUtf8()).array().at(0).toString();
}

} // namespace

void ClearSMSGlobals()
{
    SMSTo.clear();
    SMSText.clear();
    SMSFrom.clear();
}

void SetSMSGatewayTimeouts(int connectMs, int totalMs)
{
    if (connectMs > 0)
        connectTimeoutMs = connectMs;
    if (totalMs > 0)
        totalTimeoutMs = totalMs;
}

bool IsValidCellNumber(const QString& CellNo)
{
    static const QRegularExpression pattern(
        QStringLiteral(u"^\\(?([0-9]{3})\\)?[-.\u25CF]?([0-9]{3})[-.\u25CF]?([0-9]{4})$"));
    const QRegularExpressionMatch m = pattern.match(CellNo);
    // "$" also matches ahead of a final line break; the whole text must match.
    return m.hasMatch() && m.capturedLength(0) == CellNo.size();
}

bool GetJSONValue(const QString& JSONText, const QString& Name, QString& Value)
{
    Value.clear();
    const QString s = asciiOnly(JSONText);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(s.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;

    // The text is a valid object: walk its members in order, so that the
    // first of repeated names wins and numbers keep their written form.
    qsizetype i = skipWs(s, 0) + 1; // past "{"
    while (true) {
        i = skipWs(s, i);
        if (i >= s.size() || s[i] != QLatin1Char('"'))
            break;
        const qsizetype keyEnd = skipString(s, i);
        const QString key = decodeString(s.mid(i, keyEnd - i));
        i = skipWs(s, keyEnd) + 1; // past ":"
        i = skipWs(s, i);
        const qsizetype valueStart = i;
        i = skipValue(s, i);
        if (key == Name) {
            const QString raw = s.mid(valueStart, i - valueStart);
            if (raw.startsWith(QLatin1Char('"')))
                Value = decodeString(raw);
            else if (raw == QLatin1String("true"))
                Value = QStringLiteral("True");
            else if (raw == QLatin1String("false"))
                Value = QStringLiteral("False");
            else if (raw != QLatin1String("null"))
                Value = raw;
            return true;
        }
        i = skipWs(s, i);
        if (i >= s.size() || s[i] != QLatin1Char(','))
            break;
        ++i;
    }
    return true;
}

bool PrepareSMSMessage(TSMSOutgoing& out)
{
    out = TSMSOutgoing{};
    if (!IsValidCellNumber(SMSTo))
        return false;
    const QString defaultFrom = sfvtx_GetParamValue(QStringLiteral("SYS"), 99);
    if (dm_Trim(SMSFrom).isEmpty() && !dm_Trim(defaultFrom).isEmpty())
        SMSFrom = defaultFrom;
    // Parameter 104 ends where the query text starts.
    out.Url = sfvtx_GetParamValue(QStringLiteral("SYS"), 104).toStdString() +
              "action=message_send&username=" + encoded(sfvtx_GetParamValue(QStringLiteral("SYS"), 105)) +
              "&password=" + encoded(sfvtx_GetParamValue(QStringLiteral("SYS"), 106)) + "&to=" + encoded(SMSTo) +
              "&text=" + encoded(SMSText) + "&from=" + encoded(SMSFrom);
    out.To = SMSTo;
    out.ConnectMs = connectTimeoutMs;
    out.TotalMs = totalTimeoutMs;
    return true;
}

TSMSReply TransmitSMSMessage(const TSMSOutgoing& m, long leftMs, const std::atomic<bool>* cancel)
{
    TSMSReply r;
    net::HttpClient client;
    client.setConnectTimeoutMs(leftMs > 0 ? std::min(m.ConnectMs, leftMs) : m.ConnectMs);
    client.setTotalTimeoutMs(leftMs > 0 ? std::min(m.TotalMs, leftMs) : m.TotalMs);
    client.setCancelFlag(cancel);
    const net::HttpResponse reply = client.post(m.Url, std::string());
    if (!reply.ok()) {
        r.Error = reply.transferred ? QStringLiteral("HTTP status %1").arg(reply.status)
                                    : QString::fromStdString(reply.error);
        return r;
    }
    const QString body = QString::fromUtf8(reply.body);
    if (!GetJSONValue(body, QStringLiteral("status"), r.Status)) {
        r.Error = QStringLiteral("The gateway's reply is not JSON.");
        return r;
    }
    GetJSONValue(body, QStringLiteral("message"), r.Message);
    GetJSONValue(body, QStringLiteral("details"), r.Details);
    r.Sent = r.Status == QLatin1String("1");
    if (!r.Sent)
        r.Error = QStringLiteral("The gateway refused the message (status %1%2).")
                      .arg(r.Status.isEmpty() ? QStringLiteral("blank") : r.Status,
                           r.Message.isEmpty() ? QString() : QStringLiteral(": ") + r.Message);
    return r;
}

void LogSMSFailure(const QString& routine, const QString& to, const TSMSReply& reply)
{
    // The transport's text names the gateway without its query (the password).
    dm_AppendErrorLog(QStringLiteral("SendSMS_Error.log"), QStringLiteral("SysSendSMS"), routine, 0,
                      QStringLiteral("Not sent to ") + to + QStringLiteral(" | ") + reply.Error);
}

bool SendSMSMessage()
{
    LastSMSReply = TSMSReply{};
    TSMSOutgoing m;
    if (!PrepareSMSMessage(m))
        return false;
    TSMSReply reply;
    sg_RunOffUiThread([&] { reply = TransmitSMSMessage(m); }, QEventLoop::ExcludeUserInputEvents, 50);
    LastSMSReply = reply;
    if (!reply.Sent)
        LogSMSFailure(QStringLiteral("SendSMSMessage"), m.To, reply);
    return reply.Sent;
}
