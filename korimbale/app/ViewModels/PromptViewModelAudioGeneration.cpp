// A request for music rather than an edit: the selection fixes the length,
// the time and the track; the session's key, chords, tracks and tempo go into
// the prompt; an audio provider answers off the message thread; the audio is
// written, trimmed to the selection, placed with its generation record inside
// the request's one undo step, and the conversation says where it went.
#include "PromptViewModelRequest.h"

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
#include <thread>

namespace korimbale
{
using assistant::AssistantTask;
using namespace promptrequest;

namespace
{
/** What the person reads for a provider's failure. */
std::string errorText (const AudioGenerationError& e)
{
    // For generationFailed the bare message is shown; the other kinds use their full description.
    return e.kind() == AudioGenerationError::Kind::generationFailed ? e.message() : e.description();
}

/** Which of a generation's endings the conversation reports. */
enum class Placing
{
    // Chosen just when the caller forces it and neither a track nor a time range is selected.
    newTrack,
    // The first selected audio track; a refusal there still leads to a new track.
    target,
    // The audio is offered in the conversation and the session stays as it is.
    none
};

} // namespace

// The Outcome separates the endings: gone when the model no longer exists, cancelled, failed with
// a text and a provider, and done. The session's state is copied into locals before the first
// await, and the model is fetched again from the weak reference after each one. A provider that is
// not found counts as done, because the conversation has already been told.
AssistantTask<Outcome> PromptViewModel::handleAudioGeneration (WeakRef<PromptViewModel> weak, std::shared_ptr<Request> request,
                                                               std::string originalUserPrompt, std::optional<std::string> providerNameOverride,
                                                               bool forceInsertOnNewTrackWhenNoSelection)
{
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return gone();
    // A reference into the request, valid across the awaits because the coroutine's own shared
    // pointer keeps the request alive.
    auto& step = request->step;

    // 1. The provider, by its name in any case; its own availability is its to judge.
    const auto providerName = providerNameOverride ? *providerNameOverride : vm->currentProvider.get();
    const auto provider = vm->aiService->getAudioProvider (providerName);
    if (provider == nullptr)
    {
        vm->appendMessage (ConversationMessage::make (MessageRole::assistant, "Error: Audio provider '" + providerName + "' not available"));
        vm->syncActiveChatStateFromPublished();
        co_return done();
    }

    // 2. The selection, read once: edits made while the provider works do not change this run.
    bool hasActiveSelection = false;
    // These values stand when no edit model is open: no selection, the cursor at zero and 120 BPM.
    float selectionStart = 0.0f, selectionEnd = 0.0f, bpm = 120.0f, cursor = 0.0f;
    std::set<std::int64_t> selected;
    std::vector<Track> tracks;
    std::vector<AudioClip> clips;
    if (const auto* edit = vm->editViewModel.get())
    {
        hasActiveSelection = edit->hasActiveSelection.get();
        selectionStart = edit->selectionStartTime.get();
        selectionEnd = edit->selectionEndTime.get();
        selected = edit->selectedTrackIndices.get();
        bpm = edit->bpm.get();
        cursor = edit->cursorTime.get();
        tracks = edit->tracks.get();
        clips = edit->clips.get();
    }
    // Rejects NaN, infinity, zero and negative tempos, because the bar length below divides by
    // bpm.
    if (! (std::isfinite (bpm) && bpm > 0.0f))
        bpm = 120.0f;
    // A range whose end is not after its start is treated as no selection: the length is then 30
    // seconds and the clip goes to the cursor.
    const bool usingSelection = hasActiveSelection && selectionStart < selectionEnd;
    // Rounded to the nearest second for the provider, so a selection of 7.6 seconds asks for 8.
    const int durationSeconds = usingSelection ? (int) std::lround (selectionEnd - selectionStart) : 30;
    const float insertTime = usingSelection ? selectionStart : cursor;
    // The first selected audio track, by position: a MIDI track is never a target.
    std::optional<std::int64_t> targetIndex;
    std::optional<std::int64_t> targetEngineId;
    // The set runs in ascending order, so the lowest index wins: with 1 and 3 selected and a MIDI
    // track at 1, the target is 3. The bounds test passes over a selected index that has no track.
    for (const auto index : selected)
        if (index >= 0 && index < (std::int64_t) tracks.size() && tracks[(std::size_t) index].type == TrackType::audio)
        {
            targetIndex = index;
            targetEngineId = tracks[(std::size_t) index].engineTrackId;
            break;
        }
    // A bar is counted as four beats. At 120 BPM it lasts 60 / 120 * 4 = 2 seconds, so 8 selected
    // seconds are logged as 4.00 bars.
    if (usingSelection)
        line ("\xF0\x9F\x8E\xB5 Selection: " + printed ("%.2f", (double) ((selectionEnd - selectionStart) / (60.0f / bpm * 4.0f))) + " bars, "
              + printed ("%.2f", (double) (selectionEnd - selectionStart)) + " seconds; "
              + (targetIndex ? "audio track " + std::to_string (*targetIndex + 1) : std::string ("no audio track selected")));
    else
        line ("\xF0\x9F\x8E\xB5 No selection found, using default duration: 30 seconds");

    // 3. 4. The session as the music context reads it.
    MusicContext music;
    if (vm->musicContext.get())
        music = *vm->musicContext.get();
    else
    {
        // The builder is copied into the coroutine, so that the build does not lean on the model,
        // which may go away during the await.
        auto builder = *vm->contextBuilder;
        auto task = builder.buildContext (vm->buildCurrentSessionContext(), false, false, step);
        auto built = co_await task;
        vm = weak.get();
        if (vm == nullptr)
            co_return gone();
        if (! built)
        {
            auto out = failed ("The session could not be read.", "Error");
            out.provider = vm->currentProvider.get();
            co_return out;
        }
        music = *built;
    }
    // Tested here because building the context may have suspended, and a cancelled request should
    // not reach the provider.
    if (step.isCancelled())
        co_return cancelled();

    // 5. 6. 7. The prompt and the road.
    generation::AudioRequestInput input;
    input.userPrompt = originalUserPrompt;
    input.usingSelection = usingSelection;
    input.selectionStart = selectionStart;
    input.selectionEnd = selectionEnd;
    input.bpm = bpm;
    // Filled just for a selection; the same lines are joined again for the clip's record further
    // down.
    if (usingSelection)
        input.trackLines = generation::trackLines (tracks, clips, selectionStart, selectionEnd);
    input.sessionKey = music.key;
    input.tempo = music.tempo;
    if (music.chordProgression)
        for (const auto& c : music.chordProgression->chords)
            input.chords.emplace_back (c.name, c.time);
    const auto plan = generation::planAudioRequest (input);
    if (plan.requestedKeyOrScale)
        line ("\xF0\x9F\x8E\xB5 Audio Generation: User requested key/scale override: " + *plan.requestedKeyOrScale
              + ". Ignoring detected chord progression.");
    if (plan.instrumentSpecific)
        line ("\xF0\x9F\x8E\xB5 Detected instrument-specific request, rewrote prompt for solo instrument generation");

    auto backend = std::dynamic_pointer_cast<ZorviGenerateAudioService> (provider);
    auto compose = std::dynamic_pointer_cast<ElevenLabsAudioService> (provider);
    // Lyrics come before the solo road, and both need one of the two services. The closures below
    // rely on that: when backend is null, compose is not. With another provider the planned prompt
    // goes through the plain call.
    const bool lyricsRoad = ! plan.lyricLines.empty() && (backend != nullptr || compose != nullptr);
    const bool soloRoad = ! lyricsRoad && plan.instrument && ! plan.negativeStyles.empty() && (backend != nullptr || compose != nullptr);
    if (plan.hasLyricsMarker && ! lyricsRoad)
        line ("\xE2\x9A\xA0\xEF\xB8\x8F No lyrics found or unsupported provider, using regular generation");
    if (lyricsRoad)
        line ("\xF0\x9F\x8E\xB5 Found " + std::to_string (plan.lyricLines.size()) + " lyric lines: " + assistant::joinLines (plan.lyricLines, ", ")
              + "\n\xF0\x9F\x8E\xB5 Generating music with lyrics using " + (backend != nullptr ? "Zorvi Generate" : "ElevenLabs"));

    // 8. The provider's call, off the message thread; a cancel does not wait for it.
    const auto cancellation = std::shared_ptr<const CancellationToken> (step.cancellation);
    std::function<AudioResult()> work;
    if (lyricsRoad)
        work = [backend, compose, style = plan.lyricsStyle, lines = plan.lyricLines, durationSeconds, cancellation] {
            return backend != nullptr ? backend->generateMusicWithLyrics (style, lines, durationSeconds, cancellation)
                                      : compose->generateMusicWithLyrics (style, lines, durationSeconds, cancellation);
        };
    else if (soloRoad)
        work = [backend, compose, prompt = plan.enhancedPrompt, positive = plan.positiveStyles, negative = plan.negativeStyles, durationSeconds,
                cancellation] {
            return backend != nullptr ? backend->generateSoloInstrument (prompt, positive, negative, durationSeconds, cancellation)
                                      : compose->generateSoloInstrument (prompt, positive, negative, durationSeconds, cancellation);
        };
    else
        work = [provider, prompt = plan.enhancedPrompt, durationSeconds, cancellation] {
            return provider->generateAudio (prompt, durationSeconds, std::nullopt, std::nullopt, cancellation);
        };
    const double startMark = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // Empty means that the wait was ended without an answer, as opposed to a provider's error,
    // which is a value.
    std::optional<AudioResult> answer;
    {
        auto ask = [request, run = step.runOffMessageThread, work] (std::function<void (std::optional<AudioResult>)> deliver) {
            // Calling wake resumes the await with an empty answer while the job may still be
            // running. The job holds its own copies of work and deliver, so it does not depend on
            // this coroutine's locals.
            request->wake = [deliver] { deliver (std::nullopt); };
            Task job = [work, deliver] { deliver (work()); };
            // Without a runner from the services the job gets a detached thread, so the provider's
            // call stays off this one either way.
            if (run)
                run (std::move (job));
            else
                std::thread (std::move (job)).detach();
        };
        auto call = assistant::completion<std::optional<AudioResult>> (step, ask);
        answer = co_await call;
        // Cleared once the await is over, so that a later wake does not deliver into a wait that
        // has ended.
        request->wake = nullptr;
    }
    vm = weak.get();
    if (vm == nullptr)
        co_return gone();
    // Both tests are needed: a cancel may arrive together with a real answer, and a wake leaves no
    // answer at all.
    if (step.isCancelled() || ! answer)
        co_return cancelled();
    if (const auto* e = std::get_if<AudioGenerationError> (&*answer))
    {
        auto out = failed (errorText (*e), "AudioGenerationError");
        out.provider = providerName;
        co_return out;
    }
    auto result = std::get<AudioGenerationResult> (std::move (*answer));
    if (soloRoad)
        line ("\xF0\x9F\x8E\xB5 Used composition plan with " + std::to_string (plan.negativeStyles.size()) + " negative styles for solo " + *plan.instrument);

    // 9. The placement: analytics, the file, the trim, the record, the clip.
    const double generationTime = juce::Time::getMillisecondCounterHiRes() / 1000.0 - startMark;
    json::OrderedJson properties = { { "duration_seconds", result.duration },
                                     { "model", providerName },
                                     { "prompt_length", (std::int64_t) assistant::characterCount (plan.enhancedPrompt) },
                                     { "generation_time_ms", (std::int64_t) (generationTime * 1000.0) },
                                     { "has_lyrics", lyricsRoad } };
    if (lyricsRoad)
        properties["lyrics_line_count"] = (std::int64_t) plan.lyricLines.size();
    vm->services.analytics.track ("ai_audio_generated", properties);

    // Only with a track to put it on and a selection to fit: the provider's
    // own word on the length decides whether to cut.
    const std::optional<double> wanted = targetIndex && hasActiveSelection && result.duration > (double) (selectionEnd - selectionStart)
                                             ? std::optional<double> ((double) (selectionEnd - selectionStart))
                                             : std::nullopt;
    generatedAudio::WrittenAudio written;
    {
        // Shared so that copies of the closure do not copy the audio; the engine is captured
        // because the closure must not touch the model on the worker.
        auto writeWork = [bytes = std::make_shared<std::string> (std::move (result.audioData)),
                          fileName = generatedAudio::generateFileNameFromPrompt (originalUserPrompt, result.format), wanted, engine = vm->engineInstance()] {
            return generatedAudio::writeGeneratedAudio (engine, *bytes, fileName, wanted);
        };
        auto writing = assistant::onWorker (step, writeWork);
        written = co_await writing;
    }
    vm = weak.get();
    if (vm == nullptr)
        co_return gone();
    // A failed write is reported as such even when the request was cancelled meanwhile, as this
    // test comes first.
    if (! written.file)
    {
        auto out = failed (written.failure, "Error");
        out.provider = providerName;
        co_return out;
    }
    // The last look at cancellation. No await follows, so the placement and the message run
    // through in one turn.
    if (step.isCancelled())
        co_return cancelled();
    const auto audioFile = *written.file;

    // The cast drops the fraction of the tempo, so 127.9 is recorded as 127 BPM.
    const auto context = hasActiveSelection ? std::optional<std::string> ("Selection: " + printed ("%.2f", (double) (selectionEnd - selectionStart))
                                                                          + "s, Key: " + plan.keyToUse.value_or ("none") + ", Tempo: "
                                                                          + std::to_string ((long long) music.tempo) + " BPM, Existing instruments: "
                                                                          + assistant::joinLines (input.trackLines, ", "))
                                            : std::nullopt;
    // The record keeps the prompt that was sent as well as the person's own words, and the
    // duration that was requested, not the length after a cut.
    const GeneratedClipMetadata metadata (plan.enhancedPrompt, context, providerName, (double) durationSeconds,
                                          Date::fromUnixSeconds (juce::Time::currentTimeMillis() / 1000.0), originalUserPrompt, plan.requestedKeyOrScale,
                                          std::nullopt, std::nullopt, std::nullopt, std::nullopt);

    // The first two cases cannot both apply, since a target index comes from a selected track.
    // With the flag set but just a MIDI track selected, the outcome is none and not a new track.
    const Placing placing = forceInsertOnNewTrackWhenNoSelection && selected.empty() && ! usingSelection ? Placing::newTrack
                            : targetIndex                                                                ? Placing::target
                                                                                                         : Placing::none;
    line ("\xF0\x9F\x8E\xB5 Inserting generated audio at time " + printed ("%.3f", (double) insertTime)
          + (targetIndex ? " on track " + std::to_string (*targetIndex + 1) : std::string (" with no target track selected")));

    std::string content;
    auto* edit = vm->editViewModel.get();
    if (placing == Placing::none)
        content = "Generated audio is ready here; it was not placed in the session: "
                  + std::string (edit == nullptr ? "no session is open" : "no audio track is selected");
    else if (edit == nullptr)
        content = "Generated audio is ready here; it was not placed in the session: the session closed while it was made";
    else
    {
        // The clip and a track made for it are part of this request's one undo step.
        if (request->undoStep != nullptr)
            ActionExecutor::openUndoStep (*request->undoStep);
        EditViewModel::AudioFilePlacement placed;
        // Stays empty unless the target track was tried and failed, so it also decides below which
        // sentence the person reads.
        std::string targetRefusal;
        if (placing == Placing::target)
        {
            // The track is found again by its engine id: tracks may have moved meanwhile.
            std::optional<std::int64_t> now;
            const auto& current = edit->tracks.get();
            for (std::size_t i = 0; i < current.size(); ++i)
                if (current[i].engineTrackId == *targetEngineId)
                    now = (std::int64_t) i;
            // When the track is gone its name comes from the snapshot taken at the start, as the
            // current list no longer has it. The empty placement built here then follows the same
            // fallback as a real refusal.
            placed = now ? edit->loadAudioFileToTrack (audioFile, *now, insertTime, metadata)
                         : EditViewModel::AudioFilePlacement { false, tracks[(std::size_t) *targetIndex].name, "the track is no longer in the session", {} };
            if (! placed)
            {
                targetRefusal = (placed.trackName.empty() ? "the selected track" : placed.trackName) + " could not take it: " + placed.failure;
                placed = edit->loadAudioFileToNewTrack (audioFile, insertTime, metadata);
            }
        }
        else
            placed = edit->loadAudioFileToNewTrack (audioFile, insertTime, metadata);

        // After a fallback the message gives the reason too, as in "Added generated audio to a new
        // audio track (Bass could not take it: ...)".
        if (placed && targetRefusal.empty() && placing == Placing::target)
            content = "Added generated audio to " + placed.trackName;
        else if (placed)
            content = "Added generated audio to a new audio track" + (targetRefusal.empty() ? std::string() : " (" + targetRefusal + ")");
        else
            content = "Generated audio is ready here; it was not placed in the session: "
                      + (targetRefusal.empty() ? placed.failure : targetRefusal + "; a new track could not take it either: " + placed.failure);
    }
    auto message = ConversationMessage::make (MessageRole::assistant, content);
    // Attached whether or not the clip was placed, so the audio can be reached from the
    // conversation in either case.
    message.audioURL = juce::URL (audioFile).toString (false).toStdString();
    message.audioFormat = result.format;
    vm->appendMessage (std::move (message));
    vm->syncActiveChatStateFromPublished();
    // The typed prompt is cleared just on this ending; the failed and cancelled ones leave it for
    // another try.
    vm->promptText = std::string();
    auto out = done();
    // Deliberately broad: it is set whenever a placement was chosen, even if the loads were
    // refused.
    out.sessionMayHaveChanged = placing != Placing::none;
    co_return out;
}

} // namespace korimbale
