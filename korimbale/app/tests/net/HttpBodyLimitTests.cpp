/*
 * Drives the real curl client against a local server that sends a literal header block and body,
 * to check how much of an answer is taken in and what remains when one is turned down. Each test
 * builds a request with requestTo, adjusts the size limit or the target file, and reads either a
 * response or a failure out of the result. Bodies kept in memory and bodies streamed to a file
 * obey the same byte limit. A file download must also match the announced length, and a failed one
 * removes the file it had begun.
 */
#include "Platform/HttpClient.h"
#include "support/RawHttpServer.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

using namespace korimbale;
using namespace std::chrono_literals;

namespace
{
using test::RawHttpServer;

// Leaves the size limit at its default, the one for JSON, so tests about other sizes set their
// own. The time-out keeps a stuck transfer from holding up the run.
HttpRequest requestTo (const RawHttpServer& server)
{
    HttpRequest request;
    request.url = server.url();
    request.timeout = 20s;
    return request;
}

// createTempFile only picks an unused name, so the folder still has to be created. The caller
// deletes it when done.
juce::File freshFolder()
{
    auto folder = juce::File::createTempFile ("http-limit");
    (void) folder.createDirectory();
    return folder;
}
} // namespace

TEST (HttpBodyLimits, AnEndlessBodyIsStoppedAtTheLimitWithAClearError)
{
    // No length is announced, so the client can find out only by counting the bytes as they
    // arrive.
    RawHttpServer server ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n", "{\"a\":\"", true);
    CurlHttpClient client;
    const auto result = client.send (requestTo (server));
    ASSERT_TRUE (std::holds_alternative<HttpFailure> (result));
    const auto& failure = std::get<HttpFailure> (result);
    EXPECT_EQ (failure.kind, HttpFailure::Kind::tooLarge);
    EXPECT_EQ (failure.description, "The server's answer is larger than the 8 MB this request takes in, so the transfer was stopped.");
    // Stopped near the limit, not at the end of what the server would send.
    EXPECT_LT (server.sent(), std::size_t (64) << 20);
}

TEST (HttpBodyLimits, AnAnnouncedSizeOverTheLimitIsRefusedBeforeTheBody)
{
    RawHttpServer server ("HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\nConnection: close\r\n\r\n", "", true);
    CurlHttpClient client;
    auto request = requestTo (server);
    // The header announces 1000000000 bytes against a limit of 1000, which is enough to refuse
    // without any body. A limit this small is worded in bytes, not in MB.
    request.maximumBodyBytes = 1000;
    const auto result = client.send (request);
    ASSERT_TRUE (std::holds_alternative<HttpFailure> (result));
    EXPECT_EQ (std::get<HttpFailure> (result).kind, HttpFailure::Kind::tooLarge);
    EXPECT_EQ (std::get<HttpFailure> (result).description, "The server's answer is larger than the 1000 bytes this request takes in, so the transfer was stopped.");
}

TEST (HttpBodyLimits, EachKindHasItsLimitAndABodyWithinItArrivesWhole)
{
    EXPECT_EQ (HttpRequest().maximumBodyBytes, HttpRequest::maximumJsonBytes);
    EXPECT_LE (HttpRequest::maximumJsonBytes, std::size_t (16) << 20);
    EXPECT_GT (HttpRequest::maximumDownloadBytes, HttpRequest::maximumAudioBytes);

    const std::string body (5000, 'y');
    RawHttpServer server ("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n", body, false);
    CurlHttpClient client;
    auto request = requestTo (server);
    // The limit is inclusive: 5000 bytes pass a limit of 5000, and the same body fails at 4999.
    request.maximumBodyBytes = 5000;
    const auto result = client.send (request);
    ASSERT_TRUE (std::holds_alternative<HttpResponse> (result));
    EXPECT_EQ (std::get<HttpResponse> (result).body, body);

    request.maximumBodyBytes = 4999;
    EXPECT_EQ (std::get<HttpFailure> (client.send (request)).kind, HttpFailure::Kind::tooLarge);
}

TEST (HttpBodyLimits, ADownloadIsStreamedIntoANewFileOfTheAnnouncedSize)
{
    const auto folder = freshFolder();
    const std::string body (300000, 'z');
    RawHttpServer whole ("HTTP/1.1 200 OK\r\nContent-Length: 300000\r\nConnection: close\r\n\r\n", body, false);
    CurlHttpClient client;
    auto request = requestTo (whole);
    request.maximumBodyBytes = HttpRequest::maximumDownloadBytes;
    request.bodyFile = folder.getChildFile ("song.mp3").getFullPathName().toStdString();
    const auto result = client.send (request);
    ASSERT_TRUE (std::holds_alternative<HttpResponse> (result));
    // The bytes went to the file, so the response's own body stays empty.
    EXPECT_TRUE (std::get<HttpResponse> (result).body.empty());
    EXPECT_EQ (folder.getChildFile ("song.mp3").loadFileAsString().toStdString(), body);

    // Never over a file that is there already.
    const auto again = client.send (request);
    ASSERT_TRUE (std::holds_alternative<HttpFailure> (again));
    // The second attempt failed and left the first download at its full size.
    EXPECT_EQ (folder.getChildFile ("song.mp3").getSize(), 300000);

    // Shorter than announced: nothing is left of it.
    RawHttpServer cut ("HTTP/1.1 200 OK\r\nContent-Length: 300000\r\nConnection: close\r\n\r\n", body.substr (0, 1000), false);
    auto shortRequest = requestTo (cut);
    shortRequest.bodyFile = folder.getChildFile ("cut.mp3").getFullPathName().toStdString();
    shortRequest.maximumBodyBytes = HttpRequest::maximumDownloadBytes;
    const auto shortResult = client.send (shortRequest);
    ASSERT_TRUE (std::holds_alternative<HttpFailure> (shortResult));
    EXPECT_EQ (std::get<HttpFailure> (shortResult).kind, HttpFailure::Kind::tooLarge);
    EXPECT_FALSE (folder.getChildFile ("cut.mp3").exists());

    // Endless past the download's limit: stopped, and the file removed.
    RawHttpServer endless ("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", "", true);
    auto endlessRequest = requestTo (endless);
    endlessRequest.bodyFile = folder.getChildFile ("endless.mp3").getFullPathName().toStdString();
    // Lowered to 1 MiB so that the endless body reaches it soon. With no length announced, part of
    // the file has been written by then and must be removed.
    endlessRequest.maximumBodyBytes = std::size_t (1) << 20;
    const auto endlessResult = client.send (endlessRequest);
    ASSERT_TRUE (std::holds_alternative<HttpFailure> (endlessResult));
    EXPECT_EQ (std::get<HttpFailure> (endlessResult).kind, HttpFailure::Kind::tooLarge);
    EXPECT_FALSE (folder.getChildFile ("endless.mp3").exists());
    (void) folder.deleteRecursively();
}

TEST (HttpBodyLimits, ADownloadOfAnotherLengthThanAnnouncedLeavesNoFile)
{
    const auto folder = freshFolder();
    struct Row
    {
        const char* name;
        std::string head;
        std::size_t bodyBytes;
        /** None: the download is kept whole. */
        std::optional<std::string> refusal;
    };
    // The rows sit close to the edge: 11 bytes for an announced 10, and 4999 for an announced
    // 5000. A length of -1 is no valid number, so it counts as not announced and the body is kept
    // as it came.
    const std::vector<Row> rows {
        { "longer, the connection kept open", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 300000, "The server's answer is longer than it announced." },
        { "longer, in the same packet", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n", 11, "The server's answer is longer than it announced." },
        { "shorter", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n", 4999, "The server's answer is not as long as it announced." },
        { "as announced", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n", 5000, std::nullopt },
        { "not announced", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 5000, std::nullopt },
        { "announced as no number", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", 5000, std::nullopt },
    };
    CurlHttpClient client;
    int n = 0;
    for (const auto& row : rows)
    {
        RawHttpServer server (row.head, std::string (row.bodyBytes, 'q'), false);
        auto request = requestTo (server);
        request.maximumBodyBytes = HttpRequest::maximumDownloadBytes;
        // Each row gets a name of its own, "stem 0.wav", "stem 1.wav" and so on, because the
        // client doesn't write over an existing file.
        const auto file = folder.getChildFile ("stem " + juce::String (n++) + ".wav");
        request.bodyFile = file.getFullPathName().toStdString();
        const auto result = client.send (request);
        if (row.refusal)
        {
            ASSERT_TRUE (std::holds_alternative<HttpFailure> (result)) << row.name;
            // Too long and too short share this kind, so only the description tells them apart.
            EXPECT_EQ (std::get<HttpFailure> (result).kind, HttpFailure::Kind::tooLarge) << row.name;
            EXPECT_EQ (std::get<HttpFailure> (result).description, *row.refusal) << row.name;
            EXPECT_FALSE (file.exists()) << row.name;
        }
        else
        {
            ASSERT_TRUE (std::holds_alternative<HttpResponse> (result)) << row.name << ": " << std::get<HttpFailure> (result).description;
            EXPECT_EQ (file.getSize(), (juce::int64) row.bodyBytes) << row.name;
        }
    }
    (void) folder.deleteRecursively();
}

// A HEAD answer announces the length of a body it never sends: the client
// takes the headers and is done, instead of waiting out its time-out.
TEST (HttpBodyLimits, AHeadAnswerEndsWithItsHeaders)
{
    RawHttpServer server ("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nUpload-Offset: 42\r\n\r\n", "", false);
    CurlHttpClient client;
    auto request = requestTo (server);
    request.method = "HEAD";
    // Shorter than the usual time-out, so a client that waited for the 5000 announced bytes would
    // fail here after five seconds.
    request.timeout = 5s;
    const auto result = client.send (request);
    ASSERT_TRUE (std::holds_alternative<HttpResponse> (result)) << std::get<HttpFailure> (result).description;
    const auto& response = std::get<HttpResponse> (result);
    EXPECT_EQ (response.status, 200);
    // Must hold before the pointer is followed below. The name is asked for in lower case although
    // the server sent "Upload-Offset", so the lookup ignores case.
    ASSERT_NE (response.header ("upload-offset"), nullptr);
    EXPECT_EQ (*response.header ("upload-offset"), "42");
    EXPECT_TRUE (response.body.empty());
}
