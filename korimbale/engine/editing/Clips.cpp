// Single-clip edits (split, disable, fades, resize, moves, delete, copy, cut,
// paste) and the steps through the Edit's undo history.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"
#include "editing/Guarded.h"
#include "editing/MessageThread.h"

#include "daw/model/Clipboard.h"

#include <cmath>

namespace
{
// Builds both exception messages from the method's name and passes the body on with the value to
// return on failure. The result type is deduced from that value, so a body guarded with false has
// to return bool.
template <typename Result, typename Fn>
Result guardedWithPrefix (const char* method, Result failure, Fn&& body)
{
    const auto prefix = zorvi::methodPrefix (method);
    return zorvi::guardedBody (prefix + "Exception: ", prefix + "Unknown exception", failure, std::forward<Fn> (body));
}

// Resolves the text to an audio track in the given edit and logs under the caller's method name,
// so the log shows which operation was refused. The edit comes as a reference, so callers check it
// for null beforehand.
daw::AudioTrack* findAudioTrackFor (daw::Edit& edit, const juce::String& text, const char* method)
{
    const auto id = daw::EditItemID::fromString (text);
    if (! id.isValid())
    {
        ZORVI_LOG (zorvi::methodPrefix (method) << "Invalid track ID format: " << text);
        return nullptr;
    }
    auto* found = edit.findTrackForID (id);
    if (found == nullptr)
    {
        ZORVI_LOG (zorvi::methodPrefix (method) << "Track not found with ID: " << text);
        return nullptr;
    }
    auto* audio = dynamic_cast<daw::AudioTrack*> (found);
    // No return is needed here: the failed cast left a null pointer, which is returned below.
    if (audio == nullptr)
        ZORVI_LOG (zorvi::methodPrefix (method) << "Target track is not an audio track: " << text);
    return audio;
}
} // namespace

// Finds a clip of any kind by its ID text. A missing edit gives null without a log line, as the
// methods here report that through editIsReady first. The result is a raw pointer, so a caller
// that takes the clip off its track holds a Clip::Ptr to it meanwhile.
daw::Clip* ZorviEngine::lookupClip (const std::string& clipId, const char* method)
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return nullptr;
    const auto text = juce::String (clipId);
    const auto id = daw::EditItemID::fromString (text);
    if (! id.isValid())
    {
        ZORVI_LOG (zorvi::methodPrefix (method) << "Invalid clip ID: " << text);
        return nullptr;
    }
    auto* clip = daw::findClipForID (*edit, id);
    if (clip == nullptr)
        ZORVI_LOG (zorvi::methodPrefix (method) << "Clip not found with ID: " << text);
    return clip;
}

// Narrows the lookup to audio clips, so the fade and offset methods refuse a MIDI clip. A clip
// that was not found has already been logged by lookupClip, hence the silent return.
daw::AudioClipBase* ZorviEngine::lookupAudioClip (const std::string& clipId, const char* method)
{
    auto* clip = lookupClip (clipId, method);
    if (clip == nullptr)
        return nullptr;
    auto* audio = dynamic_cast<daw::AudioClipBase*> (clip);
    if (audio == nullptr)
        ZORVI_LOG (zorvi::methodPrefix (method) << "Clip is not an AudioClipBase: " << juce::String (clipId));
    return audio;
}

// The flag changes nothing but the wording of the log line: copy, paste and cut pass true, the
// other methods here pass false.
bool ZorviEngine::editIsReady (const char* method, bool wrapperText)
{
    if (getEdit() != nullptr)
        return true;
    ZORVI_LOG (zorvi::methodPrefix (method) << (wrapperText ? "No engine wrapper or edit available" : "Edit is null"));
    return false;
}

//==============================================================================
bool ZorviEngine::splitClip (const std::string& clipId, double time)
{
    // The time counts from the clip's start, not from the start of the timeline. The work runs on
    // the message thread, with the engine's configured wait and false as the result for failure.
    return zorvi::callOnMessageThread<bool> ("splitClip", options.messageThreadWaitMs, false, [&] { return splitClipOnMessageThread (clipId, time); });
}

namespace
{
/** An audio clip's fades, as a split finds them. */
struct ClipFades
{
    // Zero lengths mean there is nothing to carry over, which is also what a clip that is not
    // audio yields.
    double in = 0, out = 0;
    daw::AudioFadeCurve::Type inType = daw::AudioFadeCurve::linear, outType = daw::AudioFadeCurve::linear;
};

// Has to be called before the split, while the clip still has its full length and its own fades.
ClipFades fadesOf (daw::Clip& clip)
{
    ClipFades f;
    if (auto* a = dynamic_cast<daw::AudioClipBase*> (&clip))
    {
        f.in = a->getFadeIn().inSeconds();
        f.out = a->getFadeOut().inSeconds();
        f.inType = a->getFadeInType();
        f.outType = a->getFadeOutType();
        ZORVI_LOG ("ZorviEngine: splitClip() - Original fades - in: " << f.in << "s, out: " << f.out << "s");
    }
    return f;
}

/** The fade-in stays on the first part and the fade-out moves to the
    second, each only where it still fits. */
void carryFades (daw::Clip& first, daw::Clip& second, const ClipFades& f, double time, double length)
{
    // Both parts have to be audio clips; for MIDI clips there are no fades to place.
    auto* a1 = dynamic_cast<daw::AudioClipBase*> (&first);
    auto* a2 = dynamic_cast<daw::AudioClipBase*> (&second);
    if (a1 == nullptr || a2 == nullptr)
        return;
    // A fade as long as the part or longer is not carried. For a 3 s fade-in and a split at 2 s
    // the test is 3 < 2, so the fade is not set again.
    if (f.in > 0 && f.in < first.getPosition().getLength().inSeconds())
    {
        a1->setFadeIn (daw::TimeDuration::fromSeconds (f.in));
        a1->setFadeInType (f.inType);
    }
    // The split also has to lie before the point where the fade-out began. In a 10 s clip with a 3
    // s fade-out, a split at 6 s passes (3 < 4 and 6 < 7), while a split at 8 s leaves a part of 2
    // s and fails.
    if (f.out > 0 && f.out < second.getPosition().getLength().inSeconds() && time < length - f.out)
    {
        a2->setFadeOut (daw::TimeDuration::fromSeconds (f.out));
        a2->setFadeOutType (f.outType);
    }
}

/** The cached peaks of the clip, cut where the clip was split, become the
    two parts' entries; without peaks to cut, neither part keeps an entry. */
void splitCachedPeaks (zorvi::WaveformCache& cache, const std::string& clipId, const daw::Clip& first, const daw::Clip& second,
                       double time, double length)
{
    const auto idA = first.itemID.toString().toStdString(), idB = second.itemID.toString().toStdString();
    auto* entry = cache.find (clipId);
    // Written as a negated comparison so that a NaN length is caught along with zero and negative
    // ones; the length is a divisor below.
    if (entry == nullptr || entry->channelPeaks.empty() || ! (length > 0))
    {
        cache.forget (idA);
        cache.forget (idB);
        ZORVI_LOG ("ZorviEngine: splitClip() - Invalidated waveform cache for clips " << juce::String (idA) << " and " << juce::String (idB));
        return;
    }
    // A copy, so that the halves can be built without relying on the entry staying in the cache,
    // which is changed below.
    const auto old = *entry;
    const auto W = (long) old.channelPeaks[0].size();
    // The split time is scaled to a peak index and clamped to the number of peaks. A split at 3 s
    // in a 12 s clip with 800 peaks gives 200, so the left part gets 200 peaks and the right part
    // 600.
    const auto k = (size_t) juce::jlimit (0L, W, (long) std::round (time / length * (double) W));
    zorvi::WaveformCacheEntry left, right;
    for (auto* half : { &left, &right })
    {
        half->filePath = old.filePath;
        half->modificationTime = old.modificationTime;
        half->numChannels = old.numChannels;
        half->looping = false;
    }
    // Lengths and offsets are read from the clips after the split, so the entries match what the
    // track really made of them.
    const auto p1 = first.getPosition(), p2 = second.getPosition();
    left.duration = p1.getLength().inSeconds();
    left.offset = p1.getOffset().inSeconds();
    right.duration = p2.getLength().inSeconds();
    right.offset = p2.getOffset().inSeconds();
    zorvi::SharedPeaks::Channels leftPeaks, rightPeaks;
    // Stops at the smaller of the stored channels and the stated channel count, so neither number
    // can lead past the end of the list.
    for (size_t j = 0; j < old.channelPeaks.size() && (int) j < old.numChannels; ++j)
    {
        const auto& peaks = old.channelPeaks[j];
        // The index was worked out from the first channel, so it is limited again for a channel
        // with fewer peaks; that channel's right part is then empty.
        const auto cut = std::min (k, peaks.size());
        leftPeaks.emplace_back (peaks.begin(), peaks.begin() + (long) cut);
        rightPeaks.emplace_back (peaks.begin() + (long) cut, peaks.end());
    }
    left.channelPeaks = std::move (leftPeaks);
    right.channelPeaks = std::move (rightPeaks);
    // The old entry goes before the new ones are stored. If a part keeps the split clip's ID, the
    // reverse order would throw away the entry just made for it.
    cache.forget (clipId);
    cache.store (idA, std::move (left));
    cache.store (idB, std::move (right));
    ZORVI_LOG ("ZorviEngine: splitClip() - Split waveform cache for clips " << juce::String (idA) << " and " << juce::String (idB)
                                                                            << " (splitIndex=" << (int) k << "/" << (int) W << ")");
}
} // namespace

// Does the split itself, and has to run on the message thread. It checks the request, reads the
// fades, splits, and then brings fades and cached peaks in line with the two parts.
bool ZorviEngine::splitClipOnMessageThread (const std::string& clipId, double time)
{
    ZORVI_TRACE();
    if (! editIsReady ("splitClip", false))
        return false;
    return zorvi::guardedCall ("in ", "splitClip", false, [&] {
        const auto prefix = zorvi::methodPrefix ("splitClip");
        auto& edit = *getEdit();
        auto* clip = lookupClip (clipId, "splitClip");
        if (clip == nullptr)
            return false;
        // The track does the splitting, so a clip without one cannot be split.
        auto* track = clip->getClipTrack();
        if (track == nullptr)
        {
            ZORVI_LOG (prefix << "Clip has no parent track");
            return false;
        }
        const auto pos = clip->getPosition();
        const double s = pos.getStart().inSeconds(), e = pos.getEnd().inSeconds(), L = e - s;
        ZORVI_LOG (prefix << "Clip timeline range: " << s << " to " << e << " seconds");
        ZORVI_LOG (prefix << "Clip timeline duration: " << L << " seconds");
        ZORVI_LOG (prefix << "Requested split time (relative): " << time << " seconds");
        // Both ends of the clip are let through here. The test is negated so that NaN, which fails
        // every comparison, is refused as well.
        if (! (time >= 0.0 && time <= L))
        {
            ZORVI_LOG (prefix << "Split time " << time << " is not within clip duration [0.0, " << L << "] seconds");
            return false;
        }
        ZORVI_LOG (prefix << "Absolute split time: " << (s + time) << " seconds");
        ZORVI_LOG (prefix << "Original clip offset: " << pos.getOffset().inSeconds() << " seconds");
        // Read now because carryFades needs the fades as they were on the undivided clip.
        const auto fades = fadesOf (*clip);

        // The step is opened only once the split is known to be possible, so
        // a refused split leaves no empty step behind; inside a held step (an
        // operation of many edits) the split is part of that step.
        if (! edit.isHoldingUndoStep())
            edit.getUndoManager().beginNewTransaction ("Split Clip");
        // Holds a reference to the clip through the split, since it is used again for the
        // positions, the fades and the cache.
        daw::Clip::Ptr first (clip);
        // The track expects a place on the timeline: for a clip from 10 s to 14 s, a relative time
        // of 1.5 becomes 11.5.
        auto second = track->splitClip (*clip, daw::TimePosition::fromSeconds (s + time));
        if (second == nullptr)
        {
            ZORVI_LOG (prefix << "Failed to split clip");
            return false;
        }
        const auto p1 = first->getPosition(), p2 = second->getPosition();
        ZORVI_LOG (prefix << "After split - First clip: " << p1.getStart().inSeconds() << " to " << p1.getEnd().inSeconds()
                          << "s, offset: " << p1.getOffset().inSeconds() << "s");
        ZORVI_LOG (prefix << "After split - Second clip: " << p2.getStart().inSeconds() << " to " << p2.getEnd().inSeconds()
                          << "s, offset: " << p2.getOffset().inSeconds() << "s");

        // Comes after the split because the fades are compared with the new lengths of the parts.
        // The length passed along is that of the undivided clip.
        carryFades (*first, *second, fades, time, L);
        edit.markAsChanged();
        splitCachedPeaks (waveforms, clipId, *first, *second, time, L);
        ZORVI_LOG (prefix << "Successfully split clip with ID: " << juce::String (clipId) << " at time: " << time);
        return true;
    });
}

// Switches the clip off or on without taking it from its track, so its position and content stay
// as they are.
bool ZorviEngine::setClipDisabled (const std::string& clipId, bool disabled)
{
    return zorvi::callOnMessageThread<bool> ("setClipDisabled", options.messageThreadWaitMs, false, [&] {
        ZORVI_TRACE();
        if (! editIsReady ("setClipDisabled", false))
            return false;
        return zorvi::guardedCall ("in ", "setClipDisabled", false, [&] {
            auto* clip = lookupClip (clipId, "setClipDisabled");
            if (clip == nullptr)
                return false;
            clip->disabled = disabled;
            getEdit()->markAsChanged();
            ZORVI_LOG ("ZorviEngine: setClipDisabled() - Successfully " << (disabled ? "disabled" : "enabled") << " clip with ID: " << juce::String (clipId));
            return true;
        });
    });
}

// Shared frame of the fade and offset methods: it checks the edit, guards against exceptions and
// finds the audio clip. The callback runs with an existing clip, and every refusal gives the
// caller's failure value, which is false for setters and -1 for getters.
template <typename Result, typename Read>
Result ZorviEngine::withAudioClip (const std::string& clipId, const char* method, Result failure, Read&& read)
{
    if (! editIsReady (method, false))
        return failure;
    return zorvi::guardedCall ("in ", method, failure, [&] {
        auto* clip = lookupAudioClip (clipId, method);
        return clip != nullptr ? read (*clip) : failure;
    });
}

// Serves both ends of the clip. The method name is chosen first so that the log and the
// message-thread call carry the public name, setClipFadeIn or setClipFadeOut.
bool ZorviEngine::setClipFade (const std::string& clipId, double seconds, bool fadeIn)
{
    const char* method = fadeIn ? "setClipFadeIn" : "setClipFadeOut";
    return zorvi::callOnMessageThread<bool> (method, options.messageThreadWaitMs, false, [&] {
        ZORVI_TRACE();
        return withAudioClip (clipId, method, false, [&] (daw::AudioClipBase& c) {
            auto* clip = &c;
            // NaN fails this test too.
            if (! zorvi::isTimelineSeconds (seconds))
            {
                ZORVI_LOG (zorvi::methodPrefix (method) << (fadeIn ? "Invalid fade in duration: " : "Invalid fade out duration: ") << seconds);
                return false;
            }
            if (fadeIn)
                clip->setFadeIn (daw::TimeDuration::fromSeconds (seconds));
            else
                clip->setFadeOut (daw::TimeDuration::fromSeconds (seconds));
            getEdit()->markAsChanged();
            ZORVI_LOG (zorvi::methodPrefix (method) << (fadeIn ? "Successfully set fade in to " : "Successfully set fade out to ") << seconds
                                                    << " seconds for clip with ID: " << juce::String (clipId));
            return true;
        });
    });
}

bool ZorviEngine::setClipFadeType (const std::string& clipId, int type, bool fadeIn)
{
    const char* method = fadeIn ? "setClipFadeInType" : "setClipFadeOutType";
    return zorvi::callOnMessageThread<bool> (method, options.messageThreadWaitMs, false, [&] {
        ZORVI_TRACE();
        return withAudioClip (clipId, method, false, [&] (daw::AudioClipBase& c) {
            auto* clip = &c;
            // The number is checked before the casts below, so no value outside the enum's valid
            // types reaches the clip.
            if (! daw::AudioFadeCurve::isValidType (type))
            {
                ZORVI_LOG (zorvi::methodPrefix (method) << "Invalid fade type: " << type << " (valid range: 1-4)");
                return false;
            }
            if (fadeIn)
                clip->setFadeInType ((daw::AudioFadeCurve::Type) type);
            else
                clip->setFadeOutType ((daw::AudioFadeCurve::Type) type);
            getEdit()->markAsChanged();
            ZORVI_LOG (zorvi::methodPrefix (method) << (fadeIn ? "Successfully set fade in type to " : "Successfully set fade out type to ") << type
                                                    << " for clip with ID: " << juce::String (clipId));
            return true;
        });
    });
}

bool ZorviEngine::setClipFadeIn (const std::string& clipId, double seconds) { return setClipFade (clipId, seconds, true); }
bool ZorviEngine::setClipFadeOut (const std::string& clipId, double seconds) { return setClipFade (clipId, seconds, false); }
bool ZorviEngine::setClipFadeInType (const std::string& clipId, int type) { return setClipFadeType (clipId, type, true); }
bool ZorviEngine::setClipFadeOutType (const std::string& clipId, int type) { return setClipFadeType (clipId, type, false); }

// A clip without a fade gives 0, so -1 tells the caller that the clip could not be read.
double ZorviEngine::getClipFadeLength (const std::string& clipId, bool fadeIn)
{
    return withAudioClip (clipId, fadeIn ? "getClipFadeIn" : "getClipFadeOut", -1.0, [fadeIn] (daw::AudioClipBase& c) {
        return (fadeIn ? c.getFadeIn() : c.getFadeOut()).inSeconds();
    });
}

// Gives the curve as the same number that setClipFadeType accepts; -1 lies outside the valid types
// and marks a failure.
int ZorviEngine::getClipFadeCurve (const std::string& clipId, bool fadeIn)
{
    return withAudioClip (clipId, fadeIn ? "getClipFadeInType" : "getClipFadeOutType", -1, [fadeIn] (daw::AudioClipBase& c) {
        return (int) (fadeIn ? c.getFadeInType() : c.getFadeOutType());
    });
}

// A negative offset is reported as 0, which keeps -1 free as the sign that the clip was not found
// or is not audio.
double ZorviEngine::getClipOffset (const std::string& clipId)
{
    ZORVI_TRACE();
    return withAudioClip (clipId, "getClipOffset", -1.0, [] (daw::AudioClipBase& c) { return std::max (0.0, c.getPosition().getOffset().inSeconds()); });
}

double ZorviEngine::getClipFadeIn (const std::string& clipId)
{
    ZORVI_TRACE();
    return getClipFadeLength (clipId, true);
}

double ZorviEngine::getClipFadeOut (const std::string& clipId)
{
    ZORVI_TRACE();
    return getClipFadeLength (clipId, false);
}

int ZorviEngine::getClipFadeInType (const std::string& clipId)
{
    ZORVI_TRACE();
    return getClipFadeCurve (clipId, true);
}

int ZorviEngine::getClipFadeOutType (const std::string& clipId)
{
    ZORVI_TRACE();
    return getClipFadeCurve (clipId, false);
}

// One body for both directions of the undo history. After the step it rebuilds what the engine
// keeps beside the edit, since a step can bring back or remove clips, tracks and plug-ins.
bool ZorviEngine::stepUndoHistory (bool forward)
{
    const char* method = forward ? "redo" : "undo";
    return zorvi::callOnMessageThread<bool> (method, options.messageThreadWaitMs, false, [&] {
        ZORVI_TRACE();
        if (! editIsReady (method, false))
            return false;
        return zorvi::guardedCall ("in ", method, false, [&] {
            auto& um = getEdit()->getUndoManager();
            // An empty history is refused before anything is touched, so the caches survive a call
            // that has nothing to undo.
            if (! (forward ? um.canRedo() : um.canUndo()))
            {
                ZORVI_LOG (zorvi::methodPrefix (method) << (forward ? "No redo operations available" : "No undo operations available"));
                return false;
            }
            if (forward)
                um.redo();
            else
                um.undo();
            // The whole waveform cache is dropped, not single entries, because the step does not
            // tell which clips it changed.
            waveforms.clear();
            clearPathCaches();
            // The step brought the tracks' bus links back with their routes.
            followBusLinksOfTracks (false);
            // Comes after the step and the bus links, so the meters are set up for the tracks as
            // they now are.
            initializeLevelMeterClients();
            ZORVI_LOG (zorvi::methodPrefix (method) << (forward ? "Successfully performed redo operation" : "Successfully performed undo operation"));
            return true;
        });
    });
}

bool ZorviEngine::undo() { return stepUndoHistory (false); }
bool ZorviEngine::redo() { return stepUndoHistory (true); }

// Opens a held undo step so that several edits can be undone together. While it is held,
// splitClipOnMessageThread does not begin a transaction of its own. endUndoStep releases it.
bool ZorviEngine::beginUndoStep()
{
    return zorvi::callOnMessageThread<bool> ("beginUndoStep", options.messageThreadWaitMs, false, [&] {
        ZORVI_TRACE();
        if (! editIsReady ("beginUndoStep", false))
            return false;
        getEdit()->holdUndoStep();
        return true;
    });
}

bool ZorviEngine::endUndoStep()
{
    return zorvi::callOnMessageThread<bool> ("endUndoStep", options.messageThreadWaitMs, false, [&] {
        ZORVI_TRACE();
        if (! editIsReady ("endUndoStep", false))
            return false;
        // The answer is the edit's own, so false can come from the release as well as from a
        // missing edit.
        return getEdit()->releaseUndoStep();
    });
}

// Sets the clip's ends to absolute timeline positions in seconds. Every check comes before the
// first change, so a refused call leaves the clip as it was.
bool ZorviEngine::resizeClip (const std::string& clipId, double startTime, double endTime)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("resizeClip");
    if (! editIsReady ("resizeClip", false))
        return false;
    return guardedWithPrefix ("resizeClip", false, [&] {
        auto* clip = lookupClip (clipId, "resizeClip");
        if (clip == nullptr)
            return false;
        if (! zorvi::isTimelineSeconds (startTime) || ! zorvi::isTimelineSeconds (endTime))
        {
            ZORVI_LOG (zorvi::methodPrefix ("resizeClip") << "Invalid time values: start=" << startTime << ", end=" << endTime);
            return false;
        }
        // Equal times are refused too, so a clip cannot be resized to zero length.
        if (endTime <= startTime)
        {
            ZORVI_LOG (zorvi::methodPrefix ("resizeClip") << "End time must be greater than start time: start=" << startTime << ", end=" << endTime);
            return false;
        }
        const auto pos = clip->getPosition();
        // The content stays where it sounds, for audio and MIDI alike: the
        // clip's offset follows its start, so a trimmed MIDI clip's notes keep
        // their times (and those trimmed off come back when the start does).
        if (startTime != pos.getStart().inSeconds())
            clip->setStart (daw::TimePosition::fromSeconds (startTime), true, false);
        // An end that already matches is not written. Going from 4-8 s to 5-8 s moves the start
        // alone.
        if (endTime != pos.getEnd().inSeconds())
            clip->setEnd (daw::TimePosition::fromSeconds (endTime), true);
        getEdit()->markAsChanged();
        // The cached entry describes the old length and offset, so it has to be made again for the
        // new range.
        waveforms.forget (clipId);
        ZORVI_LOG (prefix << "Invalidated waveform cache for clip " << juce::String (clipId));
        ZORVI_LOG (prefix << "Successfully resized clip with ID: " << juce::String (clipId) << " to start=" << startTime
                          << "s, end=" << endTime << "s");
        return true;
    });
}

// Moves a clip along its own track to an absolute time in seconds.
bool ZorviEngine::moveClip (const std::string& clipId, double startTime)
{
    ZORVI_TRACE();
    if (! editIsReady ("moveClip", false))
        return false;
    return guardedWithPrefix ("moveClip", false, [&] {
        auto* clip = lookupClip (clipId, "moveClip");
        if (clip == nullptr)
            return false;
        if (! zorvi::isTimelineSeconds (startTime))
        {
            ZORVI_LOG (zorvi::methodPrefix ("moveClip") << "Invalid start time: " << startTime);
            return false;
        }
        // The two flags are the reverse of those in resizeClip, which moves an edge while the
        // content keeps its place. The cached waveform is kept here: the entries built in
        // splitCachedPeaks record a length and an offset but no start.
        clip->setStart (daw::TimePosition::fromSeconds (startTime), false, true);
        getEdit()->markAsChanged();
        ZORVI_LOG ("ZorviEngine: moveClip() - Successfully moved clip with ID: " << juce::String (clipId) << " to start=" << startTime << "s");
        return true;
    });
}

// Moves a clip to a track and a time in one call. The time is absolute, unlike in pasteClip, where
// it counts from the loop start.
bool ZorviEngine::moveClipToTrack (const std::string& clipId, const char* trackId, double time)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("moveClipToTrack");
    if (! editIsReady ("moveClipToTrack", false))
        return false;
    return guardedWithPrefix ("moveClipToTrack", false, [&] {
        // The track ID, the time, the clip and the track are all checked before the first change,
        // so a bad argument leaves the clip in place.
        if (zorvi::isEmptyText (trackId))
        {
            ZORVI_LOG (zorvi::methodPrefix ("moveClipToTrack") << "Invalid track ID provided");
            return false;
        }
        if (! zorvi::isTimelineSeconds (time))
        {
            ZORVI_LOG (zorvi::methodPrefix ("moveClipToTrack") << "Invalid time: " << time);
            return false;
        }
        auto* clip = lookupClip (clipId, "moveClipToTrack");
        if (clip == nullptr)
            return false;
        const auto trackText = zorvi::textOf (trackId);
        auto* track = findAudioTrackFor (*getEdit(), trackText, "moveClipToTrack");
        if (track == nullptr)
            return false;
        const auto start = daw::TimePosition::fromSeconds (time);
        // On its own track the clip needs no new parent, so setting the start is enough.
        if (clip->getTrack() == track)
        {
            clip->setStart (start, false, true);
            getEdit()->markAsChanged();
            ZORVI_LOG (prefix << "Moved clip to new position on same track: " << juce::String (clipId) << " to time=" << time << "s");
            return true;
        }
        // The reference keeps the clip alive while it passes from one track to the other.
        daw::Clip::Ptr held (clip);
        if (! held->moveTo (*track))
        {
            ZORVI_LOG (zorvi::methodPrefix ("moveClipToTrack") << "Failed to move clip to target track");
            return false;
        }
        // The start is set after the move has succeeded, so a refused move does not shift the clip
        // on its old track.
        held->setStart (start, false, true);
        getEdit()->markAsChanged();
        ZORVI_LOG (prefix << "Successfully moved clip with ID: " << juce::String (clipId) << " to track: " << trackText
                          << " at time=" << time << "s");
        return true;
    });
}

bool ZorviEngine::deleteClip (const std::string& clipId)
{
    const auto prefix = zorvi::methodPrefix ("deleteClip");
    return zorvi::callOnMessageThread<bool> ("deleteClip", options.messageThreadWaitMs, false, [&] {
        ZORVI_TRACE();
        if (! editIsReady ("deleteClip", false))
            return false;
        return zorvi::guardedCall ("in ", "deleteClip", false, [&] {
            auto* clip = lookupClip (clipId, "deleteClip");
            if (clip == nullptr)
                return false;
            // The track may hold the last other reference, so without this one the clip could be
            // destroyed during its own removal.
            daw::Clip::Ptr held (clip);
            held->removeFromParent();
            clearPluginPathCaches();
            getEdit()->markAsChanged();
            // The clip's ID no longer stands for anything on the tracks, so its peaks would just
            // take up room in the cache.
            waveforms.forget (clipId);
            ZORVI_LOG (prefix << "Removed waveform cache for deleted clip " << juce::String (clipId));
            ZORVI_LOG (prefix << "Successfully deleted clip with ID: " << juce::String (clipId));
            return true;
        });
    });
}

namespace
{
/** The edit the clip clipboard (one for the process) was last filled from:
    cut clips stay on it only while that edit is the one copied from. */
const daw::Edit*& clipboardEdit()
{
    // The pointer is compared with the current edit and not followed. It is returned by reference
    // so that copyClip can also assign it.
    static const daw::Edit* edit = nullptr;
    return edit;
}
} // namespace

// Puts a copy of the clip's state on the clipboard, along with clips cut earlier in the same edit.
// The new content is built in full before it replaces the old, so a failure on the way leaves the
// clipboard as it was.
bool ZorviEngine::copyClip (const std::string& clipId)
{
    const auto prefix = zorvi::methodPrefix ("copyClip");
    if (! editIsReady ("copyClip", true))
        return false;
    try
    {
        auto* clip = lookupClip (clipId, "copyClip");
        if (clip == nullptr)
            return false;
        ZORVI_LOG (prefix << "Copying clip: " << juce::String (clipId));
        auto content = std::make_unique<daw::Clipboard::Clips>();
        // Clips cut earlier in this edit stay on the clipboard beside the new
        // copy: they exist nowhere else, and a paste of a cut selection needs
        // every one of them. Copies of live clips are pasted from the clip.
        if (const auto* earlier = daw::Clipboard::getInstance().getContentWithType<daw::Clipboard::Clips>(); earlier != nullptr && clipboardEdit() == getEdit())
        {
            // An earlier entry with the same ID is left out, so copying a clip again replaces its
            // old copy.
            const auto copiedId = daw::EditItemID::fromString (juce::String (clipId));
            for (const auto& info : earlier->clips)
            {
                const auto id = daw::EditItemID::fromVar (info.state.getProperty ("id"));
                // An ID that is not found in the edit marks a cut clip. After cutting A and then
                // B, A is gone from the edit when B is copied, so it is kept and the clipboard
                // holds both. A clip that was merely copied is still found and drops out.
                if (id != copiedId && daw::findClipForID (*getEdit(), id) == nullptr)
                    content->addClip (info.trackOffset, info.state);
            }
            constexpr std::size_t mostKept = 256;
            // Keeps the entries at the end of the list: of 300 the first 44 are erased. The new
            // copy is added afterwards and does not count towards the limit.
            if (content->clips.size() > mostKept)
                content->clips.erase (content->clips.begin(), content->clips.end() - (std::ptrdiff_t) mostKept);
        }
        // Has to follow the test above, which compares the edit of the previous copy with the
        // current one.
        clipboardEdit() = getEdit();
        // Writes pending changes into the state first, as the copy is taken from the value tree.
        clip->flushStateToValueTree();
        auto copy = clip->state.createCopy();
        const auto pos = clip->getPosition();
        // The start is set to zero because a paste chooses its own place. The null undo manager
        // keeps these changes to the copy out of the undo history.
        copy.setProperty ("start", 0.0, nullptr);
        // pasteClip reads this property back when the clip itself no longer exists.
        copy.setProperty ("length", pos.getLength().inSeconds(), nullptr);
        ZORVI_LOG (prefix << "Modified clip state:");
        ZORVI_LOG ("  - Start: " << copy.getProperty ("start").toString());
        ZORVI_LOG ("  - Length: " << copy.getProperty ("length").toString());
        ZORVI_LOG ("  - Original start: " << pos.getStart().inSeconds() << "s");
        ZORVI_LOG ("  - Duration: " << pos.getLength().inSeconds() << "s");
        content->addClip (0, copy);
        ZORVI_LOG (prefix << "Added clip to clipboard");
        // Ownership of the content passes to the clipboard here.
        daw::Clipboard::getInstance().setContent (std::move (content));
        ZORVI_LOG (prefix << "Successfully copied clip: " << juce::String (clipId));
        return true;
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (prefix << "Exception: " << e.what());
    }
    catch (...)
    {
        ZORVI_LOG ("Unknown exception in copyClip");
    }
    return false;
}

// Inserts a new clip made from the one with the given ID. The ID selects the source, so the clip
// pasted need not be the one copied last.
bool ZorviEngine::pasteClip (const std::string& clipId, const char* trackId, double time)
{
    const auto prefix = zorvi::methodPrefix ("pasteClip");
    if (! editIsReady ("pasteClip", true))
        return false;
    return guardedWithPrefix ("pasteClip", false, [&] {
        auto& edit = *getEdit();
        if (zorvi::isEmptyText (trackId))
        {
            ZORVI_LOG (zorvi::methodPrefix ("pasteClip") << "Invalid track ID provided");
            return false;
        }
        if (! zorvi::isTimelineSeconds (time))
        {
            ZORVI_LOG (zorvi::methodPrefix ("pasteClip") << "Invalid time position: " << time);
            return false;
        }
        const auto id = daw::EditItemID::fromString (juce::String (clipId));
        if (! id.isValid())
        {
            ZORVI_LOG (zorvi::methodPrefix ("pasteClip") << "Invalid clip ID: " << juce::String (clipId));
            return false;
        }

        // The live clip when it is there; else the clipboard's copy of it, so
        // a cut clip can be pasted.
        juce::ValueTree source;
        juce::String name;
        double length = 0, offset = 0;
        // The live clip comes first, so changes made to it after copying are part of what is
        // pasted.
        if (auto* clip = daw::findClipForID (edit, id))
        {
            const auto pos = clip->getPosition();
            length = pos.getLength().inSeconds();
            offset = pos.getOffset().inSeconds();
            clip->flushStateToValueTree();
            source = clip->state.createCopy();
            name = clip->getName();
        }
        else if (auto* copied = daw::Clipboard::getInstance().getContentWithType<daw::Clipboard::Clips>())
        {
            for (auto& info : copied->clips)
                if (daw::EditItemID::fromVar (info.state.getProperty ("id")) == id)
                {
                    // Copied because the IDs are changed further down. The clipboard entry has to
                    // keep its own ID for the next paste to find it.
                    source = info.state.createCopy();
                    length = (double) source.getProperty ("length");
                    // A state without a stored offset counts as starting at the beginning of its
                    // content.
                    offset = (double) source.getProperty ("offset", 0.0);
                    name = source.getProperty ("name").toString();
                    break;
                }
        }
        // Reached with no source when the clip is neither in the edit nor on the clipboard.
        if (! source.isValid())
        {
            ZORVI_LOG (zorvi::methodPrefix ("pasteClip") << "Clip not found with ID: " << juce::String (clipId));
            return false;
        }

        const auto trackText = zorvi::textOf (trackId);
        auto* track = findAudioTrackFor (edit, trackText, "pasteClip");
        if (track == nullptr)
            return false;

        ZORVI_LOG (prefix << "Pasting clip " << juce::String (clipId) << " to track " << trackText << " at time " << time);
        const double loopStart = loopStartTime().inSeconds();
        // The given time counts from the loop start: with the loop start at 8 s, a time of 2.5
        // pastes at 10.5 s.
        const double T = loopStart + time;
        ZORVI_LOG (prefix << "Requested time: " << time << "s");
        ZORVI_LOG (prefix << "Loop start time: " << loopStart << "s");
        ZORVI_LOG (prefix << "Actual paste time: " << T << "s");

        // Gives the copy new IDs, since the source clip may still be in the edit and two clips
        // must not share one.
        daw::EditItemID::remapIDs (source, nullptr, edit);
        const auto type = daw::TrackItem::xmlTagToType (source.getType());
        // The position carries the source's length and offset, so the pasted clip plays the same
        // part of its content at the new place.
        const daw::ClipPosition position { daw::TimeRange (daw::TimePosition::fromSeconds (T), daw::TimeDuration::fromSeconds (length)),
                                           daw::TimeDuration::fromSeconds (offset) };
        auto pasted = track->insertClipWithState (source, name, type, position, false, false);
        if (pasted == nullptr)
        {
            ZORVI_LOG (zorvi::methodPrefix ("pasteClip") << "Failed to insert clip into track");
            return false;
        }
        edit.markAsChanged();
        ZORVI_LOG (prefix << "Successfully pasted clip " << juce::String (clipId) << " to track " << trackText << " at time " << T << "s");
        return true;
    });
}

// Copies first and deletes second, because copyClip needs the clip to be in the edit. If the copy
// fails nothing is deleted; if the deletion fails the clip stays on its track and its copy on the
// clipboard.
bool ZorviEngine::cutClip (const std::string& clipId)
{
    const auto prefix = zorvi::methodPrefix ("cutClip");
    if (! editIsReady ("cutClip", true))
        return false;
    try
    {
        if (! copyClip (clipId))
        {
            ZORVI_LOG (zorvi::methodPrefix ("cutClip") << "Failed to copy clip: " << juce::String (clipId));
            return false;
        }
        if (! deleteClip (clipId))
        {
            ZORVI_LOG (zorvi::methodPrefix ("cutClip") << "Failed to delete clip: " << juce::String (clipId));
            return false;
        }
        ZORVI_LOG (prefix << "Successfully cut clip: " << juce::String (clipId));
        return true;
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (prefix << "Exception: " << e.what());
    }
    catch (...)
    {
        ZORVI_LOG ("Unknown exception in cutClip");
    }
    return false;
}

// Turns the loop start from beats into time through the tempo sequence, so it follows the tempo:
// beat 8 lies at 4 s at a steady 120 beats a minute.
daw::TimePosition ZorviEngine::loopStartTime()
{
    auto* edit = getEdit();
    // Without any tempo there is nothing to convert with, so a default position is returned.
    if (edit == nullptr || edit->getTempoSequence().getTempos().empty())
    {
        ZORVI_LOG ("Edit or tempoSequence not ready, returning fallback time");
        return {};
    }
    return edit->getTempoSequence().toTime (daw::BeatPosition::fromBeats (stemState.loopStartBeat));
}
