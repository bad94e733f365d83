#include "SmtpClient.h"

#include "CancelWatch.h"
#include "TlsTrust.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <ctime>
#include <functional>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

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

// RFC 2047 encoded words, cut at character boundaries; each word (at most
// 68 characters) fits a folded header line of 78 with the header's name.
// Text in ASCII stays as it is unless forced.
std::string encodedWords(const std::string& text, bool force = false)
{
    if (isAscii(text) && !force)
        return text;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = std::min(text.size(), i + 42);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + base64(text.substr(i, end - i)) + "?=";
        i = end;
    }
    return out;
}

// An unstructured header (the subject) folded before blanks into lines of
// about 78 characters. Text outside ASCII, or a word too long for a line of
// 998, goes as encoded words, which fold anywhere.
std::string unstructuredHeader(const std::string& name, const std::string& value)
{
    const std::string head = name + ": ";
    if (!isAscii(value))
        return head + encodedWords(value) + "\r\n";
    std::string out = head;
    std::size_t lineLength = head.size();
    std::size_t i = 0;
    while (i < value.size()) {
        // The next piece: the blanks before a word and the word.
        std::size_t end = value.find_first_not_of(' ', i);
        end = end == std::string::npos ? value.size() : value.find(' ', end);
        if (end == std::string::npos)
            end = value.size();
        const std::string piece = value.substr(i, end - i);
        if (lineLength + piece.size() > 78 && lineLength > head.size() && piece.front() == ' ') {
            out += "\r\n";
            lineLength = 0;
        }
        if (lineLength + piece.size() > 998)
            return head + encodedWords(value, true) + "\r\n";
        out += piece;
        lineLength += piece.size();
        i = end;
    }
    return out + "\r\n";
}

std::string displayName(const std::string& name)
{
    if (!isAscii(name) || name.size() > 200)
        return encodedWords(name, true);
    std::string q = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

std::string mailboxText(const std::string& name, const std::string& address)
{
    const std::string n = trim(name);
    return (n.empty() ? std::string() : displayName(n) + " ") + "<" + address + ">";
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

// What a transfer saw of the conversation, for the reason of a failure: the
// verb of the last command sent (with the address of MAIL and RCPT; never
// the arguments of AUTH), the server's last reply line, whether the last
// EHLO reply offered SMTPUTF8; and the sockets it holds open.
struct Dialogue {
    const std::atomic<bool>* cancel = nullptr;
    std::string lastCommand;
    std::string lastAddress;
    std::string lastReply;
    std::string partialLine;
    bool inEhloReply = false;
    bool smtpUtf8 = false;
    bool closing = false;
};

// A server's text as it may be shown: printable, one line, not too long.
std::string cleanReply(const std::string& line)
{
    std::string out;
    for (unsigned char c : line.substr(0, 300))
        out += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    return trim(out);
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* d = static_cast<Dialogue*>(user);
    if (d->closing)
        return 0; // the closing QUIT is no part of what went wrong
    if (type == CURLINFO_HEADER_OUT) {
        const std::string line(data, size);
        const std::string verb = upper(line.substr(0, line.find_first_of(" \r\n")));
        static const char* const verbs[] = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "RSET", "QUIT"};
        if (std::find(std::begin(verbs), std::end(verbs), verb) == std::end(verbs))
            return 0; // the lines of an AUTH exchange, among others
        if (verb == "QUIT") {
            d->closing = true;
            return 0;
        }
        d->lastCommand = verb;
        d->lastAddress.clear();
        if (verb == "MAIL" || verb == "RCPT") {
            const auto lt = line.find('<');
            const auto gt = line.find('>', lt == std::string::npos ? 0 : lt);
            if (lt != std::string::npos && gt != std::string::npos)
                d->lastAddress = line.substr(lt + 1, gt - lt - 1);
        }
        d->inEhloReply = verb == "EHLO";
        if (d->inEhloReply)
            d->smtpUtf8 = false;
    } else if (type == CURLINFO_HEADER_IN) {
        d->partialLine.append(data, size);
        for (auto nl = d->partialLine.find('\n'); nl != std::string::npos; nl = d->partialLine.find('\n')) {
            const std::string line = cleanReply(d->partialLine.substr(0, nl));
            d->partialLine.erase(0, nl + 1);
            if (line.empty())
                continue;
            d->lastReply = line;
            if (d->inEhloReply && line.size() > 4 && upper(line.substr(4)) == "SMTPUTF8")
                d->smtpUtf8 = true;
        }
    }
    return 0;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* d = static_cast<Dialogue*>(user);
    return d->cancel && d->cancel->load() ? 1 : 0;
}

long msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return std::max<long>(1, static_cast<long>(left));
}

// One libcurl transfer to the server within the deadline; `prepare` adds
// the options of its kind. The error text is curl's.
CURLcode runTransfer(const SmtpServer& server, Clock::time_point deadline, Dialogue& d, std::string& curlText,
                     const std::function<void(CURL*)>& prepare)
{
    CURL* curl = curl_easy_init();
    if (!curl) {
        curlText = "Could not start a mail transfer.";
        return CURLE_FAILED_INIT;
    }
    const std::string host = server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host;
    const std::string url = std::string(server.implicitTls ? "smtps://" : "smtp://") + host + ":" +
                            std::to_string(server.port);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const long left = msLeft(deadline);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_SMTP | CURLPROTO_SMTPS));
#endif
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(server.connectTimeoutMs, left));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, left);
    // Each wait for a reply is bounded too: libcurl's own default is two minutes.
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, (left + 999) / 1000);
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
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &d);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &d);
    // Cancel ends every wait at once, the closing QUIT's included.
    CancelWatch watch(d.cancel);
    watch.attach(curl);
    prepare(curl);

    CURLcode code = curl_easy_perform(curl);
    d.closing = true;
    // A wait ended by the cancel shows as a dropped connection.
    if (code != CURLE_OK && watch.cancelled())
        code = CURLE_ABORTED_BY_CALLBACK;
    if (code != CURLE_OK)
        curlText = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
    // Closing sends QUIT and waits for its reply, past any limit given to
    // the transfer: a server that stopped answering (or a cancelled send)
    // gets no QUIT, and any other waits at most what is left.
    if (code == CURLE_OPERATION_TIMEDOUT || code == CURLE_ABORTED_BY_CALLBACK)
        watch.shutdownAll();
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, (msLeft(deadline) + 999) / 1000);
    curl_easy_cleanup(curl);
    return code;
}

std::string failureReason(CURLcode code, const Dialogue& d, const std::string& curlText, Clock::duration waited)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() / 1000.0);
    const bool refusal = !d.lastReply.empty() && (d.lastReply[0] == '4' || d.lastReply[0] == '5');
    const std::string serverSays = refusal ? " (the server said: " + d.lastReply + ")" : std::string();
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return "Sending was cancelled.";
    case CURLE_OPERATION_TIMEDOUT:
        if (d.lastReply.empty())
            return "The mail server did not answer: " + curlText;
        return "The mail server stopped answering after " +
               (d.lastReply.rfind("354", 0) == 0 ? std::string("the message text") : d.lastCommand) +
               "; the send was given up after " + seconds + " seconds.";
    case CURLE_LOGIN_DENIED:
        return "The mail server refused the user name or password" + serverSays + ".";
    case CURLE_USE_SSL_FAILED:
        return "The mail server does not offer STARTTLS; nothing is sent unencrypted.";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "The mail server's certificate was not accepted: " + curlText;
    case CURLE_SSL_CONNECT_ERROR:
        return "The encrypted connection to the mail server failed: " + curlText;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return "The mail server cannot be reached: " + curlText;
    default:
        break;
    }
    if (refusal && d.lastCommand == "RCPT")
        return "The mail server refused the recipient <" + d.lastAddress + ">: " + d.lastReply;
    if (refusal && d.lastCommand == "MAIL")
        return "The mail server refused the sender <" + d.lastAddress + ">: " + d.lastReply;
    if (refusal && d.lastCommand == "DATA")
        return "The mail server refused the message: " + d.lastReply;
    return curlText + serverSays;
}

} // namespace

std::vector<std::string> splitAddressList(const std::string& list)
{
    std::vector<std::string> out;
    std::string current;
    bool quoted = false, angled = false;
    for (char c : list + ",") {
        if (c == '"' && !angled)
            quoted = !quoted;
        else if (c == '<' && !quoted)
            angled = true;
        else if (c == '>' && !quoted)
            angled = false;
        if ((c == ',' || c == ';') && !quoted && !angled) {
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

namespace {

// RFC 5322 atext, with the octets of UTF-8 (RFC 6532).
bool isAtext(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80 ||
           std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

// dot-atom: atoms of atext joined by single dots.
bool isDotAtom(std::string_view s)
{
    if (s.empty() || s.front() == '.' || s.back() == '.')
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '.') {
            if (s[i + 1] == '.')
                return false;
        } else if (!isAtext(c)) {
            return false;
        }
    }
    return true;
}

// quoted-string without folding: printable text (UTF-8 too), blanks, and
// backslash pairs; no control character.
bool isQuotedString(std::string_view s)
{
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return false;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F || c == '"')
            return false;
        if (c == '\\') {
            if (i + 2 >= s.size())
                return false;
            const auto next = static_cast<unsigned char>(s[++i]);
            if (next < 0x20 || next == 0x7F)
                return false;
        }
    }
    return true;
}

// domain-literal: "[" printable text without brackets or backslash "]".
bool isDomainLiteral(std::string_view s)
{
    if (s.size() < 3 || s.front() != '[' || s.back() != ']')
        return false;
    return std::all_of(s.begin() + 1, s.end() - 1, [](unsigned char c) {
        return c > 0x20 && c < 0x7F && c != '[' && c != ']' && c != '\\';
    });
}

} // namespace

bool isPlainAddress(const std::string& address)
{
    // RFC 5321's lengths: 64 octets of local part, 254 in all.
    if (address.empty() || address.size() > 254 || address.front() == '-')
        return false;
    const auto at = address.rfind('@');
    if (at == std::string::npos || at == 0 || at > 64)
        return false;
    const std::string_view local(address.data(), at);
    const std::string_view domain(address.data() + at + 1, address.size() - at - 1);
    return (isDotAtom(local) || isQuotedString(local)) && (isDotAtom(domain) || isDomainLiteral(domain));
}

bool parseMailbox(const std::string& entry, MailAddress& out)
{
    const std::string e = trim(entry);
    out = {};
    if (hasLineBreak(e))
        return false;
    const auto lt = e.rfind('<');
    if (!e.empty() && e.back() == '>' && lt != std::string::npos) {
        out.address = trim(e.substr(lt + 1, e.size() - lt - 2));
        std::string name = trim(e.substr(0, lt));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
            std::string unquoted;
            for (std::size_t i = 1; i + 1 < name.size(); ++i) {
                if (name[i] == '\\' && i + 2 < name.size())
                    ++i;
                unquoted += name[i];
            }
            name = unquoted;
        } else if (name.find_first_of("\"<>") != std::string::npos) {
            return false;
        }
        if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
            return false;
        out.name = trim(name);
    } else {
        out.address = e;
    }
    return isPlainAddress(out.address);
}

bool parseAddressList(const std::string& list, std::vector<MailAddress>& out, std::string& bad)
{
    out.clear();
    bad.clear();
    for (const std::string& entry : splitAddressList(list)) {
        MailAddress a;
        if (!parseMailbox(entry, a)) {
            bad = entry;
            return false;
        }
        out.push_back(a);
    }
    return true;
}

bool buildMailText(const MailMessage& m, std::string& text, std::string& error)
{
    text.clear();
    if (hasLineBreak(m.fromName) || hasLineBreak(m.subject)) {
        error = "A line break is not allowed in the sender name or the subject.";
        return false;
    }
    if (!isPlainAddress(m.fromAddress)) {
        error = "The sender address is not a valid e-mail address: " +
                (hasLineBreak(m.fromAddress) ? std::string("(line break)") : m.fromAddress);
        return false;
    }
    if (m.to.empty()) {
        error = "There is no recipient.";
        return false;
    }
    for (const MailAddress& a : m.to) {
        if (!isPlainAddress(a.address)) {
            error = "Not a valid e-mail address: " + (hasLineBreak(a.address) ? std::string("(line break)") : a.address);
            return false;
        }
        if (std::any_of(a.name.begin(), a.name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
            error = "A control character is not allowed in a recipient's name.";
            return false;
        }
    }

    const std::string domain = m.fromAddress.substr(m.fromAddress.find('@') + 1);
    std::string t;
    t += "Date: " + rfc5322Date() + "\r\n";
    t += "From: " + mailboxText(m.fromName, m.fromAddress) + "\r\n";
    t += "To: ";
    for (std::size_t i = 0; i < m.to.size(); ++i)
        t += (i ? ",\r\n " : "") + mailboxText(m.to[i].name, m.to[i].address);
    t += "\r\n";
    t += unstructuredHeader("Subject", m.subject);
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
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(std::max(1L, server.totalTimeoutMs));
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

    auto finish = [&](CURLcode code, const Dialogue& d, const std::string& curlText) {
        r.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
        r.code = static_cast<int>(code);
        r.error = failureReason(code, d, curlText, Clock::now() - start);
        // The server may echo what it was given; the password never goes further.
        if (!server.password.empty())
            for (auto at = r.error.find(server.password); at != std::string::npos; at = r.error.find(server.password))
                r.error.replace(at, server.password.size(), "****");
        return r;
    };

    // An address outside ASCII goes only to a server that says it takes one:
    // its capabilities are read first, on a connection that sends no mail.
    std::string wideAddress = isAscii(message.fromAddress) ? std::string() : message.fromAddress;
    for (const MailAddress& a : message.to)
        if (wideAddress.empty() && !isAscii(a.address))
            wideAddress = a.address;
    if (!wideAddress.empty()) {
        Dialogue probe;
        probe.cancel = server.cancel;
        std::string curlText;
        const CURLcode code = runTransfer(server, deadline, probe, curlText,
                                          [](CURL* curl) { curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L); });
        if (code != CURLE_OK)
            return finish(code, probe, curlText);
        if (!probe.smtpUtf8) {
            r.error = "The mail server does not accept addresses outside ASCII (it does not offer SMTPUTF8): " +
                      wideAddress + "; nothing was sent.";
            return r;
        }
    }

    const std::string from = "<" + message.fromAddress + ">";
    curl_slist* rcpt = nullptr;
    for (const MailAddress& a : message.to)
        rcpt = curl_slist_append(rcpt, ("<" + a.address + ">").c_str());
    Reader reader{&text};
    Dialogue d;
    d.cancel = server.cancel;
    std::string curlText;
    const CURLcode code = runTransfer(server, deadline, d, curlText, [&](CURL* curl) {
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readText);
        curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    });
    curl_slist_free_all(rcpt);
    if (code == CURLE_OK) {
        r.sent = true;
        return r;
    }
    return finish(code, d, curlText);
}

} // namespace net
