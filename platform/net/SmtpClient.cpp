#include "SmtpClient.h"

#include "TlsTrust.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>

namespace net {

namespace {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool hasLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

bool isAscii(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80; });
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string base64(const std::string& in)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += table[v & 63];
    }
    if (i + 1 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += '=';
    }
    return out;
}

// Base64 in lines of 76 characters, each ended by CR LF.
std::string base64Lines(const std::string& in)
{
    const std::string b = base64(in);
    std::string out;
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (std::size_t i = 0; i < b.size(); i += 76) {
        out.append(b, i, 76);
        out += "\r\n";
    }
    return out;
}

// RFC 2047 encoded words for a header text outside ASCII, cut at character
// boundaries so that no word grows past 75 characters.
std::string encodedWords(const std::string& text)
{
    if (isAscii(text))
        return text;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = std::min(text.size(), i + 45);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + base64(text.substr(i, end - i)) + "?=";
        i = end;
    }
    return out;
}

std::string displayName(const std::string& name)
{
    if (!isAscii(name))
        return encodedWords(name);
    std::string q = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

// The file name parameter: plain when it is simple ASCII, else RFC 2231.
std::string fileNameParam(const std::string& name)
{
    const bool simple = std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    });
    if (simple)
        return "filename=\"" + name + "\"";
    static const char hex[] = "0123456789ABCDEF";
    std::string enc;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_')
            enc += static_cast<char>(c);
        else {
            enc += '%';
            enc += hex[c >> 4];
            enc += hex[c & 15];
        }
    }
    return "filename*=UTF-8''" + enc;
}

std::string crlf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 40);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string rfc5322Date()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string randomHex(int bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::random_device rd;
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        const unsigned v = rd() & 0xFF;
        out += hex[v >> 4];
        out += hex[v & 15];
    }
    return out;
}

bool readFile(const std::string& path, std::string& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool isHostName(const std::string& host)
{
    if (host.empty())
        return false;
    return std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '_';
    });
}

struct Reader {
    const std::string* text;
    std::size_t at = 0;
};

size_t readText(char* buffer, size_t size, size_t count, void* user)
{
    auto* r = static_cast<Reader*>(user);
    const std::size_t n = std::min(size * count, r->text->size() - r->at);
    std::copy_n(r->text->data() + r->at, n, buffer);
    r->at += n;
    return n;
}

} // namespace

std::vector<std::string> splitAddressList(const std::string& list)
{
    std::vector<std::string> out;
    std::string current;
    for (char c : list + ",") {
        if (c == ',' || c == ';') {
            std::string a = trim(current);
            if (!a.empty())
                out.push_back(a);
            current.clear();
        } else {
            current += c;
        }
    }
    return out;
}

bool isPlainAddress(const std::string& address)
{
    const auto at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= address.size() || address.find('@', at + 1) != std::string::npos)
        return false;
    if (address.front() == '-')
        return false;
    return std::none_of(address.begin(), address.end(), [](unsigned char c) {
        return c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == ',' || c == ';' || c == '(' ||
               c == ')' || c == '\\';
    });
}

bool buildMailText(const MailMessage& m, std::string& text, std::string& error)
{
    text.clear();
    if (hasLineBreak(m.fromName) || hasLineBreak(m.subject)) {
        error = "A line break is not allowed in the sender name or the subject.";
        return false;
    }
    if (!isPlainAddress(m.fromAddress)) {
        error = "The sender address is not a valid e-mail address.";
        return false;
    }
    if (m.to.empty()) {
        error = "There is no recipient.";
        return false;
    }
    for (const std::string& a : m.to)
        if (!isPlainAddress(a)) {
            error = "Not a valid e-mail address: " + (hasLineBreak(a) ? std::string("(line break)") : a);
            return false;
        }

    const std::string domain = m.fromAddress.substr(m.fromAddress.find('@') + 1);
    std::string t;
    t += "Date: " + rfc5322Date() + "\r\n";
    t += "From: " + (trim(m.fromName).empty() ? std::string() : displayName(m.fromName) + " ") + "<" + m.fromAddress + ">\r\n";
    t += "To: ";
    for (std::size_t i = 0; i < m.to.size(); ++i)
        t += (i ? ",\r\n " : "") + std::string("<") + m.to[i] + ">";
    t += "\r\n";
    t += "Subject: " + encodedWords(m.subject) + "\r\n";
    t += "Message-ID: <" + randomHex(16) + "." + std::to_string(std::time(nullptr)) + "@" + domain + ">\r\n";
    t += "MIME-Version: 1.0\r\n";

    const std::string boundary = "=_vtx_" + randomHex(12);
    t += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    t += "This is a multi-part message in MIME format.\r\n";
    t += "--" + boundary + "\r\n";
    t += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    t += base64Lines(crlf(m.body));
    for (const MailAttachment& a : m.attachments) {
        std::string data;
        if (!readFile(a.path, data)) {
            error = "The attachment cannot be read: " + a.path;
            return false;
        }
        std::string name = a.fileName;
        if (name.empty()) {
            const auto slash = a.path.find_last_of('/');
            name = slash == std::string::npos ? a.path : a.path.substr(slash + 1);
        }
        if (hasLineBreak(name) || hasLineBreak(a.contentType)) {
            error = "A line break is not allowed in an attachment's name.";
            return false;
        }
        const std::string type = a.contentType.empty() ? "application/octet-stream" : a.contentType;
        t += "--" + boundary + "\r\n";
        t += "Content-Type: " + type + "\r\n";
        t += "Content-Transfer-Encoding: base64\r\n";
        t += "Content-Disposition: attachment; " + fileNameParam(name) + "\r\n\r\n";
        t += base64Lines(data);
    }
    t += "--" + boundary + "--\r\n";
    text = std::move(t);
    return true;
}

SmtpResult sendMail(const SmtpServer& server, const MailMessage& message)
{
    SmtpResult r;
    if (!isHostName(server.host)) {
        r.error = "The mail server's host name is not valid.";
        return r;
    }
    if (server.port < 1 || server.port > 65535) {
        r.error = "The mail server's port is not valid.";
        return r;
    }
    if (hasLineBreak(server.user) || hasLineBreak(server.password)) {
        r.error = "A line break is not allowed in the mail server's user name or password.";
        return r;
    }
    std::string text;
    if (!buildMailText(message, text, r.error))
        return r;

    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.error = "Could not start a mail transfer.";
        return r;
    }
    const std::string host = server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host;
    const std::string url = std::string(server.implicitTls ? "smtps://" : "smtp://") + host + ":" +
                            std::to_string(server.port);
    const std::string from = "<" + message.fromAddress + ">";
    curl_slist* rcpt = nullptr;
    for (const std::string& a : message.to)
        rcpt = curl_slist_append(rcpt, ("<" + a + ">").c_str());

    char errorBuffer[CURL_ERROR_SIZE] = {};
    Reader reader{&text};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_SMTP | CURLPROTO_SMTPS));
#endif
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, server.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, server.totalTimeoutMs);
    // STARTTLS is required, never optional: no plain-text fallback.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    const std::string caBundle = trustedCaBundle();
    if (!caBundle.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
    if (!server.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, server.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, server.password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readText);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        r.sent = true;
    } else {
        r.error = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
        // The server may echo what it was given; the password never goes further.
        if (!server.password.empty())
            for (auto at = r.error.find(server.password); at != std::string::npos; at = r.error.find(server.password))
                r.error.replace(at, server.password.size(), "****");
    }
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    return r;
}

} // namespace net
