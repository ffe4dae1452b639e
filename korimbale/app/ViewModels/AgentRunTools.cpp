// The tools the agents run directly on the session: the transport, the music
// and session context, and audio generation placed as a clip. Everything runs
// on the message thread; a call whose time is up (or whose request ended)
// is stopped down to the provider's request and never places its clip after
// the agent was told it failed.
#include "AgentRun.h"
#include "RequestPipelineRequest.h"

#include "../Assistant/AgentTools.h"
#include "../Assistant/AssistantText.h"
#include "../Assistant/CheckedDownload.h"
#include "../Assistant/ElevenLabsAudioService.h"
#include "../Assistant/GenerationVocabulary.h"
#include "../Assistant/UnicodeText.h"
#include "../Assistant/ZorviGenerateAudioService.h"
#include "ActionExecutor.h"
#include "AutoMixRun.h"
#include "EditViewModel.h"
#include "GeneratedAudioFiles.h"
#include "StemPlacement.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{
using assistant::AssistantTask;
using namespace promptrequest;

namespace
{
using Answer = AgentRun::Answer;

/** A tool stopped by its deadline before it changed anything. */
Answer stoppedInTime() { return { false, "{}", true }; }

bool isStopped (const std::shared_ptr<const CancellationToken>& stop) { return stop != nullptr && stop->isCancelled(); }

AssistantTask<Answer> answerNow (Answer a) { co_return a; }

/** The selection, the cursor and the tracks, read once. */
agenttools::Placement placementIn (const EditViewModel& edit)
{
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

std::optional<AssistantTask<AgentRun::Answer>> AgentRun::runBuiltInTool (WeakRef<AgentRun> weak, const std::string& normalised,
                                                                         const std::string& argumentsJSON,
                                                                         std::shared_ptr<const CancellationToken> stop)
{
    auto* run = weak.get();
    if (run == nullptr)
        return std::nullopt;
    const auto now = [] (Answer a) { return answerNow (std::move (a)); };
    if (normalised == "get_session_context")
        return now (run->sessionContext());
    if (normalised == "transport_control")
    {
        if (isStopped (stop))
            return now (stoppedInTime());
        auto r = run->pipeline.autoMix().transportControl (argumentsJSON);
        return now ({ r.success, std::move (r.resultJSON) });
    }
    if (normalised == "get_music_context")
    {
        auto r = run->pipeline.autoMix().musicContext();
        return now ({ r.success, std::move (r.resultJSON) });
    }
    if (normalised == "generate_audio")
        return generateAudio (std::move (weak), argumentsJSON, std::move (stop));
    return std::nullopt;
}

AgentRun::Answer AgentRun::sessionContext()
{
    agenttools::SessionContextInput input;
    input.transport = pipeline.autoMix().transport();
    const auto music = surface.shownMusicContext();
    if (music)
        input.music = &*music;
    std::vector<AudioClip> clips;
    std::vector<SectionMarker> markers;
    if (const auto* edit = pipeline.edit())
    {
        clips = edit->clips.get();
        markers = edit->sectionMarkers.get();
        // The arrangement's clips carry no notes: a clip on a MIDI track is a
        // MIDI clip all the same.
        const auto& tracks = edit->tracks.get();
        for (auto& c : clips)
            if (! c.midiNotes
                && std::any_of (tracks.begin(), tracks.end(), [&c] (const Track& t) { return t.id == c.trackId && t.type == TrackType::midi; }))
                c.midiNotes = std::vector<MidiNote>();
    }
    input.clips = &clips;
    input.markers = &markers;
    return { true, agenttools::sessionContextJSON (input) };
}

/** The steps of "generate_audio", the tool the agent calls and the audio it made on its own side. */
struct AgentRun::GenerateAudioSteps
{
    static Answer unavailable() { return Answer { false, R"({"error":"prompt_view_model_unavailable"})" }; }

    struct Run
    {
        agenttools::GenerateAudioArguments arguments;
        std::string prompt, providerName;
        std::shared_ptr<AudioProvider> provider;
        /** Where the clip goes, read once: what the person does meanwhile does not move it. */
        agenttools::Placement place;
        double target = 30.0;
        int seconds = 30;
        float insertAt = 0.0f;
        std::optional<std::int64_t> targetEngineId;
        std::string enriched, lower;
        std::optional<std::string> instrument;
        std::vector<std::string> negative;
        assistant::StepContext step;
        std::optional<AudioGenerationResult> result;
        std::optional<juce::File> file;
    };

    /** The provider, the prompt and the session, in that order; the refusal when one is missing. */
    static std::optional<Answer> prepare (AgentRun& vm, Run& run, const std::string& argumentsJSON)
    {
        using agenttools::errorJSON;
        const auto available = vm.pipeline.serviceHandle()->getAvailableAudioProviders();
        if (available.empty())
            return Answer { false, errorJSON ("no_audio_providers_available") };
        run.arguments = agenttools::generateAudioArguments (argumentsJSON);
        if (! run.arguments.prompt || run.arguments.prompt->empty())
            return Answer { false, errorJSON ("missing_prompt") };
        run.prompt = *run.arguments.prompt;
        run.providerName = run.arguments.provider;
        if (run.providerName.empty())
            run.providerName = vm.surface.defaultAudioProvider().value_or (available.front());
        run.provider = vm.pipeline.serviceHandle()->getAudioProvider (run.providerName);
        if (run.provider == nullptr)
            return Answer { false, errorJSON ("audio_provider_not_available", { { "provider", run.providerName } }) };
        auto* edit = vm.pipeline.edit();
        if (edit == nullptr)
            return Answer { false, errorJSON ("edit_view_model_unavailable") };

        run.place = placementIn (*edit);
        const auto& place = run.place;
        run.target = run.arguments.durationSeconds ? *run.arguments.durationSeconds : place.usesSelection() ? place.selectionLength()
                                                                                                            : 30.0;
        run.seconds = agenttools::requestSeconds (run.target);
        run.insertAt = agenttools::insertTime (run.arguments.insert, place);
        const auto targetIndex = agenttools::targetAudioTrackIndex (place);
        run.targetEngineId = targetIndex ? std::optional<std::int64_t> (place.tracks[(std::size_t) *targetIndex].engineTrackId) : std::nullopt;
        run.step = assistant::StepContext::on (vm.services.scheduler);
        run.step.runOffMessageThread = vm.services.runOffMessageThread;
        return std::nullopt;
    }

    /** The prompt with the session's key, chords and tempo; the solo road. */
    static void enrich (const AgentRun& vm, Run& run)
    {
        std::vector<std::string> logs;
        run.lower = assistant::lowercased (run.prompt);
        run.instrument = generation::extractRequestedInstrument (run.lower);
        run.negative = run.instrument ? generation::negativeStylesForSoloInstrument (*run.instrument) : std::vector<std::string>();
        const auto music = vm.surface.shownMusicContext();
        // The provider's bound holds for what it is sent: the solo prompt made
        // of the enriched one on the solo road.
        const auto sentAs = [&run] (const std::string& enriched) {
            return solo (run) ? generation::soloInstrumentPrompt (*run.instrument, enriched, run.lower) : enriched;
        };
        run.enriched = agenttools::enrichedPrompt (run.prompt, music ? &*music : nullptr, run.place, logs, run.provider->promptCharacterBound(), sentAs);
        for (const auto& l : logs)
            line (l);
    }

    static bool solo (const Run& run) { return run.instrument && ! run.negative.empty(); }

    static std::function<AudioResult()> providerCall (const Run& run, std::shared_ptr<const CancellationToken> stop)
    {
        const auto provider = run.provider;
        const auto seconds = run.seconds;
        if (! solo (run))
            return [provider, enriched = run.enriched, words = run.prompt, seconds, stop] {
                return provider->generateAudio (enriched, seconds, std::nullopt, std::nullopt, stop, words);
            };
        auto prompt = generation::soloInstrumentPrompt (*run.instrument, run.enriched, run.lower);
        auto positive = generation::positiveStylesForSoloInstrument (*run.instrument);
        auto backend = std::dynamic_pointer_cast<ZorviGenerateAudioService> (provider);
        auto compose = std::dynamic_pointer_cast<ElevenLabsAudioService> (provider);
        return [provider, backend, compose, prompt, positive, negative = run.negative, words = run.prompt, seconds, stop] {
            if (backend != nullptr)
                return backend->generateSoloInstrument (prompt, positive, negative, seconds, stop);
            if (compose != nullptr)
                return compose->generateSoloInstrument (prompt, positive, negative, seconds, stop);
            return provider->generateAudio (prompt, seconds, std::nullopt, std::nullopt, stop, words);
        };
    }

    /** The provider's call, off the message thread, stopped with the call;
        then the file in the temporary folder, opened by the engine's reader,
        cut to the selection when the audio received is longer. An answer ends the call. */
    static AssistantTask<std::optional<Answer>> generate (WeakRef<AgentRun> weak, std::shared_ptr<Run> run,
                                                          std::shared_ptr<const CancellationToken> stop)
    {
        using agenttools::errorJSON;
        AudioResult answer = AudioGenerationError (AudioGenerationError::Kind::generationFailed, "no answer");
        {
            auto generating = assistant::onWorker (run->step, providerCall (*run, stop));
            answer = co_await generating;
        }
        auto* vm = weak.get();
        if (vm == nullptr)
            co_return unavailable();
        if (isStopped (stop))
            co_return stoppedInTime();
        if (const auto* e = std::get_if<AudioGenerationError> (&answer))
            co_return Answer { false, errorJSON ("audio_generation_failed", { { "message", e->description() } }) };
        auto result = std::get<AudioGenerationResult> (std::move (answer));
        if (solo (*run))
            line ("\xF0\x9F\x8E\xB5 Agent generate_audio: Used composition plan with negative styles for solo " + *run->instrument);

        // Cut to the length the tool answers whenever the audio received is
        // longer, whatever length the provider says it made: the clip placed
        // and the result agree.
        const std::optional<double> wanted = run->place.usesSelection() ? std::optional<double> (run->target) : std::nullopt;
        generatedAudio::WrittenAudio written;
        {
            auto writeWork = [bytes = std::make_shared<std::string> (std::move (result.audioData)), fetched = result.audioFile, prompt = run->prompt, wanted,
                              takes = vm->pipeline.engine().takes(), folder = vm->services.temporaryFolder] {
                return takes.write (*bytes, fetched, prompt, wanted, folder);
            };
            auto writing = assistant::onWorker (run->step, writeWork);
            written = co_await writing;
        }
        if (weak.get() == nullptr)
            co_return unavailable();
        if (isStopped (stop))
        {
            if (written.file)
                generatedAudio::releaseTake (*written.file);
            co_return stoppedInTime();
        }
        if (! written.file)
            co_return Answer { false, errorJSON ("audio_generation_failed", { { "message", written.failure } }) };
        run->file = *written.file;
        co_return std::nullopt;
    }

    /** The clip, in the request's one undo step; the stop was looked at on
        this same turn of the message thread. */
    static Answer place (AgentRun& vm, const Run& run)
    {
        using agenttools::errorJSON;
        if (vm.pipeline.edit() == nullptr)
        {
            generatedAudio::releaseTake (*run.file);
            return Answer { false, errorJSON ("edit_view_model_unavailable") };
        }
        const auto& place = run.place;
        const GeneratedClipMetadata metadata (run.prompt,
                                              place.usesSelection() ? std::optional<std::string> ("Selection: " + printed ("%.2f", place.selectionLength()) + "s")
                                                                    : std::nullopt,
                                              run.providerName, run.target, Date::fromUnixSeconds (juce::Time::currentTimeMillis() / 1000.0), run.prompt,
                                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        auto placed = vm.placeAudio (*run.file, run.arguments.insert == "new_track" ? std::nullopt : run.targetEngineId, run.insertAt, metadata);
        // The session has its own copy now, or no track took it: the take
        // in the temporary folder has served either way.
        generatedAudio::releaseTake (*run.file);
        if (! placed.placed)
            return Answer { false, errorJSON ("audio_insert_failed") };

        json::OrderedJson details;
        details["provider"] = run.providerName;
        details["duration_seconds"] = run.target;
        details["insert_time"] = json::floatForJson (run.insertAt);
        details["insert_track_index"] = placed.trackIndex ? json::OrderedJson (*placed.trackIndex) : json::OrderedJson();
        details["inserted_on_new_track"] = placed.onNewTrack;
        details["track_name"] = placed.trackName;
        // The agent hears the file's name; the person's folders are none of its business.
        details["audio_file_path"] = run.file->getFileName().toStdString();
        return Answer { true, json::write (json::OrderedJson { { "success", true }, { "message", "Generated and inserted audio" }, { "details", details } }) };
    }

    //==============================================================================
    // The agent's own audio

    /** The download, with the checks of every address from outside, under a
        hidden name of the program's own; then the take named from the prompt
        and what its bytes are, never from what the server calls it. */
    static AssistantTask<generatedAudio::WrittenAudio> download (WeakRef<AgentRun> weak, agenttools::ServerAudioOutput output,
                                                                 std::string originalUserPrompt, assistant::StepContext step,
                                                                 std::shared_ptr<const CancellationToken> stop)
    {
        const auto temporary = weak.get()->services.temporaryFolder;
        CheckedDownloadRequest request;
        request.url = output.url;
        request.destination = temporary.getChildFile (".agent-audio-" + juce::Uuid().toString() + ".download");
        request.cancellation = stop;
        request.refusalOfAudio = [takes = weak.get()->pipeline.engine().takes()] (const juce::File& file) { return takes.refusalOf (file); };
        auto work = [request, temporary, prompt = std::move (originalUserPrompt)] {
            const auto fetched = checkedDownload (*CurlHttpClient::shared(), request);
            if (! fetched)
                return generatedAudio::WrittenAudio { std::nullopt, fetched.failure, {} };
            return generatedAudio::keepFetchedAudio (*fetched.file, prompt, temporary);
        };
        auto downloading = assistant::onWorker (step, work);
        co_return co_await downloading;
    }

    /** The file cut to `seconds` off the message thread (the cut file replaces it). */
    static AssistantTask<juce::File> trimmed (WeakRef<AgentRun> weak, juce::File file, double seconds, assistant::StepContext step)
    {
        auto trimming = assistant::onWorker (step, [takes = weak.get()->pipeline.engine().takes(), file, seconds, folder = weak.get()->services.temporaryFolder] {
            return takes.trim (file, seconds, folder);
        });
        const auto result = co_await trimming;
        if (const auto* kept = std::get_if<juce::File> (&result); kept != nullptr && *kept != file)
        {
            generatedAudio::releaseTake (file);
            co_return *kept;
        }
        co_return file;
    }

    /** Where the agent's audio goes, read once it is here, and the length it is cut to. */
    struct Destination
    {
        agenttools::Placement place;
        std::optional<std::int64_t> target;
        std::string mode;
        std::optional<double> trimTo;
    };

    static Destination destinationOf (const EditViewModel& edit, const agenttools::ServerAudioOutput& output)
    {
        Destination d { placementIn (edit), std::nullopt, output.insert, std::nullopt };
        d.target = agenttools::targetAudioTrackIndex (d.place);
        if (d.place.usesSelection() && d.target && d.mode == "new_track")
            d.mode = "selection";
        const bool selectionMode = d.mode != "cursor" && d.mode != "new_track";
        d.trimTo = selectionMode && d.place.usesSelection() ? std::optional<double> (d.place.selectionLength()) : output.durationSeconds;
        return d;
    }

    /** The agent's audio placed with its record; why not, when no track took it. */
    static std::optional<std::string> placeOwnAudio (AgentRun& vm, const juce::File& file, const Destination& d, const std::string& originalUserPrompt)
    {
        const auto& place = d.place;
        const GeneratedClipMetadata metadata (originalUserPrompt,
                                              place.usesSelection() ? std::optional<std::string> ("Selection: " + printed ("%.2f", place.selectionLength()) + "s")
                                                                    : std::nullopt,
                                              recordedProvider (vm), d.trimTo, Date::fromUnixSeconds (juce::Time::currentTimeMillis() / 1000.0),
                                              originalUserPrompt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        const auto targetEngineId = d.target && d.mode != "new_track" ? std::optional<std::int64_t> (place.tracks[(std::size_t) *d.target].engineTrackId)
                                                                      : std::nullopt;
        const auto placed = vm.placeAudio (file, targetEngineId, agenttools::insertTime (d.mode, place), metadata);
        if (! placed.placed)
            return placed.failure.empty() ? std::string ("no track took it") : "no track took it: " + placed.failure;
        line ("\xF0\x9F\x8E\xB5 Agent generate_audio: placed the agent's audio on " + placed.trackName);
        return std::nullopt;
    }

    /** The provider the clip's record names: the backend's generation when it is there. */
    static std::string recordedProvider (const AgentRun& vm)
    {
        const auto available = vm.pipeline.serviceHandle()->getAvailableAudioProviders();
        if (std::any_of (available.begin(), available.end(), [] (const std::string& n) { return assistant::lowercased (n) == "zorvigenerate"; }))
            return "zorvigenerate";
        if (const auto resolved = vm.surface.defaultAudioProvider())
            return *resolved;
        return available.empty() ? std::string ("unknown") : available.front();
    }
};

AssistantTask<AgentRun::Answer> AgentRun::generateAudio (WeakRef<AgentRun> weak, std::string argumentsJSON,
                                                         std::shared_ptr<const CancellationToken> stop)
{
    using Steps = GenerateAudioSteps;
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return Steps::unavailable();
    auto run = std::make_shared<Steps::Run>();
    if (auto refused = Steps::prepare (*vm, *run, argumentsJSON))
        co_return std::move (*refused);
    Steps::enrich (*vm, *run);
    auto generating = Steps::generate (weak, run, stop);
    if (auto ended = co_await generating)
        co_return std::move (*ended);
    co_return Steps::place (*weak.get(), *run);
}

AgentRun::AudioPlacement AgentRun::placeAudio (const juce::File& file, std::optional<std::int64_t> targetEngineTrackId, float startTime,
                                               const GeneratedClipMetadata& metadata)
{
    AudioPlacement out;
    auto* edit = pipeline.edit();
    if (edit == nullptr)
    {
        out.failure = "no session is open";
        return out;
    }
    pipeline.openRequestUndoStep();
    if (targetEngineTrackId)
    {
        // Found again by its engine id: tracks may have moved while the audio was made.
        const auto& tracks = edit->tracks.get();
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (tracks[i].engineTrackId == *targetEngineTrackId && agenttools::isValidAudioTrackIndex ((std::int64_t) i, tracks))
            {
                const auto placed = edit->loadAudioFileToTrack (file, (std::int64_t) i, startTime, metadata);
                if (placed)
                    return { true, false, (std::int64_t) i, placed.trackName, {} };
                line ("PromptViewModel: the target track did not take the generated audio: " + placed.failure);
                break;
            }
    }
    const auto placed = edit->loadAudioFileToNewTrack (file, startTime, metadata);
    if (! placed)
        line ("PromptViewModel: a new track did not take the generated audio: " + placed.failure);
    return { (bool) placed, true, std::nullopt, placed.trackName, placed.failure };
}

//==============================================================================
AssistantTask<std::vector<std::string>> AgentRun::placeOutputsOf (WeakRef<AgentRun> weak, std::vector<AIToolOutput> outputs,
                                                                  std::string originalUserPrompt,
                                                                  std::shared_ptr<const CancellationToken> stop)
{
    std::vector<std::string> notes;
    std::size_t takes = 0, leftOut = 0;
    // One after another: the guard of each address sees the ones before it.
    for (auto& output : outputs)
    {
        if (assistant::lowercased (assistant::trimBlanksAndLineBreaks (output.toolName)) != "generate_audio")
            continue;
        // A reply places as many takes as a split has stems, no more.
        if (++takes > agenttools::maximumAudioOutputsPerReply)
        {
            ++leftOut;
            continue;
        }
        if (weak.get() == nullptr || isStopped (stop))
            co_return notes;
        auto handling = placeOutput (weak, std::move (output.result), originalUserPrompt, stop);
        if (const auto why = co_await handling)
            notes.push_back ("The agent's audio take " + std::to_string (takes) + " was not placed: " + *why + ".");
    }
    if (leftOut > 0)
    {
        notes.push_back (std::to_string (leftOut) + " more audio take" + (leftOut == 1 ? "" : "s") + " the agent listed " + (leftOut == 1 ? "was" : "were")
                         + " left out (a reply places at most " + std::to_string (agenttools::maximumAudioOutputsPerReply) + ").");
        line ("\xE2\x9A\xA0\xEF\xB8\x8F Agent generate_audio: " + std::to_string (leftOut) + " audio outputs beyond the first "
              + std::to_string (agenttools::maximumAudioOutputsPerReply) + " were left out");
    }
    co_return notes;
}

AssistantTask<std::optional<std::string>> AgentRun::placeOutput (WeakRef<AgentRun> weak, json::Json result,
                                                                 std::string originalUserPrompt,
                                                                 std::shared_ptr<const CancellationToken> stop)
{
    using Steps = GenerateAudioSteps;
    auto* vm = weak.get();
    if (vm == nullptr || vm->pipeline.edit() == nullptr)
        co_return std::nullopt;
    const auto output = agenttools::serverAudioOutput (result);
    if (! output)
        co_return std::nullopt;
    if (! output->refusal.empty())
    {
        line ("\xE2\x9A\xA0\xEF\xB8\x8F Agent generate_audio: refused an output: " + output->refusal);
        co_return output->refusal;
    }
    // Taken before the first suspension: a second handling of the same
    // address, in this reply or another, finds it and stops.
    if (! vm->recentlyInsertedAudioURLs.insert (output->url).second)
        co_return std::nullopt;
    const auto forget = [&output] (AgentRun* still, const std::string& why) {
        if (still != nullptr)
            still->recentlyInsertedAudioURLs.erase (output->url);
        line ("\xE2\x9A\xA0\xEF\xB8\x8F Agent generate_audio: " + why);
    };
    const auto ended = [&weak, &stop] {
        auto* still = weak.get();
        return still == nullptr || still->pipeline.edit() == nullptr || isStopped (stop);
    };
    constexpr const char* endedEarly = "the request ended before the downloaded audio was placed";

    auto step = assistant::StepContext::on (vm->services.scheduler);
    step.runOffMessageThread = vm->services.runOffMessageThread;
    auto downloading = Steps::download (weak, *output, originalUserPrompt, step, stop);
    const auto fetched = co_await downloading;
    if (! fetched.file)
    {
        forget (weak.get(), "failed to download audio_url: " + fetched.failure);
        co_return fetched.failure;
    }
    auto file = *fetched.file;
    if (ended())
    {
        generatedAudio::releaseTake (file);
        forget (weak.get(), endedEarly);
        co_return endedEarly;
    }

    // Where it goes, read now that the audio is here.
    const auto destination = Steps::destinationOf (*weak.get()->pipeline.edit(), *output);
    if (destination.trimTo && *destination.trimTo > 0.0)
    {
        auto trimming = Steps::trimmed (weak, file, *destination.trimTo, step);
        file = co_await trimming;
        if (ended())
        {
            generatedAudio::releaseTake (file);
            forget (weak.get(), endedEarly);
            co_return endedEarly;
        }
    }
    const auto refused = Steps::placeOwnAudio (*weak.get(), file, destination, originalUserPrompt);
    // Its copy is in the session, or no track took it: either way the take
    // in the temporary folder is done with.
    generatedAudio::releaseTake (file);
    if (refused)
    {
        forget (weak.get(), "failed to insert downloaded audio into session: " + *refused);
        co_return *refused;
    }
    co_return std::nullopt;
}

AssistantTask<std::vector<std::string>> AgentRun::placeOutputs (std::vector<AIToolOutput> outputs, std::string originalUserPrompt,
                                                                std::shared_ptr<const CancellationToken> stop)
{
    return placeOutputsOf (weakSelf.ref(), std::move (outputs), std::move (originalUserPrompt), std::move (stop));
}

} // namespace korimbale
