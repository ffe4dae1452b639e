// The stem client against a scripted backend in the process: the upload's
// requests and headers, the resumption after a piece lost in transit, where
// the upload id and storage path come from, the split and stems replies read
// strictly and leniently, and every refusal before a request is made.
#include "Services/StemSplitService.h"
#include "Utils/Json.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "support/LogCapture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace korimbale;

namespace
{
/** Answers each request with the next scripted answer (or a function of the
    request) and keeps every request. */
struct ScriptedHttp final : HttpClient
{
    using Answer = std::function<HttpResult (const HttpRequest&)>;
    // Answers are taken from the front, one per request, so a test must queue them in the exact
    // order in which the service will make its calls.
    std::deque<Answer> script;
    std::vector<HttpRequest> sent;

    /** What answers once the script is used up (an unscripted failure without one). */
    Answer otherwise;

    // Scripted answers come first, then the standing one in otherwise, and only then a transport
    // failure. A test that scripts too few answers therefore sees "unscripted request" as an
    // ordinary failure result, not a crash.
    HttpResult send (const HttpRequest& request) override
    {
        // Recorded before an answer is chosen, so a request that ends in a failure still counts in
        // the totals the tests compare.
        sent.push_back (request);
        if (script.empty() && otherwise)
            return otherwise (request);
        if (script.empty())
            return HttpFailure { HttpFailure::Kind::transport, "unscripted request" };
        // The answer is moved out and its slot removed before it runs, so the queue is already in
        // its next state if the answer itself touches the script.
        auto next = std::move (script.front());
        script.pop_front();
        return next (request);
    }

    void reply (int status, HttpHeaders headers = {}, std::string body = {})
    {
        // Captured by value: the answer runs long after this call has returned, when references to
        // its arguments would dangle.
        script.push_back ([=] (const HttpRequest&) -> HttpResult { return HttpResponse { status, headers, body }; });
    }
    void fail (HttpFailure::Kind kind = HttpFailure::Kind::transport)
    {
        script.push_back ([=] (const HttpRequest&) -> HttpResult { return HttpFailure { kind, "connection reset" }; });
    }

    // Header names are compared without regard to case, and the first match wins. An absent header
    // and an empty one both give an empty string, so a test cannot tell them apart here.
    static std::string header (const HttpRequest& r, const std::string& name)
    {
        for (const auto& [k, v] : r.headers)
            if (juce::String (k).equalsIgnoreCase (juce::String (name)))
                return v;
        return {};
    }
};

// Standard Base64 with its padding kept. Upload metadata is compared in this form, while tokenWith
// below converts it to the URL alphabet.
std::string b64 (const std::string& s) { return juce::Base64::toBase64 (s.data(), s.size()).toStdString(); }

/** A token whose payload holds the given claims (no signature check is made). */
std::string tokenWith (const json::Json& claims)
{
    // A token's payload uses the URL form of Base64: '-' and '_' replace '+' and '/', and the
    // trailing '=' signs are dropped. Erasing from one past the last character that is not '='
    // removes one or two padding signs, or nothing when there are none.
    auto payload = b64 (claims.dump());
    std::replace (payload.begin(), payload.end(), '+', '-');
    std::replace (payload.begin(), payload.end(), '/', '_');
    payload.erase (payload.find_last_not_of ('=') + 1);
    return "eyJhbGciOiJIUzI1NiJ9." + payload + ".signature";
}

// Members are built in the order declared, and the service is handed http and the scheduler, so
// both must stay above it. The backend is held by shared pointer, which lets a test go on
// scripting it after the service has been built.
struct StemClient : ::testing::Test
{
    test::TemporaryFolder folder;
    ManualScheduler scheduler;
    std::shared_ptr<ScriptedHttp> http = std::make_shared<ScriptedHttp>();
    StemSplitService service { { "https://api.example/korimbale/upload/audio/", "https://api.example/korimbale/stem-split" }, nullptr, http, scheduler };
    // The token names user-7 and the separate id differs on purpose: the first test expects user-7
    // in the upload metadata, which shows that the token's claim is preferred.
    StemSplitService::Credentials user { tokenWith ({ { "sub", "user-7" } }), "fallback-id" };

    // Writing again under the same name replaces the content, so loops can call this for each row.
    // The default name has a space and an upper-case extension, which the metadata must carry
    // unchanged.
    juce::File audioFile (const std::string& bytes, const char* name = "Song Take.WAV")
    {
        auto f = folder.child (name);
        f.replaceWithData (bytes.data(), bytes.size());
        return f;
    }

    /** Creation, then pieces of the given sizes, each answered 204 with the new offset. */
    void scriptUpload (const std::string& location, std::vector<std::size_t> pieces)
    {
        // Pieces of 4, 4 and 2 give the offsets 4, 8 and 10: the server reports the running total,
        // not the size of the piece. With the creation and the closing status answer that makes
        // five answers, and the caller adds the one for the split.
        http->reply (201, { { "Location", location } });
        std::size_t offset = 0;
        for (auto n : pieces)
        {
            offset += n;
            http->reply (204, { { "Upload-Offset", std::to_string (offset) } });
        }
        // Answers the status request that follows the last piece. Without it the split request
        // would receive the wrong answer.
        http->reply (200, {}, "");
    }
};

TEST_F (StemClient, UploadsInPiecesWithTheProtocolsHeadersThenAsksForTheSplit)
{
    service.chunkBytes = 4;
    const auto file = audioFile ("0123456789");
    // The ten bytes fall into 4, 4 and 2. The location is only a path, so it must be resolved
    // against the upload address. Its "+abc" ending has to stay in the piece requests but is cut
    // from the upload id.
    scriptUpload ("/korimbale/upload/audio/0f8fad5b-d9cb-469f-a165-70867728950e+abc", { 4, 4, 2 });
    http->reply (201, {}, R"({"song_id":"s1","stems":[{"stem_group":"vocals","s3_url":"https://cdn.example/v.mp3"}],"duration_ms":1200})");

    const auto result = service.splitStems (file, std::string ("My Song"), user);
    // The error text after << is evaluated only when the assertion fails, so std::get for the
    // error alternative does not throw on success.
    ASSERT_TRUE (std::holds_alternative<StemSplitResponse> (result)) << std::get<StemSplitError> (result).description();
    const auto& r = std::get<StemSplitResponse> (result);
    EXPECT_EQ (r.songId, "s1");
    ASSERT_TRUE (r.stems.has_value());
    EXPECT_EQ (*r.stems, (std::vector<SplitStem> { { "vocals", "https://cdn.example/v.mp3" } }));
    EXPECT_EQ (r.durationMs, 1200);

    const auto& sent = http->sent;
    ASSERT_EQ (sent.size(), 6u); // create, three pieces, status, split
    EXPECT_EQ (sent[0].method, "POST");
    EXPECT_EQ (sent[0].url, "https://api.example/korimbale/upload/audio/");
    EXPECT_EQ (ScriptedHttp::header (sent[0], "Authorization"), "Bearer " + user.accessToken);
    EXPECT_EQ (ScriptedHttp::header (sent[0], "Tus-Resumable"), "1.0.0");
    EXPECT_EQ (ScriptedHttp::header (sent[0], "Upload-Length"), "10");
    EXPECT_EQ (ScriptedHttp::header (sent[0], "Upload-Metadata"), StemSplitService::uploadMetadata ("Song Take.WAV", 10, "user-7"));
    // The offset each piece must announce, with the bytes it must carry: each offset is the sum of
    // the lengths before it, and the last piece is short.
    const std::pair<std::string, std::string> pieces[] = { { "0", "0123" }, { "4", "4567" }, { "8", "89" } };
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto& p = sent[i + 1];
        EXPECT_EQ (p.method, "PATCH");
        EXPECT_EQ (p.url, "https://api.example/korimbale/upload/audio/0f8fad5b-d9cb-469f-a165-70867728950e+abc");
        EXPECT_EQ (ScriptedHttp::header (p, "Upload-Offset"), pieces[i].first);
        EXPECT_EQ (ScriptedHttp::header (p, "Content-Type"), "application/offset+octet-stream");
        EXPECT_EQ (p.body, pieces[i].second);
    }
    EXPECT_EQ (sent[4].method, "GET");
    const auto body = json::parse (sent[5].body);
    ASSERT_TRUE (body.has_value());
    EXPECT_EQ ((*body)["upload_id"], "0f8fad5b-d9cb-469f-a165-70867728950e");
    // No storage path came back from the server, so it is built from the upload id, which appears
    // once as the folder and once as the name.
    EXPECT_EQ ((*body)["s3_path"], "korimbale/0f8fad5b-d9cb-469f-a165-70867728950e/0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ ((*body)["name"], "My Song");

    // The scheduler moves only when told to, so it is run before the published progress and
    // message are read.
    scheduler.runPending();
    EXPECT_EQ (service.uploadProgress.get(), 1.0);
    EXPECT_EQ (service.statusMessage.get(), "");
}

TEST_F (StemClient, APieceLostInTransitIsSentAgainFromWhereTheServerStands)
{
    service.chunkBytes = 4;
    const auto file = audioFile ("abcdefghij");
    http->reply (201, { { "Location", "https://api.example/korimbale/upload/audio/u1" } });
    http->reply (204, { { "Upload-Offset", "4" } });
    http->fail();                                    // the second piece is cut off ...
    http->reply (200, { { "Upload-Offset", "6" } }); // ... after two of its bytes arrived
    http->reply (204, { { "Upload-Offset", "10" } });
    http->fail(); // the status request: the upload has arrived, so it still counts
    http->reply (200, {}, R"({"song_id":"s2"})");

    const auto result = service.splitStems (file, std::nullopt, user);
    ASSERT_TRUE (std::holds_alternative<StemSplitResponse> (result)) << std::get<StemSplitError> (result).description();
    const auto& sent = http->sent;
    // Creation, first piece, lost piece, the question about the offset, the resumed piece, status
    // and split.
    ASSERT_EQ (sent.size(), 7u);
    EXPECT_EQ (sent[3].method, "HEAD");
    EXPECT_EQ (ScriptedHttp::header (sent[4], "Upload-Offset"), "6");
    // The lost piece was "efgh" from offset 4. The server kept two of its bytes, so the next piece
    // is cut afresh from byte 6 rather than the old one being repeated.
    EXPECT_EQ (sent[4].body, "ghij");
    const auto body = json::parse (sent[6].body);
    EXPECT_EQ ((*body)["name"], "u1"); // no name given: the upload id
    EXPECT_EQ ((*body)["s3_path"], "korimbale/u1/u1");
}

TEST_F (StemClient, RefusalsAndFailuresSayWhatWentWrong)
{
    struct Case
    {
        const char* name;
        // Takes the fixture as an argument, because the table's lambdas capture nothing and need
        // its http and scriptUpload.
        std::function<void (StemClient&)> script;
        std::string description;
        // How many requests may be made in all, counting the one that was refused. It shows that
        // nothing follows a final failure.
        std::size_t requests;
    };
    const Case cases[] = {
        { "creation refused", [] (StemClient& t) { t.http->reply (413, {}, "too big"); }, "TUS upload failed: Failed to create upload: HTTP 413 - too big", 1 },
        { "no location", [] (StemClient& t) { t.http->reply (201); }, "TUS upload failed: Missing or invalid Location header", 1 },
        { "location on another server",
          [] (StemClient& t) { t.http->reply (201, { { "Location", "https://elsewhere.example/u" } }); },
          "TUS upload failed: The upload address is on another server",
          1 },
        { "piece refused",
          [] (StemClient& t) {
              t.http->reply (201, { { "Location", "u9" } });
              // These two bytes are not valid UTF-8, so the message says "Unknown error" instead
              // of quoting the body.
              t.http->reply (409, {}, "\xff\xfe");
          },
          "TUS upload failed: Failed to upload file: HTTP 409 - Unknown error",
          2 },
        { "split refused",
          [] (StemClient& t) {
              // The file in this loop has three bytes and goes up as one piece, so the count is
              // creation, piece, status and split: four.
              t.scriptUpload ("u9", { 3 });
              t.http->reply (502, {}, "bad gateway");
          },
          "HTTP error: 502",
          4 },
        { "split answer without a song",
          [] (StemClient& t) {
              t.scriptUpload ("u9", { 3 });
              t.http->reply (200, {}, R"({"stems":[]})");
          },
          "Invalid response from server",
          4 },
        { "pieces lost again and again",
          [] (StemClient& t) {
              // The loop loses one piece more than may be resumed, and the last loss is followed
              // by no question about the offset. Were the maximum 2, there would be one creation,
              // three pieces and two questions: 6, which is 2 + 2 * 2.
              t.http->reply (201, { { "Location", "u9" } });
              for (int i = 0; i <= StemSplitService::maximumResumes; ++i)
              {
                  t.http->fail();
                  if (i < StemSplitService::maximumResumes)
                      t.http->reply (200, { { "Upload-Offset", "0" } });
              }
          },
          "connection reset",
          2 + 2 * StemSplitService::maximumResumes },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Answers left over from one case would be served to the next, and its request count would
        // include the earlier ones.
        http->script.clear();
        http->sent.clear();
        c.script (*this);
        const auto result = service.splitStems (audioFile ("xyz"), std::nullopt, user);
        ASSERT_TRUE (std::holds_alternative<StemSplitError> (result));
        EXPECT_EQ (std::get<StemSplitError> (result).description(), c.description);
        EXPECT_EQ (http->sent.size(), c.requests);
        // The token never went anywhere but the backend.
        for (const auto& r : http->sent)
            EXPECT_EQ (r.url.rfind ("https://api.example/", 0), 0u) << r.url;
    }

    // Emptied once for both refusals below, so the check after them proves that neither the
    // missing credentials nor the missing file led to a request.
    http->sent.clear();
    const auto nobody = service.splitStems (audioFile ("xyz"), std::nullopt, std::nullopt);
    EXPECT_EQ (std::get<StemSplitError> (nobody).description(), "Authentication required. Please sign in.");
    scheduler.runPending();
    EXPECT_EQ (service.statusMessage.get(), "Authentication required");
    const auto missing = service.splitStems (folder.child ("gone.wav"), std::nullopt, user);
    EXPECT_EQ (std::get<StemSplitError> (missing).description(), "Audio file not found");
    EXPECT_TRUE (http->sent.empty());

    // Plain http would carry the token in the clear: refused before a request.
    StemSplitService plain ({ "http://api.example/korimbale/upload/audio/", "http://api.example/korimbale/stem-split" }, nullptr, http, scheduler);
    EXPECT_EQ (std::get<StemSplitError> (plain.splitStems (audioFile ("xyz"), std::nullopt, user)).description(), "Invalid URL");
    EXPECT_TRUE (http->sent.empty());
}

TEST_F (StemClient, AServerThatNeverTakesTheUploadEndsIt)
{
    /** The offset of a piece as it was sent. */
    const auto offsetOf = [] (const HttpRequest& r) { return std::stoull (ScriptedHttp::header (r, "Upload-Offset")); };
    // Each server here answers every request after the creation in the same manner without end, so
    // only the service's own limits can stop the upload.
    struct Row
    {
        const char* name;
        std::size_t fileBytes;
        /** The server after the upload was made. */
        std::function<HttpResult (const HttpRequest&)> server;
        std::string description;
    };
    // In the first row each piece carries four bytes but gains one: offsets run 0, 1, 2 and so on,
    // and 40 bytes would need 40 pieces. There is progress each time, so a check for a standstill
    // alone would not end it.
    const std::vector<Row> rows {
        { "each piece moves the offset one byte", 40,
          [&] (const HttpRequest& r) -> HttpResult { return HttpResponse { 204, { { "Upload-Offset", std::to_string (offsetOf (r) + 1) } }, {} }; },
          "TUS upload failed: The server kept taking only part of each piece" },
        { "each piece moves the offset back to the start", 40,
          [] (const HttpRequest&) -> HttpResult { return HttpResponse { 204, { { "Upload-Offset", "0" } }, {} }; },
          "TUS upload failed: The server took none of the upload" },
        { "a piece taken, then a connection dropped and the offset back at the start", 40,
          [alternate = std::make_shared<int> (0)] (const HttpRequest& r) -> HttpResult {
              // This server alternates: a piece moves the offset to 4, the next is dropped, and
              // the question puts it back at 0. A count of losses that started afresh after each
              // piece taken would never run out.
              if (r.method == "HEAD")
                  return HttpResponse { 200, { { "Upload-Offset", "0" } }, {} };
              // The counter sits behind a shared pointer because a lambda's call is const by
              // default, and because copying the row's function into the backend must keep the
              // same count. Even counts take the piece, odd ones drop it.
              if ((*alternate)++ % 2 == 1)
                  return HttpFailure { HttpFailure::Kind::transport, "connection reset" };
              return HttpResponse { 204, { { "Upload-Offset", std::to_string (std::stoull (ScriptedHttp::header (r, "Upload-Offset")) + 4) } }, {} };
          },
          "connection reset" },
        { "every piece dropped, the file little more than a piece", 10,
          [] (const HttpRequest& r) -> HttpResult {
              // The file has 10 bytes and the pieces hold 8. With the offset back at 0 after each
              // loss the same first eight bytes go out again, so three attempts make the 24 bytes
              // named in the error.
              if (r.method == "HEAD")
                  return HttpResponse { 200, { { "Upload-Offset", "0" } }, {} };
              return HttpFailure { HttpFailure::Kind::transport, "connection reset" };
          },
          "TUS upload failed: The server did not take the upload: 24 bytes were sent for a file of 10" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        http->script.clear();
        http->sent.clear();
        service.chunkBytes = row.fileBytes == 10 ? 8 : 4;
        // Only the creation is scripted. Once it is used up, the row's server answers everything
        // else.
        http->reply (201, { { "Location", "u9" } });
        http->otherwise = row.server;
        const auto result = service.splitStems (audioFile (std::string (row.fileBytes, 'a')), std::nullopt, user);
        // Removed before the assertions, which may leave the test early, so the row's server
        // answers nothing beyond its own upload.
        http->otherwise = nullptr;
        ASSERT_TRUE (std::holds_alternative<StemSplitError> (result));
        EXPECT_EQ (std::get<StemSplitError> (result).description(), row.description);
        std::size_t bytes = 0;
        for (const auto& r : http->sent)
            bytes += r.body.size();
        // The bound counts body bytes actually sent, including lost and repeated ones. One extra
        // piece is allowed because the total may pass the limit with the piece that reaches it.
        EXPECT_LE (bytes, row.fileBytes * StemSplitService::maximumSentMultiple + service.chunkBytes);
        EXPECT_LE (http->sent.size(), 12u);
    }
}

TEST_F (StemClient, AnOffsetThatIsNoNumberWithinTheFileIsRefused)
{
    struct Row
    {
        std::string offset;
        /** Where the server says it is: after a piece, or when asked after a lost one. */
        bool asked;
    };
    // The file has ten bytes, so "11" is one too many. The long numbers are the largest 64-bit
    // value and one that does not fit in 64 bits. "+8", " 8", "8.0" and "4abc" are there because
    // common number parsers accept a sign, leading space or trailing text, which would let a wrong
    // position through.
    const std::vector<Row> rows {
        { "-1", false },
        { "18446744073709551615", false },
        { "99999999999999999999999", false },
        { "11", false },
        { "+8", false },
        { " 8", false },
        { "8.0", false },
        { "0x8", false },
        { "", false },
        { "-1", true },
        { "4abc", true },
        { "11", true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.offset + (row.asked ? " (asked)" : ""));
        http->script.clear();
        service.chunkBytes = 4;
        http->reply (201, { { "Location", "u9" } });
        // When asked is set, the first piece is lost and the bad offset arrives in answer to the
        // question that follows. Otherwise it arrives in answer to the piece itself. Both paths
        // must apply the same reading.
        if (row.asked)
        {
            http->fail();
            http->reply (200, { { "Upload-Offset", row.offset } });
        }
        else
            http->reply (204, { { "Upload-Offset", row.offset } });
        const auto result = service.splitStems (audioFile ("0123456789"), std::nullopt, user);
        ASSERT_TRUE (std::holds_alternative<StemSplitError> (result)) << "an upload that is not whole is never taken as done";
        EXPECT_EQ (std::get<StemSplitError> (result).description(),
                   "TUS upload failed: The server's upload offset \"" + row.offset + "\" is no number within the file's 10 bytes");
    }
    // The limit is inclusive, since an offset equal to the file's size means the upload is whole.
    // Leading zeros are plain decimal, so "0010" is 10 and not octal 8, while "-0" is refused for
    // its sign although its value would fit.
    const std::pair<const char*, std::optional<std::uint64_t>> readings[] = {
        { "0", 0 },
        { "10", 10 },
        { "0010", 10 },
        { "11", std::nullopt },
        { "-0", std::nullopt },
        { "1e1", std::nullopt },
    };
    for (const auto& [text, at] : readings)
        EXPECT_EQ (StemSplitService::uploadOffsetWithin (text, 10), at) << text;
    // With the largest possible limit the range check cannot help: one more than the maximum would
    // wrap to 0 and look valid, so the overflow has to be noticed while the digits are read.
    EXPECT_EQ (StemSplitService::uploadOffsetWithin ("18446744073709551615", UINT64_MAX), UINT64_MAX);
    EXPECT_EQ (StemSplitService::uploadOffsetWithin ("18446744073709551616", UINT64_MAX), std::nullopt);
}

TEST_F (StemClient, AListOfStemsIsCutAtTheMostASplitHas)
{
    json::Json stems = json::Json::array();
    for (int i = 0; i < 500; ++i)
        stems.push_back ({ { "stem_group", "part " + std::to_string (i) }, { "s3_url", "https://c/" + std::to_string (i) + ".wav" } });
    // An entry without usable texts, placed after the 500 good ones. It is not counted as left
    // out: 500 less the 16 kept gives 484, where counting it would give 485.
    stems.push_back ({ { "stem_group", 3 } });
    const auto listed = StemSplitService::decodeStemsResponse (json::Json { { "song_id", "s" }, { "stems", stems } }.dump());
    ASSERT_TRUE (listed.has_value());
    ASSERT_EQ (listed->stems.size(), StemSplitService::maximumStems);
    // Stems are kept from the front in their order, so with 16 kept the last is number 15.
    EXPECT_EQ (listed->stems.back().stemGroup, "part 15");
    EXPECT_EQ (listed->stemsLeftOut, 500 - StemSplitService::maximumStems);
    // The split reply goes through the same cut as the list. Its stems are optional, hence the
    // dereference below.
    const auto split = StemSplitService::decodeSplitResponse (json::Json { { "song_id", "s" }, { "stems", stems } }.dump(), "u", "p", "n");
    ASSERT_TRUE (split.has_value());
    EXPECT_EQ (split->stems->size(), StemSplitService::maximumStems);
    EXPECT_EQ (split->stemsLeftOut, 500 - StemSplitService::maximumStems);
    EXPECT_EQ (StemSplitService::decodeStemsResponse (R"({"song_id":"s","stems":[{"stem_group":"bass","s3_url":"https://c/b"}]})")->stemsLeftOut, 0u);
}

TEST_F (StemClient, ReadingsOfTheProtocol)
{
    // When several claims could name the user, user_id comes before sub.
    EXPECT_EQ (StemSplitService::userIdFromToken (tokenWith ({ { "user_id", "a" }, { "sub", "b" } })), "a");
    EXPECT_EQ (StemSplitService::userIdFromToken (tokenWith ({ { "userId", 5 }, { "sub", "b" } })), "b"); // a number is passed over
    EXPECT_EQ (StemSplitService::userIdFromToken (tokenWith ({ { "name", "x" } })), std::nullopt);
    EXPECT_EQ (StemSplitService::userIdFromToken ("not-a-token"), std::nullopt);

    const auto metadata = StemSplitService::uploadMetadata ("take", 3, "u");
    // Compares only the first two entries, by cutting the text at its second comma. Base64
    // contains no commas, so a comma can only separate entries. A name without an extension is
    // given the format mp3.
    EXPECT_EQ (metadata.substr (0, metadata.find (',', metadata.find (',') + 1)), "filename " + b64 ("take") + ",FORMAT " + b64 ("mp3"));

    struct Location
    {
        const char* value;
        std::optional<std::string> resolved;
    };
    // The forms a Location may take: a whole address, a path from the server's root, a name
    // relative to the upload address, and a server without a scheme, which takes https from the
    // base. An empty value resolves to nothing.
    const Location locations[] = {
        { "https://api.example/korimbale/upload/audio/x", "https://api.example/korimbale/upload/audio/x" },
        { "/korimbale/upload/audio/x", "https://api.example/korimbale/upload/audio/x" },
        { "x+y", "https://api.example/korimbale/upload/audio/x+y" },
        { "//api.example/files/x", "https://api.example/files/x" },
        { "", std::nullopt },
    };
    for (const auto& l : locations)
        EXPECT_EQ (StemSplitService::resolveLocation (l.value, "https://api.example/korimbale/upload/audio/"), l.resolved) << l.value;

    // The id is the segment after the known upload path even when more follows, so "abc" is chosen
    // over "def". On other paths a lower-case UUID is preferred wherever it stands, then the last
    // segment, and anything from a '+' on is cut.
    const std::pair<const char*, const char*> ids[] = {
        { "https://h/korimbale/upload/audio/abc/def", "abc" },
        { "https://h/upload/audio/korimbale/abc/def", "abc" },
        { "https://h/files/0f8fad5b-d9cb-469f-a165-70867728950e/x", "0f8fad5b-d9cb-469f-a165-70867728950e" },
        { "https://h/files/ABCDEF00-d9cb-469f-a165-70867728950e", "ABCDEF00-d9cb-469f-a165-70867728950e" }, // no match: the last piece
        { "https://h/files/id123+part", "id123" },
    };
    for (const auto& [url, id] : ids)
        EXPECT_EQ (StemSplitService::uploadIdFromURL (url), id) << url;

    // The header may hold the bare path, or a list of names with Base64 values from which s3_path
    // is picked. A value that does not decode gives no path rather than the raw text.
    EXPECT_EQ (StemSplitService::storagePathFromHeader ("bucket/key"), "bucket/key");
    EXPECT_EQ (StemSplitService::storagePathFromHeader ("other " + b64 ("1") + ",s3_path " + b64 ("b/k")), "b/k");
    EXPECT_EQ (StemSplitService::storagePathFromHeader ("s3_path !!!"), std::nullopt);

    // Lenient readings: stems without both texts are passed over.
    const auto split = StemSplitService::decodeSplitResponse (
        R"({"song_id":"s","stems":[{"stem_group":"drums","s3_url":"https://c/d.wav"},{"stem_group":3},"x"],"duration_ms":"long"})", "u", "p", "n");
    ASSERT_TRUE (split.has_value());
    // One bad entry costs only itself: of three entries the complete one survives. In the same way
    // a duration given as text is read as absent instead of failing the whole reply.
    EXPECT_EQ (split->stems->size(), 1u);
    EXPECT_EQ (split->durationMs, std::nullopt);
    EXPECT_EQ (split->uploadId, "u");
    // The song id is the strict part: a number there rejects the reply, whereas stems of the wrong
    // type merely give an empty list.
    EXPECT_FALSE (StemSplitService::decodeStemsResponse (R"({"song_id":7})").has_value());
    EXPECT_TRUE (StemSplitService::decodeStemsResponse (R"({"song_id":"s","stems":"none"})")->stems.empty());
}

TEST_F (StemClient, StemsAreListedAndDownloadedOnlyFromSafeAddresses)
{
    http->reply (200, {}, R"({"song_id":"a/b","stems":[{"stem_group":"bass","s3_url":"https://c/b.mp3"}],"status":"done"})");
    const auto listed = service.getSplitStems ("a/b?x", user);
    ASSERT_TRUE (std::holds_alternative<SplitStemsResponse> (listed));
    EXPECT_EQ (std::get<SplitStemsResponse> (listed).status, "done");
    // The song id stays one segment of the address.
    EXPECT_EQ (http->sent.back().url, "https://api.example/korimbale/stem-split/a%2Fb%3Fx");
    EXPECT_EQ (std::get<StemSplitError> (service.getSplitStems ("s", std::nullopt)).kind, StemSplitError::Kind::authenticationRequired);
    // Without an account service there is nobody to sign in to: the call says what the separation needs.
    service.hasAccountService = [] { return false; };
    // Both calls are made without credentials, and the missing account service must be reported
    // ahead of the missing sign-in.
    for (const auto& refused : { std::get<StemSplitError> (service.getSplitStems ("s", std::nullopt)),
                                 std::get<StemSplitError> (service.splitStems (audioFile ("RIFF"), std::string ("Song"), std::nullopt)) })
    {
        EXPECT_EQ (refused.kind, StemSplitError::Kind::noAccountService);
        EXPECT_EQ (refused.description(), "Stem separation runs on the account service, and this build has no account service, so it cannot separate stems.");
    }
    service.hasAccountService = [] { return true; };
    EXPECT_EQ (std::get<StemSplitError> (service.getSplitStems ("s", std::nullopt)).description(), "Authentication required. Please sign in.");
    // Back to no function at all, the state in which the first call above asked for a sign-in: an
    // unset check counts as having an account service.
    service.hasAccountService = nullptr;

    // The stems' folder is the caller's to make: a download makes none.
    const auto target = folder.child ("stems").getChildFile ("Song_bass.mp3");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    http->script.push_back ([&] (const HttpRequest& r) -> HttpResult {
        EXPECT_TRUE (r.headers.empty()); // no token goes to the storage address
        // A download's body is written to the file named in the request, not returned in the
        // response, so the scripted answer writes its error page there as a real client would.
        juce::File (r.bodyFile).replaceWithText ("not found");
        return HttpResponse { 404, {}, {} };
    });
    const auto refused = service.downloadStem ("https://c/b.mp3", target);
    EXPECT_EQ (std::get<StemSplitError> (refused).description(), "HTTP error: 404");
    EXPECT_FALSE (target.exists()); // an error page is no stem

    // Neither refusal below may reach the network: the first has an address without https, the
    // second a target that already exists and must keep its content.
    const auto sentBefore = http->sent.size();
    EXPECT_EQ (std::get<StemSplitError> (service.downloadStem ("http://cdn.example/b.mp3", target)).kind, StemSplitError::Kind::invalidURL);
    target.replaceWithText ("mine");
    EXPECT_EQ (std::get<StemSplitError> (service.downloadStem ("https://c/b.mp3", target)).kind, StemSplitError::Kind::platform);
    EXPECT_EQ (target.loadFileAsString(), "mine");
    EXPECT_EQ (http->sent.size(), sentBefore);
}
TEST_F (StemClient, ADownloadedStemIsKeptOnlyWhenItIsAudioThatOpens)
{
    juce::MemoryBlock wave;
    {
        // The writer owns the memory stream and completes the WAV header when it is destroyed, so
        // the block may be read only after this scope closes. The content is a tenth of a second
        // of mono silence: 4410 samples at 44100 per second.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (wave, false), 44100, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, 4410);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    const auto audio = folder.child ("a.download");
    audio.replaceWithData (wave.getData(), wave.getSize());
    const auto page = folder.child ("p.download");
    page.replaceWithText ("<html>Sign in</html>");
    struct Case
    {
        const char* what;
        // Without a value no content type header is sent at all, which is accepted.
        std::optional<std::string> type;
        juce::File file;
        std::optional<std::string> refusal;
    };
    // The page and JSON rows point at the sound audio file, so the declared type alone causes the
    // refusal, and the message drops parameters such as the charset. The last row has a good type,
    // which leaves the absent file as its only reason.
    const Case cases[] = {
        { "audio", "audio/wav", audio, std::nullopt },
        { "audio without a type", std::nullopt, audio, std::nullopt },
        { "audio as bytes", "binary/octet-stream", audio, std::nullopt },
        { "a page", "text/html; charset=utf-8", audio, "The server sent text/html, not audio" },
        { "JSON", "application/problem+json", audio, "The server sent application/problem+json, not audio" },
        // Whether bytes are sound is for the engine's readers (the placement's check).
        { "bytes that are no audio", "application/octet-stream", page, std::nullopt },
        { "no file", "audio/wav", folder.child ("none"), "The downloaded file is missing" },
    };
    for (const auto& c : cases)
    {
        HttpResponse response { 200, {}, {} };
        if (c.type)
            response.headers.emplace_back ("content-type", *c.type);
        const auto refused = StemSplitService::checkDownloadedStem (response, c.file);
        // Turns the optional error into an optional text, so an accepted file and a refused one
        // compare in one line, with no value on both sides meaning accepted.
        EXPECT_EQ (refused ? std::optional<std::string> (refused->description()) : std::nullopt, c.refusal) << c.what;
    }
}
} // namespace
