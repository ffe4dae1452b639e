// The assistant's stem separation: one clip's file goes to the backend, each
// stem that comes back is downloaded into the session's audio folder and
// becomes a new audio track starting where the clip starts.
#include "../Services/SessionDirectoryManager.h"
#include "../Services/StemSplitService.h"
#include "ActionExecutorCore.h"
#include "StemPlacement.h"

#include <cmath>
#include <set>

namespace korimbale
{
using namespace executor;

namespace
{
/** The clip's audio file: its absolute path; a relative one in the session's
    folder, then in the legacy imported-audio folder; without a path, the file
    the engine plays for it; else its name in that legacy folder. */
std::optional<juce::File> audioFileForClip (const AudioClip& clip, const std::optional<juce::File>& sessionFile, ZorviEngineBindings* engine)
{
    const auto imported = SessionDirectoryManager::legacyDocumentsRoot().getChildFile ("ImportedAudio");
    // A clip that has a path does not ask the engine: if the path is found nowhere, the search
    // goes on to the clip's name at the end.
    if (clip.filePath && ! clip.filePath->empty())
    {
        const auto path = juce::String::fromUTF8 (clip.filePath->c_str());
        if (path.startsWithChar ('/'))
            if (const juce::File absolute (path); absolute.existsAsFile())
                return absolute;
        // Two bases are tried in order, the session's own folder and then the directory the
        // session file lies in; the first that holds an existing file wins.
        if (sessionFile && ! path.startsWithChar ('/'))
            for (const auto& base : { SessionDirectoryManager::sessionFolder (*sessionFile), sessionFile->getParentDirectory() })
                if (const auto inSession = base.getChildFile (path); inSession.existsAsFile())
                    return inSession;
        // An absolute path whose file is gone gets a second chance here without its leading slash:
        // "/take.wav" is looked for as "take.wav" in the legacy folder.
        if (const auto legacy = imported.getChildFile (path.trimCharactersAtStart ("/")); legacy.existsAsFile())
            return legacy;
    }
    else if (engine != nullptr)
        if (const auto played = engine->getClipSourceFilePath (clip.id.c_str()); played && ! played->empty())
            if (const auto path = juce::String::fromUTF8 (played->c_str()); juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
                return juce::File (path);
    if (const auto named = imported.getChildFile (juce::String::fromUTF8 (clip.name.c_str())); ! clip.name.empty() && named.existsAsFile())
        return named;
    return std::nullopt;
}

/** Present, text and not empty. */
std::optional<std::string> usableText (const json::Json& parameters, const char* key)
{
    auto value = text (parameters, key);
    return value && ! value->empty() ? value : std::nullopt;
}

// Errors of the separation service leave separateStems as exceptions, while what this side finds
// missing is returned as a failed result.
std::runtime_error failure (const StemSplitError& e) { return std::runtime_error (e.description()); }
} // namespace

// Picks the clip and its file, has the service split it on a worker, downloads the stems one after
// another, and places all that were kept in a single call. Results are gathered on the way, so one
// lost stem does not cost the others.
assistant::AssistantTask<ActionResult> ActionExecutor::Core::separateStems (AIAction action, const Context& context)
{
    log ("Executing separate_stems: " + parametersForLog (action.parameters));
    // This pointer is used only before the first co_await. What is needed later is copied out, and
    // the manager is asked for again after the waits.
    auto* vm = edit.get();
    if (vm == nullptr)
        co_return failed (action, "Edit view model not available");

    std::optional<AudioClip> clip;
    if (const auto id = usableText (action.parameters, "clipId"))
    {
        for (const auto& c : vm->clips.get())
            if (c.id == *id)
            {
                // A copy, not a reference: the clip is still needed after several co_awaits,
                // during which the view model's list can change.
                clip = c;
                break;
            }
        if (! clip)
            co_return failed (action, "Clip not found");
    }
    else if (const auto identifier = usableText (action.parameters, "trackIdentifier"); identifier && context)
    {
        // The track comes from the context given with the request but its clip from the view
        // model's current list. The first clip on that track is taken.
        const auto track = findTrack (*identifier, context->tracks, context->allClips);
        if (! track)
            co_return failed (action, "Missing clip_id or track_id parameter");
        for (const auto& c : vm->clips.get())
            if (c.trackId == track->id)
            {
                clip = c;
                break;
            }
        if (! clip)
            co_return failed (action, "Clip not found");
    }
    else
        co_return failed (action, "Missing clip_id or track_id parameter");

    // The file is settled before playback is touched, so a request that cannot be met returns
    // without pausing anything.
    const auto sessionFile = vm->timelineContent().sessionURL();
    const auto audioFile = audioFileForClip (*clip, sessionFile, bridge().get());
    if (! audioFile)
        co_return failed (action, "Could not find audio file for clip '" + clip->name + "'");

    if (vm->isPlaying.get())
        if (auto engine = bridge())
            engine->pause();

    // A service set on the executor takes precedence; the shared one is the fallback.
    auto* service = stems != nullptr ? stems : &StemSplitService::shared();
    // Credentials and cancellation are read once, here. The split and the later listing thus act
    // for the same user, even if the sign-in changes while the worker runs.
    const auto user = service->currentCredentials();
    const auto cancellation = batchCancellation;
    // Named closures and awaiters, as elsewhere in the executor: the
    // compiler mishandles a capturing temporary inside a co_await.
    const auto file = *audioFile;
    const std::optional<std::string> songName = clip->name;
    auto splitWork = [service, file, songName, user, cancellation] { return service->splitStems (file, songName, user, cancellation); };
    auto splitting = assistant::onWorker (steps, splitWork);
    auto split = co_await splitting;
    // The worker hands back either an error or a response; the error must be ruled out first,
    // because std::get on the other alternative throws.
    if (const auto* e = std::get_if<StemSplitError> (&split))
        throw failure (*e);
    auto response = std::get<StemSplitResponse> (std::move (split));
    std::vector<SplitStem> stemList = response.stems.value_or (std::vector<SplitStem>());
    auto leftOut = response.stemsLeftOut;
    // An answer without stems, whether the field is absent or the list empty, is not yet a
    // failure: the stems are asked for once more by song id.
    if (stemList.empty())
    {
        const auto songId = response.songId;
        auto listWork = [service, songId, user, cancellation] { return service->getSplitStems (songId, user, cancellation); };
        auto listing = assistant::onWorker (steps, listWork);
        auto listed = co_await listing;
        if (const auto* e = std::get_if<StemSplitError> (&listed))
            throw failure (*e);
        auto stemsListed = std::get<SplitStemsResponse> (std::move (listed));
        stemList = std::move (stemsListed.stems);
        // The count must come from the same answer as the list, so the one from the first response
        // is replaced.
        leftOut = stemsListed.stemsLeftOut;
    }
    if (stemList.empty())
        co_return failed (action, "No stems were returned from separation");

    // The session's audio folder, else the program's recordings folder.
    juce::File folder;
    if (! (sessionFile && SessionDirectoryManager::ensureDirectoryExists (*sessionFile, folder).wasOk()))
        folder = SessionDirectoryManager::korimbaleRoot().getChildFile ("Recordings");
    // Needed for the fallback folder, which nothing has created yet; for a folder that already
    // exists the call changes nothing.
    folder.createDirectory();

    // Built from the full list before a single download, so it also names stems that fail later.
    // The notAdded list in the answer tells which of them are missing.
    std::string groups;
    for (const auto& s : stemList)
        groups += (groups.empty() ? "" : ", ") + StemPlacement::capitalised (s.stemGroup);

    std::vector<std::string> kept;
    // The stems that did not become tracks, named in the answer: a partial
    // separation must not read as a whole one.
    std::vector<std::string> notAdded;
    for (const auto& s : stemList)
    {
        // Carries on through the list instead of breaking out, so that each remaining stem is
        // named as not added. Stems kept before the stop are still placed below.
        if (stopRequested())
        {
            notAdded.push_back (StemPlacement::capitalised (s.stemGroup));
            continue;
        }
        const auto stem = s;
        // The initialiser calls bridge() here, while the closure is made, and the worker gets only
        // the result. The stem and folder are captured by value as well.
        auto downloadWork = [service, stem, folder, reader = bridge(), cancellation] { return StemPlacement::download (*service, stem, folder, reader, cancellation); };
        auto downloading = assistant::onWorker (steps, downloadWork);
        auto downloaded = co_await downloading;
        // One failed download is logged and noted, and the loop moves on to the next stem.
        if (const auto* e = std::get_if<StemSplitError> (&downloaded))
        {
            log ("separate_stems: Failed to download " + utf8 (s.stemGroup) + ": " + utf8 (e->description()));
            notAdded.push_back (StemPlacement::capitalised (s.stemGroup));
            continue;
        }
        const auto file = std::get<juce::File> (downloaded);
        const auto name = StemPlacement::fileNameFor (clip->name, s.stemGroup, StemPlacement::extensionOf (s.s3Url));
        // The download becomes the stem's lasting file under a name made from the clip, the group
        // and the extension of its source. Only names that were really obtained go into kept,
        // which is what the placing works from.
        if (const auto target = StemPlacement::keep (file, folder, name))
            kept.push_back (target->getFileName().toStdString());
        else
        {
            // The download has no lasting name and no track will use it, so it is removed instead
            // of being left on disk.
            file.deleteFile();
            log ("separate_stems: No free file name for " + utf8 (s.stemGroup));
            notAdded.push_back (StemPlacement::capitalised (s.stemGroup));
        }
    }
    // Stays 0 when the manager is gone, when nothing was kept or when placing fails; all three end
    // in the failed result below.
    int created = 0;
    if (auto* m = manager.get(); m != nullptr && ! kept.empty())
    {
        // Every stem where the clip starts and over what it plays, as one step.
        const auto placed = StemPlacement::place (*m, *clip, folder, kept);
        if (placed.ok())
            created = (int) placed.clipIds.size();
        else
            log ("separate_stems: " + utf8 (placed.failure));
        // Runs after a failed placing too, so the clips are given time to settle before the answer
        // in either case.
        auto settled = settleClips (0.1);
        co_await settled;
    }

    // Made before the outcome is judged, because the failed result carries the same details as the
    // good one.
    json::Json details = { { "tracksCreated", created }, { "stems", groups } };
    if (created == 0)
        co_return failed (action, "Stem separation failed - no tracks created", details);
    std::string message = "Separated stems into " + std::to_string (created) + " tracks: " + groups;
    if (! notAdded.empty())
    {
        std::string list;
        for (const auto& g : notAdded)
            list += (list.empty() ? "" : ", ") + g;
        // With four stems of which one was lost, the answer reads like "Separated stems into 3
        // tracks: Vocals, Drums, Bass, Other (not added: Other)".
        details["notAdded"] = list;
        message += " (not added: " + list + ")";
    }
    if (leftOut > 0)
    {
        // The server offered more than a split has: the rest were not fetched.
        details["leftOut"] = leftOut;
        message += "; " + std::to_string (leftOut) + " more stems the server listed were left out (a split takes at most "
                   + std::to_string (StemSplitService::maximumStems) + ")";
    }
    co_return succeeded (action, message, details);
}

} // namespace korimbale
