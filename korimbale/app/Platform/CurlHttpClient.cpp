#include "HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <unistd.h>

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

bool isHttpAddress (std::string_view url)
{
    const auto scheme = url.substr (0, url.find (':'));
    return scheme.size() < url.size() && (sameIgnoringCase (scheme, "http") || sameIgnoringCase (scheme, "https"));
}

// Where the body goes, and how much of it may come.
struct BodySink
{
    CURL* handle = nullptr;
    std::string* memory = nullptr;
    const HttpHeaders* headers = nullptr;
    int fd = -1;
    std::size_t limit = 0;
    std::size_t received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

/** The Content-Length the answer announced: a plain decimal, else none. */
std::optional<std::uint64_t> announcedLength (const HttpHeaders& headers)
{
    for (const auto& [name, value] : headers)
        if (sameIgnoringCase (name, "Content-Length"))
        {
            if (value.empty() || value.size() > 19 || value.find_first_not_of ("0123456789") != std::string::npos)
                return std::nullopt;
            return std::stoull (value);
        }
    return std::nullopt;
}

/** What the answer announces as its body's size, or -1. A download to a
    file reads to the end of the connection (libcurl stops at the announced
    size and would take the start of a longer body as all of it), so its
    announcement is read from the headers here. */
curl_off_t announcedSize (const BodySink& sink)
{
    if (sink.fd >= 0)
    {
        const auto length = announcedLength (*sink.headers);
        return length ? (curl_off_t) *length : -1;
    }
    curl_off_t announced = -1;
    if (curl_easy_getinfo (sink.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK)
        return -1;
    return announced;
}

std::size_t appendBody (char* data, std::size_t size, std::size_t count, void* into)
{
    auto& sink = *static_cast<BodySink*> (into);
    const auto n = size * count;
    if (const auto announced = sink.received == 0 ? announcedSize (sink) : -1; announced > 0 && (std::uint64_t) announced > sink.limit)
    {
        sink.tooLarge = true;
        return 0;
    }
    if (n > sink.limit - sink.received)
    {
        // Returning less than was given stops the transfer.
        sink.tooLarge = true;
        return 0;
    }
    sink.received += n;
    if (sink.fd < 0)
    {
        sink.memory->append (data, n);
        return n;
    }
    for (std::size_t written = 0; written < n;)
    {
        const auto w = ::write (sink.fd, data + written, n - written);
        if (w <= 0)
        {
            if (w < 0 && errno == EINTR)
                continue;
            sink.writeFailed = true;
            return 0;
        }
        written += (std::size_t) w;
    }
    return n;
}

std::string megabytes (std::size_t bytes)
{
    return bytes >= (std::size_t (1) << 20) ? std::to_string (bytes >> 20) + " MB" : std::to_string (bytes) + " bytes";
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
    BodySink sink;
    sink.handle = handle;
    sink.memory = &response.body;
    sink.headers = &response.headers;
    sink.limit = request.maximumBodyBytes;
    if (! request.bodyFile.empty())
    {
        // Read to the end of the connection, then weighed against the
        // announcement: a body longer than announced is refused, not cut.
        headerList.reset (curl_slist_append (headerList.release(), "Connection: close"));
        curl_easy_setopt (handle, CURLOPT_HTTP_VERSION, (long) CURL_HTTP_VERSION_1_1);
        curl_easy_setopt (handle, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        sink.fd = ::open (request.bodyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (sink.fd < 0)
            return HttpFailure { HttpFailure::Kind::transport, std::string ("the download's file could not be made: ") + std::strerror (errno) };
    }
    // The file of a download that did not end whole is not left behind.
    const auto discardFile = [&sink, &request] {
        if (sink.fd >= 0)
        {
            ::close (sink.fd);
            sink.fd = -1;
            ::unlink (request.bodyFile.c_str());
        }
    };
    curl_easy_setopt (handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);
    if (! authorityFile.empty())
        curl_easy_setopt (handle, CURLOPT_CAINFO, authorityFile.c_str());
    curl_easy_setopt (handle, CURLOPT_TIMEOUT_MS, (long) request.timeout.count());
    curl_easy_setopt (handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // An announced size over the limit is refused by libcurl before the body is read.
    curl_easy_setopt (handle, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) std::min<std::size_t> (request.maximumBodyBytes, (std::size_t) INT64_MAX));
    if (request.method == "GET")
        curl_easy_setopt (handle, CURLOPT_HTTPGET, 1L);
    else if (request.method == "HEAD")
        curl_easy_setopt (handle, CURLOPT_NOBODY, 1L); // else it waits for a body a HEAD answer never has
    else
    {
        curl_easy_setopt (handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) request.body.size());
    }
    curl_easy_setopt (handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt (handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt (handle, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt (handle, CURLOPT_HEADERDATA, &response.headers);
    curl_easy_setopt (handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (handle, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt (handle, CURLOPT_XFERINFODATA, request.cancellation.get());

    const auto code = curl_easy_perform (handle);
    if (code == CURLE_FILESIZE_EXCEEDED || sink.tooLarge)
    {
        discardFile();
        response.body.clear();
        return HttpFailure { HttpFailure::Kind::tooLarge,
                             "The server's answer is larger than the " + megabytes (request.maximumBodyBytes) + " this request takes in, so the transfer was stopped." };
    }
    if (code == CURLE_PARTIAL_FILE)
    {
        discardFile();
        return HttpFailure { HttpFailure::Kind::tooLarge, "The server's answer ended before the size it announced." };
    }
    if (code != CURLE_OK)
        discardFile();
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return HttpFailure { HttpFailure::Kind::cancelled, "cancelled" };
    if (code == CURLE_OPERATION_TIMEDOUT)
        return HttpFailure { HttpFailure::Kind::timedOut, "The request timed out." };
    // For an http or https address libcurl says "unsupported protocol" of
    // the answer (an HTTP/0.9 answer without a status line, or another
    // protocol on that port): the address was fine.
    if (code == CURLE_UNSUPPORTED_PROTOCOL && isHttpAddress (request.url))
        return HttpFailure { HttpFailure::Kind::transport, "The server's answer is not HTTP: it has no status line (an HTTP/0.9 answer, or another protocol on that port)." };
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL)
        return HttpFailure { HttpFailure::Kind::invalidURL, "Invalid URL" };
    // Told apart from other transport failures: what to check differs (a
    // server that is not running, a host name that does not exist).
    if (code == CURLE_COULDNT_CONNECT)
        return HttpFailure { HttpFailure::Kind::couldNotConnect, curl_easy_strerror (code) };
    if (code == CURLE_COULDNT_RESOLVE_HOST)
        return HttpFailure { HttpFailure::Kind::hostNotFound, curl_easy_strerror (code) };
    if (code == CURLE_WRITE_ERROR && sink.writeFailed)
        return HttpFailure { HttpFailure::Kind::transport, "The download could not be written to its file." };
    if (code != CURLE_OK)
        // libcurl's own text for the code: it names no URL, host or header.
        return HttpFailure { HttpFailure::Kind::transport, curl_easy_strerror (code) };

    if (sink.fd >= 0)
    {
        const auto announced = announcedSize (sink);
        const bool whole = announced < 0 || (std::uint64_t) announced == sink.received;
        const bool closed = ::fsync (sink.fd) == 0 && ::close (sink.fd) == 0;
        sink.fd = -1;
        if (! whole || ! closed)
        {
            ::unlink (request.bodyFile.c_str());
            const bool longer = ! whole && (std::uint64_t) announced < sink.received;
            return HttpFailure { whole ? HttpFailure::Kind::transport : HttpFailure::Kind::tooLarge,
                                 whole    ? "The download could not be written to its file."
                                 : longer ? "The server's answer is longer than it announced."
                                          : "The server's answer is not as long as it announced." };
        }
    }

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
