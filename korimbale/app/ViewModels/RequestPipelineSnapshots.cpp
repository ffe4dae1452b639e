// A request's session snapshots: the executor's session context, the music
// context build that requests join or replace, the wait for the engine
// after a reply changed the session, and the engine as a request reaches it.
#include "RequestPipelineRequest.h"

#include "../Assistant/AIResponseParser.h"
#include "../Assistant/AssistantText.h"
#include "../Assistant/PublicationAwait.h"
#include "../Assistant/UnicodeText.h"
#include "../Assistant/ZorviAutoMixService.h"
#include "../Engine/ZorviEngineManager.h"
#include "../Utils/FaderLaw.h"
#include "../Utils/Log.h"
#include "EditViewModel.h"
#include "MixerViewModel.h"
#include "StemPlacement.h"
#include "TransportViewModel.h"
#include "Actions/PluginRules.h"

#include "ZorviEngineBindings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korimbale
{
using assistant::AssistantTask;
using namespace promptrequest;

// Null both without a manager and while the manager has no engine. The methods below ask again on
// each call and hold the shared pointer in a local, so the engine cannot go in the middle of one.
std::shared_ptr<ZorviEngineBindings> RequestEngine::instance() const
{
    return engineManager != nullptr ? engineManager->getEngineInstance() : nullptr;
}

// Keyed by the engine id as decimal text, so id 7 is read and stored under "7". Without an engine
// the map is empty rather than filled with zeros.
std::map<std::string, float> RequestEngine::volumes (const std::vector<std::int64_t>& engineTrackIds) const
{
    std::map<std::string, float> levels;
    if (const auto engine = instance())
        for (const auto id : engineTrackIds)
        {
            const auto key = std::to_string (id);
            levels[key] = engine->getVolume (key);
        }
    return levels;
}

// An empty set means either that none of the tracks is soloed or that there is no engine; a caller
// cannot tell the two apart.
std::set<std::int64_t> RequestEngine::soloed (const std::vector<std::int64_t>& engineTrackIds) const
{
    std::set<std::int64_t> found;
    if (const auto engine = instance())
        for (const auto id : engineTrackIds)
            if (engine->isSoloed (std::to_string (id)))
                found.insert (id);
    return found;
}

generatedAudio::WrittenAudio RequestEngine::Takes::write (const std::string& bytes, const std::shared_ptr<FetchedAudioFile>& fetched, std::string_view prompt,
                                                          std::optional<double> wantedSeconds, const juce::File& temporaryFolder) const
{
    // The engine is held weakly and locked for each call, so a kept Takes does not prolong its
    // life. When it has gone, a null pointer is what gets passed on.
    return generatedAudio::writeGeneratedAudio (bindings.lock(), bytes, fetched, prompt, wantedSeconds, temporaryFolder);
}

generatedAudio::TrimResult RequestEngine::Takes::trim (const juce::File& source, double seconds, const juce::File& temporaryFolder) const
{
    const auto engine = bindings.lock();
    // Trimming needs a reference to a live engine, so its absence becomes a result holding an
    // error text instead of a call.
    return engine != nullptr ? generatedAudio::trimAudioFile (*engine, source, seconds, temporaryFolder) : generatedAudio::TrimResult (std::string ("no engine"));
}

std::optional<std::string> RequestEngine::Takes::refusalOf (const juce::File& file) const
{
    // The temporary shared pointer lasts to the end of the full expression, which keeps the raw
    // pointer valid for the whole call.
    return StemPlacement::refusalOfAudio (bindings.lock().get(), file);
}

bool RequestEngine::running() const
{
    return engineManager != nullptr && instance() != nullptr && engineManager->isInitialized.get();
}

void RequestEngine::showMix (AutoMixComparison& comparison, bool enabled, MixerViewModel* mixer) const
{
    if (const auto engine = instance())
        comparison.show (*engine, enabled, mixer);
}

void RequestEngine::setAutoMixActive (bool active) const
{
    if (engineManager != nullptr)
        engineManager->isAutoMixActive = active;
}

// The agent gets a weak reference, so lending does not keep the engine alive. With onlyWhenUnset a
// live reference stays as it is, while an expired one counts as unset. When there is no engine to
// lend, the agent's reference is left untouched.
void RequestEngine::lendTo (ZorviAutoMixService& agent, bool onlyWhenUnset) const
{
    if (onlyWhenUnset && ! agent.engineInstance.expired())
        return;
    if (const auto engine = instance())
        agent.engineInstance = engine;
}

void RequestEngine::readMixBefore (AutoMixComparison& comparison, const std::vector<std::string>& engineTrackIds) const
{
    if (const auto engine = instance())
        comparison.readBefore (*engine, engineTrackIds);
}

void RequestEngine::readMixAfter (AutoMixComparison& comparison) const
{
    if (const auto engine = instance())
        comparison.readAfter (*engine);
}

std::vector<std::string> RequestEngine::installedPluginNames() const
{
    if (engineManager == nullptr || ! engineManager->cachedAvailablePluginsJSON())
        return {};
    // A catalogue that yields no names ends as the same empty list as a missing one.
    return plugins::catalogueNames (*engineManager->cachedAvailablePluginsJSON()).value_or (std::vector<std::string>());
}

// Entries without a text "name" are skipped, so a position in the result need not be the plug-in's
// position on the track: [{"name":"A"},{"id":3},{"name":"B"}] gives A, B. No engine, no list or
// unreadable JSON gives an empty result.
std::vector<std::string> RequestEngine::pluginNames (const std::string& engineTrackId) const
{
    std::vector<std::string> names;
    if (const auto engine = instance())
        if (const auto list = engine->pluginsForTrack (engineTrackId))
            if (const auto parsed = json::parse (*list, 16); parsed && parsed->is_array())
                for (const auto& p : *parsed)
                    if (p.is_object() && p.contains ("name") && p["name"].is_string())
                        names.push_back (p["name"].get<std::string>());
    return names;
}

// Reads the engine the agent itself holds, not the manager's current one; the two can differ if
// the agent was not lent the newer one.
std::optional<agenttools::TransportState> RequestEngine::transportOf (const ZorviAutoMixService& agent)
{
    if (const auto engine = agent.engineInstance.lock())
        return agenttools::TransportState { engine->isPlaying(), engine->currentTime(), engine->duration() };
    return std::nullopt;
}

std::function<std::vector<float> (const juce::File&, int)> RequestEngine::peakReader() const
{
    auto engine = instance();
    if (engine == nullptr)
        return {};
    // The reader owns a share of the engine and keeps it alive for as long as the reader is
    // stored. The empty function returned above throws if called, so callers test it first.
    return [engine] (const juce::File& file, int points) { return engine->getAudioFilePeaks (file.getFullPathName().toStdString(), points); };
}

void RequestEngine::refreshPlugins() const
{
    if (engineManager != nullptr)
        engineManager->triggerPluginRefresh();
}

void RequestEngine::refreshTimeline() const
{
    if (engineManager != nullptr)
        engineManager->refreshTimeline();
}

AssistantTask<void> RequestEngine::nextTimeline (Scheduler& queue, double timeoutSeconds) const
{
    if (engineManager == nullptr)
    {
        log ("No engine manager available for completion tracking");
        return []() -> AssistantTask<void> { co_return; }();
    }
    // The lambda captures nothing: a coroutine's parameters are kept in its frame, whereas
    // captures would go with the temporary lambda at the end of this statement. The timeline and
    // the queue are still only references, so both must outlive the wait.
    return [] (Published<SharedText>& timeline, Scheduler& queue, double timeoutSeconds) -> AssistantTask<void> {
        auto publication = assistant::nextPublication (timeline, queue, timeoutSeconds);
        const bool published = co_await publication;
        // A timeout is logged and the task ends normally, so whoever awaits it goes on in either
        // case.
        log (published ? "Timeline updated, engine operations complete" : "Engine completion wait timed out; continuing");
    }(engineManager->timeline, queue, timeoutSeconds);
}

// An empty step comes back when there is no engine or it refuses to begin one. A held step owns a
// share of the engine, so the one that began the step is also the one asked to end it.
RequestEngine::HeldUndoStep RequestEngine::beginUndoStep() const
{
    auto engine = instance();
    if (engine == nullptr || ! engine->beginUndoStep())
        return {};
    return HeldUndoStep (std::move (engine));
}

void RequestEngine::HeldUndoStep::end()
{
    // Taking the pointer out first makes a second end() do nothing, so one begun step is ended at
    // most once.
    if (auto engine = std::exchange (bindings, nullptr))
        (void) engine->endUndoStep();
}

//==============================================================================
SessionContext RequestPipeline::buildCurrentSessionContext() const
{
    // Reads whatever view models are bound. A missing one leaves its part at the defaults, for
    // example no tracks without a mixer and a tempo of 120 without an edit.
    SessionContext c;
    if (auto* mixer = bound.mixer)
    {
        // Every value as the track's strip model holds it: what the headers and the mixer show.
        c.tracks = mixer->tracksWithStripState();
        c.masterTrack = mixer->masterTrack.get();
        if (c.masterTrack)
            c.masterTrack = withStripState (*c.masterTrack, mixer->strips().master()->get());
    }
    log ("Building session context with " + juce::String ((int) c.tracks.size()) + " tracks");
    if (const auto* transport = bound.transport)
    {
        c.isPlaying = transport->isPlaying.get();
        c.currentTime = (double) transport->currentTime.get();
    }
    c.isRecording = false;
    const auto* edit = bound.edit.get();
    // The session's own tempo: a generated clip records it and the
    // suggestions offer it plus 10.
    c.tempo = edit != nullptr ? (double) edit->bpm.get() : 120.0;
    auto& settings = services.settings;
    c.userPreferences.preferredGenre = settings.string ("preferred_genre");
    c.userPreferences.mixingStyle = settings.string ("mixing_style");
    c.userPreferences.autoSaveEnabled = settings.flag ("auto_save_enabled").value_or (false);
    // An unset preference is 0, unlike the session's tempo above, which falls back to 120.
    c.userPreferences.defaultTempo = settings.number ("default_tempo").value_or (0.0);
    if (edit != nullptr)
    {
        c.selectedTrackIndices = edit->selectedTrackIndices.get();
        c.cursorTrackIndex = edit->cursorTrackIndex.get();
        c.cursorPosition = (double) edit->cursorTime.get();
        c.allClips = edit->clips.get();
        for (const auto& clip : c.allClips)
            if (clip.isSelected)
                c.selectedClips.push_back (clip);
    }
    return c;
}

AssistantTask<void> RequestPipeline::buildMusicContext (bool skipExpensiveOperations, bool includePluginInfo)
{
    return awaitContextBuild (weakSelf.ref(), makeRequest(), { skipExpensiveOperations, includePluginInfo });
}

// Joins the running build if its configuration covers this one, and otherwise cancels it and
// starts another. It returns nothing about success: a build that failed or was cancelled also
// releases its waiters, so callers check their own cancellation and read what the surface shows.
AssistantTask<void> RequestPipeline::awaitContextBuild (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request, MusicContextBuildConfig config)
{
    auto* pipeline = weak.get();
    if (pipeline == nullptr)
        co_return;
    std::shared_ptr<ContextBuild> build;
    if (pipeline->buildingContext && pipeline->contextBuildTask != nullptr && ! pipeline->contextBuildTask->finished)
    {
        if (pipeline->inFlightContextBuildConfig && pipeline->inFlightContextBuildConfig->serves (config))
        {
            log ("Context build already in progress (sufficient), awaiting...");
            build = pipeline->contextBuildTask;
        }
        else
            log ("Context build in progress (insufficient), cancelling + rebuilding...");
    }
    if (build == nullptr)
    {
        if (pipeline->contextBuildTask != nullptr)
            pipeline->contextBuildTask->step.cancel();
        build = std::make_shared<ContextBuild>();
        // The build has a step of its own, so cancelling one request ends only that request's wait
        // and leaves the build running for the others.
        build->step = assistant::StepContext::on (pipeline->services.scheduler);
        build->step.runOffMessageThread = pipeline->services.runOffMessageThread;
        build->config = config;
        pipeline->inFlightContextBuildConfig = config;
        pipeline->contextBuildTask = build;
        runContextBuild (weak, build).start();
    }
    // If the build ended while being started, finish() has already emptied the waiters, and one
    // added now would never be called.
    if (build->finished)
        co_return;
    // The request waits for the build, or for its own cancellation.
    auto wait = [build, request] (std::function<void (bool)> deliver) {
        build->waiters.push_back ([deliver] { deliver (true); });
        // Whichever comes first ends the await. The waiter stays in the build's list after a
        // cancel, so deliver can be called a second time later.
        request->wake = [deliver] { deliver (false); };
    };
    auto awaited = assistant::completion<bool> (request->step, wait);
    co_await awaited;
    // Drops the wake-up so that a later cancel does not reach back into a wait that is over.
    request->wake = nullptr;
}

// Every return here calls finish() first; a path that left it out would keep the waiting requests
// suspended until they were cancelled.
AssistantTask<void> RequestPipeline::runContextBuild (WeakRef<RequestPipeline> weak, std::shared_ptr<ContextBuild> build)
{
    auto* pipeline = weak.get();
    if (pipeline == nullptr)
    {
        build->finish();
        co_return;
    }
    const auto config = build->config;
    pipeline->buildingContext = true;
    pipeline->surface.showBuildingContext (true);
    pipeline->surface.showError (std::nullopt);
    log (config.skipExpensiveOperations ? "Starting to build music context (skipping expensive operations)..." : "Starting to build music context...");
    std::optional<std::string> error;
    std::optional<MusicContext> music;
    SessionContext session;
    try
    {
        session = pipeline->buildCurrentSessionContext();
        if (! build->step.isCancelled())
        {
            // A copy in the coroutine's frame, because the pipeline and its own builder may go
            // while the build is awaited.
            auto builder = *pipeline->builder;
            auto task = builder.buildContext (session, config.skipExpensiveOperations, config.includePluginInfo, build->step);
            music = co_await task;
        }
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    // The pointer from before the await may dangle by now, so it is fetched again before anything
    // is shown. The error was kept as text so that it, too, is reported only after this check.
    pipeline = weak.get();
    if (pipeline == nullptr)
    {
        build->finish();
        co_return;
    }
    if (error)
    {
        pipeline->surface.showError ("Failed to build context: " + *error);
        line ("PromptViewModel: \xE2\x9D\x8C Error building context: " + *error);
    }
    else if (build->step.isCancelled() || ! music)
        log ("Context build was cancelled");
    else
    {
        line ("PromptViewModel: \xE2\x9C\x85 Built music context with " + std::to_string (music->availablePlugins.size()) + " plugins and "
              + std::to_string (music->pluginParameters.size()) + " plugin parameter sets");
        // The session goes along with the music built from it, so that a request reading both
        // afterwards gets a matching pair.
        pipeline->surface.showMusicContext (*music, session);
    }
    pipeline->buildingContext = false;
    pipeline->surface.showBuildingContext (false);
    pipeline->inFlightContextBuildConfig.reset();
    log ("Finished building context");
    // Comes last because finish() calls the waiters directly: a request resumed from here must
    // find the building state already cleared.
    build->finish();
}

AssistantTask<void> RequestPipeline::waitForEngineCompletion()
{
    return engineAccess.nextTimeline (services.scheduler, engineCompletionTimeoutSeconds);
}

void RequestPipeline::startEngineWait()
{
    // The request does not wait for the engine; this runs on its own.
    auto wait = waitForEngineCompletion();
    // Nobody awaits this task, so its only visible result is the log line nextTimeline writes.
    std::move (wait).start();
}

} // namespace korimbale
