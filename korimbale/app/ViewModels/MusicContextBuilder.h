#pragma once

#include "../Assistant/AIModels.h"
#include "../Assistant/AssistantTask.h"
#include "../Assistant/MusicContext.h"
#include "../Assistant/MusicContextRules.h"
#include "../Utils/Reactive/WeakSelf.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZorviEngineBindings;

namespace korimbale
{

class EditViewModel;
class MixerViewModel;
class ZorviEngineManager;

/** Turns the open session into the `MusicContext` that goes with a request
    to a language model: tempo, tracks with their plug-ins, clips with their
    keys and loudness, the session key, the song's chords, the allowed
    plug-ins with their parameters, the instrument's presets and the section
    markers.

    A build is an assistant step (AssistantTask.h): it runs on the message
    thread in short pieces, calling the bridge there as the bridge requires,
    and the slow analyses through the bridge's Async forms, so the message
    thread is free while the engine listens to the clips. The edit view
    model is held weakly: when it goes away mid-build, what was read from it
    stays and what was not is left empty. Cancelling the step's token ends
    the build at its next piece with no context.

    The builder is a small value; a build keeps its own copy, so replacing
    the builder never disturbs a build that runs. */
class MusicContextBuilder : public MusicContextRules
{
public:
    using Step = assistant::StepContext;
    template <typename T>
    using Task = assistant::AssistantTask<T>;

    MusicContextBuilder (ZorviEngineManager* engineManager, MixerViewModel* mixerViewModel, WeakRef<EditViewModel> editViewModel,
                         std::optional<std::string> sessionName = std::nullopt);

    /** The snapshot; none when the step's token was cancelled. With
        `skipExpensiveOperations` no analysis reaches the engine; without
        `includePluginInfo` no plug-in query does. */
    Task<std::optional<MusicContext>> buildContext (SessionContext context, bool skipExpensiveOperations, bool includePluginInfo, Step step) const;

    // The pieces of a build, in the order it runs them.
    Task<std::vector<MusicContext::TrackInfo>> buildTrackInfo (std::vector<Track> tracks, bool includePlugins, Step step) const;
    Task<std::vector<ClipInfo>> buildSelectedClipsInfo (std::vector<AudioClip> clips, bool skipClipAnalysis, Step step) const;
    /** The names of a track's plug-ins in chain order (the master's through the master's query). */
    std::vector<std::string> loadPluginsForTrack (const Track& track) const;
    /** The engine's catalogue of installed plug-ins, from the facade's cache. */
    std::vector<json::Json> loadAvailablePlugins() const;
    Task<std::map<std::string, json::Json>> loadPluginParameters (std::vector<std::string> names, Step step) const;
    std::map<std::string, std::vector<json::Json>> loadPluginPresets (const std::vector<std::string>& names) const;
    Task<std::optional<std::vector<json::Json>>> loadDravoPresetCatalogFromState (std::vector<Track> tracks, Step step) const;
    /** The song's chords from the engine (through its Async form). */
    Task<std::optional<MusicContext::ChordProgression>> detectSongChordProgression (std::optional<std::string> votedKey, Step step) const;
    /** The key or scale asked for when the clip was generated. */
    std::optional<std::string> requestedKeyOrScale (const AudioClip& clip) const;

    const std::optional<std::string>& getSessionName() const noexcept { return sessionName; }
    MixerViewModel* getMixerViewModel() const noexcept { return mixerViewModel; }

private:
    /** The bridge object when the facade holds an engine handle. */
    std::shared_ptr<ZorviEngineBindings> engine() const;
    /** The same, only once the facade has initialised the engine. */
    std::shared_ptr<ZorviEngineBindings> initialisedEngine() const;

    static Task<std::optional<MusicContext>> build (MusicContextBuilder self, SessionContext context, bool skipExpensiveOperations,
                                                    bool includePluginInfo, Step step);
    static Task<std::vector<MusicContext::TrackInfo>> trackInfo (MusicContextBuilder self, std::vector<Track> tracks, bool includePlugins, Step step);
    static Task<std::vector<ClipInfo>> clipsInfo (MusicContextBuilder self, std::vector<AudioClip> clips, bool skipClipAnalysis, Step step);
    static Task<std::map<std::string, json::Json>> parameters (MusicContextBuilder self, std::vector<std::string> names, Step step);
    static Task<std::optional<std::vector<json::Json>>> catalogue (MusicContextBuilder self, std::vector<Track> tracks, Step step);
    static Task<std::optional<MusicContext::ChordProgression>> songChords (MusicContextBuilder self, std::optional<std::string> votedKey, Step step);

    ZorviEngineManager* engineManager;
    MixerViewModel* mixerViewModel;
    WeakRef<EditViewModel> editViewModel;
    std::optional<std::string> sessionName;
};

} // namespace korimbale
