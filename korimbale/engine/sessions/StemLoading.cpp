// Stem sessions: a session built from stem and style files, imports of audio
// files onto new tracks, and the device sample rate.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"
#include "core/PitchUnit.h"
#include "editing/EngineHelpers.h"
#include "sessions/AudioFiles.h"
#include "sessions/SessionFiles.h"
#include "sessions/StemAlignment.h"

#include "daw/model/AudioFile.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"
#include "daw/playback/TransportControl.h"

#include <cmath>
#include <future>

namespace
{
/** How a trim task reports what happened to its file. */
struct TrimMessages
{
    // Start of the log line; the full path of the source is appended to it, so the text should end
    // with a separator.
    const char* missingFile;
    const char* skippingTrim; // followed by the file name and " (trimLength=0)"
    bool logProcessing;
};

/** One task per file, started at once. Each resolves its file, and either
    hands the source back (no trim) or cuts [startSeconds, startSeconds +
    lengthSeconds) at the file's own rate into the temporary folder, which is
    made only then: a load that cuts nothing leaves nothing in the temporary
    folder. The tasks only read sources and write the trimmed copies. */
std::vector<std::future<juce::File>> startTrimTasks (ZorviEngine& engine, const std::vector<std::string>& fileNames,
                                                     const char* directory, double startSeconds, double lengthSeconds,
                                                     const juce::File& tempFolder, const TrimMessages& messages)
{
    // The directory is turned into a string that each task copies, so the tasks don't depend on
    // the caller's char pointer.
    const juce::String dir = zorvi::textOf (directory);
    std::vector<std::future<juce::File>> tasks;
    tasks.reserve (fileNames.size());
    for (const auto& name : fileNames)
    {
        const auto fileName = daw::textOrEmpty (name);
        // Everything but the engine is captured by value, so the engine has to outlive the tasks.
        // Futures from std::async wait in their destructor, so a caller that drops the vector
        // early still blocks until the running trims are done.
        tasks.push_back (std::async (std::launch::async, [&engine, dir, fileName, startSeconds, lengthSeconds, tempFolder, messages] {
            const auto source = ZorviEngine::resolveStemFile (dir.toRawUTF8(), fileName);
            if (! source.existsAsFile())
            {
                ZORVI_LOG (messages.missingFile << source.getFullPathName());
                return juce::File();
            }
            // Written as a negation so that NaN counts as no length too. The returned file is then
            // the source itself and not a copy, and startSeconds plays no part.
            if (! (lengthSeconds > 0.0))
            {
                ZORVI_LOG (messages.skippingTrim << fileName << " (trimLength=0)");
                return source;
            }
            // The tasks run side by side and may try to create the folder at the same moment. A
            // failed creation is therefore followed by a second look: if another task has made the
            // folder meanwhile, the trim goes on.
            if (! tempFolder.isDirectory() && tempFolder.createDirectory().failed() && ! tempFolder.isDirectory())
            {
                ZORVI_LOG ("*** ERROR: Could not create temp directory: " << tempFolder.getFullPathName());
                return juce::File();
            }
            // Seconds become samples per file: a start of 2 s is sample 96000 in a 48000 Hz file
            // and 88200 in a 44100 Hz one, so stems of different rates still begin at the same
            // moment.
            const double rate = zorvi::audioFileSampleRate (source);
            const auto start = (int) std::floor (startSeconds * rate);
            const auto count = (int) std::floor (lengthSeconds * rate);
            if (messages.logProcessing)
                ZORVI_LOG ("addTracks: Processing file " << fileName << " with startTimeSamples=" << start << " and trimLength=" << count);
            return engine.trimClip (start, count, source, tempFolder);
        }));
    }
    return tasks;
}

// Sample counts of the interface are at the reference rate; trims happen in
// seconds so that each file is cut at its own rate.
double referenceSamplesToSeconds (float samples)
{
    // A count that is not finite becomes 0, which means the beginning of the file when used as a
    // start and no trim when used as a length.
    return std::isfinite (samples) ? (double) samples / ZorviEngine::stemReferenceSampleRate : 0.0;
}

/** The stem's pitch unit, once per track: reloading stems must not stack a
    new instance on every load. An installed plug-in of that name is used
    when there is one, else the engine's own. */
void appendPitchUnit (daw::Engine& engine, daw::AudioTrack& track)
{
    auto& list = daw::getPluginList (track);
    // The name is the test, so the installed plug-in and the engine's own unit both have to report
    // "AUNewPitch" to be recognised when the stem is loaded again.
    for (auto* p : list.getPlugins())
        if (p != nullptr && p->getName() == "AUNewPitch")
            return;
    if (! list.canInsertPlugin())
        return;
    auto& manager = engine.getPluginManager();
    // The list is held in a local because the iterator below points into it and is still
    // dereferenced when the plug-in is created.
    const auto types = manager.knownPluginList.getTypes();
    const auto it = std::find_if (types.begin(), types.end(), [] (const juce::PluginDescription& d) { return d.name == "AUNewPitch"; });
    if (it != types.end())
    {
        if (auto plugin = daw::getPluginCache (track.edit).createNewPlugin (daw::ExternalPlugin::xmlTypeName, *it))
            list.insertPlugin (plugin, -1, nullptr);
        // Once an installed plug-in of that name is known, the choice is made: if it can't be
        // created, the track gets no pitch unit and the engine's own is not tried.
        return;
    }
    if (manager.isBuiltInType (zorvi::PitchUnitPlugin::xmlTypeName))
        list.insertPlugin (zorvi::PitchUnitPlugin::create(), -1);
}
} // namespace

// This just builds the path, data folder, then directory, then file name. It doesn't look at the
// disk, so each caller checks existsAsFile itself. Being static, it can be called from the trim
// tasks without touching the session.
juce::File ZorviEngine::resolveStemFile (const char* directory, const juce::String& fileName)
{
    return zorvi::engineDataFolder().getChildFile (zorvi::textOf (directory)).getChildFile (fileName);
}

//==============================================================================
bool ZorviEngine::loadSession (const char* editXml, std::vector<std::string> audioFileNames, std::vector<std::string> styleFileNames,
                               std::vector<int> beatCounts, std::optional<int> nudge, std::optional<float> styleBpm,
                               std::vector<float> styleLufs, const char* audioDirectory, float bpm, std::optional<float> songBpm,
                               float startSeconds, float rate, float songDurationMs)
{
    ZORVI_TRACE();
    // Checked before any state is written, so a refused start leaves the running session and its
    // alignment as they were.
    if (! std::isfinite (startSeconds) || startSeconds < 0.0f)
    {
        ZORVI_LOG ("ERROR: Invalid start seconds: " << startSeconds);
        return false;
    }
    // The alignment values of the previous session are reset before the branch below, so that both
    // ways of loading start from beat 0 and have the song duration that getTotalPlaybackRate
    // needs.
    stemState.loopStartBeat = 0.0;
    stemState.nudgeAnchorBeat = 0.0;
    stemState.originalDuration = std::isfinite (songDurationMs) ? songDurationMs : 0.0f;
    stemState.startSecondsOffset = startSeconds;

    // Without a session XML a new session is built from the audio files alone. Style files, beat
    // counts, nudge, song tempo and rate are not used on that path.
    if (zorvi::isEmptyText (editXml))
        return loadSession (std::move (audioFileNames), audioDirectory, bpm, startSeconds);

    stemState.stemTrackOffset = 0;
    clearPathCaches();
    stop();
    stemState.playbackRate = 1.0f;
    // The song's own tempo takes precedence as the original one; bpm stands in when none is given.
    stemState.originalBpm = songBpm.has_value() ? (double) *songBpm : (double) bpm;

    // A session that does not load is no base for the stems: the current one
    // stays as it is.
    if (! loadEdit (editXml))
    {
        ZORVI_LOG ("ERROR: Failed to load the session XML, stems not loaded");
        return false;
    }
    // The temporary files are cleared after the session has loaded and before the trims below
    // write their copies for it.
    clearTempFiles();
    if (songBpm.has_value())
        setBpm (*songBpm);

    // From here on the new session is already in place. A false result no longer means that the
    // previous one is still there, but that the stems were not put into this one.
    if (audioFileNames.empty())
    {
        ZORVI_LOG ("ERROR: audioFileNames is empty!");
        return false;
    }
    const auto firstStem = resolveStemFile (audioDirectory, daw::textOrEmpty (audioFileNames.front()));
    if (! firstStem.existsAsFile())
    {
        ZORVI_LOG ("Error: Audio file does not exist: " << firstStem.getFullPathName());
        return false;
    }
    const float trimLength = getTrimLength (firstStem);
    // The negated comparison also turns away NaN, which would pass a plain check for <= 0.
    if (! (trimLength > 0.0f))
    {
        ZORVI_LOG ("Error: Invalid trim length retrieved (" << trimLength << "), skipping updateAudioSourceFiles.");
        return false;
    }
    if (trimLength > (float) getAudioLengthInSamples (firstStem))
    {
        ZORVI_LOG ("ERROR: Invalid trim length. Skipping updateAudioSourceFiles.");
        return false;
    }
    if (audioDirectory == nullptr)
    {
        ZORVI_LOG ("ERROR: audioDirectory is null!");
        return false;
    }

    // Every stem is cut from startSeconds for the first stem's length.
    const double stemSeconds = (double) trimLength / zorvi::audioFileSampleRate (firstStem);
    // Start and length are handed on as counts at the reference rate, not at the file's. If the
    // first stem has 480000 samples at 48000 Hz, that is 10 s, and a 44100 Hz stem next to it is
    // cut to 441000 samples.
    updateAudioSourceFiles (audioFileNames, audioDirectory, (float) ((double) startSeconds * stemReferenceSampleRate),
                            (float) (stemSeconds * stemReferenceSampleRate));

    // Style stems need file names, a tempo and at least the target loudness; if one of them is
    // missing the session loads with the audio stems alone.
    if (! styleFileNames.empty() && styleBpm.has_value() && ! styleLufs.empty())
    {
        // The tempo goes first, because the style clips are placed on beats and the nudge converts
        // beats to time through it.
        setBpm (*styleBpm);
        updateStyleClips (styleFileNames, beatCounts, nudge, *styleBpm, styleLufs);
    }

    // A rate of 0 is read as not given and plays at normal speed.
    setPlaybackRate (rate == 0.0f ? 1.0f : rate);
    auto* edit = getEdit();
    daw::getTransport (*edit).looping = false;
    seek (0.0f);
    updateAutomationIfNeeded();
    daw::restartPlayback (*edit);
    unarmAllTracks();
    return true;
}

// Builds a session from nothing: an empty edit with one tempo, and one new track per file. Invalid
// input is turned away before the current session is stopped or replaced, but a file that can't be
// loaded is just skipped by addTracks and the result is still true.
bool ZorviEngine::loadSession (std::vector<std::string> audioFileNames, const char* audioDirectory, float bpm, float startSeconds)
{
    ZORVI_TRACE();
    auto* engine = getEngine();
    if (engine == nullptr)
        return false;
    // The tempo of the new session: 0 would divide every beat position by it.
    if (! zorvi::isPositiveNumber (bpm))
    {
        ZORVI_LOG ("ERROR: Invalid bpm: " << bpm);
        return false;
    }
    stemState.stemTrackOffset = 0;
    clearPathCaches();
    stop();
    stemState.playbackRate = 1.0f;
    stemState.originalBpm = (double) bpm;
    stemState.startSecondsOffset = std::isfinite (startSeconds) ? startSeconds : 0.0f;

    waveforms.clear();
    replaceEdit (std::make_unique<daw::Edit> (daw::Edit::Options {
        *engine, daw::createEmptyEdit (*engine), {}, daw::Edit::EditRole::forEditing, 30 }));
    clearTempFiles();
    // Fetched after replaceEdit, since a pointer taken earlier would refer to the edit that was
    // just replaced.
    auto* edit = getEdit();

    ZORVI_LOG ("bpm: " << bpm);
    auto& tempo = edit->getTempoSequence();
    // The tempo is set before tracks and loop range, because both are placed by converting beats
    // to time.
    tempo.getTempos().front()->setBpm ((double) bpm);
    ZORVI_LOG (tempo.getTempos().front()->getBpm());

    // The trim length of 0 means that the tasks hand back the sources themselves, so this kind of
    // session plays the original files at full length.
    addTracks (audioFileNames, audioDirectory, (float) ((double) stemState.startSecondsOffset * stemReferenceSampleRate), 0.0f);

    auto& transport = daw::getTransport (*edit);
    transport.looping = false;
    // The loop covers the first four bars, which at 120 bpm in 4/4 is 0 to 8 s.
    transport.setDefaultLoopRange (daw::TimeRange (tempo.toTime (daw::BarsAndBeats { 0, 0.0 }), tempo.toTime (daw::BarsAndBeats { 4, 0.0 })));
    seek (0.0f);
    // The result is not looked at: a device that can't run at the reference rate doesn't stop the
    // session from loading.
    setSampleRate ((int) stemReferenceSampleRate);
    // A loaded session reports its levels and time like any other.
    startTimer (50);
    return true;
}

//==============================================================================
void ZorviEngine::updateAudioSourceFiles (std::vector<std::string> fileNames, const char* audioDirectory, float startTimeSamples,
                                          float trimLength)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG ("engineWrapper->edit is null, skipping update.");
        return;
    }
    if (audioDirectory == nullptr)
    {
        ZORVI_LOG ("Error: audioDirectory is NULL!");
        return;
    }
    const auto tempFolder = edit->getTempDirectory (false);

    const TrimMessages messages { "File does not exist: ", "updateAudioSourceFiles: Skipping trim for file ", false };
    // Any length that is not above 0, NaN included, is passed on as 0 and so means no trim.
    auto tasks = startTrimTasks (*this, fileNames, audioDirectory, referenceSamplesToSeconds (startTimeSamples),
                                 trimLength > 0.0f ? referenceSamplesToSeconds (trimLength) : 0.0, tempFolder, messages);

    // Placed in file order whatever order the trims finish in.
    for (int j = 0; j < (int) tasks.size(); ++j)
    {
        // get() waits for this file's trim and can be called once per future. The tasks don't
        // touch the edit; tracks and clips are changed here, on the calling thread.
        const auto file = tasks[(size_t) j].get();
        if (! file.existsAsFile())
        {
            ZORVI_LOG ("trimClip failed, trimmed file does not exist: " << file.getFullPathName());
            continue;
        }
        if (getAudioLengthInSamples (file) <= 0)
        {
            ZORVI_LOG ("Failed to retrieve trimmed file length: " << file.getFullPathName());
            continue;
        }
        auto* track = EngineHelpers::getOrInsertAudioTrackAt (*edit, j);
        if (track == nullptr)
        {
            ZORVI_LOG ("Failed to get or insert audio track at index: " << j);
            continue;
        }
        const daw::AudioFile audio (*getEngine(), file);
        if (! audio.isValid())
        {
            ZORVI_LOG ("audioFile invalid for trimmed file: " << file.getFullPathName());
            continue;
        }
        // The old clips go only after the new file has passed all checks above. A stem whose file
        // is missing, empty or invalid is skipped and keeps the clips it had.
        EngineHelpers::removeAllClips (*track);
        auto clip = EngineHelpers::insertWholeFile (*track, audio, loopStartTime());
        if (clip == nullptr)
            ZORVI_LOG ("Failed to insert wave clip for trimmed file: " << file.getFullPathName());
        else
        {
            EngineHelpers::applyStemClipSettings (*clip);
            // Each stem is set to the length of the loop, so all of them end together; addTracks
            // leaves a clip at its file's length instead.
            clip->setLength (daw::getTransport (*edit).getLoopRange().getLength(), true);
        }
        appendPitchUnit (*getEngine(), *track);
    }
    // Runs after the loop because moving the pitch automation needs the pitch unit that
    // appendPitchUnit has just put on the tracks.
    checkifTracktionPitchIsPresent();
}

void ZorviEngine::updateStyleClips (std::vector<std::string> styleFileNames, std::vector<int> beatCounts,
                                    std::optional<int> nudge, float styleBpm, std::vector<float> styleLufs)
{
    ZORVI_TRACE();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // styleLufs holds the target first and then one value per style file. An empty list makes the
    // target NaN, and the stems are then loaded without a change of gain.
    const float targetLufs = styleLufs.empty() ? nan : styleLufs.front();

    auto baseOf = [] (const std::string& name) {
        // The last dot counts: "drums.wav" gives "drums", but "drums.v2.wav" gives "drums.v2",
        // which is no style name and gets skipped.
        const auto dot = name.find_last_of ('.');
        return dot == std::string::npos ? name : name.substr (0, dot);
    };
    auto rankOf = [&] (const std::string& name) {
        const auto base = baseOf (name);
        if (base == "music")
            return 0;
        if (base == "drums")
            return 1;
        if (base == "bass")
            return 2;
        return std::numeric_limits<int>::max();
    };
    auto sorted = styleFileNames;
    // Loudness values are matched to the files in this sorted order, not in the order given. For
    // bass.wav and music.wav with -14, -20, -18, the target is -14, music comes first and gets
    // -20, and bass gets -18. Unknown names rank last, so they don't shift the values of the real
    // stems.
    std::stable_sort (sorted.begin(), sorted.end(), [&] (const auto& a, const auto& b) { return rankOf (a) < rankOf (b); });

    for (size_t j = 0; j < sorted.size(); ++j)
    {
        const auto& name = sorted[j];
        if (name.find ('.') == std::string::npos)
            continue;
        // Only the style stems have a track of their own: any other name
        // would land on the vocal stem and replace it.
        if (rankOf (name) == std::numeric_limits<int>::max())
        {
            ZORVI_LOG ("Invalid stem name: " << baseOf (name) << ", style file skipped");
            continue;
        }
        // The stem index is 1 to 3 here, since the rank check has ruled out the vocals. The loader
        // takes a style index, hence the minus 1 in the call: drums is stem 2, style index 1, and
        // ends up on track 2 again.
        const int stemIndex = getStemValue (baseOf (name));
        // One loudness per file after the target; a missing one leaves the gain alone.
        const float lufs = j + 1 < styleLufs.size() ? styleLufs[j + 1] : nan;
        loadSingleStemWithWarpPoints (stemIndex - 1, name.c_str(), {}, {}, beatCounts, 0.0f, styleBpm, lufs, targetLufs);
    }
    // The loader may already have nudged the vocals from the beat counts. This call lets an
    // explicit nudge replace that, and the loop is fitted afterwards because the nudge moves a
    // clip.
    nudgeIfNeeded (beatCounts, nudge);
    adjustLoopStartEnd();
}

void ZorviEngine::addTracks (std::vector<std::string> fileNames, const char* directory, float startTimeSamples, float trimLength)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    // The number of tracks before the import. The files go behind them, so with 3 tracks the first
    // file lands at index 3 and existing tracks are left alone.
    stemState.stemTrackOffset = daw::getAudioTracks (*edit).size();
    const auto tempFolder = edit->getTempDirectory (false);

    const TrimMessages messages { "File missing: ", "addTracks: Skipping trim for file ", true };
    auto tasks = startTrimTasks (*this, fileNames, directory, referenceSamplesToSeconds (startTimeSamples),
                                 trimLength > 0.0f ? referenceSamplesToSeconds (trimLength) : 0.0, tempFolder, messages);

    for (int j = 0; j < (int) tasks.size(); ++j)
    {
        const auto file = tasks[(size_t) j].get();
        if (! file.existsAsFile())
        {
            ZORVI_LOG ("addTracks: Trim failed for file index " << j);
            continue;
        }
        // The index follows the file's place in the list, whether or not the files before it could
        // be loaded.
        auto* track = EngineHelpers::getOrInsertAudioTrackAt (*edit, stemState.stemTrackOffset + j);
        if (track == nullptr)
            continue;
        const daw::AudioFile audio (*getEngine(), file);
        if (! audio.isValid())
        {
            ZORVI_LOG ("Invalid audio file: " << file.getFullPathName());
            continue;
        }
        // Inserted at the file's own length.
        if (auto clip = EngineHelpers::insertWholeFile (*track, audio, loopStartTime()))
            EngineHelpers::applyStemClipSettings (*clip);
        if (auto* volume = daw::getPluginList (*track).findFirstPluginOfType<daw::VolumeAndPanPlugin>())
        {
            // 0.7 is a position of the volume slider, not a gain or a dB figure. The parameter is
            // set to the same value with a notification so that its listeners hear of the change.
            volume->setSliderPos (0.7f);
            if (volume->volParam != nullptr)
                volume->volParam->setParameter (0.7f, juce::sendNotification);
        }
    }
    // Done after the loop so that the tracks just added are there when the meters are set up.
    initializeLevelMeterClients();
}

bool ZorviEngine::setSampleRate (int sampleRate)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("setSampleRate");
    auto* dm = getDeviceManager();
    if (dm == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not ready");
        return false;
    }
    if (sampleRate <= 0)
    {
        ZORVI_LOG (prefix << "Invalid sample rate");
        return false;
    }
    auto& adm = dm->getAudioDeviceManager();
    // The current setup is read and just its rate replaced, so the chosen devices, channels and
    // buffer size are asked for again unchanged.
    auto setup = adm.getAudioDeviceSetup();
    setup.sampleRate = (double) sampleRate;
    // An empty string means success, so any text returned here is the reason for the failure.
    const auto error = adm.setAudioDeviceSetup (setup, false);
    if (error.isNotEmpty())
    {
        ZORVI_LOG (prefix << "Error setting sample rate: " << error);
        return false;
    }
    // A device that can't run at the rate opens at another one without an
    // error; that is no success.
    if (auto* device = adm.getCurrentAudioDevice(); device != nullptr && std::abs (device->getCurrentSampleRate() - sampleRate) > 0.5)
    {
        ZORVI_LOG (prefix << "Error setting sample rate: the device runs at " << device->getCurrentSampleRate() << " Hz");
        return false;
    }
    ZORVI_LOG (prefix << "Set sample rate to: " << sampleRate << " Hz");
    return true;
}
