#include "CheckedDownload.h"

#include "ZorviChatService.h"
#include "../Utils/ServerText.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace korimbale
{
namespace
{
CheckedDownload refused (CheckedDownload::Refusal why, std::string failure, int status = 0, std::string contentType = {})
{
    CheckedDownload out;
    out.refusal = why;
    out.failure = std::move (failure);
    out.status = status;
    out.contentType = std::move (contentType);
    return out;
}

} // namespace

std::string contentTypeOf (const HttpResponse& response)
{
    // The type is the server's own text: it reaches the person's messages.
    const auto* type = response.header ("Content-Type");
    return type != nullptr ? boundedServerText (juce::String (*type).upToFirstOccurrenceOf (";", false, false).trim().toLowerCase().toStdString())
                           : std::string();
}

bool isTextContentType (const std::string& mime)
{
    return mime.rfind ("text/", 0) == 0 || mime == "application/json" || mime.find ("+json") != std::string::npos || mime == "application/xml"
           || mime.find ("+xml") != std::string::npos || mime.find ("html") != std::string::npos;
}

int moveIntoPlaceWithoutReplacing (const juce::File& from, const juce::File& to)
{
    // A link fails on a name that is taken, where a rename would overwrite it.
    if (::link (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
        return errno;
    from.deleteFile();
    return 0;
}

CheckedDownload checkedDownload (HttpClient& http, const CheckedDownloadRequest& request)
{
    using R = CheckedDownload::Refusal;
    // The address came from outside: no file: or other scheme, no plain
    // http to another machine.
    if (! mayCarryBearer (request.url))
        return refused (R::address, "the address is neither https nor this machine");
    const auto& destination = request.destination;
    if (destination.exists() || destination.isSymbolicLink())
        return refused (R::exists, "a file of that name is there already");
    // The folder is the program's to name and to make: none is made here.
    if (! destination.getParentDirectory().isDirectory())
        return refused (R::folder, "the folder it would go into is not there");
    // Beside the destination, so the last step is a rename on one file system.
    const auto partial = destination.getParentDirectory().getNonexistentChildFile ("." + destination.getFileName() + ".part", "", false);

    HttpRequest get;
    get.url = request.url;
    get.timeout = request.timeout;
    get.cancellation = request.cancellation;
    get.bodyFile = partial.getFullPathName().toStdString();
    get.maximumBodyBytes = request.maximumBytes;
    const auto answer = http.send (get);
    if (const auto* f = std::get_if<HttpFailure> (&answer))
    {
        partial.deleteFile();
        return refused (f->kind == HttpFailure::Kind::tooLarge ? R::notAudio : R::transfer, "the download failed: " + f->description);
    }
    const auto& response = std::get<HttpResponse> (answer);
    const auto mime = contentTypeOf (response);
    const auto drop = [&partial] (CheckedDownload d) {
        partial.deleteFile();
        return d;
    };
    if (response.status != 200)
        return drop (refused (R::status, "the server answered HTTP " + std::to_string (response.status), response.status, mime));
    if (isTextContentType (mime))
        return drop (refused (R::notAudio, "The server sent " + mime + ", not audio", response.status, mime));
    const auto received = partial.existsAsFile() ? (std::uint64_t) partial.getSize() : 0;
    if (received == 0)
        return drop (refused (R::notAudio, "the answer is empty", response.status, mime));
    if (received > request.maximumBytes)
        return drop (refused (R::notAudio, "the answer is larger than the limit", response.status, mime));
    if (const auto* length = response.header ("Content-Length"))
        if (juce::String (*length).trim().getLargeIntValue() != (juce::int64) received)
            return drop (refused (R::notAudio, "the answer is not as long as announced", response.status, mime));
    if (request.refusalOfAudio)
        if (auto why = request.refusalOfAudio (partial))
            return drop (refused (R::unreadable, "the file does not open as sound: " + *why, response.status, mime));

    if (const int error = moveIntoPlaceWithoutReplacing (partial, destination); error != 0)
        return drop (refused (error == EEXIST ? R::exists : R::transfer,
                              error == EEXIST ? std::string ("a file of that name is there already") : "the file could not be put in place: " + std::string (std::strerror (error)),
                              response.status, mime));
    CheckedDownload out;
    out.status = response.status;
    out.contentType = mime;
    out.file = destination;
    return out;
}

} // namespace korimbale
