#pragma once

#include "../Platform/HttpClient.h"
#include "../Utils/Reactive/Published.h"
#include "../Utils/Reactive/Scheduler.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korimbale
{

/** One stem of a split song: the backend's name of its group ("vocals") and
    the address its file is downloaded from. */
struct SplitStem
{
    std::string stemGroup;
    std::string s3Url;

    bool operator== (const SplitStem&) const = default;
};

/** The backend's answer to a split request. */
struct StemSplitResponse
{
    std::optional<std::string> uploadId, s3Path, name;
    std::string songId;
    std::optional<std::vector<SplitStem>> stems;
    std::optional<std::string> splitMode;
    std::optional<std::int64_t> durationMs;
    /** Usable stems past the most a split is taken with. */
    std::size_t stemsLeftOut = 0;
};

/** The backend's answer to a stems request. */
struct SplitStemsResponse
{
    std::string songId;
    std::optional<std::string> name;
    std::vector<SplitStem> stems;
    std::optional<std::string> status;
    /** Usable stems past the most a split is taken with. */
    std::size_t stemsLeftOut = 0;
};

/** Why a call of the stem client failed; `description` is the text shown. */
struct StemSplitError
{
    enum class Kind
    {
        uploadFailed,
        httpError,
        tusUploadFailed,
        authenticationRequired,
        /** Nobody can sign in: this build has no account service. */
        noAccountService,
        invalidURL,
        invalidResponse,
        fileNotFound,
        /** The platform's own failure (transport, time-out, a file that could
            not be read or written), with its description. */
        platform
    };
    Kind kind = Kind::platform;
    std::string text;
    int status = 0;

    std::string description() const;
};

template <typename T>
using StemSplitResult = std::variant<T, StemSplitError>;

/** The client of the backend's stem separation: a file uploaded with the
    tus 1.0.0 resumable-upload protocol, the split asked for, the stems listed
    and downloaded. The calls block (run them off the message thread); the
    upload's progress and status are published on the scheduler's thread. The
    access token goes only to the backend's own https addresses (plain http
    only on this machine) and never into a log. */
class StemSplitService
{
public:
    /** The signed-in user as the calls need it. */
    struct Credentials
    {
        std::string accessToken;
        std::string userId;
    };
    /** Read on the message thread when a call starts; none when nobody is signed in. */
    using CredentialsSource = std::function<std::optional<Credentials>()>;

    /** The upload folder (ending in "/") and the split endpoint. */
    struct Endpoints
    {
        std::string uploadURL;
        std::string splitURL;
    };

    /** The upload is sent in pieces of this many bytes; a piece that fails
        in transit is sent again from the offset the server holds. */
    static constexpr std::size_t uploadChunkBytes = std::size_t (8) << 20;
    /** How many setbacks an upload survives in all: a piece that failed in
        transit (the upload then resumes where the server stands), or one the
        server took only in part. */
    static constexpr int maximumResumes = 3;
    /** The most an upload sends, as a multiple of the file (plus one piece). */
    static constexpr std::uint64_t maximumSentMultiple = 2;
    /** The most stems a split is taken with (the backend separates four
        groups): a list beyond it is cut there, and the response says how
        many were left out. */
    static constexpr std::size_t maximumStems = 16;

    StemSplitService (Endpoints endpoints, CredentialsSource credentials, std::shared_ptr<HttpClient> http,
                      Scheduler& scheduler = Scheduler::shared());

    /** The program's: the configured backend, the signed-in user, the
        process's HTTP client. */
    static StemSplitService& shared();

    /** The size of the upload's pieces (tests send small files in several). */
    std::size_t chunkBytes = uploadChunkBytes;
    /** Whether this build has an account service to sign in to; none: it
        has. Without one, a call without a user says the separation needs one. */
    std::function<bool()> hasAccountService;

    Published<double> uploadProgress { 0.0 };
    Published<std::string> statusMessage;

    /** The user now (message thread). */
    std::optional<Credentials> currentCredentials() const { return credentials ? credentials() : std::nullopt; }

    /** Uploads the file and asks for its split (the song's name, else the
        upload id). `user` is currentCredentials() read when the request began. */
    StemSplitResult<StemSplitResponse> splitStems (const juce::File& audioFile, const std::optional<std::string>& name,
                                                   const std::optional<Credentials>& user,
                                                   std::shared_ptr<const CancellationToken> cancellation = {});
    /** The stems of a split song. */
    StemSplitResult<SplitStemsResponse> getSplitStems (const std::string& songId, const std::optional<Credentials>& user,
                                                       std::shared_ptr<const CancellationToken> cancellation = {});
    /** One stem's file to `destination`, which must not exist yet (a file
        there is never replaced). The address must be https (plain http only
        on this machine); no credentials go with it. */
    StemSplitResult<std::monostate> downloadStem (const std::string& s3Url, const juce::File& destination,
                                                  std::shared_ptr<const CancellationToken> cancellation = {});

    //==============================================================================
    // The protocol's readings, public for their tests.

    /** The user id claim of a JSON Web Token's payload ("user_id", "userId",
        "sub", "id", the first that is text); the signature is not examined. */
    static std::optional<std::string> userIdFromToken (const std::string& token);
    /** The "Upload-Metadata" value for a file. */
    static std::string uploadMetadata (const std::string& fileName, std::uint64_t size, const std::string& userId);
    /** A "Location" value resolved against the creation address. */
    static std::optional<std::string> resolveLocation (const std::string& location, const std::string& base);
    /** The upload id within an upload address. */
    static std::string uploadIdFromURL (const std::string& uploadURL);
    /** The storage path a header value names, if any (a tus metadata list
        with "s3_path", or the value itself). */
    static std::optional<std::string> storagePathFromHeader (const std::string& value);
    /** An "Upload-Offset" value: a plain decimal of at most `size`, else none. */
    static std::optional<std::uint64_t> uploadOffsetWithin (const std::string& value, std::uint64_t size);
    static std::optional<StemSplitResponse> decodeSplitResponse (const std::string& body, const std::string& uploadId,
                                                                 const std::string& s3Path, const std::string& name);
    static std::optional<SplitStemsResponse> decodeStemsResponse (const std::string& body);
    /** Why a downloaded stem (status 200, announced size) is no stem: the
        answer is text, or the file is no audio file that opens; none when it
        is one. */
    static std::optional<StemSplitError> checkDownloadedStem (const HttpResponse& response, const juce::File& file);

private:
    struct Upload
    {
        std::string uploadId, s3Path;
    };
    StemSplitResult<Upload> uploadFile (const juce::File& file, const Credentials& user,
                                        const std::shared_ptr<const CancellationToken>& cancellation);
    void publish (std::optional<double> progress, std::optional<std::string> status);
    /** Why a call without a signed-in user cannot go on. */
    StemSplitError missingUser() const;

    Endpoints endpoints;
    CredentialsSource credentials;
    std::shared_ptr<HttpClient> http;
    Scheduler& scheduler;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

public:
    ~StemSplitService() { *alive = false; }
};

} // namespace korimbale
