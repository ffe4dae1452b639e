/*
 * Sorts one piece of text from outside into a Route without opening anything. route() first turns
 * away text that is empty, too long or not printable UTF-8, then takes it as a path, a "file:" URL
 * or a link, in that order. Paths and file URLs both end in forFile(), which goes by the extension
 * alone. Each refusal comes back through ignored() with its reason.
 */
#include "OpenRequests.h"

#include "../Utils/Utf8.h"

#include <cctype>
#include <optional>

namespace korimbale::OpenRequests
{
namespace
{
Route ignored (std::string reason)
{
    Route r;
    r.reason = std::move (reason);
    return r;
}

int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded (std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        // Two characters must follow the percent sign: "%41" becomes "A", while a text ending in
        // "%4" gives none.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue (text[i + 1]), low = hexValue (text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += (char) (high * 16 + low);
        i += 2;
    }
    return out;
}

// The scheme of a URL ("korimbale" of "korimbale://..."), or none when the text is no URL.
std::optional<std::string_view> schemeOf (std::string_view text)
{
    const auto colon = text.find (':');
    if (colon == std::string_view::npos || colon == 0 || ! std::isalpha ((unsigned char) text[0]))
        return std::nullopt;
    // "a/b:c" has a slash before its colon, so it is a path; "a:b" has the scheme "a".
    for (std::size_t i = 1; i < colon; ++i)
        if (! std::isalnum ((unsigned char) text[i]) && text[i] != '+' && text[i] != '-' && text[i] != '.')
            return std::nullopt;
    return text.substr (0, colon);
}

Route forFile (const juce::File& file)
{
    Route r;
    r.file = file;
    const auto extension = file.getFileExtension();
    if (extension == ".dravopack")
        r.kind = Kind::package;
    else if (extension.toLowerCase() == ".dravoedit" || extension.toLowerCase() == ".tracktionedit")
        r.kind = Kind::sessionFile;
    else
        r.kind = Kind::otherFile;
    return r;
}
} // namespace

Route route (std::string_view request, const juce::File& workingDirectory)
{
    if (request.empty())
        return ignored ("empty");
    if (request.size() > maximumLength)
        return ignored ("longer than " + std::to_string (maximumLength) + " bytes");
    if (! isPrintableUtf8 (request))
        return ignored ("not UTF-8 text without control characters");

    const auto scheme = request.front() == '/' ? std::nullopt : schemeOf (request);
    if (! scheme)
    {
        const auto path = juce::String::fromUTF8 (request.data(), (int) request.size());
        return forFile (juce::File::isAbsolutePath (path) ? juce::File (path) : workingDirectory.getChildFile (path));
    }

    if (*scheme == "file")
    {
        auto rest = request.substr (5);
        if (rest.substr (0, 2) != "//")
            return ignored ("a file URL without a path");
        rest.remove_prefix (2);
        // "//localhost/x" leaves "/x"; "//localhostile/x" leaves "ile/x", which the test for a
        // leading slash below refuses.
        if (rest.substr (0, 9) == "localhost")
            rest.remove_prefix (9);
        // The query is looked for before decoding, so a file name may still hold "?" when written
        // as "%3F".
        if (rest.empty() || rest.front() != '/' || rest.find_first_of ("?#") != std::string_view::npos)
            return ignored ("a file URL of another machine or with a query");
        const auto decoded = percentDecoded (rest);
        // Decoding can bring in bytes the first check did not see, such as a control character
        // from "%0A", so the text is checked again.
        if (! decoded || ! isPrintableUtf8 (*decoded))
            return ignored ("a file URL whose path is not UTF-8 text");
        return forFile (juce::File (juce::String::fromUTF8 (decoded->data(), (int) decoded->size())));
    }

    if (*scheme != "korimbale")
        return ignored ("a link of another scheme");
    auto rest = request.substr (scheme->size() + 1);
    if (rest.substr (0, 2) != "//")
        return ignored ("a link without a host");
    rest.remove_prefix (2);
    // The host ends at the first "/", "?" or "#", or at the end of the text, and must match whole:
    // "oauth:80" is refused.
    const auto host = rest.substr (0, rest.find_first_of ("/?#"));
    if (host != "oauth")
        return ignored ("a link to another host");
    Route r;
    r.kind = Kind::signInCallback;
    r.link = std::string (request);
    return r;
}

} // namespace korimbale::OpenRequests
