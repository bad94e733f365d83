#pragma once
// Sends one mail through an SMTP server over libcurl. The connection is
// always encrypted: implicit TLS ("smtps") or STARTTLS, which is then
// required (a server that does not offer it is refused). The server's
// certificate and host name are verified. Header values holding a carriage
// return or line feed are refused, so no header can be smuggled in. The
// password only reaches the server; error texts never carry it.

#include <string>
#include <vector>

namespace net {

struct MailAttachment {
    std::string path;        // local file, read when the mail is built
    std::string fileName;    // name shown to the recipient; empty: the file's base name
    std::string contentType; // e.g. "application/pdf"
};

struct MailMessage {
    std::string fromName;             // display name of the sender (UTF-8)
    std::string fromAddress;          // plain address
    std::vector<std::string> to;      // plain addresses
    std::string subject;              // UTF-8
    std::string body;                 // UTF-8 text; line breaks of any kind
    std::vector<MailAttachment> attachments;
};

struct SmtpServer {
    std::string host;
    int port = 25;
    bool implicitTls = false; // true: TLS from the first byte; false: STARTTLS
    std::string user;         // empty: no authentication
    std::string password;
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 120000;
};

struct SmtpResult {
    bool sent = false;
    std::string error; // why not, fit to show
};

// Splits an address list at "," and ";" into trimmed plain addresses;
// empty entries are dropped.
std::vector<std::string> splitAddressList(const std::string& list);
// A plain address: one "@" with text on both sides, no blanks, control
// characters, brackets, quotes, commas or semicolons, not starting with "-".
bool isPlainAddress(const std::string& address);

// The full message text (headers and MIME body, CR LF line ends) as it is
// sent; fails with `error` set when a value is unfit or a file unreadable.
bool buildMailText(const MailMessage& message, std::string& text, std::string& error);

SmtpResult sendMail(const SmtpServer& server, const MailMessage& message);

} // namespace net
