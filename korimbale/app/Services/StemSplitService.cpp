/*
 * Uploads an audio file in pieces over the tus protocol, asks the split endpoint to separate it,
 * and fetches the resulting stems. splitStems drives the run: uploadFile yields an upload id and a
 * storage path, and both go into the split request. getSplitStems and downloadStem are separate
 * later steps that need no state from that run. Calls wait for each HTTP answer and return either
 * a value or a StemSplitError, while progress and status text reach the observable members through
 * publish. The bearer token is attached only after mayCarryBearer has accepted the address or, for
 * the upload's own address, after its origin matched the creation address.
 */
#include "StemSplitService.h"

#include "../Assistant/CheckedDownload.h"

#include "../Assistant/ZorviChatService.h"
#include "../Config/APIConfig.h"
#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "../Utils/ServerText.h"
#include "AuthenticationService.h"

#include <algorithm>
#include <regex>

namespace korimbale
{
namespace
{
using namespace std::chrono_literals;

void log (const std::string& line) { logLine (utf8 ("StemSplitService: " + line)); }

StemSplitError error (StemSplitError::Kind kind, std::string text = {}, int status = 0) { return { kind, std::move (text), status }; }

// A transport failure has no HTTP status, so the status stays 0 and the client's own description
// is what the user reads.
StemSplitError platformError (const HttpFailure& f) { return error (StemSplitError::Kind::platform, f.description); }

/** The body as text for a message or a log line, cut to what may be shown,
    or "Unknown error" when it is no UTF-8. */
std::string bodyText (const std::string& body)
{
    return juce::CharPointer_UTF8::isValidString (body.data(), (int) body.size()) ? boundedServerText (body) : std::string ("Unknown error");
}

std::string base64 (const std::string& bytes) { return juce::Base64::toBase64 (bytes.data(), bytes.size()).toStdString(); }

std::optional<std::string> fromBase64 (const std::string& text)
{
    // Text that is not valid Base64 gives none. The result is built with an explicit length
    // because decoded bytes may contain zeros, at which a plain C string would stop.
    juce::MemoryOutputStream out;
    if (! juce::Base64::convertFromBase64 (out, juce::String (text)))
        return std::nullopt;
    return std::string ((const char*) out.getData(), out.getDataSize());
}

// A key that is missing and a key holding something other than text look the same to the caller:
// {"song_id": 12} gives none for "song_id", just as {} does.
std::optional<std::string> textAt (const json::Json& object, const char* key)
{
    const auto found = object.find (key);
    if (found == object.end() || ! found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

/** Scheme, host and port of an address ("https://host:443"), or none. */
std::optional<std::string> originOf (const std::string& url)
{
    // An address that starts with "://" has no scheme and is refused.
    const auto scheme = url.find ("://");
    if (scheme == std::string::npos || scheme == 0)
        return std::nullopt;
    const auto pathStart = url.find_first_of ("/?#", scheme + 3);
    return url.substr (0, pathStart == std::string::npos ? url.size() : pathStart);
}

/** The address's path without query or fragment. */
std::string pathOf (const std::string& url)
{
    // Text without an origin is treated as a path from its first character, so "/a/b?x=1" gives
    // "/a/b".
    const auto origin = originOf (url);
    auto rest = origin ? url.substr (origin->size()) : url;
    if (const auto q = rest.find_first_of ("?#"); q != std::string::npos)
        rest.resize (q);
    return rest;
}

// Empty pieces are dropped, so leading, doubled and trailing slashes add no component: "/a//b/"
// gives "a" and "b".
std::vector<std::string> pathComponents (const std::string& url)
{
    std::vector<std::string> parts;
    juce::StringArray pieces;
    pieces.addTokens (juce::String (pathOf (url)), "/", "");
    for (const auto& p : pieces)
        if (p.isNotEmpty())
            parts.push_back (p.toStdString());
    return parts;
}

// Without a plus sign find gives npos and substr returns the whole text, so "abc+1" and "abc" both
// give "abc".
std::string beforePlus (const std::string& s) { return s.substr (0, s.find ('+')); }

/** The stems of the list, at most StemSplitService::maximumStems of them;
    `leftOut` counts the usable ones past that. */
std::vector<SplitStem> stemsOf (const json::Json& list, std::size_t& leftOut)
{
    std::vector<SplitStem> stems;
    leftOut = 0;
    // An entry that is no object, or lacks either text, is skipped and not counted in leftOut.
    // Only complete entries past the limit raise that count, so the caller can tell that stems
    // were cut off.
    for (const auto& item : list)
        if (item.is_object())
            if (auto group = textAt (item, "stem_group"), address = textAt (item, "s3_url"); group && address)
            {
                if (stems.size() < StemSplitService::maximumStems)
                    stems.push_back ({ *group, *address });
                else
                    ++leftOut;
            }
    return stems;
}

HttpHeaders bearer (const std::string& token, HttpHeaders more = {})
{
    more.insert (more.begin(), { "Authorization", "Bearer " + token });
    return more;
}

std::string redactedHeaders (const HttpHeaders& headers)
{
    std::string out;
    // The header name is compared without regard to case, so "authorization" is masked as well.
    // Log lines that show headers go through here to keep the token out of them.
    for (const auto& [name, value] : headers)
        out += (out.empty() ? "" : ", ") + name + ": " + (juce::String (name).equalsIgnoreCase ("Authorization") ? std::string ("Bearer <redacted>") : value);
    return out;
}

// A null token means the caller offered no way to cancel, which counts as not cancelled.
bool cancelled (const std::shared_ptr<const CancellationToken>& c) { return c != nullptr && c->isCancelled(); }
} // namespace

std::optional<std::uint64_t> StemSplitService::uploadOffsetWithin (const std::string& value, std::uint64_t size)
{
    // Digits only: no sign (a "-1" read as unsigned wraps to the end of the
    // file), no blanks, no more digits than the largest size has.
    if (value.empty() || value.size() > 20 || value.find_first_not_of ("0123456789") != std::string::npos)
        return std::nullopt;
    std::uint64_t at = 0;
    for (const char c : value)
    {
        const auto digit = (std::uint64_t) (c - '0');
        // Tests at * 10 + digit <= size without computing it first, so the sum cannot overflow.
        // With size 25, "25" passes because 5 is not above 25 - 20, while "26" fails on its last
        // digit. The size itself is a valid offset: it means that everything has arrived.
        if (at > size / 10 || digit > size - at * 10)
            return std::nullopt;
        at = at * 10 + digit;
    }
    return at;
}

std::string StemSplitError::description() const
{
    switch (kind)
    {
        case Kind::uploadFailed:
            return "Upload failed: " + text;
        case Kind::httpError:
            return "HTTP error: " + std::to_string (status);
        case Kind::tusUploadFailed:
            return "TUS upload failed: " + text;
        case Kind::authenticationRequired:
            return "Authentication required. Please sign in.";
        case Kind::noAccountService:
            return "Stem separation runs on the account service, and this build has no account service, so it cannot separate stems.";
        case Kind::invalidURL:
            return "Invalid URL";
        case Kind::invalidResponse:
            return "Invalid response from server";
        case Kind::fileNotFound:
            return "Audio file not found";
        // A platform error has no fixed wording; it leaves the switch and shows the text it was
        // made with.
        case Kind::platform:
            break;
    }
    return text;
}

StemSplitService::StemSplitService (Endpoints e, CredentialsSource c, std::shared_ptr<HttpClient> h, Scheduler& s)
    : endpoints (std::move (e)),
      credentials (std::move (c)),
      http (std::move (h)),
      scheduler (s)
{
}

// hasAccountService may be unset. The error is then authenticationRequired; noAccountService is
// given only when the function is there and answers false.
StemSplitError StemSplitService::missingUser() const
{
    // Without an account service nobody could sign in: asking for it would send the person nowhere.
    return error (hasAccountService && ! hasAccountService() ? StemSplitError::Kind::noAccountService : StemSplitError::Kind::authenticationRequired);
}

StemSplitService& StemSplitService::shared()
{
    static StemSplitService service (
        Endpoints { APIConfig::shared().stemSplitUploadURL(), APIConfig::shared().backendURL ("/stem-split") },
        []() -> std::optional<Credentials> {
            const auto& user = AuthenticationService::shared().currentUser.get();
            if (! user)
                return std::nullopt;
            return Credentials { user->accessToken, user->id };
        },
        CurlHttpClient::shared());
    // The initialiser of a static local runs once, even when several threads arrive together, so
    // hasAccountService is set a single time and before any caller of shared() gets the service.
    static const bool told = [] {
        service.hasAccountService = [] { return AuthenticationService::shared().hasAccountService(); };
        return true;
    }();
    (void) told;
    return service;
}

// Hands the change to the scheduler instead of writing the members on the calling thread. An
// absent argument leaves its member as it is, whereas an empty text clears the status message.
void StemSplitService::publish (std::optional<double> progress, std::optional<std::string> status)
{
    // The closure holds its own copy of alive, since the service may be gone by the time it runs.
    // The flag has to be tested before any member is touched through this.
    scheduler.post ([this, alive = alive, progress, status = std::move (status)] {
        if (! *alive)
            return;
        if (progress)
            uploadProgress = *progress;
        if (status)
            statusMessage = *status;
    });
}

//==============================================================================
std::optional<std::string> StemSplitService::userIdFromToken (const std::string& token)
{
    // A token of the form header.payload.signature keeps its claims in the second part, as JSON in
    // URL-safe Base64. Text with fewer than two non-empty parts cannot be one and gives none.
    juce::StringArray pieces;
    pieces.addTokens (juce::String (token), ".", "");
    pieces.removeEmptyStrings();
    if (pieces.size() < 2)
        return std::nullopt;
    auto payload = pieces[1].toStdString();
    // Such tokens leave out the Base64 padding, which is restored to a multiple of four: a payload
    // of 6 characters gets two "=". The two replacements below then turn the URL-safe alphabet
    // into the standard one that the decoder reads.
    while (payload.size() % 4 != 0)
        payload += '=';
    std::replace (payload.begin(), payload.end(), '-', '+');
    std::replace (payload.begin(), payload.end(), '_', '/');
    const auto bytes = fromBase64 (payload);
    if (! bytes)
        return std::nullopt;
    const auto claims = json::parse (*bytes);
    if (! claims || ! claims->is_object())
        return std::nullopt;
    // The keys are tried in this order and the first one holding text wins; a numeric id is passed
    // over.
    for (const auto* key : { "user_id", "userId", "sub", "id" })
        if (auto id = textAt (*claims, key))
            return id;
    return std::nullopt;
}

std::string StemSplitService::uploadMetadata (const std::string& fileName, std::uint64_t size, const std::string& userId)
{
    const auto dot = fileName.rfind ('.');
    // The format is the lower-cased text behind the last dot, so "Song.WAV" gives "wav". A name
    // without a dot is declared as "mp3".
    const auto format = dot == std::string::npos ? std::string ("mp3") : juce::String (fileName.substr (dot + 1)).toLowerCase().toStdString();
    const std::pair<const char*, std::string> pairs[] = {
        { "filename", fileName },
        { "FORMAT", format },
        { "FILE_NAME", fileName },
        { "FILE_SIZE", std::to_string (size) },
        { "SONG_TITLE", fileName },
        { "CREATOR_ID", userId },
        { "USER_ID", userId },
        { "creator", userId },
        { "creator_id", userId },
        { "user_id", userId },
    };
    // Tus metadata is a comma-separated list of a key, a blank and a Base64 value. The encoding
    // keeps commas, blanks and non-ASCII letters in a file name from breaking the header. A file
    // named "a" starts the list with "filename YQ==,FORMAT bXAz".
    std::string out;
    for (const auto& [key, value] : pairs)
        out += (out.empty() ? "" : ",") + std::string (key) + " " + base64 (value);
    return out;
}

// Turns a Location header into a full address. The tests go from the most complete form to the
// least, and "//" has to come before "/", because an address starting with two slashes would also
// pass the single-slash test.
std::optional<std::string> StemSplitService::resolveLocation (const std::string& location, const std::string& base)
{
    if (location.empty())
        return std::nullopt;
    if (originOf (location))
        return location;
    const auto origin = originOf (base);
    if (! origin)
        return std::nullopt;
    if (location.rfind ("//", 0) == 0)
        return base.substr (0, base.find ("://") + 1) + location;
    if (location.front() == '/')
        return *origin + location;
    auto folder = pathOf (base);
    folder.resize (folder.rfind ('/') + 1);
    return *origin + (folder.empty() ? "/" : folder) + location;
}

std::string StemSplitService::uploadIdFromURL (const std::string& uploadURL)
{
    const auto parts = pathComponents (uploadURL);
    // At least two components must follow "audio". "/audio/korimbale/ID" gives the third component
    // and "/audio/ID/song" the second, while "/audio/ID" has too few and goes on to the tests
    // below.
    if (const auto audio = std::find (parts.begin(), parts.end(), "audio"); audio != parts.end() && parts.end() - audio > 2)
        return *(audio + 1) == "korimbale" ? *(audio + 2) : *(audio + 1);
    // Matches a whole component in lower-case hexadecimal only. Being static, the expression is
    // compiled once. If no component matches, the last one counts, up to its plus sign.
    static const std::regex uuid ("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    for (const auto& p : parts)
        if (std::regex_match (p, uuid))
            return p;
    return parts.empty() ? std::string() : beforePlus (parts.back());
}

std::optional<std::string> StemSplitService::storagePathFromHeader (const std::string& value)
{
    // A value that does not mention the key is taken as the path itself. Otherwise it is read as a
    // metadata list, in which the key must match exactly and the path is Base64.
    if (value.find ("s3_path") == std::string::npos)
        return value;
    juce::StringArray pieces;
    pieces.addTokens (juce::String (value), ",", "");
    for (const auto& piece : pieces)
    {
        juce::StringArray parts;
        parts.addTokens (piece, " ", "");
        parts.removeEmptyStrings();
        if (parts.size() >= 2 && parts[0] == "s3_path")
            if (const auto decoded = fromBase64 (parts[1].toStdString());
                decoded && juce::CharPointer_UTF8::isValidString (decoded->data(), (int) decoded->size()))
                return decoded;
    }
    return std::nullopt;
}

std::optional<StemSplitResponse> StemSplitService::decodeSplitResponse (const std::string& body, const std::string& uploadId, const std::string& s3Path,
                                                                        const std::string& name)
{
    const auto doc = json::parse (body);
    if (! doc || ! doc->is_object())
        return std::nullopt;
    // The song id is the one field the answer must have. Upload id, path and name fall back to
    // what this client sent, and a missing stem list, split mode or duration does not make the
    // answer invalid.
    const auto songId = textAt (*doc, "song_id");
    if (! songId)
        return std::nullopt;
    StemSplitResponse r;
    r.songId = *songId;
    r.uploadId = textAt (*doc, "upload_id").value_or (uploadId);
    r.s3Path = textAt (*doc, "s3_path").value_or (s3Path);
    r.name = textAt (*doc, "name").value_or (name);
    if (const auto s = doc->find ("stems"); s != doc->end() && s->is_array())
        r.stems = stemsOf (*s, r.stemsLeftOut);
    r.splitMode = textAt (*doc, "split_mode");
    if (const auto d = doc->find ("duration_ms"); d != doc->end() && d->is_number_integer())
        r.durationMs = d->get<std::int64_t>();
    return r;
}

// Unlike decodeSplitResponse this has no request values to fall back on, so a missing name or
// status stays absent for the caller to see. The song id is required here too.
std::optional<SplitStemsResponse> StemSplitService::decodeStemsResponse (const std::string& body)
{
    const auto doc = json::parse (body);
    if (! doc || ! doc->is_object())
        return std::nullopt;
    const auto songId = textAt (*doc, "song_id");
    if (! songId)
        return std::nullopt;
    SplitStemsResponse r;
    r.songId = *songId;
    r.name = textAt (*doc, "name");
    r.status = textAt (*doc, "status");
    if (const auto s = doc->find ("stems"); s != doc->end() && s->is_array())
        r.stems = stemsOf (*s, r.stemsLeftOut);
    return r;
}

//==============================================================================
StemSplitResult<StemSplitResponse> StemSplitService::splitStems (const juce::File& audioFile, const std::optional<std::string>& name,
                                                                 const std::optional<Credentials>& user,
                                                                 std::shared_ptr<const CancellationToken> cancellation)
{
    log ("===== Starting stem split process =====");
    // Published ahead of the user check, so progress left over from an earlier run is reset even
    // when this one is refused.
    publish (0.0, std::string ("Uploading..."));
    if (! user)
    {
        log ("❌ ERROR: No signed-in user");
        const auto refusal = missingUser();
        publish (std::nullopt, std::string (refusal.kind == StemSplitError::Kind::noAccountService ? "Needs an account service" : "Authentication required"));
        return refusal;
    }
    publish (std::nullopt, std::string ("Uploading..."));
    log ("Step 1: Starting TUS upload...");
    // The upload must finish first, because the split request names its id and storage path. An
    // error from it is returned unchanged and no split is requested.
    auto uploaded = uploadFile (audioFile, *user, cancellation);
    if (auto* e = std::get_if<StemSplitError> (&uploaded))
        return *e;
    const auto upload = std::get<Upload> (uploaded);

    publish (std::nullopt, std::string ("Splitting..."));
    log ("Step 2: Creating stem split request...");
    if (! originOf (endpoints.splitURL))
        return error (StemSplitError::Kind::invalidURL);
    if (! mayCarryBearer (endpoints.splitURL))
        return error (StemSplitError::Kind::invalidURL);
    // Without a name from the caller the upload id serves as the song's name, and the same value
    // is the fallback when the answer is decoded.
    const auto songName = name.value_or (upload.uploadId);
    const json::Json request = { { "upload_id", upload.uploadId }, { "s3_path", upload.s3Path }, { "name", songName } };
    HttpRequest post;
    post.method = "POST";
    post.url = endpoints.splitURL;
    post.headers = bearer (user->accessToken, { { "Content-Type", "application/json" } });
    post.body = request.dump();
    post.timeout = 300s;
    post.cancellation = cancellation;
    log ("POST " + post.url + " (" + redactedHeaders (post.headers) + ")");
    const auto answer = http->send (post);
    if (const auto* f = std::get_if<HttpFailure> (&answer))
        return platformError (*f);
    const auto& response = std::get<HttpResponse> (answer);
    // The stems' addresses may be signed: their text stays out of the log.
    log ("Split request answered " + std::to_string (response.status) + " (" + std::to_string (response.body.size()) + " bytes)");
    // Both 200 and 201 count as success here. Any other status is returned as a number only; the
    // server's text goes to the log, not into the error.
    if (response.status != 200 && response.status != 201)
    {
        log ("❌ ERROR: Stem split request failed. Response: " + bodyText (response.body));
        return error (StemSplitError::Kind::httpError, {}, response.status);
    }
    auto decoded = decodeSplitResponse (response.body, upload.uploadId, upload.s3Path, songName);
    if (! decoded)
    {
        log ("Failed to decode response: no object with a text \"song_id\"");
        return error (StemSplitError::Kind::invalidResponse);
    }
    // The whole run is done: the progress says so too.
    publish (1.0, std::string());
    log ("===== Stem split process completed =====");
    return *decoded;
}

// Works in three stages: a POST creates the upload, PATCH requests send the pieces, and a last
// request asks for the storage path. The path is taken from the first source that has one: the
// PATCH answers, the status answer's headers, its JSON body, and finally a path built from the
// upload address.
StemSplitResult<StemSplitService::Upload> StemSplitService::uploadFile (const juce::File& file, const Credentials& user,
                                                                        const std::shared_ptr<const CancellationToken>& cancellation)
{
    if (! file.existsAsFile())
        return error (StemSplitError::Kind::fileNotFound);
    // The id in the token takes precedence; the one in the credentials is used only when the token
    // yields none and it is not empty.
    auto userId = userIdFromToken (user.accessToken);
    if (! userId && ! user.userId.empty())
        userId = user.userId;
    if (! userId)
    {
        log ("❌ ERROR: User ID not available from token or user object");
        return error (StemSplitError::Kind::authenticationRequired);
    }
    // The size is read once and announced as Upload-Length. Pieces are cut against this number, so
    // bytes added to the file later are not sent.
    const auto size = (std::uint64_t) file.getSize();
    const auto fileName = file.getFileName().toStdString();
    if (! originOf (endpoints.uploadURL) || ! mayCarryBearer (endpoints.uploadURL))
        return error (StemSplitError::Kind::invalidURL);

    HttpRequest create;
    create.method = "POST";
    create.url = endpoints.uploadURL;
    create.headers = bearer (user.accessToken, { { "Tus-Resumable", "1.0.0" },
                                                 { "Upload-Length", std::to_string (size) },
                                                 { "Upload-Metadata", uploadMetadata (fileName, size, *userId) } });
    create.timeout = 60s;
    create.cancellation = cancellation;
    log ("POST " + create.url + " (" + redactedHeaders (create.headers) + ")");
    const auto created = http->send (create);
    if (const auto* f = std::get_if<HttpFailure> (&created))
        return platformError (*f);
    const auto& creation = std::get<HttpResponse> (created);
    log ("Creation answered " + std::to_string (creation.status) + " (" + redactedHeaders (creation.headers) + "): " + bodyText (creation.body));
    // A tus server answers a creation with 201; any other status ends the upload before a piece is
    // sent.
    if (creation.status != 201)
        return error (StemSplitError::Kind::tusUploadFailed, "Failed to create upload: HTTP " + std::to_string (creation.status) + " - " + bodyText (creation.body));
    const auto* location = creation.header ("Location");
    const auto uploadURL = location != nullptr ? resolveLocation (*location, create.url) : std::nullopt;
    if (! uploadURL)
        return error (StemSplitError::Kind::tusUploadFailed, "Missing or invalid Location header");
    // The token goes with every piece: only to the server it was meant for.
    if (originOf (*uploadURL) != originOf (create.url))
        return error (StemSplitError::Kind::tusUploadFailed, "The upload address is on another server");

    publish (0.1, std::string ("Uploading file..."));
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return error (StemSplitError::Kind::platform, "Could not read the audio file: " + in.getStatus().getErrorMessage().toStdString());

    // Every piece must move the server's offset on by all of it. A piece
    // lost in transit, or taken only in part, is a setback; a few in all
    // are survived (never reset by a piece that went well in between), and
    // the bytes sent stay within a small multiple of the file, so a server
    // that never takes the upload cannot keep it running.
    std::uint64_t offset = 0, sent = 0;
    // The extra piece leaves room for resending when the file is smaller than one piece. If the
    // multiple were 3, a file of 10 bytes in pieces of 4 could send at most 34 bytes. A chunk size
    // of 0 is raised to 1, as a piece of no bytes would never move the offset.
    const auto mostSent = size * maximumSentMultiple + std::max<std::size_t> (1, chunkBytes);
    int setbacks = 0;
    std::optional<std::string> candidate;
    std::string piece;
    // The second half lets an empty file through for one PATCH without a body. It relies on piece
    // being empty at the top of each pass.
    while (offset < size || (size == 0 && offset == 0 && piece.empty()))
    {
        // The last piece is shorter: 10 bytes in pieces of 4 go out as 4, 4 and 2.
        const auto length = (std::size_t) std::min<std::uint64_t> (std::max<std::size_t> (1, chunkBytes), size - offset);
        if (sent + length > mostSent)
            return error (StemSplitError::Kind::tusUploadFailed, "The server did not take the upload: " + std::to_string (sent)
                                                                     + " bytes were sent for a file of " + std::to_string (size));
        piece.assign (length, '\0');
        // The position is set for each piece, since the server may have taken less than the last
        // read and the offset then lies behind the stream. A read that comes up short ends the
        // upload, so the zeros put into the buffer are never sent as audio.
        in.setPosition ((juce::int64) offset);
        if (length > 0 && in.read (piece.data(), (int) length) != (int) length)
            return error (StemSplitError::Kind::platform, "Could not read the audio file");
        HttpRequest patch;
        patch.method = "PATCH";
        patch.url = *uploadURL;
        patch.headers = bearer (user.accessToken, { { "Tus-Resumable", "1.0.0" },
                                                    { "Content-Type", "application/offset+octet-stream" },
                                                    { "Upload-Offset", std::to_string (offset) } });
        patch.body = std::move (piece);
        patch.timeout = 600s;
        patch.cancellation = cancellation;
        // Counted before the answer is known, so pieces lost on the way use up the allowance as
        // well.
        sent += length;
        const auto answered = http->send (patch);
        // A moved-from string has an unspecified value; this makes it definitely empty, as the
        // loop condition needs.
        piece = {};
        if (const auto* f = std::get_if<HttpFailure> (&answered))
        {
            // Cancellation is tested first, so it ends the upload at once and never leads to a
            // retry. The counter is raised before the comparison: if maximumResumes were 3, three
            // setbacks would be survived and the fourth would end the upload.
            if (cancelled (cancellation) || f->kind == HttpFailure::Kind::cancelled || ++setbacks > maximumResumes)
                return platformError (*f);
            // The piece may have arrived in part: ask the server where it stands.
            HttpRequest head;
            head.method = "HEAD";
            head.url = *uploadURL;
            head.headers = bearer (user.accessToken, { { "Tus-Resumable", "1.0.0" } });
            head.timeout = 60s;
            head.cancellation = cancellation;
            const auto status = http->send (head);
            const auto* r = std::get_if<HttpResponse> (&status);
            const auto* held = r != nullptr && r->status >= 200 && r->status < 300 ? r->header ("Upload-Offset") : nullptr;
            // If the server cannot say how much it holds, there is no sound place to resume from,
            // and the error of the piece itself is reported.
            if (held == nullptr)
                return platformError (*f);
            const auto at = uploadOffsetWithin (*held, size);
            if (! at)
                return error (StemSplitError::Kind::tusUploadFailed, "The server's upload offset \"" + bodyText (held->substr (0, 40))
                                                                         + "\" is no number within the file's " + std::to_string (size) + " bytes");
            log ("Resuming the upload at byte " + std::to_string (*at) + " after: " + f->description);
            // The server's number is taken over whether it lies behind or ahead of the last
            // offset. If the whole of a non-empty file has arrived and only the answer was lost,
            // the loop ends without another piece.
            offset = *at;
            continue;
        }
        const auto& answer = std::get<HttpResponse> (answered);
        if (answer.status != 204)
            return error (StemSplitError::Kind::tusUploadFailed, "Failed to upload file: HTTP " + std::to_string (answer.status) + " - " + bodyText (answer.body));
        // An answer without Upload-Offset counts as having taken the whole piece; a header, when
        // present, overrides that.
        std::uint64_t advanced = offset + length;
        if (const auto* next = answer.header ("Upload-Offset"))
        {
            const auto at = uploadOffsetWithin (*next, size);
            if (! at)
                return error (StemSplitError::Kind::tusUploadFailed, "The server's upload offset \"" + bodyText (next->substr (0, 40))
                                                                         + "\" is no number within the file's " + std::to_string (size) + " bytes");
            advanced = *at;
        }
        // With offset 8 and a piece of 4, an answer of 10 is a setback, and the next piece starts
        // at 10. These share one counter with the transport failures above.
        if (advanced < offset + length && ++setbacks > maximumResumes)
            return error (StemSplitError::Kind::tusUploadFailed, advanced <= offset ? std::string ("The server took none of the upload")
                                                                                    : std::string ("The server kept taking only part of each piece"));
        offset = advanced;
        // The first of these headers that is present decides, even when no path can be read from
        // it. A path found with an earlier piece is then kept, and one found with a later piece
        // replaces it.
        for (const auto* h : { "Upload-S3-Path", "S3-Path", "X-S3-Path", "Upload-Metadata" })
            if (const auto* v = answer.header (h))
            {
                if (auto c = storagePathFromHeader (*v))
                    candidate = c;
                break;
            }
        // Sending the pieces covers the range from 0.1 to 0.8, so half the file shows as 0.45. The
        // rest is left to the split, which publishes 1.0.
        publish (0.1 + 0.7 * (size > 0 ? (double) offset / (double) size : 1.0), std::nullopt);
        // For an empty file the loop condition still holds after a successful PATCH, so without
        // this break it would send again.
        if (size == 0)
            break;
    }
    publish (0.8, std::string ("Upload complete"));

    // The status is asked for the storage path only: a failure of this last
    // request does not undo an upload that has arrived.
    HttpRequest status;
    status.url = *uploadURL;
    status.headers = bearer (user.accessToken, { { "Tus-Resumable", "1.0.0" } });
    status.timeout = 60s;
    status.cancellation = cancellation;
    const auto asked = http->send (status);
    const auto* held = std::get_if<HttpResponse> (&asked);
    if (held == nullptr)
        log ("The upload's status could not be read: " + std::get<HttpFailure> (asked).description);

    Upload result;
    result.uploadId = uploadIdFromURL (*uploadURL);
    if (candidate)
        result.s3Path = *candidate;
    else if (held != nullptr)
    {
        // Here the header's value is the path as it stands, without the metadata decoding that the
        // PATCH answers get.
        for (const auto* h : { "Upload-S3-Path", "S3-Path", "X-S3-Path" })
            if (const auto* v = held->header (h))
            {
                result.s3Path = *v;
                break;
            }
        // The body is read only when the headers gave no path. It may be something other than
        // JSON; parsing then gives nothing and the built path below is used.
        if (result.s3Path.empty() && ! held->body.empty())
            if (const auto doc = json::parse (held->body); doc && doc->is_object())
                for (const auto* key : { "s3_path", "s3Path", "upload_s3_path", "uploadS3Path" })
                    if (auto p = textAt (*doc, key))
                    {
                        result.s3Path = *p;
                        break;
                    }
    }
    if (result.s3Path.empty())
    {
        const auto parts = pathComponents (*uploadURL);
        result.s3Path = "korimbale/" + result.uploadId + "/" + (parts.empty() ? std::string() : beforePlus (parts.back()));
    }
    return result;
}

// Asks once for the current state of a song and publishes nothing, so progress and status text
// stay as they were.
StemSplitResult<SplitStemsResponse> StemSplitService::getSplitStems (const std::string& songId, const std::optional<Credentials>& user,
                                                                     std::shared_ptr<const CancellationToken> cancellation)
{
    if (! user)
        return missingUser();
    // The song id comes from the server: as one path segment, never a way elsewhere.
    const auto url = endpoints.splitURL + "/" + percentEncode (songId);
    // An empty id would address the collection itself instead of one song, and is refused before
    // anything is sent.
    if (songId.empty() || ! originOf (url) || ! mayCarryBearer (url))
        return error (StemSplitError::Kind::invalidURL);
    HttpRequest get;
    get.url = url;
    get.headers = bearer (user->accessToken, { { "Accept", "application/json" } });
    get.timeout = 60s;
    get.cancellation = cancellation;
    const auto answer = http->send (get);
    if (const auto* f = std::get_if<HttpFailure> (&answer))
        return platformError (*f);
    const auto& response = std::get<HttpResponse> (answer);
    // Reading expects exactly 200; the 201 that splitStems also accepts belongs to creating.
    if (response.status != 200)
        return error (StemSplitError::Kind::httpError, {}, response.status);
    auto decoded = decodeStemsResponse (response.body);
    if (! decoded)
    {
        log ("Failed to decode split stems response: " + bodyText (response.body));
        return error (StemSplitError::Kind::invalidResponse);
    }
    return *decoded;
}

// The request is built from the address, the destination, a size limit and the cancellation token.
// The bearer token is not part of it, as a stem's address may lie on another server.
StemSplitResult<std::monostate> StemSplitService::downloadStem (const std::string& s3Url, const juce::File& destination,
                                                                std::shared_ptr<const CancellationToken> cancellation)
{
    if (! originOf (s3Url))
        return error (StemSplitError::Kind::invalidURL);
    CheckedDownloadRequest request;
    request.url = s3Url;
    request.destination = destination;
    request.maximumBytes = HttpRequest::maximumDownloadBytes;
    request.cancellation = std::move (cancellation);
    // That it opens as audio is for the engine's readers to say: the
    // placement asks them next.
    const auto fetched = checkedDownload (*http, request);
    using R = CheckedDownload::Refusal;
    // Refusals with a meaning of their own get a matching error. The others leave the switch and
    // are reported with the text checkedDownload supplied.
    switch (fetched.refusal)
    {
        case R::none:
            return std::monostate {};
        case R::address:
            return error (StemSplitError::Kind::invalidURL);
        case R::exists:
            return error (StemSplitError::Kind::platform, "A file of that name is there already");
        case R::status:
            log ("❌ ERROR: Failed to download stem. Status: " + std::to_string (fetched.status));
            return error (StemSplitError::Kind::httpError, {}, fetched.status);
        case R::folder:
        case R::transfer:
        case R::notAudio:
        case R::unreadable:
            break;
    }
    log ("❌ ERROR: Downloaded stem refused: " + fetched.failure);
    return error (StemSplitError::Kind::platform, fetched.failure);
}

// Returns the reason for refusing a finished download, or none when it may be kept. The content
// type is tested before the file, so a text answer is named as such even when no file was written.
std::optional<StemSplitError> StemSplitService::checkDownloadedStem (const HttpResponse& response, const juce::File& file)
{
    // An error page or a JSON answer served with status 200 is no stem.
    if (const auto mime = contentTypeOf (response); isTextContentType (mime))
        return error (StemSplitError::Kind::platform, "The server sent " + boundedServerText (mime) + ", not audio");
    // That it opens as audio is for the engine's readers to say: the
    // placement asks them next.
    if (! file.existsAsFile())
        return error (StemSplitError::Kind::platform, "The downloaded file is missing");
    return std::nullopt;
}

} // namespace korimbale
