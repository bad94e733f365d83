#pragma once
// The program's one way out to the network: a small blocking HTTP client
// over libcurl. Redirects are never followed. Every request runs with a connect and a total time limit, so
// a gateway that accepts and never answers cannot hang the caller, and a
// cancel flag ends a request early. A header holding a line break is refused
// before anything is sent, so no value can add a header of its own. Nothing
// here logs: request addresses may carry credentials in their query text.

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct HttpResponse {
    bool transferred = false; // an HTTP reply arrived (whatever its status)
    bool cancelled = false;   // the cancel flag ended the request
    long status = 0;          // HTTP status code; 0 when nothing arrived
    std::string body;
    std::string error;        // curl's error text when the transfer failed

    // Transferred with a 2xx status.
    bool ok() const { return transferred && status >= 200 && status < 300; }
};

class HttpClient {
public:
    static constexpr long DefaultConnectTimeoutMs = 10000;
    static constexpr long DefaultTotalTimeoutMs = 30000;
    // Replies past this size are cut off and the request fails.
    static constexpr std::size_t MaxBodyBytes = 16u * 1024u * 1024u;

    HttpClient();

    // Limits in milliseconds; values below 1 keep the current limit.
    void setConnectTimeoutMs(long ms);
    void setTotalTimeoutMs(long ms);
    long connectTimeoutMs() const { return connectTimeoutMs_; }
    long totalTimeoutMs() const { return totalTimeoutMs_; }

    // Headers as "Name: value" lines.
    HttpResponse get(const std::string& url, const std::vector<std::string>& headers = {}) const;
    // An empty body is sent as a zero-length body.
    HttpResponse post(const std::string& url, const std::string& body,
                      const std::vector<std::string>& headers = {}) const;

    // One file part of a multipart form: the file is read while sending, and
    // a file that cannot be read fails the request.
    struct FilePart {
        std::string name;        // form field name
        std::string path;        // local file; its base name is sent as the file name
        std::string contentType; // e.g. "application/pdf"
    };
    // POST of a multipart/form-data body holding the given file parts (none:
    // an empty form). A "Content-Type" header among `headers` replaces the
    // multipart one.
    HttpResponse postMultipart(const std::string& url, const std::vector<FilePart>& files,
                               const std::vector<std::string>& headers = {}) const;

    // Requests that carry secrets: only https addresses are accepted, and
    // TLS is exactly version 1.2 when tls12Only is set (at least 1.2 otherwise).
    void setHttpsOnly(bool on) { httpsOnly_ = on; }
    void setTls12Only(bool on) { tls12Only_ = on; }

    // A flag another thread may set to end a request early: every wait of
    // the request (connect, TLS, sending, the reply) ends within a few
    // hundredths of a second; nullptr: none.
    void setCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }

private:
    enum class Method { Get, Post, Multipart };
    HttpResponse perform(Method method, const std::string& url, const std::string* body,
                         const std::vector<FilePart>* files, const std::vector<std::string>& headers) const;

    long connectTimeoutMs_ = DefaultConnectTimeoutMs;
    long totalTimeoutMs_ = DefaultTotalTimeoutMs;
    bool httpsOnly_ = false;
    bool tls12Only_ = false;
    const std::atomic<bool>* cancel_ = nullptr;
};

// RFC 3986 percent-encoding of a query value: everything but letters, digits
// and "-._~" is encoded byte by byte (UTF-8 input stays UTF-8 underneath).
std::string percentEncode(std::string_view value);

// An address fit for a log or a message: scheme, host, port and path only,
// without user information, query or fragment.
std::string redactUrl(std::string_view url);

} // namespace net
