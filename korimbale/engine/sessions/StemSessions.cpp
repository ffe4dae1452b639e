// Stem-session tempo, playback rate, playhead and loop.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"
#include "editing/EngineHelpers.h"

#include "daw/playback/TransportControl.h"

#include <cmath>

void ZorviEngine::setBpm (float bpm)
{
    ZORVI_TRACE();
    ZORVI_LOG ("setBpm: " << bpm);
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    // A tempo of 0 (or NaN) would make every beat-to-time conversion divide by it.
    if (! zorvi::isPositiveNumber (bpm))
    {
        ZORVI_LOG ("setBpm: Invalid bpm, tempo unchanged");
        return;
    }
    // From here on the stem tempo is written like any tempo at the playhead.
    setBpmDirect (bpm);
}

void ZorviEngine::setPlaybackRate (float rate)
{
    ZORVI_TRACE();
    ZORVI_LOG ("setPlaybackRate: " << rate);
    // The next rate divides by this one: a zero rate would set an infinite
    // tempo then, and a zero tempo now.
    if (! zorvi::isPositiveNumber (rate))
    {
        ZORVI_LOG ("setPlaybackRate: Invalid playback rate, nothing changed");
        return;
    }
    if (auto* edit = getEdit(); edit != nullptr && ! edit->getTempoSequence().getTempos().empty())
    {
        const float bpm = (float) edit->getTempoSequence().getTempos().front()->getBpm();
        const float current = zorvi::isPositiveNumber (stemState.playbackRate) ? stemState.playbackRate : 1.0f;
        setBpmDirect (bpm * rate / current);
    }
    stemState.playbackRate = rate;
}

void ZorviEngine::seek (float seconds)
{
    ZORVI_TRACE();
    if (auto* edit = getEdit())
        daw::getTransport (*edit).setPosition (daw::TimePosition::fromSeconds (std::isfinite (seconds) ? std::max (0.0, (double) seconds) : 0.0));
}

void ZorviEngine::setupLoop()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    auto* vocals = edit != nullptr ? EngineHelpers::getOrInsertAudioTrackAt (*edit, 0) : nullptr;
    if (vocals == nullptr)
    {
        ZORVI_LOG ("Vocal Track missing");
        return;
    }
    if (vocals->getClips().isEmpty() || vocals->getClips()[0] == nullptr)
    {
        ZORVI_LOG ("Clip missing");
        return;
    }
    const auto clipRange = vocals->getClips()[0]->getPosition().time;
    const auto start = loopStartTime();
    auto& transport = daw::getTransport (*edit);
    transport.setLoopRange (daw::TimeRange (start, start + clipRange.getLength()));
    transport.looping = true;
}
