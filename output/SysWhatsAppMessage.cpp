#include "SysWhatsAppMessage.h"

#include "output/TfrmVTX930.h"
#include "output/TfrmVTX930A.h"
#include "platform/net/HttpClient.h"
#include "session/dialogs/SysBusyWait.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysSendSMS.h"
#include "session/SysSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cmath>
#include <functional>

QString swamURL, swamCO, swamUser, swamToken, swamVersion, swamAccount;
QString swamAction;
QString swamPhone, swamMessage, swamAttachment;
QString swamResponse;
QString swamCheckMessage;

namespace {

int connectTimeoutMs = 10000;
int totalTimeoutMs = 30000;

QString sysParam(int n)
{
    return sfvtx_GetParamValue(QStringLiteral("SYS"), n);
}

std::string enc(const QString& value)
{
    return net::percentEncode(value.toUtf8().toStdString());
}

// The gateway speaks only to an authorised client over TLS 1.2.
net::HttpClient gatewayClient()
{
    net::HttpClient c;
    c.setConnectTimeoutMs(connectTimeoutMs);
    c.setTotalTimeoutMs(totalTimeoutMs);
    c.setHttpsOnly(true);
    c.setTls12Only(true);
    return c;
}

std::vector<std::string> gatewayHeaders()
{
    return {"Accept: */*", "User-Agent: Mozilla/5.0 (compatible; MyApp/1.0", "Connection: keep-alive",
            "Authorization: Bearer " + swamToken.toStdString()};
}

// One request on a fresh client: through the wait when there is one.
net::HttpResponse transfer(TBusyWait* wait, const std::function<net::HttpResponse(const net::HttpClient&)>& request)
{
    net::HttpClient client = gatewayClient();
    if (!wait)
        return request(client);
    net::HttpResponse r;
    r.error = "The request was not started.";
    wait->run([&](const std::atomic<bool>& cancel) {
        client.setCancelFlag(&cancel);
        r = request(client);
    });
    return r;
}

QString failureText(const net::HttpResponse& r)
{
    if (r.transferred)
        return QStringLiteral("HTTP status %1").arg(r.status);
    return QString::fromStdString(r.error);
}

bool blank(const QString& s)
{
    return s.trimmed().isEmpty();
}

} // namespace

void swam_SetTimeouts(int connectMs, int totalMs)
{
    if (connectMs > 0)
        connectTimeoutMs = connectMs;
    if (totalMs > 0)
        totalTimeoutMs = totalMs;
}

bool swam_LoadSettings()
{
    swamCheckMessage.clear();
    swamAction = QStringLiteral("SEND_PREPAID_PDF");
    swamURL = sysParam(186);
    swamCO = sysParam(187);
    swamUser = sysParam(188);
    swamToken = sysParam(189);
    swamVersion = sysParam(190);
    swamAccount = sysParam(191);
    const QString crlf = QStringLiteral("\r\n");
    if (blank(swamURL))
        swamCheckMessage = QStringLiteral("URL is Blank ") + crlf + QStringLiteral("System Parameter [186]");
    else if (blank(swamToken))
        swamCheckMessage = QStringLiteral("Token is Blank ") + crlf + QStringLiteral("System Parameter [189]");
    else if (blank(swamUser))
        swamCheckMessage = QStringLiteral("vtxChat USER is Blank ") + crlf + QStringLiteral("System Parameter [188]");
    else if (blank(swamVersion))
        swamCheckMessage = QStringLiteral("vtxChat Version is Blank ") + crlf + QStringLiteral("System Parameter [190]");
    else if (blank(swamCO))
        swamCheckMessage = QStringLiteral("vtxChat Company Code is Blank ") + crlf + QStringLiteral("System Parameter [187]");
    return swamCheckMessage.isEmpty();
}

bool swam_SendMessage(TBusyWait* wait)
{
    Session.LastError.Message.clear();
    const std::string url = swamURL.trimmed().toStdString() + "API/" + enc(swamVersion) + "/Chat_PUT/" +
                            "?action=" + enc(swamAction) + "&co=" + enc(swamCO) + "&usercode=" + enc(swamUser) +
                            "&messenger=" + "&account=" + enc(swamAccount) + "&phone=" + enc(swamPhone.trimmed()) +
                            "&message=" + enc(swamMessage.trimmed()) + "&deviceid" + "&version";
    std::vector<net::HttpClient::FilePart> parts;
    if (!blank(swamAttachment)) {
        // A PDF that was not written whole is never sent.
        if (const QString problem = sg_PdfAttachmentProblem(swamAttachment); !problem.isEmpty()) {
            swamResponse = problem;
            Session.LastError.Message = problem;
            return false;
        }
        parts.push_back({"pdf", swamAttachment.trimmed().toStdString(), "application/pdf"});
    }

    const std::vector<std::string> headers = gatewayHeaders();
    const net::HttpResponse r =
        transfer(wait, [&](const net::HttpClient& c) { return c.postMultipart(url, parts, headers); });
    if (!r.ok()) {
        swamResponse = failureText(r);
        Session.LastError.Message = QStringLiteral("WhatsAPP Message Sending API Error") + QLatin1Char('\r') + swamResponse;
        return false;
    }
    swamResponse = QString::fromUtf8(r.body);
    QString code, message;
    GetJSONValue(swamResponse, QStringLiteral("CODE"), code);
    GetJSONValue(swamResponse, QStringLiteral("MESSAGE"), message);
    if (code != QLatin1String("0")) {
        Session.LastError.Message = QStringLiteral("WhatsApp Message Sending FAILED") + QStringLiteral("\r\r") + message;
        return false;
    }
    return true;
}

bool swam_GetPrepaidBalance(TBusyWait* wait)
{
    Session.LastError.Message.clear();
    const std::string url = swamURL.trimmed().toStdString() + "API/" + enc(swamVersion) + "/GET_CMS/" +
                            "?action=PREPAID_ACCOUNT" + "&co=" + enc(swamCO) + "&usercode=" + enc(swamUser) +
                            "&currency=ZAR" + "&account=" + enc(swamAccount) + "&deviceid" + "&version";
    std::vector<std::string> headers = gatewayHeaders();
    headers.push_back("Content-Type: application/json");
    // The body is an empty multipart form (its closing delimiter alone),
    // sent under the JSON content type the gateway expects for this call.
    const std::string body = "--" + std::string(24, '-') + QUuid::createUuid().toString(QUuid::Id128).toStdString() + "--\r\n";

    const net::HttpResponse r = transfer(wait, [&](const net::HttpClient& c) { return c.post(url, body, headers); });
    if (!r.ok()) {
        swamResponse = failureText(r);
        Session.LastError.Message = QStringLiteral("WhatsAPP Message Sending API Error") + QLatin1Char('\r') + swamResponse;
        return false;
    }
    swamResponse = QString::fromUtf8(r.body);
    const QJsonDocument doc = QJsonDocument::fromJson(r.body.c_str());
    const QJsonObject o = doc.object();
    // Members are strings; a number written without quotes reads the same.
    auto member = [&o](const char* name) { return o.value(QLatin1String(name)).toVariant().toString(); };
    const QString message = member("MESSAGE");
    if (!doc.isObject() || member("CODE") != QLatin1String("0")) {
        Session.LastError.Message = QStringLiteral("WhatsApp Message Sending FAILED") + QStringLiteral("\r\r") + message;
        return false;
    }
    sg_ClearScratch(QString());
    bool ok = false;
    const double balance = member("BALANCE").trimmed().toDouble(&ok);
    Session.Scratch.D[1] = ok && std::isfinite(balance) ? sg_RoundTo(2, balance) : 0.0;
    Session.Scratch.S[1] = member("CO");
    Session.Scratch.S[2] = member("ACCOUNT");
    Session.Scratch.S[3] = member("STATUS");
    return true;
}

void Send_WhatsApp_Report(QWidget* owner, const QString& xAccount, const QString& xShortTitle, const QString& pdfPath,
                          const TPrintReportToPDF& printToPDF)
{
    const QString address = sysParam(186);
    const QString token = sysParam(189);
    if (blank(address)) {
        if (blank(token)) {
            TfrmVTX930A notice(owner);
            notice.move(sg_CentreLeft(&notice, 0), sg_CentreTop(&notice, 0));
            sg_ShowModal(notice);
        }
        return;
    }
    if (!printToPDF || !printToPDF(pdfPath))
        return;
    TfrmVTX930 form(owner);
    form.xCellNo.clear();
    form.xAccount = xAccount;
    form.memTitle->setPlainText(xShortTitle);
    form.xAttachment = pdfPath;
    form.move(sg_CentreLeft(&form, 0), sg_CentreTop(&form, 0));
    sg_ShowModal(form);
}
