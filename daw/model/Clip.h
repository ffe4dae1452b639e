#pragma once

#include "daw/model/EditItemID.h"
#include "daw/model/TimeTypes.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace daw
{

class Edit;
class Track;
class ClipTrack;
class ClipOwner;
class MidiList;
class AudioFile;

/** Where a clip sits: its range on the timeline and how far into its source
    material it starts (the offset). */
struct ClipPosition
{
    TimeRange time;
    TimeDuration offset;

    TimePosition getStart() const noexcept { return time.getStart(); }
    TimePosition getEnd() const noexcept { return time.getEnd(); }
    TimeDuration getLength() const noexcept { return time.getLength(); }
    TimeDuration getOffset() const noexcept { return offset; }

    bool operator== (const ClipPosition&) const = default;
};

/** Shapes of a fade. The numbers are stored in files. */
struct AudioFadeCurve
{
    enum Type
    {
        linear = 1,
        convex = 2,
        concave = 3,
        sCurve = 4
    };

    static bool isValidType (int t) noexcept { return t >= linear && t <= sCurve; }

    /** Gain of a fade-in at proportion alpha (0..1) of its length; a fade-out
        uses 1 - alpha. Every shape goes from 0 to 1. */
    static float alphaToGain (float alpha, Type type) noexcept;
};

/** Something that sits on a track at a time: the common base of clips. */
class TrackItem : public juce::ReferenceCountedObject
{
public:
    enum class Type
    {
        unknown,
        wave,
        midi,
        marker
    };

    /** The type an element tag stands for: AUDIOCLIP wave, MIDICLIP midi,
        MARKERCLIP marker, anything else unknown. */
    static Type xmlTagToType (const juce::Identifier& tag) noexcept;
    static juce::Identifier typeToXmlTag (Type);

    TrackItem (Edit&, EditItemID, Type);
    ~TrackItem() override;

    Edit& edit;
    const EditItemID itemID;
    const Type type;

    virtual ClipPosition getPosition() const = 0;

    /** The beat at which the clip's content starts (its start minus its offset,
        in beats of the Edit's tempo sequence). MIDI note positions count from
        here. */
    BeatPosition getContentStartBeat() const;
};

/** A clip on a track: a thin view over its element in the Edit state. Every
    change goes through the Edit's undo manager. */
class Clip : public TrackItem
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Clip>;

    enum SyncType
    {
        syncBarsBeats = 0, ///< keeps its beat position when the tempo changes
        syncAbsolute = 1   ///< keeps its time position
    };

    Clip (const juce::ValueTree&, Edit&, Type);
    ~Clip() override;

    juce::ValueTree state;

    /** Disabled clips stay in the Edit but are not played. */
    juce::CachedValue<bool> disabled;

    juce::String getName() const;
    void setName (const juce::String&);

    juce::Colour getColour() const;
    void setColour (juce::Colour);

    ClipPosition getPosition() const override;
    void setPosition (ClipPosition);

    /** Moves the start. keepLength moves the whole clip; otherwise the end stays
        and, with preserveSync, the offset follows so the content stays where it
        was on the timeline (an offset is never below 0). */
    void setStart (TimePosition newStart, bool preserveSync, bool keepLength);
    /** Moves the end; the start and the content stay. */
    void setEnd (TimePosition newEnd, bool preserveSync);
    void setLength (TimeDuration newLength, bool preserveSync);
    void setOffset (TimeDuration newOffset);

    SyncType getSyncType() const;
    void setSyncType (SyncType);

    virtual bool isLooping() const { return false; }

    /** Writes any state held outside the ValueTree into it (nothing here, but
        callers copying a clip's state call it first). */
    virtual void flushStateToValueTree() {}

    /** The track or other owner holding the clip; null once removed. */
    ClipOwner* getParent() const noexcept { return parent; }
    ClipTrack* getClipTrack() const noexcept;
    Track* getTrack() const noexcept;

    /** Moves the clip to another owner, keeping its id and this object. */
    bool moveTo (ClipOwner&);
    void removeFromParent();

    /** True when the clip's element is no longer part of its Edit (or the
        Edit itself is gone). */
    bool isRemoved() const;

    juce::UndoManager* getUndoManager() const noexcept;

private:
    friend class ClipOwner;
    ClipOwner* parent = nullptr;

protected:
    juce::WeakReference<Edit> editRef;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Clip)
};

/** Shared base of clips that play audio. */
class AudioClipBase : public Clip
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioClipBase>;

    AudioClipBase (const juce::ValueTree&, Edit&, Type);

    /** The "source" attribute: an absolute path, or a path relative to the
        folder of the Edit's file (such as "Audio/take.wav"). */
    juce::String getSourceText() const;
    void setSourceText (const juce::String&);
    /** The file the source names, resolved against the Edit's file. */
    juce::File getCurrentSourceFile() const;

    /** The audio file read for its properties (length, channels, rate). */
    AudioFile getAudioFile() const;
    /** Length of the source in seconds, 0 if it can't be read. */
    double getSourceLength() const;

    float getGainDB() const;
    void setGainDB (float dB);

    TimeDuration getFadeIn() const;
    TimeDuration getFadeOut() const;
    void setFadeIn (TimeDuration);
    void setFadeOut (TimeDuration);
    AudioFadeCurve::Type getFadeInType() const;
    AudioFadeCurve::Type getFadeOutType() const;
    void setFadeInType (AudioFadeCurve::Type);
    void setFadeOutType (AudioFadeCurve::Type);

    bool getAutoTempo() const;
    /** Turning it on the first time records the tempo at the clip's start as
        the tempo its audio plays at unstretched ("autoTempoBpm"). */
    void setAutoTempo (bool);
    /** The tempo the audio plays at unstretched; 0 when never recorded. */
    double getAutoTempoBpm() const;
    bool getAutoPitch() const;
    void setAutoPitch (bool);
    int getTimeStretchMode() const;
    void setTimeStretchMode (int);
    bool getUsesProxy() const;
    void setUsesProxy (bool);

    /** The clip's own effect chain switch ("effectsEnabled", off by default).
        Clip effects are not processed; the choice is kept with the session. */
    void enableEffects (bool enable, bool warnIfNotPossible = false);
    bool areEffectsEnabled() const;

    /** The looped part of the source, in source seconds; an empty range means
        the clip does not loop. */
    TimeRange getLoopRange() const;
    void setLoopRange (TimeRange);
    bool isLooping() const override;
};

/** A clip that plays an audio file (element AUDIOCLIP). */
class WaveAudioClip : public AudioClipBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveAudioClip>;
    WaveAudioClip (const juce::ValueTree&, Edit&);
};

/** A clip of MIDI notes and controller events (element MIDICLIP). */
class MidiClip : public Clip
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiClip>;

    MidiClip (const juce::ValueTree&, Edit&);
    ~MidiClip() override;

    /** The clip's notes and controllers; positions in beats from the content start. */
    MidiList& getSequence() const noexcept { return *sequence; }

    /** The looped part in beats from the content start; empty when not looping. */
    BeatPosition getLoopStartBeats() const;
    BeatDuration getLoopLengthBeats() const;
    void setLoopRangeBeats (BeatPosition start, BeatDuration length);
    bool isLooping() const override;

private:
    std::unique_ptr<MidiList> sequence;
};

/** A marker on the marker track (element MARKERCLIP). */
class MarkerClip : public Clip
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MarkerClip>;

    MarkerClip (const juce::ValueTree&, Edit&);

    /** The marker's number, unique among the Edit's markers. */
    int getMarkerID() const;
    void setMarkerID (int);
};

} // namespace daw
