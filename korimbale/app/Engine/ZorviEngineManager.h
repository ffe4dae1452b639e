#pragma once

#include "../Platform/Analytics.h"
#include "../Platform/PlatformPaths.h"
#include "../Platform/SettingsStore.h"
#include "../Utils/Reactive/NotificationCenter.h"
#include "../Utils/Reactive/Published.h"
#include "../Utils/SharedText.h"
#include "../Utils/Reactive/Scheduler.h"
#include "../Utils/Reactive/Throttle.h"
#include "../Utils/Reactive/WeakSelf.h"
#include "EngineEntryPoints.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** The application layer's one owner of the audio engine: it creates and
    initialises the engine through the bridge's entry functions, keeps the
    handle for the life of the process, hands the bridge object to whoever
    asks, and offers the session, track, clip and render operations.

    Everything runs on the message thread. The published `timeline`,
    `sessionGeneration` and `pluginChangeTrigger` change on a later turn of
    the main queue than the operation that caused them: code that needs the
    new timeline waits for the change. */
class ZorviEngineManager
{
public:
    /** What the manager uses besides the engine; the shared ones by default. */
    struct Services
    {
        Scheduler& scheduler = Scheduler::shared();
        const Clock& clock = Clock::shared();
        NotificationCenter& notifications = NotificationCenter::shared();
        EnvUserDefaults& settings = EnvUserDefaults::shared();
        Analytics& analytics = Analytics::shared();
        const PlatformPaths& paths = PlatformPaths::shared();
        /** Whether the message loop still runs; the engine is never torn down
            without it. */
        std::function<bool()> messageLoopIsRunning;
    };

    /** Runs the start-up: microphone access, then the engine. */
    explicit ZorviEngineManager (EngineEntryPoints entryPoints);
    ZorviEngineManager (EngineEntryPoints entryPoints, Services services);
    /** Tears the engine down (see shutdown()). */
    ~ZorviEngineManager();

    ZorviEngineManager (const ZorviEngineManager&) = delete;
    ZorviEngineManager& operator= (const ZorviEngineManager&) = delete;

    //==============================================================================
    /** Tells observers of the whole object about a change of any property. */
    Signal<> changed;

    Published<bool> isInitialized { false, changed };
    /** The start-up status text. */
    Published<std::optional<std::string>> errorMessage { std::nullopt, changed };
    /** The engine's timeline document as last read; emptied by new and clear session. */
    Published<SharedText> timeline { SharedText(), changed };
    /** Counts the times plug-in lists must be reloaded. */
    Published<std::int64_t> pluginChangeTrigger { 0, changed };
    /** True while the assistant's auto-mix listens; set by the assistant. */
    Published<bool> isAutoMixActive { false, changed };
    /** Counts the sessions created, cleared and loaded. */
    Published<std::int64_t> sessionGeneration { 0, changed };

    /** Emitted at once (not deferred) whenever the engine's session is
        replaced or closed: holders of per-session caches drop them before any
        read of the new session can meet them. */
    Signal<> sessionReplaced;

    /** The engine's list of available plug-ins, read once after start-up. */
    const std::optional<std::string>& cachedAvailablePluginsJSON() const noexcept { return availablePlugins; }

    //==============================================================================
    /** The bridge object, or null when no handle is held. */
    std::shared_ptr<ZorviEngineBindings> getEngineInstance() const;

    /** Re-reads the timeline document and publishes it on the next turn. */
    void refreshTimeline();
    /** Re-reads the timeline document and publishes it in this turn, so what
        its observers write back to the session in answer (the colour a new
        track is given) joins an undo step the caller still holds open. */
    void publishTimelineNow();
    /** Tells observers to reload plug-in lists; while auto-mix runs the
        requests are coalesced, at least 0.6 s apart, the last never lost. */
    void triggerPluginRefresh();
    /** Once per process, when the engine is ready: makes the engine read its
        device lists, applies the saved buffer size and posts
        "audioDeviceChanged". */
    void autoRefreshAudioDevicesIfNeeded (const std::string& reason);
    /** Makes the "Recordings" folder (checking that it can be written) and the
        "Temporary" folder. */
    void setupRecordingDirectories();

    /** Destroys the engine, on the message thread while the message loop
        runs. The application calls it when it shuts down; without a message
        loop the engine is left to the end of the process rather than torn
        down where it cannot be. */
    void shutdown();
    /** shutdown() at the program's end. Work off the message thread that
        still holds the engine (a transfer that the session's end stopped, a
        file being checked) is given up to `patience` to let go of it, so
        that the engine ends here, on the message thread, rather than with
        that work or, when the process ends first, not at all: what the
        engine keeps in the temporary folder (the plug-in host's LV2 files)
        goes only with it. */
    void shutdownAtExit (std::chrono::milliseconds patience);

    //==============================================================================
    // Sessions
    bool newSession();
    /** Writes the current session to the path (atomically) and makes that
        file the session's own; the file the session came from is untouched. */
    bool saveSessionToUserLocation (const std::string& path);
    /** Whether the engine's session changed since it was loaded or saved:
        every edit, undo and redo counts, whoever made it. False while the
        engine is not ready. */
    bool hasUnsavedChanges();
    void clearSession();
    /** Loads a session file; on any failure the engine's session, the
        published state and the session's file stay as they were. */
    bool loadSessionFromURL (const juce::File& sessionFile);
    /** What the engine changed of the session it last opened so it could
        hold it (bus names cut or renamed, links past the buses it holds),
        as texts for the person; none when it changed nothing, answers no
        list or is not ready. Read once loadSessionFromURL succeeded. */
    std::vector<std::string> sessionLoadNotices();
    /** The open session's file, folder and sidecar were moved from `from` to
        `to`: the engine's audio sources inside the old folder now point into
        the new one, and the engine saves into the new file from now on.
        False (and nothing changed) when the engine is not ready. */
    bool sessionFileMoved (const juce::File& from, const juce::File& to);
    /** Relative audio sources made absolute (see resolveAudioSourcePaths in
        AudioSourcePaths.h), with the temporary folder of these paths. */
    static std::string resolveAudioSourcePaths (std::string_view xml, const juce::File& sessionFile,
                                                const PlatformPaths& paths = PlatformPaths::shared());

    //==============================================================================
    // Tracks, clips and rendering
    bool addTracks (const std::vector<std::string>& fileNames, const std::string& directory, float startTimeSamples, float trimLength);
    bool newAudioTrack();
    bool newMidiTrack();
    bool newAuxBus();
    bool deleteTrack (const std::string& trackId);
    std::optional<std::string> duplicateTrack (const std::string& trackId);
    std::string logAllTracksWithIndexes();
    bool reorderTrack (const std::string& trackId, std::int64_t newIndex);
    bool addMidiClipToTrack (const std::string& trackId, double insertTime, const std::string& notesJson, std::optional<double> clipLength = std::nullopt);
    /** The completion runs exactly once, on the message thread: at once when
        the engine is not ready or refuses, else when the render ends. */
    void renderMix (const std::string& fileName, const std::string& fileExtension, const std::string& directory, std::function<void (bool)> completion);
    /** What renderMix renders: the loop range where one was chosen, else
        the whole song; none when the engine is not ready or answers no range. */
    struct ExportRange
    {
        double start = 0.0, end = 0.0; // seconds
        bool loopRangeChosen = false;
    };
    std::optional<ExportRange> exportRange();
    /** The sound files another program cut short while the last render read
        them (the mix is silent from where each was cut), as the engine
        reports them once the render has succeeded; none when it reports
        none or is not ready. */
    std::vector<juce::File> lastRenderCutSources();

    //==============================================================================
    /** The timeline text for logs: every key containing "waveform" removed at
        every depth; text that is not JSON comes back unchanged. */
    static std::string sanitizeTimelineForLogging (const std::string& timelineText);

    WeakRef<ZorviEngineManager> weakReference() const { return weakSelf.ref(); }

private:
    void requestMicrophonePermission();
    void initializeEngine();
    /** The bridge object when the engine is ready (initialised, a handle, a
        bridge object), else null. */
    std::shared_ptr<ZorviEngineBindings> readyEngine() const;
    void bumpSessionGeneration (const std::string& reason);
    void postTimeline (std::string text);
    void scheduleCoalescedPluginRefresh();
    void logAvailableTrackIds();
    bool createTrack (bool (ZorviEngineBindings::*create)() noexcept, const char* what, const char* trackType, bool withIndex);

    EngineEntryPoints entry;
    Services services;
    ZorviEngineWrapper* engineHandle = nullptr;
    std::optional<std::string> availablePlugins;
    bool didAutoRefreshAudioDevices = false;
    TrailingThrottle pluginRefreshThrottle;
    WeakSelf<ZorviEngineManager> weakSelf { *this };
};

} // namespace korimbale
