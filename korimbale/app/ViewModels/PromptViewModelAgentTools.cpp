// The tools the agents run directly on the session: the transport, the music
// and session context, and audio generation placed as a clip. Everything runs
// on the message thread; a call whose time is up (or whose request ended)
// is stopped down to the provider's request and never places its clip after
// the agent was told it failed.
#include "PromptViewModelRequest.h"

#include "../Assistant/AgentTools.h"
#include "../Assistant/AssistantText.h"
#include "../Assistant/CheckedDownload.h"
#include "../Assistant/ElevenLabsAudioService.h"
#include "../Assistant/GenerationVocabulary.h"
#include "../Assistant/UnicodeText.h"
#include "../Assistant/ZorviGenerateAudioService.h"
#include "ActionExecutor.h"
#include "EditViewModel.h"
#include "GeneratedAudioFiles.h"
#include "StemPlacement.h"

#include "ZorviEngineBindings.h"

#include <cmath>

namespace korimbale
{
using assistant::AssistantTask;
using namespace promptrequest;

namespace
{
using Answer = PromptViewModel::AgentToolAnswer;

/** A tool stopped by its deadline before it changed anything. */
Answer stoppedInTime() { return { false, "{}", true }; }

// A null token counts as not stopped, so callers without a stop can pass nullptr.
bool isStopped (const std::shared_ptr<const CancellationToken>& stop) { return stop != nullptr && stop->isCancelled(); }

// Wraps a finished answer as a task, so that tools which answer at once and the one that suspends
// share a return type.
AssistantTask<Answer> answerNow (Answer a) { co_return a; }

/** The selection, the cursor and the tracks, read once. */
agenttools::Placement placementIn (const EditViewModel& edit)
{
    // The result is a snapshot taken on the message thread. The coroutines below keep it across
    // their suspensions, so its track indices may go stale; that is why they remember a track's
    // engine id as well.
    agenttools::Placement place;
    place.hasSelection = edit.hasActiveSelection.get();
    place.selectionStart = edit.selectionStartTime.get();
    place.selectionEnd = edit.selectionEndTime.get();
    place.cursorTime = edit.cursorTime.get();
    place.selectedTrackIndices = edit.selectedTrackIndices.get();
    place.cursorTrackIndex = edit.cursorTrackIndex.get();
    place.tracks = edit.tracks.get();
    return place;
}
} // namespace

// An empty optional means that no built-in tool ran, either because the name is not one of these
// four or because the model is gone. The name is compared exactly, so it has to arrive already
// normalised. Three of the tools finish inside this call and come back as completed tasks;
// generate_audio returns a task that still has to be awaited.
std::optional<AssistantTask<PromptViewModel::AgentToolAnswer>> PromptViewModel::runBuiltInAgentTool (WeakRef<PromptViewModel> weak, const std::string& normalised,
                                                                                                     const std::string& argumentsJSON,
                                                                                                     std::shared_ptr<const CancellationToken> stop)
{
    auto* vm = weak.get();
    if (vm == nullptr)
        return std::nullopt;
    const auto now = [] (Answer a) { return answerNow (std::move (a)); };
    if (normalised == "get_session_context")
        return now (vm->executeGetSessionContext());
    if (normalised == "transport_control")
    {
        vm->bindAutoMixEngineIfUnset();
        // The last look at the stop before the transport is touched: a call that is already over
        // must not start or move playback. The context tools skip this test because they answer
        // with a reading of the session.
        if (isStopped (stop))
            return now (stoppedInTime());
        auto r = vm->autoMixService->handleTransportControlToolCall (argumentsJSON);
        return now ({ r.success, std::move (r.resultJSON) });
    }
    if (normalised == "get_music_context")
    {
        vm->bindAutoMixEngineIfUnset();
        auto r = vm->autoMixService->musicContextResult (vm->buildAutoMixSnapshot());
        return now ({ r.success, std::move (r.resultJSON) });
    }
    if (normalised == "generate_audio")
        return executeGenerateAudioTool (std::move (weak), argumentsJSON, std::move (stop));
    return std::nullopt;
}

PromptViewModel::AgentToolAnswer PromptViewModel::executeGetSessionContext()
{
    agenttools::SessionContextInput input;
    bindAutoMixEngineIfUnset();
    // The engine is held weakly by the service. When it is gone the transport stays unset in the
    // input instead of being filled with zeros.
    if (const auto engine = autoMixService->engineInstance.lock())
        input.transport = agenttools::TransportState { engine->isPlaying(), engine->currentTime(), engine->duration() };
    const auto music = musicContext.get();
    // The input stores bare pointers to music, clips and markers, so these locals must outlive the
    // sessionContextJSON call at the end.
    if (music)
        input.music = &*music;
    // Declared outside the test so that the input gets valid pointers in either case; without an
    // edit model both lists are simply empty.
    std::vector<AudioClip> clips;
    std::vector<SectionMarker> markers;
    if (const auto* edit = editViewModel.get())
    {
        clips = edit->clips.get();
        markers = edit->sectionMarkers.get();
    }
    input.clips = &clips;
    input.markers = &markers;
    return { true, agenttools::sessionContextJSON (input) };
}

// Runs in three stretches on the message thread, split by two awaits: the provider's call and the
// writing of the file. The arguments are taken by value because the coroutine outlives its
// caller's strings. After each await the model is fetched again from the weak reference, as the
// raw pointer may dangle by then, and the stop is tested before the answer is used. Failures come
// back as an Answer with an error JSON for the agent.
AssistantTask<PromptViewModel::AgentToolAnswer> PromptViewModel::executeGenerateAudioTool (WeakRef<PromptViewModel> weak, std::string argumentsJSON,
                                                                                           std::shared_ptr<const CancellationToken> stop)
{
    using agenttools::errorJSON;
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return Answer { false, R"({"error":"prompt_view_model_unavailable"})" };

    // 1. to 6. The provider, the prompt and the session, in that order.
    const auto available = vm->aiService->getAvailableAudioProviders();
    if (available.empty())
        co_return Answer { false, errorJSON ("no_audio_providers_available") };
    const auto arguments = agenttools::generateAudioArguments (argumentsJSON);
    if (! arguments.prompt || arguments.prompt->empty())
        co_return Answer { false, errorJSON ("missing_prompt") };
    const auto prompt = *arguments.prompt;
    std::string providerName = arguments.provider;
    // Without a provider in the arguments the resolved default is taken, then the first one
    // available. The front() is valid because an empty list has already returned.
    if (providerName.empty())
        providerName = vm->resolveDefaultAudioProviderName().value_or (available.front());
    const auto provider = vm->aiService->getAudioProvider (providerName);
    if (provider == nullptr)
        co_return Answer { false, errorJSON ("audio_provider_not_available", { { "provider", providerName } }) };
    auto* edit = vm->editViewModel.get();
    if (edit == nullptr)
        co_return Answer { false, errorJSON ("edit_view_model_unavailable") };

    // 7. Where the clip goes, read once: what the person does meanwhile does not move it.
    const auto place = placementIn (*edit);
    // An explicit duration wins over the selection, and 30 seconds is the last resort. With a
    // selection of 8 seconds and an argument of 12 the target is 12; without the argument it is 8.
    const double target = arguments.durationSeconds ? *arguments.durationSeconds : place.usesSelection() ? place.selectionLength()
                                                                                                         : 30.0;
    // The provider gets whole seconds, while the unrounded target is kept for the cut and for the
    // clip's record.
    const int seconds = agenttools::requestSeconds (target);
    const float insertAt = agenttools::insertTime (arguments.insert, place);
    const auto targetIndex = agenttools::targetAudioTrackIndex (place);
    // The index is good just for this snapshot. The engine id is what survives the wait, and
    // placeAgentAudio looks the track up by it.
    const auto targetEngineId = targetIndex ? std::optional<std::int64_t> (place.tracks[(std::size_t) *targetIndex].engineTrackId) : std::nullopt;

    // 8. 9. The prompt with the session's key, chords and tempo; the solo road.
    std::vector<std::string> logs;
    const auto music = vm->musicContext.get();
    const auto enriched = agenttools::enrichedPrompt (prompt, music ? &*music : nullptr, place, logs);
    for (const auto& l : logs)
        line (l);
    const auto lower = assistant::lowercased (prompt);
    const auto instrument = generation::extractRequestedInstrument (lower);
    // An empty list here means no solo road: it stays empty without a recognised instrument, and
    // the test below asks for both.
    const auto negative = instrument ? generation::negativeStylesForSoloInstrument (*instrument) : std::vector<std::string>();

    // 10. The provider's call, off the message thread, stopped with the call.
    std::function<AudioResult()> work;
    // The closure runs on a worker, so it holds copies and shared pointers and never reaches for
    // the model.
    if (instrument && ! negative.empty())
    {
        auto solo = generation::soloInstrumentPrompt (*instrument, enriched, lower);
        auto positive = generation::positiveStylesForSoloInstrument (*instrument);
        // Each cast yields null when the provider is of another type. The closure tries the two
        // services that take style lists first; another provider gets the solo prompt through the
        // plain call, without the lists.
        auto backend = std::dynamic_pointer_cast<ZorviGenerateAudioService> (provider);
        auto compose = std::dynamic_pointer_cast<ElevenLabsAudioService> (provider);
        work = [provider, backend, compose, solo, positive, negative, seconds, stop] {
            if (backend != nullptr)
                return backend->generateSoloInstrument (solo, positive, negative, seconds, stop);
            if (compose != nullptr)
                return compose->generateSoloInstrument (solo, positive, negative, seconds, stop);
            return provider->generateAudio (solo, seconds, std::nullopt, std::nullopt, stop);
        };
    }
    else
        work = [provider, enriched, seconds, stop] { return provider->generateAudio (enriched, seconds, std::nullopt, std::nullopt, stop); };
    // The step is made before the first await and reused for the file work, so the later code does
    // not need the model just to reach a worker.
    auto step = assistant::StepContext::on (vm->services.scheduler);
    step.runOffMessageThread = vm->services.runOffMessageThread;
    // Holds a failure until the await overwrites it, so it cannot be taken for audio.
    AudioResult answer = AudioGenerationError (AudioGenerationError::Kind::generationFailed, "no answer");
    {
        auto generating = assistant::onWorker (step, work);
        answer = co_await generating;
    }
    vm = weak.get();
    if (vm == nullptr)
        co_return Answer { false, R"({"error":"prompt_view_model_unavailable"})" };
    // Tested before the provider's error: a stopped call may well come back as a failure, and the
    // agent should hear that it was stopped, not that generation failed.
    if (isStopped (stop))
        co_return stoppedInTime();
    if (const auto* e = std::get_if<AudioGenerationError> (&answer))
        co_return Answer { false, errorJSON ("audio_generation_failed", { { "message", e->description() } }) };
    auto result = std::get<AudioGenerationResult> (std::move (answer));
    if (instrument && ! negative.empty())
        line ("\xF0\x9F\x8E\xB5 Agent generate_audio: Used composition plan with negative styles for solo " + *instrument);

    // 11. 12. The file in the temporary folder, opened by the engine's reader,
    // cut to the selection when the provider gave more.
    const std::optional<double> wanted = place.usesSelection() && result.duration > target ? std::optional<double> (target) : std::nullopt;
    generatedAudio::WrittenAudio written;
    {
        // The bytes are moved into a shared pointer, so copying the closure does not copy the
        // audio. Only audioData is moved out of the result; its format is still read for the file
        // name.
        auto writeWork = [bytes = std::make_shared<std::string> (std::move (result.audioData)),
                          fileName = generatedAudio::generateFileNameFromPrompt (prompt, result.format), wanted, engine = vm->engineInstance()] {
            return generatedAudio::writeGeneratedAudio (engine, *bytes, fileName, wanted);
        };
        auto writing = assistant::onWorker (step, writeWork);
        written = co_await writing;
    }
    vm = weak.get();
    if (vm == nullptr)
        co_return Answer { false, R"({"error":"prompt_view_model_unavailable"})" };
    if (isStopped (stop))
        co_return stoppedInTime();
    if (! written.file)
        co_return Answer { false, errorJSON ("audio_generation_failed", { { "message", written.failure } }) };

    // 13. The clip, in the request's one undo step; the stop was looked at
    // on this same turn of the message thread.
    edit = vm->editViewModel.get();
    // The edit model is read again, since the session may have closed during the two awaits and
    // the earlier pointer may be stale.
    if (edit == nullptr)
        co_return Answer { false, errorJSON ("edit_view_model_unavailable") };
    const GeneratedClipMetadata metadata (prompt,
                                          place.usesSelection() ? std::optional<std::string> ("Selection: " + printed ("%.2f", place.selectionLength()) + "s")
                                                                : std::nullopt,
                                          providerName, target, Date::fromUnixSeconds (juce::Time::currentTimeMillis() / 1000.0), prompt, std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // An empty track id sends the clip straight to a new track. That happens when the arguments
    // ask for one or when the snapshot had no audio track to target.
    auto placed = vm->placeAgentAudio (*written.file, arguments.insert == "new_track" ? std::nullopt : targetEngineId, insertAt, metadata);
    if (! placed.placed)
        co_return Answer { false, errorJSON ("audio_insert_failed") };

    json::OrderedJson details;
    details["provider"] = providerName;
    details["duration_seconds"] = target;
    details["insert_time"] = json::floatForJson (insertAt);
    // Null when the clip went to a new track, because placeAgentAudio reports an index just for an
    // existing one.
    details["insert_track_index"] = placed.trackIndex ? json::OrderedJson (*placed.trackIndex) : json::OrderedJson();
    details["inserted_on_new_track"] = placed.onNewTrack;
    details["track_name"] = placed.trackName;
    // The agent hears the file's name; the person's folders are none of its business.
    details["audio_file_path"] = written.file->getFileName().toStdString();
    co_return Answer { true, json::write (json::OrderedJson { { "success", true }, { "message", "Generated and inserted audio" }, { "details", details } }) };
}

// Tries the target track first and falls back to a new one, so a track that vanished, is no longer
// a valid audio track or refuses the file does not lose the audio. The returned fields are, in
// order, whether it was placed, whether the new-track road was taken, the index and the track's
// name.
PromptViewModel::AgentAudioPlacement PromptViewModel::placeAgentAudio (const juce::File& file, std::optional<std::int64_t> targetEngineTrackId, float startTime,
                                                                       const GeneratedClipMetadata& metadata)
{
    AgentAudioPlacement out;
    auto* edit = editViewModel.get();
    if (edit == nullptr)
        return out;
    // Opened before either load, so that the clip and a track made for it fall into the step of
    // the request in flight. Without such a request, or without its undo step, the placement goes
    // ahead on its own.
    if (inFlight.request != nullptr && inFlight.request->undoStep != nullptr)
        ActionExecutor::openUndoStep (*inFlight.request->undoStep);
    if (targetEngineTrackId)
    {
        // Found again by its engine id: tracks may have moved while the audio was made.
        const auto& tracks = edit->tracks.get();
        // A track that stood at index 2 when the audio was asked for and stands at 4 now is found
        // at 4, and 4 is the index reported. After a load the loop returns or breaks at once, so
        // the track list is not read again once the load may have changed it.
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (tracks[i].engineTrackId == *targetEngineTrackId && agenttools::isValidAudioTrackIndex ((std::int64_t) i, tracks))
            {
                const auto placed = edit->loadAudioFileToTrack (file, (std::int64_t) i, startTime, metadata);
                if (placed)
                    return { true, false, (std::int64_t) i, placed.trackName };
                line ("PromptViewModel: the target track did not take the generated audio: " + placed.failure);
                break;
            }
    }
    const auto placed = edit->loadAudioFileToNewTrack (file, startTime, metadata);
    if (! placed)
        line ("PromptViewModel: a new track did not take the generated audio: " + placed.failure);
    // On this road the second field is true even when the load failed; the first one tells whether
    // there is a clip.
    return { (bool) placed, true, std::nullopt, placed.trackName };
}

//==============================================================================
AssistantTask<void> PromptViewModel::handleAgentToolOutputsIfNeeded (WeakRef<PromptViewModel> weak, std::vector<AIToolOutput> outputs,
                                                                     std::string originalUserPrompt, std::shared_ptr<const CancellationToken> stop)
{
    // One after another: the guard of each address sees the ones before it.
    for (auto& output : outputs)
    {
        // Names are compared trimmed and in lower case, and outputs of other tools are passed
        // over.
        if (assistant::lowercased (assistant::trimBlanksAndLineBreaks (output.toolName)) != "generate_audio")
            continue;
        // Tested before each output, so a stop during one download keeps the next from starting.
        if (weak.get() == nullptr || isStopped (stop))
            co_return;
        // The result is moved out, so each output can be handled just once; weak, the prompt and
        // the stop are copied for the next round.
        auto handling = handleAgentGenerateAudioToolOutput (weak, std::move (output.result), originalUserPrompt, stop);
        co_await handling;
    }
}

// Takes audio that was made elsewhere and is known here by its address: it claims the address,
// downloads, corrects the file's extension, trims and places. The placement is read after the
// download, unlike in executeGenerateAudioTool, which reads it before the audio is made. Endings
// after the claim that place nothing go through forget, which gives the address back.
AssistantTask<void> PromptViewModel::handleAgentGenerateAudioToolOutput (WeakRef<PromptViewModel> weak, json::Json result, std::string originalUserPrompt,
                                                                         std::shared_ptr<const CancellationToken> stop)
{
    auto* vm = weak.get();
    if (vm == nullptr || vm->editViewModel.get() == nullptr)
        co_return;
    const auto output = agenttools::serverAudioOutput (result);
    if (! output)
        co_return;
    // Taken before the first suspension: a second handling of the same
    // address, in this reply or another, finds it and stops.
    if (! vm->recentlyInsertedAgentAudioURLs.insert (output->url).second)
        co_return;
    // Removes the claim so that the same address can be tried again. The model may be null by now;
    // then just the log line is written. A successful placement skips this, which keeps the
    // address from being placed twice.
    const auto forget = [&output] (PromptViewModel* still, const std::string& why) {
        if (still != nullptr)
            still->recentlyInsertedAgentAudioURLs.erase (output->url);
        line ("\xE2\x9A\xA0\xEF\xB8\x8F Agent generate_audio: " + why);
    };

    // The download, with the checks of every address from outside.
    auto step = assistant::StepContext::on (vm->services.scheduler);
    step.runOffMessageThread = vm->services.runOffMessageThread;
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
    CheckedDownloadRequest request;
    request.url = output->url;
    request.destination = temporary.getChildFile (generatedAudio::generateFileNameFromPrompt (originalUserPrompt, agenttools::downloadExtension (*output, {})));
    // The same token goes to the download, so a stop can end it early and not merely be noticed
    // afterwards.
    request.cancellation = stop;
    // The closure keeps hold of the engine itself, because it is used on the worker, where the
    // model must not be touched.
    request.refusalOfAudio = [engine = vm->engineInstance()] (const juce::File& file) { return StemPlacement::refusalOfAudio (engine.get(), file); };
    CheckedDownload fetched;
    {
        auto downloading = assistant::onWorker (step, [request] { return checkedDownload (*CurlHttpClient::shared(), request); });
        fetched = co_await downloading;
    }
    // Fetched before the failure test because forget needs it; it may be null, and forget allows
    // for that.
    vm = weak.get();
    if (! fetched)
    {
        forget (vm, "failed to download audio_url: " + fetched.failure);
        co_return;
    }
    auto file = *fetched.file;
    // Only the answer's type can name a format the output and its address did not.
    if (const auto extension = agenttools::downloadExtension (*output, fetched.contentType); file.getFileExtension().substring (1).toStdString() != extension)
    {
        const auto renamed = temporary.getChildFile (generatedAudio::generateFileNameFromPrompt (originalUserPrompt, extension));
        // The test for an existing file matters because moveFileTo replaces its destination. If
        // the name is taken or the move fails, the download keeps its first name and is still
        // placed.
        if (! renamed.exists() && file.moveFileTo (renamed))
            file = renamed;
    }
    if (vm == nullptr || vm->editViewModel.get() == nullptr || isStopped (stop))
    {
        forget (vm, "the request ended before the downloaded audio was placed");
        co_return;
    }

    // Where it goes, read now that the audio is here.
    auto* edit = vm->editViewModel.get();
    const auto place = placementIn (*edit);
    const auto target = agenttools::targetAudioTrackIndex (place);
    auto mode = output->insert;
    // A selection with an audio track to hold it overrides the request for a new track. With 8
    // seconds selected on an audio track, "new_track" becomes "selection", and the audio is
    // trimmed to 8 seconds and put on that track.
    if (place.usesSelection() && target && mode == "new_track")
        mode = "selection";
    const bool selectionMode = mode != "cursor" && mode != "new_track";
    // Any mode other than "cursor" and "new_track" counts as selection mode. Without a selection
    // to fit, or in those two modes, the length stated by the output is used, and if it stated
    // none nothing is trimmed.
    const std::optional<double> trimTo = selectionMode && place.usesSelection() ? std::optional<double> (place.selectionLength()) : output->durationSeconds;
    if (trimTo && *trimTo > 0.0)
    {
        auto trimming = assistant::onWorker (step, [engine = vm->engineInstance(), file, seconds = *trimTo] {
            return engine != nullptr ? generatedAudio::trimAudioFile (*engine, file, seconds) : generatedAudio::TrimResult (std::string ("no engine"));
        });
        const auto trimmed = co_await trimming;
        // A trim that failed holds text instead of a file, and the untrimmed download is then
        // placed. The comparison with file keeps the audio from being deleted when the trim handed
        // back the same file.
        if (const auto* kept = std::get_if<juce::File> (&trimmed); kept != nullptr && *kept != file)
        {
            file.deleteFile();
            file = *kept;
        }
        // Trimming was another suspension, so the model, the session and the stop are all tested
        // again before anything is placed.
        vm = weak.get();
        if (vm == nullptr || vm->editViewModel.get() == nullptr || isStopped (stop))
        {
            forget (vm, "the request ended before the downloaded audio was placed");
            co_return;
        }
    }

    const auto available = vm->aiService->getAvailableAudioProviders();
    // This name goes just into the clip's record: the listed zorvigenerate first, then the
    // default, then the first available, and "unknown" when there is none.
    std::string provider = "unknown";
    if (std::any_of (available.begin(), available.end(), [] (const std::string& n) { return assistant::lowercased (n) == "zorvigenerate"; }))
        provider = "zorvigenerate";
    else if (const auto resolved = vm->resolveDefaultAudioProviderName())
        provider = *resolved;
    else if (! available.empty())
        provider = available.front();
    const GeneratedClipMetadata metadata (originalUserPrompt,
                                          place.usesSelection() ? std::optional<std::string> ("Selection: " + printed ("%.2f", place.selectionLength()) + "s")
                                                                : std::nullopt,
                                          provider, trimTo, Date::fromUnixSeconds (juce::Time::currentTimeMillis() / 1000.0), originalUserPrompt, std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // Cursor mode still uses the selected audio track; the mode then changes the time and not the
    // track. The adjusted mode is used here and for the insert time, so the two agree.
    const auto targetEngineId = target && mode != "new_track" ? std::optional<std::int64_t> (place.tracks[(std::size_t) *target].engineTrackId) : std::nullopt;
    const auto placed = vm->placeAgentAudio (file, targetEngineId, agenttools::insertTime (mode, place), metadata);
    if (! placed.placed)
        forget (vm, "failed to insert downloaded audio into session");
    else
        line ("\xF0\x9F\x8E\xB5 Agent generate_audio: placed the agent's audio on " + placed.trackName);
}

} // namespace korimbale
