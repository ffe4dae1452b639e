// The one download of audio from an outside address: each check refuses on
// its own, names itself, and leaves no file behind; a file already at the
// destination is never replaced; what passes is in place and nothing else is.
#include "Assistant/CheckedDownload.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
/** Answers with the script, writing the body into the request's file as the real client streams it. */
struct ScriptedHttp final : HttpClient
{
    // The defaults describe a download that passes: 200, an audio type and a 12-byte body, under
    // the limit of 32 the refusal test sets. A row therefore changes just the one thing it is
    // about.
    int status = 200;
    std::string body = "RIFF....WAVE";
    HttpHeaders headers { { "Content-Type", "audio/wav" } };
    // Keeps a copy of what was asked, so a test can tell a refusal made before any request (size
    // 0) from one made on the answer (size 1).
    std::vector<HttpRequest> sent;

    HttpResult send (const HttpRequest& request) override
    {
        sent.push_back (request);
        // An empty body writes nothing at all, so the code under test may find no file to look at.
        // The write also ignores the request's maximumBodyBytes: a body over the limit arrives
        // whole, and the download has to notice that itself.
        if (! request.bodyFile.empty() && ! body.empty())
            juce::File (request.bodyFile).replaceWithData (body.data(), body.size());
        return HttpResponse { status, headers, {} };
    }
};

// Lists one folder, not its subfolders, in two searches, because a partial file could carry a name
// starting with a dot, which the first search skips where such files count as hidden.
std::vector<std::string> filesIn (const juce::File& folder)
{
    std::vector<std::string> names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*"))
        names.push_back (f.getFileName().toStdString());
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*"))
        names.push_back (f.getFileName().toStdString());
    std::sort (names.begin(), names.end());
    // Where dot names are not hidden, both searches return them. unique drops only neighbours that
    // are equal, so the sort has to come first.
    names.erase (std::unique (names.begin(), names.end()), names.end());
    return names;
}
} // namespace

TEST (CheckedDownload, EachCheckRefusesOnItsOwnAndLeavesNoFile)
{
    using R = CheckedDownload::Refusal;
    struct Row
    {
        const char* what;
        std::string url;
        std::function<void (ScriptedHttp&)> serve;
        R refusal;
        // Whether a request should have gone out before the refusal; false for the rows whose
        // address alone is enough to refuse.
        bool asked;
    };
    const std::vector<Row> rows {
        { "a local file", "file:///etc/hostname", [] (ScriptedHttp&) {}, R::address, false },
        { "plain http to another machine", "http://downloads.example/a.wav", [] (ScriptedHttp&) {}, R::address, false },
        { "no address at all", "not a url", [] (ScriptedHttp&) {}, R::address, false },
        { "an error status", "https://cdn.example/a.wav", [] (ScriptedHttp& h) { h.status = 404; }, R::status, true },
        { "a page served as 200", "https://cdn.example/a.wav", [] (ScriptedHttp& h) { h.headers = { { "content-type", "text/html; charset=utf-8" } }; },
          R::notAudio, true },
        { "a page whose type goes on for 100 KB", "https://cdn.example/a.wav",
          [] (ScriptedHttp& h) { h.headers = { { "Content-Type", "text/html" + std::string (100000, 'x') } }; }, R::notAudio, true },
        { "nothing in the body", "https://cdn.example/a.wav", [] (ScriptedHttp& h) { h.body.clear(); }, R::notAudio, true },
        { "shorter than announced", "https://cdn.example/a.wav", [] (ScriptedHttp& h) { h.headers.emplace_back ("Content-Length", "4096"); },
          R::notAudio, true },
        { "longer than the limit", "https://cdn.example/a.wav", [] (ScriptedHttp& h) { h.body = std::string (64, 'x'); }, R::notAudio, true },
        { "what the reader does not open", "http://127.0.0.1:9/a.wav", [] (ScriptedHttp& h) { h.body = "garbage"; }, R::unreadable, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto folder = juce::File::createTempFile ("checked-download");
        // createTempFile only picks an unused name, so the folder must be made here. Without it
        // the missing folder could cause the refusal instead of the check the row is about.
        ASSERT_TRUE (folder.createDirectory());
        ScriptedHttp http;
        row.serve (http);
        CheckedDownloadRequest request;
        request.url = row.url;
        request.destination = folder.getChildFile ("take.wav");
        request.maximumBytes = 32;
        // Returning a text refuses the file and nullopt accepts it. Only the body "garbage" is
        // turned down here, so the other rows cannot owe their refusal to this reader.
        request.refusalOfAudio = [] (const juce::File& f) { return f.loadFileAsString() == "garbage" ? std::optional<std::string> ("no sound") : std::nullopt; };
        const auto fetched = checkedDownload (http, request);
        EXPECT_FALSE (fetched);
        EXPECT_EQ (fetched.refusal, row.refusal) << fetched.failure;
        EXPECT_FALSE (fetched.failure.empty());
        // The row with the long type sends 100009 characters. Both the failure text and the
        // reported type must stay under 1000, however much the server sent.
        EXPECT_LT (fetched.failure.size(), 1000u) << "a server's words are passed on cut short";
        EXPECT_LT (fetched.contentType.size(), 1000u);
        EXPECT_EQ (fetched.failure.find (row.url), std::string::npos) << "the address stays out of the text";
        // The exact count also rules out a second try after a refusal.
        EXPECT_EQ (http.sent.size(), row.asked ? 1u : 0u);
        if (! http.sent.empty())
        {
            EXPECT_TRUE (http.sent[0].headers.empty()) << "no credentials go with it";
            EXPECT_EQ (juce::File (http.sent[0].bodyFile).getParentDirectory(), folder) << "written beside its destination";
            EXPECT_EQ (http.sent[0].maximumBodyBytes, 32u);
        }
        // As the body's file lies in this same folder, a partial download left behind would show
        // up here too, not just one under the final name.
        EXPECT_TRUE (filesIn (folder).empty()) << "nothing stays of a refused download";
        folder.deleteRecursively();
    }
}

TEST (CheckedDownload, WhatPassesIsPutInPlaceAndNeverOverAFileThatIsThere)
{
    const auto folder = juce::File::createTempFile ("checked-download");
    ASSERT_TRUE (folder.createDirectory());
    ScriptedHttp http;
    http.headers.emplace_back ("Content-Length", std::to_string (http.body.size()));
    // maximumBytes and refusalOfAudio keep their defaults, so a download must also work for a
    // caller who sets neither.
    CheckedDownloadRequest request;
    request.url = "https://cdn.example/a.wav";
    request.destination = folder.getChildFile ("take.wav");
    const auto fetched = checkedDownload (http, request);
    // Stops the test on a refusal, since the file is dereferenced right after.
    ASSERT_TRUE (fetched) << fetched.failure;
    EXPECT_EQ (*fetched.file, request.destination);
    EXPECT_EQ (fetched.contentType, "audio/wav");
    EXPECT_EQ (request.destination.loadFileAsString().toStdString(), http.body);
    EXPECT_EQ (filesIn (folder), std::vector<std::string> { "take.wav" });

    // A second download to the same name asks nothing and keeps the first file.
    http.body = "RIFF..other";
    // The Content-Length still says 12 while the new body has 11 bytes. That never comes into
    // play: the answer must be exists, given before anything is asked.
    const auto again = checkedDownload (http, request);
    EXPECT_EQ (again.refusal, CheckedDownload::Refusal::exists);
    EXPECT_EQ (http.sent.size(), 1u);
    EXPECT_EQ (request.destination.loadFileAsString(), "RIFF....WAVE");
    EXPECT_EQ (filesIn (folder), std::vector<std::string> { "take.wav" });
    folder.deleteRecursively();
}

TEST (CheckedDownload, NoFolderIsMadeForADestination)
{
    const auto folder = juce::File::createTempFile ("checked-download");
    ASSERT_TRUE (folder.createDirectory());
    ScriptedHttp http;
    CheckedDownloadRequest request;
    request.url = "https://cdn.example/a.wav";
    // Neither "autostart" nor "a" is in the fresh folder, so both destinations lack a parent. The
    // second also has a ".." in it, which must not make the place count as present.
    for (const auto& destination : { folder.getChildFile ("autostart").getChildFile ("take.wav"), folder.getChildFile ("a/b/../take.wav") })
    {
        request.destination = destination;
        const auto fetched = checkedDownload (http, request);
        EXPECT_EQ (fetched.refusal, CheckedDownload::Refusal::folder) << fetched.failure;
        EXPECT_TRUE (http.sent.empty()) << "nothing is asked for a place that is not there";
        // Counts directories as well as files, so a parent folder created on the way would be
        // caught even if it stayed empty.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0);
    }
    folder.deleteRecursively();
}
