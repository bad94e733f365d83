#pragma once
// Sends one mail through an SMTP server over libcurl. The connection is
// always encrypted: implicit TLS ("smtps") or STARTTLS, which is then
// required (a server that does not offer it is refused). The server's
// certificate and host name are verified. Header values holding a carriage
// return or line feed are refused, so no header can be smuggled in. The
// password only reaches the server; error texts never carry it.
//
// Every wait is bounded: connecting (the greeting, EHLO, STARTTLS and the
// login included) by connectTimeoutMs, the whole send (each wait for a
// server reply and the closing QUIT included) by totalTimeoutMs. A cancel
// flag ends a send at once in every phase; a message the server has
// accepted stays sent even when the cancel comes during the closing QUIT.
// An address outside ASCII is sent only to a server that offers SMTPUTF8.

#include <atomic>
#include <string>
#include <vector>

namespace net {

struct MailAttachment {
    std::string path;        // local file, read when the mail is built
    std::string fileName;    // name shown to the recipient; empty: the file's base name
    std::string contentType; // e.g. "application/pdf"
};

// One mailbox as people write it: a plain address, or a display name with
// the address in angle brackets.
struct MailAddress {
    std::string name;    // display name (UTF-8); empty: none
    std::string address; // plain address
};

struct MailMessage {
    std::string fromName;             // display name of the sender (UTF-8)
    std::string fromAddress;          // plain address
    std::vector<MailAddress> to;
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
    long totalTimeoutMs = 30000;
    // Set by another thread to end the send early (every wait on the server
    // ends within a few hundredths of a second); nullptr: none.
    const std::atomic<bool>* cancel = nullptr;
};

struct SmtpResult {
    bool sent = false;
    bool cancelled = false;
    int code = 0;      // libcurl's result code of a failed transfer; 0 otherwise
    std::string error; // why not, fit to show: the reason and the server's own reply
};

// Splits an address list at "," and ";" outside double quotes and angle
// brackets into trimmed entries; empty entries are dropped.
std::vector<std::string> splitAddressList(const std::string& list);
// One entry of a list: "a@b", "<a@b>", "Name <a@b>" or "\"Last, First\" <a@b>".
bool parseMailbox(const std::string& entry, MailAddress& out);
// Every entry of the list; false with `bad` set to the first entry that is
// no address.
bool parseAddressList(const std::string& list, std::vector<MailAddress>& out, std::string& bad);
// An address as RFC 5322 writes it (addr-spec): a dot-atom or a quoted
// local part, "@", a dot-atom or [literal] domain; UTF-8 allowed as RFC 6532
// allows it; no control character, at most 64 octets before the "@" and 254
// in all. Every sender checks its addresses here. One starting with "-" is
// refused too: it could pass for a program's option.
bool isPlainAddress(const std::string& address);

// The full message text (headers and MIME body, CR LF line ends) as it is
// sent; fails with `error` set when a value is unfit or a file unreadable.
bool buildMailText(const MailMessage& message, std::string& text, std::string& error);

SmtpResult sendMail(const SmtpServer& server, const MailMessage& message);

} // namespace net
