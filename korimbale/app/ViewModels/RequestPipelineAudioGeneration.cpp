// A request for music rather than an edit: the selection fixes the length,
// the time and the track; the session's key, chords, tracks and tempo go into
// the prompt; an audio provider answers off the message thread; the audio is
// written, trimmed to the selection, placed with its generation record inside
// the request's one undo step, and the conversation says where it went.
#include "RequestPipelineRequest.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/ElevenLabsAudioService.h"
#include "../Assistant/UnicodeText.h"
#include "../Assistant/ZorviGenerateAudioService.h"
#include "EditViewModel.h"
#include "GeneratedAudioFiles.h"
#include "GenerationPrompts.h"

#include "ZorviEngineBindings.h"

#include <cmath>
#include <set>

namespace korimbale
{
using assistant::AssistantTask;
using namespace promptrequest;

namespace
{
/** What the person reads for a provider's failure. */
std::string errorText (const AudioGenerationError& e)
{
    // A generationFailed error is shown by its bare message; the other kinds go through
    // description().
    return e.kind() == AudioGenerationError::Kind::generationFailed ? e.message() : e.description();
}

/** Which of a generation's endings the conversation reports. */
enum class Placing
{
    // Chosen only when the caller asked for it and there is neither a selected track nor a usable
    // time range.
    newTrack,
    // The audio track picked when the run began; if it refuses the clip, placeClip falls back to a
    // new track.
    target,
    // Nothing is added to the session, and the audio stays playable from the conversation.
    none
};

} // namespace

/** The steps of one generation, over the run's one value. */
struct RequestPipeline::AudioGenerationSteps
{
    // Held through a shared_ptr by the steps that suspend, so it outlives any one of them. Each
    // step fills fields that later ones read without checking, so the order in
    // handleAudioGeneration matters.
    struct Run
    {
        std::string originalUserPrompt;
        bool forceInsertOnNewTrackWhenNoSelection = false;
        std::string providerName;
        std::shared_ptr<AudioProvider> provider;

        // The selection, read once: edits made while the provider works do not change this run.
        bool hasActiveSelection = false;
        // These defaults stand when no session is open: 120 BPM, with the insert point at 0
        // seconds.
        float selectionStart = 0.0f, selectionEnd = 0.0f, bpm = 120.0f, cursor = 0.0f;
        MusicalTimeMap ruler;
        // Positions in the track list, not engine ids. The set is ordered, so walking it meets the
        // lowest position first.
        std::set<std::int64_t> selected;
        std::vector<Track> tracks;
        std::vector<AudioClip> clips;
        // Stricter than hasActiveSelection: the range must also have its start before its end.
        bool usingSelection = false;
        int durationSeconds = 30;
        float insertTime = 0.0f;
        // The position as it was when the run began, good for reading the tracks snapshot and for
        // messages. It may no longer fit the live list once the provider has answered.
        std::optional<std::int64_t> targetIndex;
        // Set together with targetIndex; this is what finds the track again if the list has been
        // reordered.
        std::optional<std::int64_t> targetEngineId;

        MusicContext music;
        generation::AudioRequestInput input;
        generation::AudioRequestPlan plan;
        // This and compose are the same object as provider, seen as its concrete type. Each is
        // null when the provider is not of that type.
        std::shared_ptr<ZorviGenerateAudioService> backend;
        std::shared_ptr<ElevenLabsAudioService> compose;
        // At most one of these is true; with both false the run takes the plain generateAudio
        // call.
        bool lyricsRoad = false, soloRoad = false;

        // Empty until askProvider succeeds; writeAudio dereferences it and moves the audio bytes
        // out of it.
        std::optional<AudioGenerationResult> result;
        // In seconds, measured around the provider's call; the analytics multiply it by 1000.
        double generationTime = 0.0;
        // Set only once the file is written and the run was not cancelled; placeClip and
        // placeAndReport dereference it.
        std::optional<juce::File> audioFile;
        /** What the take's bytes are ("mp3", "wav" ...), for the conversation's player. */
        std::string audioFormat;
    };

    /** The provider, by its name in any case; its own availability is its to judge. */
    static bool findProvider (RequestPipeline& pipeline, Run& run, const std::optional<std::string>& providerNameOverride)
    {
        // A name given by the caller wins over the provider chosen on the surface. The name is
        // kept because failures, the analytics and the clip's record all quote it.
        run.providerName = providerNameOverride ? *providerNameOverride : pipeline.surface.chosenProvider();
        run.provider = pipeline.aiService->getAudioProvider (run.providerName);
        if (run.provider != nullptr)
            return true;
        // The failure is told to the person here, so the caller ends with done() and not with a
        // second error.
        pipeline.appendMessage (ConversationMessage::make (ConversationMessage::MessageRole::assistant, "Error: Audio provider '" + run.providerName + "' not available"));
        pipeline.surface.conversationChanged();
        return false;
    }

    static void readSelection (const RequestPipeline& pipeline, Run& run)
    {
        // Without an open session the run still goes on with the defaults of Run, an empty track
        // list and no target.
        if (const auto* edit = pipeline.bound.edit.get())
        {
            run.hasActiveSelection = edit->hasActiveSelection.get();
            run.selectionStart = edit->selectionStartTime.get();
            run.selectionEnd = edit->selectionEndTime.get();
            run.selected = edit->selectedTrackIndices.get();
            run.bpm = edit->bpm.get();
            run.ruler = edit->timeMap();
            run.cursor = edit->cursorTime.get();
            run.tracks = edit->tracks.get();
            run.clips = edit->clips.get();
        }
        // The tempo becomes a divisor below, so zero, a negative value, an infinity or NaN is
        // replaced before it is used.
        if (! (std::isfinite (run.bpm) && run.bpm > 0.0f))
            run.bpm = 120.0f;
        run.usingSelection = run.hasActiveSelection && run.selectionStart < run.selectionEnd;
        // Providers are asked for whole seconds. A selection of 7.6 s asks for 8, and writeAudio
        // later fits the take to the unrounded 7.6 when there is a target track.
        run.durationSeconds = run.usingSelection ? (int) std::lround (run.selectionEnd - run.selectionStart) : 30;
        // With a usable range the clip starts where the range starts, otherwise at the cursor as
        // it stood at this moment.
        run.insertTime = run.usingSelection ? run.selectionStart : run.cursor;
        // The first selected audio track, by position: a MIDI track is never a target.
        for (const auto index : run.selected)
            if (index >= 0 && index < (std::int64_t) run.tracks.size() && run.tracks[(std::size_t) index].type == TrackType::audio)
            {
                // The bounds check above comes before the lookup, since the selected positions and
                // the track list are separate values. With positions 0 (MIDI), 2 and 3 (both
                // audio) selected, the target is 2.
                run.targetIndex = index;
                run.targetEngineId = run.tracks[(std::size_t) index].engineTrackId;
                break;
            }
        // Bars are counted as four beats: at 120 BPM a bar is 60 / 120 * 4 = 2 s, so a selection
        // of 8 s prints as 4.00 bars.
        if (run.usingSelection)
            line ("\xF0\x9F\x8E\xB5 Selection: " + printed ("%.2f", (double) ((run.selectionEnd - run.selectionStart) / (60.0f / run.bpm * 4.0f)))
                  + " bars, " + printed ("%.2f", (double) (run.selectionEnd - run.selectionStart)) + " seconds; "
                  + (run.targetIndex ? "audio track " + std::to_string (*run.targetIndex + 1) : std::string ("no audio track selected")));
        else
            line ("\xF0\x9F\x8E\xB5 No selection found, using default duration: 30 seconds");
    }

    /** The session as the music context reads it. */
    static AssistantTask<StageEnd> readMusic (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request, std::shared_ptr<Run> run)
    {
        auto* pipeline = weak.get();
        if (pipeline == nullptr)
            co_return gone();
        // A context already on show is used as it is, and the step then finishes without
        // suspending; only without one is the session read anew.
        if (const auto shown = pipeline->surface.shownMusicContext())
            run->music = *shown;
        else
        {
            // Copied into this coroutine's frame, so the build does not lean on the pipeline's own
            // builder while it is suspended.
            auto builder = *pipeline->builder;
            auto task = builder.buildContext (pipeline->buildCurrentSessionContext(), false, false, request->step);
            auto built = co_await task;
            // The pipeline may have been destroyed during the wait, so the pointer taken before it
            // must not be used again. The same check follows the other waits in these steps.
            pipeline = weak.get();
            if (pipeline == nullptr)
                co_return gone();
            if (! built)
            {
                auto out = failed ("The session could not be read.", "Error");
                out.provider = pipeline->surface.chosenProvider();
                co_return out;
            }
            run->music = *built;
        }
        // Tested on both paths, so a cancel made while the context was being built ends the run
        // before a provider is asked.
        if (request->step.isCancelled())
            co_return cancelled();
        // For every step that returns a StageEnd, an empty value means go on to the next one and a
        // value ends the run with that outcome.
        co_return std::nullopt;
    }

    /** The prompt and the road. */
    static void planRequest (Run& run)
    {
        auto& input = run.input;
        input.userPrompt = run.originalUserPrompt;
        input.usingSelection = run.usingSelection;
        input.selectionStart = run.selectionStart;
        input.selectionEnd = run.selectionEnd;
        input.bpm = run.bpm;
        input.ruler = run.ruler;
        // Needs a provider, which findProvider has ensured before this step is reached.
        input.promptBound = run.provider->promptCharacterBound();
        // Left empty without a range. The same lines are used again in metadataOf as the clip's
        // existing instruments.
        if (run.usingSelection)
            input.trackLines = generation::trackLines (run.tracks, run.clips, run.selectionStart, run.selectionEnd);
        input.sessionKey = run.music.key;
        input.tempo = run.music.tempo;
        if (run.music.chordProgression)
            for (const auto& c : run.music.chordProgression->chords)
                input.chords.emplace_back (c.name, c.time);
        // Everything below follows from this plan; the input stays in the run because the clip's
        // record reads it later.
        run.plan = generation::planAudioRequest (input);
        const auto& plan = run.plan;
        if (plan.requestedKeyOrScale)
            line ("\xF0\x9F\x8E\xB5 Audio Generation: User requested key/scale override: " + *plan.requestedKeyOrScale
                  + ". Ignoring detected chord progression.");
        if (plan.instrumentSpecific)
            line ("\xF0\x9F\x8E\xB5 Detected instrument-specific request, rewrote prompt for solo instrument generation");

        // Lyrics and solo calls exist only on these two concrete services, so a provider of
        // another type gets two null pointers and the plain road.
        run.backend = std::dynamic_pointer_cast<ZorviGenerateAudioService> (run.provider);
        run.compose = std::dynamic_pointer_cast<ElevenLabsAudioService> (run.provider);
        const bool ownRoads = run.backend != nullptr || run.compose != nullptr;
        // Lyrics come first. A plan with four lyric lines, an instrument and three negative styles
        // takes the lyrics road, and soloRoad stays false.
        run.lyricsRoad = ! plan.lyricLines.empty() && ownRoads;
        // The test for an instrument is also what lets askProvider dereference plan.instrument
        // when it logs this road.
        run.soloRoad = ! run.lyricsRoad && plan.instrument && ! plan.negativeStyles.empty() && ownRoads;
        // The request was marked for lyrics but cannot take that road, either for want of lines or
        // for want of a provider that sings them; it continues on one of the others.
        if (plan.hasLyricsMarker && ! run.lyricsRoad)
            line ("\xE2\x9A\xA0\xEF\xB8\x8F No lyrics found or unsupported provider, using regular generation");
        if (run.lyricsRoad)
            line ("\xF0\x9F\x8E\xB5 Found " + std::to_string (plan.lyricLines.size()) + " lyric lines: " + assistant::joinLines (plan.lyricLines, ", ")
                  + "\n\xF0\x9F\x8E\xB5 Generating music with lyrics using " + (run.backend != nullptr ? "Zorvi Generate" : "ElevenLabs"));
    }

    /** The provider's call on the run's road. */
    static std::function<AudioResult()> providerCall (const Run& run, std::shared_ptr<const CancellationToken> cancellation)
    {
        // The returned call owns copies of all it needs, so the worker thread running it never
        // touches the Run. On the two special roads at least one of backend and compose is set,
        // which makes the fallback to compose valid.
        const auto durationSeconds = run.durationSeconds;
        if (run.lyricsRoad)
            return [backend = run.backend, compose = run.compose, style = run.plan.lyricsStyle, lines = run.plan.lyricLines, durationSeconds, cancellation] {
                return backend != nullptr ? backend->generateMusicWithLyrics (style, lines, durationSeconds, cancellation)
                                          : compose->generateMusicWithLyrics (style, lines, durationSeconds, cancellation);
            };
        if (run.soloRoad)
            return [backend = run.backend, compose = run.compose, prompt = run.plan.enhancedPrompt, positive = run.plan.positiveStyles,
                    negative = run.plan.negativeStyles, durationSeconds, cancellation] {
                return backend != nullptr ? backend->generateSoloInstrument (prompt, positive, negative, durationSeconds, cancellation)
                                          : compose->generateSoloInstrument (prompt, positive, negative, durationSeconds, cancellation);
            };
        // Only this road also passes the person's own words, next to the prompt built from them.
        return [provider = run.provider, prompt = run.plan.enhancedPrompt, words = run.originalUserPrompt, durationSeconds, cancellation] {
            return provider->generateAudio (prompt, durationSeconds, std::nullopt, std::nullopt, cancellation, words);
        };
    }

    /** The provider's call, off the message thread; a cancel does not wait for it. */
    static AssistantTask<StageEnd> askProvider (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request, std::shared_ptr<Run> run)
    {
        auto& step = request->step;
        // Built before the wait, while still on the calling side; from here the worker has only
        // its own copies and the cancellation token.
        const auto work = providerCall (*run, std::shared_ptr<const CancellationToken> (step.cancellation));
        // The counter is in milliseconds, so it is divided by 1000 to keep the mark in seconds.
        const double startMark = juce::Time::getMillisecondCounterHiRes() / 1000.0;
        std::optional<AudioResult> answer;
        {
            auto ask = [request, work] (std::function<void (std::optional<AudioResult>)> deliver) {
                // Calling wake delivers an empty answer, which resumes the coroutine at once
                // although the provider's call may still be running on the worker.
                request->wake = [deliver] { deliver (std::nullopt); };
                assistant::startOnWorker (request->step, [work, deliver] { deliver (work()); });
            };
            auto call = assistant::completion<std::optional<AudioResult>> (step, ask);
            answer = co_await call;
            // The wait is over, so the callback is dropped; otherwise the request would go on
            // holding a way to deliver into a finished wait.
            request->wake = nullptr;
        }
        if (weak.get() == nullptr)
            co_return gone();
        // A cancel wins even over an answer that did arrive, so a take that comes in just after it
        // is not written or placed.
        if (step.isCancelled() || ! answer)
            co_return cancelled();
        if (const auto* e = std::get_if<AudioGenerationError> (&*answer))
        {
            auto out = failed (errorText (*e), "AudioGenerationError");
            out.provider = run->providerName;
            co_return out;
        }
        // The error was ruled out just above, so this get cannot meet it. The move avoids copying
        // the audio bytes.
        run->result = std::get<AudioGenerationResult> (std::move (*answer));
        if (run->soloRoad)
            line ("\xF0\x9F\x8E\xB5 Used composition plan with " + std::to_string (run->plan.negativeStyles.size()) + " negative styles for solo "
                  + *run->plan.instrument);
        run->generationTime = juce::Time::getMillisecondCounterHiRes() / 1000.0 - startMark;
        co_return std::nullopt;
    }

    /** Analytics, then the file written and trimmed off the message thread. */
    static AssistantTask<StageEnd> writeAudio (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request, std::shared_ptr<Run> run)
    {
        auto* pipeline = weak.get();
        if (pipeline == nullptr)
            co_return gone();
        auto& result = *run->result;
        // Sent before the file is written, so a take that then fails to be written is still
        // counted. The prompt length is that of the enhanced prompt, in characters, and 12.5 s of
        // generation is sent as 12500 ms.
        json::OrderedJson properties = { { "duration_seconds", result.duration },
                                         { "model", run->providerName },
                                         { "prompt_length", (std::int64_t) assistant::characterCount (run->plan.enhancedPrompt) },
                                         { "generation_time_ms", (std::int64_t) (run->generationTime * 1000.0) },
                                         { "has_lyrics", run->lyricsRoad } };
        if (run->lyricsRoad)
            properties["lyrics_line_count"] = (std::int64_t) run->plan.lyricLines.size();
        pipeline->services.analytics.track ("ai_audio_generated", properties);

        // Only with a track to put it on and a selection to fit; the length
        // of the audio received decides whether to cut (the trim keeps a
        // take no longer than the selection as it is), whatever length the
        // provider says it made.
        const double selectionLength = (double) (run->selectionEnd - run->selectionStart);
        // A run bound for a new track never has a length to fit: that placing needs an empty track
        // selection, and so has no target.
        const std::optional<double> wanted = run->targetIndex && run->hasActiveSelection ? std::optional<double> (selectionLength) : std::nullopt;
        generatedAudio::WrittenAudio written;
        {
            // The bytes move into a shared string, so copying the closure copies a pointer and not
            // the audio; result.audioData must not be read after this. The engine and folder are
            // fetched here, so the worker does not reach through the pipeline.
            auto writeWork = [bytes = std::make_shared<std::string> (std::move (result.audioData)), fetched = result.audioFile,
                              prompt = run->originalUserPrompt, wanted, engine = pipeline->engineAccess.instance(), folder = pipeline->services.temporaryFolder] {
                return generatedAudio::writeGeneratedAudio (engine, *bytes, fetched, prompt, wanted, folder);
            };
            auto writing = assistant::onWorker (request->step, writeWork);
            written = co_await writing;
        }
        if (weak.get() == nullptr)
            co_return gone();
        if (! written.file)
        {
            auto out = failed (written.failure, "Error");
            out.provider = run->providerName;
            co_return out;
        }
        if (request->step.isCancelled())
        {
            // The run ends without a message that could play this take, so nothing would use the
            // file any more.
            generatedAudio::releaseTake (*written.file);
            co_return cancelled();
        }
        run->audioFile = *written.file;
        run->audioFormat = written.format;
        co_return std::nullopt;
    }

    /** The generation's record as the clip keeps it. */
    static GeneratedClipMetadata metadataOf (const Run& run)
    {
        const auto& plan = run.plan;
        // Reads for example "Selection: 8.00s, Key: none, Tempo: 120 BPM, ..." when the plan has
        // no key. The cast drops any fraction of the tempo.
        const auto context = run.hasActiveSelection
                                 ? std::optional<std::string> ("Selection: " + printed ("%.2f", (double) (run.selectionEnd - run.selectionStart))
                                                               + "s, Key: " + plan.keyToUse.value_or ("none") + ", Tempo: "
                                                               + std::to_string ((long long) run.music.tempo)
                                                               + " BPM, Existing instruments: " + assistant::joinLines (run.input.trackLines, ", "))
                                 : std::nullopt;
        // The duration recorded is the whole number of seconds asked for, not the measured length
        // of the audio.
        return GeneratedClipMetadata (plan.enhancedPrompt, context, run.providerName, (double) run.durationSeconds,
                                      Date::fromUnixSeconds (juce::Time::currentTimeMillis() / 1000.0), run.originalUserPrompt,
                                      plan.requestedKeyOrScale, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }

    static Placing placingOf (const Run& run)
    {
        // All three conditions count. With only a MIDI track selected the set is not empty and
        // there is no target, so the result is none even when a new track was asked for.
        if (run.forceInsertOnNewTrackWhenNoSelection && run.selected.empty() && ! run.usingSelection)
            return Placing::newTrack;
        return run.targetIndex ? Placing::target : Placing::none;
    }

    /** The clip on its track (found again by its engine id: tracks may have
        moved meanwhile), else on a new one; what the conversation says of it,
        and the session's copy when it was placed. */
    static std::string placeClip (EditViewModel& edit, const Request& request, const Run& run, Placing placing, std::optional<juce::File>& copy)
    {
        const auto& audioFile = *run.audioFile;
        const auto metadata = metadataOf (run);
        // The clip and a track made for it are part of this request's one undo step.
        if (request.undoStep != nullptr)
            ActionExecutor::openUndoStep (*request.undoStep);
        EditViewModel::AudioFilePlacement placed;
        std::string targetRefusal;
        if (placing == Placing::target)
        {
            // If the target stood at position 2 and now stands at 0, this becomes 0; it stays
            // empty when no track has that id any longer.
            std::optional<std::int64_t> now;
            const auto& current = edit.tracks.get();
            for (std::size_t i = 0; i < current.size(); ++i)
                if (current[i].engineTrackId == *run.targetEngineId)
                    now = (std::int64_t) i;
            // A vanished track is given the shape of a refused load, with its name from the
            // snapshot, so both cases share the fallback below.
            placed = now ? edit.loadAudioFileToTrack (audioFile, *now, run.insertTime, metadata)
                         : EditViewModel::AudioFilePlacement { false, run.tracks[(std::size_t) *run.targetIndex].name, "the track is no longer in the session", {} };
            if (! placed)
            {
                // Kept after the fallback so that the message can say why the clip is not on the
                // track the person chose.
                targetRefusal = (placed.trackName.empty() ? "the selected track" : placed.trackName) + " could not take it: " + placed.failure;
                placed = edit.loadAudioFileToNewTrack (audioFile, run.insertTime, metadata);
            }
        }
        else
            placed = edit.loadAudioFileToNewTrack (audioFile, run.insertTime, metadata);
        // Left empty when nothing was placed, which tells placeAndReport to keep playing the
        // temporary take.
        if (placed)
            copy = placed.placedFile;

        if (placed && targetRefusal.empty() && placing == Placing::target)
            return "Added generated audio to " + placed.trackName;
        if (placed)
            return "Added generated audio to a new audio track" + (targetRefusal.empty() ? std::string() : " (" + targetRefusal + ")");
        // When the target and then a new track both failed, the two reasons are quoted in that
        // order.
        return "Generated audio is ready here; it was not placed in the session: "
               + (targetRefusal.empty() ? placed.failure : targetRefusal + "; a new track could not take it either: " + placed.failure);
    }

    /** The placement and the conversation's message of where the audio went. */
    static Outcome placeAndReport (RequestPipeline& pipeline, const Request& request, const Run& run)
    {
        const Placing placing = placingOf (run);
        // Logged before the attempt, with the track's number counted from 1 as it was at the
        // start, so it tells the intention and not the result.
        line ("\xF0\x9F\x8E\xB5 Inserting generated audio at time " + printed ("%.3f", (double) run.insertTime)
              + (run.targetIndex ? " on track " + std::to_string (*run.targetIndex + 1) : std::string (" with no target track selected")));

        std::string content;
        std::optional<juce::File> copy;
        // Fetched afresh, since the session open at the start may have been closed during the
        // waits.
        auto* edit = pipeline.bound.edit.get();
        if (placing == Placing::none)
            content = "Generated audio is ready here; it was not placed in the session: "
                      + std::string (edit == nullptr ? "no session is open" : "no audio track is selected");
        else if (edit == nullptr)
            content = "Generated audio is ready here; it was not placed in the session: the session closed while it was made";
        else
            content = placeClip (*edit, request, run, placing, copy);
        // The conversation plays the session's copy once there is one; the
        // take in the temporary folder then goes. A take not placed stays
        // for the conversation to play until the program ends.
        const auto played = copy && copy->existsAsFile() ? *copy : *run.audioFile;
        // Released only when another file is the one played; otherwise the message below would
        // point at a take already given up.
        if (played != *run.audioFile)
            generatedAudio::releaseTake (*run.audioFile);
        auto message = ConversationMessage::make (ConversationMessage::MessageRole::assistant, content);
        message.audioURL = juce::URL (played).toString (false).toStdString();
        message.audioFormat = run.audioFormat;
        pipeline.appendMessage (std::move (message));
        pipeline.surface.conversationChanged();
        // Of these steps only this one clears the composer, so a run that failed or was cancelled
        // earlier does not touch its text from here.
        pipeline.surface.setComposerText (std::string());
        auto out = done();
        // True even if the placement was refused: it says that a change was attempted, not that
        // one was made.
        out.sessionMayHaveChanged = placing != Placing::none;
        return out;
    }
};

// Runs the steps in the order their data needs: provider and selection, music context, plan,
// provider's answer, file, placement. The arguments are taken by value because the coroutine
// outlives the caller's expression.
AssistantTask<Outcome> RequestPipeline::handleAudioGeneration (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request,
                                                               std::string originalUserPrompt, std::optional<std::string> providerNameOverride,
                                                               bool forceInsertOnNewTrackWhenNoSelection)
{
    using Steps = AudioGenerationSteps;
    auto* pipeline = weak.get();
    if (pipeline == nullptr)
        co_return gone();
    auto run = std::make_shared<Steps::Run>();
    run->originalUserPrompt = std::move (originalUserPrompt);
    run->forceInsertOnNewTrackWhenNoSelection = forceInsertOnNewTrackWhenNoSelection;
    if (! Steps::findProvider (*pipeline, *run, providerNameOverride))
        co_return done();
    Steps::readSelection (*pipeline, *run);
    {
        auto reading = Steps::readMusic (weak, request, run);
        if (auto end = co_await reading)
            co_return std::move (*end);
    }
    Steps::planRequest (*run);
    // The two steps share a signature and so one loop, but their order is fixed: writeAudio reads
    // the result that askProvider stores.
    for (const auto waitingStep : { &Steps::askProvider, &Steps::writeAudio })
    {
        auto running = waitingStep (weak, request, run);
        if (auto end = co_await running)
            co_return std::move (*end);
    }
    // An ordinary function, so it runs through without suspending: the track found by its id
    // cannot move before the clip is loaded onto it.
    co_return Steps::placeAndReport (*weak.get(), *request, *run);
}

} // namespace korimbale
