#pragma once
// The one object that holds Korimbale's audio engine: the edit engine, the
// current Edit, the devices, the transport, the mixer, tempo, routing and bus
// state, and the callbacks through which the application hears about it.
//
// Core methods (start-up, paths, transport, metering, mixer, tempo, devices,
// routing, buses) live in core/*.cpp; editing and session methods are added
// in editing/ and sessions/ by their own sources. The state of each
// subsystem lives in an object the engine owns (the meters, the bus
// registry, the path caches, the stem session, the waveform cache); the
// methods here are the door to it.
//
// Threads: each section says where its methods may be called. "Message
// thread" methods touch the Edit and must be called there (or from a thread
// the message thread is waiting for); "any thread" ones read published
// values only; the audio thread calls nothing but what says so.
#include "daw/devices/DeviceManager.h"
#include "daw/model/Edit.h"
#include "daw/engine/Engine.h"
#include "core/BusRegistry.h"
#include "core/EngineCallbacks.h"
#include "core/SessionAudio.h"
#include "daw/plugins/Plugin.h"
#include "bridge/MidiTrackNotes.h"
#include "sessions/StemSessionState.h"
#include "sessions/WaveformCache.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace daw
{
class AudioTrack;
class AutomatableParameter;
class LevelMeterPlugin;
class PluginManager;
class PluginList;
class RackType;
class Track;
class WaveInputDevice;
} // namespace daw

class AUScanner;
class EssentiaKeyDetector;
class SongStructureAnalyzer;

namespace zorvi
{
class EngineMeters;
struct PathCaches;
} // namespace zorvi

class ZorviEngine : private juce::ChangeListener,
                    private juce::Timer
{
public:
    static constexpr int maxMeterSlots = 400;

    /** Where the engine's devices and lists come from. The defaults are the
        application's; tests choose the hardware-free null device and a
        private folder. */
    struct Options
    {
        Options();
        daw::DeviceManager::Options devices;
        /** The known plug-in list kept between runs (empty: not kept). */
        juce::File knownPluginListFile;
        /** Scan the VST3/LV2 folders at start-up. */
        bool scanPlugins = true;
        /** The program that looks into each VST3 file out of this process
            (by default korimbale-plugin-scanner beside this program), and how
            long it may take per file before the file counts as broken. */
        juce::File pluginScanner;
        int pluginScanTimeoutMs = 30000;
        /** Folders to scan per format ("VST3", "LV2"); a format left out
            scans the machine's default folders. */
        std::map<juce::String, juce::FileSearchPath> pluginSearchPaths;
        /** An audio device type to open ("JACK", "ALSA"); empty: the saved or default one. */
        juce::String audioDeviceType;
        /** How long a call made off the message thread (split, fades, undo
            ...) waits for the message thread to take it up before it fails. */
        int messageThreadWaitMs = 10000;
        /** Where the preset list looks for the patch folders of the
            synthesiser that takes its patches by bank select and program
            change: the user's documents folder (empty: the one
            `xdg-user-dir DOCUMENTS` names, else ~/Documents), then the
            system-wide data folder. */
        juce::File userDocumentsFolder;
        juce::File systemDataFolder { "/usr/share" };
    };

    ZorviEngine();
    explicit ZorviEngine (Options);
    ~ZorviEngine() override;

    ZorviEngine (const ZorviEngine&) = delete;
    ZorviEngine& operator= (const ZorviEngine&) = delete;

    /** The engine's build version, written into the mix state: the build's
        revision as three groups of four hex digits joined by "-". */
    static std::string buildVersion;
    /** The build's time stamp, ISO-8601 UTC ("2024-05-01T12:00:00Z"). */
    static std::string buildTS();

    using BusInfo = zorvi::BusInfo;
    using WaveformCacheEntry = zorvi::WaveformCacheEntry;

    //==============================================================================
    // Start-up (core/EngineCore.cpp). Any thread: construction and
    // destruction run on the message thread and wait for it.
    void enterBackgroundMode();
    void exitBackgroundMode();

    daw::Engine* getEngine() const noexcept;
    daw::Edit* getEdit() const noexcept;
    daw::DeviceManager* getDeviceManager() const noexcept;

    /** Plug-in scan of the default folders (plug-in hosting). */
    void scanForPlugins();

    //==============================================================================
    // Track and plug-in paths (core/Paths.cpp). Message thread.
    daw::Track* GetTrackFromPath (const char* path);
    daw::AudioTrack* GetAudioTrackFrom (const char* path);
    daw::Plugin* GetPluginFromPath (const char* path);
    daw::AutomatableParameter* GetAutomatableFromPath (const char* path);
    void clearPathCaches();
    void clearPluginPathCaches();

    //==============================================================================
    // Transport (core/Transport.cpp). Message thread.
    void play();
    void pause();
    void stop();
    void record();
    /** Records with every armed wave input writing a take into the folder
        (made when needed); false, with nothing started, when the folder is
        no absolute path or can't be written, or there is no session. */
    bool startRecordingInFolder (const char* folder);
    /** The takes the last recording left, as a JSON array of objects:
        "track_id", "kind" ("audio" or "midi"), "clip_id" (empty when no clip
        was made), "file", "dropped_frames", "dropped_seconds", "problem". */
    std::string getLastRecordingTakes();
    /** The live waveform of the audio take recording on the track now:
        {"channels", "peaks_per_second", "start_time", "from_index",
        "peaks": [[channel 0 ...], ...]} from the peak at fromIndex on; "{}"
        when the track records no audio take. */
    std::string getRecordingPeaks (const char* trackId, int fromIndex);
    bool isPlaying();
    float currentTime();
    std::string currentBarsBeats();
    float progress();
    bool isCountInEnabled();
    int getCountInNumBeats();
    std::string getCountInModes();
    void setCountInMode (int mode);
    void setPlaybackStartMarker (float seconds);
    float getPlaybackStartMarker();
    std::string getLoopMarkerPositions();
    bool setLoopMarkerStartPosition (int bars, int beats);
    bool setLoopMarkerEndPosition (int bars, int beats);
    void toggleLooping();
    bool isLoopingEnabled();
    void enableClickTrack (bool enable);
    bool isEnabledClickTrack();

    /** The bar (from 1), beat (from 1) and sixteenth (0..3) shown for a
        bars-and-beats position. */
    struct ShownBarsBeats
    {
        int bar = 0, beat = 0, sixteenth = 0;
    };
    static ShownBarsBeats toShownBarsBeats (int barFromZero, double beatInBar) noexcept;

    //==============================================================================
    // Metering and callbacks (core/Metering.cpp, core/EngineMeters.cpp).
    // Message thread, but for the level readings, which any thread may call;
    // callbacks are called on the message thread, the master-audio callback
    // on the audio thread.
    void initializeLevelMeterClients();
    std::pair<float, float> getLevelMeterValue (const char* trackId);
    /** What the 50 ms timer does once: reads the meters and calls the level,
        time, bars-and-beats, playing and click callbacks that changed. */
    void reportMeters();
    /** Whether the 50 ms timer runs (a session is open). */
    bool isReportingMeters() const noexcept { return isTimerRunning(); }
    void ensureMasterCallbackProcessor();

    void setMasterAudioOutputCallback (MasterAudioOutputCallback);
    void removeMasterAudioOutputCallback();
    void setAudioDeviceChangedCallback (AudioDeviceChangedCallback);
    void removeAudioDeviceChangedCallback();
    void setTrackLevelMeterCallback (const std::string& trackId, TrackLevelMeterCallback);
    void removeTrackLevelMeterCallback (const std::string& trackId);
    void removeAllTrackLevelMeterCallbacks();
    void setMasterLevelMeterCallback (MasterLevelMeterCallback);
    void removeMasterLevelMeterCallback();
    void setCurrentTimeCallback (CurrentTimeCallback);
    void removeCurrentTimeCallback();
    void setCurrentBarsBeatsCallback (CurrentBarsBeatsCallback);
    void removeCurrentBarsBeatsCallback();
    void setIsPlayingCallback (IsPlayingCallback);
    void removeIsPlayingCallback();
    void setIsEnabledClickTrackCallback (IsEnabledClickTrackCallback);
    void removeIsEnabledClickTrackCallback();
    /** The application's door for sound files from outside (a sampler's
        dropped or chosen sounds): the engine copies none itself. Open
        editors use the door given last; empty takes it back. */
    void setSessionSoundDoor (zorvi::SoundDoor);
    void removeSessionSoundDoor();
    /** Told on the message thread of each problem of a plug-in that the
        playback meets and did not meet before (a latency it reports past
        what is compensated, so it plays uncompensated): the text names the
        plug-in, its track and what it reports. */
    void setPluginProblemCallback (PluginProblemCallback);
    void removePluginProblemCallback();

    /** Called on the audio thread by the output processor. */
    void processMasterOutput (juce::AudioBuffer<float>&, double sampleRate) noexcept;

    //==============================================================================
    // Mixer (core/Mixer.cpp). Message thread; numbers that are not finite
    // change nothing.
    void muteTrack (const char* trackId, bool isMuted);
    bool isMuted (const char* trackId);
    void soloTrack (const char* trackId, bool isSoloed);
    bool isSoloed (const char* trackId);
    float getVolume (const char* trackId);
    void setVolume (const char* trackId, float volume);
    float getPan (const char* trackId);
    void setPan (const char* trackId, float pan);
    void setTrackName (const char* trackId, const char* name);
    /** A copy: valid for as long as the caller keeps it. */
    std::string getTrackName (const char* trackId);
    void setTrackColor (const char* trackId, int color);
    int getTrackColor (const char* trackId);
    int getTrackHeight (const char* trackId);
    void setTrackHeight (const char* trackId, int height);
    void assignColorsToAllTracks();
    float getMasterVolume();
    void setMasterVolume (float volumeDb);
    std::pair<float, float> getMasterLevelMeterValue() const noexcept;

    static const std::array<juce::uint32, 18> trackColourPalette;

    //==============================================================================
    // Tempo (core/Tempo.cpp). Message thread.
    void setBpmDirect (float bpm);
    void setBpmOriginal();
    float getPlaybackRate();
    void insertBpm (float bpm, float beats);
    float getBpmIn (float beats);
    std::string getTimeSignature();
    bool setTimeSignature (int numerator, int denominator);
    std::string getBpmCurve();

    //==============================================================================
    // Audio devices (core/Devices.cpp). Message thread.
    int getSampleRate();
    std::string getAvailableSampleRates();
    std::string getAvailableBufferSizes();
    int getBufferSize();
    bool setBufferSize (int bufferSize);
    std::string getAudioInputDevice();
    std::string getAudioOutputDevice();
    bool setAudioInputDevice (const char* deviceName);
    bool setAudioOutputDevice (const char* deviceName);
    bool isAudioInputStereoPair (const char* deviceId);
    bool setAudioInputStereoPair (const char* deviceId, bool stereo);
    bool setAudioInputChannelStereoPair (const char* deviceId, int channelIndex, bool stereo);
    bool isAudioOutputStereoPair (const char* deviceId);
    bool setAudioOutputStereoPair (const char* deviceId, bool stereo);
    bool setAudioOutputChannelStereoPair (const char* deviceId, int channelIndex, bool stereo);
    std::string getAvailableAudioInputDevices();
    std::string getAvailableAudioOutputDevices();

    //==============================================================================
    // Routing (core/Routing.cpp). Message thread.
    std::string getInputForTrack (const char* trackId);
    std::string getOutputForTrack (const char* trackId);
    std::string getAvailableInputs();
    std::string getAvailableOutputs();
    std::string getAvailableInputsForTrack (const char* trackId);
    std::string getAvailableOutputsForTrack (const char* trackId);
    void setInputForTrack (const char* trackId, const char* input);
    /** setInputForTrack; with keepOtherTracks the device also goes on
        feeding the tracks it fed (setInputForTrack moves it to this one). */
    void routeInputToTrack (const char* trackId, const char* input, bool keepOtherTracks);
    void setOutputForTrack (const char* trackId, const char* output);

    //==============================================================================
    // Buses and aux tracks (core/Buses.cpp, core/BusRegistry.h). Message thread.
    std::string createBus (const char* busName);
    bool deleteBus (const char* busName);
    std::string getBusList();
    std::string getAvailableBusses();
    bool setTrackOutputToBus (const char* trackId, const char* busName);
    bool setTrackInputFromBus (const char* trackId, const char* busName);
    std::string getTrackOutputBus (const char* trackId);
    std::string getTrackInputBus (const char* trackId);
    std::string createAuxTrack (const char* name);
    std::string deleteAuxTrack (const char* auxTrackId);
    std::string getAvailableAuxTracks();

    const std::map<std::string, BusInfo>& getBusMap() const noexcept;

    //==============================================================================
    // Track lookups and the Edit (core/TrackLookup.cpp, core/EngineCore.cpp).
    // Message thread.
    /** The track lookup every track-id method shares; logs the refusal with
        the prefix and answers null. */
    daw::Track* lookupTrack (const char* trackId, const std::string& prefix, bool needAudioTrack);
    daw::AudioTrack* lookupAudioTrack (const char* trackId, const std::string& prefix);
    /** The lookup's first two steps (an Edit, an id text), for methods that
        check more before they look the track up, or never look it up. */
    bool trackIdCanBeLookedUp (const char* trackId, const juce::String& prefix);

    /** Puts a new Edit in place of the current one (or none): stops the
        transport, drops the meters and path caches that name the old one. */
    void replaceEdit (std::unique_ptr<daw::Edit>);

    //==============================================================================
    // Sessions (sessions/Sessions.cpp). Message thread.
    std::string getSession();
    /** Saves to the bound file (new file, then rename); false when there is
        no Edit, no bound file, or the write failed (the old file is kept). */
    bool saveSession();
    /** True when the Edit changed since it was loaded or last saved (any
        edit, undo or redo); false without an Edit. */
    bool hasSessionChanged();
    void setEditFilePath (const char* path);
    std::string saveSessionToFile (const char* name);
    static std::string remove_extension (const std::string& name);
    /** False, with the current session kept, when the text is no Edit. */
    bool loadEdit (const char* xml);
    /** What opening the last session changed of it so that the program can
        hold it (a bus name cut to its bounds, a bus renamed off a word the
        routing menus use, links past the most buses the program holds): a
        JSON array of texts for the person, "[]" when nothing was changed.
        Read once loadEdit succeeded. */
    std::string getSessionLoadNotices();
    /** Turns recording off for every track on every input of the Edit. */
    void unarmAllTracks();
    /** Every MIDI track that no input feeds gets "All MIDI Ins", beside the
        tracks it feeds. */
    void giveMidiTracksAnInput();
    /** Moves automation that starts before the loop to the loop start. */
    void updateAutomationIfNeeded();
    void clearTempFiles();
    bool newSession();
    void destroySession();
    std::string getSessionsOnDevice();
    std::string getAudioFilesOnDevice();
    std::string getExportFilesOnDevice();
    /** Only plain names inside their folder; false when refused or not deleted. */
    bool deleteSession (const char* name);
    bool deleteExportFile (const char* name);

    //==============================================================================
    // Tracks (editing/Tracks.cpp). Message thread.
    bool loadAudioToTrack (const char* trackId, const char* fileName, const char* directory, double insertTime);
    bool newAudioTrack();
    bool newMidiTrack();
    bool newAuxBus();
    bool isMidiTrack (int index);
    bool deleteTrack (const char* trackId);
    std::string duplicateTrack (const char* trackId);
    bool reorderTrack (const char* trackId, int newIndex);
    std::string logAllTracksWithIndexes();

    //==============================================================================
    // Clip editing and undo (editing/Clips.cpp). Message thread, but for the
    // calls that callers make from other threads (split, disable, fades,
    // delete, undo, redo): they run on the message thread while the caller
    // waits, at most Options::messageThreadWaitMs for it to take them up.
    bool splitClip (const std::string& clipId, double time);
    bool setClipDisabled (const std::string& clipId, bool disabled);
    bool setClipFadeIn (const std::string& clipId, double seconds);
    bool setClipFadeOut (const std::string& clipId, double seconds);
    /** Seconds into its source where an audio clip starts playing; -1 for
        no such audio clip. */
    double getClipOffset (const std::string& clipId);
    double getClipFadeIn (const std::string& clipId);
    double getClipFadeOut (const std::string& clipId);
    bool setClipFadeInType (const std::string& clipId, int type);
    bool setClipFadeOutType (const std::string& clipId, int type);
    int getClipFadeInType (const std::string& clipId);
    int getClipFadeOutType (const std::string& clipId);
    bool undo();
    bool redo();
    /** Everything the session changes from here to endUndoStep() is one undo
        step, across as many turns as it takes; false without a session. */
    bool beginUndoStep();
    /** Ends the step beginUndoStep() opened; false when none was open. */
    bool endUndoStep();
    bool resizeClip (const std::string& clipId, double startTime, double endTime);
    bool moveClip (const std::string& clipId, double startTime);
    bool moveClipToTrack (const std::string& clipId, const char* trackId, double time);
    bool deleteClip (const std::string& clipId);
    bool copyClip (const std::string& clipId);
    /** Pastes the live clip of that id, or the clipboard's copy of it once
        the clip has gone (cut). */
    bool pasteClip (const std::string& clipId, const char* trackId, double time);
    bool cutClip (const std::string& clipId);
    //==============================================================================
    // Stem-session tempo, rate, playhead and loop (sessions/StemSessions.cpp).
    // Message thread.
    /** Sets the tempo at the playhead (a tempo point while automation is
        written); a bpm that is not a positive number changes nothing. */
    void setBpm (float bpm);
    /** Scales the tempo by rate relative to rate 1; a rate that is not a
        positive number changes nothing. */
    void setPlaybackRate (float rate);
    void seek (float seconds);
    /** Loops the first clip of the vocal stem track from loopStartTime. */
    void setupLoop();

    //==============================================================================
    // Stem sessions and imports (sessions/StemLoading.cpp). Message thread.
    // Sample counts that
    // cross this interface count at 44.1 kHz (callers pass a time × 44100);
    // every file is cut at its own sample rate.
    static constexpr double stemReferenceSampleRate = 44100.0;

    /** Replaces the session with editXml and puts the stems (and style clips)
        on its stem tracks; without editXml, the files-only load. False when
        the Edit or the first stem can't be used (the session is then as the
        Edit load left it). */
    bool loadSession (const char* editXml, std::vector<std::string> audioFileNames, std::vector<std::string> styleFileNames,
                      std::vector<int> beatCounts, std::optional<int> nudgePosition, std::optional<float> styleBpm,
                      std::vector<float> styleLufs, const char* audioDirectory, float bpm, std::optional<float> originalBpm,
                      float startSeconds, float playbackRate, float originalDuration);
    /** A new empty session with each file on a new audio track and a four-bar
        loop; false only without an engine. */
    bool loadSession (std::vector<std::string> audioFileNames, const char* audioDirectory, float bpm, float startSeconds);
    /** Cuts each file from startTimeSamples for trimLength (0 or less: whole
        files) and puts file j alone on stem track j. */
    void updateAudioSourceFiles (std::vector<std::string> fileNames, const char* audioDirectory, float startTimeSamples,
                                 float trimLength);
    /** Loops the style files (music, drums, bass) on stem tracks 1 to 3,
        gain-matched to styleLufs (the target first, then one per sorted file). */
    void updateStyleClips (std::vector<std::string> styleFileNames, std::vector<int> beatCounts,
                           std::optional<int> nudgePosition, float styleBpm, std::vector<float> styleLufs);
    /** Imports files as clips on new audio tracks after the existing ones. */
    void addTracks (std::vector<std::string> fileNames, const char* directory, float startTimeSamples, float trimLength);
    /** False for a rate that is not positive or that the device refuses. */
    bool setSampleRate (int sampleRate);

    /** The file of a stem operation: fileName in directory under the
        application-data folder. */
    static juce::File resolveStemFile (const char* directory, const juce::String& fileName);

    //==============================================================================
    // Stem alignment, single stems and pitch (sessions/StemAlignment.cpp).
    // Message thread.
    // Stem index: 0 vocals, 1 music, 2 drums, 3 bass (audio tracks in Edit
    // order); style index: stem index - 1.
    void nudgeStem (int index, int beatPosition);
    void nudgeIfNeeded (const std::vector<int>& beatCounts, std::optional<int> explicitNudge);
    void nudgeClip (int index, int beatDelta);
    int getNudgePosition();
    void adjustLoopStartEnd();
    void updateClipLengths();
    void resetVocalStartPosition();
    /** Puts the stem's own file back, cut from the session's start offset. */
    void revertSingleStem (int index, const char* musicFileName, const char* directory);
    /** Loops four bars of a music file (from "Caches") on style track index. */
    void loadSingleStem (int index, const char* musicFileName, float musicBpm, std::vector<float> beatPositions);
    /** Loops a whole style file (from "Caches") on style track index, its
        gain matched from lufs to targetLufs. */
    void loadSingleStemWithWarpPoints (int index, const char* audioFileName, std::vector<float> beatPositionsOne,
                                       std::vector<float> beatPositionsTwo, std::vector<int> beatCounts, float offset,
                                       float bpm, float lufs, float targetLufs);
    /** Length of the loop range in seconds; 0 without an Edit. */
    float duration();
    /** The first tempo's bpm; 0 without an Edit. */
    float getBpm();
    /** How much the loop is sped up against the full song; 1 when that can't
        be told (no song length, no loop). */
    float getTotalPlaybackRate();
    /** Moves pitch automation from the pitch shifter to the "AUNewPitch" unit. */
    void checkifTracktionPitchIsPresent();
    /** Copies a semitone curve (-24..24) onto a 0..1 curve. */
    void copyAutomationParameterData (daw::AutomatableParameter* source, daw::AutomatableParameter* target);

    //==============================================================================
    // Mix-state JSON and stem filters (sessions/MixState.cpp). Message thread.
    std::string saveJson (bool simple);
    std::string getSimpleMixState();
    std::string getPreStyleTransferMixState (std::string json);
    /** False only for an empty text or "{}". */
    bool updateFromJson (std::string json, bool saveState);
    bool removeStyleTransferEffects();
    void removeFilter (int stemIndex, const char* name);
    void enableFilter (int stemIndex, const char* name, const char* data);

    //==============================================================================
    // Filter racks and pitch (hosting/FilterRacks.cpp). Message thread.
    /** Removes the filter rack at a path ("vocals/Echo"). */
    void removeFilter (const char* path);
    /** Enables the plug-in at a path, or creates a filter rack from the rack
        data (XML) and appends it to the path's track. */
    void enableFilter (const char* path, const char* data);
    /** A filter rack named name from rack data, not yet in any list. */
    daw::Plugin::Ptr createAndInsertFilter (const char* name, const char* data);
    /** Semitones of the track's first pitch shifter; 0 when there is none. */
    float getPitchValue (const char* trackId);

    /** Sets the track's pitch shifter (made when missing) to semitones; in
        write mode adds a curve point at the playhead instead. */
    void setPitchValue (const char* trackId, float semitones);
    void disableFilter (const char* path);
    void disableFilter (int stemIndex, const char* name);
    bool isEnabledFilter (const char* path);
    bool isEnabledFilter (int stemIndex, const char* name);
    float getFilterMix (const char* path);
    float getFilterMix (int stemIndex, const char* name);
    /** wet in 0..1, dry = 1 - wet; in write mode as curve points. */
    void setFilterMix (float wet, const char* path);
    void setFilterMix (int stemIndex, const char* name, float wet);
    // Stem effects: plug-ins inside the first rack of a stem (or the master,
    // stem -1), named by their one-letter short name.
    void enableEffect (int stemIndex, const char* effectName);
    void disableEffect (int stemIndex, const char* effectName);
    bool isEnabledEffect (int stemIndex, const char* effectName);
    float getAutomatableParameterValue (int stemIndex, const char* effectName, const char* parameterName);
    void setAutomatableParameterValue (int stemIndex, float value, const char* effectName, const char* parameterName);
    float getAutomatableParameterValue (const char* trackId, const char* parameterName, const char* pluginName);
    bool setAutomatableParameterValue (float value, const char* trackId, const char* parameterName, const char* pluginName);
    void setCachedParameterValue (int stemIndex, float value, const char* effectName, const char* parameterName);
    float getCachedParameterValue (int stemIndex, const char* effectName, const char* parameterName);

    //==============================================================================
    // Plug-in chains (hosting/PluginChain.cpp). Adding may be called from any
    // thread (it runs on the message thread and waits a bounded time); the
    // others on the message thread. Track id: "master" (any case) or a
    // track's id; plug-in: its id text, else its exact name.
    bool addPluginToTrack (const char* trackId, const std::string& pluginName);
    bool addPluginToTrack (const char* trackId, const std::string& pluginName, const std::string& parametersJson);
    bool removePluginFromTrack (const char* trackId, const std::string& pluginId);
    /** Keeps the plug-in object and its settings; never past the fader on a track. */
    bool movePlugin (const char* trackId, const std::string& pluginId, int newIndex);
    bool bypassPlugin (const char* trackId, const std::string& pluginId);
    bool enablePlugin (const char* trackId, const std::string& pluginId);
    bool isBypassed (const char* trackId, const std::string& pluginId);
    /** Numbers by parameter name or id, each in the parameter's own range. */
    bool updatePluginParameters (const char* trackId, const std::string& pluginId, const std::string& parametersJson);

    // Plug-in documents and presets (hosting/PluginDocuments.cpp,
    // hosting/PluginPresets.cpp). Message thread; the two that make a
    // temporary instance hop there from elsewhere.
    std::string pluginsForTrack (const char* trackId);
    std::string pluginsForMaster();
    std::string getAvailablePlugins();
    std::string getPluginParameters (const char* pluginName);
    std::string getPluginParameters (const char* trackId, const std::string& pluginId);
    std::string getPluginStateInformation (const char* trackId, const std::string& pluginId);
    std::string getPluginPresets (const char* pluginName);
    bool setPluginPreset (const char* trackId, const char* pluginId, int presetIndex);

    // Plug-in windows (hosting/PluginWindows.cpp). Message thread.
    std::unique_ptr<juce::Component> createPluginUI (const char* trackId, const char* pluginName);
    void showPluginUI (const char* trackId, const char* pluginName);
    void hidePluginUI (const char* trackId, const char* pluginName);
    bool isPluginUIVisible (const char* trackId, const char* pluginName);
    void showEmbeddedPluginUI (const char* trackId, const char* pluginName);
    /** The same by the plug-in instance's id, so two plug-ins of one name
        on a track each open and close their own window; the window's
        component id is "plugin.window." and that id. */
    void showPluginUIById (const char* trackId, const char* pluginId);
    void hidePluginUIById (const char* trackId, const char* pluginId);
    daw::Plugin* getPluginByName (const char* trackId, const char* pluginName);
    /** Closes the plug-in's editor window (and those inside a rack). */
    void closePluginWindows (daw::Plugin&);
    /** Closes the editor window of every plug-in of the session (a session
        being closed or replaced takes no window of its own along); answers
        how many it closed. */
    int closeAllPluginWindows();

    // Automation of plug-in parameters (hosting/PluginAutomation.cpp).
    // Message thread. Track ids in decimal only; an empty plug-in name means
    // any plug-in of the track.
    daw::AutomatableParameter* GetAutomatableFromTrackId (const char* trackId, const char* parameterName, const char* pluginName);
    std::string getAutomationCurveData (const char* trackId, const char* parameterName, const char* pluginName);
    bool addAutomatablePoint (float time, float value, const char* trackId, const char* parameterName, const char* pluginName);
    bool addAutomatablePointCurrent (float value, const char* trackId, const char* parameterName, const char* pluginName);
    bool removeAutomatablePoint (int index, const char* trackId, const char* parameterName, const char* pluginName);
    int getAutomatablePointCount (const char* trackId, const char* parameterName, const char* pluginName);
    bool clearAutomatablePoints (const char* trackId, const char* parameterName, const char* pluginName);
    bool setAutomatablePointValue (int index, float time, float value, const char* trackId, const char* parameterName,
                                   const char* pluginName);
    float getAutomatablePointValue (int index, const char* trackId, const char* parameterName, const char* pluginName);
    /** The point's time from a beat position; the getter answers seconds. */
    bool setAutomatablePointOffset (int index, float beats, const char* trackId, const char* parameterName, const char* pluginName);
    float getAutomatablePointOffset (int index, const char* trackId, const char* parameterName, const char* pluginName);
    void clearAutomationDataForParameter (const char* parameterName, const char* pluginName, int index);
    bool isWritingAutomation();
    void toggleWriteAutomationMode();
    bool isReadingAutomation();
    void setReadingAutomation (bool reading);
    std::string getAutomatableParameters (bool enabledOnly);
    std::string getAutomatableParametersForEffect (const char* effectName);
    /** Playhead in seconds; the setter takes beats. */
    float getCurentTimelineValue();
    void setCurentTimelineValue (float beats);

    //==============================================================================
    // Audio file lengths and trims (sessions/AudioFiles.cpp). None of these
    // uses engine state: any thread.
    /** Length in seconds, or 0 when the file has no readable length. */
    float getAudioLengthInSeconds (juce::File file);
    /** Length in samples at the file's own rate, 0 when it cannot be read. */
    int getAudioLengthInSamples (juce::File file);
    /** The length a whole-file trim copies: the file's length in samples at
        its own sample rate, 0 when it cannot be read. */
    float getTrimLength (juce::File file);
    /** Copies numSamples from startSample (shortened to the file's end) into
        a new WAV in destinationFolder; an empty File on any failure. */
    juce::File trimClip (int startSample, int numSamples, juce::File source, juce::File destinationFolder);
    /** Decodes a sound file the engine's readers do not read (AAC, M4A) into
        a new 32-bit float WAV at `destination`, which must not exist yet;
        the file appears whole or not at all. Answers {"file",
        "sample_rate", "channels", "frames"}, or {"error": why}
        (sessions/AudioConversion.cpp). */
    std::string convertAudioFileToWav (const char* source, const char* destination);
    /** The first `seconds` of a sound file, as the tracks' readers play it
        (MP3 too), into a new 32-bit float WAV at `destination`, which must
        not exist yet; exact to the sample (the length times the file's rate,
        rounded). Answers {"file", "trimmed": true, "sample_rate",
        "channels", "frames"}; {"trimmed": false, ...} and nothing written
        when the file is no longer than that; or {"error": why}. Any thread
        (sessions/AudioConversion.cpp). */
    std::string trimAudioFileToWav (const char* source, const char* destination, double seconds);
    /** {"sample_rate", "channels", "frames"} of a sound file as the engine's
        readers open it, or {"error"}. Uses no engine state: any thread. */
    std::string getAudioFileInfo (const char* file);

    /** Reads the peaks of a whole audio file ahead (an import's worker, for
        the file it has just put in the session), so the timeline's first
        clip of all of it takes them instead of reading the file on the
        message thread. False when there is no such file. Touches no session:
        any thread (sessions/AudioConversion.cpp). */
    bool readWaveformAhead (const char* file);

    /** Where stem material and pasted clips start: the time of loopStartBeat. */
    daw::TimePosition loopStartTime();

    //==============================================================================
    // Analysis of clips, files and the song (analysis/Analysis.cpp). Any
    // thread: the Edit is read on the message thread, which a call from
    // elsewhere waits for, and the file is analysed on the calling thread,
    // so a caller off the message thread never holds it up.
    std::string detectKeyForClip (const char* clipId);
    std::string detectKeyWithConfidenceForClip (const char* clipId);
    /** {"loudness": integrated LUFS of what the clip plays}, "{}" on failure. */
    std::string detectLoudnessForClip (const char* clipId);
    std::string detectSpectralPeaksForClip (const char* clipId);
    std::string detectOnsetsForClip (const char* clipId);
    /** The tempo in bpm; -1 on failure, and when no beat is found. */
    float detectBpmForFile (const char* fileName, const char* directory);
    float detectBpmForClip (const char* clipId);
    std::string detectChordsForClip (const char* clipId);
    /** The song's chord progression and key, also written to the chord track
        as the analysis's own clip (the user's chord clips stay). */
    std::string detectChordProgressionForSong();
    bool isSongStructureAnalysisAvailable();
    std::string analyzeSongStructure (const char* fileName, const char* directory);
    std::string analyzeSongStructureForClip (const char* clipId);
    /** The clip's current source file, empty when it has none. */
    std::string getClipSourceFilePath (const char* clipId);
    /** The latest 512-value spectra (dB) of the first "FFT" plug-in on the
        master, left and right; empty without one. */
    std::vector<float> fftDataL();
    std::vector<float> fftDataR();

    //==============================================================================
    // Timeline documents (sessions/Timeline.cpp). Message thread.
    std::string getTimeline();
    std::string getTimelineForTrack (const char* trackId);

    //==============================================================================
    // MIDI clips and notes (editing/Midi.cpp). Message thread.
    bool addMidiClipToTrack (const char* trackId, double insertTime, const char* notesJson);
    bool addMidiNote (const char* clipId, double startTime, double length, int pitch);
    bool deleteMidiNote (const char* clipId, const char* noteId);
    bool editMidiNote (const char* clipId, const char* noteId, double startTime, double length, int pitch, int velocity);
    bool quantizeNotes (const char* clipId, const char* noteIdsJson, const char* beatDivision, float proportion, bool quantizeNoteOffs);
    /** {"delete": [note ids], "change": [{noteId, startTime, length, pitch, velocity}],
        "add": [{startTime, length, pitch, velocity}]}: all of it, as one undo step, or nothing. */
    bool applyMidiNoteEdits (const char* clipId, const char* editsJson);

    //==============================================================================
    // MIDI documents (sessions/MidiDocuments.cpp). Message thread.
    std::string getMidiDataForTrack (const char* trackId);
    /** The clips and notes of that document without its text (the piano
        roll's read of a large clip); none where the document is "{}". */
    std::optional<zorvi::MidiTrackNotes> getMidiNotesForTrack (const char* trackId);
    /** The note-ons and note-offs recorded into the track since the last
        call, as a JSON array; each call takes the events it returns. */
    std::string getLiveMidiNotes (const char* trackId);

    //==============================================================================
    // Markers (editing/Markers.cpp). Message thread.
    std::string getMarkers();
    std::string addMarker (const char* name, double position, double length);
    bool removeMarker (const char* clipId);
    bool editMarker (const char* clipId, const char* name, double position, double length);

    //==============================================================================
    // Mix rendering (sessions/Rendering.cpp). Message thread.
    /** Renders the export range (getExportRange) to a new 32-bit WAV; the
        callback hears the outcome on the message thread. */
    bool renderMix (const char* fileName, const char* fileExtension, const char* directory, std::function<void (bool)> callback);
    /** The sources another program cut short while the last render that
        succeeded read them (silent in the mix from the cut on): a JSON array
        of their paths, "[]" for none. Read once the render's callback ran. */
    std::string getLastRenderCutSources();
    /** What an export renders: the loop range where one was chosen, else
        the whole song (from 0 to the end of its last clip). JSON {"start",
        "end" (seconds), "loop_range_chosen"}; "{}" without an Edit. */
    std::string getExportRange();

    //==============================================================================
    // MIDI recording, arming and MIDI inputs (editing/MidiRecording.cpp).
    // Message thread.
    bool setupMidiRecording (const char* trackId, const char* midiInputDeviceName);
    bool setupVirtualMidiRecording (const char* trackId);
    /** True only when the transport is recording afterwards. */
    bool startMidiRecording (const char* trackId);
    bool stopMidiRecording (const char* trackId);
    bool isMidiRecording (const char* trackId);
    bool armTrack (const char* trackId);
    bool isArmed (const char* trackId);
    std::string getAvailableMidiInputDevices();
    bool enableMidiInputDevice (const char* deviceName, bool enabled);
    bool isMidiInputDeviceEnabled (const char* deviceName);

    // Live MIDI into the default MIDI input, as if that device had received
    // it; the track id is only checked, the device's targets decide where the
    // message goes (editing/MidiRecording.cpp).
    /** Refuses a velocity outside 0..1 (NaN included). */
    bool sendMidiNoteOn (const char* trackId, int channel, int noteNumber, float velocity);
    bool sendMidiNoteOff (const char* trackId, int channel, int noteNumber);
    bool sendMidiControlChange (const char* trackId, int channel, int controllerNumber, int value);
    bool sendMidiProgramChange (const char* trackId, int channel, int programNumber);
    bool sendMidiPitchBend (const char* trackId, int channel, int pitchBendValue);
    // Note previews on one track: guide notes played straight into the
    // track's instruments, no input device involved. A preview ends 100 ms
    // after the track's last trigger, or at stopNotePreview
    // (editing/NotePreview.cpp).
    /** Refuses a pitch outside 0..127 and a velocity outside 0..1 (NaN included). */
    bool triggerNotePreview (const char* trackId, int pitch, float velocity);
    bool stopNotePreview (const char* trackId);

    //==============================================================================
    // The owned state (message thread). Tests and the engine's own sources
    // reach it through these.
    zorvi::StemSessionState& stemSession() noexcept { return stemState; }
    const zorvi::StemSessionState& stemSession() const noexcept { return stemState; }
    zorvi::WaveformCache& waveformCache() noexcept { return waveforms; }

    using SessionTextWriter = std::function<bool (juce::OutputStream&, const juce::String&)>;
    /** Fills the new file of a session save (null: the Edit's text); tests
        put in one that fails midway. */
    void setSessionTextWriter (SessionTextWriter);

private:
    bool writeSessionFile (const juce::File&);
    daw::Clip* lookupClip (const std::string& clipId, const char* method);
    daw::AudioClipBase* lookupAudioClip (const std::string& clipId, const char* method);
    bool editIsReady (const char* method, bool wrapperText);
    bool splitClipOnMessageThread (const std::string& clipId, double time);
    bool setClipFade (const std::string& clipId, double seconds, bool fadeIn);
    bool setClipFadeType (const std::string& clipId, int type, bool fadeIn);
    /** Runs fn on the audio clip of that id once the Edit is there, inside the
        exception guard; failure when either is missing. */
    template <typename Result, typename Fn>
    Result withAudioClip (const std::string& clipId, const char* method, Result failure, Fn&& fn);
    double getClipFadeLength (const std::string& clipId, bool fadeIn);
    int getClipFadeCurve (const std::string& clipId, bool fadeIn);
    bool stepUndoHistory (bool forward);
    daw::MidiClip* lookupMidiClip (const char* clipId, const char* method);
    bool setupRecordingInput (const char* trackId, std::shared_ptr<daw::MidiInputDevice>, const char* method, const juce::String& name);
    struct LiveMidiRange
    {
        int value, limit;
        const char* refusal;
    };
    bool injectLiveMidi (const char* trackId, const char* method, const char* activity, std::initializer_list<LiveMidiRange> ranges,
                         const float* velocity, bool needDevice, const std::function<juce::MidiMessage()>& makeMessage,
                         const juce::String& sentText);

    // Plug-in hosting's own helpers.
    bool addPluginToTrackWithDocument (const char* trackId, const std::string& pluginName, const std::string* parametersJson);
    /** configure (if any) sets the new plug-in's parameters; the flag says
        whether it is a built-in. */
    bool addPluginOnMessageThread (const char* trackId, const juce::String& requested,
                                   const std::function<void (daw::Plugin&, bool)>& configure, const juce::String& prefix);
    bool setPluginEnabledState (const char* trackId, const std::string& pluginId, bool enable, const char* method);
    /** The plug-in of that name (ignoring case), or of that id with `byId`. */
    daw::Plugin::Ptr findPluginForWindow (const char* trackId, const char* plugin, const char* method, juce::String& location, bool byId = false);
    daw::TimePosition transportPosition() const;
    void followCurveNow (daw::AutomatableParameter&);
    void clearAutomationDataFromFilter (const juce::String& pluginName, int stemIndex);
    daw::PluginList* stemEffectList (int stemIndex);
    daw::RackType* stemEffectRack (int stemIndex);
    daw::Plugin::Ptr findStemEffect (int stemIndex, const char* effectName);
    void setStemEffectEnabled (int stemIndex, const char* effectName, bool enabled);
    std::string stemTrackIdText (int stemIndex);

    // The analysis's detector and analyser, made on first use (message thread).
    std::shared_ptr<EssentiaKeyDetector> analysisKeyDetector();
    std::shared_ptr<SongStructureAnalyzer> analysisStructureAnalyzer();

    class EngineWrapper;
    class ZorviEngineBehaviour;
    class ZorviEngineUIBehaviour;
    class MasterAudioCallbackProcessor;
    class EditWatcher;

    void ensureEngineCreatedOnMessageThread();
    void setupDeviceManager();
    void registerCustomPlugins();
    void createDefaultBusesAndAuxTracks();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void invokeCurrentBarsBeatsCallback();
    void invokeIsPlayingCallback();
    void invokeIsEnabledClickTrackCallback();
    void trackStructureChanged (daw::Track& removedOrAdded, bool removed);

    daw::WaveInputDevice* findWaveInputMatching (const juce::String&, int& channel);
    bool routeWouldCycle (daw::Track& source, daw::Track& destination) const;
    daw::Track* findRoutingTrack (const std::string& trackId) const;
    daw::Track* findReceivingAuxTrack (const std::string& busName) const;
    /** Each track's links to buses are part of the session: every audio
        track's element carries the bus it outputs to ("busOutput") and the
        bus it takes its input from ("busInput"), as the maps hold them now.
        Called after every change of the maps. */
    void keepBusLinksInSession();
    /** The maps become what the current Edit's tracks carry (none without an
        Edit, or for a session saved without them); a bus a link names that
        the engine lacks is made again, while the engine holds fewer than
        zorvi::maximumBusCount. Called whenever the Edit is replaced. A
        session's names are bounded first: a name longer than a bus name may
        be is cut, one of the routing menus' words renamed, and a link to a
        bus there is no room for dropped; the track's element is changed to
        match (the session as opened, not undoable) and the notices say so. */
    void takeBusLinksFromSession();
    /** The same after an undo or redo, whose steps carry the tracks' links
        (no notices: what an undo brings back was bounded as it was made). */
    void followBusLinksOfTracks (bool opening);
    /** The track plays where its output menu sent it: its link to a bus,
        if any, goes, in the undo step of the output's change. */
    void forgetOutputBusLink (const std::string& trackId);
    /** A copy of a track keeps its output link only while its own route is
        the one the link gives (into the bus's receiving aux track, or to
        its default output when none receives it); it receives from no bus
        (an aux track that receives one is its source). */
    void linkCopiedTrack (daw::Track& copy);

    //==============================================================================
    // Each subsystem's state, owned here.
    zorvi::StemSessionState stemState;
    zorvi::WaveformCache waveforms;
    std::unique_ptr<zorvi::BusRegistry> buses;
    /** getSessionLoadNotices: what opening the current session changed. */
    std::vector<std::string> sessionLoadNotices;
    std::unique_ptr<zorvi::PathCaches> pathCaches;
    std::unique_ptr<zorvi::EngineMeters> meters;

    // shared_ptr: the analysis and hosting types stay incomplete here.
    std::shared_ptr<AUScanner> auScanner;
    std::shared_ptr<EssentiaKeyDetector> keyDetector;
    std::shared_ptr<SongStructureAnalyzer> songStructureAnalyzer;

    // The callback slots; the master-audio one is also published to the
    // audio thread.
    zorvi::EngineCallbacks callbacks;
    // The application's door for sound files, which the plug-in windows read.
    std::shared_ptr<zorvi::SoundDoorSlot> soundDoor = std::make_shared<zorvi::SoundDoorSlot>();

    bool listeningToDevices = false;
    /** Held while a volume point is written as automation, and by tempo edits. */
    std::mutex stateMutex;
    SessionTextWriter sessionTextWriter;
    /** Lives as long as the engine: late render completions check it. */
    std::shared_ptr<int> renderLifeToken = std::make_shared<int> (0);
    /** What the last render that succeeded found cut short (message thread). */
    juce::Array<juce::File> lastRenderCuts;

    Options options;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<EngineWrapper> engineWrapper;
    /** A replaced Edit whose plug-in windows closed in this turn of the
        message loop: its plug-ins go on the next turn (see replaceEdit). */
    std::unique_ptr<daw::Edit> retiringEdit;
    void dropRetiringEdit();
    std::unique_ptr<EditWatcher> editWatcher;
};
