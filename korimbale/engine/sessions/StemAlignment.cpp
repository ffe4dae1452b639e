// Stem alignment on the beat grid: nudges of the vocal stem from an anchor
// beat, shifts of single stems, the loop fitted to the clips and the clips
// to the loop; single stems replaced by looped files and put back; the loop
// length, tempo and total playback rate; pitch automation moved to the
// pitch unit.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"
#include "editing/EngineHelpers.h"
#include "sessions/AudioFiles.h"
#include "sessions/SessionFiles.h"
#include "sessions/StemAlignment.h"

#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/BuiltInEffects.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginCache.h"
#include "daw/playback/TransportControl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace zorvi
{
// The order is a contract: a stem's index here is also the track index its clip sits on, the
// number getStemValue returns, and the index the pitch path functions take. Reordering the names
// means changing all of these together.
const char* const stemNames[4] = { "vocals", "music", "drums", "bass" };

bool isStemName (const std::string& name)
{
    // The lambda compares the std::string with a C string, so the text is compared and not the
    // pointer.
    return std::find_if (std::begin (stemNames), std::end (stemNames), [&] (const char* n) { return name == n; }) != std::end (stemNames);
}
} // namespace zorvi

float getSampleLengthForBpmAndBars (float bpm, int sampleRate, int bars)
{
    // One 4/4 bar is four beats of 60 / bpm seconds. At 120 bpm, 4 bars and 44100 Hz that gives
    // 0.5 * 4 * 4 * 44100 = 352800 samples.
    ZORVI_LOG ("getSampleLengthForBpmAndBars bpm: " << bpm);
    const double samples = (60.0 / (double) bpm) * 4.0 * (double) bars * (double) sampleRate;
    // A tempo of 0 gives no length rather than an infinite one.
    if (! std::isfinite (samples) || samples <= 0.0)
        return 0.0f;
    // Converting a double beyond the integer's range is undefined, so anything at or above the
    // limit is capped before the cast. Below it the cast drops the fraction, which makes the count
    // whole.
    constexpr double most = (double) std::numeric_limits<std::uint64_t>::max();
    return (float) (samples >= most ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t) samples);
}

int getStemValue (const std::string& name)
{
    static const std::unordered_map<std::string, int> values { { "vocals", 0 }, { "music", 1 }, { "drums", 2 }, { "bass", 3 } };
    // The fallback 0 is also the index of the vocals, so the result alone can't tell an unknown
    // name from "vocals". A caller that would overwrite a track has to check the name first, as
    // updateStyleClips does with its rank.
    if (auto it = values.find (name); it != values.end())
        return it->second;
    ZORVI_LOG ("Invalid stem name: " << name);
    return 0;
}

const char* getPitchPath (int stemIndex)
{
    // The buffer outlives the call, which is what keeps the returned pointer usable. This function
    // and getAUNewPitchPath each have a buffer of their own, so one path of each kind can be held
    // at the same time.
    thread_local std::string path;
    if (stemIndex < 0 || stemIndex > 3)
        return nullptr;
    path = std::string (zorvi::stemNames[stemIndex]) + "/Pitch/semitones";
    return path.c_str();
}

const char* getAUNewPitchPath (int stemIndex)
{
    thread_local std::string path;
    if (stemIndex < 0 || stemIndex > 3)
        return nullptr;
    path = std::string (zorvi::stemNames[stemIndex]) + "/AUNewPitch/Pitch Scale";
    return path.c_str();
}

namespace
{
// Null stands for both a missing track and an empty one, so callers need a single check. The clip
// still belongs to its track; the pointer must not be kept once the track's clips are removed.
daw::Clip* firstClipOf (daw::AudioTrack* track)
{
    if (track == nullptr || track->getClips().isEmpty())
        return nullptr;
    return track->getClips().getFirst().get();
}

// The beats are measured from the start of the timeline, so the tempo there decides the result: at
// 120 bpm, 4 beats are 2 seconds. A negative count gives a negative duration, which
// updateClipLengths relies on for a nudge backwards.
daw::TimeDuration timeOfBeats (const daw::TempoSequence& tempo, double beats)
{
    return tempo.toTime (daw::BeatPosition::fromBeats (beats)) - daw::TimePosition();
}

// Loudness offsets of the style stems against the target: music, drums, bass.
float loudnessOffsetFor (int styleIndex)
{
    switch (styleIndex)
    {
        case 0:
            return -5.0f;
        case 1:
            return -1.0f;
        case 2:
            return -6.0f;
        default:
            return 0.0f;
    }
}

// Style indexes leave out the vocals: 0 music, 1 drums, 2 bass. Adding 1 gives the track and stem
// index, which is why the loaders pass index + 1.
bool isStyleIndex (int index) { return index >= 0 && index <= 2; }

int samplesToInt (double samples)
{
    return (int) std::clamp (samples, 0.0, (double) std::numeric_limits<int>::max());
}
} // namespace

//==============================================================================
void ZorviEngine::nudgeStem (int index, int beatPosition)
{
    ZORVI_TRACE();
    ZORVI_LOG ("index: " << index);
    ZORVI_LOG ("beatPosition: " << beatPosition);
    ZORVI_LOG ("nudgePosition: " << stemState.nudgePosition);
    // beatPosition is an absolute offset from the anchor and not a step, so asking for the offset
    // already in force changes nothing: two calls with -2 move the stem by two beats in total.
    if (beatPosition == stemState.nudgePosition)
        return;
    ZORVI_LOG ((stemState.nudgePosition < beatPosition ? "positive nudge" : "negavtive nudge"));

    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    auto& tempo = edit->getTempoSequence();
    auto& transport = daw::getTransport (*edit);

    if (auto* clip = firstClipOf (EngineHelpers::getOrInsertAudioTrackAt (*edit, index)))
    {
        const auto pos = clip->getPosition();
        // The anchor is taken once, at the first nudge, because loopStartBeat itself moves at the
        // end of this method. With the anchor at beat 8, a nudge of -3 puts the clip on beat 5 and
        // makes that the loop start; a following -1 must give beat 7, not beat 4.
        if (! stemState.nudgeAnchorSet)
        {
            stemState.nudgeAnchorBeat = stemState.loopStartBeat;
            stemState.nudgeAnchorSet = true;
        }
        const auto start = tempo.toTime (daw::BeatPosition::fromBeats (stemState.nudgeAnchorBeat + beatPosition));
        clip->setPosition (daw::createClipPosition (tempo, daw::TimeRange (start, pos.getLength()), pos.getOffset()));

        if (index == 0)
            if (auto* music = firstClipOf (EngineHelpers::getOrInsertAudioTrackAt (*edit, 1)))
            {
                // The loop is stretched to start with whichever of vocals and music comes first.
                // If the vocals lead, the end is taken from the music, otherwise from the vocals.
                // With vocals from 6 s and music from 8 to 16 s without offset, the loop becomes 6
                // to 16 s.
                const auto v = clip->getPosition();
                const auto m = music->getPosition();
                const auto end = v.getStart() < m.getStart() ? m.getEnd() + m.getOffset() : v.getEnd() + v.getOffset();
                transport.setLoopRange (daw::TimeRange (std::min (v.getStart(), m.getStart()), end));
            }
    }
    // Order matters here: updateClipLengths reads the new nudgePosition, and the loop start beat
    // has to be read back after the loop range was set above.
    stemState.nudgePosition = beatPosition;
    stemState.loopStartBeat = tempo.toBeats (transport.getLoopRange().getStart()).inBeats();
    updateClipLengths();
}

void ZorviEngine::nudgeIfNeeded (const std::vector<int>& beatCounts, std::optional<int> explicitNudge)
{
    ZORVI_TRACE();
    // An explicit nudge takes precedence over the beat counts, which are then not looked at, and
    // it may be 0 to bring the vocals back to the anchor.
    if (explicitNudge.has_value())
    {
        nudgeStem (0, *explicitNudge);
        return;
    }
    if (beatCounts.empty())
    {
        ZORVI_LOG ("beatCounts empty");
        return;
    }
    // The vocal stem moves back so that the first downbeat falls on the anchor.
    const auto first = std::find (beatCounts.begin(), beatCounts.end(), 1);
    if (first == beatCounts.end())
        return;
    // k is the number of beats before the first downbeat. Counts of 3, 4, 1, 2 give k = 2, so the
    // vocals are nudged to -2. The next check skips the case where the first beat is already a
    // downbeat and the one where the stem already stands at -k.
    const int k = (int) (first - beatCounts.begin());
    if (k == 0 || stemState.nudgePosition + k == 0)
        return;
    nudgeStem (0, -k);
}

// In contrast to nudgeStem, beatDelta is a step from where the clip stands now, so repeated calls
// add up. The stored nudge and its anchor are left alone; the loop is refitted to the clips
// afterwards.
void ZorviEngine::nudgeClip (int index, int beatDelta)
{
    ZORVI_TRACE();
    ZORVI_LOG ("index: " << index);
    ZORVI_LOG ("beatDelta: " << beatDelta);
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    auto& tempo = edit->getTempoSequence();
    if (auto* clip = firstClipOf (EngineHelpers::getOrInsertAudioTrackAt (*edit, index)))
    {
        const auto pos = clip->getPosition();
        // The step is added in beats and converted back to time, so a clip on beat 4 with a delta
        // of 2 lands on beat 6 whatever the tempo. Length and offset are carried over unchanged.
        const auto start = tempo.toTime (tempo.toBeats (pos.getStart()) + daw::BeatDuration::fromBeats (beatDelta));
        clip->setPosition (daw::createClipPosition (tempo, daw::TimeRange (start, pos.getLength()), pos.getOffset()));
    }
    adjustLoopStartEnd();
}

int ZorviEngine::getNudgePosition()
{
    ZORVI_TRACE();
    return stemState.nudgePosition;
}

void ZorviEngine::adjustLoopStartEnd()
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    // Until a clip has been seen, earliest and latest hold time zero. The flag lets the first clip
    // set both, since otherwise a set of clips that all start later would still pull the loop
    // start to 0. Without clips the loop stays as it is.
    bool any = false;
    daw::TimePosition earliest, latest;
    for (auto* track : daw::getAudioTracks (*edit))
        for (auto* clip : track->getClips())
        {
            const auto pos = clip->getPosition();
            const auto end = pos.getEnd() + pos.getOffset();
            earliest = any ? std::min (earliest, pos.getStart()) : pos.getStart();
            latest = any ? std::max (latest, end) : end;
            any = true;
        }

    ZORVI_LOG ("loop start time before: " << loopStartTime().inSeconds());
    auto& transport = daw::getTransport (*edit);
    if (any && earliest < latest)
        transport.setLoopRange (daw::TimeRange (earliest, latest));
    if (any)
        stemState.loopStartBeat = edit->getTempoSequence().toBeats (daw::TimePosition::fromSeconds ((float) earliest.inSeconds())).inBeats();
    ZORVI_LOG ("loop start: " << transport.getLoopRange().getStart().inSeconds());
    ZORVI_LOG ("loop end: " << transport.getLoopRange().getEnd().inSeconds());
    ZORVI_LOG ("loop start time after: " << loopStartTime().inSeconds());
}

void ZorviEngine::updateClipLengths()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    const auto loop = daw::getTransport (*edit).getLoopRange();
    // The nudge is added so that the style clips end with the loop. At 120 bpm with a nudge of -2,
    // the loop from 7 to 16 s is 9 s long; minus 1 s that leaves 8 s, so music starting at 8 s
    // ends at 16 s.
    const auto length = loop.getLength() + timeOfBeats (edit->getTempoSequence(), (double) stemState.nudgePosition);
    for (int i = 1; i <= 3; ++i)
    {
        auto* clip = firstClipOf (EngineHelpers::getOrInsertAudioTrackAt (*edit, i));
        if (clip == nullptr)
            continue;
        if (length.inSeconds() > 0.0)
            clip->setLength (length, true);
        else
            ZORVI_LOG ("updateClipLengths: Adjusted length is negative, skipping update.");
    }
}

void ZorviEngine::resetVocalStartPosition()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    // The vocals are laid exactly over the current loop range, keeping their offset into the file.
    // The loop therefore has to be right before this is called.
    if (auto* clip = firstClipOf (EngineHelpers::getOrInsertAudioTrackAt (*edit, 0)))
        clip->setPosition ({ daw::getTransport (*edit).getLoopRange(), clip->getPosition().getOffset() });
}

//==============================================================================
void ZorviEngine::revertSingleStem (int index, const char* musicFileName, const char* directory)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    ZORVI_LOG ("ZorviEngine::revertSingleStem index:  " << index);
    const auto file = resolveStemFile (directory, zorvi::textOf (musicFileName));
    if (! file.existsAsFile())
    {
        ZORVI_LOG ("ZorviEngine::revertSingleStem loadTrack musicFile doesn't exist \n");
        return;
    }
    ZORVI_LOG ("ZorviEngine::revertSingleStem loadTrack musicFile exists \n");

    const float trimLength = getTrimLength (file);
    const auto tempFolder = zorvi::stemTempFolder (*edit);
    // Up to here the session is untouched, so leaving without a temporary folder has no side
    // effects. The same holds for the two stem loaders below.
    if (tempFolder == juce::File())
        return;
    // The stem from the session's start offset on, at the file's own rate.
    const int start = samplesToInt (std::floor ((double) stemState.startSecondsOffset * zorvi::audioFileSampleRate (file)));
    const auto trimmed = trimClip (start, samplesToInt (trimLength), file, tempFolder);
    // The index is a track index from 0 to 3 here, not a style index, so the vocals can be
    // reverted too.
    auto clip = EngineHelpers::loadUnloopedStemToExistingAudioTrack (*edit, trimmed, index, loopStartTime());
    if (clip == nullptr)
    {
        // Nothing was placed: the stem and the alignment stay as they were.
        ZORVI_LOG ("ZorviEngine::revertSingleStem - nothing placed for " << file.getFullPathName());
        return;
    }

    if (auto* vocals = EngineHelpers::getOrInsertAudioTrackAt (*edit, 0))
        for (auto* c : vocals->getClips())
            if (auto* wave = dynamic_cast<daw::WaveAudioClip*> (c))
                wave->enableEffects (false, false);
    clip->setGainDB (0.0f);
    // Back to the anchor first, then the vocals over the loop. When the nudge is already 0 this
    // call returns at once.
    nudgeStem (0, 0);
    resetVocalStartPosition();
    setupLoop();
    // This comes last because nudgeStem can resize the clips on tracks 1 to 3 through
    // updateClipLengths, which would override a length set earlier. The clip ends up as long as
    // its own file.
    clip->setLength (daw::TimeDuration::fromSeconds (clip->getAudioFile().getLength()), true);
}

void ZorviEngine::loadSingleStem (int index, const char* musicFileName, float musicBpm, std::vector<float>)
{
    ZORVI_LOG ("loadSingleStem bpm: " << musicBpm);
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    // Only a style stem can be replaced: any other index would empty the vocals.
    if (! isStyleIndex (index))
    {
        ZORVI_LOG ("loadSingleStem: Invalid style index: " << index);
        return;
    }
    const auto file = resolveStemFile ("Caches", zorvi::textOf (musicFileName));
    if (! file.existsAsFile())
    {
        ZORVI_LOG ("loadTrack musicFile doesn't exist \n");
        ZORVI_LOG (zorvi::engineDataFolder().getFullPathName());
        return;
    }
    // Four bars at the music's tempo, counted at the file's own rate.
    const float n = getSampleLengthForBpmAndBars (musicBpm, (int) zorvi::audioFileSampleRate (file), 4);
    const auto tempFolder = zorvi::stemTempFolder (*edit);
    if (tempFolder == juce::File())
        return;
    // The cut starts at the first sample. At 120 bpm four bars last 8 seconds, so a 48000 Hz file
    // gives 384000 samples.
    const auto trimmed = trimClip (0, samplesToInt (n), file, tempFolder);
    EngineHelpers::loadLoopedClipToExistingAudioTrack (*edit, trimmed, 1, index + 1, musicBpm, stemState.nudgePosition, loopStartTime());
}

void ZorviEngine::loadSingleStemWithWarpPoints (int index, const char* audioFileName, std::vector<float>, std::vector<float>,
                                                std::vector<int> beatCounts, float, float bpm, float lufs, float targetLufs)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    if (! isStyleIndex (index))
    {
        ZORVI_LOG ("loadSingleStemWithWarpPoints: Invalid style index: " << index);
        return;
    }
    const auto file = resolveStemFile ("Caches", zorvi::textOf (audioFileName));
    if (! file.existsAsFile())
    {
        ZORVI_LOG (zorvi::engineDataFolder().getFullPathName());
        ZORVI_LOG ("loadSingleStemWithWarpPoints: File does not exist: " << file.getFullPathName());
        return;
    }
    const auto tempFolder = zorvi::stemTempFolder (*edit);
    if (tempFolder == juce::File())
        return;
    const auto copy = trimClip (0, samplesToInt (getTrimLength (file)), file, tempFolder);
    // The clip starts at the anchor and not at the loop start, because a nudge moves the loop
    // start away from the beat the style stems sit on.
    const auto start = edit->getTempoSequence().toTime (daw::BeatPosition::fromBeats (stemState.nudgeAnchorBeat));
    auto clip = EngineHelpers::loadLoopedClipToExistingAudioTrack (*edit, copy, 1, index + 1, bpm, stemState.nudgePosition, start);

    // The first stem loaded into a session without a nudge sets it from the beat counts. Stems
    // loaded after that see a nonzero nudgePosition and leave the vocals where they are.
    if (stemState.nudgePosition == 0)
        nudgeIfNeeded (beatCounts, std::nullopt);

    ZORVI_LOG ("stemLufs: " << lufs);
    ZORVI_LOG ("targetLufs: " << targetLufs);
    // NaN marks a loudness that was not supplied; updateStyleClips passes it for missing entries.
    // The clip is already placed at this point and just keeps its gain, as it also does for a
    // target below -60.
    if (std::isnan (lufs) || std::isnan (targetLufs))
    {
        ZORVI_LOG ("ERROR: Cannot normalize gain because one of the LUFS is NaN");
        return;
    }
    if (targetLufs < -60.0f)
        return;
    const float adjusted = loudnessOffsetFor (index) + targetLufs;
    ZORVI_LOG ("adjusted target LUFS: " << adjusted);
    const double raw = (double) adjusted - (double) lufs;
    ZORVI_LOG ("raw gainDb: " << raw);
    // A difference of two loudness values is a gain in dB. For drums with a target of -14 the
    // adjusted target is -15; a stem at -20 gets +5 dB, while one at -45 would need +30 and is
    // held at +24.
    const float gain = std::clamp ((float) raw, -24.0f, 24.0f);
    ZORVI_LOG ("applying gain: " << gain);
    if (clip != nullptr)
        clip->setGainDB (gain);
}

//==============================================================================
float ZorviEngine::duration()
{
    auto* edit = getEdit();
    // The session's duration is the length of its loop, in seconds, not the end of its last clip.
    // Without a session it is 0, which getTotalPlaybackRate treats as having no loop.
    return edit != nullptr ? (float) daw::getTransport (*edit).getLoopRange().getLength().inSeconds() : 0.0f;
}

float ZorviEngine::getBpm()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr || edit->getTempoSequence().getTempos().empty())
        return 0.0f;
    return (float) edit->getTempoSequence().getTempos().front()->getBpm();
}

float ZorviEngine::getTotalPlaybackRate()
{
    ZORVI_TRACE();
    // 0 means that no song duration is known; loadSession also stores 0 when it is given a value
    // that is not finite.
    if (stemState.originalDuration == 0.0f)
        return 1.0f;
    // Without a loop there is nothing the song is sped up into.
    const float loopLength = duration();
    if (! (loopLength > 0.0f) || ! std::isfinite (stemState.originalDuration))
    {
        ZORVI_LOG ("getTotalPlaybackRate: No loop to compare with, rate 1");
        return 1.0f;
    }
    // The original duration is in milliseconds and the loop in seconds: a song of 240000 ms in a
    // loop of 200 s gives 240 / 200 = 1.2.
    return (float) (((double) stemState.originalDuration / 1000.0) / (double) loopLength);
}

//==============================================================================
void ZorviEngine::checkifTracktionPitchIsPresent()
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    // The count is taken first and bounds the loop, so getOrInsertAudioTrackAt is asked for
    // existing tracks and adds none. Tracks past index 3 have no stem name and thus no pitch path.
    const int n = daw::getAudioTracks (*edit).size();
    for (int j = 0; j < n && j <= 3; ++j)
    {
        auto* track = EngineHelpers::getOrInsertAudioTrackAt (*edit, j);
        if (track == nullptr)
        {
            ZORVI_LOG ("Failed to get or insert audio track at index: " << j);
            continue;
        }
        auto& list = daw::getPluginList (*track);
        auto* shifter = list.findFirstPluginOfType<daw::PitchShiftPlugin>();
        if (shifter == nullptr)
            continue;
        auto* source = GetAutomatableFromPath (getPitchPath (j));
        if (source == nullptr || ! source->hasAutomationPoints())
            continue;
        // The shifter goes only once its automation has a new home; without
        // the pitch unit it stays, automation and all.
        auto* target = GetAutomatableFromPath (getAUNewPitchPath (j));
        if (target == nullptr)
        {
            ZORVI_LOG ("checkifTracktionPitchIsPresent: No pitch unit on stem " << j << ", pitch shifter kept");
            continue;
        }
        copyAutomationParameterData (source, target);
        // The list may hold the last reference to the shifter. This one keeps the object alive
        // until the removal has finished.
        daw::Plugin::Ptr keep (shifter);
        shifter->removeFromParent();
        // Paths looked up before the removal may still lead to the shifter that has just gone, so
        // the caches are dropped before the next stem is looked up.
        clearPluginPathCaches();
    }
}

void ZorviEngine::copyAutomationParameterData (daw::AutomatableParameter* source, daw::AutomatableParameter* target)
{
    ZORVI_TRACE();
    if (source == nullptr || target == nullptr)
    {
        ZORVI_LOG ("Invalid parameter(s) passed to copyAutomationWithScalingIfNeeded");
        return;
    }
    // The points are copied out before the target is cleared, so the target's own automation is
    // fully replaced and the copy doesn't depend on the source curve any more.
    const auto points = source->getCurve().getPoints();
    auto& curve = target->getCurve();
    curve.clear();
    // Semitones from -24 to 24 are mapped onto 0 to 1: -24 becomes 0, 0 becomes 0.5 and 12 becomes
    // 0.75. Nothing is clamped, so a value outside that span stays outside 0 to 1. Time and curve
    // shape are unchanged.
    for (const auto& p : points)
        curve.addPoint (p.time, (p.value + 24.0f) / 48.0f, p.curve);
    ZORVI_LOG ("Copied " << (int) points.size() << " automation points with scaling.");
}
