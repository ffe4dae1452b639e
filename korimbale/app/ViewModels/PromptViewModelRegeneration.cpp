// A generated clip made again from its record. Audio: a new take of the same
// request from its provider, checked and cut to the clip, placed on the same
// track at the same time before the old clip goes, all one undo step. MIDI:
// the request sent to the language model again with the clip's exact length,
// the reply's notes placed through the action table with the new record, and
// only then the old clip removed, one undo step too. Every ending takes the
// clip out of the set of clips being made again.
#include "PromptViewModelRequest.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/ElevenLabsAudioService.h"
#include "../Assistant/GenerationVocabulary.h"
#include "../Assistant/UnicodeText.h"
#include "../Assistant/ZorviGenerateAudioService.h"
#include "../Utils/Reactive/NotificationCenter.h"
#include "../Utils/Reactive/NotificationPayload.h"
#include "ActionExecutor.h"
#include "ClipGeneration.h"
#include "EditViewModel.h"
#include "MusicContextBuilder.h"
#include "GeneratedAudioFiles.h"
#include "GenerationPrompts.h"

#include "ZorviEngineBindings.h"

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
               && p["operation"].is_string() && p["operation"].get<std::string>() == "place_midi";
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

void endWithoutRun (WeakRef<EditViewModel> edit, const juce::var& userInfo)
{
    if (const auto* info = userInfo.getDynamicObject())
        RegenerationEnd { std::move (edit), info->getProperty ("clipId").toString().toStdString() };
}
} // namespace

void PromptViewModel::setupRegenerationListener()
{
    cancellables += services.notificationCentre->addObserver (notifications::regenerateAudioClip, [weak = weakSelf.ref()] (const Notification& n) {
        line ("\xF0\x9F\x8E\xB5 PromptViewModel: Received regenerateAudioClip notification");
        auto* vm = weak.get();
        if (vm == nullptr)
            return;
        const auto* info = n.userInfo.getDynamicObject();
        const auto* clip = info != nullptr ? payloadOf<AudioClip> (info->getProperty ("clip")) : nullptr;
        const auto* metadata = info != nullptr ? payloadOf<GeneratedClipMetadata> (info->getProperty ("metadata")) : nullptr;
        if (clip == nullptr || metadata == nullptr)
        {
            line (info == nullptr ? "\xE2\x9A\xA0\xEF\xB8\x8F PromptViewModel: No userInfo in notification"
                                  : "\xE2\x9A\xA0\xEF\xB8\x8F PromptViewModel: No clip or metadata in notification userInfo");
            // A request that cannot run still ends: its clip is not left spinning.
            endWithoutRun (vm->editViewModel, n.userInfo);
            return;
        }
        line ("\xF0\x9F\x8E\xB5 PromptViewModel: Starting regeneration task for clip '" + clip->name + "'");
        regenerateAudioForClip (weak, *clip, *metadata).start();
    });
    cancellables += services.notificationCentre->addObserver (notifications::regenerateMidiClip, [weak = weakSelf.ref()] (const Notification& n) {
        auto* vm = weak.get();
        if (vm == nullptr)
            return;
        const auto* info = n.userInfo.getDynamicObject();
        const auto* clip = info != nullptr ? payloadOf<AudioClip> (info->getProperty ("clip")) : nullptr;
        const auto* metadata = info != nullptr ? payloadOf<GeneratedClipMetadata> (info->getProperty ("metadata")) : nullptr;
        if (clip == nullptr || metadata == nullptr)
        {
            line ("\xE2\x9A\xA0\xEF\xB8\x8F PromptViewModel: Invalid midi regeneration notification");
            if (clip != nullptr)
                RegenerationEnd { vm->editViewModel, clip->id };
            return;
        }
        regenerateMidiClip (weak, *clip, *metadata).start();
    });
}

AssistantTask<void> PromptViewModel::regenerateAudioForClip (WeakRef<PromptViewModel> weak, AudioClip clip, GeneratedClipMetadata metadata)
{
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return;
    const RegenerationEnd end { vm->editViewModel, clip.id };
    auto step = assistant::StepContext::on (vm->services.scheduler);
    step.runOffMessageThread = vm->services.runOffMessageThread;
    const auto fail = [&weak] (const std::string& text) {
        line ("\xE2\x9D\x8C Error regenerating audio: " + text);
        if (auto* self = weak.get())
            self->errorMessage = "Failed to regenerate audio: " + text;
    };

    line ("\xF0\x9F\x8E\xB5 Regenerating audio for clip '" + clip.name + "'\n\xF0\x9F\x8E\xB5 Provider: " + metadata.generationProvider);
    vm->services.analytics.track ("ai_regeneration_requested", { { "mode", "audio" }, { "regeneration_type", "audio" } });

    // The backend's generation when it can answer now; else the provider the
    // clip was made with, which may well be available when the backend is not.
    auto providerName = assistant::trimBlanksAndLineBreaks (metadata.generationProvider);
    if (assistant::lowercased (providerName) == "zorvi agent")
        providerName = "zorvigenerate";
    auto provider = vm->aiService->getAudioProvider ("zorvigenerate");
    if (provider == nullptr || ! provider->isAvailable())
        if (auto recorded = vm->aiService->getAudioProvider (providerName); recorded != nullptr)
            provider = recorded;
    if (provider == nullptr)
    {
        const auto available = assistant::joinLines (vm->aiService->getAvailableAudioProviders(), ", ");
        line ("\xE2\x9A\xA0\xEF\xB8\x8F Audio provider '" + providerName + "' not available");
        vm->errorMessage = "Audio provider '" + providerName + "' is not available. Available providers: " + available;
        co_return;
    }
    if (vm->currentProvider.get() != providerName)
    {
        vm->currentProvider = providerName;
        vm->isAudioMode = true;
    }

    // The prompt for the session as it is now: the tracks that sound with the
    // clip, read before the first wait, then the key and tempo.
    const auto basePrompt = metadata.originalPrompt.value_or (metadata.generationPrompt);
    const int soloDuration = metadata.generationDuration ? (int) std::trunc (*metadata.generationDuration) : 15;
    const auto plainDuration = metadata.generationDuration ? std::optional<int> ((int) std::trunc (*metadata.generationDuration)) : std::nullopt;
    std::vector<std::string> lines;
    std::optional<std::int64_t> engineTrackId;
    if (const auto* edit = vm->editViewModel.get())
    {
        lines = generation::trackLines (edit->tracks.get(), edit->clips.get(), clip.startTime, clip.startTime + clip.duration);
        if (clip.trackId >= 0 && clip.trackId < (std::int64_t) edit->tracks->size())
            engineTrackId = edit->tracks.get()[(std::size_t) clip.trackId].engineTrackId;
    }
    generation::RegenerationSession session;
    {
        auto builder = *vm->contextBuilder;
        auto task = builder.buildContext (vm->buildCurrentSessionContext(), false, false, step);
        auto built = co_await task;
        vm = weak.get();
        if (vm == nullptr)
            co_return;
        if (built)
            session = { true, built->key, built->tempo };
    }
    const auto prompt = generation::regenerationPrompt (basePrompt, session, lines, (double) clip.duration);
    const auto lowered = assistant::lowercased (basePrompt);
    const auto instrument = generation::extractRequestedInstrument (lowered);
    const auto negative = instrument ? generation::negativeStylesForSoloInstrument (*instrument) : std::vector<std::string>();
    auto backend = std::dynamic_pointer_cast<ZorviGenerateAudioService> (provider);
    auto compose = std::dynamic_pointer_cast<ElevenLabsAudioService> (provider);
    const bool solo = instrument && ! negative.empty() && (backend != nullptr || compose != nullptr);
    const auto positive = instrument ? generation::positiveStylesForSoloInstrument (*instrument) : std::vector<std::string>();

    auto generateWork = [provider, backend, compose, solo, prompt, positive, negative, soloDuration, plainDuration, token = step.cancellation] {
        if (solo)
            return backend != nullptr ? backend->generateSoloInstrument (prompt, positive, negative, soloDuration, token)
                                      : compose->generateSoloInstrument (prompt, positive, negative, soloDuration, token);
        return provider->generateAudio (prompt, plainDuration, std::nullopt, std::nullopt, token);
    };
    auto generating = assistant::onWorker (step, generateWork);
    auto answer = co_await generating;
    vm = weak.get();
    if (vm == nullptr)
        co_return;
    if (const auto* e = std::get_if<AudioGenerationError> (&answer))
    {
        fail (e->description());
        co_return;
    }
    auto result = std::get<AudioGenerationResult> (std::move (answer));
    if (solo)
        line ("\xF0\x9F\x8E\xB5 Regeneration: Used composition plan with negative styles for solo " + *instrument);

    // The new take is checked (it opens as sound) before the old clip is touched.
    const auto wanted = result.duration > (double) clip.duration ? std::optional<double> ((double) clip.duration) : std::nullopt;
    auto writeWork = [bytes = std::make_shared<std::string> (std::move (result.audioData)),
                      fileName = generatedAudio::generateFileNameFromPrompt (basePrompt, result.format), wanted, engine = vm->engineInstance()] {
        return generatedAudio::writeGeneratedAudio (engine, *bytes, fileName, wanted);
    };
    auto writing = assistant::onWorker (step, writeWork);
    const auto written = co_await writing;
    vm = weak.get();
    if (vm == nullptr)
        co_return;
    if (! written.file)
    {
        fail (written.failure);
        co_return;
    }
    auto* edit = vm->editViewModel.get();
    if (edit == nullptr)
    {
        vm->errorMessage = "EditViewModel not available to replace regenerated clip.";
        co_return;
    }

    // The track again by its engine id, the old clip by its id: either may
    // have moved or gone while the provider worked.
    std::optional<std::int64_t> position;
    for (std::size_t i = 0; i < edit->tracks->size(); ++i)
        if (engineTrackId && edit->tracks.get()[i].engineTrackId == *engineTrackId)
            position = (std::int64_t) i;
    const auto& clipsNow = edit->clips.get();
    const auto old = std::find_if (clipsNow.begin(), clipsNow.end(), [&clip] (const AudioClip& c) { return c.id == clip.id; });
    if (! position || old == clipsNow.end())
    {
        fail ("the clip or its track is no longer in the session; nothing was changed");
        co_return;
    }
    const auto oldClip = *old;

    const GeneratedClipMetadata record (prompt, metadata.generationContext, metadata.generationProvider, metadata.generationDuration,
                                        metadata.generationTimestamp, basePrompt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    auto bridge = vm->engineInstance();
    const bool held = bridge != nullptr && bridge->beginUndoStep();
    const auto placed = edit->loadAudioFileToTrack (*written.file, *position, clip.startTime, record);
    if (! placed)
    {
        // The old clip stays where it was: the session keeps one of the two.
        if (held)
            (void) bridge->endUndoStep();
        fail ("the new take could not be placed (" + placed.failure + "); the original clip is kept");
        co_return;
    }
    auto removing = assistant::completion<bool> (step, [edit, oldClip] (std::function<void (bool)> deliver) {
        edit->deleteClipForReplacement (oldClip, std::move (deliver));
    });
    const bool removed = co_await removing;
    if (held)
        (void) bridge->endUndoStep();
    vm = weak.get();
    if (vm == nullptr)
        co_return;
    if (! removed)
    {
        vm->errorMessage = "The new take was added beside the original clip, which could not be removed.";
        co_return;
    }
    line ("\xF0\x9F\x8E\xB5 Successfully regenerated and replaced audio clip");
}

AssistantTask<void> PromptViewModel::regenerateMidiClip (WeakRef<PromptViewModel> weak, AudioClip clip, GeneratedClipMetadata metadata)
{
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return;
    line ("\xF0\x9F\x8E\xB5 Regenerating MIDI clip '" + clip.name + "'");
    if (vm->editViewModel.get() == nullptr)
    {
        line ("\xE2\x9A\xA0\xEF\xB8\x8F EditViewModel not available for MIDI regeneration");
        co_return;
    }
    const RegenerationEnd end { vm->editViewModel, clip.id };
    auto step = assistant::StepContext::on (vm->services.scheduler);
    step.runOffMessageThread = vm->services.runOffMessageThread;
    const auto fail = [&weak] (const std::string& text) {
        line ("\xE2\x9D\x8C Error regenerating MIDI clip: " + text);
        if (auto* self = weak.get())
            self->errorMessage = "Failed to regenerate MIDI clip: " + text;
    };

    if (assistant::lowercased (vm->currentProvider.get()) != assistant::lowercased (metadata.generationProvider))
        vm->setProvider (metadata.generationProvider);
    if (assistant::lowercased (vm->mode.get()) != "midi")
        vm->mode = std::string ("midi");

    // The track by its engine id: the lane may move while the model answers.
    std::optional<std::int64_t> engineTrackId;
    if (const auto* edit = vm->editViewModel.get())
        if (clip.trackId >= 0 && clip.trackId < (std::int64_t) edit->tracks->size())
            engineTrackId = edit->tracks.get()[(std::size_t) clip.trackId].engineTrackId;

    const auto basePrompt = metadata.originalPrompt.value_or (metadata.generationPrompt);
    const auto snapshot = vm->buildCurrentSessionContext();
    vm->currentContext = snapshot;
    const double clipSeconds = (double) clip.duration;
    const auto prompt = basePrompt + generation::midiLengthConstraint (clipSeconds, snapshot.tempo);
    vm->services.analytics.track ("ai_regeneration_requested", { { "mode", "midi" }, { "regeneration_type", "midi" } });
    const GeneratedClipMetadata record (prompt, metadata.generationContext, metadata.generationProvider, clipSeconds,
                                        Date::fromUnixSeconds ((double) juce::Time::currentTimeMillis() / 1000.0), basePrompt,
                                        metadata.requestedKeyOrScale, std::nullopt, std::nullopt, std::nullopt, std::nullopt);

    std::optional<MusicContext> music;
    {
        auto builder = *vm->contextBuilder;
        auto task = builder.buildContext (snapshot, false, true, step);
        music = co_await task;
        vm = weak.get();
        if (vm == nullptr)
            co_return;
    }
    if (! music)
    {
        fail ("The session could not be read.");
        co_return;
    }

    AIOptions options;
    options.temperature = 0.7;
    auto service = vm->aiService;
    const ContextSystemPrompt contextPrompt = [music = *music] { return music.systemPrompt(); };
    auto asking = assistant::completion<AIResult> (step, [service, prompt, contextPrompt, options, token = step.cancellation] (std::function<void (AIResult)> deliver) {
        service->processPrompt (
            prompt, contextPrompt, options, [deliver] (const AIResult& r) { deliver (r); }, token);
    });
    const auto answer = co_await asking;
    vm = weak.get();
    if (vm == nullptr)
        co_return;
    if (const auto* error = std::get_if<AIError> (&answer))
    {
        fail (error->description());
        co_return;
    }
    const auto actions = std::get<AIResponse> (answer).actions;

    // The reply's actions, the placement and the removal of the old clip are
    // one request of the executor: one undo step.
    auto executor = vm->actionExecutor;
    auto request = executor->beginRequest();
    std::vector<ActionResult> results;
    for (int attempt = 0; attempt < 2 && ! placedGeneratedClip (results); ++attempt)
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
                co_return;
        }
        // Placement reads the selection and the cursor, which another run may
        // have moved: aim them at this clip again, on its lane as it is now.
        auto* edit = vm->editViewModel.get();
        std::optional<std::int64_t> lane;
        if (edit != nullptr)
            for (std::size_t i = 0; i < edit->tracks->size(); ++i)
                if (engineTrackId && edit->tracks.get()[i].engineTrackId == *engineTrackId)
                    lane = (std::int64_t) i;
        if (! lane)
        {
            fail ("the clip's track is no longer in the session; nothing was changed");
            co_return;
        }
        ClipGeneration::aimAtClip (*edit, clip, *lane);
        // The record travels with this batch alone.
        executor->setPendingMidiMetadata (record, clip.id);
        auto running = executor->executeActions (actions, snapshot, step.cancellation);
        results = co_await running;
        vm = weak.get();
        if (vm == nullptr)
            co_return;
    }
    if (! placedGeneratedClip (results))
    {
        line ("\xE2\x9D\x8C MIDI regeneration failed: could not insert regenerated MIDI");
        vm->errorMessage = "Failed to regenerate MIDI clip: could not insert regenerated MIDI. The original clip is kept: " + placementFailure (results);
        co_return;
    }

    // The new clip is in the session: only now does the old one go.
    auto* edit = vm->editViewModel.get();
    bool deleted = false;
    if (edit != nullptr)
    {
        const auto& clipsNow = edit->clips.get();
        const auto old = std::find_if (clipsNow.begin(), clipsNow.end(), [&clip] (const AudioClip& c) { return c.id == clip.id; });
        if (old != clipsNow.end())
        {
            const auto oldClip = *old;
            ActionExecutor::openUndoStep (*request);
            auto removing = assistant::completion<bool> (step, [edit, oldClip] (std::function<void (bool)> deliver) {
                edit->deleteClipForReplacement (oldClip, std::move (deliver));
            });
            deleted = co_await removing;
            vm = weak.get();
            if (vm == nullptr)
                co_return;
            if (deleted)
                if (auto* e = vm->editViewModel.get())
                    e->removeGeneratedMidiMetadata (clip.id);
        }
    }
    request.reset();
    line (std::string ("\xF0\x9F\x8E\xB5 MIDI clip regeneration complete (inserted=true, deleted_old=") + (deleted ? "true" : "false") + ")");
    if (! deleted)
        vm->errorMessage = "The regenerated MIDI clip was added beside the original clip, which could not be removed.";
}

} // namespace korimbale
