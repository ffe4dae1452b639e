// The assistant's stem separation: one clip's file goes to the backend, each
// stem that comes back is downloaded into the session's audio folder and
// becomes a new audio track starting where the clip starts.
#include "../../Services/SessionDirectoryManager.h"
#include "../../Services/StemSplitService.h"
#include "ClipActionsParts.h"

#include <cmath>
#include <set>

namespace korimbale::actions
{

namespace
{
/** Text that names a file piece: no separators, no control characters, no
    "..", at most `limit` bytes (never cutting a character). */
std::string safeNamePiece (const std::string& text, std::size_t limit)
{
    juce::String cleaned;
    for (auto c : juce::String::fromUTF8 (text.c_str()))
        cleaned << (c == '/' || c == '\\' || c < 0x20 || c == 0x7f ? juce::juce_wchar ('_') : c);
    while (cleaned.contains (".."))
        cleaned = cleaned.replace ("..", "_");
    cleaned = cleaned.trim();
    while (cleaned.getNumBytesAsUTF8() > limit)
        cleaned = cleaned.dropLastCharacters (1);
    return cleaned.toStdString();
}

/** The extension of the address's path ("mp3"), "aac" when it is no address. */
std::string stemExtension (const std::string& address)
{
    const auto scheme = address.find ("://");
    if (scheme == std::string::npos || scheme == 0)
        return "aac";
    auto path = address.substr (scheme + 3);
    path = path.substr (0, path.find_first_of ("?#"));
    const auto slash = path.find ('/');
    if (slash == std::string::npos)
        return {};
    path = path.substr (slash);
    const auto last = path.substr (path.rfind ('/') + 1);
    const auto dot = last.rfind ('.');
    if (dot == std::string::npos)
        return {};
    std::string extension;
    for (const char c : last.substr (dot + 1))
        if (std::isalnum ((unsigned char) c) && extension.size() < 8)
            extension += c;
    return extension;
}

/** "vocals" -> "Vocals", "lead vocals" -> "Lead Vocals". */
std::string capitalised (const std::string& group)
{
    auto text = juce::String::fromUTF8 (group.c_str()).toLowerCase();
    bool start = true;
    juce::String out;
    for (auto c : text)
    {
        out << (start ? juce::CharacterFunctions::toUpperCase (c) : c);
        start = juce::CharacterFunctions::isWhitespace (c);
    }
    return out.toStdString();
}

/** A file in `folder` for the stem that is not there yet: "Song_vocals.mp3",
    else "Song_vocals 2.mp3" and so on. */
std::optional<juce::File> freeStemFile (const juce::File& folder, const std::string& clipName, const std::string& group, const std::string& extension)
{
    auto base = juce::String::fromUTF8 (clipName.c_str());
    if (base.containsChar ('.'))
        base = base.upToLastOccurrenceOf (".", false, false);
    auto stem = safeNamePiece (base.toStdString(), 120) + "_" + safeNamePiece (group, 60);
    if (stem == "_")
        stem = "stem";
    const auto suffix = extension.empty() ? std::string() : "." + extension;
    for (int n = 1; n < 1000; ++n)
    {
        const auto name = stem + (n == 1 ? std::string() : " " + std::to_string (n)) + suffix;
        const auto file = folder.getChildFile (juce::String::fromUTF8 (name.c_str()));
        if (! file.isAChildOf (folder))
            return std::nullopt;
        if (! file.exists())
            return file;
    }
    return std::nullopt;
}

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
    log ("Executing separate_stems: " + parametersForLog (run.action.parameters));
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
    const auto cancellation = run.session.requestToken();
    // Named closures and awaiters, as elsewhere in the executor: the
    // compiler mishandles a capturing temporary inside a co_await.
    const auto file = *audioFile;
    const std::optional<std::string> songName = clip.name;
    auto splitWork = [service, file, songName, user, cancellation] { return service->splitStems (file, songName, user, cancellation); };
    auto splitting = assistant::onWorker (run.session.steps(), splitWork);
    auto split = co_await splitting;
    if (const auto* e = std::get_if<StemSplitError> (&split))
        throw failure (*e);
    auto response = std::get<StemSplitResponse> (std::move (split));
    std::vector<SplitStem> stemList = response.stems.value_or (std::vector<SplitStem>());
    if (stemList.empty())
    {
        const auto songId = response.songId;
        auto listWork = [service, songId, user, cancellation] { return service->getSplitStems (songId, user, cancellation); };
        auto listing = assistant::onWorker (run.session.steps(), listWork);
        auto listed = co_await listing;
        if (const auto* e = std::get_if<StemSplitError> (&listed))
            throw failure (*e);
        stemList = std::get<SplitStemsResponse> (std::move (listed)).stems;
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
        groups += (groups.empty() ? "" : ", ") + capitalised (s.stemGroup);

    std::set<std::string> before;
    for (const auto& c : vm->clips.get())
        before.insert (c.id);
    std::set<std::string> added;
    int created = 0;
    // The stems that did not become tracks, named in the answer: a partial
    // separation must not read as a whole one.
    std::vector<std::string> notAdded;
    for (const auto& s : stemList)
    {
        if (run.session.stopRequested())
        {
            notAdded.push_back (capitalised (s.stemGroup));
            continue;
        }
        const auto destination = freeStemFile (folder, clip.name, s.stemGroup, stemExtension (s.s3Url));
        if (! destination)
        {
            log ("separate_stems: No free file name for " + utf8 (s.stemGroup));
            notAdded.push_back (capitalised (s.stemGroup));
            continue;
        }
        const auto address = s.s3Url;
        const auto target = *destination;
        auto downloadWork = [service, address, target, cancellation] { return service->downloadStem (address, target, cancellation); };
        auto downloading = assistant::onWorker (run.session.steps(), downloadWork);
        auto downloaded = co_await downloading;
        if (const auto* e = std::get_if<StemSplitError> (&downloaded))
        {
            log ("separate_stems: Failed to download " + utf8 (s.stemGroup) + ": " + utf8 (e->description()));
            notAdded.push_back (capitalised (s.stemGroup));
            continue;
        }
        auto* m = run.session.manager();
        if (! destination->existsAsFile() || m == nullptr)
        {
            notAdded.push_back (capitalised (s.stemGroup));
            continue;
        }
        // A new track from the whole file (no trim); it is moved to the
        // clip's start below, once the timeline shows it.
        run.undo.open();
        if (m->addTracks ({ destination->getFileName().toStdString() }, folder.getFullPathName().toStdString(), 0.0f, 0.0f))
        {
            ++created;
            added.insert (destination->getFileName().toStdString());
        }
        else
            notAdded.push_back (capitalised (s.stemGroup));
    }
    if (created > 0)
    {
        if (auto* v = run.session.edit())
            v->refreshTimeline();
        auto settling = run.session.settleClips (0.1);
        co_await settling;
        // Each stem where the clip starts, as the engine then holds it.
        int placed = 0;
        if (auto* v = run.session.edit())
        {
            auto engine = run.session.bridge();
            for (const auto& c : v->clips.get())
                if (! before.count (c.id) && ! c.sourceFileName.empty() && added.count (c.sourceFileName))
                    if (std::abs (c.startTime - clip.startTime) < 1.0e-4f || (engine != nullptr && engine->moveClip (c.id.c_str(), clip.startTime)))
                        ++placed;
            v->refreshTimeline();
        }
        if (placed < created)
            log ("separate_stems: " + juce::String (created - placed) + " stem tracks could not be moved to the clip's start");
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
    co_return run.succeeded (message, details);
}

} // namespace korimbale::actions
