#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace korimbale
{

/** What a request to open something from outside (the command line, a file
    manager, a browser handing back a link, another instance) asks for. Such
    text comes from anyone: it is taken only as well-formed UTF-8 without
    control characters, a "file:" URL only as an absolute local path, and a
    link only of the application's own scheme and host. */
namespace OpenRequests
{
enum class Kind
{
    /** A ".dravoedit" or ".tracktionedit" file (extension in any case). */
    sessionFile,
    /** A ".dravopack" file (exactly that extension). */
    package,
    /** Any other file: named as not opened. */
    otherFile,
    /** "korimbale://oauth/...": the sign-in callback. */
    signInCallback,
    /** Nothing to do; `reason` says why. */
    ignored
};

struct Route
{
    Kind kind = Kind::ignored;
    juce::File file;
    std::string link;
    std::string reason;
};

inline constexpr std::size_t maximumLength = 8192;

/** A relative path is taken from `workingDirectory`. */
Route route (std::string_view request, const juce::File& workingDirectory);
} // namespace OpenRequests

} // namespace korimbale
