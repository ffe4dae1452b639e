/*
 * Checks how one string handed to the application from outside is sorted by OpenRequests::route: a
 * session file, a package, another file, the sign-in callback, or nothing to act on. One table
 * pairs the requests with what they should become, and a single loop runs them against a fixed
 * working directory. The kind is compared in every row; what else is compared depends on the row:
 * the path, the link, or the presence of a reason.
 */
#include "Services/OpenRequests.h"

#include <gtest/gtest.h>

using namespace korimbale;
using OpenRequests::Kind;

TEST (OpenRequests, FilesLinksAndEverythingElseFromOutside)
{
    const juce::File cwd ("/home/me/work");
    const struct
    {
        const char* what;
        std::string request;
        Kind kind;
        // Empty means that no path is compared, as for links and ignored requests.
        const char* file;
    } cases[] = {
        { "an absolute session", "/home/me/Song.dravoedit", Kind::sessionFile, "/home/me/Song.dravoedit" },
        { "a relative session", "Songs/Song.dravoedit", Kind::sessionFile, "/home/me/work/Songs/Song.dravoedit" },
        { "the old extension in capitals", "/a/Old.TRACKTIONEDIT", Kind::sessionFile, "/a/Old.TRACKTIONEDIT" },
        { "a package", "/a/Beat.dravopack", Kind::package, "/a/Beat.dravopack" },
        { "a package extension in capitals is no package", "/a/Beat.DRAVOPACK", Kind::otherFile, "/a/Beat.DRAVOPACK" },
        { "a text file", "/a/notes.txt", Kind::otherFile, "/a/notes.txt" },
        { "a file URL", "file:///home/me/My%20Song.dravoedit", Kind::sessionFile, "/home/me/My Song.dravoedit" },
        { "a file URL of localhost", "file://localhost/home/me/Caf%C3%A9.dravopack", Kind::package, "/home/me/Caf\xC3\xA9.dravopack" },
        { "a file URL of another machine", "file://server/share/Song.dravoedit", Kind::ignored, "" },
        { "a file URL hiding a NUL", "file:///a/Song.dravoedit%00.txt", Kind::ignored, "" },
        { "a file URL hiding Latin-1", "file:///a/Caf%E9.dravoedit", Kind::ignored, "" },
        { "a file URL with a broken escape", "file:///a/Song%2", Kind::ignored, "" },
        { "the sign-in callback", "korimbale://oauth/callback?code=abc&state=xyz", Kind::signInCallback, "" },
        { "the callback host alone", "korimbale://oauth", Kind::signInCallback, "" },
        { "another host of the scheme", "korimbale://update/run?cmd=rm", Kind::ignored, "" },
        { "a host that only begins like it", "korimbale://oauth.evil.example/callback", Kind::ignored, "" },
        { "the scheme in capitals", "KORIMBALE://oauth/callback", Kind::ignored, "" },
        { "the host under another scheme", "https://oauth/callback", Kind::ignored, "" },
        { "no slashes after the scheme", "korimbale:oauth/callback", Kind::ignored, "" },
        { "not UTF-8", "/a/Caf\xE9.dravoedit", Kind::ignored, "" },
        { "an overlong slash", "/a/\xC0\xAF"
                               "b.dravoedit",
          Kind::ignored, "" },
        { "a line break", "korimbale://oauth/callback\nfile:///etc/passwd", Kind::ignored, "" },
        { "empty", "", Kind::ignored, "" },
        { "too long", "/" + std::string (OpenRequests::maximumLength, 'a') + ".dravoedit", Kind::ignored, "" },
    };
    for (const auto& c : cases)
    {
        const auto r = OpenRequests::route (c.request, cwd);
        EXPECT_EQ (r.kind, c.kind) << c.what;
        // An ignored request has to say why; the wording is left open, so a message can change
        // without touching the table.
        if (c.kind == Kind::ignored)
        {
            EXPECT_FALSE (r.reason.empty()) << c.what;
        }
        if (*c.file != 0)
        {
            // The expected path is given as UTF-8 bytes, such as C3 A9 for one accented letter, so
            // it is decoded explicitly before the comparison.
            EXPECT_EQ (r.file.getFullPathName(), juce::String::fromUTF8 (c.file)) << c.what;
        }
        if (c.kind == Kind::signInCallback)
        {
            // The link has to come back unchanged, query included, since the code and state in it
            // are needed to finish the sign-in.
            EXPECT_EQ (r.link, c.request) << c.what;
        }
    }
}
