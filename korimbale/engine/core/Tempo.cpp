// Tempo and time signature.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"

using zorvi::ordered_json;

namespace
{
daw::TimePosition playheadTime (daw::Edit& edit)
{
    // While stopped the transport holds the position just sought to; a
    // playback context whose device does not run (no audio output) never
    // takes it up, and would answer the time it last played from.
    auto& transport = daw::getTransport (edit);
    if (transport.isPlaying())
        if (auto* ctx = daw::getCurrentPlaybackContext (edit))
            return ctx->getPosition();
    return transport.getPosition();
}
} // namespace

void ZorviEngine::setBpmDirect (float bpm)
{
    ZORVI_TRACE();
    ZORVI_LOG ("setBpmDirect: " << bpm);
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    auto& ts = edit->getTempoSequence();
    const auto pos = daw::getTransport (*edit).getPosition();
    if (! edit->getAutomationRecordManager().isWritingAutomation())
    {
        ts.getTempoAt (pos).setBpm ((double) bpm);
        return;
    }
    std::lock_guard<std::mutex> lock (stateMutex);
    ts.insertTempo (ts.toBeats (pos), (double) bpm, 0.0f);
}

void ZorviEngine::setBpmOriginal()
{
    ZORVI_TRACE();
    // Before any stem session there is no original tempo to return to
    // (-1000 would set the lowest tempo): the tempo is left alone.
    if (stemState.originalBpm <= 0.0)
    {
        ZORVI_LOG ("setBpmOriginal: No original tempo known, tempo unchanged");
        return;
    }
    setBpmDirect ((float) stemState.originalBpm);
}

float ZorviEngine::getPlaybackRate()
{
    ZORVI_TRACE();
    return stemState.playbackRate;
}

void ZorviEngine::insertBpm (float bpm, float beats)
{
    ZORVI_TRACE();
    if (auto* edit = getEdit())
        edit->getTempoSequence().insertTempo (daw::BeatPosition::fromBeats ((double) beats), (double) bpm, 0.0f,
                                              &edit->getUndoManager());
}

float ZorviEngine::getBpmIn (float beats)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return 0.0f;
    auto& ts = edit->getTempoSequence();
    return (float) ts.getBpmAt (ts.toTime (daw::BeatPosition::fromBeats ((double) beats)));
}

std::string ZorviEngine::getTimeSignature()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getTimeSignature");
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not ready");
        return R"({"numerator":4,"denominator":4})";
    }
    auto pos = daw::createPosition (edit->getTempoSequence());
    pos.set (playheadTime (*edit));
    const auto& sig = pos.getTimeSignature();
    ordered_json j;
    j["numerator"] = sig.getNumerator();
    j["denominator"] = sig.getDenominator();
    // Every signature of the session, as the tempo curve lists its tempos:
    // the bars after a change follow it wherever the playhead is.
    ordered_json list = ordered_json::array();
    for (auto& s : edit->getTempoSequence().getTimeSigs())
        list.push_back ({ s->getStartBeat().inBeats(), s->getNumerator(), s->getDenominator() });
    j["signatures"] = std::move (list);
    ZORVI_LOG (prefix << "Current time signature: " << sig.getNumerator() << "/" << sig.getDenominator());
    return zorvi::writeJson (j);
}

bool ZorviEngine::setTimeSignature (int numerator, int denominator)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("setTimeSignature");
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not ready");
        return false;
    }
    if (numerator < 1 || denominator < 1)
    {
        ZORVI_LOG (prefix << "Invalid time signature: " << numerator << "/" << denominator);
        return false;
    }
    // A metre starts on a bar line: from the bar the playhead is in (its
    // start at or before the playhead), so no bar is cut short by it. In the
    // first bar that is the session's first signature.
    auto& tempo = edit->getTempoSequence();
    const auto bar = tempo.toBarsAndBeats (playheadTime (*edit)).bars;
    auto* sig = tempo.insertTimeSig (tempo.toBeats (daw::BarsAndBeats { bar, 0.0 }));
    if (sig == nullptr)
        return false;
    sig->setNumerator (numerator);
    sig->setDenominator (denominator);
    ZORVI_LOG (prefix << "Set time signature to: " << numerator << "/" << denominator);
    return true;
}

std::string ZorviEngine::getBpmCurve()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return {};
    ordered_json list = ordered_json::array();
    for (auto& t : edit->getTempoSequence().getTempos())
        list.push_back ({ t->getStartBeat().inBeats(), t->getBpm(), (double) t->getCurve() });
    return zorvi::writeJson (list);
}
