// The assistant's stem separation: one clip's file goes to the backend, each
// stem that comes back is downloaded into the session's audio folder and
// becomes a new audio track starting where the clip starts.
#include "../../Services/SessionDirectoryManager.h"
#include "../../Services/StemSplitService.h"
#include "../StemPlacement.h"
#include "ClipActionsParts.h"

#include <cmath>
#include <set>

namespace korimbale::actions
{

namespace
{
/** The clip's audio file: its absolute path; a relative one in the session's
    folder, then in the legacy imported-audio folder; without a path, the file
    the engine plays for it; else its name in that legacy folder. */
std::optional<juce::File> audioFileForClip (const AudioClip& clip, const std::optional<juce::File>& sessionFile, ZorviEngineBindings* engine)
{
    const auto imported = SessionDirectoryManager::legacyDocumentsRoot().getChildFile ("ImportedAudio");
    if (clip.filePath && ! clip.filePath->empty())
    {
        const auto path = juce::String::fromUTF8 (clip.filePath->c_str());
        if (path.startsWithChar ('/'))
            if (const juce::File absolute (path); absolute.existsAsFile())
                return absolute;
        if (sessionFile && ! path.startsWithChar ('/'))
            for (const auto& base : { SessionDirectoryManager::sessionFolder (*sessionFile), sessionFile->getParentDirectory() })
                if (const auto inSession = base.getChildFile (path); inSession.existsAsFile())
                    return inSession;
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

std::runtime_error failure (const StemSplitError& e) { return std::runtime_error (e.description()); }

/** A stop before the tracks were added: the stems this run kept go again,
    so nothing of it stays. */
ActionResult stopped (const ActionRun& run, const juce::File& folder, const std::vector<std::string>& kept)
{
    for (const auto& name : kept)
        folder.getChildFile (juce::String::fromUTF8 (name.c_str())).deleteFile();
    log (juce::String (std::string (words::separateStems)) + ": stopped before its tracks were added");
    return run.failed ("Stopped: the stem separation was stopped before its tracks were added; nothing was changed");
}

/** The clip a stem request names: by its id, else the first clip of the track it names. */
std::variant<AudioClip, ActionResult> clipOf (const SeparateStems& params, ActionRun& run, const EditViewModel& vm)
{
    if (params.clipId && ! params.clipId->empty())
    {
        for (const auto& c : vm.clips.get())
            if (c.id == *params.clipId)
                return c;
        return run.failed ("Clip not found");
    }
    if (! params.track || params.track->text.empty())
        return run.failed ("Missing clip_id or track_id parameter");
    const auto lookup = run.track (*params.track);
    if (! lookup.track)
        return run.failed (lookup.refusal, lookup.details);
    for (const auto& c : vm.clips.get())
        if (c.trackId == lookup.track->id)
            return c;
    return run.failed ("Clip not found");
}
} // namespace

Task<ActionResult> ClipActions::perform (SeparateStems params, ActionRun& run)
{
    log ("Executing " + juce::String (std::string (words::separateStems)) + ": " + parametersForLog (run.action.parameters));
    auto* vm = run.session.edit();
    if (vm == nullptr)
        co_return run.failed ("Edit view model not available");
    const auto found = clipOf (params, run, *vm);
    if (const auto* refusal = std::get_if<ActionResult> (&found))
        co_return *refusal;
    const auto clip = std::get<AudioClip> (found);

    const auto sessionFile = vm->timelineContent().sessionURL();
    const auto audioFile = audioFileForClip (clip, sessionFile, run.session.bridge().get());
    if (! audioFile)
        co_return run.failed ("Could not find audio file for clip '" + clip.name + "'");

    if (vm->isPlaying.get())
        if (auto engine = run.session.bridge())
            engine->pause();

    // The backend takes minutes: the person's own edits meanwhile are steps
    // of their own, not part of this request's.
    run.undo.close();
    auto* service = run.session.stems() != nullptr ? run.session.stems() : &StemSplitService::shared();
    const auto user = service->currentCredentials();
    const auto cancellation = run.cancellation;
    // Named closures and awaiters, as elsewhere in the executor: the
    // compiler mishandles a capturing temporary inside a co_await.
    const auto file = *audioFile;
    const std::optional<std::string> songName = clip.name;
    auto splitWork = [service, file, songName, user, cancellation] { return service->splitStems (file, songName, user, cancellation); };
    auto splitting = assistant::onWorker (run.session.steps(), splitWork);
    auto split = co_await splitting;
    if (run.stopRequested())
        co_return stopped (run, {}, {});
    if (const auto* e = std::get_if<StemSplitError> (&split))
        throw failure (*e);
    auto response = std::get<StemSplitResponse> (std::move (split));
    std::vector<SplitStem> stemList = response.stems.value_or (std::vector<SplitStem>());
    auto leftOut = response.stemsLeftOut;
    if (stemList.empty())
    {
        const auto songId = response.songId;
        auto listWork = [service, songId, user, cancellation] { return service->getSplitStems (songId, user, cancellation); };
        auto listing = assistant::onWorker (run.session.steps(), listWork);
        auto listed = co_await listing;
        if (run.stopRequested())
            co_return stopped (run, {}, {});
        if (const auto* e = std::get_if<StemSplitError> (&listed))
            throw failure (*e);
        auto stemsListed = std::get<SplitStemsResponse> (std::move (listed));
        stemList = std::move (stemsListed.stems);
        leftOut = stemsListed.stemsLeftOut;
    }
    if (stemList.empty())
        co_return run.failed ("No stems were returned from separation");

    // The session's audio folder, else the program's recordings folder.
    juce::File folder;
    if (! (sessionFile && SessionDirectoryManager::ensureDirectoryExists (*sessionFile, folder).wasOk()))
        folder = SessionDirectoryManager::korimbaleRoot().getChildFile ("Recordings");
    folder.createDirectory();

    std::string groups;
    for (const auto& s : stemList)
        groups += (groups.empty() ? "" : ", ") + StemPlacement::capitalised (s.stemGroup);

    std::vector<std::string> kept;
    // The stems that did not become tracks, named in the answer: a partial
    // separation must not read as a whole one.
    std::vector<std::string> notAdded;
    for (const auto& s : stemList)
    {
        if (run.stopRequested())
            co_return stopped (run, folder, kept);
        const auto stem = s;
        auto downloadWork = [service, stem, folder, reader = std::weak_ptr<ZorviEngineBindings> (run.session.bridge()), cancellation] {
            return StemPlacement::download (*service, stem, folder, reader, cancellation);
        };
        auto downloading = assistant::onWorker (run.session.steps(), downloadWork);
        auto downloaded = co_await downloading;
        if (const auto* e = std::get_if<StemSplitError> (&downloaded))
        {
            log (juce::String (std::string (words::separateStems)) + ": Failed to download " + utf8 (s.stemGroup) + ": " + utf8 (e->description()));
            notAdded.push_back (StemPlacement::capitalised (s.stemGroup));
            continue;
        }
        const auto file = std::get<juce::File> (downloaded);
        const auto name = StemPlacement::fileNameFor (clip.name, s.stemGroup, StemPlacement::extensionOf (s.s3Url));
        if (const auto target = StemPlacement::keep (file, folder, name))
            kept.push_back (target->getFileName().toStdString());
        else
        {
            file.deleteFile();
            log (juce::String (std::string (words::separateStems)) + ": No free file name for " + utf8 (s.stemGroup));
            notAdded.push_back (StemPlacement::capitalised (s.stemGroup));
        }
    }
    // Beside the batches, the tracks wait for the assistant's requests to
    // let go of the undo step, so that they land as a step of their own.
    if (run.mayLandAlone)
        while (! run.mayLandAlone() && ! run.stopRequested())
            co_await assistant::pause (run.session.steps(), 0.05);
    if (run.stopRequested())
        co_return stopped (run, folder, kept);
    int created = 0;
    if (auto* m = run.session.manager(); m != nullptr && ! kept.empty())
    {
        // Every stem where the clip starts and over what it plays: the
        // request's step again, now the network is no longer waited for.
        run.undo.open();
        const auto placed = StemPlacement::place (*m, clip, folder, kept);
        if (placed.ok())
            created = (int) placed.clipIds.size();
        else
            log (juce::String (std::string (words::separateStems)) + ": " + utf8 (placed.failure));
        // A step of its own ends with the tracks: the person's next edit is not part of it.
        if (run.mayLandAlone)
            run.undo.close();
        auto settled = run.session.settleClips (0.1);
        co_await settled;
    }

    json::Json details = { { "tracksCreated", created }, { "stems", groups } };
    if (created == 0)
        co_return run.failed ("Stem separation failed - no tracks created", details);
    std::string message = "Separated stems into " + std::to_string (created) + " tracks: " + groups;
    if (! notAdded.empty())
    {
        std::string list;
        for (const auto& g : notAdded)
            list += (list.empty() ? "" : ", ") + g;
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
    co_return run.succeeded (message, details);
}

} // namespace korimbale::actions
