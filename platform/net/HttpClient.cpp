#include "HttpClient.h"

#include "CancelWatch.h"
#include "TlsTrust.h"

#include <curl/curl.h>

#include <mutex>
#include <new>

namespace net {

namespace {

void globalInit()
{
    // curl_global_init is not thread-safe; run it once for the process.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::string* body;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->body->size() + n > HttpClient::MaxBodyBytes) {
        sink->tooLarge = true;
        return 0; // makes curl stop with a write error
    }
    sink->body->append(data, n);
    return n;
}

int checkCancel(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(flag);
    return cancel && cancel->load() ? 1 : 0;
}

// Any copy of the full address in an error text is cut down to its harmless part.
std::string scrub(std::string text, const std::string& url)
{
    if (url.empty())
        return text;
    const std::string safe = redactUrl(url);
    for (std::size_t at = text.find(url); at != std::string::npos; at = text.find(url, at + safe.size()))
        text.replace(at, url.size(), safe);
    return text;
}

} // namespace

HttpClient::HttpClient()
{
    globalInit();
}

void HttpClient::setConnectTimeoutMs(long ms)
{
    if (ms > 0)
        connectTimeoutMs_ = ms;
}

void HttpClient::setTotalTimeoutMs(long ms)
{
    if (ms > 0)
        totalTimeoutMs_ = ms;
}

HttpResponse HttpClient::get(const std::string& url, const std::vector<std::string>& headers) const
{
    return perform(Method::Get, url, nullptr, nullptr, headers);
}

HttpResponse HttpClient::post(const std::string& url, const std::string& body, const std::vector<std::string>& headers) const
{
    return perform(Method::Post, url, &body, nullptr, headers);
}

HttpResponse HttpClient::postMultipart(const std::string& url, const std::vector<FilePart>& files,
                                       const std::vector<std::string>& headers) const
{
    return perform(Method::Multipart, url, nullptr, &files, headers);
}

HttpResponse HttpClient::perform(Method method, const std::string& url, const std::string* body,
                                 const std::vector<FilePart>* files, const std::vector<std::string>& headers) const
{
    HttpResponse r;
    // A line break would end the header early and start one of the value's own.
    for (const std::string& h : headers)
        if (h.find_first_of("\r\n") != std::string::npos) {
            r.error = "A request header holds a line break; nothing was sent.";
            return r;
        }
    if (cancel_ && cancel_->load()) {
        r.cancelled = true;
        r.error = "The request was cancelled.";
        return r;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.error = "Could not start an HTTP request.";
        return r;
    }

    char errorBuffer[CURL_ERROR_SIZE] = {};
    Sink sink{&r.body};
    curl_slist* headerList = nullptr;
    for (const std::string& h : headers)
        headerList = curl_slist_append(headerList, h.c_str());

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // time limits without SIGALRM
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs_);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, httpsOnly_ ? "https" : "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS,
                     static_cast<long>(httpsOnly_ ? CURLPROTO_HTTPS : (CURLPROTO_HTTP | CURLPROTO_HTTPS)));
#endif
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                     tls12Only_ ? static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2)
                                : static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    const std::string caBundle = trustedCaBundle();
    if (!caBundle.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
    // A proxy from the environment must never see loopback traffic.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "vtxKWP");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (cancel_) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancel);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel_));
    }
    if (headerList)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    curl_mime* mime = nullptr;
    if (method == Method::Post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    } else if (method == Method::Multipart) {
        mime = curl_mime_init(curl);
        for (const FilePart& f : *files) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, f.name.c_str());
            if (curl_mime_filedata(part, f.path.c_str()) != CURLE_OK) {
                // Checked again while sending; this catches a missing file early.
                r.error = "The file to send cannot be read.";
                curl_mime_free(mime);
                curl_slist_free_all(headerList);
                curl_easy_cleanup(curl);
                return r;
            }
            if (!f.contentType.empty())
                curl_mime_type(part, f.contentType.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    // Cancel ends every phase at once, not only where progress is reported.
    CancelWatch watch(cancel_);
    watch.attach(curl);
    CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK && watch.cancelled())
        code = CURLE_ABORTED_BY_CALLBACK;
    if (code == CURLE_OK) {
        r.transferred = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    } else {
        r.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
        std::string text = sink.tooLarge   ? std::string("The reply is larger than the client accepts.")
                           : r.cancelled    ? std::string("The request was cancelled.")
                           : errorBuffer[0] ? std::string(errorBuffer)
                                            : std::string(curl_easy_strerror(code));
        r.error = scrub(std::move(text), url);
        r.body.clear();
    }

    curl_easy_cleanup(curl);
    curl_mime_free(mime);
    curl_slist_free_all(headerList);
    return r;
}

std::string percentEncode(std::string_view value)
{
    // libcurl's own encoder (RFC 3986: all but letters, digits and "-._~").
    if (value.empty())
        return {};
    char* e = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
    if (!e)
        throw std::bad_alloc();
    std::string out(e);
    curl_free(e);
    return out;
}

std::string redactUrl(std::string_view url)
{
    std::string_view rest = url;
    std::string scheme;
    if (const auto p = rest.find("://"); p != std::string_view::npos) {
        scheme = std::string(rest.substr(0, p + 3));
        rest.remove_prefix(p + 3);
    }
    // Query and fragment go first: either may hold an "@".
    if (const auto q = rest.find_first_of("?#"); q != std::string_view::npos)
        rest = rest.substr(0, q);
    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    return scheme + std::string(authority) + std::string(path);
}

} // namespace net
