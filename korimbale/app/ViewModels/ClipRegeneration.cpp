// A generated clip made again from its record. Audio: a new take of the same
// request from its provider, checked and cut to the clip, placed on the same
// track at the same time before the old clip goes, all one undo step. MIDI:
// the request sent to the language model again with the clip's exact length,
// the reply's notes placed through the action table with the new record, and
// only then the old clip removed, one undo step too. Every ending takes the
// clip out of the set of clips being made again.
#include "ClipRegeneration.h"
#include "RequestPipelineRequest.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/ElevenLabsAudioService.h"
#include "../Assistant/GenerationVocabulary.h"
#include "../Assistant/UnicodeText.h"
#include "../Assistant/ZorviGenerateAudioService.h"
#include "ActionExecutor.h"
#include "Actions/MidiActions.h"
#include "ClipGeneration.h"
#include "EditViewModel.h"
#include "MusicContextBuilder.h"
#include "GeneratedAudioFiles.h"
#include "GenerationPrompts.h"

#include <cmath>

namespace korimbale
{
using assistant::AssistantTask;
using namespace promptrequest;

namespace
{
/** Takes the clip out of the set being made again when the run ends, however it ends. */
struct RegenerationEnd
{
    WeakRef<EditViewModel> edit;
    std::string clipId;

    ~RegenerationEnd()
    {
        if (auto* vm = edit.get())
            if (vm->regeneratingClipIds->count (clipId) > 0)
            {
                auto ids = vm->regeneratingClipIds.get();
                ids.erase (clipId);
                vm->regeneratingClipIds = std::move (ids);
            }
    }
};

/** The reply's notes became a clip: the placement itself answered success
    (a "create_midi" only hands the notes over, and succeeds before any clip
    exists). */
bool placedGeneratedClip (const std::vector<ActionResult>& results)
{
    return std::any_of (results.begin(), results.end(), [] (const ActionResult& r) {
        const auto& p = r.action.parameters;
        return r.success && r.action.type == AIAction::ActionType::midiOperation && p.is_object() && p.contains ("operation")
               && p["operation"].is_string() && p["operation"].get<std::string>() == actions::MidiActions::placementOperation;
    });
}

/** Why the notes were not placed, in the executor's words. */
std::string placementFailure (const std::vector<ActionResult>& results)
{
    for (auto r = results.rbegin(); r != results.rend(); ++r)
        if (! r->success && ! r->message.empty())
            return r->message;
    return results.empty() ? "the reply had no actions" : "the reply placed no notes";
}

} // namespace

ClipRegeneration::ClipRegeneration (RequestPipeline& owner, RequestPipeline::Surface& shown, const RequestPipeline::Services& s) : pipeline (owner),
                                                                                                                                   surface (shown),
                                                                                                                                   services (s)
{
}

void ClipRegeneration::regenerateAudio (AudioClip clip, GeneratedClipMetadata metadata)
{
    runAudio (weakSelf.ref(), std::move (clip), std::move (metadata)).start();
}

void ClipRegeneration::regenerateMidi (AudioClip clip, GeneratedClipMetadata metadata)
{
    runMidi (weakSelf.ref(), std::move (clip), std::move (metadata)).start();
}

void ClipRegeneration::endWithoutRun (const std::string& clipId)
{
    RegenerationEnd { pipeline.editHandle(), clipId };
}

/** The steps of making a generated audio clip again, over the run's one value. */
struct ClipRegeneration::AudioSteps
{
    struct Run
    {
        AudioClip clip;
        GeneratedClipMetadata metadata;
        assistant::StepContext step;
        std::string providerName;
        std::shared_ptr<AudioProvider> provider;
        std::string basePrompt;
        int soloDuration = 15;
        std::optional<int> plainDuration;
        /** The tracks that sound with the clip, read before the first wait. */
        std::vector<std::string> lines;
        std::optional<std::int64_t> engineTrackId;
        std::string prompt;
        std::optional<juce::File> take;
    };

    static void fail (const WeakRef<ClipRegeneration>& weak, const std::string& text)
    {
        line ("\xE2\x9D\x8C Error regenerating audio: " + text);
        if (auto* self = weak.get())
            self->surface.showGenerationFailure ("Failed to regenerate audio: " + text);
    }

    /** The backend's generation when it can answer now; else the provider the
        clip was made with, which may well be available when the backend is not. */
    static bool chooseProvider (ClipRegeneration& vm, Run& run)
    {
        run.providerName = assistant::trimBlanksAndLineBreaks (run.metadata.generationProvider);
        if (assistant::lowercased (run.providerName) == "zorvi agent")
            run.providerName = "zorvigenerate";
        run.provider = vm.pipeline.serviceHandle()->getAudioProvider ("zorvigenerate");
        if (run.provider == nullptr || ! run.provider->isAvailable())
            if (auto recorded = vm.pipeline.serviceHandle()->getAudioProvider (run.providerName); recorded != nullptr)
                run.provider = recorded;
        if (run.provider == nullptr)
        {
            const auto available = assistant::joinLines (vm.pipeline.serviceHandle()->getAvailableAudioProviders(), ", ");
            line ("\xE2\x9A\xA0\xEF\xB8\x8F Audio provider '" + run.providerName + "' not available");
            vm.surface.showGenerationFailure ("Audio provider '" + run.providerName + "' is not available. Available providers: " + available);
            return false;
        }
        if (vm.surface.chosenProvider() != run.providerName)
            vm.surface.showAudioProvider (run.providerName);
        return true;
    }

    static void readClipSurroundings (const ClipRegeneration& vm, Run& run)
    {
        const auto& metadata = run.metadata;
        run.basePrompt = metadata.originalPrompt.value_or (metadata.generationPrompt);
        // A recorded length comes from a file: one no whole number of seconds holds is none.
        const auto recorded = metadata.generationDuration && std::isfinite (*metadata.generationDuration) && std::abs (*metadata.generationDuration) < 86400.0
                                  ? std::optional<int> ((int) std::trunc (*metadata.generationDuration))
                                  : std::nullopt;
        run.soloDuration = recorded.value_or (15);
        run.plainDuration = recorded;
        if (const auto* edit = vm.pipeline.edit())
        {
            const auto& clip = run.clip;
            run.lines = generation::trackLines (edit->tracks.get(), edit->clips.get(), clip.startTime, clip.startTime + clip.duration);
            if (clip.trackId >= 0 && clip.trackId < (std::int64_t) edit->tracks->size())
                run.engineTrackId = edit->tracks.get()[(std::size_t) clip.trackId].engineTrackId;
        }
    }

    /** The prompt for the session as it is now (its key and tempo), the new
        take generated, then checked (it opens as sound) before the old clip
        is touched; false when the run ends here. */
    static AssistantTask<bool> generateTake (WeakRef<ClipRegeneration> weak, std::shared_ptr<Run> run)
    {
        auto* vm = weak.get();
        auto& step = run->step;
        generation::RegenerationSession session;
        {
            auto builder = *vm->pipeline.contextBuilder();
            auto task = builder.buildContext (vm->pipeline.buildCurrentSessionContext(), false, false, step);
            auto built = co_await task;
            vm = weak.get();
            if (vm == nullptr)
                co_return false;
            if (built)
                session = { true, built->key, built->tempo, built->timeMap };
        }
        run->prompt = generation::regenerationPrompt (run->basePrompt, session, run->lines, (double) run->clip.startTime, (double) run->clip.duration,
                                                      run->provider->promptCharacterBound());
        const auto instrument = generation::extractRequestedInstrument (assistant::lowercased (run->basePrompt));
        auto generating = assistant::onWorker (step, takeWork (*run, instrument));
        auto answer = co_await generating;
        vm = weak.get();
        if (vm == nullptr)
            co_return false;
        if (const auto* e = std::get_if<AudioGenerationError> (&answer))
        {
            fail (weak, e->description());
            co_return false;
        }
        auto result = std::get<AudioGenerationResult> (std::move (answer));
        if (soloFor (*run, instrument))
            line ("\xF0\x9F\x8E\xB5 Regeneration: Used composition plan with negative styles for solo " + *instrument);

        // Cut to the clip it replaces whenever the audio received is longer,
        // whatever length the provider says it made.
        const auto wanted = std::optional<double> ((double) run->clip.duration);
        auto writeWork = [bytes = std::make_shared<std::string> (std::move (result.audioData)), fetched = result.audioFile, prompt = run->basePrompt,
                          wanted, takes = vm->pipeline.engine().takes(), folder = vm->services.temporaryFolder] {
            return takes.write (*bytes, fetched, prompt, wanted, folder);
        };
        auto writing = assistant::onWorker (step, writeWork);
        const auto written = co_await writing;
        run->take = written.file;
        if (weak.get() == nullptr)
            co_return false;
        if (! written.file)
        {
            fail (weak, written.failure);
            co_return false;
        }
        co_return true;
    }

    /** A solo instrument asked for, on a provider with its own solo road. */
    static bool soloFor (const Run& run, const std::optional<std::string>& instrument)
    {
        const bool ownRoad = std::dynamic_pointer_cast<ZorviGenerateAudioService> (run.provider) != nullptr
                             || std::dynamic_pointer_cast<ElevenLabsAudioService> (run.provider) != nullptr;
        return instrument && ! generation::negativeStylesForSoloInstrument (*instrument).empty() && ownRoad;
    }

    static std::function<AudioResult()> takeWork (const Run& run, const std::optional<std::string>& instrument)
    {
        const auto negative = instrument ? generation::negativeStylesForSoloInstrument (*instrument) : std::vector<std::string>();
        const auto positive = instrument ? generation::positiveStylesForSoloInstrument (*instrument) : std::vector<std::string>();
        return [provider = run.provider, backend = std::dynamic_pointer_cast<ZorviGenerateAudioService> (run.provider),
                compose = std::dynamic_pointer_cast<ElevenLabsAudioService> (run.provider), solo = soloFor (run, instrument), prompt = run.prompt,
                positive, negative, soloDuration = run.soloDuration, plainDuration = run.plainDuration, token = run.step.cancellation,
                words = run.basePrompt] {
            if (solo)
                return backend != nullptr ? backend->generateSoloInstrument (prompt, positive, negative, soloDuration, token)
                                          : compose->generateSoloInstrument (prompt, positive, negative, soloDuration, token);
            return provider->generateAudio (prompt, plainDuration, std::nullopt, std::nullopt, token, words);
        };
    }

    /** The new take on the clip's track at its time, then the old clip
        removed, one undo step. The track is found again by its engine id, the
        old clip by its id: either may have moved or gone while the provider
        worked. */
    static AssistantTask<void> replaceClip (WeakRef<ClipRegeneration> weak, std::shared_ptr<Run> run)
    {
        auto* vm = weak.get();
        auto* edit = vm->pipeline.edit();
        if (edit == nullptr)
        {
            vm->surface.showGenerationFailure ("EditViewModel not available to replace regenerated clip.");
            co_return;
        }
        const auto& clip = run->clip;
        std::optional<std::int64_t> position;
        for (std::size_t i = 0; i < edit->tracks->size(); ++i)
            if (run->engineTrackId && edit->tracks.get()[i].engineTrackId == *run->engineTrackId)
                position = (std::int64_t) i;
        const auto& clipsNow = edit->clips.get();
        const auto old = std::find_if (clipsNow.begin(), clipsNow.end(), [&clip] (const AudioClip& c) { return c.id == clip.id; });
        if (! position || old == clipsNow.end())
        {
            fail (weak, "the clip or its track is no longer in the session; nothing was changed");
            co_return;
        }
        const auto oldClip = *old;

        const auto& metadata = run->metadata;
        const GeneratedClipMetadata record (run->prompt, metadata.generationContext, metadata.generationProvider, metadata.generationDuration,
                                            metadata.generationTimestamp, run->basePrompt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt);
        auto undoStep = vm->pipeline.engine().beginUndoStep();
        const auto placed = edit->loadAudioFileToTrack (*run->take, *position, clip.startTime, record);
        if (! placed)
        {
            // The old clip stays where it was: the session keeps one of the two.
            undoStep.end();
            fail (weak, "the new take could not be placed (" + placed.failure + "); the original clip is kept");
            co_return;
        }
        auto removing = assistant::completion<bool> (run->step, [edit, oldClip] (std::function<void (bool)> deliver) {
            edit->deleteClipForReplacement (oldClip, std::move (deliver));
        });
        const bool removed = co_await removing;
        undoStep.end();
        vm = weak.get();
        if (vm == nullptr)
            co_return;
        if (! removed)
        {
            vm->surface.showGenerationFailure ("The new take was added beside the original clip, which could not be removed.");
            co_return;
        }
        line ("\xF0\x9F\x8E\xB5 Successfully regenerated and replaced audio clip");
    }
};

AssistantTask<void> ClipRegeneration::runAudio (WeakRef<ClipRegeneration> weak, AudioClip clip, GeneratedClipMetadata metadata)
{
    using Steps = AudioSteps;
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return;
    const RegenerationEnd end { vm->pipeline.editHandle(), clip.id };
    auto run = std::make_shared<Steps::Run> (Steps::Run { std::move (clip), std::move (metadata), assistant::StepContext::on (vm->services.scheduler) });
    run->step.runOffMessageThread = vm->services.runOffMessageThread;

    line ("\xF0\x9F\x8E\xB5 Regenerating audio for clip '" + run->clip.name + "'\n\xF0\x9F\x8E\xB5 Provider: " + run->metadata.generationProvider);
    vm->services.analytics.track ("ai_regeneration_requested", { { "mode", "audio" }, { "regeneration_type", "audio" } });
    if (! Steps::chooseProvider (*vm, *run))
        co_return;
    Steps::readClipSurroundings (*vm, *run);
    // The new take in the temporary folder serves until its copy is in the
    // session or the run ends without one: it goes then, however it ended.
    struct TakeRelease
    {
        std::shared_ptr<Steps::Run> run;
        ~TakeRelease()
        {
            if (run->take)
                generatedAudio::releaseTake (*run->take);
        }
    } const release { run };
    auto generating = Steps::generateTake (weak, run);
    if (! co_await generating)
        co_return;
    auto replacing = Steps::replaceClip (weak, run);
    co_await replacing;
}

/** The steps of making a generated MIDI clip again, over the run's one value. */
struct ClipRegeneration::MidiSteps
{
    struct Run
    {
        AudioClip clip;
        GeneratedClipMetadata metadata;
        assistant::StepContext step;
        /** The track by its engine id: the lane may move while the model answers. */
        std::optional<std::int64_t> engineTrackId;
        SessionContext snapshot;
        std::string prompt;
        std::optional<GeneratedClipMetadata> record;
        std::vector<AIAction> actions;
        /** The reply's actions, the placement and the removal of the old clip
            are one request of the executor: one undo step. */
        std::shared_ptr<ActionExecutor::RequestStep> request;
        std::vector<ActionResult> results;
    };

    static void fail (const WeakRef<ClipRegeneration>& weak, const std::string& text)
    {
        line ("\xE2\x9D\x8C Error regenerating MIDI clip: " + text);
        if (auto* self = weak.get())
            self->surface.showGenerationFailure ("Failed to regenerate MIDI clip: " + text);
    }

    /** The clip's provider and MIDI mode, the session snapshot, the request with the clip's exact length and its record. */
    static void prepare (ClipRegeneration& vm, Run& run)
    {
        const auto& clip = run.clip;
        const auto& metadata = run.metadata;
        if (assistant::lowercased (vm.surface.chosenProvider()) != assistant::lowercased (metadata.generationProvider))
            vm.surface.chooseProvider (metadata.generationProvider);
        if (assistant::lowercased (vm.surface.requestMode()) != "midi")
            vm.surface.chooseRequestMode ("midi");
        // The command aimed the selection at the clip, a range over clips, which
        // would turn the mode to chat again: the mode set here holds over it.
        vm.surface.holdModeForSelection();

        const auto* edit = vm.pipeline.edit();
        if (edit != nullptr)
            if (clip.trackId >= 0 && clip.trackId < (std::int64_t) edit->tracks->size())
                run.engineTrackId = edit->tracks.get()[(std::size_t) clip.trackId].engineTrackId;

        const auto basePrompt = metadata.originalPrompt.value_or (metadata.generationPrompt);
        run.snapshot = vm.pipeline.buildCurrentSessionContext();
        vm.surface.showSessionContext (run.snapshot);
        const double clipSeconds = (double) clip.duration;
        // The clip's bars on the ruler the snapshot's tempo was read with.
        const auto ruler = edit != nullptr ? edit->timeMap() : MusicalTimeMap::uniform (run.snapshot.tempo);
        run.prompt = basePrompt + generation::midiLengthConstraint ((double) clip.startTime, clipSeconds, ruler);
        vm.services.analytics.track ("ai_regeneration_requested", { { "mode", "midi" }, { "regeneration_type", "midi" } });
        run.record.emplace (run.prompt, metadata.generationContext, metadata.generationProvider, clipSeconds,
                            Date::fromUnixSeconds ((double) juce::Time::currentTimeMillis() / 1000.0), basePrompt, metadata.requestedKeyOrScale,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }

    /** The music context, then the language model asked; false when the run ends here. */
    static AssistantTask<bool> askModel (WeakRef<ClipRegeneration> weak, std::shared_ptr<Run> run)
    {
        auto* vm = weak.get();
        auto& step = run->step;
        std::optional<MusicContext> music;
        {
            auto builder = *vm->pipeline.contextBuilder();
            auto task = builder.buildContext (run->snapshot, false, true, step);
            music = co_await task;
            vm = weak.get();
            if (vm == nullptr)
                co_return false;
        }
        if (! music)
        {
            fail (weak, "The session could not be read.");
            co_return false;
        }

        AIOptions options;
        options.temperature = 0.7;
        auto service = vm->pipeline.serviceHandle();
        const ContextSystemPrompt contextPrompt = [music = *music] { return music.systemPrompt(); };
        auto asking = assistant::completion<AIResult> (step, [service, prompt = run->prompt, contextPrompt, options,
                                                              token = step.cancellation] (std::function<void (AIResult)> deliver) {
            service->processPrompt (
                prompt, contextPrompt, options, [deliver] (const AIResult& r) { deliver (r); }, token);
        });
        const auto answer = co_await asking;
        if (weak.get() == nullptr)
            co_return false;
        if (const auto* error = std::get_if<AIError> (&answer))
        {
            fail (weak, error->description());
            co_return false;
        }
        run->actions = std::get<AIResponse> (answer).actions;
        // Notes that came without a description are the clip's request, not
        // its length constraint.
        for (auto& a : run->actions)
            if (a.type == AIAction::ActionType::midiOperation && a.parameters.is_object() && a.parameters.value ("description", json::Json()) == run->prompt)
                a.parameters["description"] = run->record->originalPrompt.value_or (run->prompt);
        co_return true;
    }

    /** The reply's notes placed with the new record, tried once more when no
        clip came; false when the run ends here. */
    static AssistantTask<bool> placeNotes (WeakRef<ClipRegeneration> weak, std::shared_ptr<Run> run)
    {
        auto* vm = weak.get();
        auto& step = run->step;
        auto executor = vm->pipeline.executorHandle();
        // The reply's actions, the placement and the removal of the old clip
        // are one request of the executor: one undo step. The engine keeps one
        // step open at a time, so while a chat request holds it this run waits
        // its turn rather than putting its changes into that request's step.
        while ((executor->holdsRequestStep() || executor->isRunning()) && ! step.isCancelled())
        {
            auto waiting = assistant::pause (step, 0.05);
            co_await waiting;
            vm = weak.get();
            if (vm == nullptr)
                co_return false;
        }
        if (step.isCancelled())
        {
            fail (weak, "stopped before anything was changed");
            co_return false;
        }
        run->request = executor->beginRequest();
        for (int attempt = 0; attempt < 2 && ! placedGeneratedClip (run->results); ++attempt)
        {
            if (attempt > 0)
                line ("\xE2\x9A\xA0\xEF\xB8\x8F MIDI regeneration insert failed; retrying once with the original clip kept.");
            // One batch runs at a time: this run waits for another's to end
            // rather than being turned away.
            while (executor->isRunning() && ! step.isCancelled())
            {
                auto waiting = assistant::pause (step, 0.05);
                co_await waiting;
                vm = weak.get();
                if (vm == nullptr)
                    co_return false;
            }
            // Placement reads the selection and the cursor, which another run may
            // have moved: aim them at this clip again, on its lane as it is now.
            auto* edit = vm->pipeline.edit();
            std::optional<std::int64_t> lane;
            if (edit != nullptr)
                for (std::size_t i = 0; i < edit->tracks->size(); ++i)
                    if (run->engineTrackId && edit->tracks.get()[i].engineTrackId == *run->engineTrackId)
                        lane = (std::int64_t) i;
            if (! lane)
            {
                fail (weak, "the clip's track is no longer in the session; nothing was changed");
                co_return false;
            }
            ClipGeneration::aimAtClip (*edit, run->clip, *lane);
            vm->surface.holdModeForSelection();
            // The record travels with this batch alone.
            executor->setPendingMidiMetadata (*run->record, run->clip.id);
            auto running = executor->executeActions (run->actions, run->snapshot, step.cancellation);
            run->results = co_await running;
            vm = weak.get();
            if (vm == nullptr)
                co_return false;
        }
        if (! placedGeneratedClip (run->results))
        {
            line ("\xE2\x9D\x8C MIDI regeneration failed: could not insert regenerated MIDI");
            vm->surface.showGenerationFailure ("Failed to regenerate MIDI clip: could not insert regenerated MIDI. The original clip is kept: "
                                               + placementFailure (run->results));
            co_return false;
        }
        co_return true;
    }

    /** The new clip is in the session: only now does the old one go. */
    static AssistantTask<void> removeOriginal (WeakRef<ClipRegeneration> weak, std::shared_ptr<Run> run)
    {
        auto* vm = weak.get();
        auto* edit = vm->pipeline.edit();
        bool deleted = false;
        const auto& clip = run->clip;
        if (edit != nullptr)
        {
            const auto& clipsNow = edit->clips.get();
            const auto old = std::find_if (clipsNow.begin(), clipsNow.end(), [&clip] (const AudioClip& c) { return c.id == clip.id; });
            if (old != clipsNow.end())
            {
                const auto oldClip = *old;
                ActionExecutor::openUndoStep (*run->request);
                auto removing = assistant::completion<bool> (run->step, [edit, oldClip] (std::function<void (bool)> deliver) {
                    edit->deleteClipForReplacement (oldClip, std::move (deliver));
                });
                deleted = co_await removing;
                vm = weak.get();
                if (vm == nullptr)
                    co_return;
                if (deleted)
                    if (auto* e = vm->pipeline.edit())
                        e->removeGeneratedMidiMetadata (clip.id);
            }
        }
        run->request.reset();
        vm->surface.holdModeForSelection();
        line (std::string ("\xF0\x9F\x8E\xB5 MIDI clip regeneration complete (inserted=true, deleted_old=") + (deleted ? "true" : "false") + ")");
        if (! deleted)
            vm->surface.showGenerationFailure ("The regenerated MIDI clip was added beside the original clip, which could not be removed.");
    }
};

AssistantTask<void> ClipRegeneration::runMidi (WeakRef<ClipRegeneration> weak, AudioClip clip, GeneratedClipMetadata metadata)
{
    using Steps = MidiSteps;
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return;
    line ("\xF0\x9F\x8E\xB5 Regenerating MIDI clip '" + clip.name + "'");
    if (vm->pipeline.edit() == nullptr)
    {
        line ("\xE2\x9A\xA0\xEF\xB8\x8F EditViewModel not available for MIDI regeneration");
        co_return;
    }
    const RegenerationEnd end { vm->pipeline.editHandle(), clip.id };
    auto run = std::make_shared<Steps::Run> (Steps::Run { std::move (clip), std::move (metadata), assistant::StepContext::on (vm->services.scheduler) });
    run->step.runOffMessageThread = vm->services.runOffMessageThread;
    Steps::prepare (*vm, *run);
    auto asking = Steps::askModel (weak, run);
    if (! co_await asking)
        co_return;
    auto placing = Steps::placeNotes (weak, run);
    if (! co_await placing)
        co_return;
    auto removing = Steps::removeOriginal (weak, run);
    co_await removing;
}

} // namespace korimbale
