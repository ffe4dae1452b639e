/*
 * Brings audio and MIDI files into the session as clips, and puts back generated clips whose files
 * exist but which the timeline has lost. Dropped files, chosen audio files and sounds the engine
 * takes in go through startImport, which prepares them in the background with an ImportRun shared
 * between the two threads, then calls a placement function on the scheduler's turn. Generated
 * audio takes a shorter way: it is copied and placed within the call. A step that fails after
 * making a copy or a track removes what it made. Engine ids and clip ends are read straight from
 * the engine's timeline, since the published track list can lag behind it.
 */
#include "EditViewModel.h"

#include "../Services/SessionDirectoryManager.h"
#include "../Utils/Log.h"
#include "../Models/TimelineParser.h"
#include "../Layout/Editor/DropFileRules.h"
#include "DroppedFiles.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

namespace korimbale
{

namespace
{
const TypeLog log ("EditViewModel: ");

/** "Track 3", "audio  12": what a track is called until someone names it. */
bool isDefaultTrackName (const std::string& name)
{
    // regex_match needs the whole name to fit, with white space before the digits: "Track 3" and
    // "audio  12" count as default, "Track 3b" and "Track3" do not. The pattern is static so that
    // it is compiled once and not at each call.
    static const std::regex defaultName (R"((Track|Audio)\s+\d+)", std::regex::icase);
    return std::regex_match (name, defaultName);
}

std::set<std::int64_t> engineTrackIds (ZorviEngineBindings& bridge)
{
    std::set<std::int64_t> ids;
    for (const auto& t : TimelineParser::parseTracks (bridge.getTimeline().value_or (std::string())))
        ids.insert (t.engineTrackId);
    return ids;
}

/** Appends a track through the facade and answers the engine id of the
    track that was not there before, read from the engine's own timeline at
    once: the facade publishes its timeline only on a later turn. */
std::optional<std::string> appendTrack (ZorviEngineManager& manager, TrackType type)
{
    auto bridge = manager.getEngineInstance();
    if (bridge == nullptr)
        return std::nullopt;
    // The new track is found by difference. With ids 4 and 7 before and 4, 7 and 9 after, the
    // answer is "9". The ids must therefore be read before the track is added. Only midi and audio
    // suit this helper: any other type takes the audio branch, and the type test below then finds
    // no match.
    const auto before = engineTrackIds (*bridge);
    if (! (type == TrackType::midi ? manager.newMidiTrack() : manager.newAudioTrack()))
        return std::nullopt;
    for (const auto& t : TimelineParser::parseTracks (bridge->getTimeline().value_or (std::string())))
        if (t.type == type && before.count (t.engineTrackId) == 0)
            return std::to_string (t.engineTrackId);
    // Reached when the facade reported success but no new track of the wanted type is in the
    // engine's timeline. Callers treat this like a refusal.
    return std::nullopt;
}
} // namespace

// Picks and creates the folder that copies go into: the session's own directory when a session has
// a URL, else the general recordings directory. An empty answer means the directory could not be
// made, so callers must check it before building a path from it.
std::optional<juce::File> EditViewModel::importFolder() const
{
    juce::File folder;
    if (const auto& sessionURL = contentPart.sessionURL())
    {
        if (auto made = SessionDirectoryManager::ensureDirectoryExists (*sessionURL, folder); made.failed())
        {
            log ("Error creating session audio directory: " + made.getErrorMessage());
            return std::nullopt;
        }
        return folder;
    }
    folder = SessionDirectoryManager::recordingsDirectory();
    if (auto made = folder.createDirectory(); made.failed())
    {
        log ("Error creating audio directory: " + made.getErrorMessage());
        return std::nullopt;
    }
    return folder;
}

// Compares the stored generation records with the clips on the timeline and loads again those that
// are absent. It relies on the fields placeGeneratedFile writes into a record: file name,
// directory, engine track id and start time. Records lacking a directory or file name are passed
// over, as there is no path to load from.
void EditViewModel::recoverMissingGeneratedClips()
{
    auto bridge = engine();
    if (engineManager == nullptr || bridge == nullptr)
        return;
    // What the session holds: clip names and the names of their files, in
    // lower case (a renamed clip still has its file).
    std::set<std::string> present;
    // Clips point at a track's id, not at its engineTrackId. A clip whose track is no longer
    // listed is not counted as present, so its record can still be recovered.
    std::set<std::int64_t> laneIds;
    for (const auto& t : tracks.get())
        laneIds.insert (t.id);
    for (const auto& c : clips.get())
        if (laneIds.count (c.trackId) != 0)
        {
            present.insert (juce::String (c.name).toLowerCase().toStdString());
            if (c.filePath)
                present.insert (juce::File (utf8 (*c.filePath)).getFileName().toLowerCase().toStdString());
            if (! c.sourceFileName.empty())
                present.insert (utf8 (c.sourceFileName).toLowerCase().toStdString());
        }
    // Tries a name in lower case as it stands, then without its last extension, then as a bare
    // file name without folder or extension. "Loop.wav" is thus found whether the session holds
    // "loop.wav" or a clip called "loop".
    const auto isPresent = [&present] (const std::string& key) {
        const auto k = utf8 (key).toLowerCase();
        return present.count (k.toStdString()) != 0 || present.count (k.upToLastOccurrenceOf (".", false, false).toStdString()) != 0
               || present.count (juce::File (k).getFileNameWithoutExtension().toStdString()) != 0;
    };

    int recovered = 0;
    for (const auto& [key, record] : generatedClipMetadata.get())
    {
        if (isPresent (key) || (record.audioFileName && isPresent (*record.audioFileName)))
            continue;
        if (! record.audioDirectory || ! record.audioFileName)
            continue;
        const auto file = juce::File (utf8 (*record.audioDirectory)).getChildFile (utf8 (*record.audioFileName));
        if (! file.existsAsFile())
        {
            log ("Recovery skipped for " + utf8 (key) + juce::String::fromUTF8 (" \xe2\x80\x94 file not found at ") + file.getFullPathName());
            continue;
        }
        // A record with no start time, or a negative one, goes to the start of the timeline.
        const auto at = std::max (0.0, record.insertStartTime.value_or (0.0));
        std::optional<std::string> target;
        // First choice is the track the clip was placed on, matched by engine id as text because
        // the record stores it that way.
        for (const auto& t : tracks.get())
            if (record.insertedOnTrackId && std::to_string (t.engineTrackId) == *record.insertedOnTrackId)
                target = std::to_string (t.engineTrackId);
        if (! target)
        {
            // Second choice is a track named like the file, since placing a clip can name its
            // track after it: "Bass Loop.wav" finds a track called "bass loop" in any case. The
            // first such track wins.
            const auto stem = juce::File (utf8 (key)).getFileNameWithoutExtension().toLowerCase();
            for (const auto& t : tracks.get())
                if (! target && utf8 (t.name).toLowerCase() == stem)
                    target = std::to_string (t.engineTrackId);
        }
        // Remembered before target is filled, because a failed load may delete only a track made
        // here, not one the user already had.
        const bool onNewTrack = ! target;
        if (onNewTrack)
            target = appendTrack (*engineManager, TrackType::audio);
        if (! target)
        {
            log ("Failed to recover clip '" + utf8 (key) + "' on new track");
            continue;
        }
        if (bridge->loadAudioToTrack (*target, *record.audioFileName, *record.audioDirectory, at))
        {
            ++recovered;
            log (onNewTrack ? "Recovered missing clip '" + utf8 (key) + "' on new track"
                            : "Recovered missing clip '" + utf8 (key) + "' onto track " + utf8 (*target));
            continue;
        }
        log ("Failed to recover clip '" + utf8 (key) + "' onto track " + utf8 (*target));
        if (onNewTrack)
            (void) bridge->deleteTrack (*target); // no empty track stays
    }
    // One refresh after the loop covers all recovered clips, and none is made when nothing
    // changed.
    if (recovered > 0)
    {
        log ("Recovered " + juce::String (recovered) + " missing generated clip(s)");
        refreshTimeline();
    }
}

// Sorts the files by name, refuses what cannot go to the lane or session, and starts the import
// for the rest. A return of true means only that the import has started; done tells later whether
// at least one file was placed. When the call refuses at once, done has already been given false
// before it returns. A lane is given by its engine track id, and without one each file gets a new
// track.
bool EditViewModel::handleDroppedFiles (const std::vector<juce::File>& files, double startTime, std::optional<std::int64_t> lane,
                                        std::function<void (bool placed)> done)
{
    // Holds done by reference, so it may be used only up to the point where done is moved into the
    // import's callback at the end.
    const auto finish = [&done] {
        if (done)
            done (false);
        return false;
    };
    if (files.empty())
    {
        log ("handleDroppedFiles called with no files");
        return finish();
    }
    if (engineManager == nullptr || engine() == nullptr)
    {
        log ("Cannot import dropped files - no engine");
        return finish();
    }
    // Stays empty when no lane was given. The loop below then skips the lane test and refuses only
    // unsupported kinds.
    std::optional<TrackType> laneType;
    if (lane)
    {
        const auto& list = tracks.get();
        const auto it = std::find_if (list.begin(), list.end(), [&lane] (const Track& t) { return t.engineTrackId == *lane; });
        if (it == list.end())
        {
            log ("No lane of engine track " + juce::String (*lane) + " for the drop");
            return finish();
        }
        laneType = it->type;
    }
    // The names alone tell what a file is; only the files worth reading go on.
    std::vector<juce::File> taken;
    std::string skipped;
    bool anyAudio = false;
    for (const auto& file : files)
    {
        const auto kind = DropFileRules::classify (file.getFileName().toStdString());
        if (kind == DropFileRules::Kind::unsupported || (laneType && ! DroppedFiles::acceptsOnLane (kind, *laneType)))
        {
            const auto where = juce::String (laneType ? "onto this lane" : "into the session");
            log ("Skipped a dropped file of a kind that cannot go " + where + ": " + file.getFullPathName());
            skipped += (skipped.empty() ? "" : "\n") + file.getFileName().toStdString() + ": it is of a kind that cannot go " + where.toStdString();
            continue;
        }
        // Decides whether startImport needs a folder for copies; a drop of MIDI files alone leaves
        // it false and creates no directory.
        anyAudio = anyAudio || kind == DropFileRules::Kind::audio;
        taken.push_back (file);
    }
    if (taken.empty())
    {
        // With nothing left to import, the reasons are shown now. Otherwise they travel with the
        // import and are joined there with problems found later.
        if (! skipped.empty())
            importNotice = skipped;
        return finish();
    }
    log ("Importing " + juce::String ((int) taken.size()) + " file(s) at " + juce::String (startTime, 3) + " s");
    return startImport (
        std::move (taken), anyAudio,
        [startTime, lane] (EditViewModel& vm, std::vector<DroppedFiles::PreparedFile>& prepared, const juce::File& folder) {
            return vm.placePreparedFiles (prepared, folder, startTime, lane);
        },
        std::move (skipped), [done = std::move (done)] (const std::vector<juce::File>& placed) {
            if (done)
                done (! placed.empty()); });
}

// Like a drop without a lane at time 0, but limited to sound files, and done receives the source
// files that were placed rather than a yes or no. On an early refusal done gets an empty list
// before false is returned.
bool EditViewModel::importAudioFiles (const std::vector<juce::File>& files, std::function<void (const std::vector<juce::File>& placed)> done)
{
    std::vector<juce::File> sound;
    std::string skipped;
    for (const auto& f : files)
        if (DropFileRules::isImportableSound (f.getFileName().toStdString()))
            sound.push_back (f);
        else
        {
            log ("Skipped a file that is no sound file: " + f.getFullPathName());
            skipped += (skipped.empty() ? "" : "\n") + f.getFileName().toStdString() + ": it is no sound file";
        }
    if (sound.empty() || engineManager == nullptr || engine() == nullptr)
    {
        if (! skipped.empty())
            importNotice = skipped;
        if (done)
            done ({});
        return false;
    }
    log ("Importing " + juce::String ((int) sound.size()) + " file(s) at 0.000 s");
    return startImport (
        std::move (sound), true,
        [] (EditViewModel& vm, std::vector<DroppedFiles::PreparedFile>& prepared, const juce::File& folder) {
            return vm.placePreparedFiles (prepared, folder, 0.0, std::nullopt);
        },
        std::move (skipped), std::move (done));
}

// Imports a single file on behalf of the engine and answers through one of two callbacks. The copy
// is made by startImport. Its placement step then offers the finished copy to taken, where an
// empty text means accepted and any other text is the reason it was not.
void EditViewModel::takeSoundIntoSession (const juce::File& file, ZorviEngineBindings::SoundTaken taken, ZorviEngineBindings::SoundRefused refused)
{
    // Each of the engine's two answers is given once, and one of them always.
    struct Answer
    {
        ZorviEngineBindings::SoundTaken taken;
        ZorviEngineBindings::SoundRefused refused;
        bool given = false;
        void refuse (const juce::String& why)
        {
            if (! std::exchange (given, true) && refused)
                refused (why.toStdString());
        }
    };
    // Shared because both the placement step and the import's done callback can answer. The given
    // flag lets the first answer through and turns later ones into no-ops, so done may call refuse
    // even after a success.
    auto answer = std::make_shared<Answer> (Answer { std::move (taken), std::move (refused) });
    if (! DropFileRules::isImportableSound (file.getFileName().toStdString()))
    {
        log ("The engine's file is no sound file: " + file.getFullPathName());
        return answer->refuse ("it is no sound file");
    }
    if (engineManager == nullptr || engine() == nullptr)
        return answer->refuse ("the engine is gone");
    log ("Importing a sound the engine takes in: " + file.getFullPathName());
    // The one way a file comes into the session: checked, copied off the
    // message thread within the import's bounds, and handed to the engine;
    // a copy the engine does not take goes again.
    startImport (
        { file }, true,
        [answer] (EditViewModel&, std::vector<DroppedFiles::PreparedFile>& prepared, const juce::File& folder) -> std::vector<juce::File> {
            // front() is valid because the import was started with exactly one file.
            auto& p = prepared.front();
            // The copy takes its name in the session's folder only now, as
            // the engine is handed it.
            if (p.problem.isEmpty() && answer->given)
                DroppedFiles::removeMadeFile (p, folder);
            else if (p.problem.isEmpty())
                (void) DroppedFiles::adopt (p);
            if (p.problem.isNotEmpty())
            {
                log ("Could not import " + p.source.getFullPathName() + ": " + p.problem);
                answer->refuse (p.problem);
            }
            else if (! std::exchange (answer->given, true))
            {
                const auto kept = folder.getChildFile (utf8 (p.fileName));
                const auto why = answer->taken ? utf8 (answer->taken (kept.getFullPathName().toStdString())) : juce::String ("nothing took it");
                if (why.isEmpty())
                    return { p.source };
                log ("The engine did not take " + kept.getFullPathName() + ": " + why);
                DroppedFiles::removeMadeFile (p, folder);
            }
            // Told where the file was dropped, not once more in the window's notice.
            p.problem = {};
            // An empty list here means the file was not placed. done still runs afterwards, but
            // its refuse has no effect once an answer was given.
            return {};
        },
        {}, [answer] (const std::vector<juce::File>&) { answer->refuse ("the import was cancelled"); });
}

/** An import under way. The worker hands what it prepared over to the
    message thread through it, so the view model's end, whenever it comes,
    finds everything the import made: what is still being made stops at the
    cancelled token, what was handed over is removed by the view model. */
struct EditViewModel::ImportRun
{
    explicit ImportRun (std::optional<juce::File> f) : folder (std::move (f)) {}

    // Polled by the worker's progress callback and tested again before placement, so a cancel that
    // comes after the last piece is copied still prevents placing.
    CancellationToken stop;
    // Fixed when the run is made, so the worker can read it without the lock. It is empty when the
    // import holds no audio or when the folder could not be made.
    const std::optional<juce::File> folder;

    /** From the worker: false, and nothing of it left, when the view model
        has gone meanwhile. */
    bool handOver (std::vector<DroppedFiles::PreparedFile> prepared)
    {
        {
            // The flag test and the store happen under one lock. Either abandon finds the files in
            // handedOver, or this call finds abandoned set and removes them itself. Splitting the
            // two steps would open a gap in which the copies stay behind.
            const std::scoped_lock held (lock);
            if (! abandoned)
            {
                handedOver = std::move (prepared);
                return true;
            }
        }
        // Runs after the lock is released, so that deleting files does not keep abandon waiting.
        discard (prepared);
        return false;
    }

    /** On the message thread: what was handed over, once. */
    std::optional<std::vector<DroppedFiles::PreparedFile>> take()
    {
        // Leaves handedOver empty, so only one of take and abandon gets the files. An empty answer
        // tells the caller that they are gone or were taken before.
        const std::scoped_lock held (lock);
        return std::exchange (handedOver, std::nullopt);
    }

    /** The view model goes: the work stops at its next piece, and what it
        handed over goes now. */
    void abandon()
    {
        // Cancelled before the lock is taken, so a copy in progress can stop early while this call
        // goes on.
        stop.cancel();
        std::optional<std::vector<DroppedFiles::PreparedFile>> left;
        {
            const std::scoped_lock held (lock);
            abandoned = true;
            // Moved out under the lock and deleted after it, for the same reason as in handOver.
            left = std::exchange (handedOver, std::nullopt);
        }
        if (left)
            discard (*left);
    }

    // Does not change the run and takes no lock; the caller must already hold the only claim to
    // the list it passes.
    void discard (const std::vector<DroppedFiles::PreparedFile>& prepared) const
    {
        if (folder)
            DroppedFiles::removeMadeFiles (prepared, *folder);
    }

private:
    // Guards abandoned and handedOver, the two fields both threads touch.
    std::mutex lock;
    bool abandoned = false;
    std::optional<std::vector<DroppedFiles::PreparedFile>> handedOver;
};

namespace
{
/** A test's hold on a copy (Services::copyGate): back once the gate file
    exists or the import is stopped. */
void waitAtGate (const juce::File& gate, const CancellationToken& stop)
{
    while (! stop.isCancelled() && ! gate.exists())
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
}
} // namespace

// Gives a gate file only when the "--uitesting" launch argument is present and the environment
// variable holds an absolute path. Either one alone leaves copies ungated.
std::optional<juce::File> EditViewModel::testCopyGate (const std::vector<std::string>& launchArguments, const Environment& environment)
{
    if (std::find (launchArguments.begin(), launchArguments.end(), "--uitesting") == launchArguments.end())
        return std::nullopt;
    const auto path = environment.get ("KORIMBALE_UITEST_COPY_GATE");
    if (! path || ! juce::File::isAbsolutePath (utf8 (*path)))
        return std::nullopt;
    return juce::File (utf8 (*path));
}

// Stops the import started last, since importStop is replaced by each new one. It only sets the
// token: the import's own turn on the queue later removes the copies, clears the progress and
// calls done with an empty list, so importStop must stay set until then.
void EditViewModel::cancelImport()
{
    if (importStop != nullptr)
        importStop->stop.cancel();
}

// For the end of the view model: unlike cancelImport it reaches each run still alive, not just the
// latest, and removes handed-over files at once. Since take then answers empty, done is not called
// for an import abandoned before its turn.
void EditViewModel::abandonImports()
{
    for (const auto& under : std::exchange (importsUnderWay, {}))
        if (const auto run = under.lock())
            run->abandon();
    importStop = nullptr;
}

// Runs one import in three steps. Here the folder is chosen and the run registered; a background
// job then prepares the files and hands them to the run; last, a turn on the scheduler's queue
// takes them back and calls placement with them. Placement returns the sources it placed and
// writes the reason for each failure into the entry's problem, which ends up in the notice. The
// return value is true once the job is started and says nothing of its outcome.
bool EditViewModel::startImport (std::vector<juce::File> taken, bool anyAudio, Placement placement, std::string skipped,
                                 std::function<void (const std::vector<juce::File>& placed)> done)
{
    // A large copy shows how far it has come, with a Cancel that stops it at
    // its next piece; a small one is done before a window could be read.
    const auto run = std::make_shared<ImportRun> (anyAudio ? importFolder() : std::optional<juce::File>());
    importStop = run;
    // The list holds weak pointers, so it does not keep finished runs alive; their entries are
    // dropped whenever a new import starts.
    std::erase_if (importsUnderWay, [] (const auto& under) { return under.expired(); });
    importsUnderWay.push_back (run);
    // Decides whether progress is shown and whether the test gate applies. Cancelling works for
    // imports of either size.
    const bool large = DroppedFiles::bytesToCopy (taken) > largeImportBytes;
    if (large)
        importProgress = ImportProgress { 0.0, taken.front().getFileName().toStdString() };

    // Reading, copying and decoding may take long: off the message thread.
    // The answer comes back through the queue; a view model gone by then
    // leaves nothing behind.
    auto* queue = &services.scheduler;
    // The worker only carries this along. It is resolved on the queue's turns, where the view
    // model's state is read and changed.
    auto weak = weakReference();
    const auto gate = large ? services.copyGate : std::nullopt;
    // Everything the job needs is moved or copied into it. The engine is held through decoder, so
    // it stays alive while files are being read even if the view model drops it.
    services.runInBackground ([weak, queue, taken = std::move (taken), decoder = engine(), placement = std::move (placement),
                               skipped = std::move (skipped), done = std::move (done), run, large, gate]() mutable {
        // Told at most once a percent, and never after a stop.
        auto shown = std::make_shared<std::atomic<int>> (-1);
        const AudioImport::Progress progress = [weak, queue, run, large, shown, gate] (std::uint64_t copied, std::uint64_t total) {
            if (gate)
                waitAtGate (*gate, run->stop);
            // Tested after the gate, since the wait may have ended because of a cancel. False is
            // the answer that stops the copy.
            if (run->stop.isCancelled())
                return false;
            // Cut down to a whole percent: 1 of 3 bytes gives 33. A total of zero counts as 100
            // and avoids a division by zero.
            const int percent = total > 0 ? (int) (100.0 * (double) copied / (double) total) : 100;
            // exchange stores the new value and returns the old one, so many small pieces within
            // one percent cause a single post.
            if (large && shown->exchange (percent) != percent)
                queue->post ([weak, run, share = percent / 100.0] {
                    // A report can arrive late. It is dropped if a newer import has taken over, or
                    // if the progress was already cleared; otherwise it would bring back a window
                    // that had closed.
                    if (auto* self = weak.get(); self != nullptr && self->importStop == run && self->importProgress.get())
                        self->importProgress = ImportProgress { share, self->importProgress.get()->fileName };
                });
            return true;
        };
        auto prepared = DroppedFiles::prepareFiles (taken, run->folder, decoder.get(), progress);
        decoder.reset(); // the bridge is let go of here, not on the queue's turn
        // On false the view model has gone and handOver has removed the copies, so there is no
        // turn to post.
        if (! run->handOver (std::move (prepared)))
            return;
        queue->post ([weak, placement = std::move (placement), skipped = std::move (skipped), done = std::move (done), run] {
            auto* self = weak.get();
            // Taken before anything else, even when the view model is gone, because the files must
            // then be discarded below.
            auto handed = run->take();
            // Only the latest import owns these fields. If import A ends while B is running,
            // importStop points to B and A leaves B's progress and Cancel alone.
            if (self != nullptr && self->importStop == run)
            {
                self->importStop = nullptr;
                self->importProgress = std::nullopt;
            }
            // Empty when abandon came between the hand-over and this turn; it has already removed
            // the files.
            if (! handed)
                return;
            auto& prepared = *handed;
            const auto folder = run->folder;
            // A cancelled import places nothing and leaves nothing it made.
            if (self == nullptr || run->stop.isCancelled() || DroppedFiles::wasCancelled (prepared))
            {
                // The view model may be null here, so the cleanup goes through the run, which
                // knows the folder. done is called only while the view model exists.
                run->discard (prepared);
                if (self != nullptr && done)
                    done ({});
                return;
            }
            // Placement works on this copy and marks failures in it, so the notice below must be
            // built from outcome and not from prepared.
            auto outcome = prepared;
            // A held copy the placement does not adopt goes with the last
            // of these lists, at the end of this turn.
            const auto placed = placement (*self, outcome, folder.value_or (juce::File()));
            // Files refused by name come first, then those that failed while being prepared or
            // placed, one to a line.
            auto problems = skipped;
            if (const auto more = DroppedFiles::problemsText (outcome); ! more.empty())
                problems += (problems.empty() ? "" : "\n") + more;
            if (! problems.empty())
                self->importNotice = problems;
            if (done)
                done (placed);
        });
    });
    return true;
}

// Drops whatever is not audio by name and treats the rest as a drop without a lane. An empty list
// is passed on too, because handleDroppedFiles then calls done with false.
bool EditViewModel::loadAudioFilesToNewTracks (const std::vector<juce::File>& audioFiles, float startTime, std::function<void (bool placed)> done)
{
    std::vector<juce::File> sound;
    for (const auto& f : audioFiles)
        if (DropFileRules::classify (f.getFileName().toStdString()) == DropFileRules::Kind::audio)
            sound.push_back (f);
    if (sound.empty())
        log ("No valid audio files to load");
    return handleDroppedFiles (sound, startTime, std::nullopt, std::move (done));
}

// Hands prepared files to the engine and returns the sources that became clips. With a lane the
// files follow one another on it; without one each gets its own track and all start at the same
// time. An entry whose problem is set is logged and skipped, and a new failure sets problem so
// that the caller can report it. Adopting comes before loading, because the engine is given the
// copy by its name in the folder.
std::vector<juce::File> EditViewModel::placePreparedFiles (std::vector<DroppedFiles::PreparedFile>& prepared, const juce::File& folder, double startTime,
                                                           std::optional<std::int64_t> lane)
{
    // Logged, and told in the notice as a refusal before the copy would be.
    const auto notPlaced = [] (DroppedFiles::PreparedFile& p, const juce::String& why) {
        log ("Could not import " + p.source.getFullPathName() + ": " + why);
        p.problem = why;
    };
    const auto removeCopy = [&folder] (const DroppedFiles::PreparedFile& p) { DroppedFiles::removeMadeFile (p, folder); };
    // A copy takes its name in the session's folder only as the engine is
    // handed it.
    const auto adopted = [&notPlaced] (DroppedFiles::PreparedFile& p) {
        if (DroppedFiles::adopt (p))
            return true;
        notPlaced (p, p.problem);
        return false;
    };
    auto bridge = engine();
    if (engineManager == nullptr || bridge == nullptr)
    {
        // The engine can go while files are being copied. None of the copies has been placed yet,
        // so all are removed.
        log ("Cannot place the dropped files - the engine is gone");
        DroppedFiles::removeMadeFiles (prepared, folder);
        return {};
    }
    const auto at0 = std::max (0.0, startTime);
    std::vector<juce::File> placed;
    if (lane)
    {
        // The running position on the lane. Dropped at 2.0 s, a sound ending at 5.5 s moves it to
        // 5.5; a MIDI clip of 4 s then starts there and the next file at 9.5. A file that fails
        // leaves it unchanged.
        double at = at0;
        for (auto& p : prepared)
        {
            if (p.problem.isNotEmpty())
            {
                log ("Could not import " + p.source.getFullPathName() + ": " + p.problem);
                continue;
            }
            if (p.kind == DropFileRules::Kind::audio)
            {
                if (! adopted (p))
                    continue;
                // The clip and the track's new name are one step to undo.
                const bool held = bridge->beginUndoStep();
                if (const auto end = placeImportedAudioOnTrack (*lane, folder, p.fileName, at))
                {
                    // Must follow the load, because the rename checks that the track really holds
                    // the clip.
                    autoRenameTrackIfNeeded (std::nullopt, *lane, p.fileName, true);
                    // max keeps the position from moving back should the reported end lie before
                    // it.
                    at = std::max (at, *end);
                    placed.push_back (p.source);
                }
                else
                {
                    removeCopy (p);
                    notPlaced (p, "the engine could not load it as a clip");
                }
                // Ends only a step that was actually begun, and is reached on failure as well as
                // success.
                if (held)
                    (void) bridge->endUndoStep();
            }
            else if (placeMidiNotesOnTrack (*lane, p.notes->notes, at, p.notes->clipLength))
            {
                at += std::max (p.notes->clipLength, 0.0);
                placed.push_back (p.source);
            }
            else
                notPlaced (p, "the engine could not place its notes");
        }
        refreshTimeline();
        return placed;
    }

    // Each MIDI file a new MIDI track, in the order dropped; then each sound
    // file a new audio track named after it.
    for (const bool midiPass : { true, false })
        for (auto& p : prepared)
        {
            // The first pass, with midiPass true, skips audio; the second skips everything else.
            // Two passes over the same list keep the dropped order within each kind.
            if ((p.kind == DropFileRules::Kind::audio) == midiPass)
                continue;
            if (p.problem.isNotEmpty())
            {
                log ("Could not import " + p.source.getFullPathName() + ": " + p.problem);
                continue;
            }
            if (midiPass)
            {
                if (loadMidiNotesToNewTrack (p.notes->notes, at0, p.notes->clipLength))
                    placed.push_back (p.source);
                else
                    notPlaced (p, "the engine could not place its notes on a new track");
                continue;
            }
            if (! adopted (p))
                continue;
            const auto id = appendTrack (*engineManager, TrackType::audio);
            if (! id)
            {
                log ("Failed to create an audio track for " + utf8 (p.fileName));
                // The copy was adopted before the track was asked for, so it has to be removed
                // when no track can be made.
                removeCopy (p);
                p.problem = "the engine could not add an audio track for it";
                continue;
            }
            if (! bridge->loadAudioToTrack (*id, p.fileName, folder.getFullPathName().toStdString(), at0))
            {
                // Nothing half applied: the new track and the new copy go again.
                log ("Failed to load " + utf8 (p.fileName) + " onto track " + utf8 (*id) + "; the track and the copy are removed");
                if (! bridge->deleteTrack (*id))
                    log ("Could not remove the empty track " + utf8 (*id));
                removeCopy (p);
                p.problem = "the engine could not load it as a clip";
                continue;
            }
            // The track is named after the source file, not the copy, whose name in the folder may
            // differ.
            bridge->setTrackName (*id, p.source.getFileNameWithoutExtension().toStdString());
            placed.push_back (p.source);
        }
    engineManager->refreshTimeline();
    return placed;
}

// Makes a MIDI track and puts the notes on it as one clip. A clip length of zero or less is passed
// on as no length at all. If the clip is refused the new track is deleted again, so a false answer
// normally leaves the session as it was.
bool EditViewModel::loadMidiNotesToNewTrack (const std::vector<MidiNote>& notes, double startTime, std::optional<double> clipLength)
{
    if (engineManager == nullptr)
    {
        log ("Cannot load MIDI notes - no engine manager");
        return false;
    }
    const auto id = appendTrack (*engineManager, TrackType::midi);
    if (! id)
    {
        log ("Failed to create a MIDI track for the notes");
        return false;
    }
    if (clipLength && *clipLength <= 0.0)
        clipLength.reset();
    if (! engineManager->addMidiClipToTrack (*id, std::max (0.0, startTime), DropFileRules::notesDocument (notes), clipLength))
    {
        // No empty MIDI track is left behind.
        log ("Failed to load MIDI clip to track " + utf8 (*id) + "; the new track is removed");
        if (auto bridge = engine(); bridge == nullptr || ! bridge->deleteTrack (*id))
            log ("Could not remove the empty track " + utf8 (*id));
        engineManager->refreshTimeline();
        return false;
    }
    return true;
}

// Loads a file already in the folder onto a track and returns the time at which its clip ends,
// which the lane placement uses as the next start. An empty answer means the load failed; removing
// the copy is then up to the caller. method goes only into the analytics event.
std::optional<double> EditViewModel::placeImportedAudioOnTrack (std::int64_t engineTrackId, const juce::File& folder, const std::string& name,
                                                                double startTime, const char* method)
{
    auto bridge = engine();
    if (bridge == nullptr)
        return std::nullopt;
    const auto id = std::to_string (engineTrackId);
    const auto at = std::max (0.0, startTime);
    if (! bridge->loadAudioToTrack (id, name, folder.getFullPathName().toStdString(), at))
    {
        log ("Failed to load " + utf8 (name) + " onto track " + utf8 (id));
        return std::nullopt;
    }
    // Told once the clip is there, never for a load that failed.
    const auto& list = tracks.get();
    // Looks in the published list, which may not hold a track added a moment ago; the index is
    // then sent as -1.
    const auto row = std::find_if (list.begin(), list.end(), [engineTrackId] (const Track& t) { return t.engineTrackId == engineTrackId; });
    services.analytics.track ("clip_created", { { "clip_type", "audio" },
                                                { "track_index", row == list.end() ? (std::int64_t) -1 : (std::int64_t) std::distance (list.begin(), row) },
                                                { "method", method } });
    // Where the clip ends, as the engine's own timeline holds it now (the
    // facade publishes it only on a later turn).
    const auto timelineText = bridge->getTimeline().value_or (std::string());
    // Clips refer to a track by its id in the timeline, so the engine track id has to be
    // translated first.
    std::optional<std::int64_t> lane;
    for (const auto& t : TimelineParser::parseTracks (timelineText))
        if (t.engineTrackId == engineTrackId)
            lane = t.id;
    // Falls back to the start time if the clip is not found, so the next file would start at the
    // same place. A clip matches when it starts within a millisecond of the wanted time; if
    // several do, the latest end wins.
    double end = at;
    if (lane)
        for (const auto& c : TimelineParser::parseClips (timelineText))
            if (c.trackId == *lane && std::abs ((double) c.startTime - at) < 1.0e-3)
                end = std::max (end, (double) c.endTime);
    return end;
}

// The counterpart of loadMidiNotesToNewTrack for a track that exists already: the same handling of
// length and start, but on failure the track stays, as it was not made here.
bool EditViewModel::placeMidiNotesOnTrack (std::int64_t engineTrackId, const std::vector<MidiNote>& notes, double startTime,
                                           std::optional<double> clipLength)
{
    if (engineManager == nullptr)
    {
        log ("Cannot load MIDI notes onto a track - no engine manager");
        return false;
    }
    if (clipLength && *clipLength <= 0.0)
        clipLength.reset();
    const auto id = std::to_string (engineTrackId);
    if (! engineManager->addMidiClipToTrack (id, std::max (0.0, startTime), DropFileRules::notesDocument (notes), clipLength))
    {
        log ("Failed to load MIDI clip to track " + utf8 (id));
        return false;
    }
    return true;
}

// Passes the request to the engine manager. Stem and master tracks cannot be added this way and
// answer false. The switch has no default, so a compiler can point out a type added later.
bool EditViewModel::addNewTrack (TrackType type)
{
    if (engineManager == nullptr)
    {
        log ("Cannot add a track - no engine manager");
        return false;
    }
    switch (type)
    {
        case TrackType::midi:
            return engineManager->newMidiTrack();
        case TrackType::aux:
            return engineManager->newAuxBus();
        case TrackType::audio:
            return engineManager->newAudioTrack();
        case TrackType::stem:
        case TrackType::master:
            break;
    }
    return false;
}

// Takes a position in the track list, not an engine id, and refuses a position without a track or
// a track that is not MIDI before the engine is asked.
bool EditViewModel::loadMidiClipToTrack (const std::vector<MidiNote>& notes, std::int64_t trackIndex, double insertTime,
                                         std::optional<double> clipLength)
{
    log ("Loading MIDI clip with " + juce::String ((int) notes.size()) + " notes to track " + juce::String (trackIndex));
    const auto* track = trackAt (trackIndex);
    if (track == nullptr)
    {
        log ("Track index " + juce::String (trackIndex) + " out of range");
        return false;
    }
    if (track->type != TrackType::midi)
    {
        log ("Track " + juce::String (trackIndex) + " is not a MIDI track (type: " + utf8 (toText (track->type)) + ")");
        return false;
    }
    if (engineManager == nullptr)
    {
        log ("Engine manager not available");
        return false;
    }
    // Written as a negated comparison so that a NaN length is dropped along with zero and negative
    // ones.
    if (clipLength && ! (*clipLength > 0.0))
        clipLength.reset();
    const auto id = std::to_string (track->engineTrackId);
    if (! engineManager->addMidiClipToTrack (id, std::max (0.0, insertTime), DropFileRules::notesDocument (notes), clipLength))
    {
        log ("Failed to load MIDI clip to track " + juce::String (trackIndex));
        return false;
    }
    log ("Successfully loaded MIDI clip to track " + juce::String (trackIndex));
    return true;
}

//==============================================================================
EditViewModel::AudioFilePlacement EditViewModel::loadAudioFileToTrack (const juce::File& audioFile, std::int64_t trackIndex, float startTime,
                                                                       std::optional<GeneratedClipMetadata> generationMetadata)
{
    // trackIndex counts from 0, while the messages to the user count from 1: index 2 is reported
    // as position 3. The track must be an audio track, and its engine id is what the shared
    // placement step works with.
    const auto& list = tracks.get();
    if (trackIndex < 0 || trackIndex >= (std::int64_t) list.size())
    {
        log ("loadAudioFileToTrack: no track at position " + juce::String (trackIndex));
        return { false, {}, "there is no track at position " + std::to_string (trackIndex + 1), std::nullopt };
    }
    const auto& track = list[(std::size_t) trackIndex];
    if (track.type != TrackType::audio)
    {
        log ("loadAudioFileToTrack: track " + juce::String (trackIndex + 1) + " is not an audio track");
        return { false, track.name, track.name + " is not an audio track", std::nullopt };
    }
    auto placed = placeGeneratedFile (audioFile, track.engineTrackId, startTime, std::move (generationMetadata));
    // Placement fills in the name only when it succeeds, so a failure still tells which track was
    // meant.
    if (placed.trackName.empty())
        placed.trackName = track.name;
    return placed;
}

EditViewModel::AudioFilePlacement EditViewModel::loadAudioFileToNewTrack (const juce::File& audioFile, float startTime,
                                                                          std::optional<GeneratedClipMetadata> generationMetadata)
{
    // Without an engine track id, placement makes a new track and removes it again if the clip
    // cannot be loaded.
    return placeGeneratedFile (audioFile, std::nullopt, startTime, std::move (generationMetadata));
}

// Copies one file into the session's folder, loads it and, when metadata is given, records how it
// was generated. All of it happens within the call, unlike startImport, so the result is final on
// return. Each failure undoes the earlier steps: the copy goes if this call made it, and the track
// goes if this call added it.
EditViewModel::AudioFilePlacement EditViewModel::placeGeneratedFile (const juce::File& audioFile, std::optional<std::int64_t> engineTrackId,
                                                                     float startTime, std::optional<GeneratedClipMetadata> generationMetadata)
{
    AudioFilePlacement out;
    // Writes the reason into out and returns a copy of it, with placed left as it was, so each
    // failing step can end in a single return.
    const auto refuse = [&out] (std::string why) {
        log ("Audio file not placed: " + utf8 (why));
        out.failure = std::move (why);
        return out;
    };
    auto bridge = engine();
    if (engineManager == nullptr || bridge == nullptr)
        return refuse ("no engine is running");
    if (! audioFile.existsAsFile())
        return refuse ("the file " + audioFile.getFileName().toStdString() + " is missing");
    const auto folder = importFolder();
    if (! folder)
        return refuse ("the session's audio folder could not be made");

    // The session keeps its own copy: the temporary file may go, the copy is
    // what a saved session plays.
    juce::Array<juce::File> files;
    files.add (audioFile);
    const auto copied = AudioImport::copyIntoFolder (files, *folder);
    if (copied.names.empty())
        return refuse ("it could not be copied into the session's audio folder"
                       + (copied.notCopied.empty() ? std::string() : ": " + copied.notCopied.front().second.toStdString()));
    const auto name = copied.names.front();
    const auto copy = folder->getChildFile (utf8 (name));
    // madeNow tells whether this call created the file. One that was in the folder before may
    // belong to another clip, so it is left alone.
    const auto removeCopy = [&copy, madeNow = copied.madeNow.front()] {
        if (madeNow)
            copy.deleteFile();
    };

    std::optional<std::string> madeTrack;
    if (! engineTrackId)
    {
        madeTrack = appendTrack (*engineManager, TrackType::audio);
        if (! madeTrack)
        {
            removeCopy();
            return refuse ("the engine could not add an audio track");
        }
        // Cannot fail to parse: appendTrack made this text from a number with to_string.
        engineTrackId = std::stoll (*madeTrack);
    }
    const float at = std::max (0.0f, startTime);
    if (! placeImportedAudioOnTrack (*engineTrackId, *folder, name, at, generationMetadata ? "ai" : "import"))
    {
        // Nothing half placed: a track made for this clip goes with it.
        if (madeTrack && ! bridge->deleteTrack (*madeTrack))
            log ("Could not remove the empty track " + utf8 (*madeTrack));
        removeCopy();
        engineManager->refreshTimeline();
        return refuse ("the engine could not load " + name + " as a clip");
    }
    // Replaces only a default name, so a track called "Track 3" becomes "Bass" for "Bass.wav"
    // while one the user named keeps its name.
    autoRenameTrackIfNeeded (std::nullopt, *engineTrackId, name, true);
    // Read after the rename, so that the caller is told the track's present name.
    for (const auto& t : TimelineParser::parseTracks (bridge->getTimeline().value_or (std::string())))
        if (t.engineTrackId == *engineTrackId)
            out.trackName = t.name;

    if (generationMetadata)
    {
        // Kept under the copy's name: the name the session's clip and its
        // sidecar know the clip by, whatever id the engine gives it.
        auto record = std::move (*generationMetadata);
        record.audioFileName = name;
        record.audioDirectory = folder->getFullPathName().toStdString();
        record.insertedOnTrackId = std::to_string (*engineTrackId);
        // The clamped time is stored, not the one asked for, so recovery puts the clip where it
        // really was.
        record.insertStartTime = (double) at;
        // Changed in a copy and assigned back as a whole. A record already kept under the same
        // file name is replaced.
        auto table = generatedClipMetadata.get();
        table.insert_or_assign (name, std::move (record));
        generatedClipMetadata = std::move (table);
        log ("Stored generation metadata for " + utf8 (name));
    }
    out.placed = true;
    out.placedFile = copy;
    engineManager->refreshTimeline();
    return out;
}

// Gives a track the name of its clip's file, provided the track still has a default name and, if
// asked, really holds the clip. A valid trackIndex takes precedence over engineTrackId, which is
// used only when the index is absent or out of range. Names are judged by the engine's timeline,
// not the published list, which may not show a new track or clip yet. Each early return leaves the
// track as it is.
void EditViewModel::autoRenameTrackIfNeeded (std::optional<std::int64_t> trackIndex, std::optional<std::int64_t> engineTrackId,
                                             const std::string& clipFileName, bool verifyClipExists)
{
    const auto nil = [] (const auto& value) { return value ? juce::String (*value) : juce::String ("nil"); };
    auto bridge = engine();
    const auto timelineText = bridge != nullptr ? bridge->getTimeline().value_or (std::string()) : std::string();
    const auto engineTracks = TimelineParser::parseTracks (timelineText);
    const auto byEngineId = [&engineTracks] (std::int64_t id) -> const Track* {
        const auto it = std::find_if (engineTracks.begin(), engineTracks.end(), [id] (const Track& t) { return t.engineTrackId == id; });
        return it == engineTracks.end() ? nullptr : &*it;
    };

    // Points into engineTracks, a local list, so it stays valid when tracks is replaced further
    // down.
    const Track* track = nullptr;
    const auto& list = tracks.get();
    if (trackIndex && *trackIndex >= 0 && *trackIndex < (std::int64_t) list.size())
    {
        // The published list only translates the position into an engine id. If the engine does
        // not know that id, the call ends without trying engineTrackId.
        track = byEngineId (list[(std::size_t) *trackIndex].engineTrackId);
        if (track != nullptr)
            log ("Found track by index " + juce::String (*trackIndex) + ": '" + utf8 (track->name) + "'");
    }
    else if (! engineTrackId)
    {
        log ("No track index or engineTrackId provided for auto-rename");
        return;
    }
    else if ((track = byEngineId (*engineTrackId)) != nullptr)
        log ("Found track by engineTrackId " + juce::String (*engineTrackId) + ": '" + utf8 (track->name) + "'");
    if (track == nullptr)
    {
        log ("Track not found for auto-rename (trackIndex: " + nil (trackIndex) + ", engineTrackId: " + nil (engineTrackId) + ")");
        return;
    }
    const auto name = utf8 (track->name);
    const auto file = utf8 (clipFileName);
    log ("Checking track '" + name + "' (engineTrackId: " + juce::String (track->engineTrackId) + ") for auto-rename with clip '" + file + "'");

    if (verifyClipExists)
    {
        const auto lowerFile = file.toLowerCase();
        // Both forms are compared because a clip may be named with or without the extension. The
        // endsWith tests below also accept a name with something in front, such as "my bass.wav"
        // for "bass.wav".
        const auto lowerBase = juce::File::createFileWithoutCheckingPath (file).getFileNameWithoutExtension().toLowerCase();
        bool holdsIt = false;
        for (const auto& clip : TimelineParser::parseClips (timelineText))
        {
            if (clip.trackId != track->id)
                continue;
            const auto lowerClip = utf8 (clip.name).toLowerCase();
            if (lowerClip == lowerFile || lowerClip == lowerBase || lowerClip.endsWith (lowerFile) || lowerFile.endsWith (lowerClip))
            {
                holdsIt = true;
                break;
            }
        }
        if (! holdsIt)
        {
            log ("Track '" + name + "' does not contain clip '" + file + "', skipping auto-rename");
            return;
        }
        log ("Verified track '" + name + "' contains clip '" + file + "'");
    }
    if (! isDefaultTrackName (track->name))
    {
        log ("Track '" + name + "' is not a default name, skipping auto-rename");
        return;
    }
    const auto newName = juce::File::createFileWithoutCheckingPath (file).getFileNameWithoutExtension();
    if (newName.isEmpty())
    {
        log ("Clip name is empty, skipping auto-rename");
        return;
    }
    if (bridge == nullptr)
    {
        log ("Engine instance not available for track rename");
        return;
    }
    const auto id = track->engineTrackId;
    log ("Setting track name in engine: trackId=" + juce::String (id) + ", newName=" + newName);
    bridge->setTrackName (std::to_string (id), newName.toStdString());
    // The engine has its new name already; the published list is brought into line here so that it
    // need not wait for the next refresh. A track not yet in the list is left for that refresh.
    auto updated = tracks.get();
    if (const auto it = std::find_if (updated.begin(), updated.end(), [id] (const Track& t) { return t.engineTrackId == id; }); it != updated.end())
    {
        it->name = newName.toStdString();
        const auto at = std::distance (updated.begin(), it);
        tracks = std::move (updated);
        log ("Updated local track name at index " + juce::String ((int) at));
    }
    log ("Auto-renamed track '" + name + "' to '" + newName + "'");
}

} // namespace korimbale
