/*
 * Runs an Edit's transport and hands its settings to the playback context. Loop, click and tempo
 * values are copied into the context's atomics when playback starts, when the position is set and
 * when the transport's own element changes. The context is made on demand and can be dropped or
 * remade, with positionWithoutContext carrying the position across the gap. A jump is posted as a
 * request, and until it is taken the request counts as the position. The free functions at the end
 * attach a transport to an Edit when one is first needed.
 */
#include "daw/playback/TransportControl.h"

#include <juce_graphics/juce_graphics.h> // the model headers use juce::Colour
#include "daw/model/Edit.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/GuideNotes.h"

#include <cmath>

namespace daw
{

namespace
{
const juce::Identifier transportTag ("TRANSPORT");
const juce::Identifier loopStartID ("loopStart"), loopEndID ("loopEnd"), loopRangeChosenID ("loopRangeChosen"),
    loopingID ("looping"), startPositionID ("startPosition");
} // namespace

TransportControl::TransportControl (Edit& e) : edit (e),
                                               guideNotes (std::make_unique<GuideNotes> (*this))
{
    state = edit.state.getOrCreateChildWithName (transportTag, nullptr);
    looping.referTo (state, loopingID, nullptr, false);
    startPosition.referTo (state, startPositionID, nullptr, 0.0);
    state.addListener (this);
}

TransportControl::~TransportControl()
{
    state.removeListener (this);
    context.reset();
    // The player is detached only if it is still this transport's own, so one set later by someone
    // else stays. The context has gone by now, as its graphs use the guide notes.
    if (edit.getGuideNotePlayer() == guideNotes.get())
        edit.setGuideNotePlayer (nullptr);
    guideNotes.reset();
}

void TransportControl::play (bool justSendMMC)
{
    if (justSendMMC)
        return;
    ensureContextAllocated (false);
    // Settings go in before the release store of `playing`, so a thread that acquires the flag
    // also sees them.
    pushStateToContext();
    context->playing.store (true, std::memory_order_release);
}

void TransportControl::stop (bool discardRecordings, bool /*clearDevices*/, bool /*canSendMMCStop*/)
{
    // Remembered before the flag is cleared, since takes are finished only when some were being
    // recorded.
    const bool wasRecording = recording;
    recording = false;
    if (context == nullptr)
        return;
    // Clears what is left of a count-in, so a stop in the middle of one does not delay the next
    // play.
    context->countInSamplesLeft.store (0);
    context->playing.store (false, std::memory_order_release);
    if (wasRecording)
        context->finishRecording (discardRecordings);
}

juce::Result TransportControl::record (bool /*showWarning*/, bool /*allowRecordingIfNoInputsArmed*/)
{
    ensureContextAllocated (false);
    pushStateToContext();
    if (recording)
        return juce::Result::ok();
    // Recording starts before `playing` is set: on failure the flags are untouched, and playback
    // that was already running goes on.
    if (auto started = context->startRecording (recordingFolder); started.failed())
        return started;
    recording = true;
    if (! context->isPlaying())
    {
        // Only a start from standstill counts in; while playing, recording begins at once. Four
        // beats of 0.5 s at 48000 Hz are 96000 samples, stored before `playing` so the first block
        // already sees them.
        const int countInBeats = edit.getNumCountInBeats();
        if (countInBeats > 0)
            context->countInSamplesLeft.store (
                (juce::int64) std::llround (countInBeats * context->beatSeconds.load() * context->getSampleRate()));
    }
    context->playing.store (true, std::memory_order_release);
    return juce::Result::ok();
}

bool TransportControl::isPlaying() const
{
    return context != nullptr && context->isPlaying();
}

TimePosition TransportControl::getPosition() const
{
    if (context == nullptr)
        return TimePosition::fromSeconds (positionWithoutContext);
    // A jump not yet taken by the audio thread is where the playhead is.
    const double pending = context->seekRequest.load();
    // NaN in seekRequest means that no jump is waiting.
    return std::isnan (pending) ? context->getPosition() : TimePosition::fromSeconds (pending);
}

void TransportControl::setPosition (TimePosition t)
{
    const double s = std::max (0.0, t.inSeconds());
    positionWithoutContext = s;
    if (context != nullptr)
    {
        context->seekRequest.store (s, std::memory_order_release);
        if (! context->isPlaying())
            context->graph.collectGarbage();
        // Tempo and time signature depend on the position. getPosition() already answers with the
        // request stored above, so the values pushed are those at the new place.
        pushStateToContext();
    }
}

TimeRange TransportControl::getLoopRange() const
{
    const double a = state.getProperty (loopStartID, 0.0);
    const double b = state.getProperty (loopEndID, 0.0);
    return { TimePosition::fromSeconds (a), TimePosition::fromSeconds (b) };
}

namespace
{
// A null manager makes a ValueTree change that can't be undone, which is what the setters below
// want outside a held step.
juce::UndoManager* heldStepUndoManager (Edit& edit) { return edit.isHoldingUndoStep() ? edit.getUndoManagerIfEditing() : nullptr; }
} // namespace

void TransportControl::setLoopRange (TimeRange r)
{
    // TimeRange keeps its end at or after its start, so an inverted request
    // becomes an empty loop instead of a backwards one.
    auto* um = heldStepUndoManager (edit);
    state.setProperty (loopStartID, std::max (0.0, r.getStart().inSeconds()), um);
    state.setProperty (loopEndID, std::max (0.0, r.getEnd().inSeconds()), um);
    state.setProperty (loopRangeChosenID, true, um);
}

void TransportControl::setDefaultLoopRange (TimeRange r)
{
    setLoopRange (r);
    // Has to follow setLoopRange(), which marks the range as chosen.
    state.setProperty (loopRangeChosenID, false, heldStepUndoManager (edit));
}

bool TransportControl::isLoopRangeChosen() const
{
    if (state.hasProperty (loopRangeChosenID))
        return state[loopRangeChosenID];
    return state.hasProperty (loopStartID) || state.hasProperty (loopEndID);
}

void TransportControl::setLooping (bool on) { state.setProperty (loopingID, on, heldStepUndoManager (edit)); }

void TransportControl::ensureContextAllocated (bool alwaysReallocate)
{
    if (context != nullptr && ! alwaysReallocate)
        return;
    // Both answers come from the old context, so they are taken before it is destroyed; the
    // position includes a jump still waiting.
    const bool wasPlaying = isPlaying();
    const double pos = getPosition().inSeconds();
    context.reset();
    // Set before the context is made: one that joins a running device builds
    // its graph as it joins, from this position.
    positionWithoutContext = pos;
    context = std::make_unique<EditPlaybackContext> (*this);
    context->setPositionSample (firstSampleAtOrAfter (pos, context->getSampleRate()));
    pushStateToContext();
    // A second graph of a large session costs as much as the first; the one
    // built on joining is made from the same Edit, position and loop.
    if (context->getNumGraphBuilds() == 0)
        context->rebuildGraph();
    // Playing resumes last, once position, settings and graph are in place.
    if (wasPlaying)
        context->playing.store (true);
}

void TransportControl::freePlaybackContext()
{
    if (context != nullptr)
        positionWithoutContext = context->getPosition().inSeconds();
    // A recording still running is finished with its takes kept, while the context that holds them
    // exists.
    if (recording && context != nullptr)
        context->finishRecording (false);
    recording = false;
    context.reset();
}

void TransportControl::restartPlayback()
{
    if (context != nullptr)
        context->rebuildGraph();
}

void TransportControl::pushStateToContext()
{
    if (context == nullptr)
        return;
    const auto loop = getLoopRange();
    context->loopStart.store (loop.getStart().inSeconds());
    context->loopEnd.store (loop.getEnd().inSeconds());
    context->looping.store (looping.get());
    context->clickEnabled.store (edit.clickTrackEnabled.get());
    const auto& tempo = edit.getTempoSequence();
    const auto at = getPosition();
    const double bpm = tempo.getBpmAt (at);
    // Seconds per beat at the playhead: 120 bpm gives 0.5, which also stands in when the tempo is
    // not positive and the division would make no sense.
    context->beatSeconds.store (bpm > 0 ? 60.0 / bpm : 0.5);
    context->beatsPerBar.store (std::max (1, tempo.getTimeSigAt (at).getNumerator()));
}

// setProperty() calls this before it returns, so a loop range set above has reached the context by
// the time its setter is done.
void TransportControl::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (tree == state || tree == edit.state)
        pushStateToContext();
}

//==============================================================================
TransportControl& getTransport (Edit& edit)
{
    if (auto* t = edit.getTransportControl())
        return *t;
    // The guide notes are handed over before the move empties `transport`. They live on the heap
    // under the transport, so their address holds for as long as the Edit keeps it.
    auto transport = std::make_shared<TransportControl> (edit);
    edit.setGuideNotePlayer (&transport->getGuideNotes());
    edit.setTransportControl (std::move (transport));
    return *edit.getTransportControl();
}

EditPlaybackContext* getCurrentPlaybackContext (Edit& edit)
{
    // Asking for the context does not make a transport, unlike restartPlayback() below, which goes
    // through getTransport().
    auto* t = edit.getTransportControl();
    return t != nullptr ? t->getCurrentPlaybackContext() : nullptr;
}

void restartPlayback (Edit& edit)
{
    getTransport (edit).restartPlayback();
}

} // namespace daw
