// A generated audio clip made again from its record: a new take of the same
// request from its provider, checked and cut to the clip, placed on the same
// track at the same time before the old clip goes, all one undo step. Every
// ending takes the clip out of the set of clips being made again.
#include "PromptViewModelRequest.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/ElevenLabsAudioService.h"
#include "../Assistant/GenerationVocabulary.h"
#include "../Assistant/UnicodeText.h"
#include "../Assistant/ZorviGenerateAudioService.h"
#include "../Utils/Reactive/NotificationCenter.h"
#include "../Utils/Reactive/NotificationPayload.h"
#include "EditViewModel.h"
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
    // A MIDI clip is not made again yet: the request is refused in words,
    // and its clip stops showing as busy.
    cancellables += services.notificationCentre->addObserver (notifications::regenerateMidiClip, [weak = weakSelf.ref()] (const Notification& n) {
        auto* vm = weak.get();
        if (vm == nullptr)
            return;
        const auto* info = n.userInfo.getDynamicObject();
        if (const auto* clip = info != nullptr ? payloadOf<AudioClip> (info->getProperty ("clip")) : nullptr)
            RegenerationEnd { vm->editViewModel, clip->id };
        vm->errorMessage = "Regenerating a generated MIDI clip is not available yet; ask for the part again in the assistant.";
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

} // namespace korimbale
