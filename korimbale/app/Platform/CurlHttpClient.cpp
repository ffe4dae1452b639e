#include "HttpClient.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>

namespace korimbale
{
namespace
{
bool sameIgnoringCase (std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower ((unsigned char) a[i]) != std::tolower ((unsigned char) b[i]))
            return false;
    return true;
}

std::size_t appendBody (char* data, std::size_t size, std::size_t count, void* into)
{
    static_cast<std::string*> (into)->append (data, size * count);
    return size * count;
}

std::size_t appendHeader (char* data, std::size_t size, std::size_t count, void* into)
{
    std::string_view line (data, size * count);
    auto& headers = *static_cast<HttpHeaders*> (into);
    // A new status line (after a redirect or a 100 Continue) starts a new set.
    if (line.rfind ("HTTP/", 0) == 0)
        headers.clear();
    else if (const auto colon = line.find (':'); colon != std::string_view::npos)
    {
        auto value = line.substr (colon + 1);
        while (! value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix (1);
        while (! value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix (1);
        headers.emplace_back (std::string (line.substr (0, colon)), std::string (value));
    }
    return size * count;
}

int progress (void* token, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancellation = static_cast<const CancellationToken*> (token);
    return cancellation != nullptr && cancellation->isCancelled() ? 1 : 0;
}

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}
} // namespace

const std::string* HttpResponse::header (std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (sameIgnoringCase (key, name))
            return &value;
    return nullptr;
}

HttpResult CurlHttpClient::send (const HttpRequest& request)
{
    initialiseOnce();
    if (request.cancellation != nullptr && request.cancellation->isCancelled())
        return HttpFailure { HttpFailure::Kind::cancelled, "cancelled" };

    std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), curl_easy_cleanup);
    if (curl == nullptr)
        return HttpFailure { HttpFailure::Kind::transport, "could not start a transfer" };

    {
        std::unique_ptr<CURLU, decltype (&curl_url_cleanup)> parsed (curl_url(), curl_url_cleanup);
        if (parsed == nullptr || curl_url_set (parsed.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK)
            return HttpFailure { HttpFailure::Kind::invalidURL, "Invalid URL" };
    }

    std::unique_ptr<curl_slist, decltype (&curl_slist_free_all)> headerList (nullptr, curl_slist_free_all);
    for (const auto& [name, value] : request.headers)
        headerList.reset (curl_slist_append (headerList.release(), (name + ": " + value).c_str()));
    // libcurl would otherwise add "Expect: 100-continue" to larger bodies.
    headerList.reset (curl_slist_append (headerList.release(), "Expect:"));

    HttpResponse response;
    auto* handle = curl.get();
    curl_easy_setopt (handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (handle, CURLOPT_TIMEOUT_MS, (long) request.timeout.count());
    curl_easy_setopt (handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "GET")
        curl_easy_setopt (handle, CURLOPT_HTTPGET, 1L);
    else if (request.method != "HEAD")
    {
        curl_easy_setopt (handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) request.body.size());
    }
    curl_easy_setopt (handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt (handle, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt (handle, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt (handle, CURLOPT_HEADERDATA, &response.headers);
    curl_easy_setopt (handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (handle, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt (handle, CURLOPT_XFERINFODATA, request.cancellation.get());

    const auto code = curl_easy_perform (handle);
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return HttpFailure { HttpFailure::Kind::cancelled, "cancelled" };
    if (code == CURLE_OPERATION_TIMEDOUT)
        return HttpFailure { HttpFailure::Kind::timedOut, "The request timed out." };
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL)
        return HttpFailure { HttpFailure::Kind::invalidURL, "Invalid URL" };
    if (code != CURLE_OK)
        // libcurl's own text for the code: it names no URL, host or header.
        return HttpFailure { HttpFailure::Kind::transport, curl_easy_strerror (code) };

    long status = 0;
    curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &status);
    response.status = (int) status;
    return response;
}

std::shared_ptr<HttpClient> CurlHttpClient::shared()
{
    static const auto client = std::make_shared<CurlHttpClient>();
    return client;
}

std::string percentEncode (std::string_view text)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const auto byte : text)
    {
        const auto c = (unsigned char) byte;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~')
            out += (char) c;
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

} // namespace korimbale
