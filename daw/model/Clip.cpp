/*
 * Keeps timeline clips as properties of a ValueTree: getters read the tree on each call and
 * setters write to it through the Edit's undo manager. All changes of start, length and offset end
 * in setPosition(), which applies the limits. Membership follows the tree as well: moveTo() and
 * removeFromParent() only move the clip's element, and parent is not assigned here. Audio clips
 * add source, gain, fade and loop properties in seconds, while MIDI clips loop in beats and hold
 * their notes in a child element.
 */
#include "daw/model/Clip.h"
#include "daw/model/AudioFile.h"
#include "daw/model/Edit.h"
#include "daw/model/EngineContext.h"
#include "daw/model/Identifiers.h"
#include "daw/model/PropertyValues.h"
#include "daw/model/SessionLimits.h"
#include "daw/model/MidiList.h"
#include "daw/model/Track.h"

#include <cmath>

namespace daw
{

namespace
{
double finiteOr (double v, double fallback) { return std::isfinite (v) ? v : fallback; }
// Reads a plain number without converting it, so the MIDI clip uses it for beats too.
double readSeconds (const juce::ValueTree& v, const juce::Identifier& id) { return readExactDouble (v.getProperty (id), 0.0); }

AudioFadeCurve::Type readFadeType (const juce::ValueTree& v, const juce::Identifier& id)
{
    // The stored number is checked before the cast, so an unknown one reads as linear.
    const int t = v.getProperty (id, (int) AudioFadeCurve::linear);
    return AudioFadeCurve::isValidType (t) ? (AudioFadeCurve::Type) t : AudioFadeCurve::linear;
}
} // namespace

float AudioFadeCurve::alphaToGain (float alpha, Type type) noexcept
{
    // Each shape runs from 0 to 1 over this range. At alpha 0.25 convex gives 0.4375, concave
    // 0.0625, sCurve about 0.146 and linear 0.25.
    alpha = juce::jlimit (0.0f, 1.0f, alpha);
    switch (type)
    {
        case convex:
            return 1.0f - (1.0f - alpha) * (1.0f - alpha);
        case concave:
            return alpha * alpha;
        case sCurve:
            return 0.5f - 0.5f * std::cos (alpha * juce::MathConstants<float>::pi);
        case linear:
        default:
            return alpha;
    }
}

//==============================================================================
TrackItem::Type TrackItem::xmlTagToType (const juce::Identifier& tag) noexcept
{
    if (tag == IDs::AUDIOCLIP)
        return Type::wave;
    if (tag == IDs::MIDICLIP)
        return Type::midi;
    if (tag == IDs::MARKERCLIP)
        return Type::marker;
    return Type::unknown;
}

// Type::unknown gives a null Identifier, which can't name an element, so test for it before
// building one.
juce::Identifier TrackItem::typeToXmlTag (Type t)
{
    switch (t)
    {
        case Type::wave:
            return IDs::AUDIOCLIP;
        case Type::midi:
            return IDs::MIDICLIP;
        case Type::marker:
            return IDs::MARKERCLIP;
        case Type::unknown:
        default:
            return {};
    }
}

TrackItem::TrackItem (Edit& e, EditItemID id, Type t) : edit (e),
                                                        itemID (id),
                                                        type (t) {}
TrackItem::~TrackItem() = default;

BeatPosition TrackItem::getContentStartBeat() const
{
    const auto pos = getPosition();
    // The offset is taken off in seconds before the conversion, because the tempo may change in
    // between. A clip at 10 s with offset 4 s has its content start at the beat of 6 s. An offset
    // larger than the start gives a time before zero.
    return edit.getTempoSequence().toBeats (pos.getStart() - pos.getOffset());
}

//==============================================================================
Clip::Clip (const juce::ValueTree& v, Edit& e, Type t) : TrackItem (e, EditItemID::fromID (v), t),
                                                         state (v),
                                                         editRef (&e)
{
    // A clip without the property counts as enabled.
    disabled.referTo (state, IDs::disabled, e.getUndoManagerIfEditing(), false);
}

Clip::~Clip() = default;

// Fetched anew for each change, because the answer depends on whether the Edit still exists.
// Methods that go through edit instead of editRef need the Edit to be alive.
juce::UndoManager* Clip::getUndoManager() const noexcept
{
    // A clip held after its Edit closed still takes changes, without undo.
    return editRef != nullptr ? editRef->getUndoManagerIfEditing() : nullptr;
}

juce::String Clip::getName() const { return state[IDs::name].toString(); }
void Clip::setName (const juce::String& n) { state.setProperty (IDs::name, n, getUndoManager()); }

juce::Colour Clip::getColour() const
{
    // A clip without a colour reads as fully transparent.
    return juce::Colour::fromString (state.getProperty (IDs::colour, "00000000").toString());
}
void Clip::setColour (juce::Colour c) { state.setProperty (IDs::colour, c.toString(), getUndoManager()); }

ClipPosition Clip::getPosition() const
{
    const double start = readSeconds (state, IDs::start);
    // A negative stored length reads as an empty clip, so the end never comes before the start.
    const double length = juce::jmax (0.0, readSeconds (state, IDs::length));
    return { TimeRange (TimePosition::fromSeconds (start), TimeDuration::fromSeconds (length)),
             TimeDuration::fromSeconds (readSeconds (state, IDs::offset)) };
}

void Clip::setPosition (ClipPosition pos)
{
    auto* um = getUndoManager();
    // A clip never reaches beyond the longest timeline, so its sample
    // positions can't overflow.
    const double start = finiteWithin (pos.getStart().inSeconds(), -maximumEditSeconds, maximumEditSeconds);
    // The room left depends on the start: a clip that starts 10 s before the maximum can be at
    // most 10 s long. A negative start does not add to the allowed length.
    const double length = finiteWithin (pos.getLength().inSeconds(), 0.0, maximumEditSeconds - juce::jmax (0.0, start));
    double offset = finiteWithin (pos.getOffset().inSeconds(), -maximumEditSeconds, maximumEditSeconds);

    // Audio can't start before the beginning of its file; MIDI content may
    // start after the clip does.
    if (type != Type::midi)
        offset = juce::jmax (0.0, offset);

    // These are three separate changes: a tree listener that reads the position during the first
    // one sees the new start with the old length and offset.
    state.setProperty (IDs::start, exactVar (start), um);
    state.setProperty (IDs::length, exactVar (length), um);
    state.setProperty (IDs::offset, exactVar (offset), um);
}

// Take a clip from 10 s to 14 s with offset 1 s and a new start of 12 s. With keepLength it covers
// 12 to 16 s, the offset stays 1 s and preserveSync is not looked at. Without it the end stays at
// 14 s, and preserveSync raises the offset to 3 s, so the content stays where it was on the
// timeline. A new start of 8 s would ask for offset -1 s, which setPosition() keeps for MIDI and
// raises to 0 for other types.
void Clip::setStart (TimePosition newStart, bool preserveSync, bool keepLength)
{
    auto pos = getPosition();

    if (keepLength)
    {
        setPosition ({ TimeRange (newStart, pos.getLength()), pos.getOffset() });
        return;
    }

    auto offset = pos.getOffset();
    if (preserveSync)
        offset = offset + (newStart - pos.getStart());

    setPosition ({ TimeRange (newStart, pos.getEnd()), offset });
}

void Clip::setEnd (TimePosition newEnd, bool)
{
    auto pos = getPosition();
    // An end before the start gives an empty clip at the same start.
    setPosition ({ TimeRange (pos.getStart(), juce::jmax (pos.getStart(), newEnd)), pos.getOffset() });
}

void Clip::setLength (TimeDuration newLength, bool preserveSync)
{
    auto pos = getPosition();
    setEnd (pos.getStart() + TimeDuration::fromSeconds (juce::jmax (0.0, newLength.inSeconds())), preserveSync);
}

void Clip::setOffset (TimeDuration newOffset)
{
    auto pos = getPosition();
    setPosition ({ pos.time, newOffset });
}

Clip::SyncType Clip::getSyncType() const
{
    // A missing or unknown number reads as syncBarsBeats.
    return (int) state.getProperty (IDs::sync, (int) syncBarsBeats) == (int) syncAbsolute ? syncAbsolute : syncBarsBeats;
}

void Clip::setSyncType (SyncType t) { state.setProperty (IDs::sync, (int) t, getUndoManager()); }

ClipTrack* Clip::getClipTrack() const noexcept
{
    // Null without a parent, and also when the owner's track is not a ClipTrack.
    return parent != nullptr ? dynamic_cast<ClipTrack*> (parent->getClipOwnerTrack()) : nullptr;
}

Track* Clip::getTrack() const noexcept
{
    return parent != nullptr ? parent->getClipOwnerTrack() : nullptr;
}

// Answers true when the clip ends up in newOwner, also when it was there already. All refusals
// come before the first change to the tree, so a refused clip stays where it was.
bool Clip::moveTo (ClipOwner& newOwner)
{
    if (parent == &newOwner)
        return true;

    auto* target = newOwner.getClipOwnerTrack();
    // The clip is tied to its Edit from construction, so it can't move to a track of another one.
    if (target == nullptr || target->isRemoved() || &target->edit != &edit)
        return false;

    if (newOwner.getClips().size() >= edit.engine.getEngineBehaviour().getEditLimits().maxClipsInTrack)
        return false;

    // Keep this object alive across the removal so the new owner picks it up
    // again: callers keep using the same clip after the move.
    Ptr self (this);
    edit.rememberDetached (*this);

    auto* um = getUndoManager();
    auto oldParent = state.getParent();
    // An element has one parent at a time, so it leaves the old owner before it joins the new one.
    // Both steps use the same undo manager.
    if (oldParent.isValid())
        oldParent.removeChild (state, um);

    auto ownerState = newOwner.getClipOwnerState();
    ownerState.appendChild (state, um);
    // parent must have been updated during the append for the move to count as done.
    return parent == &newOwner;
}

void Clip::removeFromParent()
{
    // A clip whose element has no parent is left as it is.
    auto p = state.getParent();
    if (p.isValid())
        p.removeChild (state, getUndoManager());
}

bool Clip::isRemoved() const
{
    // Looks through all levels of the tree, so a clip also counts as removed when its track was
    // taken out. Undoing the removal makes this false again.
    return editRef == nullptr || ! state.isAChildOf (editRef->state);
}

//==============================================================================
AudioClipBase::AudioClipBase (const juce::ValueTree& v, Edit& e, Type t) : Clip (v, e, t) {}

juce::String AudioClipBase::getSourceText() const { return state[IDs::source].toString(); }
void AudioClipBase::setSourceText (const juce::String& s) { state.setProperty (IDs::source, s, getUndoManager()); }

juce::File AudioClipBase::getCurrentSourceFile() const
{
    const auto source = getSourceText();
    // Without this test an empty source would resolve to a folder below.
    if (source.isEmpty())
        return {};

    if (juce::File::isAbsolutePath (source))
        return juce::File (source);

    if (edit.editFileRetriever)
    {
        const auto editFile = edit.editFileRetriever();
        // A relative source is looked up beside the edit file: "audio/a.wav" for "/s/song.xml"
        // means "/s/audio/a.wav". Without an edit file the working directory takes its place.
        if (editFile != juce::File())
            return editFile.getParentDirectory().getChildFile (source);
    }

    return juce::File::getCurrentWorkingDirectory().getChildFile (source);
}

AudioFile AudioClipBase::getAudioFile() const { return AudioFile (edit.engine, getCurrentSourceFile()); }

double AudioClipBase::getSourceLength() const
{
    auto f = getAudioFile();
    // A source that can't be read has length 0.
    return f.isValid() ? f.getLength() : 0.0;
}

float AudioClipBase::getGainDB() const { return (float) finiteOr (state.getProperty (IDs::gain, 0.0), 0.0); }
void AudioClipBase::setGainDB (float dB)
{
    // The finite test comes before the limits because a NaN fails every comparison and would slip
    // through jlimit().
    state.setProperty (IDs::gain, juce::jlimit (-100.0f, 24.0f, std::isfinite (dB) ? dB : 0.0f), getUndoManager());
}

// Fades are not compared with the clip's length here or in the setters, so the two together may be
// longer than the clip.
TimeDuration AudioClipBase::getFadeIn() const { return TimeDuration::fromSeconds (juce::jmax (0.0, readSeconds (state, IDs::fadeIn))); }
TimeDuration AudioClipBase::getFadeOut() const { return TimeDuration::fromSeconds (juce::jmax (0.0, readSeconds (state, IDs::fadeOut))); }

void AudioClipBase::setFadeIn (TimeDuration d)
{
    state.setProperty (IDs::fadeIn, exactVar (finiteWithin (d.inSeconds(), 0.0, maximumEditSeconds)), getUndoManager());
}

void AudioClipBase::setFadeOut (TimeDuration d)
{
    state.setProperty (IDs::fadeOut, exactVar (finiteWithin (d.inSeconds(), 0.0, maximumEditSeconds)), getUndoManager());
}

AudioFadeCurve::Type AudioClipBase::getFadeInType() const { return readFadeType (state, IDs::fadeInType); }
AudioFadeCurve::Type AudioClipBase::getFadeOutType() const { return readFadeType (state, IDs::fadeOutType); }

void AudioClipBase::setFadeInType (AudioFadeCurve::Type t)
{
    // An invalid type is ignored and the stored one stays.
    if (AudioFadeCurve::isValidType (t))
        state.setProperty (IDs::fadeInType, (int) t, getUndoManager());
}

void AudioClipBase::setFadeOutType (AudioFadeCurve::Type t)
{
    if (AudioFadeCurve::isValidType (t))
        state.setProperty (IDs::fadeOutType, (int) t, getUndoManager());
}

bool AudioClipBase::getAutoTempo() const { return state.getProperty (IDs::autoTempo, false); }
void AudioClipBase::setAutoTempo (bool b)
{
    // The first switch to auto tempo stores the tempo at the clip's start; later switches keep
    // that value. It is written before the flag, so a listener that reacts to autoTempo already
    // finds it.
    if (b && ! state.hasProperty (IDs::autoTempoBpm) && editRef != nullptr)
        state.setProperty (IDs::autoTempoBpm, exactVar (editRef->getTempoSequence().getBpmAt (getPosition().getStart())),
                           getUndoManager());
    state.setProperty (IDs::autoTempo, b, getUndoManager());
}
// Answers 0 while no tempo has been stored.
double AudioClipBase::getAutoTempoBpm() const { return readExactDouble (state.getProperty (IDs::autoTempoBpm), 0.0); }
bool AudioClipBase::getAutoPitch() const { return state.getProperty (IDs::autoPitch, false); }
void AudioClipBase::setAutoPitch (bool b) { state.setProperty (IDs::autoPitch, b, getUndoManager()); }
int AudioClipBase::getTimeStretchMode() const { return state.getProperty (IDs::timeStretchMode, 0); }
void AudioClipBase::setTimeStretchMode (int m) { state.setProperty (IDs::timeStretchMode, m, getUndoManager()); }
bool AudioClipBase::getUsesProxy() const { return state.getProperty (IDs::proxyAllowed, true); }
void AudioClipBase::setUsesProxy (bool b) { state.setProperty (IDs::proxyAllowed, b, getUndoManager()); }

void AudioClipBase::enableEffects (bool enable, bool)
{
    state.setProperty ("effectsEnabled", enable, getUndoManager());
}

bool AudioClipBase::areEffectsEnabled() const { return state.getProperty ("effectsEnabled", false); }

TimeRange AudioClipBase::getLoopRange() const
{
    const auto start = juce::jmax (0.0, readSeconds (state, IDs::loopStart));
    const auto length = juce::jmax (0.0, readSeconds (state, IDs::loopLength));
    return TimeRange (TimePosition::fromSeconds (start), TimeDuration::fromSeconds (length));
}

void AudioClipBase::setLoopRange (TimeRange r)
{
    auto* um = getUndoManager();
    // Start and length are limited separately here, unlike in setPosition().
    state.setProperty (IDs::loopStart, exactVar (finiteWithin (r.getStart().inSeconds(), 0.0, maximumEditSeconds)), um);
    state.setProperty (IDs::loopLength, exactVar (finiteWithin (r.getLength().inSeconds(), 0.0, maximumEditSeconds)), um);
}

// Looping has no flag of its own: setting a range of length 0 turns it off.
bool AudioClipBase::isLooping() const { return ! getLoopRange().isEmpty(); }

WaveAudioClip::WaveAudioClip (const juce::ValueTree& v, Edit& e) : AudioClipBase (v, e, Type::wave) {}

//==============================================================================
MidiClip::MidiClip (const juce::ValueTree& v, Edit& e) : Clip (v, e, Type::midi)
{
    auto seq = state.getChildWithName (IDs::SEQUENCE);
    if (! seq.isValid())
    {
        seq = juce::ValueTree (IDs::SEQUENCE);
        // Added without undo, so undoing edits can't take away the element that the MidiList works
        // on.
        state.appendChild (seq, nullptr);
    }
    sequence = std::make_unique<MidiList> (seq);
}

MidiClip::~MidiClip() = default;

BeatPosition MidiClip::getLoopStartBeats() const { return BeatPosition::fromBeats (readSeconds (state, IDs::loopStartBeats)); }
BeatDuration MidiClip::getLoopLengthBeats() const
{
    return BeatDuration::fromBeats (juce::jmax (0.0, readSeconds (state, IDs::loopLengthBeats)));
}

void MidiClip::setLoopRangeBeats (BeatPosition start, BeatDuration length)
{
    auto* um = getUndoManager();
    // The loop may start before beat 0, but its length can't be negative.
    state.setProperty (IDs::loopStartBeats, exactVar (finiteWithin (start.inBeats(), -maximumEditBeats, maximumEditBeats)), um);
    state.setProperty (IDs::loopLengthBeats, exactVar (finiteWithin (length.inBeats(), 0.0, maximumEditBeats)), um);
}

// Only the length decides; a length of 0 beats means no loop, wherever the start lies.
bool MidiClip::isLooping() const { return getLoopLengthBeats().inBeats() > 0.0; }

//==============================================================================
MarkerClip::MarkerClip (const juce::ValueTree& v, Edit& e) : Clip (v, e, Type::marker) {}

// A marker without the property reads as 0, just like one set to 0.
int MarkerClip::getMarkerID() const { return state.getProperty (IDs::markerID, 0); }
void MarkerClip::setMarkerID (int n) { state.setProperty (IDs::markerID, n, getUndoManager()); }

} // namespace daw
