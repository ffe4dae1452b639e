/*
 * Runs the stem-separation sheet: it takes the selection, finds the clip's audio, has the service
 * split it and puts the wanted stems on new tracks. performStemSeparation() checks the clip on the
 * message thread and hands a Run to a worker. Run::work() does the network part and records its
 * outcome in the Run, then posts conclude(), whose settle() reports the outcome or names and
 * places the files. The model and its Run are tied loosely: the model can let go of the Run, and
 * the Run reaches the sheet and the editor only through weak references.
 */
#include "StemSeparationModel.h"

#include "../Assistant/BackgroundWork.h"
#include "../Services/SessionDirectoryManager.h"
#include "../Utils/Log.h"
#include "StemPlacement.h"

namespace korimbale
{

namespace
{
const TypeLog log ("SeparateStemsView: ");

// infoOf() indexes this table by the value of StemType, so the order must follow that enum. The
// last text of an entry is the group the service uses; it must be lower case, because matching()
// lowers only the service's side. "Others" stands for the group "music".
constexpr std::array<StemTypeInfo, 4> infos { {
    { "Vocals", "mic.fill", 1.0f, 0.4f, 0.6f, "vocals" },
    { "Drums", "circle.grid.2x2.fill", 1.0f, 0.8f, 0.2f, "drums" },
    { "Bass", "speaker.wave.3.fill", 0.2f, 0.8f, 0.8f, "bass" },
    { "Others", "slider.horizontal.3", 0.4f, 1.0f, 0.4f, "music" },
} };

json::Json textList (const std::vector<std::string>& texts)
{
    auto list = json::Json::array();
    for (const auto& t : texts)
        list.push_back (t);
    return list;
}

// For the log only: quotes inside a text are not escaped.
std::string quotedList (const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i == 0 ? "\"" : ", \"") + texts[i] + "\"";
    return out + "]";
}
} // namespace

const StemTypeInfo& infoOf (StemType type) { return infos[(std::size_t) type]; }

std::optional<StemType> stemTypeFromRawValue (const std::string& rawValue)
{
    // The comparison is exact, so text in another case finds nothing.
    for (auto type : allStemTypes)
        if (rawValue == infoOf (type).rawValue)
            return type;
    return std::nullopt;
}

//==============================================================================
/** One separation. It holds what it needs by value or weakly, so it goes on
    when the sheet that started it closes; the network work runs off the
    message thread, everything else on it. */
struct StemSeparationModel::Run : std::enable_shared_from_this<Run>
{
    // The stem stays with its file because settle() needs its group and address to build the
    // lasting name.
    struct Download
    {
        SplitStem stem;
        juce::File temporary;
    };

    // Both may be gone by the time the network part ends, so each use asks for the pointer anew
    // and checks it.
    WeakRef<StemSeparationModel> sheet;
    WeakRef<EditViewModel> edit;
    // The clip, the selection and the quality are copies from the start of the run; later changes
    // in the sheet do not reach it.
    AudioClip clip;
    std::set<StemType> selected;
    bool highQuality = true;
    std::shared_ptr<Dialogs> dialogs;
    // These three are held by reference, so the services must outlive each run, even one whose
    // sheet has closed.
    StemSplitService& stems;
    Analytics& analytics;
    Scheduler& scheduler;
    // Filled in by performStemSeparation() before the worker starts, not by the constructor.
    juce::File audioFile, folder;
    // The engine's readers, which check each download opens as audio; not
    // held while the server is waited for, so a program that ends meanwhile
    // ends its engine.
    std::weak_ptr<ZorviEngineBindings> reader;
    // Set by the sheet's cancel() and read by the worker between its steps; the service calls get
    // it too, so that they can stop while waiting.
    std::shared_ptr<CancellationToken> cancellation = std::make_shared<CancellationToken>();
    // Called after each outcome, cancelled runs included.
    std::function<void()> ended;

    // Written by the worker, read on the message thread once it posted.
    std::vector<Download> downloads;
    std::optional<std::string> failure;
    // Kept apart from failure because it has a dialog of its own and sends no failure event.
    bool noMatch = false;
    int available = 0;

    Run (StemSeparationModel& model, Services& services)
        : sheet (model.weakSelf.ref()),
          edit (model.vm.weakReference()),
          clip (model.target),
          selected (model.selected),
          highQuality (model.highQuality),
          dialogs (model.dialogs),
          stems (services.stems),
          analytics (services.analytics),
          scheduler (services.scheduler),
          ended (services.onRunEnded)
    {
    }

    bool cancelled() const { return cancellation->isCancelled(); }

    /** On the message thread, when it is still worth doing. */
    void onMain (std::function<void (Run&)> step)
    {
        // The posted step owns a share of the Run, so the Run lives until the step is done even
        // when the model has dropped it. This needs a Run made by make_shared.
        scheduler.post ([self = shared_from_this(), step = std::move (step)] { step (*self); });
    }
    void status (std::string text)
    {
        // Cancellation is tested when the step runs, not when it is posted, so a text still queued
        // at that moment does not overwrite the status.
        onMain ([text = std::move (text)] (Run& r) {
            if (! r.cancelled())
                r.stems.statusMessage = text;
        });
    }

    json::OrderedJson common() const
    {
        const auto raw = rawValues (selected);
        return { { "clip_id", clip.id },
                 { "clip_name", clip.name },
                 { "source_duration_seconds", (double) clip.duration },
                 { "selected_stems", textList (raw) },
                 { "selected_stem_count", (int) raw.size() } };
    }

    /** The network part: split, list, match, download every kept stem. */
    void work (std::optional<StemSplitService::Credentials> user)
    {
        // Each return below goes through this, so conclude() is posted once whatever happened. The
        // result fields must be set before it is called, as the message thread reads them
        // afterwards.
        const auto finish = [this] { onMain ([] (Run& r) { r.conclude(); }); };
        if (cancelled())
            return finish();
        log ("Calling StemSplitService.splitStems()...");
        auto split = stems.splitStems (audioFile, clip.name, user, cancellation);
        if (const auto* e = std::get_if<StemSplitError> (&split))
        {
            failure = e->description();
            return finish();
        }
        const auto response = std::get<StemSplitResponse> (std::move (split));
        log ("✓ Stem split request successful");
        log ("Upload ID: " + utf8 (response.uploadId.value_or ("nil")));
        log ("S3 Path: " + utf8 (response.s3Path.value_or ("nil")));
        log ("Song ID: " + utf8 (response.songId));
        std::vector<SplitStem> list;
        // The service may send the stems with its first answer; only when that list is missing or
        // empty are they asked for by song id.
        if (response.stems && ! response.stems->empty())
        {
            list = *response.stems;
            log ("Using stems from initial response (" + juce::String ((int) list.size()) + " stems)");
        }
        else
        {
            if (cancelled())
                return finish();
            log ("Fetching stems from API...");
            status ("Splitting stems...");
            auto listed = stems.getSplitStems (response.songId, user, cancellation);
            if (const auto* e = std::get_if<StemSplitError> (&listed))
            {
                failure = e->description();
                return finish();
            }
            list = std::get<SplitStemsResponse> (std::move (listed)).stems;
            log ("Fetched " + juce::String ((int) list.size()) + " stems from API");
        }
        // Counts all stems the service made, before the selection; settle() reports it beside the
        // number placed.
        available = (int) list.size();
        // With Vocals and Others selected, a list of vocals, drums, bass and music keeps 2 of 4.
        const auto kept = matching (list, selected);
        log ("Selected " + juce::String ((int) kept.size()) + " stems out of " + juce::String (available) + " available");
        // Sent once the split is done and before any download, so it also goes out with a count of
        // 0 or when a download fails later.
        onMain ([count = (int) kept.size()] (Run& r) {
            r.analytics.track ("stems_separated",
                               { { "source_duration_seconds", (double) r.clip.duration }, { "stems_created", count }, { "method", "ai" } });
        });
        if (kept.empty())
        {
            noMatch = true;
            return finish();
        }
        status ("Adding tracks...");
        // One failed stem ends the whole run. Those already fetched are in downloads, where fail()
        // finds and deletes them.
        for (const auto& stem : kept)
        {
            if (cancelled())
                return finish();
            status ("Adding " + StemPlacement::capitalised (stem.stemGroup) + " track...");
            auto downloaded = StemPlacement::download (stems, stem, folder, reader, cancellation);
            if (const auto* e = std::get_if<StemSplitError> (&downloaded))
            {
                log ("❌ ERROR: Failed to download " + utf8 (stem.stemGroup) + ": " + utf8 (e->description()));
                failure = StemPlacement::capitalised (stem.stemGroup) + ": " + e->description();
                return finish();
            }
            const auto file = std::get<juce::File> (downloaded);
            log ("✓ Downloaded " + utf8 (stem.stemGroup) + " to: " + file.getFullPathName());
            // Added only after the download passed its check; a failed one has already removed its
            // own file.
            downloads.push_back ({ stem, file });
        }
        finish();
    }

    void removeDownloads()
    {
        // Covers only files still under their temporary names. Files that keep() has renamed must
        // be deleted by settle() itself.
        for (const auto& d : downloads)
            d.temporary.deleteFile();
        downloads.clear();
    }

    void alert (const std::string& message, const std::string& text)
    {
        if (dialogs != nullptr)
            dialogs->show ({ Dialogs::Style::warning, message, text }, [] (bool) {});
    }

    /** The sheet shows its rows again (when it is still open). */
    void rowsAgain()
    {
        if (auto* s = sheet.get())
            s->finished();
    }

    void fail (const std::string& description)
    {
        // The files go first, so nothing of the run is left in the folder by the time the person
        // reads the message.
        removeDownloads();
        log ("❌ ERROR: Stem separation failed: " + utf8 (description));
        auto properties = common();
        properties["is_high_quality"] = highQuality;
        properties["success"] = false;
        properties["error_message"] = description;
        analytics.track ("stems_separated_completed", properties);
        stems.statusMessage = "Error: " + description;
        stems.uploadProgress = 0.0;
        // This makes the model drop its hold on the Run. The Run goes on living through the posted
        // step that is calling it, so the alert after it can still use its members.
        rowsAgain();
        alert ("Stem Separation Failed", description);
    }

    /** The message thread's part once the network part is done. */
    void conclude()
    {
        settle();
        if (ended)
            ended();
    }

    void settle()
    {
        // Asked before the failure, because a service call that was cancelled may also have left
        // an error, which the person should not see. The sheet is left alone, as cancel() has
        // already reset it.
        if (cancelled())
        {
            removeDownloads();
            log ("Stem separation cancelled");
            return;
        }
        if (failure)
            return fail (*failure);
        if (noMatch)
        {
            log ("❌ ERROR: No stems match selected types");
            rowsAgain();
            alert ("No Stems Found", "No stems were found matching your selection.");
            return;
        }
        // Only the editor is needed to place the stems; a closed sheet does not stop the run here.
        auto* vm = edit.get();
        auto* facade = vm != nullptr ? vm->engineFacade() : nullptr;
        if (facade == nullptr)
        {
            log ("❌ ERROR: Engine manager not available");
            return fail ("Engine manager not available");
        }
        // Every stem is whole and checked: now each takes its own name.
        std::vector<juce::File> keptFiles;
        std::vector<std::string> names;
        for (const auto& d : downloads)
        {
            const auto name = StemPlacement::fileNameFor (clip.name, d.stem.stemGroup, StemPlacement::extensionOf (d.stem.s3Url));
            // keep() may return a numbered name when the wanted one is taken, so the list below
            // takes each name from the file and not from what was asked for.
            const auto target = StemPlacement::keep (d.temporary, folder, name);
            if (! target)
            {
                // The stems renamed in earlier rounds are no longer temporary files, so fail()
                // would not remove them.
                for (const auto& f : keptFiles)
                    f.deleteFile();
                return fail (StemPlacement::capitalised (d.stem.stemGroup) + ": no free file name in the session's audio folder");
            }
            keptFiles.push_back (*target);
            names.push_back (target->getFileName().toStdString());
        }
        // Each temporary file now has its lasting name; with the list empty, a later fail() has
        // nothing more to delete.
        downloads.clear();
        const auto placed = StemPlacement::place (*facade, clip, folder, names);
        // place() has already taken its tracks away again, so only the files remain to be removed.
        if (! placed.ok())
        {
            for (const auto& f : keptFiles)
                f.deleteFile();
            return fail (placed.failure);
        }
        for (const auto& d : names)
            log ("✓ Created track for " + utf8 (d));
        vm->refreshTimeline();
        const int created = (int) placed.clipIds.size();
        auto properties = common();
        properties["stems_created"] = created;
        properties["total_stems_available"] = available;
        properties["is_high_quality"] = highQuality;
        properties["success"] = true;
        analytics.track ("stems_separated_completed", properties);
        analytics.track ("tracks_created_from_stems", { { "clip_id", clip.id },
                                                        { "clip_name", clip.name },
                                                        { "tracks_created", created },
                                                        { "selected_stems", textList (rawValues (selected)) } });
        // An empty status makes statusText() fall back to its general text, so the next run does
        // not start with an old message.
        stems.statusMessage = std::string();
        if (auto* s = sheet.get())
        {
            // finished() comes before close() because the owner's callback may end the model;
            // nothing here touches it afterwards.
            s->finished();
            s->close();
        }
    }
};

//==============================================================================
StemSeparationModel::StemSeparationModel (EditViewModel& e, AudioClip c, std::shared_ptr<Dialogs> d, Services s)
    : vm (e),
      target (std::move (c)),
      dialogs (std::move (d)),
      services (std::move (s))
{
    // A caller can bring its own way to run the work; the app's workers are used only when none is
    // given.
    if (! services.runInBackground)
        services.runInBackground = assistant::runOnWorkers;
    // The status belongs to the service, not to this model, so its changes have to be passed on to
    // the sheet's listeners. The callback uses this model, so the connection must not outlive it.
    statusConnection = services.stems.statusMessage.onChange ([this] (const std::string&) { tell(); });
}

// Ending the model cancels nothing: a run under way holds itself and goes on to place its stems.
// Only cancel() stops it.
StemSeparationModel::~StemSeparationModel() = default;

std::string StemSeparationModel::statusText() const
{
    const auto& status = services.stems.statusMessage.get();
    return status.empty() ? std::string ("Processing...") : status;
}

void StemSeparationModel::toggle (StemType type)
{
    // erase() returns how many it removed, so a type that was not selected gives 0 and is
    // inserted.
    if (! selected.erase (type))
        selected.insert (type);
    tell();
}

void StemSeparationModel::finished()
{
    // Called by the Run itself when it ends, with success or not; dropping it here leaves the
    // model ready for another.
    processing = false;
    run.reset();
    tell();
}

void StemSeparationModel::close()
{
    if (onClose)
        onClose();
}

void StemSeparationModel::cancel()
{
    if (run != nullptr)
    {
        log ("Cancelling stem separation");
        // This only sets the flag. The worker sees it at its next check, and the Run's settle()
        // then deletes what was downloaded. The model lets go at once and does not wait for that.
        run->cancellation->cancel();
        run.reset();
    }
    processing = false;
    tell();
    close();
}

void StemSeparationModel::performStemSeparation()
{
    if (! canSeparate())
        return;
    const auto raw = rawValues (selected);
    log ("===== Starting stem separation =====");
    log ("Clip name: '" + utf8 (target.name) + "'");
    log ("Clip ID: " + utf8 (target.id));
    log ("Clip filePath: " + utf8 (target.filePath.value_or ("nil")));
    log ("Selected stems: " + utf8 (quotedList (raw)));
    log (juce::String ("High quality: ") + (highQuality ? "true" : "false"));
    services.analytics.track ("stems_separated_initiated", { { "clip_id", target.id },
                                                             { "clip_name", target.name },
                                                             { "clip_duration_seconds", (double) target.duration },
                                                             { "selected_stems", textList (raw) },
                                                             { "selected_stem_count", (int) raw.size() },
                                                             { "is_high_quality", highQuality } });
    // Set before the checks below, so each early way out must go through refuse(), which takes it
    // back.
    processing = true;
    tell();

    // A MIDI clip holds notes, no sound to split: nothing of it goes up,
    // even when a file somewhere bears its name, and the person is told why.
    if (isMidiClip())
    {
        log ("❌ ERROR: The clip is a MIDI clip: there is no audio to separate");
        return refuse (notAudioClip);
    }

    auto* facade = vm.engineFacade();
    auto bridge = facade != nullptr ? facade->getEngineInstance() : nullptr;
    if (vm.isPlaying.get() && bridge != nullptr)
    {
        log ("Stopping audio playback");
        bridge->pause();
    }
    std::optional<juce::File> engineSource;
    // juce::File expects an absolute path, so a relative one from the engine is not used.
    if (bridge != nullptr)
        if (const auto path = bridge->getClipSourceFilePath (target.id); path && juce::File::isAbsolutePath (utf8 (*path)))
            engineSource = juce::File (utf8 (*path));
    const auto sessionFile = vm.timelineContent().sessionURL();
    const auto file = audioFileFor (target, sessionFile, engineSource, services.paths);
    if (! file)
    {
        log ("❌ ERROR: Could not find audio file for clip");
        return refuse ("Could not find the audio file of \"" + target.name + "\"");
    }
    log ("✓ Found audio file at: " + file->getFullPathName());
    // The Run copies the selection and the clip here; the file, the folder and the reader have to
    // be set before the work is handed over, since the worker reads them without a lock.
    run = std::make_shared<Run> (*this, services);
    run->audioFile = *file;
    run->folder = outputFolder (sessionFile, services.paths);
    // Stored weakly, so the local bridge is the only strong hold this method takes and it ends
    // with the method.
    run->reader = bridge;
    // The credentials are read here on the message thread and passed by value. The job holds the
    // Run too, which keeps it alive if the sheet closes before a worker picks it up.
    services.runInBackground ([r = run, user = services.stems.currentCredentials()] { r->work (user); });
}

bool StemSeparationModel::isMidiClip() const
{
    for (const auto& track : vm.tracks.get())
        if (track.id == target.trackId)
            return track.type == TrackType::midi;
    // A clip whose track is not in the list counts as audio and goes on to the file search.
    return false;
}

void StemSeparationModel::refuse (const std::string& why)
{
    // The rows again, and the reason where a failed separation's shows.
    processing = false;
    tell();
    if (dialogs == nullptr)
        return;
    Dialogs::Alert alert;
    alert.style = Dialogs::Style::warning;
    alert.message = "Stem Separation Failed";
    alert.informativeText = why;
    dialogs->show (alert, [] (bool) {});
}

std::optional<juce::File> StemSeparationModel::audioFileFor (const AudioClip& clip, const std::optional<juce::File>& sessionFile,
                                                             const std::optional<juce::File>& engineSource, const PlatformPaths& paths)
{
    // The places are tried from the most certain to the least: the clip's own path, then its name
    // in the session's audio folder and in this older one, and last the file the engine plays. A
    // place counts only when the file exists.
    const auto imported = SessionDirectoryManager::legacyDocumentsRoot (paths).getChildFile ("ImportedAudio");
    const auto found = [] (const juce::File& f, const char* line) {
        if (! f.existsAsFile())
            return false;
        log (juce::String (line) + f.getFullPathName());
        return true;
    };
    if (clip.filePath && ! clip.filePath->empty())
    {
        const auto path = utf8 (*clip.filePath);
        // An absolute path with no file behind it is not the end: it is tried once more inside the
        // older folder, without its leading slashes.
        if (path.startsWithChar ('/') && found (juce::File (path), "Found file using absolute path: "))
            return juce::File (path);
        // A path component inside that folder, never a way out of it.
        if (const auto legacy = imported.getChildFile (path.trimCharactersAtStart ("/")); legacy.isAChildOf (imported)
                                                                                          && found (legacy, "Found file in legacy ImportedAudio: "))
            return legacy;
    }
    if (! clip.name.empty())
    {
        const auto name = utf8 (clip.name);
        // The session's own folder goes before the shared one, so a file of the same name from
        // elsewhere does not win. A session without a file skips this place.
        if (sessionFile)
            if (const auto inSession = SessionDirectoryManager::sessionFolder (*sessionFile).getChildFile ("Audio").getChildFile (name);
                found (inSession, "Found file in session audio directory: "))
                return inSession;
        if (const auto named = imported.getChildFile (name); named.isAChildOf (imported) && found (named, "Found file using clip name: "))
            return named;
    }
    // The session keeps no path for most clips: the file the engine plays.
    if (engineSource && found (*engineSource, "Found file the engine plays for the clip: "))
        return engineSource;
    log ("Could not locate audio file for clip '" + utf8 (clip.name) + "'");
    return std::nullopt;
}

std::vector<SplitStem> StemSeparationModel::matching (const std::vector<SplitStem>& stems, const std::set<StemType>& selected)
{
    std::set<std::string> groups;
    for (auto type : selected)
        groups.insert (infoOf (type).stemGroupName);
    std::vector<SplitStem> kept;
    // The service's order is kept, and two stems of the same group are both taken.
    for (const auto& s : stems)
        if (groups.count (utf8 (s.stemGroup).toLowerCase().toStdString()))
            kept.push_back (s);
    return kept;
}

juce::File StemSeparationModel::outputFolder (const std::optional<juce::File>& sessionFile, const PlatformPaths& paths)
{
    juce::File folder;
    // A session without a file, or one whose folder cannot be made, puts its stems in the common
    // Recordings folder.
    if (! (sessionFile && SessionDirectoryManager::ensureDirectoryExists (*sessionFile, folder).wasOk()))
        folder = SessionDirectoryManager::korimbaleRoot (paths).getChildFile ("Recordings");
    (void) folder.createDirectory();
    return folder;
}

std::vector<std::string> StemSeparationModel::rawValues (const std::set<StemType>& selected)
{
    std::vector<std::string> raw;
    // The list follows allStemTypes, so the order in which the types were picked does not show in
    // logs and events.
    for (auto type : allStemTypes)
        if (selected.count (type))
            raw.push_back (infoOf (type).rawValue);
    return raw;
}

} // namespace korimbale
