// A request's session snapshots: the executor's session context, the music
// context build that requests join or replace, and the wait for the engine
// after a reply changed the session.
#include "PromptViewModelRequest.h"

#include "../Assistant/AIResponseParser.h"
#include "../Assistant/AssistantText.h"
#include "../Assistant/PublicationAwait.h"
#include "../Assistant/UnicodeText.h"
#include "../Engine/ZorviEngineManager.h"
#include "../Utils/FaderLaw.h"
#include "../Utils/Log.h"
#include "EditViewModel.h"
#include "MixerViewModel.h"

#include "ZorviEngineBindings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korimbale
{
using assistant::AssistantTask;
using namespace promptrequest;

std::shared_ptr<ZorviEngineBindings> PromptViewModel::engineInstance() const
{
    return engineManager != nullptr ? engineManager->getEngineInstance() : nullptr;
}

std::function<std::vector<float> (const juce::File&, int)> PromptViewModel::waveformPeakReader() const
{
    auto engine = engineInstance();
    if (engine == nullptr)
        return {};
    // The engine's own peak reading, the one the arrangement's clips are drawn from.
    return [engine] (const juce::File& file, int points) { return engine->getAudioFilePeaks (file.getFullPathName().toStdString(), points); };
}

SessionContext PromptViewModel::buildCurrentSessionContext() const
{
    SessionContext c;
    if (mixerViewModel != nullptr)
    {
        // Every value as the track's strip model holds it: what the headers and the mixer show.
        c.tracks = mixerViewModel->tracksWithStripState();
        c.masterTrack = mixerViewModel->masterTrack.get();
        if (c.masterTrack)
            c.masterTrack = withStripState (*c.masterTrack, mixerViewModel->strips().master()->get());
    }
    log ("Building session context with " + juce::String ((int) c.tracks.size()) + " tracks");
    if (transportViewModel != nullptr)
    {
        c.isPlaying = transportViewModel->isPlaying.get();
        c.currentTime = (double) transportViewModel->currentTime.get();
    }
    c.isRecording = false;
    const auto* edit = editViewModel.get();
    // The session's own tempo: a generated clip records it and the
    // suggestions offer it plus 10.
    c.tempo = edit != nullptr ? (double) edit->bpm.get() : 120.0;
    auto& settings = services.settings;
    c.userPreferences.preferredGenre = settings.string ("preferred_genre");
    c.userPreferences.mixingStyle = settings.string ("mixing_style");
    c.userPreferences.autoSaveEnabled = settings.flag ("auto_save_enabled").value_or (false);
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

AssistantTask<void> PromptViewModel::buildMusicContext (bool skipExpensiveOperations, bool includePluginInfo)
{
    return awaitContextBuild (weakSelf.ref(), makeRequest(), { skipExpensiveOperations, includePluginInfo });
}

AssistantTask<void> PromptViewModel::awaitContextBuild (WeakRef<PromptViewModel> weak, std::shared_ptr<Request> request, MusicContextBuildConfig config)
{
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return;
    std::shared_ptr<ContextBuild> build;
    if (vm->isBuildingContext.get() && vm->contextBuildTask != nullptr && ! vm->contextBuildTask->finished)
    {
        if (vm->inFlightContextBuildConfig && vm->inFlightContextBuildConfig->serves (config))
        {
            log ("Context build already in progress (sufficient), awaiting...");
            build = vm->contextBuildTask;
        }
        else
            log ("Context build in progress (insufficient), cancelling + rebuilding...");
    }
    if (build == nullptr)
    {
        if (vm->contextBuildTask != nullptr)
            vm->contextBuildTask->step.cancel();
        build = std::make_shared<ContextBuild>();
        build->step = assistant::StepContext::on (vm->services.scheduler);
        build->step.runOffMessageThread = vm->services.runOffMessageThread;
        build->config = config;
        vm->inFlightContextBuildConfig = config;
        vm->contextBuildTask = build;
        runContextBuild (weak, build).start();
    }
    if (build->finished)
        co_return;
    // The request waits for the build, or for its own cancellation.
    auto wait = [build, request] (std::function<void (bool)> deliver) {
        build->waiters.push_back ([deliver] { deliver (true); });
        request->wake = [deliver] { deliver (false); };
    };
    auto awaited = assistant::completion<bool> (request->step, wait);
    co_await awaited;
    request->wake = nullptr;
}

AssistantTask<void> PromptViewModel::runContextBuild (WeakRef<PromptViewModel> weak, std::shared_ptr<ContextBuild> build)
{
    auto* vm = weak.get();
    if (vm == nullptr)
    {
        build->finish();
        co_return;
    }
    const auto config = build->config;
    vm->isBuildingContext = true;
    vm->errorMessage = std::nullopt;
    log (config.skipExpensiveOperations ? "Starting to build music context (skipping expensive operations)..." : "Starting to build music context...");
    std::optional<std::string> error;
    std::optional<MusicContext> music;
    SessionContext session;
    try
    {
        session = vm->buildCurrentSessionContext();
        if (! build->step.isCancelled())
        {
            auto builder = *vm->contextBuilder;
            auto task = builder.buildContext (session, config.skipExpensiveOperations, config.includePluginInfo, build->step);
            music = co_await task;
        }
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    vm = weak.get();
    if (vm == nullptr)
    {
        build->finish();
        co_return;
    }
    if (error)
    {
        vm->errorMessage = "Failed to build context: " + *error;
        line ("PromptViewModel: \xE2\x9D\x8C Error building context: " + *error);
    }
    else if (build->step.isCancelled() || ! music)
        log ("Context build was cancelled");
    else
    {
        line ("PromptViewModel: \xE2\x9C\x85 Built music context with " + std::to_string (music->availablePlugins.size()) + " plugins and "
              + std::to_string (music->pluginParameters.size()) + " plugin parameter sets");
        vm->musicContext = *music;
        vm->currentContext = session;
    }
    vm->isBuildingContext = false;
    vm->inFlightContextBuildConfig.reset();
    log ("Finished building context");
    build->finish();
}

AssistantTask<void> PromptViewModel::waitForEngineCompletion()
{
    if (engineManager == nullptr)
    {
        log ("No engine manager available for completion tracking");
        return []() -> AssistantTask<void> { co_return; }();
    }
    return [] (Published<SharedText>& timeline, Scheduler& queue) -> AssistantTask<void> {
        auto publication = assistant::nextPublication (timeline, queue, engineCompletionTimeoutSeconds);
        const bool published = co_await publication;
        log (published ? "Timeline updated, engine operations complete" : "Engine completion wait timed out; continuing");
    }(engineManager->timeline, services.scheduler);
}

void PromptViewModel::startEngineWait()
{
    // The request does not wait for the engine; this runs on its own.
    auto wait = waitForEngineCompletion();
    std::move (wait).start();
}

} // namespace korimbale
